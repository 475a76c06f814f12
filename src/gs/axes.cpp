// Axes with ticks and numbers, the factor label, title, labels and grid,
// around the drawn data range. Positions, gaps, lengths and text sizes are
// page units, turned into world units with the scaling of the current data
// window and viewport.
#include <cmath>
#include <cstdio>
#include <string>

#include "gs/gs.hpp"
#include "gs/gs_state.hpp"
#include "gs/logic.hpp"
#include "io/tokens.hpp"
#include "tg/tg.hpp"

namespace zef {
namespace {

using gs_internal::fail;
using gs_internal::state;

// Text height of the title, in page units; numbers and labels have
// detail::kLabelHeight.
using detail::kLabelHeight;
// Scaled by the title style's size and divided by the vertical scaling in GS_TITLE, so titles keep
// one page height whatever the data window.
constexpr float kTitleHeight = 0.02f;

// Text alignments of the low-level library.
constexpr std::int32_t kLeft = 1;
constexpr std::int32_t kCentre = 2;
constexpr std::int32_t kRight = 3;
constexpr std::int32_t kBaseline = 0;
constexpr std::int32_t kTop = 2;
constexpr std::int32_t kMiddle = 3;
constexpr std::int32_t kCapitalsMiddle = 6;

// Filled by TG_INQ_SCALING; dividing a page length by the factor for its direction gives world
// units.
struct Scaling {
  float x = 1.0f;  // page units per world unit
  float y = 1.0f;
};

Scaling scaling(Status& status) {
  Scaling s;
  TG_INQ_SCALING(s.x, s.y, status);
  return s;
}

// One axis line with its ticks; lengths in world units.
void draw_ticks(bool x_axis, double min, double max, double position, double first, double step,
                std::int32_t number, std::int32_t minor, bool negative, bool positive, float major_length,
                float minor_length, Status& status) {
  // Draws a segment whose ALONG coordinates follow the axis and ACROSS coordinates cross it; for a
  // y axis the arrays swap, so one body serves both orientations.
  const auto line = [&](double along_1, double along_2, double across_1, double across_2) {
    const float a[2] = {static_cast<float>(along_1), static_cast<float>(along_2)};
    const float b[2] = {static_cast<float>(across_1), static_cast<float>(across_2)};
    if (x_axis) TG_POLYLINE(2, a, b, status);
    else TG_POLYLINE(2, b, a, status);
  };
  // NEGATIVE and POSITIVE choose the sides a tick reaches; both give a tick crossing the axis, and
  // neither draws no ticks, though the axis line itself is still drawn.
  const auto tick = [&](double at, float length) {
    if (!negative && !positive) return;
    line(at, at, negative ? position - length : position, positive ? position + length : position);
  };
  line(min, max, position, position);
  // Major ticks at first + k step for k below NUMBER, stopping after the first failed call.
  for (std::int32_t k = 0; k < number && status == STATUS_GOOD; ++k) tick(first + k * step, major_length);
  // Minor positions come from gs_minor_ticks given the range, the major ticks and MINOR; the loop
  // checks STATUS before each one.
  for (const double at : detail::gs_minor_ticks(min, max, first, step, number, minor)) {
    if (status != STATUS_GOOD) break;
    tick(at, minor_length);
  }
}

// The numbers of one axis and, for large or small values, the factor label.
void draw_numbers(bool x_axis, double first, double step, std::int32_t number, float position, bool negative,
                  Status& status) {
  const GsState& s = state();
  const GsEnumStyle& style = x_axis ? s.x_enum : s.y_enum;
  if (!style.on) return;
  // A too-small size only prints a message and returns with STATUS untouched, so the caller goes
  // on drawing the rest.
  if (style.size <= 0.001f) {
    std::printf("GS_LINAXENUM: text size too small: %g\n", static_cast<double>(style.size));
    std::fflush(stdout);
    return;
  }
  const detail::GsAxisNumbers numbers = detail::gs_axis_numbers(first, step, number, style);
  const Scaling sc = scaling(status);
  // Numbers use kLabelHeight times the style's size in page units, divided by the vertical scaling
  // since text height is vertical.
  const float height = style.size * kLabelHeight;
  // Alignments keep the numbers clear of the axis: x numbers are centred on their tick and hang
  // from their top below the axis (NEGATIVE) or sit on their baseline above; y numbers end at the
  // position left of the axis or start there on the right, centred on capitals.
  const std::int32_t horizontal = x_axis ? kCentre : (negative ? kRight : kLeft);
  const std::int32_t vertical = x_axis ? (negative ? kTop : kBaseline) : kCapitalsMiddle;
  GS_TEXTSTYLE(style.font, style.colour, height / sc.y, 1.0f, 1.0f, 1.0f, horizontal, vertical, 0.0f, 1.0f, status);
  for (std::int32_t k = 0; k < number && status == STATUS_GOOD; ++k) {
    const std::string& text = numbers.texts[static_cast<std::size_t>(k)];
    // Empty texts from gs_axis_numbers leave their tick unnumbered.
    if (text.empty()) continue;
    const auto value = static_cast<float>(first + k * step);
    if (x_axis) TG_TEXT(value, position, text, status);
    else TG_TEXT(position, value, text, status);
  }
  // When gs_axis_numbers scaled the values by a factor, a 10^exponent label goes beside the frame
  // kept in dgpp: past the right end and below for x, above the top at the left for y, in page
  // units that GS_EXPONT converts.
  if (numbers.factor != 1.0) {
    const TgRect& g = s.dgpp;
    if (x_axis) GS_EXPONT(g.xmax + 0.01f, g.ymin - 0.05f, numbers.exponent, height, status);
    else GS_EXPONT(g.xmin - 0.05f, g.ymax + 0.01f, numbers.exponent, height, status);
  }
}


// A title or label in its style; HEIGHT for size 1.0 in page units.
bool text_allowed(std::string_view text, const GsTextStyle& style, const char* name) {
  // Shared check of titles and labels: empty text or a switched-off style draws nothing silently,
  // a non-positive size prints NAME's message; neither case sets STATUS.
  if (SLEN(text) < 1 || !style.on) return false;
  if (style.size <= 0.0f) {
    std::printf("%s: text size not positive: %g\n", name, static_cast<double>(style.size));
    std::fflush(stdout);
    return false;
  }
  return true;
}

}  // namespace

// Lengths and the number gap are page units in the axis style; dividing by the scaling across the
// axis turns them into world units, e.g. a major length of 0.01 with 0.002 page units per world
// unit gives a tick 5 world units long.
void gs_internal::draw_axis(bool x_axis, double min, double max, double position, double first, double step,
                           std::int32_t number, bool ticks_negative, bool ticks_positive, bool numbers,
                           bool numbers_negative, Status& status) {
  const GsState& s = state();
  const GsAxisStyle& style = x_axis ? s.h_axes : s.v_axes;
  GS_LINESTYLE(style.line_type, style.width, style.colour, status);
  const Scaling sc = scaling(status);
  const float across = x_axis ? sc.y : sc.x;
  constexpr std::string_view where = "Subroutine GS_LINTICKS V0.1";
  // Style values are checked before anything is drawn, and failures are reported under
  // GS_LINTICKS's name.
  if (style.minor_ticks < 0 || style.minor_ticks > 100) return fail(status, ST_INT_RANGE_DIM1, where);
  if (style.major_length < 0.0f || style.minor_length < 0.0f) return fail(status, ST_REAL_RANGE_DIM1, where);
  draw_ticks(x_axis, min, max, position, first, step, number, style.minor_ticks, ticks_negative, ticks_positive,
             style.major_length / across, style.minor_length / across, status);
  if (!numbers || status != STATUS_GOOD) return;
  // graph_layout[1] is the gap for x numbers and graph_layout[0] for y; the numbers go that far to
  // the chosen side of POSITION.
  const float gap = (x_axis ? s.graph_layout[1] : s.graph_layout[0]) / across;
  const auto at = static_cast<float>(numbers_negative ? position - gap : position + gap);
  draw_numbers(x_axis, first, step, number, at, numbers_negative, status);
}

void GS_CAL_TICKS(float min, float max, float& first, float& step, std::int32_t& number, Status& status) {
  constexpr std::string_view position = "Subroutine GS_CAL_TICKS V0.1";
  if (!st_enter(status, position)) return;
  // Infinite or NaN limits and an empty or reversed range fail before gs_cal_ticks is asked; its
  // own refusal is reported as a range error.
  if (!std::isfinite(min) || !std::isfinite(max)) return fail(status, ST_REAL_RANGE_DIM1, position);
  if (min >= max) return fail(status, ST_RELATION_DIM1, position);
  detail::GsTicks ticks;
  if (!detail::gs_cal_ticks(min, max, ticks)) return fail(status, ST_REAL_RANGE_DIM1, position);
  first = static_cast<float>(ticks.first);
  step = static_cast<float>(ticks.step);
  number = ticks.number;
}

// Draws the frame around the data range dddr: the bottom and left axes always ask for numbers, the
// top and right copies are drawn when the sides setting is 0 or 2 and numbered only when it is 0,
// and for other values they are left out.
void GS_AXISFRAME(Status& status) {
  constexpr std::string_view position = "Subroutine GS_AXISFRAME V0.1";
  if (!st_enter(status, position)) return;
  GsState& s = state();
  const TgRect r = s.dddr;

  // Manual ticks come straight from the state; automatic ones are computed from the data range and
  // then passed to GS_SET_XLTICKS or GS_SET_YLTICKS.
  const auto ticks_of = [&](bool x_axis, detail::GsTicks& ticks) {
    const bool automatic = x_axis ? s.x_ticks_automatic : s.y_ticks_automatic;
    if (!automatic) {
      ticks = x_axis ? detail::GsTicks{s.x_first_tick, s.x_tick_step, s.x_tick_number}
                     : detail::GsTicks{s.y_first_tick, s.y_tick_step, s.y_tick_number};
      return true;
    }
    const float min = x_axis ? r.xmin : r.ymin;
    const float max = x_axis ? r.xmax : r.ymax;
    if (!std::isfinite(min) || !std::isfinite(max)) {
      fail(status, ST_REAL_RANGE_DIM1, position);
      return false;
    }
    if (!detail::gs_cal_ticks(min, max, ticks)) {
      fail(status, ST_RELATION_DIM1, position);
      return false;
    }
    // Numbers that would run together on a short axis: fewer ticks.
    const GsEnumStyle& numbers = x_axis ? s.x_enum : s.y_enum;
    // Scaling is read with its own status so that a failure there only skips the thinning instead
    // of failing the frame.
    if (numbers.on && numbers.size > 0.001f) {
      Status own = STATUS_GOOD;
      const Scaling sc = scaling(own);
      const double page_per_unit = x_axis ? sc.x : sc.y;
      const double height = numbers.size * kLabelHeight;
      if (own == STATUS_GOOD && page_per_unit > 0.0)
        ticks = detail::gs_spread_ticks(min, max, ticks, [&](const detail::GsTicks& t) {
          return detail::gs_numbers_fit(x_axis, detail::gs_axis_numbers(t.first, t.step, t.number, numbers).texts,
                                        t.step * page_per_unit, height);
        });
    }
    if (x_axis) GS_SET_XLTICKS(true, static_cast<float>(ticks.first), static_cast<float>(ticks.step), ticks.number, status);
    else GS_SET_YLTICKS(true, static_cast<float>(ticks.first), static_cast<float>(ticks.step), ticks.number, status);
    return true;
  };

  detail::GsTicks x;
  if (!ticks_of(true, x)) return;
  // Bottom axis at ymin: outside ticks point down, the negative side, and the numbers go below it.
  gs_internal::draw_axis(true, r.xmin, r.xmax, r.ymin, x.first, x.step, x.number, s.x_ticks_outside, s.x_ticks_inside, true, true,
            status);
  // The top copy swaps inside and outside, since its outside is the positive side, and puts
  // numbers above only when sides is 0.
  if (s.x_axis_sides == 0 || s.x_axis_sides == 2)
    gs_internal::draw_axis(true, r.xmin, r.xmax, r.ymax, x.first, x.step, x.number, s.x_ticks_inside, s.x_ticks_outside,
              s.x_axis_sides == 0, false, status);

  detail::GsTicks y;
  if (!ticks_of(false, y)) return;
  // Left axis at xmin, reached only after the x axes, so a failure in the x ticks stops before any
  // y axis is drawn.
  gs_internal::draw_axis(false, r.ymin, r.ymax, r.xmin, y.first, y.step, y.number, s.y_ticks_outside, s.y_ticks_inside, true, true,
            status);
  if (s.y_axis_sides == 0 || s.y_axis_sides == 2)
    gs_internal::draw_axis(false, r.ymin, r.ymax, r.xmax, y.first, y.step, y.number, s.y_ticks_inside, s.y_ticks_outside,
              s.y_axis_sides == 0, false, status);
}

void GS_LINAXIS(bool x_axis, float min, float max, float position, float first, float step, std::int32_t number,
                bool ticks_negative, bool ticks_positive, bool numbers, bool numbers_negative, Status& status) {
  constexpr std::string_view where = "Subroutine GS_LINAXIS V0.1";
  if (!st_enter(status, where)) return;
  // !(min < max) also rejects NaN limits.
  if (!(min < max)) return fail(status, ST_RELATION_DIM1, where);
  if (number < 0) return fail(status, ST_INT_RANGE_DIM1, where);
  gs_internal::draw_axis(x_axis, min, max, position, first, step, number, ticks_negative, ticks_positive, numbers,
                         numbers_negative, status);
}

// Unlike draw_axis, the tick lengths here are world units used as given, and no line style is set.
void GS_LINTICKS(bool x_axis, float min, float max, float position, float first, float step, std::int32_t number,
                 std::int32_t minor_ticks, bool ticks_negative, bool ticks_positive, float major_length,
                 float minor_length, Status& status) {
  constexpr std::string_view where = "Subroutine GS_LINTICKS V0.1";
  if (!st_enter(status, where)) return;
  if (!(min < max)) return fail(status, ST_RELATION_DIM1, where);
  if (number < 0 || minor_ticks < 0 || minor_ticks > 100) return fail(status, ST_INT_RANGE_DIM1, where);
  if (major_length < 0.0f || minor_length < 0.0f) return fail(status, ST_REAL_RANGE_DIM1, where);
  draw_ticks(x_axis, min, max, position, first, step, number, minor_ticks, ticks_negative, ticks_positive,
             major_length, minor_length, status);
}

void GS_LINAXENUM(bool x_axis, float first, float step, std::int32_t number, float position, bool numbers_negative,
                  Status& status) {
  constexpr std::string_view where = "Subroutine GS_LINAXENUM V0.1";
  if (!st_enter(status, where)) return;
  if (number < 0) return fail(status, ST_INT_RANGE_DIM1, where);
  draw_numbers(x_axis, first, step, number, position, numbers_negative, status);
}

// Field width from gs_enum_field; DECIMALS is limited to 0..40.
void GS_CAL_ENUMFIELD(float first, float step, std::int32_t decimals, std::int32_t& needed, Status& status) {
  constexpr std::string_view where = "Subroutine GS_CAL_ENUMFIELD V0.1";
  if (!st_enter(status, where)) return;
  if (decimals < 0 || decimals > 40) return fail(status, ST_INT_RANGE_DIM1, where);
  needed = detail::gs_enum_field(first, step, decimals);
}

// X, Y and HEIGHT are page units; the position goes through TG_PC2WC and the height through the
// vertical scaling.
void GS_EXPONT(float x, float y, std::int32_t exponent, float height, Status& status) {
  constexpr std::string_view where = "Subroutine GS_EXPONT V0.1";
  if (!st_enter(status, where)) return;
  if (exponent < -99 || exponent > 99) return fail(status, ST_INT_RANGE_DIM1, where);
  if (!(height > 0.0f)) return fail(status, ST_REAL_RANGE_DIM1, where);
  const Scaling sc = scaling(status);
  const float wx = TG_PC2WC(true, x, status);
  const float wy = TG_PC2WC(false, y, status);
  // "10" at the text height, the exponent at 0.7 of it, half a height up,
  // after the "10" (about 1.1 heights wide in the fonts of both devices).
  const std::int32_t colour = state().x_enum.colour;
  GS_TEXTSTYLE(1, colour, height / sc.y, 1.0f, 1.0f, 1.0f, kLeft, kBaseline, 0.0f, 1.0f, status);
  TG_TEXT(wx, wy, "10", status);
  GS_TEXTSTYLE(1, colour, 0.7f * height / sc.y, 1.0f, 1.0f, 1.0f, kLeft, kBaseline, 0.0f, 1.0f, status);
  TG_TEXT(TG_PC2WC(true, x + 1.1f * height, status), TG_PC2WC(false, y + 0.5f * height, status), IO_ITOC(exponent),
          status);
}

// Centred above the frame, graph_layout[2] page units over ymax.
void GS_TITLE(std::string_view text, Status& status) {
  if (!st_enter(status, "Subroutine GS_TITLE V0.1")) return;
  const GsState& s = state();
  if (!text_allowed(text, s.title_style, "GS_TITLE")) return;
  const TgRect r = s.dddr;
  const Scaling sc = scaling(status);
  GS_TEXTSTYLE(s.title_style.font, s.title_style.colour, s.title_style.size * kTitleHeight / sc.y, 1.0f, 1.0f, 1.0f,
               kCentre, kBaseline, 0.0f, 1.0f, status);
  TG_TEXT((r.xmin + r.xmax) * 0.5f, r.ymax + s.graph_layout[2] / sc.y, text, status);
}

void GS_XLABEL(std::string_view text, Status& status) {
  if (!st_enter(status, "Subroutine GS_XLABEL V0.1")) return;
  const GsState& s = state();
  if (!text_allowed(text, s.xlabel_style, "GS_XLABEL")) return;
  const TgRect r = s.dddr;
  const Scaling sc = scaling(status);
  GS_TEXTSTYLE(s.xlabel_style.font, s.xlabel_style.colour, s.xlabel_style.size * kLabelHeight / sc.y, 1.0f, 1.0f,
               1.0f, kCentre, kBaseline, 0.0f, 1.0f, status);
  // graph_layout[3] page units below ymin, centred on the x range.
  TG_TEXT((r.xmin + r.xmax) * 0.5f, r.ymin - s.graph_layout[3] / sc.y, text, status);
}

void GS_YLABEL(std::string_view text, Status& status) {
  if (!st_enter(status, "Subroutine GS_YLABEL V0.1")) return;
  const GsState& s = state();
  if (!text_allowed(text, s.ylabel_style, "GS_YLABEL")) return;
  const TgRect r = s.dddr;
  const Scaling sc = scaling(status);
  const float height = s.ylabel_style.size * kLabelHeight / sc.y;
  // The y label's gap is horizontal, so it uses the horizontal scaling, unlike its height.
  const float x = r.xmin - s.graph_layout[4] / sc.x;
  const float y = (r.ymin + r.ymax) * 0.5f;
  if (s.ylabel_orientation == 1) {
    // Reading upwards, the baseline towards the axis.
    GS_TEXTSTYLE(s.ylabel_style.font, s.ylabel_style.colour, height, 1.0f, 1.0f, 1.0f, kCentre, kBaseline, -1.0f,
                 0.0f, status);
  } else {
    // Otherwise horizontal text ending at X, centred vertically on the middle of the y range.
    GS_TEXTSTYLE(s.ylabel_style.font, s.ylabel_style.colour, height, 1.0f, 1.0f, 1.0f, kRight, kMiddle, 0.0f, 1.0f,
                 status);
  }
  TG_TEXT(x, y, text, status);
  // Angle and alignment are set back afterwards so that text drawn later is not rotated or
  // right-aligned.
  TG_TEXTANGLE(0.0f, status);
  TG_TEXTALIGNMENT(kCentre, kBaseline, status);
}

// Draws grid lines at the tick values held in the state; grid[0] to grid[3] switch horizontal
// coarse, vertical coarse, horizontal fine and vertical fine lines, and fine grids are drawn first
// so coarse ones lie over them.
void GS_GRID(Status& status) {
  if (!st_enter(status, "Subroutine GS_GRID V0.1")) return;
  const GsState& s = state();
  const TgRect r = s.dddr;
  const auto lines = [&](bool horizontal, bool fine, const GsLineSetting& style) {
    const double first = horizontal ? s.y_first_tick : s.x_first_tick;
    const double step = horizontal ? s.y_tick_step : s.x_tick_step;
    const std::int32_t number = horizontal ? s.y_tick_number : s.x_tick_number;
    const double min = horizontal ? r.ymin : r.xmin;
    const double max = horizontal ? r.ymax : r.xmax;
    std::vector<double> at;
    if (fine) {
      // Horizontal lines mark y values, so their minor count is the vertical axes' one.
      at = detail::gs_minor_ticks(min, max, first, step, number, horizontal ? s.v_axes.minor_ticks : s.h_axes.minor_ticks);
    } else {
      for (std::int32_t k = 0; k < number; ++k) at.push_back(first + k * step);
    }
    GS_LINESTYLE(style.line_type, style.width, style.colour, status);
    for (const double v : at) {
      if (status != STATUS_GOOD) return;
      if (horizontal) GS_LINE(r.xmin, static_cast<float>(v), r.xmax, static_cast<float>(v), status);
      else GS_LINE(static_cast<float>(v), r.ymin, static_cast<float>(v), r.ymax, status);
    }
  };
  if (s.grid[2]) lines(true, true, s.h_fine_grid);
  if (s.grid[3]) lines(false, true, s.v_fine_grid);
  if (s.grid[0]) lines(true, false, s.h_coarse_grid);
  if (s.grid[1]) lines(false, false, s.v_coarse_grid);
}

// No annotations are defined in this system.
void GS_ATEXT(Status& status) { (void)st_enter(status, "Subroutine GS_ATEXT V0.1"); }
// Like GS_ATEXT, these only pass the entry check on STATUS.
void GS_ARROWS(Status& status) { (void)st_enter(status, "Subroutine GS_ARROWS V0.1"); }
void GS_ALABELS(Status& status) { (void)st_enter(status, "Subroutine GS_ALABELS V0.1"); }

}  // namespace zef
