// The style items: their record, defaults, and set and inquire routines.
#include <cstdio>
#include <string>
#include <string_view>

#include "gs/gs.hpp"
#include "gs/gs_state.hpp"
#include "io/messages.hpp"

namespace zef {

namespace gs_internal {

// One record for the whole program, built on the first call; every GS routine reads and writes
// this same object, and gs_state gives a read-only view of it.
GsState& state() {
  static GsState record;
  return record;
}

// Each failure of this module is tagged ST_MOD_GS with its kind and the position string of the
// routine that found it.
void fail(Status& status, Status kind, std::string_view position) { st_fail(status, ST_MOD_GS, kind, position); }

}  // namespace gs_internal

const GsState& gs_state() { return gs_internal::state(); }

namespace {

using gs_internal::fail;
using gs_internal::state;

// Strict on both axes: equal edges are rejected, and a NaN edge fails because every comparison
// with it is false.
bool ordered(float xmin, float ymin, float xmax, float ymax) { return xmin < xmax && ymin < ymax; }

// A curve style slot 1 .. 40 as an index into the record, or -1.
int slot_index(std::int32_t slot) { return slot >= 1 && slot <= GS_MAX_CURVE_STYLES ? slot - 1 : -1; }

bool enum_style_ok(const GsEnumStyle& s, std::string_view position, Status& status) {
  // Written as !(size > 0) so that NaN is rejected along with zero and negative sizes.
  if (!(s.size > 0.0f) || !(s.size_2 > 0.0f)) {
    fail(status, ST_REAL_RANGE_DIM1, position);
    return false;
  }
  if (s.max_chars < 1) {
    fail(status, ST_INT_RANGE_DIM1, position);
    return false;
  }
  // Decimals must be fewer than max_chars: with max_chars 6, decimals up to 5 pass and 6 fails.
  // Checks run in order, so only the first failure is reported.
  if (s.decimals >= s.max_chars) {
    fail(status, ST_RELATION_DIM1, position);
    return false;
  }
  return true;
}

// Only the two sizes are checked; other fields of the style are stored as given.
bool text_style_ok(const GsTextStyle& s, std::string_view position, Status& status) {
  if (!(s.size > 0.0f) || !(s.size_2 > 0.0f)) {
    fail(status, ST_REAL_RANGE_DIM1, position);
    return false;
  }
  return true;
}

// Line types 0 to 4 and a positive width are required; the same check serves the horizontal and
// vertical axes.
bool axis_style_ok(std::int32_t line_type, float width, std::string_view position, Status& status) {
  if (line_type < 0 || line_type > 4) {
    fail(status, ST_INT_RANGE_DIM1, position);
    return false;
  }
  if (!(width > 0.0f)) {
    fail(status, ST_REAL_RANGE_DIM1, position);
    return false;
  }
  return true;
}

void set_axis_style(GsAxisStyle& s, std::int32_t line_type, float width, std::int32_t colour, float major_length,
                    float minor_length, std::int32_t minor_ticks) {
  // The whole style is replaced at once, in the order of the arguments.
  s = GsAxisStyle{line_type, width, colour, major_length, minor_length, minor_ticks};
}

// Copies out every field, the reverse of set_axis_style, so an inquiry returns exactly what was
// last set.
void inq_axis_style(const GsAxisStyle& s, std::int32_t& line_type, float& width, std::int32_t& colour,
                    float& major_length, float& minor_length, std::int32_t& minor_ticks) {
  line_type = s.line_type;
  width = s.width;
  colour = s.colour;
  major_length = s.major_length;
  minor_length = s.minor_length;
  minor_ticks = s.minor_ticks;
}

}  // namespace

void GS_DEF_ATTRIBUTES(Status& status) {
  if (!st_enter(status, "Subroutine GS_DEF_ATTRIBUTES V0.1")) return;
  GsState& s = state();
  // Every style item afresh; the settings of the open graphics system and
  // its colours stay.
  GsState fresh;
  fresh.window_format = s.window_format;
  fresh.colour_indices = s.colour_indices;
  fresh.document_forms = s.document_forms;
  fresh.document_menus = s.document_menus;
  fresh.sample_text_width = s.sample_text_width;
  fresh.ps_file_open = s.ps_file_open;
  fresh.ps_allowed = s.ps_allowed;
  fresh.png_folder = s.png_folder;
  fresh.ps_file = s.ps_file;
  fresh.input_region = s.input_region;
  fresh.message_position = s.message_position;
  fresh.progress_region = s.progress_region;
  fresh.pixel_limits = s.pixel_limits;
  fresh.colour_rgb = s.colour_rgb;
  fresh.colour_index = s.colour_index;
  fresh.lut_table = s.lut_table;
  fresh.lut_levels = s.lut_levels;
  fresh.image_table = s.image_table;
  // Marker types cycle 1 to 12 over the slots: slot 1 gets 1, slot 13 gets 1 again, slot 40 gets
  // 4.
  for (int k = 0; k < GS_MAX_CURVE_STYLES; ++k)
    fresh.curves[static_cast<std::size_t>(k)].marker_type = k % 12 + 1;
  // The move replaces the whole record in one step; the copied settings survive it.
  s = std::move(fresh);
}

void GS_SET_BACKGROUND(bool fill, std::int32_t colour, Status& status) {
  if (!st_enter(status, "Subroutine GS_SET_BACKGROUND V0.1")) return;
  // Neither value is checked; the colour is stored as given.
  state().background_fill = fill;
  state().background_colour = colour;
}

void GS_INQ_BACKGROUND(bool& fill, std::int32_t& colour, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_BACKGROUND V0.1")) return;
  fill = state().background_fill;
  colour = state().background_colour;
}

void GS_SET_GPP(float xmin, float ymin, float xmax, float ymax, Status& status) {
  constexpr std::string_view position = "Subroutine GS_SET_GPP V0.1";
  if (!st_enter(status, position)) return;
  // An unordered rectangle fails the call and the previous graph position stays in force.
  if (!ordered(xmin, ymin, xmax, ymax)) return fail(status, ST_RELATION_DIM1, position);
  state().gpp = {xmin, ymin, xmax, ymax};
}

void GS_INQ_GPP(float& xmin, float& ymin, float& xmax, float& ymax, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_GPP V0.1")) return;
  const TgRect& r = state().gpp;
  xmin = r.xmin, ymin = r.ymin, xmax = r.xmax, ymax = r.ymax;
}

void GS_SET_DGPP(float xmin, float ymin, float xmax, float ymax, Status& status) {
  constexpr std::string_view position = "Subroutine GS_SET_DGPP V0.1";
  if (!st_enter(status, position)) return;
  // Same ordering rule as GS_SET_GPP, applied to its own rectangle.
  if (!ordered(xmin, ymin, xmax, ymax)) return fail(status, ST_RELATION_DIM1, position);
  state().dgpp = {xmin, ymin, xmax, ymax};
}

void GS_INQ_DGPP(float& xmin, float& ymin, float& xmax, float& ymax, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_DGPP V0.1")) return;
  const TgRect& r = state().dgpp;
  xmin = r.xmin, ymin = r.ymin, xmax = r.xmax, ymax = r.ymax;
}

void GS_SET_GRAPHLAYOUT(float y_numbers, float x_numbers, float title, float x_label, float y_label,
                        Status& status) {
  if (!st_enter(status, "Subroutine GS_SET_GRAPHLAYOUT V0.1")) return;
  // Stored in the order y numbers, x numbers, title, x label, y label; GS_INQ_GRAPHLAYOUT reads
  // the same positions back.
  state().graph_layout = {y_numbers, x_numbers, title, x_label, y_label};
}

void GS_INQ_GRAPHLAYOUT(float& y_numbers, float& x_numbers, float& title, float& x_label, float& y_label,
                        Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_GRAPHLAYOUT V0.1")) return;
  const auto& g = state().graph_layout;
  y_numbers = g[0], x_numbers = g[1], title = g[2], x_label = g[3], y_label = g[4];
}

void GS_SET_DDR(float xmin, float ymin, float xmax, float ymax, Status& status) {
  constexpr std::string_view position = "Subroutine GS_SET_DDR V0.1";
  if (!st_enter(status, position)) return;
  // A rejected range keeps the stored one.
  if (!ordered(xmin, ymin, xmax, ymax)) return fail(status, ST_RELATION_DIM1, position);
  state().ddr = {xmin, ymin, xmax, ymax};
}

void GS_INQ_DDR(float& xmin, float& ymin, float& xmax, float& ymax, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_DDR V0.1")) return;
  const TgRect& r = state().ddr;
  xmin = r.xmin, ymin = r.ymin, xmax = r.xmax, ymax = r.ymax;
}

void GS_SET_AUTODDR(bool xmin, bool ymin, bool xmax, bool ymax, Status& status) {
  if (!st_enter(status, "Subroutine GS_SET_AUTODDR V0.1")) return;
  // Kept in the order xmin, ymin, xmax, ymax, the order in which gs_data_range takes its automatic
  // flags.
  state().auto_ddr = {xmin, ymin, xmax, ymax};
}

void GS_INQ_AUTODDR(bool& xmin, bool& ymin, bool& xmax, bool& ymax, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_AUTODDR V0.1")) return;
  const auto& a = state().auto_ddr;
  xmin = a[0], ymin = a[1], xmax = a[2], ymax = a[3];
}

void GS_SET_DDDR(float xmin, float ymin, float xmax, float ymax, Status& status) {
  constexpr std::string_view position = "Subroutine GS_SET_DDDR V0.1";
  if (!st_enter(status, position)) return;
  if (!ordered(xmin, ymin, xmax, ymax)) return fail(status, ST_RELATION_DIM1, position);
  state().dddr = {xmin, ymin, xmax, ymax};
}

void GS_INQ_DDDR(float& xmin, float& ymin, float& xmax, float& ymax, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_DDDR V0.1")) return;
  const TgRect& r = state().dddr;
  xmin = r.xmin, ymin = r.ymin, xmax = r.xmax, ymax = r.ymax;
}

void GS_SET_IDR(float xmin, float ymin, float xmax, float ymax, Status& status) {
  constexpr std::string_view position = "Subroutine GS_SET_IDR V0.1";
  if (!st_enter(status, position)) return;
  if (!ordered(xmin, ymin, xmax, ymax)) {
    // The four values are printed to standard output before the failure, and the flush puts them
    // ahead of any later output.
    std::printf("GS_SET_IDR: Bad image data region\n");
    std::printf("xminidr = %g\n", static_cast<double>(xmin));
    std::printf("yminidr = %g\n", static_cast<double>(ymin));
    std::printf("xmaxidr = %g\n", static_cast<double>(xmax));
    std::printf("ymaxidr = %g\n", static_cast<double>(ymax));
    std::fflush(stdout);
    return fail(status, ST_RELATION_DIM1, position);
  }
  state().idr = {xmin, ymin, xmax, ymax};
}

void GS_INQ_IDR(float& xmin, float& ymin, float& xmax, float& ymax, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_IDR V0.1")) return;
  const TgRect& r = state().idr;
  xmin = r.xmin, ymin = r.ymin, xmax = r.xmax, ymax = r.ymax;
}

void GS_SET_IASPECT(bool keep, Status& status) {
  if (!st_enter(status, "Subroutine GS_SET_IASPECT V0.1")) return;
  state().keep_aspect = keep;
}

void GS_INQ_IASPECT(bool& keep, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_IASPECT V0.1")) return;
  keep = state().keep_aspect;
}

void GS_SET_IMAGESCALE(std::int32_t mode, float min, float max, Status& status) {
  constexpr std::string_view position = "Subroutine GS_SET_IMAGESCALE V0.1";
  if (!st_enter(status, position)) return;
  // Modes 0 to 4 are accepted; only mode 1 requires min <= max, with equal values allowed, and
  // other modes store min and max unchecked.
  if (mode < 0 || mode > 4) return fail(status, ST_INT_RANGE_DIM1, position);
  if (mode == 1 && min > max) return fail(status, ST_RELATION_DIM1, position);
  state().scale_mode = mode;
  state().scale_min = min;
  state().scale_max = max;
}

void GS_INQ_IMAGESCALE(std::int32_t& mode, float& min, float& max, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_IMAGESCALE V0.1")) return;
  mode = state().scale_mode;
  min = state().scale_min;
  max = state().scale_max;
}

void GS_SET_LUT(bool drawn, std::int32_t value, Status& status) {
  if (!st_enter(status, "Subroutine GS_SET_LUT V0.1")) return;
  // Stored without checks.
  state().lut_drawn = drawn;
  state().lut_value = value;
}

void GS_INQ_LUT(bool& drawn, std::int32_t& value, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_LUT V0.1")) return;
  drawn = state().lut_drawn;
  value = state().lut_value;
}

void GS_SET_DLUTPC(bool drawn, float xmin, float ymin, float xmax, float ymax, Status& status) {
  constexpr std::string_view position = "Subroutine GS_SET_DLUTPC V0.1";
  if (!st_enter(status, position)) return;
  // When the rectangle is rejected the drawn flag is not stored either.
  if (!ordered(xmin, ymin, xmax, ymax)) return fail(status, ST_RELATION_DIM1, position);
  state().dlut_drawn = drawn;
  state().dlutpc = {xmin, ymin, xmax, ymax};
}

void GS_INQ_DLUTPC(bool& drawn, float& xmin, float& ymin, float& xmax, float& ymax, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_DLUTPC V0.1")) return;
  drawn = state().dlut_drawn;
  const TgRect& r = state().dlutpc;
  xmin = r.xmin, ymin = r.ymin, xmax = r.xmax, ymax = r.ymax;
}

void GS_INQ_MASKCOLOUR(std::int32_t& colour, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_MASKCOLOUR V0.1")) return;
  // Read only here; the value comes from GS_DEF_GRAPHICS.
  colour = state().mask_colour;
}

void GS_SET_DATALOGLIN(bool x_linear, bool y_linear, Status& status) {
  if (!st_enter(status, "Subroutine GS_SET_DATALOGLIN V0.1")) return;
  state().data_x_linear = x_linear;
  state().data_y_linear = y_linear;
}

void GS_INQ_DATALOGLIN(bool& x_linear, bool& y_linear, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_DATALOGLIN V0.1")) return;
  x_linear = state().data_x_linear;
  y_linear = state().data_y_linear;
}

void GS_SET_AXESLOGLIN(bool x_linear, bool y_linear, Status& status) {
  if (!st_enter(status, "Subroutine GS_SET_AXESLOGLIN V0.1")) return;
  state().axes_x_linear = x_linear;
  state().axes_y_linear = y_linear;
}

void GS_INQ_AXESLOGLIN(bool& x_linear, bool& y_linear, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_AXESLOGLIN V0.1")) return;
  x_linear = state().axes_x_linear;
  y_linear = state().axes_y_linear;
}

void GS_SET_AXESSTYLE(std::int32_t x, std::int32_t y, Status& status) {
  constexpr std::string_view position = "Subroutine GS_SET_AXESSTYLE V0.1";
  if (!st_enter(status, position)) return;
  // Both values are checked together, so one out of 0 to 2 leaves both unchanged.
  if (x < 0 || x > 2 || y < 0 || y > 2) return fail(status, ST_INT_RANGE_DIM1, position);
  state().x_axis_sides = x;
  state().y_axis_sides = y;
}

void GS_INQ_AXESSTYLE(std::int32_t& x, std::int32_t& y, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_AXESSTYLE V0.1")) return;
  x = state().x_axis_sides;
  y = state().y_axis_sides;
}

void GS_SET_FRAMESTYLE(bool x_inside, bool x_outside, bool y_inside, bool y_outside, Status& status) {
  if (!st_enter(status, "Subroutine GS_SET_FRAMESTYLE V0.1")) return;
  GsState& s = state();
  // The four flags are stored without checks.
  s.x_ticks_inside = x_inside;
  s.x_ticks_outside = x_outside;
  s.y_ticks_inside = y_inside;
  s.y_ticks_outside = y_outside;
}

void GS_INQ_FRAMESTYLE(bool& x_inside, bool& x_outside, bool& y_inside, bool& y_outside, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_FRAMESTYLE V0.1")) return;
  const GsState& s = state();
  x_inside = s.x_ticks_inside;
  x_outside = s.x_ticks_outside;
  y_inside = s.y_ticks_inside;
  y_outside = s.y_ticks_outside;
}

void GS_SET_HAXESSTYLE(std::int32_t line_type, float width, std::int32_t colour, float major_length,
                       float minor_length, std::int32_t minor_ticks, Status& status) {
  constexpr std::string_view position = "Subroutine GS_SET_HAXESSTYLE V0.1";
  if (!st_enter(status, position)) return;
  // Only line type and width are checked; colour, tick lengths and the count of minor ticks are
  // stored as given.
  if (!axis_style_ok(line_type, width, position, status)) return;
  set_axis_style(state().h_axes, line_type, width, colour, major_length, minor_length, minor_ticks);
}

void GS_INQ_HAXESSTYLE(std::int32_t& line_type, float& width, std::int32_t& colour, float& major_length,
                       float& minor_length, std::int32_t& minor_ticks, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_HAXESSTYLE V0.1")) return;
  inq_axis_style(state().h_axes, line_type, width, colour, major_length, minor_length, minor_ticks);
}

void GS_SET_VAXESSTYLE(std::int32_t line_type, float width, std::int32_t colour, float major_length,
                       float minor_length, std::int32_t minor_ticks, Status& status) {
  constexpr std::string_view position = "Subroutine GS_SET_VAXESSTYLE V0.1";
  if (!st_enter(status, position)) return;
  if (!axis_style_ok(line_type, width, position, status)) return;
  set_axis_style(state().v_axes, line_type, width, colour, major_length, minor_length, minor_ticks);
}

void GS_INQ_VAXESSTYLE(std::int32_t& line_type, float& width, std::int32_t& colour, float& major_length,
                       float& minor_length, std::int32_t& minor_ticks, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_VAXESSTYLE V0.1")) return;
  inq_axis_style(state().v_axes, line_type, width, colour, major_length, minor_length, minor_ticks);
}

void GS_SET_XLTICKS(bool automatic, float first, float step, std::int32_t number, Status& status) {
  if (!st_enter(status, "Subroutine GS_SET_XLTICKS V0.1")) return;
  GsState& s = state();
  // No values are checked here; a step or count is stored as given.
  s.x_ticks_automatic = automatic;
  s.x_first_tick = first;
  s.x_tick_step = step;
  s.x_tick_number = number;
}

void GS_INQ_XLTICKS(bool& automatic, float& first, float& step, std::int32_t& number, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_XLTICKS V0.1")) return;
  const GsState& s = state();
  automatic = s.x_ticks_automatic;
  first = s.x_first_tick;
  step = s.x_tick_step;
  number = s.x_tick_number;
}

void GS_SET_YLTICKS(bool automatic, float first, float step, std::int32_t number, Status& status) {
  if (!st_enter(status, "Subroutine GS_SET_YLTICKS V0.1")) return;
  GsState& s = state();
  s.y_ticks_automatic = automatic;
  s.y_first_tick = first;
  s.y_tick_step = step;
  s.y_tick_number = number;
}

void GS_INQ_YLTICKS(bool& automatic, float& first, float& step, std::int32_t& number, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_YLTICKS V0.1")) return;
  const GsState& s = state();
  automatic = s.y_ticks_automatic;
  first = s.y_first_tick;
  step = s.y_tick_step;
  number = s.y_tick_number;
}

void GS_SET_XAXISENUM(const GsEnumStyle& style, Status& status) {
  constexpr std::string_view position = "Subroutine GS_SET_XAXISENUM V0.1";
  if (!st_enter(status, position)) return;
  // The style is stored whole, and only when every check passes.
  if (enum_style_ok(style, position, status)) state().x_enum = style;
}

void GS_INQ_XAXISENUM(GsEnumStyle& style, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_XAXISENUM V0.1")) return;
  style = state().x_enum;
}

void GS_SET_YAXISENUM(const GsEnumStyle& style, Status& status) {
  constexpr std::string_view position = "Subroutine GS_SET_YAXISENUM V0.1";
  if (!st_enter(status, position)) return;
  if (enum_style_ok(style, position, status)) state().y_enum = style;
}

void GS_INQ_YAXISENUM(GsEnumStyle& style, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_YAXISENUM V0.1")) return;
  style = state().y_enum;
}

void GS_SET_TITLESTYLE(const GsTextStyle& style, Status& status) {
  constexpr std::string_view position = "Subroutine GS_SET_TITLESTYLE V0.1";
  if (!st_enter(status, position)) return;
  // On failure the previous title style stays.
  if (text_style_ok(style, position, status)) state().title_style = style;
}

void GS_INQ_TITLESTYLE(GsTextStyle& style, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_TITLESTYLE V0.1")) return;
  style = state().title_style;
}

void GS_SET_XLABELSTYLE(const GsTextStyle& style, Status& status) {
  constexpr std::string_view position = "Subroutine GS_SET_XLABELSTYLE V0.1";
  if (!st_enter(status, position)) return;
  if (text_style_ok(style, position, status)) state().xlabel_style = style;
}

void GS_INQ_XLABELSTYLE(GsTextStyle& style, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_XLABELSTYLE V0.1")) return;
  style = state().xlabel_style;
}

void GS_SET_YLABELSTYLE(const GsTextStyle& style, Status& status) {
  constexpr std::string_view position = "Subroutine GS_SET_YLABELSTYLE V0.1";
  if (!st_enter(status, position)) return;
  if (text_style_ok(style, position, status)) state().ylabel_style = style;
}

void GS_INQ_YLABELSTYLE(GsTextStyle& style, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_YLABELSTYLE V0.1")) return;
  style = state().ylabel_style;
}

void GS_SET_YLABELORIENTATION(std::int32_t orientation, Status& status) {
  if (!st_enter(status, "Subroutine GS_SET_YLABELORIENTATION V0.1")) return;
  // Stored without a range check.
  state().ylabel_orientation = orientation;
}

void GS_INQ_YLABELORIENTATION(std::int32_t& orientation, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_YLABELORIENTATION V0.1")) return;
  orientation = state().ylabel_orientation;
}

void GS_SET_GRID(bool h_coarse, bool v_coarse, bool h_fine, bool v_fine, Status& status) {
  if (!st_enter(status, "Subroutine GS_SET_GRID V0.1")) return;
  // Order: horizontal coarse, vertical coarse, horizontal fine, vertical fine, read back in the
  // same order.
  state().grid = {h_coarse, v_coarse, h_fine, v_fine};
}

void GS_INQ_GRID(bool& h_coarse, bool& v_coarse, bool& h_fine, bool& v_fine, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_GRID V0.1")) return;
  const auto& g = state().grid;
  h_coarse = g[0], v_coarse = g[1], h_fine = g[2], v_fine = g[3];
}

namespace {

void set_grid_line(GsLineSetting& g, std::int32_t line_type, float width, std::int32_t colour) {
  // The whole setting is replaced; none of the three values is checked, unlike the curve and axis
  // widths.
  g = GsLineSetting{line_type, width, colour};
}

void inq_grid_line(const GsLineSetting& g, std::int32_t& line_type, float& width, std::int32_t& colour) {
  line_type = g.line_type;
  width = g.width;
  colour = g.colour;
}

}  // namespace

void GS_SET_HCOARSEGRID(std::int32_t line_type, float width, std::int32_t colour, Status& status) {
  if (!st_enter(status, "Subroutine GS_SET_HCOARSEGRID V0.1")) return;
  // Each grid routine differs only in the setting it addresses.
  set_grid_line(state().h_coarse_grid, line_type, width, colour);
}

void GS_INQ_HCOARSEGRID(std::int32_t& line_type, float& width, std::int32_t& colour, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_HCOARSEGRID V0.1")) return;
  inq_grid_line(state().h_coarse_grid, line_type, width, colour);
}

void GS_SET_VCOARSEGRID(std::int32_t line_type, float width, std::int32_t colour, Status& status) {
  if (!st_enter(status, "Subroutine GS_SET_VCOARSEGRID V0.1")) return;
  set_grid_line(state().v_coarse_grid, line_type, width, colour);
}

void GS_INQ_VCOARSEGRID(std::int32_t& line_type, float& width, std::int32_t& colour, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_VCOARSEGRID V0.1")) return;
  inq_grid_line(state().v_coarse_grid, line_type, width, colour);
}

void GS_SET_HFINEGRID(std::int32_t line_type, float width, std::int32_t colour, Status& status) {
  if (!st_enter(status, "Subroutine GS_SET_HFINEGRID V0.1")) return;
  set_grid_line(state().h_fine_grid, line_type, width, colour);
}

void GS_INQ_HFINEGRID(std::int32_t& line_type, float& width, std::int32_t& colour, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_HFINEGRID V0.1")) return;
  inq_grid_line(state().h_fine_grid, line_type, width, colour);
}

void GS_SET_VFINEGRID(std::int32_t line_type, float width, std::int32_t colour, Status& status) {
  if (!st_enter(status, "Subroutine GS_SET_VFINEGRID V0.1")) return;
  set_grid_line(state().v_fine_grid, line_type, width, colour);
}

void GS_INQ_VFINEGRID(std::int32_t& line_type, float& width, std::int32_t& colour, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_VFINEGRID V0.1")) return;
  inq_grid_line(state().v_fine_grid, line_type, width, colour);
}

void GS_SET_KEY(bool drawn, float xmin, float ymin, float xmax, float ymax, bool frame, Status& status) {
  constexpr std::string_view position = "Subroutine GS_SET_KEY V0.1";
  if (!st_enter(status, position)) return;
  // A rejected position also leaves the drawn and frame flags unchanged.
  if (!ordered(xmin, ymin, xmax, ymax)) return fail(status, ST_RELATION_DIM1, position);
  state().key_drawn = drawn;
  state().key_position = {xmin, ymin, xmax, ymax};
  state().key_frame = frame;
}

void GS_INQ_KEY(bool& drawn, float& xmin, float& ymin, float& xmax, float& ymax, bool& frame, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_KEY V0.1")) return;
  drawn = state().key_drawn;
  const TgRect& r = state().key_position;
  xmin = r.xmin, ymin = r.ymin, xmax = r.xmax, ymax = r.ymax;
  frame = state().key_frame;
}

void GS_SET_KEYSTYLE(const GsKeyStyle& style, Status& status) {
  constexpr std::string_view position = "Subroutine GS_SET_KEYSTYLE V0.1";
  if (!st_enter(status, position)) return;
  // All three sizes must be positive; NaN is rejected too.
  if (!(style.size > 0.0f) || !(style.size_2 > 0.0f) || !(style.size_3 > 0.0f))
    return fail(status, ST_REAL_RANGE_DIM1, position);
  state().key_style = style;
}

void GS_INQ_KEYSTYLE(GsKeyStyle& style, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_KEYSTYLE V0.1")) return;
  style = state().key_style;
}

void GS_SET_ERRORBARS(bool x, bool y, Status& status) {
  if (!st_enter(status, "Subroutine GS_SET_ERRORBARS V0.1")) return;
  // Stored without checks.
  state().x_error_bars = x;
  state().y_error_bars = y;
}

void GS_INQ_ERRORBARS(bool& x, bool& y, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_ERRORBARS V0.1")) return;
  x = state().x_error_bars;
  y = state().y_error_bars;
}

void GS_SET_CURVESTYLE(std::int32_t slot, bool line, bool markers, bool error_bars, Status& status) {
  constexpr std::string_view position = "Subroutine GS_SET_CURVESTYLE V0.1";
  if (!st_enter(status, position)) return;
  // The slot is checked before anything else, and every failure leaves that slot's style
  // untouched.
  const int k = slot_index(slot);
  if (k < 0) return fail(status, ST_INT_RANGE_DIM1, position);
  GsCurveStyle& c = state().curves[static_cast<std::size_t>(k)];
  c.line = line;
  c.markers = markers;
  c.error_bars = error_bars;
}

void GS_INQ_CURVESTYLE(std::int32_t slot, bool& line, bool& markers, bool& error_bars, Status& status) {
  constexpr std::string_view position = "Subroutine GS_INQ_CURVESTYLE V0.1";
  if (!st_enter(status, position)) return;
  const int k = slot_index(slot);
  if (k < 0) return fail(status, ST_INT_RANGE_DIM1, position);
  const GsCurveStyle& c = state().curves[static_cast<std::size_t>(k)];
  line = c.line;
  markers = c.markers;
  error_bars = c.error_bars;
}

void GS_SET_CURVELINE(std::int32_t slot, std::int32_t line_type, std::int32_t colour, float width, bool closed,
                      std::int32_t line_mode, Status& status) {
  constexpr std::string_view position = "Subroutine GS_SET_CURVELINE V0.1";
  if (!st_enter(status, position)) return;
  const int k = slot_index(slot);
  if (k < 0) return fail(status, ST_INT_RANGE_DIM1, position);
  // Only the width is checked; line type, colour and line mode are stored as given.
  if (!(width > 0.0f)) return fail(status, ST_REAL_RANGE_DIM1, position);
  GsCurveStyle& c = state().curves[static_cast<std::size_t>(k)];
  c.line_type = line_type;
  c.line_colour = colour;
  c.line_width = width;
  c.closed = closed;
  c.line_mode = line_mode;
}

void GS_INQ_CURVELINE(std::int32_t slot, std::int32_t& line_type, std::int32_t& colour, float& width,
                      bool& closed, std::int32_t& line_mode, Status& status) {
  constexpr std::string_view position = "Subroutine GS_INQ_CURVELINE V0.1";
  if (!st_enter(status, position)) return;
  const int k = slot_index(slot);
  if (k < 0) return fail(status, ST_INT_RANGE_DIM1, position);
  const GsCurveStyle& c = state().curves[static_cast<std::size_t>(k)];
  line_type = c.line_type;
  colour = c.line_colour;
  width = c.line_width;
  closed = c.closed;
  line_mode = c.line_mode;
}

void GS_SET_CURVEMARKERS(std::int32_t slot, std::int32_t type, std::int32_t colour, float size, Status& status) {
  constexpr std::string_view position = "Subroutine GS_SET_CURVEMARKERS V0.1";
  if (!st_enter(status, position)) return;
  const int k = slot_index(slot);
  if (k < 0) return fail(status, ST_INT_RANGE_DIM1, position);
  // Size must be positive; the marker type and colour are not checked.
  if (!(size > 0.0f)) return fail(status, ST_REAL_RANGE_DIM1, position);
  GsCurveStyle& c = state().curves[static_cast<std::size_t>(k)];
  c.marker_type = type;
  c.marker_colour = colour;
  c.marker_size = size;
}

void GS_INQ_CURVEMARKERS(std::int32_t slot, std::int32_t& type, std::int32_t& colour, float& size,
                         Status& status) {
  constexpr std::string_view position = "Subroutine GS_INQ_CURVEMARKERS V0.1";
  if (!st_enter(status, position)) return;
  const int k = slot_index(slot);
  if (k < 0) return fail(status, ST_INT_RANGE_DIM1, position);
  const GsCurveStyle& c = state().curves[static_cast<std::size_t>(k)];
  type = c.marker_type;
  colour = c.marker_colour;
  size = c.marker_size;
}

void GS_INQ_CURVESOFTMARKERS(std::int32_t slot, bool& soft, Status& status) {
  constexpr std::string_view position = "Subroutine GS_INQ_CURVESOFTMARKERS V0.1";
  if (!st_enter(status, position)) return;
  const int k = slot_index(slot);
  if (k < 0) return fail(status, ST_INT_RANGE_DIM1, position);
  // Only the slot is checked before the flag is read.
  soft = state().curves[static_cast<std::size_t>(k)].soft_markers;
}

void GS_SET_CURVEERRORS(std::int32_t slot, std::int32_t mode, std::int32_t line_type, std::int32_t colour,
                        float width, Status& status) {
  constexpr std::string_view position = "Subroutine GS_SET_CURVEERRORS V0.1";
  if (!st_enter(status, position)) return;
  const int k = slot_index(slot);
  if (k < 0) return fail(status, ST_INT_RANGE_DIM1, position);
  // The width is checked after the slot; mode, line type and colour are stored as given.
  if (!(width > 0.0f)) return fail(status, ST_REAL_RANGE_DIM1, position);
  GsCurveStyle& c = state().curves[static_cast<std::size_t>(k)];
  c.error_mode = mode;
  c.error_type = line_type;
  c.error_colour = colour;
  c.error_width = width;
}

void GS_INQ_CURVEERRORS(std::int32_t slot, std::int32_t& mode, std::int32_t& line_type, std::int32_t& colour,
                        float& width, Status& status) {
  constexpr std::string_view position = "Subroutine GS_INQ_CURVEERRORS V0.1";
  if (!st_enter(status, position)) return;
  const int k = slot_index(slot);
  if (k < 0) return fail(status, ST_INT_RANGE_DIM1, position);
  const GsCurveStyle& c = state().curves[static_cast<std::size_t>(k)];
  mode = c.error_mode;
  line_type = c.error_type;
  colour = c.error_colour;
  width = c.error_width;
}

void GS_SET_ATEXTSTYLE(const GsAnnotationStyle& style, Status& status) {
  constexpr std::string_view position = "Subroutine GS_SET_ATEXTSTYLE V0.1";
  if (!st_enter(status, position)) return;
  // Both sizes must be positive before the style is stored.
  if (!(style.size > 0.0f) || !(style.size_2 > 0.0f)) return fail(status, ST_REAL_RANGE_DIM1, position);
  state().annotation_style = style;
}

void GS_INQ_ATEXTSTYLE(GsAnnotationStyle& style, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_ATEXTSTYLE V0.1")) return;
  style = state().annotation_style;
}

void GS_INQ_ATEXT(std::int32_t& number, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_ATEXT V0.1")) return;
  // Always 0, whatever the state holds.
  number = 0;
}

void GS_INQ_ALABEL(std::int32_t& number, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_ALABEL V0.1")) return;
  // Always 0.
  number = 0;
}

void GS_INQ_ARROW(std::int32_t& number, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_ARROW V0.1")) return;
  // Always 0.
  number = 0;
}

void GS_SET_3DSTYLE(std::int32_t value_1, std::int32_t value_2, float value_3, bool flag_1, bool flag_2,
                    std::int32_t value_4, Status& status) {
  if (!st_enter(status, "Subroutine GS_SET_3DSTYLE V0.1")) return;
  GsState& s = state();
  // The fourth integer goes into the third integer slot, after the real and the flags;
  // GS_INQ_3DSTYLE returns each value from the same place.
  s.style_3d_ints[0] = value_1;
  s.style_3d_ints[1] = value_2;
  s.style_3d_real = value_3;
  s.style_3d_flags = {flag_1, flag_2};
  s.style_3d_ints[2] = value_4;
}

void GS_INQ_3DSTYLE(std::int32_t& value_1, std::int32_t& value_2, float& value_3, bool& flag_1, bool& flag_2,
                    std::int32_t& value_4, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_3DSTYLE V0.1")) return;
  const GsState& s = state();
  value_1 = s.style_3d_ints[0];
  value_2 = s.style_3d_ints[1];
  value_3 = s.style_3d_real;
  flag_1 = s.style_3d_flags[0];
  flag_2 = s.style_3d_flags[1];
  value_4 = s.style_3d_ints[2];
}

void GS_SET_3DSIMAGE(std::int32_t value_1, std::int32_t value_2, Status& status) {
  if (!st_enter(status, "Subroutine GS_SET_3DSIMAGE V0.1")) return;
  // Stored without checks, as are the three values of GS_SET_3DAXES.
  state().simage_3d = {value_1, value_2};
}

void GS_INQ_3DSIMAGE(std::int32_t& value_1, std::int32_t& value_2, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_3DSIMAGE V0.1")) return;
  value_1 = state().simage_3d[0];
  value_2 = state().simage_3d[1];
}

void GS_SET_3DAXES(std::int32_t value_1, std::int32_t value_2, std::int32_t value_3, Status& status) {
  if (!st_enter(status, "Subroutine GS_SET_3DAXES V0.1")) return;
  state().axes_3d = {value_1, value_2, value_3};
}

void GS_INQ_3DAXES(std::int32_t& value_1, std::int32_t& value_2, std::int32_t& value_3, Status& status) {
  if (!st_enter(status, "Subroutine GS_INQ_3DAXES V0.1")) return;
  value_1 = state().axes_3d[0];
  value_2 = state().axes_3d[1];
  value_3 = state().axes_3d[2];
}

}  // namespace zef
