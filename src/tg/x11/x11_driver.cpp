/*
 * Implements the TG_X11_ routines, which draw a window workstation into an in-memory page and then
 * show it in an X window or write it as PNG files. Every routine reaches the one DriverState
 * through driver(). The setters store attributes there and rebuild the line or marker pen, the
 * brush or the text colour, or mark the font to be remade. The primitives turn world coordinates
 * into pixels with the stored scale and offset and draw into s.page, doing nothing while no
 * workstation is open. TG_X11_OPEN resets the attributes and makes the page, then either a window
 * or the PNG folder. TG_X11_UPDATE repaints the window only when the page changed or was exposed,
 * or else writes the next PNG file.
 */
#include "tg/x11/x11_driver.hpp"
#include "tg/x11/window.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "io/messages.hpp"
#include "tg/x11/driver_state.hpp"

namespace zef {
namespace tg_x11 {

// Made on first use and kept for the whole process. Closing drops only the window, the page and
// the font flag, so png_folder and the colour tables persist between openings.
DriverState& driver() {
  static DriverState state;
  return state;
}

namespace {

// Every diagnostic goes through here, and stdout is flushed so the line is out before the routine
// returns.
void say(std::string_view line) {
  io_write_always(line);
  std::fflush(stdout);
}

// A line width in whole pixels: trunc(width), at least one (a width below one
// draws the thinnest line), at most 4096.
int pixel_width(float width) {
  // The negated test also sends NaN to 1. Examples: 2.9 gives 2 and 0.3 gives 1.
  if (!(width >= 1.0f)) return 1;
  if (width >= 4096.0f) return 4096;
  return static_cast<int>(width);
}

// The table holds entries 0 .. 255, so line colour -1 and 256 fall outside it and draw inverted.
bool in_table(int index) { return index >= 0 && index <= 255; }

// A pen of colour INDEX; an index outside the table inverts.
Pen make_pen(const DriverState& s, int index, int width, Dash dash) {
  Pen pen;
  pen.width = width;
  pen.dash = dash;
  if (in_table(index)) {
    // The RGB value is copied into the pen now. A later COLOURMAP therefore leaves existing lines'
    // colour alone until style, width or colour is set again.
    pen.colour = s.rgb(index);
  } else {
    pen.invert = true;
  }
  return pen;
}

void remake_line_pen(DriverState& s) {
  // Called after each of style, width and colour, so the pen always reflects all three.
  s.line_pen = make_pen(s, s.line_colour, pixel_width(s.line_width), s.line_style);
}

std::uint8_t colour_byte(float c) {
  // Negative values and NaN give 0. Example: 0.5 gives trunc(127.5) = 127.
  if (!(c > 0.0f)) return 0;
  if (c >= 1.0f) return 255;
  return static_cast<std::uint8_t>(c * 255.0f);
}

// Makes the text font when it is marked.
void make_font(DriverState& s) {
  // The font is remade only when none exists since opening, or when height, angle or font number
  // changed and set load_font.
  if (s.font_exists && !s.load_font) return;
  // Example: a 500 x 707 page has max_pixels 707, and the default height 0.0166667 gives a cell of
  // trunc(11.78) = 11 pixels, held to 1 .. 4096.
  const float cell = static_cast<float>(s.max_pixels) * s.font_height;
  s.font.cell_height = std::clamp(saturate(cell), 1, 4096);
  // The angle is used to the nearest tenth of a degree.
  const double tenths_real = s.text_angle * 10.0 * 180.0 / 3.1415926 + 0.4999;
  // The clamp keeps very large angles finite as a float before saturate bounds them.
  const int tenths = saturate(static_cast<float>(std::clamp(tenths_real, -1.0e9, 1.0e9)));
  s.font.angle = tenths * 3.14159265358979323846 / 1800.0;
  s.font.font = s.font_pitch;
  std::string reason;
  // A missing font only warns. The font is still marked made, so the warning is not repeated until
  // an attribute changes.
  if (!Page::font_available(s.font_pitch, reason)) {
    say("WARNING: Failed to create required font");
    say("         " + reason);
  }
  s.font_exists = true;
  s.load_font = false;
}

// Every value other than 2 and 3, including 0 and 1, aligns left.
HAlign horizontal(int value) {
  switch (value) {
    case 2: return HAlign::centre;
    case 3: return HAlign::right;
    default: return HAlign::left;
  }
}

// Vertical 3 and 6 map to top here; TG_X11_TEXTC raises them by half a line height to centre them.
VAlign vertical(int value) {
  switch (value) {
    case 0:
    case 4: return VAlign::baseline;
    case 5: return VAlign::bottom;
    default: return VAlign::top;
  }
}

// Converts N points with form A rows into the driver's point buffer.
std::span<const PixelPoint> convert_points(DriverState& s, int n, std::span<const float> x,
                                           std::span<const float> y) {
  // The buffer is static so its capacity is reused. The returned span points into it and is valid
  // only until the next conversion.
  static std::vector<PixelPoint> buffer;
  buffer.resize(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = {column(s, x[i]), row_a(s, y[i])};
  return buffer;
}

// Callers check this first, because the conversion and the marker loop index X and Y up to N - 1
// unchecked.
bool enough_points(int n, std::span<const float> x, std::span<const float> y) {
  return static_cast<std::size_t>(n) <= x.size() && static_cast<std::size_t>(n) <= y.size();
}

// The pixel rectangle of an image with world corners (x1, y1) and (x2, y2).
struct ImageBox {
  int left = 0;
  int top = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

ImageBox image_box(const DriverState& s, float x1, float y1, float x2, float y2) {
  ImageBox box;
  box.left = column(s, x1);
  const int right = column(s, x2);
  const int bottom = row_b(s, y1);
  box.top = row_b(s, y2);
  // Example: columns 10 and 19 give a width of 10 pixels.
  box.width = static_cast<std::int64_t>(right) - box.left + 1;
  // From the top row down to the second row above the bottom row.
  box.height = static_cast<std::int64_t>(bottom) - box.top - 1;
  return box;
}

struct Region {
  int xdim, ydim, xstrelm, ystrelm, xnumelm, ynumelm;
};

// True when the region lies inside an array of SIZE elements declared XDIM x YDIM.
bool region_inside(const Region& r, std::size_t size) {
  // All six values must be at least 1. The last element in x, XSTRELM + XNUMELM - 1, must not pass
  // XDIM, and likewise in y. Example: XDIM 10 with XSTRELM 4 and XNUMELM 7 passes (4 + 7 - 1 =
  // 10), but XNUMELM 8 fails. The sums and the product are widened to 64 bits so large declared
  // sizes cannot overflow int.
  if (r.xdim < 1 || r.ydim < 1 || r.xnumelm < 1 || r.ynumelm < 1 || r.xstrelm < 1 || r.ystrelm < 1) return false;
  if (static_cast<std::int64_t>(r.xstrelm) + r.xnumelm - 1 > r.xdim) return false;
  if (static_cast<std::int64_t>(r.ystrelm) + r.ynumelm - 1 > r.ydim) return false;
  return static_cast<std::uint64_t>(r.xdim) * static_cast<std::uint64_t>(r.ydim) <= size;
}

void report_region(const Region& r) {
  char line[200];
  std::snprintf(line, sizeof line,
                "ERROR: Image region outside its array: XDIM, YDIM = %d %d, XSTRELM, YSTRELM = %d %d, "
                "XNUMELM, YNUMELM = %d %d",
                r.xdim, r.ydim, r.xstrelm, r.ystrelm, r.xnumelm, r.ynumelm);
  say(line);
}

Rgb palette_rgb(const DriverState& s, int index) {
  // Only the index's low byte is used, so any int picks an entry; for example, 256 picks entry 0.
  const auto& c = s.colours[static_cast<std::size_t>(index & 0xFF)];
  // COLOURS stores blue, green, red, so the result has red in bits 16 .. 23 and blue in the low
  // byte.
  return (static_cast<Rgb>(c[2]) << 16) | (static_cast<Rgb>(c[1]) << 8) | c[0];
}

// Fills the visible part of BOX: the pixel at image column j and image row i
// (0 at the bottom) shows the array element at offset element(col, row), with
// col and row counted from 0.
template <typename ElementColour>
bool draw_image(DriverState& s, const ImageBox& box, const Region& r, ElementColour element_colour) {
  // Only the overlap of the box with the page's drawable area is filled, so a huge or partly
  // off-page box costs only its visible pixels.
  const PixelRect visible = s.page->drawable();
  const std::int64_t x0 = std::max<std::int64_t>(box.left, visible.x0);
  const std::int64_t x1 = std::min<std::int64_t>(box.left + box.width, visible.x1);
  const std::int64_t y0 = std::max<std::int64_t>(box.top, visible.y0);
  const std::int64_t y1 = std::min<std::int64_t>(box.top + box.height, visible.y1);
  // A box with nothing visible counts as drawn.
  if (x0 >= x1 || y0 >= y1) return true;
  try {
    // Each visible column's array column is computed once and reused for every row.
    std::vector<std::int64_t> columns(static_cast<std::size_t>(x1 - x0));
    for (std::int64_t x = x0; x < x1; ++x) {
      const auto j = static_cast<double>(x - box.left);
      columns[static_cast<std::size_t>(x - x0)] =
          r.xstrelm - 1 + static_cast<std::int64_t>((j + 0.5) * r.xnumelm / static_cast<double>(box.width));
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>((x1 - x0) * (y1 - y0)));
    std::size_t k = 0;
    for (std::int64_t y = y0; y < y1; ++y) {
      // i counts from the bottom of the box: row top + height - 1 is i = 0, so array row YSTRELM
      // lands at the bottom.
      const auto i = static_cast<double>(box.top + box.height - 1 - y);
      const std::int64_t row =
          r.ystrelm - 1 + static_cast<std::int64_t>((i + 0.5) * r.ynumelm / static_cast<double>(box.height));
      // The offset row * XDIM + col puts the first index fastest. region_inside has already kept
      // it below XDIM x YDIM.
      for (const std::int64_t col : columns) pixels[k++] = element_colour(static_cast<std::size_t>(row * r.xdim + col));
    }
    s.page->image(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0),
                  pixels);
  } catch (const std::bad_alloc&) {
    say("ERROR: Failed to allocate memory for the image");
    return false;
  }
  return true;
}

bool write_page_png(DriverState& s) {
  std::string name = s.next_png_name;
  // The chosen name is cleared before writing, so it serves one update only, even if the write
  // fails.
  s.next_png_name.clear();
  if (name.empty()) {
    char buffer[32];
    // png_count counts only files written. After three pages the default name is page_00004.png,
    // and a failed page does not advance it.
    std::snprintf(buffer, sizeof buffer, "page_%05d.png", s.png_count + 1);
    name = buffer;
  }
  const std::filesystem::path path = std::filesystem::path(s.png_folder) / name;
  // The page is written under a hidden ".NAME.part" in the same folder and then renamed, so the
  // final name appears only for a complete file.
  const std::filesystem::path part = std::filesystem::path(s.png_folder) / ("." + name + ".part");
  std::string reason;
  if (s.page->write_png(part.string(), reason)) {
    std::error_code ec;
    std::filesystem::rename(part, path, ec);
    if (!ec) {
      ++s.png_count;
      s.last_png = path.string();
      return true;
    }
    // A failed rename reports the filesystem's message as the reason.
    reason = ec.message();
  }
  std::error_code ignored;
  // Any partial file is removed. An error from this removal is ignored, because the failure is
  // reported just below.
  std::filesystem::remove(part, ignored);
  say("ERROR: Failed to write the graphics page to " + path.string() + ": " + reason);
  // The name is kept so tg_x11_failed_pages can list it.
  s.failed_pngs.push_back(name);
  return false;
}

}  // namespace

int saturate(float v) {
  // NaN and values at or below -kPixelLimit give -kPixelLimit. Examples: 12.7 gives 12 and -12.7
  // gives -12.
  if (!(v > -static_cast<float>(kPixelLimit))) return -kPixelLimit;
  if (v >= static_cast<float>(kPixelLimit)) return kPixelLimit;
  return static_cast<int>(v);  // truncates towards zero
}

// Example: right after opening a 500 x 707 page (scale 707, offset 0), x = 0.5 gives column
// trunc(353.5) = 353.
int column(const DriverState& s, float x) { return saturate(x * s.x_scale + s.x_offset); }

int row_a(const DriverState& s, float y) {
  // Form A subtracts before truncating. Example: y = 0.25 on a 707-row page gives trunc(707 -
  // 176.75) = 530.
  return saturate(static_cast<float>(s.y_pixels) - (y * s.y_scale + s.y_offset));
}

// Form B truncates before subtracting. Example: y = 0.25 gives 707 - 176 = 531, one row lower than
// form A.
int row_b(const DriverState& s, float y) { return s.y_pixels - saturate(y * s.y_scale + s.y_offset); }

int current_line_height() {
  DriverState& s = driver();
  // The font is brought up to date first, so the height matches the current text attributes.
  make_font(s);
  return Page::text_line_height(s.font);
}

}  // namespace tg_x11

using tg_x11::DriverState;
using tg_x11::driver;

void TG_X11_OPEN(int format, int /*colour_index_1*/, int /*colour_index_2*/, int width, int height, int& error) {
  error = 0;
  DriverState& s = driver();
  // Reopening first closes any window and page. png_folder and the COLOURS table are not reset
  // below and carry over.
  if (s.open()) TG_X11_CLOSE();
  // Both sides must be 1 .. 16384 pixels. On failure the workstation stays closed.
  if (width < 1 || height < 1 || width > 16384 || height > 16384) {
    char line[96];
    std::snprintf(line, sizeof line, "ERROR: Bad size of the graphics window: %d x %d pixels", width, height);
    tg_x11::say(line);
    error = 1;
    return;
  }

  s.format = format;
  s.line_width = 5.0f;
  s.marker_width = 5.0f;
  s.marker_type = 5;
  s.marker_scale = 1.0f;
  s.x_min_wc = s.y_min_wc = s.x_min_uc = s.y_min_uc = 0.0f;
  s.x_max_wc = s.y_max_wc = s.x_max_uc = s.y_max_uc = 1.0f;
  s.line_style = tg_x11::Dash::solid;
  s.line_colour = 1;
  s.marker_colour = 1;
  s.fill_colour = 0;
  s.text_colour = 1;
  s.font_height = 0.0166667f;
  s.text_angle = 0.0;
  s.font_pitch = tg_x11::TextFont::proportional;
  s.horizontal_alignment = 0;
  s.vertical_alignment = 0;
  s.font_exists = false;
  s.load_font = true;
  s.marker_width_pixels = 0;
  // Entries 0 and 1 become white and black, with red in the low byte, so a new window has a brush
  // and lines before any COLOURMAP.
  s.win32_colours[0] = 0xFFFFFF;
  s.win32_colours[1] = 0x000000;
  s.x_pixels = width;
  s.y_pixels = height;
  s.max_pixels = std::max(width, height);
  // Until TRANSFORM is called, one world unit is one page unit of max_pixels pixels in both
  // directions (707 for 500 x 707).
  s.x_scale = s.y_scale = static_cast<float>(s.max_pixels);
  s.x_offset = s.y_offset = 0.0f;
  s.clip.reset();
  s.rubber_mode = 0;
  s.title = "Tesk Graphics Window";
  s.next_png_name.clear();
  s.png_count = 0;
  s.last_png.clear();
  s.failed_pngs.clear();

  // The pens, brush and text colour of a new window: one-pixel solid black
  // lines and markers, a white brush, black text.
  s.line_pen = tg_x11::Pen{s.rgb(1), false, 1, tg_x11::Dash::solid};
  s.marker_pen = s.line_pen;
  s.fill_rgb = s.rgb(0);
  s.text_rgb = 0x000000;

  // The page is made before the window so the window can be shown with it at once.
  try {
    s.page = std::make_unique<tg_x11::Page>(width, height);
  } catch (const std::bad_alloc&) {
    tg_x11::say("ERROR: Failed to allocate memory for the graphics page");
    error = 1;
    return;
  }

  // An empty png_folder means a real X window. Otherwise only the folder is made and no window
  // opens.
  if (s.png_folder.empty()) {
    std::string reason;
    s.window = tg_x11::Window::open(width, height, s.title, reason);
    if (s.window == nullptr) {
      tg_x11::say("ERROR: Cannot open the graphics window: " + reason);
      tg_x11::say("       To have the graphics written as PNG files instead, add -PNG <folder> to the command line");
      s.page.reset();
      error = 1;
      return;
    }
    s.window->present(*s.page);
    // Records which page version is on screen, so UPDATE can skip repainting an unchanged page.
    s.shown_version = s.page->version();
  } else {
    std::error_code ec;
    std::filesystem::create_directories(s.png_folder, ec);
    // is_directory rejects an existing path that is not a folder. An error from either call also
    // fails the opening.
    if (ec || !std::filesystem::is_directory(s.png_folder, ec)) {
      tg_x11::say("ERROR: Cannot create the folder for the graphics pages: " + s.png_folder +
                  (ec ? " (" + ec.message() + ")" : std::string(" (not a folder)")));
      s.page.reset();
      error = 1;
      return;
    }
  }

  s.min_index = 1;
  s.max_index = 255;
  // Images use indices 9 .. 255 until COLOURMAP sets their range.
  s.min_image = s.min_index + 8;
  s.max_image = 255;
}

void TG_X11_CLOSE() {
  DriverState& s = driver();
  s.window.reset();
  s.page.reset();
  // Clearing font_exists makes the next text use remake the font for the next page's max_pixels.
  s.font_exists = false;
}

void TG_X11_UPDATE() {
  DriverState& s = driver();
  if (!s.open()) return;
  if (s.window != nullptr) {
    // Exposures are taken at every update, so a window that was covered and uncovered repaints
    // even when the page is unchanged.
    const bool exposed = s.window->take_exposures();
    if (exposed || s.page->version() != s.shown_version) {
      s.window->present(*s.page);
      s.shown_version = s.page->version();
    }
  } else {
    // Off-screen, every update writes one file, whether or not the page changed.
    tg_x11::write_page_png(s);
  }
}

void TG_X11_CLEAR(int& error) {
  error = 0;
  // Only the rubber band mode is reset; the page keeps its pixels.
  driver().rubber_mode = 0;
}

void TG_X11_COLOURRANGE(int& first_device, int& last_device, int& first_image, int& last_image) {
  const DriverState& s = driver();
  first_device = s.min_index;
  last_device = s.max_index;
  first_image = s.min_image;
  last_image = s.max_image;
}

void TG_X11_COLOURMAP(int /*unused*/, int first, int last, std::span<const TgRgb> table, int first_image,
                      int last_image, int& error) {
  error = 0;
  // Example: first 0 and last 10 need a table of at least 11 entries. last < first passes the
  // check, loads no entries, but still sets the image range and base index below.
  if (last > 255 || first < 0 || (last >= first && static_cast<std::size_t>(last) >= table.size())) {
    error = 1;
    return;
  }
  DriverState& s = driver();
  s.min_image = first_image;
  s.max_image = last_image;
  s.base_index = first;
  for (int i = first; i <= last; ++i) {
    const TgRgb& c = table[static_cast<std::size_t>(i)];
    const std::uint8_t r = tg_x11::colour_byte(c.red);
    const std::uint8_t g = tg_x11::colour_byte(c.green);
    const std::uint8_t b = tg_x11::colour_byte(c.blue);
    // Each entry is stored in two packings: WIN32_COLOURS with red in the low byte, and COLOURS as
    // blue, green, red. Pens, the brush and the text colour made earlier keep their old values.
    s.win32_colours[static_cast<std::size_t>(i)] = r + 256u * g + 65536u * b;
    auto& entry = s.colours[static_cast<std::size_t>(i)];
    entry[0] = b;
    entry[1] = g;
    entry[2] = r;
  }
}

void TG_X11_TRANSFORM(float wc_xmin, float wc_ymin, float wc_xmax, float wc_ymax, float pc_xmin, float pc_ymin,
                      float pc_xmax, float pc_ymax, int& error) {
  error = 0;
  DriverState& s = driver();
  s.x_min_wc = wc_xmin;
  s.y_min_wc = wc_ymin;
  s.x_max_wc = wc_xmax;
  s.y_max_wc = wc_ymax;
  s.x_min_uc = pc_xmin;
  s.y_min_uc = pc_ymin;
  s.x_max_uc = pc_xmax;
  s.y_max_uc = pc_ymax;
  const auto max_pixels = static_cast<float>(s.max_pixels);
  // Example: world 0 .. 10 onto page 0.1 .. 0.9 with max_pixels 707 gives x_scale 0.8 * 707 / 10 =
  // 56.56 and x_offset 70.7. So x = 5 lands on column trunc(353.5) = 353.
  s.x_scale = (pc_xmax - pc_xmin) * max_pixels / (wc_xmax - wc_xmin);
  s.x_offset = pc_xmin * max_pixels - wc_xmin * s.x_scale;
  s.y_scale = (pc_ymax - pc_ymin) * max_pixels / (wc_ymax - wc_ymin);
  s.y_offset = pc_ymin * max_pixels - wc_ymin * s.y_scale;
}

void TG_X11_CLIP(bool on, float xmin, float ymin, float xmax, float ymax, int& error) {
  error = 0;
  DriverState& s = driver();
  if (on) {
    // The rows are form B, with ymax giving the top row and ymin the bottom. The pixel rectangle
    // uses the current transform, so a later TRANSFORM does not move it.
    s.clip = tg_x11::PixelRect{tg_x11::column(s, xmin), tg_x11::row_b(s, ymax), tg_x11::column(s, xmax),
                               tg_x11::row_b(s, ymin)};
  } else {
    s.clip.reset();
  }
  // The page receives the clip only when open, and TG_X11_OPEN resets it, so a clip set before
  // opening is lost.
  if (s.open()) s.page->set_clip(s.clip);
}

void TG_X11_ZSCALING(bool log_scaling) { driver().log_zscaling = log_scaling; }

void TG_X11_LINESTYLE(int style, int& error) {
  error = 0;
  DriverState& s = driver();
  switch (style) {
    case 0:
    case 1: s.line_style = tg_x11::Dash::solid; break;
    case 2: s.line_style = tg_x11::Dash::dashed; break;
    case 3: s.line_style = tg_x11::Dash::dotted; break;
    case 4: s.line_style = tg_x11::Dash::dash_dot; break;
    // Other values keep the old style but still remake the pen.
    default: break;
  }
  tg_x11::remake_line_pen(s);
}

void TG_X11_LINEWIDTH(float width, int& error) {
  error = 0;
  DriverState& s = driver();
  s.line_width = width;
  tg_x11::remake_line_pen(s);
}

void TG_X11_LINECOLOUR(int index, int& error) {
  error = 0;
  DriverState& s = driver();
  s.line_colour = index;
  tg_x11::remake_line_pen(s);
}

void TG_X11_FILLCOLOUR(int index, int& error) {
  error = 0;
  DriverState& s = driver();
  s.fill_colour = index;
  // The brush takes the entry of the index's low byte, so 256 fills with entry 0 and -1 with entry
  // 255. Fills are never inverted.
  s.fill_rgb = s.rgb(index & 0xFF);
}

void TG_X11_TEXTFONT(int font, int& error) {
  error = 0;
  DriverState& s = driver();
  if (font == 1) s.font_pitch = tg_x11::TextFont::proportional;
  if (font == 2) s.font_pitch = tg_x11::TextFont::fixed_pitch;
  // Other font numbers are ignored and leave the font as it is.
  if (font == 1 || font == 2) s.load_font = true;
}

void TG_X11_TEXTCOLOUR(int index, int& error) {
  error = 0;
  DriverState& s = driver();
  s.text_colour = index;
  s.text_rgb = s.rgb(index & 0xFF);
}

void TG_X11_TEXTHEIGHT(float height, int& error) {
  error = 0;
  DriverState& s = driver();
  // Only a real change marks the font for remaking.
  if (height != s.font_height) {
    s.font_height = height;
    s.load_font = true;
  }
}

void TG_X11_TEXTANGLE(float angle, int& error) {
  error = 0;
  DriverState& s = driver();
  // text_angle is a double, so the float is widened before comparing. The same angle set twice
  // does not remake the font.
  if (static_cast<double>(angle) != s.text_angle) {
    s.text_angle = angle;
    s.load_font = true;
  }
}

void TG_X11_TEXTALIGNMENT(int horizontal, int vertical, int& error) {
  error = 0;
  DriverState& s = driver();
  // Stored unchecked; values outside the known ones are mapped at draw time.
  s.horizontal_alignment = horizontal;
  s.vertical_alignment = vertical;
}

void TG_X11_MARKERTYPE(int type, int& error) {
  error = 0;
  driver().marker_type = type;
}

void TG_X11_MARKERSCALE(float scale, int& error) {
  error = 0;
  driver().marker_scale = scale;
}

void TG_X11_MARKERCOLOUR(int index, int& error) {
  error = 0;
  DriverState& s = driver();
  s.marker_colour = index;
  // marker_width_pixels is 0 after opening, so the pen is 1 pixel wide. Colours outside 0 .. 255
  // give an inverted pen.
  s.marker_pen = tg_x11::make_pen(s, index, std::max(1, s.marker_width_pixels), tg_x11::Dash::solid);
}

void TG_X11_PL(int n, std::span<const float> x, std::span<const float> y, int& error) {
  error = 0;
  if (n < 2 || !tg_x11::enough_points(n, x, y)) {
    error = 2;
    return;
  }
  DriverState& s = driver();
  if (!s.open()) return;
  // The converted points live in the shared buffer only until the next conversion; the page uses
  // them straight away.
  s.page->polyline(tg_x11::convert_points(s, n, x, y), s.line_pen);
}

void TG_X11_PM(int n, std::span<const float> x, std::span<const float> y, int& error) {
  using tg_x11::PixelPoint;
  error = 0;
  if (n < 1 || !tg_x11::enough_points(n, x, y)) {
    error = 2;
    return;
  }
  DriverState& s = driver();
  if (!s.open()) return;
  tg_x11::Page& page = *s.page;
  // Example: max_pixels 707 and scale 1 give 4.71, so si is 4 pixels from centre to tip. t = 4 *
  // 0.707 = 2.828 is the half-length of each cross arm along x and y.
  const float size = static_cast<float>(s.max_pixels) * s.marker_scale / 150.0f;
  const int si = std::clamp(tg_x11::saturate(size), -4096, 4096);
  const float t = static_cast<float>(si) * 0.707f;
  const tg_x11::Pen& pen = s.marker_pen;
  auto line = [&](int xa, int ya, int xb, int yb) {
    const PixelPoint ends[2] = {{xa, ya}, {xb, yb}};
    page.polyline(ends, pen);
  };
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    // Centres are held to ±2^24, so px ± si cannot overflow and the centre converts to float
    // exactly.
    const int px = std::clamp(tg_x11::column(s, x[i]), -(1 << 24), 1 << 24);
    const int py = std::clamp(tg_x11::row_a(s, y[i]), -(1 << 24), 1 << 24);
    const auto fx = static_cast<float>(px), fy = static_cast<float>(py);
    auto plus = [&] {
      line(px - si, py, px + si, py);
      line(px, py - si, px, py + si);
    };
    auto cross = [&] {
      line(static_cast<int>(fx - t), static_cast<int>(fy - t), static_cast<int>(fx + t), static_cast<int>(fy + t));
      line(static_cast<int>(fx - t), static_cast<int>(fy + t), static_cast<int>(fx + t), static_cast<int>(fy - t));
    };
    switch (s.marker_type) {
      case 1:
        // Dots take the colour table as it is now.
        if (tg_x11::in_table(s.marker_colour)) {
          // Dots read the table at draw time, unlike the marker pen, whose colour was fixed when
          // the marker colour was set.
          page.set_pixel({px, py}, s.rgb(s.marker_colour), false);
        } else {
          page.set_pixel({px, py}, 0, true);
        }
        break;
      case 2: plus(); break;
      case 3:
        // A star is a cross with a plus over it.
        cross();
        plus();
        break;
      // A negative scale gives a negative si, so the radius takes its absolute value.
      case 4: page.circle({px, py}, std::abs(si), pen.colour, pen.invert); break;
      case 5: cross(); break;
      // Other marker types draw nothing and report no error.
      default: break;
    }
  }
}

void TG_X11_FA(int n, std::span<const float> x, std::span<const float> y, int& error) {
  error = 0;
  // More than 200 points is error 1, checked before the error-2 cases.
  if (n > 200) {
    error = 1;
    return;
  }
  if (n < 2 || !tg_x11::enough_points(n, x, y)) {
    error = 2;
    return;
  }
  DriverState& s = driver();
  if (!s.open()) return;
  s.page->fill_polygon(tg_x11::convert_points(s, n, x, y), s.fill_rgb, false);
}

void TG_X11_TEXTC(float x, float y, int& error, std::string_view text) {
  error = 0;
  DriverState& s = driver();
  if (!s.open()) return;
  // The font is made before the line height is read, so the raise matches the font used for this
  // text.
  tg_x11::make_font(s);
  int raised = 0;
  // Example: a 15-pixel line height raises the text by 7 pixels for vertical 3 or 6.
  if (s.vertical_alignment == 3 || s.vertical_alignment == 6) raised = tg_x11::current_line_height() / 2;
  // A copy, so setting the colour leaves the stored font untouched.
  tg_x11::TextStyle style = s.font;
  style.colour = s.text_rgb;
  std::string reason;
  // The anchor uses form B rows, the same as clipping and images.
  if (!s.page->text({tg_x11::column(s, x), tg_x11::row_b(s, y)}, text, style,
                    tg_x11::horizontal(s.horizontal_alignment), tg_x11::vertical(s.vertical_alignment), raised,
                    reason)) {
    tg_x11::say("ERROR: Failed to draw text: " + reason);
    error = -1;
  }
}

void TG_X11_TEXTWIDTH(int n, float& width, std::string_view text) {
  DriverState& s = driver();
  // This also runs with no workstation open, using whatever max_pixels holds then.
  tg_x11::make_font(s);
  // N is limited to the text's length, and zero or a negative N measures no characters.
  const std::size_t count = n > 0 ? std::min(static_cast<std::size_t>(n), text.size()) : 0;
  width = static_cast<float>(tg_x11::Page::text_advance(text.substr(0, count), s.font) / s.max_pixels);
}

void TG_X11_CA(float x1, float y1, float x2, float y2, int xdim, int ydim, int xstrelm, int ystrelm, int xnumelm,
               int ynumelm, std::span<const std::int32_t> indices, int& error) {
  error = 0;
  DriverState& s = driver();
  const tg_x11::Region region{xdim, ydim, xstrelm, ystrelm, xnumelm, ynumelm};
  // The region is checked before the box, so a bad region is error 3 even when the box is empty.
  if (!tg_x11::region_inside(region, indices.size())) {
    tg_x11::report_region(region);
    error = 3;
    return;
  }
  const tg_x11::ImageBox box = tg_x11::image_box(s, x1, y1, x2, y2);
  if (box.width < 1 || box.height < 1) {
    char line[120];
    std::snprintf(line, sizeof line, "ERROR: Failed to create the image: width and height = %lld %lld pixels",
                  static_cast<long long>(box.width), static_cast<long long>(box.height));
    tg_x11::say(line);
    error = 1;
    return;
  }
  // Every argument check runs before the open test, so errors are reported even with no
  // workstation open.
  if (!s.open()) return;
  const bool drawn = tg_x11::draw_image(s, box, region, [&](std::size_t offset) {
    // Each element's low byte picks a table entry at draw time.
    return tg_x11::palette_rgb(s, indices[offset]);
  });
  if (!drawn) error = 1;
}

void TG_X11_RMCA(bool masking, float x1, float y1, float x2, float y2, int xdim, int ydim, int xstrelm,
                 int ystrelm, int xnumelm, int ynumelm, std::span<const float> data,
                 std::span<const std::uint8_t> mask, float min, float max, int masked_index, int& error) {
  error = 0;
  DriverState& s = driver();
  const tg_x11::Region region{xdim, ydim, xstrelm, ystrelm, xnumelm, ynumelm};
  if (!tg_x11::region_inside(region, data.size()) || (masking && !tg_x11::region_inside(region, mask.size()))) {
    tg_x11::report_region(region);
    error = 3;
    return;
  }
  tg_x11::ImageBox box = tg_x11::image_box(s, x1, y1, x2, y2);
  // Unlike cell arrays, an empty box is raised to one pixel instead of failing.
  box.width = std::max<std::int64_t>(box.width, 1);
  box.height = std::max<std::int64_t>(box.height, 1);
  if (!s.open()) return;

  // Example: image indices 9 .. 255 give n = 247.
  const int n = s.max_image - s.min_image + 1;
  float range = max - min;
  // A range that is zero, negative, tiny or NaN becomes 1.
  if (!(range >= 1e-36f)) range = 1.0f;
  const float levels = static_cast<float>(n);
  const bool drawn = tg_x11::draw_image(s, box, region, [&](std::size_t offset) {
    if (masking && mask[offset] != 0) return tg_x11::palette_rgb(s, masked_index);
    // Example: MIN 0, MAX 1, n 247. Value 0.5 gives t = 124, so index 9 + 124 = 133. Value 1 gives
    // 247.5, which is at least n and shows 255. NaN fails both tests and shows the first image
    // index.
    const float t = (data[offset] - min) * levels / range + 0.5f;
    int index = s.min_image;
    if (t >= static_cast<float>(n)) {
      index = s.max_image;
    } else if (t > 0.0f) {
      // std::max keeps clamp's bounds in order if COLOURMAP set a reversed image range.
      index = std::clamp(static_cast<int>(t) + s.min_image, s.min_image, std::max(s.min_image, s.max_image));
    }
    return tg_x11::palette_rgb(s, index);
  });
  if (!drawn) error = 1;
}

// Takes effect at the next TG_X11_OPEN. An empty string goes back to an X window.
void tg_x11_set_png_folder(std::string folder) { driver().png_folder = std::move(folder); }

void tg_x11_on_connection_lost(void (*action)()) { tg_x11::set_connection_lost_action(action); }

const std::string& tg_x11_png_folder() { return driver().png_folder; }

bool tg_x11_set_png_name(std::string_view name) {
  // Rejecting '/' keeps the file inside the PNG folder.
  if (name.empty() || name.find('/') != std::string_view::npos) {
    tg_x11::say("ERROR: Bad name for a graphics page file: \"" + std::string(name) + "\"");
    return false;
  }
  // Used by the next off-screen update only.
  driver().next_png_name = name;
  return true;
}

const std::string& tg_x11_last_png() { return driver().last_png; }

const std::vector<std::string>& tg_x11_failed_pages() { return driver().failed_pngs; }

const tg_x11::Page* tg_x11_page() { return driver().page.get(); }

unsigned long tg_x11_window_id() {
  const DriverState& s = driver();
  // Off-screen there is no window, so this gives 0 there too.
  return s.window != nullptr ? s.window->id() : 0;
}

}  // namespace zef
