#include "tg/x11/x_support.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

extern char** environ;

namespace zef::test {
namespace {

class XvfbProcess {
 public:
  XvfbProcess() {
    // Several threads may talk to X in one test (the test and the driver).
    XInitThreads();
    int fds[2];
    if (pipe(fds) != 0) {
      why_ = "cannot make a pipe for Xvfb";
      return;
    }
    const std::string fd_text = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", "1024x768x24",
                          "-nolisten", "tcp", "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
      pid_ = 0;
      close(fds[0]);
      why_ = std::string("cannot start Xvfb: ") + std::strerror(spawned);
      return;
    }
    // Xvfb writes its display number when it is ready for clients.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0) {
      char buffer[16];
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      number.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (number.empty() || number.find('\n') == std::string::npos) {
      why_ = "Xvfb did not report a display number within 20 seconds";
      return;
    }
    char name[32];
    std::snprintf(name, sizeof name, ":%d", std::atoi(number.c_str()));
    display_ = name;
    setenv("DISPLAY", display_.c_str(), 1);
  }
  ~XvfbProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int ignored = 0;
      waitpid(pid_, &ignored, 0);
    }
  }
  XvfbProcess(const XvfbProcess&) = delete;
  XvfbProcess& operator=(const XvfbProcess&) = delete;

  bool running() const { return !display_.empty(); }
  const std::string& why() const { return why_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
  std::string why_;
};

}  // namespace

bool private_x_server(std::string& why) {
  static XvfbProcess server;
  why = server.why();
  return server.running();
}

void point_display_at_nothing() {
  // A display number far above any that Xvfb or a desktop picks, checked free.
  for (int n = 6000; n < 6100; ++n) {
    char socket[64], display[32];
    std::snprintf(socket, sizeof socket, "/tmp/.X11-unix/X%d", n);
    std::snprintf(display, sizeof display, ":%d", n);
    if (access(socket, F_OK) != 0) {
      setenv("DISPLAY", display, 1);
      return;
    }
  }
}

struct XClient::Impl {
  Display* display = nullptr;
  ::Window cover = 0;
  std::vector<std::pair<::Window, std::pair<int, int>>> created;
  std::vector<::Window> mapped;
};

XClient::XClient() : impl_(std::make_unique<Impl>()) { impl_->display = XOpenDisplay(nullptr); }

XClient::~XClient() {
  if (impl_->display != nullptr) XCloseDisplay(impl_->display);
}

bool XClient::connected() const { return impl_->display != nullptr; }

std::vector<std::uint32_t> XClient::capture(unsigned long window, int width, int height) {
  std::vector<std::uint32_t> pixels;
  XImage* image = XGetImage(impl_->display, window, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return pixels;
  pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      // The 24-bit TrueColor visual of the test server: red, green, blue masks.
      const auto r = static_cast<std::uint32_t>((p & image->red_mask) >> 16);
      const auto g = static_cast<std::uint32_t>((p & image->green_mask) >> 8);
      const auto b = static_cast<std::uint32_t>(p & image->blue_mask);
      pixels.push_back((r << 16) | (g << 8) | b);
    }
  }
  XDestroyImage(image);
  return pixels;
}

void XClient::geometry(unsigned long window, int& x, int& y, int& width, int& height) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(impl_->display, window, &attributes);
  ::Window child = 0;
  XTranslateCoordinates(impl_->display, window, DefaultRootWindow(impl_->display), 0, 0, &x, &y, &child);
  width = attributes.width;
  height = attributes.height;
}

std::string XClient::title(unsigned long window) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(impl_->display, window, &name) && name != nullptr) {
    title = name;
    XFree(name);
  }
  return title;
}

void XClient::cover(int x, int y, int width, int height) {
  Display* d = impl_->display;
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(d, DefaultScreen(d));
  impl_->cover = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(d, impl_->cover);
  XSync(d, False);
}

void XClient::uncover() {
  if (impl_->cover == 0) return;
  XDestroyWindow(impl_->display, impl_->cover);
  impl_->cover = 0;
  XSync(impl_->display, False);
}

void XClient::move_pointer(int x, int y) {
  XTestFakeMotionEvent(impl_->display, DefaultScreen(impl_->display), x, y, 0);
  XSync(impl_->display, False);
}

void XClient::press_key(std::string_view name) {
  Display* d = impl_->display;
  const KeySym keysym = XStringToKeysym(std::string(name).c_str());
  const KeyCode code = XKeysymToKeycode(d, keysym);
  XTestFakeKeyEvent(d, code, True, 0);
  XTestFakeKeyEvent(d, code, False, 0);
  XSync(d, False);
}

void XClient::type(std::string_view text) {
  for (const char c : text) press_key(std::string(1, c));
}

void XClient::click(int button) {
  XTestFakeButtonEvent(impl_->display, static_cast<unsigned>(button), True, 0);
  XTestFakeButtonEvent(impl_->display, static_cast<unsigned>(button), False, 0);
  XSync(impl_->display, False);
}

void XClient::sync() { XSync(impl_->display, False); }

void XClient::watch_new_windows() {
  XSelectInput(impl_->display, DefaultRootWindow(impl_->display), SubstructureNotifyMask);
  XSync(impl_->display, False);
  impl_->created.clear();
  impl_->mapped.clear();
}

std::vector<std::pair<int, int>> XClient::new_windows_shown() {
  XSync(impl_->display, False);
  while (XPending(impl_->display) > 0) {
    XEvent event;
    XNextEvent(impl_->display, &event);
    if (event.type == CreateNotify)
      impl_->created.push_back({event.xcreatewindow.window, {event.xcreatewindow.width, event.xcreatewindow.height}});
    else if (event.type == MapNotify)
      impl_->mapped.push_back(event.xmap.window);
  }
  std::vector<std::pair<int, int>> shown;
  for (const auto& [window, size] : impl_->created)
    if (std::find(impl_->mapped.begin(), impl_->mapped.end(), window) != impl_->mapped.end()) shown.push_back(size);
  return shown;
}

int XClient::kill_new_windows() {
  new_windows_shown();
  int killed = 0;
  for (const auto& entry : impl_->created)
    if (std::find(impl_->mapped.begin(), impl_->mapped.end(), entry.first) != impl_->mapped.end()) {
      XKillClient(impl_->display, entry.first);
      ++killed;
    }
  XSync(impl_->display, False);
  return killed;
}

}  // namespace zef::test
