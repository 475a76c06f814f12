// The window driver's one per-process state, shared by the drawing routines
// (x11_driver.cpp) and the interactive ones (interactive.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tg/x11/page.hpp"
#include "tg/x11/window.hpp"

namespace zef::tg_x11 {

struct DriverState {
  // The workstation: a page, and a window unless off-screen.
  std::unique_ptr<Page> page;
  std::unique_ptr<Window> window;
  std::uint64_t shown_version = 0;  // the page version the window shows
  int format = 1;
  // Until a workstation opens, text is measured for a portrait window.
  int x_pixels = 500;
  int y_pixels = 707;
  int max_pixels = 707;

  // Transform: world and page rectangles and the derived scales and offsets.
  float x_min_wc = 0.0f, y_min_wc = 0.0f, x_max_wc = 1.0f, y_max_wc = 1.0f;
  float x_min_uc = 0.0f, y_min_uc = 0.0f, x_max_uc = 1.0f, y_max_uc = 1.0f;
  float x_scale = 707.0f, x_offset = 0.0f, y_scale = 707.0f, y_offset = 0.0f;

  // Attributes as set, and the pens, brush and text colour made from them.
  Dash line_style = Dash::solid;
  float line_width = 5.0f;
  int line_colour = 1;
  int marker_type = 5;
  float marker_scale = 1.0f;
  float marker_width = 5.0f;
  int marker_width_pixels = 0;
  int marker_colour = 1;
  int fill_colour = 0;
  int text_colour = 1;
  float font_height = 0.0166667f;  // page units
  double text_angle = 0.0;         // radians
  TextFont font_pitch = TextFont::proportional;
  int horizontal_alignment = 0;
  int vertical_alignment = 0;
  Pen line_pen;
  Pen marker_pen;
  Rgb fill_rgb = 0xFFFFFF;
  Rgb text_rgb = 0x000000;
  bool font_exists = false;
  bool load_font = true;
  TextStyle font;  // the font made last (cell height, angle, face)
  std::optional<PixelRect> clip;

  // Colour indices and the two forms of the colour table.
  int min_index = 1, max_index = 255, min_image = 9, max_image = 255, base_index = 1;
  bool log_zscaling = false;
  std::array<std::uint32_t, 256> win32_colours{};                 // red + 256 green + 65536 blue
  std::array<std::array<std::uint8_t, 4>, 256> colours{};         // blue, green, red, reserved

  // Interactive input.
  int rubber_mode = 0;
  float rubber_x = 0.0f, rubber_y = 0.0f;
  std::deque<std::string> history;
  std::string title = "Tesk Graphics Window";

  // The off-screen workstation.
  std::string png_folder;
  std::string next_png_name;
  int png_count = 0;
  std::string last_png;
  std::vector<std::string> failed_pngs;  // pages that could not be written, by name

  bool open() const { return page != nullptr; }

  // The colour of table entry INDEX as 0xRRGGBB.
  Rgb rgb(int index) const {
    const std::uint32_t c = win32_colours[static_cast<std::size_t>(index)];
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
  }
};

DriverState& driver();

// Pixel coordinates are held within +-2^30 (kPixelLimit), so that sums of a
// few of them still fit an int; a NaN goes to the lower bound.
inline constexpr int kPixelLimit = 1 << 30;
// trunc(v), held within +-kPixelLimit.
int saturate(float v);
// The column of world x, and the row of world y in form A (polylines, markers,
// fill areas) and form B (text, clipping, images).
int column(const DriverState& s, float x);
int row_a(const DriverState& s, float y);
int row_b(const DriverState& s, float y);

// The line height in pixels of the current font, made first if it is marked.
int current_line_height();

}  // namespace zef::tg_x11
