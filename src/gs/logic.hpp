// The arithmetic of plots, apart from drawing: tick choice, the texts of axis
// numbers, the image area and its fit on the page, the range of the colour
// key, colour-table interpolation and the automatic data range of x/y graphs.
// The GS_ routines call these and then draw.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "gs/gs.hpp"
#include "tg/tg_driver.hpp"

namespace zef::detail {

struct GsTicks {
  double first = 0.0;
  double step = 1.0;
  std::int32_t number = 0;
};

// Automatic major ticks in double precision: R = MAX - MIN, P = R / 10, M the
// power of ten with 1 <= P / M < 10, Q = P / M; STEP = M x (1 if Q <= 1.05,
// 2 if Q <= 2.1, 5 if Q <= 5.25, else 10); FIRST = round(MIN / STEP) x STEP
// (halves away from zero), one step further when that lies more than R / 10000
// below MIN; NUMBER = trunc((MAX - FIRST) / STEP + 0.00001) + 1. False, with
// TICKS untouched, when MIN >= MAX or either is not finite.
bool gs_cal_ticks(double min, double max, GsTicks& ticks);

// Whether numbers written at ticks SPACING page units apart, in text of
// HEIGHT page units, keep apart: side by side (HORIZONTAL, under an x axis)
// each is taken as 0.5 HEIGHT per character (the width of a digit), with one
// character of room between neighbours; stacked (beside a y axis) the ticks
// are 1.2 HEIGHT apart at least. Fewer than two numbers always fit.
bool gs_numbers_fit(bool horizontal, const std::vector<std::string>& texts, double spacing, double height);

// Text height of numbers and labels of size 1.0, in page units.
inline constexpr float kLabelHeight = 0.0166667f;

// Automatic ticks for MIN .. MAX whose numbers FITS: TICKS when they fit,
// otherwise the next larger steps of the 1, 2, 5 x 10^n kind (first tick and
// number as gs_cal_ticks chooses them) until they fit, stopping at the last
// step that still has a tick within MIN .. MAX or at one tick.
GsTicks gs_spread_ticks(double min, double max, const GsTicks& ticks,
                        const std::function<bool(const GsTicks&)>& fits);

// The minor ticks, MINOR per interval, at FIRST + (k + i / (MINOR + 1)) STEP
// for k = -1 .. NUMBER and i = 1 .. MINOR, those within MIN .. MAX.
std::vector<double> gs_minor_ticks(double min, double max, double first, double step, std::int32_t number,
                                   std::int32_t minor);

// The decimals FIRST and STEP need when written with at most DECIMALS
// decimals and trailing zeros stripped: the larger of the two.
std::int32_t gs_enum_field(float first, float step, std::int32_t decimals);

// The numbers of an axis as they are written.
struct GsAxisNumbers {
  double factor = 1.0;      // the numbers show value / factor
  std::int32_t exponent = 0;  // log10(factor), for the factor label
  std::int32_t decimals = 0;
  std::vector<std::string> texts;  // one per major tick, trimmed
};
// E = max(|FIRST|, |FIRST + STEP (NUMBER - 1)|); a factor, the power of ten of
// E, when E > 9999.9 or E < 0.1 (and E is not 0). Decimals by the style's two
// format flags; with both set, as many as FIRST and STEP need within the
// style's decimals, and more, up to 6, while two neighbouring numbers would
// still read alike. Each value FIRST + k STEP (in double precision) / factor
// is written in the style's width, asterisks when it cannot be.
GsAxisNumbers gs_axis_numbers(double first, double step, std::int32_t number, const GsEnumStyle& style);

// The data rectangle of an image region: the axis values of its first and
// last column and row, extended by half an element at each edge. The region
// is at least two elements wide and high.
TgRect gs_image_data_range(std::span<const float> x_axis, std::span<const float> y_axis, std::int32_t xstrelm,
                           std::int32_t ystrelm, std::int32_t xendelm, std::int32_t yendelm);

// The part of the graph page position GPP that an image of NX x NY elements
// fills with square elements, centred, keeping the full width or height.
TgRect gs_fit_image(const TgRect& gpp, std::int32_t nx, std::int32_t ny, bool keep_aspect);

// The graph page position an image plot uses: GPP, raised to start 0.2 page
// units above the bottom of the page when the colour key is drawn, so that
// the key, 0.125 .. 0.1 below the graph, and its numbers and label stay on the
// page (the landscape layout starts the graph 0.1 above the bottom).
inline constexpr float GS_KEY_ROOM = 0.2f;
TgRect gs_image_graph_area(const TgRect& gpp, bool key_drawn);

// The range the colour key shows for MIN .. MAX: the same, or for MIN = MAX
// the range 0.9 MIN .. 1.1 MAX (a negative value the other way round), and
// -0.1 .. 0.1 for zero.
void gs_key_range(float min, float max, float& lo, float& hi);

// The smallest and largest finite value of a region (no finite value: false).
bool gs_finite_range(std::int32_t xmaxdat, std::span<const float> data, std::int32_t xstrelm,
                     std::int32_t ystrelm, std::int32_t xendelm, std::int32_t yendelm, float& min, float& max);

// Colour-table interpolation (GS_CAL_COLOURTABLE), arguments checked.
void gs_interpolate_colours(std::span<const TgRgb> control, std::int32_t first, std::int32_t last,
                            std::int32_t levels, std::span<TgRgb> output);

// The automatic data range of x/y graphs in 32-bit reals, from the points of
// the curves (non-finite values are passed over) with their errors when the
// error switches are on, the stored RANGE and the automatic flags (xmin,
// ymin, xmax, ymax). WARNINGS receives the lines to write for a range that
// had to be mended.
struct GsDataRange {
  TgRect range;
  std::vector<std::string> warnings;
};
GsDataRange gs_data_range(const GsCurves& curves, const TgRect& stored, const std::array<bool, 4>& automatic,
                          bool x_errors, bool y_errors);

}  // namespace zef::detail
