// The one record of the graphics system: every style item, the settings of
// the open graphics system and the colours. The GS_ routines change it;
// tests read it through gs_state().
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "gs/gs.hpp"
#include "tg/tg_driver.hpp"

namespace zef {

inline constexpr std::int32_t GS_NUM_COLOURS = 15;

struct GsCurveStyle {
  bool line = true;
  bool markers = true;
  bool error_bars = true;
  std::int32_t line_type = 1;
  std::int32_t line_colour = 1;
  float line_width = 1.0f;
  bool closed = false;
  std::int32_t line_mode = 0;
  std::int32_t marker_type = 1;
  std::int32_t marker_colour = 1;
  float marker_size = 1.0f;
  bool soft_markers = true;
  std::int32_t error_mode = 0;
  std::int32_t error_type = 1;
  std::int32_t error_colour = 1;
  float error_width = 1.0f;
};

struct GsLineSetting {
  std::int32_t line_type = 1;
  float width = 1.0f;
  std::int32_t colour = 1;
};

struct GsState {
  // Opening and options.
  std::int32_t window_format = 0;  // 0 portrait, 1 landscape (2 and 3 alike)
  std::array<std::int32_t, 2> colour_indices{108, 210};
  bool document_forms = false;
  bool document_menus = false;
  float sample_text_width = 0.0f;  // page width of "iiii..MMWW" in the window's font
  bool ps_file_open = false;
  bool ps_allowed = true;
  std::string png_folder;  // -PNG: pages as PNG files into this folder
  std::string ps_file;     // -PS: every page also into this PostScript file
  // Stored only: settings of interactive and 3-D features.
  TgRect input_region{0.0f, 0.0f, 0.7071f, 0.15f};
  TgRect message_position{0.0f, 0.0f, 0.7071f, 1.0f};
  TgRect progress_region{0.0f, 0.0f, 0.7071f, 0.29f};
  std::array<std::int32_t, 2> pixel_limits{600, 200};

  // Colours.
  std::array<TgRgb, GS_NUM_COLOURS + 1> colour_rgb{};  // by colour number, [0] unused
  std::array<std::int32_t, GS_NUM_COLOURS + 1> colour_index{};
  std::int32_t lut_table = 2;
  std::int32_t lut_levels = 200;
  TgColourTable image_table{};

  // Styles.
  bool background_fill = true;
  std::int32_t background_colour = 2;
  TgRect gpp{0.1f, 0.392893f, 0.607107f, 0.9f};
  TgRect dgpp{0.1f, 0.392893f, 0.607107f, 0.9f};
  std::array<float, 5> graph_layout{0.015f, 0.015f, 0.05f, 0.05f, 0.05f};
  TgRect ddr{0.0f, 0.0f, 1.0f, 1.0f};
  std::array<bool, 4> auto_ddr{true, true, true, true};
  TgRect dddr{0.0f, 0.0f, 1.0f, 1.0f};
  TgRect idr{0.0f, 0.0f, 1.0f, 1.0f};
  bool keep_aspect = true;
  std::int32_t scale_mode = 0;
  float scale_min = 0.0f;
  float scale_max = 1.0f;
  bool lut_drawn = true;
  std::int32_t lut_value = 0;
  bool dlut_drawn = false;
  TgRect dlutpc{0.0f, 0.0f, 1.0f, 1.0f};
  std::int32_t mask_colour = 3;
  bool data_x_linear = true;
  bool data_y_linear = true;
  bool axes_x_linear = true;
  bool axes_y_linear = true;
  std::int32_t x_axis_sides = 0;
  std::int32_t y_axis_sides = 0;
  bool x_ticks_inside = false;
  bool x_ticks_outside = true;
  bool y_ticks_inside = false;
  bool y_ticks_outside = true;
  GsAxisStyle h_axes;
  GsAxisStyle v_axes;
  bool x_ticks_automatic = true;
  float x_first_tick = 0.0f;
  float x_tick_step = 1.0f;
  std::int32_t x_tick_number = 10;
  bool y_ticks_automatic = true;
  float y_first_tick = 0.0f;
  float y_tick_step = 1.0f;
  std::int32_t y_tick_number = 10;
  GsEnumStyle x_enum;
  GsEnumStyle y_enum;
  GsTextStyle title_style;
  GsTextStyle xlabel_style;
  GsTextStyle ylabel_style;
  std::int32_t ylabel_orientation = 1;
  std::array<bool, 4> grid{false, false, false, false};
  GsLineSetting h_coarse_grid{4, 1.0f, 1};
  GsLineSetting v_coarse_grid{4, 1.0f, 1};
  GsLineSetting h_fine_grid{3, 1.0f, 1};
  GsLineSetting v_fine_grid{3, 1.0f, 1};
  bool key_drawn = false;
  TgRect key_position{0.1f, 0.05f, 0.6071067f, 0.2928933f};
  bool key_frame = true;
  GsKeyStyle key_style;
  bool x_error_bars = true;
  bool y_error_bars = true;
  std::array<GsCurveStyle, GS_MAX_CURVE_STYLES> curves{};
  GsAnnotationStyle annotation_style;
  std::array<std::int32_t, 3> style_3d_ints{0, 5, 1};
  float style_3d_real = 1.0f;
  std::array<bool, 2> style_3d_flags{true, true};
  std::array<std::int32_t, 2> simage_3d{0, 0};
  std::array<std::int32_t, 3> axes_3d{0, 0, 0};
};

// The record, for reading (tests and the display).
const GsState& gs_state();

namespace gs_internal {
GsState& state();
// Sets STATUS to 140000 + KIND and records POSITION.
void fail(Status& status, Status kind, std::string_view position);
// One linear axis of the current data window: line, ticks (lengths of the
// axis style) and numbers, all in world units.
void draw_axis(bool x_axis, double min, double max, double position, double first, double step,
               std::int32_t number, bool ticks_negative, bool ticks_positive, bool numbers, bool numbers_negative,
               Status& status);
}  // namespace gs_internal

}  // namespace zef
