// The interactive routines of the window driver. While one of them waits, the
// window shows the page with overlays on top (cross-hair, rubber band, prompt
// and input line, spyglass), drawn into a copy of the page so that the page
// itself never changes; when the routine returns, the window shows the page
// alone again.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "tg/x11/driver_state.hpp"
#include "tg/x11/x11_driver.hpp"

namespace zef {
namespace tg_x11 {
namespace {

// Cap on stored input lines: when a new line pushes the history past 40 entries, the oldest one is
// dropped from the front.
constexpr std::size_t kHistoryLines = 40;

// The prompt strip at the bottom of the window.
constexpr int kPromptTextHeight = 14;

// Messages go to standard output and are flushed at once, so they appear right away even when
// stdout is buffered.
void say(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Interactive routines need an on-screen window. An off-screen workstation (page but no window)
// and no workstation at all get different messages; both set error 1 and make the caller return.
bool need_window(const DriverState& s, int& error) {
  if (s.window != nullptr) return true;
  say(s.open() ? "ERROR: Interactive input needs a window; the off-screen workstation has none"
               : "ERROR: Interactive input needs an open graphics window");
  error = 1;
  return false;
}

// Pixels to page units: divided by max_pixels, the longer side. Rows count down from the top, so
// page_y flips them; with y_pixels 707 and max_pixels 707, row 0 gives 1.0 and row 707 gives 0.0.
float page_x(const DriverState& s, int column) { return static_cast<float>(column) / static_cast<float>(s.max_pixels); }
float page_y(const DriverState& s, int row) {
  return static_cast<float>(s.y_pixels - row) / static_cast<float>(s.max_pixels);
}
// The inverse of page_x and page_y, truncated and held within kPixelLimit by saturate.
int pixel_column(const DriverState& s, float x) { return saturate(x * static_cast<float>(s.max_pixels)); }
int pixel_row(const DriverState& s, float y) { return s.y_pixels - saturate(y * static_cast<float>(s.max_pixels)); }

// What the window shows while a routine waits.
struct Overlay {
  // Set from motion events and cleared on leave; the cross-hair and rubber band are drawn only
  // while it has a value.
  std::optional<PixelPoint> pointer;  // none: the pointer is outside the window
  bool crosshair = false;
  bool prompt_strip = false;
  std::string prompt_text;
};

// The anchor is held in page units and converted on each redraw. Mode 1 draws a line from the
// anchor to the pointer, mode 2 a rectangle with those two points as corners. The thin-line walk
// stops one pixel before a segment's last point, so the line's end is set by hand; the closed box
// ends on its first point, which is already drawn.
void draw_rubber_band(const DriverState& s, Page& mask, PixelPoint to) {
  const PixelPoint anchor{pixel_column(s, s.rubber_x), pixel_row(s, s.rubber_y)};
  const Pen pen;
  if (s.rubber_mode == 1) {
    const PixelPoint line[2] = {anchor, to};
    mask.polyline(line, pen);
    mask.set_pixel(to, 0, false);
  } else if (s.rubber_mode == 2) {
    const PixelPoint box[5] = {anchor, {to.x, anchor.y}, to, {anchor.x, to.y}, anchor};
    mask.polyline(box, pen);
  }
}

// Overlays are drawn on a copy of the page with its clip removed, so they reach the whole window
// while the page keeps its own clip and contents.
void show(DriverState& s, const Overlay& overlay) {
  Page view(*s.page);
  view.set_clip(std::nullopt);
  if (overlay.pointer) {
    // The cross-hair and the rubber band invert the page, each pixel once
    // however the shapes overlap: they are drawn on a mask first.
    Page mask(view.width(), view.height());
    const PixelPoint p = *overlay.pointer;
    if (s.rubber_mode != 0) draw_rubber_band(s, mask, p);
    if (overlay.crosshair) {
      // One full-width row and one full-height column through the pointer; the pixel where they
      // cross is marked on the mask twice but still inverted only once.
      mask.fill_rect({0, p.y, view.width(), p.y + 1}, 0, false);
      mask.fill_rect({p.x, 0, p.x + 1, view.height()}, 0, false);
    }
    view.invert_where(mask);
  }
  if (overlay.prompt_strip) {
    TextStyle style;
    style.font = TextFont::fixed_pitch;
    style.cell_height = kPromptTextHeight;
    // The strip is the prompt font's line height plus 6 pixels. It gets a one-pixel black top
    // edge, and the text's bottom sits 3 pixels above the window's bottom.
    const int strip = Page::text_line_height(style) + 6;
    view.fill_rect({0, view.height() - strip, view.width(), view.height()}, 0xFFFFFF, false);
    view.fill_rect({0, view.height() - strip, view.width(), view.height() - strip + 1}, 0x000000, false);
    std::string reason;
    view.text({4, view.height() - 3}, overlay.prompt_text, style, HAlign::left, VAlign::bottom, 0, reason);
  }
  s.window->present(view);
}

// The pointer's position when the window reports one, and none otherwise, so overlays start in the
// right place before any motion event arrives.
std::optional<PixelPoint> pointer_now(DriverState& s) {
  int x = 0, y = 0;
  if (s.window->pointer(x, y)) return PixelPoint{x, y};
  return std::nullopt;
}

// The page alone again, and the window back to its usual events.
void finish(DriverState& s) {
  s.window->listen_pointer(false);
  s.window->present(*s.page);
  // Records that the window now shows the page at its current version.
  s.shown_version = s.page->version();
}

}  // namespace
}  // namespace tg_x11

using tg_x11::DriverState;
using tg_x11::driver;

// Waits for one event of the kinds MODE asks for. A line request overrides a key request, and a
// button request can go with either; asking for none gives error 3. Expose, motion and leave
// events only redraw. A button press, a key press or a finished line ends the wait, setting
// event_type, button, text and the event position in page units.
void TG_X11_EVENT(int mode, std::string_view prompt, int& event_type, float& x, float& y, int& button,
                  std::string& text, int& error) {
  error = 0;
  DriverState& s = driver();
  if (!tg_x11::need_window(s, error)) return;
  const bool want_line = (mode & TG_X11_WANT_LINE) != 0;
  const bool want_key = !want_line && (mode & TG_X11_WANT_KEY) != 0;
  const bool want_button = (mode & TG_X11_WANT_BUTTON) != 0;
  if (!want_line && !want_key && !want_button) {
    error = 3;
    return;
  }

  tg_x11::Overlay overlay;
  overlay.crosshair = (mode & TG_X11_SHOW_CROSSHAIR) != 0;
  overlay.prompt_strip = want_line || !prompt.empty();
  std::string line;
  // Up steps back through the history, and Down steps forward, ending on an empty line. With
  // history {"a","b"}, recalled starts at 2; Up gives "b" (1), Up gives "a" (0), a further Up
  // stays on "a"; Down gives "b" (1), then Down gives "" (2).
  std::size_t recalled = s.history.size();  // history.size(): the line being typed
  auto refresh = [&] {
    overlay.prompt_text = std::string(prompt) + line + (want_line ? "_" : "");
    tg_x11::show(s, overlay);
  };

  s.window->listen_pointer(true);
  overlay.pointer = tg_x11::pointer_now(s);
  refresh();
  for (;;) {
    const tg_x11::InputEvent event = s.window->wait_event();
    switch (event.kind) {
      case tg_x11::InputEvent::Kind::expose: refresh(); continue;
      case tg_x11::InputEvent::Kind::motion:
        overlay.pointer = tg_x11::PixelPoint{event.x, event.y};
        // Motion causes a redraw only when something follows the pointer.
        if (overlay.crosshair || s.rubber_mode != 0) refresh();
        continue;
      case tg_x11::InputEvent::Kind::leave:
        overlay.pointer.reset();
        refresh();
        continue;
      case tg_x11::InputEvent::Kind::button:
        if (!want_button) continue;
        event_type = TG_X11_BUTTON_EVENT;
        button = event.button;
        text.clear();
        break;
      case tg_x11::InputEvent::Kind::key:
        // Key events marked as modifiers (such as a lone Shift) never end the wait or change the
        // line.
        if (event.modifier) continue;
        if (want_key) {
          event_type = TG_X11_KEY_EVENT;
          button = 0;
          // Keys that produce no text, such as arrows, are reported by their key name.
          text = !event.text.empty() ? event.text : event.key_name;
          break;
        }
        if (!want_line) continue;
        if (event.key_name == "Return" || event.key_name == "KP_Enter") {
          event_type = TG_X11_LINE_EVENT;
          button = 0;
          text = line;
          // Empty lines, and a line equal to the newest history entry, are not stored.
          if (!line.empty() && (s.history.empty() || s.history.back() != line)) {
            s.history.push_back(line);
            if (s.history.size() > tg_x11::kHistoryLines) s.history.pop_front();
          }
          break;
        }
        if (event.key_name == "BackSpace") {
          if (!line.empty()) line.pop_back();
        } else if (event.key_name == "Up" || event.key_name == "KP_Up") {
          if (recalled > 0) line = s.history[--recalled];
        } else if (event.key_name == "Down" || event.key_name == "KP_Down") {
          if (recalled < s.history.size()) ++recalled;
          line = recalled < s.history.size() ? s.history[recalled] : std::string();
        } else {
          for (const char c : event.text) {
            // Control bytes below 0x20 and DEL are dropped; bytes from 0x80 up are kept as typed.
            if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) line.push_back(c);
          }
        }
        refresh();
        continue;
    }
    // Reached only by the events that end the wait; the position is the event's window pixel,
    // turned into page units.
    x = tg_x11::page_x(s, event.x);
    y = tg_x11::page_y(s, event.y);
    break;
  }
  tg_x11::finish(s);
}

// Waits with the cross-hair shown for a button or key press. A key press leaves button 0. On
// error, button is left as it was.
void TG_X11_COORDINATE(float& x, float& y, int& button, int& error) {
  int event_type = 0;
  std::string text;
  TG_X11_EVENT(TG_X11_WANT_BUTTON | TG_X11_WANT_KEY | TG_X11_SHOW_CROSSHAIR, "", event_type, x, y, button, text,
               error);
  if (error == 0 && event_type != TG_X11_BUTTON_EVENT) button = 0;
}

// Only stores the mode and anchor; they take effect in later waits, which draw the band from this
// page-unit point. Modes outside 0 to 2 give error 3 and change nothing.
void TG_X11_RUBBERBAND(int mode, float x, float y, int& error) {
  error = 0;
  if (mode < 0 || mode > 2) {
    error = 3;
    return;
  }
  DriverState& s = driver();
  s.rubber_mode = mode;
  s.rubber_x = x;
  s.rubber_y = y;
}

void TG_X11_SPYGLASS(float x1, float y1, float x2, float y2, int xdim, int ydim, int xstrelm, int ystrelm,
                     int xnumelm, int ynumelm, std::span<const float> data, int magnification, int& button,
                     int& xelm, int& yelm, int& error) {
  using tg_x11::PixelPoint;
  using tg_x11::PixelRect;
  error = 0;
  DriverState& s = driver();
  if (!tg_x11::need_window(s, error)) return;
  // DATA holds xdim columns by ydim rows, row after row, and must have at least xdim*ydim values.
  // The shown region, from (xstrelm, ystrelm) counted from 1 and spanning xnumelm by ynumelm
  // elements, must lie inside it. The sums are done in 64 bits so large ints cannot overflow.
  const bool region_ok = xdim >= 1 && ydim >= 1 && xnumelm >= 1 && ynumelm >= 1 && xstrelm >= 1 && ystrelm >= 1 &&
                         static_cast<std::int64_t>(xstrelm) + xnumelm - 1 <= xdim &&
                         static_cast<std::int64_t>(ystrelm) + ynumelm - 1 <= ydim &&
                         static_cast<std::uint64_t>(xdim) * static_cast<std::uint64_t>(ydim) <= data.size();
  if (!region_ok) {
    error = 3;
    return;
  }
  // Magnification is held between 2 and 16.
  const int mag = std::clamp(magnification, 2, 16);

  // The image rectangle exactly as the masked real image draws it.
  const int left = tg_x11::column(s, x1);
  const int right = tg_x11::column(s, x2);
  const int bottom = tg_x11::row_b(s, y1);
  const int top = tg_x11::row_b(s, y2);
  // Both sizes are at least 1, so element_at never divides by zero.
  const std::int64_t width = std::max<std::int64_t>(static_cast<std::int64_t>(right) - left + 1, 1);
  const std::int64_t height = std::max<std::int64_t>(static_cast<std::int64_t>(bottom) - top - 1, 1);

  // The element shown at a pixel, counted from 1; false off the image.
  auto element_at = [&](PixelPoint p, int& ex, int& ey) {
    // Each pixel is mapped through its centre, with rows counted from the image's bottom. With
    // width 100, xnumelm 10 and xstrelm 1, column j=0 gives 1 + int(0.5*10/100) = 1 and j=99 gives
    // 1 + int(99.5*0.1) = 10.
    if (p.x < left || p.x >= left + width || p.y < top || p.y >= top + height) return false;
    const auto j = static_cast<double>(p.x - left);
    const auto i = static_cast<double>(top + height - 1 - p.y);
    ex = xstrelm + static_cast<int>((j + 0.5) * xnumelm / static_cast<double>(width));
    ey = ystrelm + static_cast<int>((i + 0.5) * ynumelm / static_cast<double>(height));
    return true;
  };

  // The glass shows (2*reach+1) page pixels square, each as a mag-sized block: mag 2 gives reach
  // 30 and side 122; mag 16 gives reach 3 and side 112.
  const int reach = 60 / mag;          // page pixels either side of the pointer
  const int side = (2 * reach + 1) * mag;
  auto refresh = [&](std::optional<PixelPoint> pointer) {
    tg_x11::Page view(*s.page);
    view.set_clip(std::nullopt);
    if (pointer) {
      const PixelPoint p = *pointer;
      // The glass sits in the top corner away from the pointer.
      const int gx = p.x < view.width() / 2 ? view.width() - side - 4 : 4;
      const int gy = 4;
      // A black square one pixel larger on each side forms the glass's border.
      view.fill_rect({gx - 1, gy - 1, gx + side + 1, gy + side + 1}, 0x000000, false);
      for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
          const int sx = p.x + dx, sy = p.y + dy;
          const tg_x11::Rgb c =
              sx >= 0 && sy >= 0 && sx < view.width() && sy < view.height() ? s.page->pixel(sx, sy) : 0x808080;
          const int bx = gx + (dx + reach) * mag, by = gy + (dy + reach) * mag;
          view.fill_rect({bx, by, bx + mag, by + mag}, c, false);
        }
      }
      // The pixel under the pointer is framed.
      const int cx = gx + reach * mag, cy = gy + reach * mag;
      // Drawn one pixel outside the centre block with an inverting pen, so it shows on any colour.
      const PixelPoint frame[5] = {{cx - 1, cy - 1}, {cx + mag, cy - 1}, {cx + mag, cy + mag}, {cx - 1, cy + mag},
                                   {cx - 1, cy - 1}};
      tg_x11::Pen pen;
      pen.invert = true;
      view.polyline(frame, pen);
      int ex = 0, ey = 0;
      if (element_at(p, ex, ey)) {
        const float value =
            data[static_cast<std::size_t>(ey - 1) * static_cast<std::size_t>(xdim) + static_cast<std::size_t>(ex - 1)];
        char caption[80];
        std::snprintf(caption, sizeof caption, "X=%5i, Y=%5i, I=%g", ex, ey, static_cast<double>(value));
        tg_x11::TextStyle style;
        style.font = tg_x11::TextFont::fixed_pitch;
        style.cell_height = 14;
        const int line = tg_x11::Page::text_line_height(style);
        const int text_width = static_cast<int>(std::ceil(tg_x11::Page::text_advance(caption, style)));
        const int cap_top = gy + side + 1;
        const int cap_width = std::max(side, text_width + 4);
        // Under the glass, moved left as far as needed to stay in the window.
        const int cap_left = std::max(0, std::min(gx - 1, view.width() - cap_width - 2));
        view.fill_rect({cap_left, cap_top, cap_left + cap_width + 2, cap_top + line + 4}, 0xFFFFFF, false);
        std::string reason;
        view.text({cap_left + 3, cap_top + 2}, caption, style, tg_x11::HAlign::left, tg_x11::VAlign::top, 0,
                  reason);
      }
    }
    s.window->present(view);
  };

  s.window->listen_pointer(true);
  std::optional<PixelPoint> pointer = tg_x11::pointer_now(s);
  refresh(pointer);
  for (;;) {
    const tg_x11::InputEvent event = s.window->wait_event();
    using Kind = tg_x11::InputEvent::Kind;
    if (event.kind == Kind::expose) {
      refresh(pointer);
    } else if (event.kind == Kind::motion) {
      pointer = PixelPoint{event.x, event.y};
      refresh(pointer);
    } else if (event.kind == Kind::leave) {
      pointer.reset();
      refresh(pointer);
    } else if (event.kind == Kind::button || (event.kind == Kind::key && !event.modifier)) {
      button = event.kind == Kind::button ? event.button : 0;
      xelm = 0;
      yelm = 0;
      element_at({event.x, event.y}, xelm, yelm);
      break;
    }
  }
  tg_x11::finish(s);
}

// The title is kept in the state and applied at once when a window exists.
void TG_X11_TITLE(std::string_view title, int& error) {
  error = 0;
  DriverState& s = driver();
  s.title = title;
  if (s.window != nullptr) s.window->set_title(s.title);
}

// Reports the window's client size, or the off-screen page's size when there is no window, or 0 by
// 0 when nothing is open.
void TG_X11_INQ_SIZE(int& width, int& height) {
  DriverState& s = driver();
  width = 0;
  height = 0;
  if (s.window != nullptr) {
    s.window->client_size(width, height);
  } else if (s.open()) {
    width = s.page->width();
    height = s.page->height();
  }
}

}  // namespace zef
