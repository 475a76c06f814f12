#include "tg/x11/window.hpp"

// Xlib defines macros (Status, None, Bool, True, False) that clash with the
// rest of the system, so it is included in this file only.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <poll.h>

#include "io/interrupts.hpp"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace zef::tg_x11 {
namespace {

constexpr long kBaseEvents = ExposureMask | StructureNotifyMask | KeyPressMask | ButtonPressMask;
constexpr long kPointerEvents = PointerMotionMask | LeaveWindowMask;

// How long the connection to the X server may take: a server that accepts
// the connection and never answers must not hold the run for ever.
constexpr int kConnectSeconds = 10;

// How long the opening waits for the first exposure before it carries on
// (a window manager may keep a new window unmapped, for example iconified).
constexpr int kFirstExposureSeconds = 10;

void say(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// A failed X request is reported and drawing goes on; the default handler
// would end the process.
int report_x_error(Display* display, XErrorEvent* event) {
  char text[160] = {};
  XGetErrorText(display, event->error_code, text, sizeof text);
  char line[256];
  std::snprintf(line, sizeof line, "ERROR: X request %d failed: %s", static_cast<int>(event->request_code), text);
  say(line);
  return 0;
}

// Set once the connection to the X server is lost: nothing may be asked of
// it any more, not even to close the window.
bool g_connection_lost = false;
void (*g_on_connection_lost)() = nullptr;

// The server went away or ended the connection (the window was killed). Xlib
// ends the process when this returns, so the program's own ending runs here.
int connection_lost(Display* /*display*/) {
  g_connection_lost = true;
  say("ERROR: The connection to the X server was lost (the server ended or the window was killed)");
  if (g_on_connection_lost != nullptr) g_on_connection_lost();
  std::exit(2);
}

}  // namespace

void set_connection_lost_action(void (*action)()) { g_on_connection_lost = action; }

namespace {

// XOpenDisplay on a thread of its own, waited for at most kConnectSeconds
// and acted on at once when SIGINT or SIGTERM is caught meanwhile. A
// connection that does not answer in time is left to its thread (the run is
// ending); one that answers late is closed there. *TIMED_OUT tells which.
Display* open_display(bool& timed_out) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    Display* display = nullptr;
  };
  const auto shared = std::make_shared<Shared>();
  timed_out = false;
  try {
    std::thread([shared] {
      Display* display = XOpenDisplay(nullptr);
      const std::lock_guard lock(shared->mutex);
      if (shared->abandoned) {
        if (display != nullptr) XCloseDisplay(display);
        return;
      }
      shared->display = display;
      shared->finished = true;
      shared->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return XOpenDisplay(nullptr);  // no thread to spare: wait as before
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kConnectSeconds);
  std::unique_lock lock(shared->mutex);
  while (!shared->finished) {
    if (io_interrupt_signal() != 0) {
      shared->abandoned = true;
      lock.unlock();
      // Ends the run while the connecting thread may still be inside Xlib:
      // without the libraries' exit handlers, which would free what it uses.
      io_check_interrupt(/*skip_exit_handlers=*/true);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      shared->abandoned = true;
      timed_out = true;
      return nullptr;
    }
    shared->done.wait_for(lock, std::chrono::milliseconds(50));
  }
  return shared->display;
}

}  // namespace

struct Window::Impl {
  Display* display = nullptr;
  ::Window window = 0;
  int width = 0;
  int height = 0;
  // The page as the window's background: the X server repaints a covered
  // and uncovered part from it without the program.
  Pixmap pixmap = 0;
  cairo_surface_t* surface = nullptr;  // on the pixmap
  Atom delete_window = 0;
  bool listening = false;

  ~Impl() {
    if (g_connection_lost) return;  // the server is gone: the process is ending
    if (surface != nullptr) {
      cairo_device_t* device = cairo_surface_get_device(surface);
      cairo_surface_destroy(surface);
      if (device != nullptr) cairo_device_finish(device);
    }
    if (display != nullptr) {
      if (window != 0) XDestroyWindow(display, window);
      if (pixmap != 0) XFreePixmap(display, pixmap);
      XCloseDisplay(display);
    }
  }
};

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

std::unique_ptr<Window> Window::open(int width, int height, const std::string& title, std::string& reason) {
  static const bool handler_set = (XSetErrorHandler(report_x_error), XSetIOErrorHandler(connection_lost), true);
  (void)handler_set;

  auto impl = std::make_unique<Impl>();
  impl->width = width;
  impl->height = height;
  bool timed_out = false;
  impl->display = open_display(timed_out);
  if (impl->display == nullptr) {
    const char* name = XDisplayName(nullptr);
    const std::string display_name = name == nullptr ? std::string() : name;
    if (timed_out)
      reason = "the X display \"" + display_name + "\" did not answer within " + std::to_string(kConnectSeconds) +
               " s";
    else
      reason = display_name.empty() ? std::string("no X display is named (DISPLAY is not set)")
                                    : "cannot connect to the X display \"" + display_name + "\"";
    return nullptr;
  }
  Display* d = impl->display;
  const int screen = DefaultScreen(d);

  XSetWindowAttributes attributes{};
  attributes.background_pixel = WhitePixel(d, screen);
  attributes.bit_gravity = NorthWestGravity;
  attributes.event_mask = kBaseEvents;
  impl->window = XCreateWindow(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWBackPixel | CWBitGravity | CWEventMask, &attributes);
  if (impl->window == 0) {
    reason = "the X server did not create the window";
    return nullptr;
  }

  // The page has a fixed size, so the window keeps it.
  XSizeHints* hints = XAllocSizeHints();
  if (hints != nullptr) {
    hints->flags = USPosition | PMinSize | PMaxSize;
    hints->x = 0;
    hints->y = 0;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(d, impl->window, hints);
    XFree(hints);
  }
  XClassHint class_hint{const_cast<char*>("tg"), const_cast<char*>("TG")};
  XSetClassHint(d, impl->window, &class_hint);
  // Closing from the window manager would end the connection, and the
  // program with it; the request is taken and ignored instead.
  impl->delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, impl->window, &impl->delete_window, 1);

  auto window = std::unique_ptr<Window>(new Window(std::move(impl)));
  window->set_title(title);
  Impl& w = *window->impl_;
  XMapWindow(d, w.window);
  XFlush(d);

  // Wait for the first exposure. Other events that arrive meanwhile are put
  // back, in their order, for later.
  std::vector<XEvent> others;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kFirstExposureSeconds);
  bool exposed = false;
  while (!exposed) {
    while (!exposed && XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      if (event.type == Expose && event.xany.window == w.window) {
        exposed = true;
      } else {
        others.push_back(event);
      }
    }
    if (exposed) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
  }
  for (auto it = others.rbegin(); it != others.rend(); ++it) XPutBackEvent(d, &*it);
  if (!exposed) say("WARNING: The graphics window was not shown within 10 seconds; drawing goes on");

  w.pixmap = XCreatePixmap(d, w.window, static_cast<unsigned>(width), static_cast<unsigned>(height),
                           static_cast<unsigned>(DefaultDepth(d, screen)));
  if (w.pixmap == 0) {
    reason = "the X server did not create the window's page";
    return nullptr;
  }
  w.surface = cairo_xlib_surface_create(d, w.pixmap, DefaultVisual(d, screen), width, height);
  if (cairo_surface_status(w.surface) != CAIRO_STATUS_SUCCESS) {
    reason = std::string("cairo cannot draw into the window: ") + cairo_status_to_string(cairo_surface_status(w.surface));
    return nullptr;
  }
  return window;
}

void Window::present(const Page& page) {
  cairo_t* cr = cairo_create(impl_->surface);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, page.surface(), 0, 0);
  cairo_rectangle(cr, 0, 0, page.width(), page.height());
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(impl_->surface);
  // The pixmap becomes the background (again: the server may have copied it)
  // and the whole window is painted from it.
  XSetWindowBackgroundPixmap(impl_->display, impl_->window, impl_->pixmap);
  XClearWindow(impl_->display, impl_->window);
  XSync(impl_->display, False);
}

bool Window::take_exposures() {
  Display* d = impl_->display;
  bool exposed = false;
  XEvent event;
  XSync(d, False);
  while (XCheckWindowEvent(d, impl_->window, ExposureMask | StructureNotifyMask, &event)) {
    if (event.type == Expose || event.type == MapNotify) exposed = true;
  }
  while (XCheckTypedWindowEvent(d, impl_->window, ClientMessage, &event)) {
  }
  return exposed;
}

void Window::listen_pointer(bool on) {
  if (impl_->listening == on) return;
  impl_->listening = on;
  XSelectInput(impl_->display, impl_->window, on ? kBaseEvents | kPointerEvents : kBaseEvents);
  if (!on) {
    XEvent event;
    XSync(impl_->display, False);
    while (XCheckWindowEvent(impl_->display, impl_->window, kPointerEvents, &event)) {
    }
  }
}

InputEvent Window::wait_event() {
  Display* d = impl_->display;
  for (;;) {
    XEvent event;
    XNextEvent(d, &event);
    if (event.xany.window != impl_->window) continue;
    InputEvent input;
    switch (event.type) {
      case Expose:
        if (event.xexpose.count != 0) continue;
        input.kind = InputEvent::Kind::expose;
        return input;
      case MapNotify:
        input.kind = InputEvent::Kind::expose;
        return input;
      case MotionNotify:
        // Only the latest position matters.
        while (XCheckTypedWindowEvent(d, impl_->window, MotionNotify, &event)) {
        }
        input.kind = InputEvent::Kind::motion;
        input.x = event.xmotion.x;
        input.y = event.xmotion.y;
        return input;
      case LeaveNotify:
        input.kind = InputEvent::Kind::leave;
        return input;
      case ButtonPress:
        input.kind = InputEvent::Kind::button;
        input.x = event.xbutton.x;
        input.y = event.xbutton.y;
        input.button = static_cast<int>(event.xbutton.button);
        return input;
      case KeyPress: {
        char buffer[32] = {};
        KeySym keysym = NoSymbol;
        const int n = XLookupString(&event.xkey, buffer, sizeof buffer, &keysym, nullptr);
        input.kind = InputEvent::Kind::key;
        input.x = event.xkey.x;
        input.y = event.xkey.y;
        input.text.assign(buffer, static_cast<std::size_t>(n > 0 ? n : 0));
        const char* name = keysym != NoSymbol ? XKeysymToString(keysym) : nullptr;
        input.key_name = name != nullptr ? name : "";
        input.modifier = IsModifierKey(keysym);
        return input;
      }
      default:
        continue;
    }
  }
}

bool Window::pointer(int& x, int& y) {
  ::Window root = 0, child = 0;
  int root_x = 0, root_y = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(impl_->display, impl_->window, &root, &child, &root_x, &root_y, &x, &y, &mask)) return false;
  return x >= 0 && y >= 0 && x < impl_->width && y < impl_->height;
}

void Window::set_title(const std::string& title) {
  Display* d = impl_->display;
  XStoreName(d, impl_->window, title.c_str());
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
  XChangeProperty(d, impl_->window, net_name, utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  // A round trip: once the routine returns, every client sees the new title.
  XSync(d, False);
}

void Window::client_size(int& width, int& height) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(impl_->display, impl_->window, &attributes)) {
    width = attributes.width;
    height = attributes.height;
  } else {
    width = impl_->width;
    height = impl_->height;
  }
}

unsigned long Window::id() const { return impl_->window; }

}  // namespace zef::tg_x11
