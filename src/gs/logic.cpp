/*
 * Pure calculations behind the graphics routines: tick placement and thinning, axis number texts,
 * the image's data range, fitted area and key range, finite data limits, colour ramps and the
 * automatic data range of curves. No function here reads or writes the graphics state; callers
 * pass in the settings and apply the results. gs_cal_ticks gives the first ticks, gs_spread_ticks
 * widens them until a fit test passes, and gs_axis_numbers supplies the texts that test measures,
 * through number_text. Element numbers are 1-based over row-major arrays.
 */
#include "gs/logic.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "io/tokens.hpp"
#include "ma/curves.hpp"

namespace zef::detail {
namespace {

// Rounds to the nearest whole number, halves away from zero.
double round_half_away(double v) { return std::round(v); }

// VALUE written as IO_VTOC writes it, without exponent form.
std::string number_text(float value, std::int32_t max_chars, std::int32_t decimals, bool keep_point,
                        bool strip_zeros, bool& written) {
  // A local status keeps a failed conversion out of any caller's status; the failure shows only as
  // WRITTEN false.
  Status status = STATUS_GOOD;
  std::string text;
  written = false;
  IO_VTOC(value, max_chars, decimals, keep_point, strip_zeros, false, written, text, status);
  if (status != STATUS_GOOD) written = false;
  // Keeps the text from IO_START's 1-based position to SLEN; a position below 1 gives an empty
  // text.
  const int first = IO_START(text);
  if (first < 1) return {};
  return text.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(SLEN(text) - first + 1));
}

// Counts digits after the point: "12.50" gives 2, and a text without a point gives 0.
std::int32_t decimals_of(const std::string& text) {
  const std::size_t point = text.find('.');
  if (point == std::string::npos) return 0;
  return static_cast<std::int32_t>(text.size() - point - 1);
}

}  // namespace

// Aims at about ten intervals: a tenth of the range is split into the multiplier m and a rest q,
// and the step is m, 2m, 5m or 10m by q, with 5 % slack on each threshold. A non-finite, empty or
// reversed range fails.
bool gs_cal_ticks(double min, double max, GsTicks& ticks) {
  if (!std::isfinite(min) || !std::isfinite(max) || min >= max) return false;
  const double r = max - min;
  const double p = r / 10.0;
  const double m = MA_DMULTIPLIER(p);
  const double q = p / m;
  double step = m * 10.0;
  if (q <= 1.05) step = m;
  else if (q <= 2.1) step = m * 2.0;
  else if (q <= 5.25) step = m * 5.0;
  // The first tick is the step multiple nearest to min, moved up one step when it falls below min
  // by more than a ten-thousandth of the range. With min 0.7, max 3 and step 0.5, 0.5 moves to 1.0
  // and the count is 4 + 1, giving 1, 1.5, 2, 2.5 and 3.
  double w = round_half_away(min / step) * step;
  if (min - w > r / 10000.0) w += step;
  // The small addition keeps a tick that lands on max despite rounding; more than a million ticks
  // is refused.
  const double count = std::trunc((max - w) / step + 0.00001) + 1.0;
  if (!std::isfinite(count) || count > 1.0e6) return false;
  ticks.first = w;
  ticks.step = step;
  ticks.number = static_cast<std::int32_t>(count);
  return true;
}

bool gs_numbers_fit(bool horizontal, const std::vector<std::string>& texts, double spacing, double height) {
  // Fewer than two numbers cannot collide. Vertical numbers need 1.2 text heights between them;
  // horizontal ones count a character as half the height wide, plus one character of gap, so a
  // longest text of "1000" at height 0.02 needs 0.05.
  if (texts.size() < 2) return true;
  if (!horizontal) return spacing >= 1.2 * height;
  std::size_t longest = 0;
  for (const std::string& text : texts) longest = std::max(longest, text.size());
  return spacing >= 0.5 * height * static_cast<double>(longest + 1);
}

// Widens the step until FITS accepts the ticks or one tick is left, keeping the first-tick rule of
// gs_cal_ticks; the given ticks come back unchanged for a bad range or step.
GsTicks gs_spread_ticks(double min, double max, const GsTicks& ticks,
                        const std::function<bool(const GsTicks&)>& fits) {
  GsTicks current = ticks;
  const double r = max - min;
  if (!std::isfinite(r) || !(r > 0.0) || !(ticks.step > 0.0)) return current;
  // At most a few dozen widenings: each one at least doubles the step.
  for (int round = 0; round < 64 && current.number > 1 && !fits(current); ++round) {
    const double m = MA_DMULTIPLIER(current.step);
    const double q = current.step / m;
    // Steps climb through 1, 2, 5 and 10 times the multiplier: a rest below 1.5 goes to 2m, below
    // 3.5 to 5m, and otherwise to 10m.
    const double step = q < 1.5 ? 2.0 * m : (q < 3.5 ? 5.0 * m : 10.0 * m);
    double w = round_half_away(min / step) * step;
    if (min - w > r / 10000.0) w += step;
    const double span = (max - w) / step + 0.00001;
    // When even the first wider tick lies past max, the last ticks that still had one are kept.
    if (!std::isfinite(span) || span < 0.0) break;  // no tick left within the range
    current.first = w;
    current.step = step;
    current.number = static_cast<std::int32_t>(std::trunc(span)) + 1;
  }
  return current;
}

std::vector<double> gs_minor_ticks(double min, double max, double first, double step, std::int32_t number,
                                   std::int32_t minor) {
  std::vector<double> ticks;
  if (minor < 1 || !(step > 0.0)) return ticks;
  // K runs from one step before the first major tick to the last one, so minor ticks at both ends
  // of the range are found; only those within min and max are kept. First 1, step 1, three ticks
  // and one minor tick give 0.5, 1.5, 2.5 and 3.5 before that filter.
  for (std::int32_t k = -1; k <= number; ++k) {
    for (std::int32_t i = 1; i <= minor; ++i) {
      const double at = first + (static_cast<double>(k) + static_cast<double>(i) / (minor + 1)) * step;
      if (at >= min && at <= max) ticks.push_back(at);
    }
  }
  return ticks;
}

// Returns the most decimals first or step shows once trailing zeros are stripped, capped by
// DECIMALS; a value that cannot be written counts as none.
std::int32_t gs_enum_field(float first, float step, std::int32_t decimals) {
  std::int32_t needed = 0;
  for (const float value : {first, step}) {
    bool written = false;
    const std::string text = number_text(value, 40, decimals, false, true, written);
    if (written) needed = std::max(needed, decimals_of(text));
  }
  return needed;
}

GsAxisNumbers gs_axis_numbers(double first, double step, std::int32_t number, const GsEnumStyle& style) {
  GsAxisNumbers numbers;
  if (number < 1) return numbers;
  // The larger magnitude of the first and last tick decides whether a common factor is taken out:
  // above 9999.9 or below 0.1, the numbers are divided by it and its rounded base-ten logarithm
  // goes to EXPONENT. All-zero ticks keep the factor unchanged.
  const double e = std::max(std::fabs(first), std::fabs(first + step * (number - 1)));
  if (e != 0.0 && (e > 9999.9 || e < 0.1)) {
    numbers.factor = MA_DMULTIPLIER(e);
    numbers.exponent = static_cast<std::int32_t>(std::lround(std::log10(numbers.factor)));
  }
  const double f = numbers.factor;
  bool keep_point = false;
  bool strip_zeros = false;
  std::int32_t decimals = style.decimals;
  // An automatic field with automatic decimals measures the decimals needed; an automatic field
  // alone uses the style's decimals with trailing zeros stripped; a fixed field keeps the decimal
  // point.
  if (style.automatic_field && style.automatic_decimals) {
    decimals = gs_enum_field(static_cast<float>(first / f), static_cast<float>(step / f), style.decimals);
  } else if (style.automatic_field) {
    strip_zeros = true;
  } else {
    keep_point = true;
  }

  const auto write = [&](std::int32_t k, std::int32_t d, bool& written) {
    const double value = (first + step * k) / f;
    return number_text(static_cast<float>(value), style.max_chars, d, keep_point, strip_zeros, written);
  };
  // Numbers that would read alike tell the reader nothing: give them the
  // decimals that tell them apart.
  if (number >= 2 && style.automatic_field && style.automatic_decimals) {
    // Only the first two numbers are compared, raising the decimals until they differ, up to six
    // or max_chars, whichever is lower.
    bool w1 = false;
    bool w2 = false;
    const std::int32_t most = std::min<std::int32_t>(6, style.max_chars);
    while (decimals < most && write(0, decimals, w1) == write(1, decimals, w2)) ++decimals;
  }
  numbers.decimals = decimals;
  for (std::int32_t k = 0; k < number; ++k) {
    bool written = false;
    std::string text = write(k, decimals, written);
    // A number that does not fit shows as a row of asterisks as wide as the field, and at least
    // one.
    if (!written) text.assign(static_cast<std::size_t>(std::max(style.max_chars, 1)), '*');
    numbers.texts.push_back(std::move(text));
  }
  return numbers;
}

// Needs at least two elements each way, since each edge lies beyond the outer centre by half the
// spacing to its neighbour: x values 1 to 4 over elements 1 to 4 give 0.5 to 4.5.
TgRect gs_image_data_range(std::span<const float> x_axis, std::span<const float> y_axis, std::int32_t xstrelm,
                           std::int32_t ystrelm, std::int32_t xendelm, std::int32_t yendelm) {
  const auto at = [](std::span<const float> axis, std::int32_t i) { return axis[static_cast<std::size_t>(i - 1)]; };
  TgRect r;
  r.xmin = at(x_axis, xstrelm) - (at(x_axis, xstrelm + 1) - at(x_axis, xstrelm)) * 0.5f;
  r.xmax = at(x_axis, xendelm) + (at(x_axis, xendelm) - at(x_axis, xendelm - 1)) * 0.5f;
  r.ymin = at(y_axis, ystrelm) - (at(y_axis, ystrelm + 1) - at(y_axis, ystrelm)) * 0.5f;
  r.ymax = at(y_axis, yendelm) + (at(y_axis, yendelm) - at(y_axis, yendelm - 1)) * 0.5f;
  return r;
}

TgRect gs_fit_image(const TgRect& gpp, std::int32_t nx, std::int32_t ny, bool keep_aspect) {
  // Without aspect keeping, or with an empty count, the area is used whole.
  if (!keep_aspect || nx < 1 || ny < 1) return gpp;
  const float width = gpp.xmax - gpp.xmin;
  const float height = gpp.ymax - gpp.ymin;
  // R compares elements per unit height with elements per unit width. Above 1 the width shrinks by
  // R about its centre, otherwise the height does. A 0.5 by 0.5 area holding 100 by 50 elements
  // gives R 0.5 and a height of 0.25, so each element is 0.005 square.
  const float r = (static_cast<float>(ny) / height) / (static_cast<float>(nx) / width);
  TgRect fit = gpp;
  if (r >= 1.0f) {
    const float centre = (gpp.xmin + gpp.xmax) * 0.5f;
    const float half = width * 0.5f / r;
    fit.xmin = centre - half;
    fit.xmax = centre + half;
  } else {
    const float centre = (gpp.ymin + gpp.ymax) * 0.5f;
    const float half = height * 0.5f * r;
    fit.ymin = centre - half;
    fit.ymax = centre + half;
  }
  return fit;
}

TgRect gs_image_graph_area(const TgRect& gpp, bool key_drawn) {
  TgRect area = gpp;
  // Raised only when GS_KEY_ROOM lies inside the area; an area wholly above or below it is left
  // alone.
  if (key_drawn && area.ymin < GS_KEY_ROOM && area.ymax > GS_KEY_ROOM) area.ymin = GS_KEY_ROOM;
  return area;
}

void gs_key_range(float min, float max, float& lo, float& hi) {
  lo = min;
  hi = max;
  // Only equal bounds change: first by ten percent each way, and zero, which that leaves equal, to
  // -0.1 to 0.1. For -2 the pair comes out as -1.8 and -2.2 and is swapped.
  if (lo == hi) {
    lo = min * 0.9f;
    hi = max * 1.1f;
    if (lo == hi) {
      lo = -0.1f;
      hi = 0.1f;
    }
    // A negative value widens the other way round.
    if (lo > hi) std::swap(lo, hi);
  }
}

bool gs_finite_range(std::int32_t xmaxdat, std::span<const float> data, std::int32_t xstrelm,
                     std::int32_t ystrelm, std::int32_t xendelm, std::int32_t yendelm, float& min, float& max) {
  // Starting from the opposite infinities, lo stays above hi only when every value is non-finite;
  // then false is returned and MIN and MAX keep their values.
  float lo = std::numeric_limits<float>::infinity();
  float hi = -std::numeric_limits<float>::infinity();
  for (std::int32_t j = ystrelm; j <= yendelm; ++j) {
    const std::size_t row = static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(xmaxdat);
    for (std::int32_t i = xstrelm; i <= xendelm; ++i) {
      const float v = data[row + static_cast<std::size_t>(i - 1)];
      if (!std::isfinite(v)) continue;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  if (lo > hi) return false;
  min = lo;
  max = hi;
  return true;
}

// Fills OUTPUT[first] to OUTPUT[last] with a ramp through CONTROL, quantised to LEVELS steps.
void gs_interpolate_colours(std::span<const TgRgb> control, std::int32_t first, std::int32_t last,
                            std::int32_t levels, std::span<TgRgb> output) {
  const auto n_control = static_cast<std::int32_t>(control.size());
  const std::int32_t n = last - first + 1;
  for (std::int32_t j = 1; j <= n; ++j) {
    TgRgb& out = output[static_cast<std::size_t>(first + j - 1)];
    if (levels <= 1) {
      out = control[0];
      continue;
    }
    // Entry j is placed on the nearest of levels-1 steps, then mapped to a 1-based control
    // position f and mixed linearly between the two controls around it. With four entries, three
    // levels and three controls, f comes out 2, 2, 3, 3, so the entries take the second, second,
    // third and third control colour.
    const double r = round_half_away(static_cast<double>(j) * (levels - 1) / n);
    const double f = r / (levels - 1) * (n_control - 1) + 1.0;
    const auto k = static_cast<std::int32_t>(f);
    // At the last control the neighbour is clamped to itself, where its weight is zero.
    const std::int32_t k2 = std::min(k + 1, n_control);
    const TgRgb& c1 = control[static_cast<std::size_t>(k - 1)];
    const TgRgb& c2 = control[static_cast<std::size_t>(k2 - 1)];
    const double w1 = k + 1 - f;
    const double w2 = f - k;
    out.red = static_cast<float>(w1 * c1.red + w2 * c2.red);
    out.green = static_cast<float>(w1 * c1.green + w2 * c2.green);
    out.blue = static_cast<float>(w1 * c1.blue + w2 * c2.blue);
  }
}

GsDataRange gs_data_range(const GsCurves& c, const TgRect& stored, const std::array<bool, 4>& automatic,
                          bool x_errors, bool y_errors) {
  GsDataRange result;
  // Each curve's values sit in a block of maxdat entries, with 1-based element numbers within the
  // block.
  const auto at = [&](std::span<const float> a, std::int32_t curve, std::int32_t i) {
    return a[static_cast<std::size_t>(curve) * static_cast<std::size_t>(c.maxdat) + static_cast<std::size_t>(i - 1)];
  };
  // The range of one direction from the values and, when on, their errors.
  const auto scan = [&](std::span<const float> values, std::span<const float> lower, std::span<const float> upper,
                        bool errors, float& lo, float& hi) {
    // Limits start near the ends of the float range; a low or high end that is not finite is
    // skipped on that side, and no usable value gives 0 to 1.
    lo = 1.7e38f;
    hi = -1.7e38f;
    for (std::int32_t curve = 0; curve < c.ncurves; ++curve) {
      for (std::int32_t i = c.first[static_cast<std::size_t>(curve)]; i <= c.last[static_cast<std::size_t>(curve)];
           ++i) {
        const float v = at(values, curve, i);
        float low = v;
        float high = v;
        // With errors on, the lower and upper arrays are subtracted from and added to the value.
        if (errors) {
          low = v - at(lower, curve, i);
          high = v + at(upper, curve, i);
        }
        if (std::isfinite(low)) lo = std::min(lo, low);
        if (std::isfinite(high)) hi = std::max(hi, high);
      }
    }
    if (lo > hi) {
      lo = 0.0f;
      hi = 1.0f;
    }
  };

  const bool auto_xmin = automatic[0];
  const bool auto_ymin = automatic[1];
  const bool auto_xmax = automatic[2];
  const bool auto_ymax = automatic[3];
  TgRect r = stored;
  if (auto_xmin || auto_xmax) {
    float lo = 0.0f;
    float hi = 0.0f;
    scan(c.x, c.x_lower, c.x_upper, x_errors, lo, hi);
    // Automatic sides get a margin of 5 % of the found range: values 0 to 10 give -0.5 to 10.5.
    const float d = (hi - lo) * 0.05f;
    if (auto_xmin) r.xmin = lo - d;
    if (auto_xmax) r.xmax = hi + d;
  }
  if (auto_ymin || auto_ymax) {
    float lo = 0.0f;
    float hi = 0.0f;
    scan(c.y, c.y_lower, c.y_upper, y_errors, lo, hi);
    const float d = (hi - lo) * 0.05f;
    if (auto_ymin) r.ymin = lo - d;
    if (auto_ymax) r.ymax = hi + d;
  }
  // A range still no wider than 1e-5 is opened by 0.01 on each automatic side; fixed sides never
  // move here.
  if (r.xmax - r.xmin <= 1.0e-5f) {
    if (auto_xmin) r.xmin = r.xmin - 0.01f;
    if (auto_xmax) r.xmax = r.xmax + 0.01f;
  }
  if (r.ymax - r.ymin <= 1.0e-5f) {
    if (auto_ymin) r.ymin = r.ymin - 0.01f;
    if (auto_ymax) r.ymax = r.ymax + 0.01f;
  }
  // A crossed range is mended: when the minimum is automatic the maximum becomes that minimum plus
  // 1000, otherwise the minimum becomes the maximum minus 1000. Each mend adds a warning and a
  // line naming the axis, X before Y.
  if (auto_xmin || auto_ymin || auto_xmax || auto_ymax) {
    const auto mend = [&](float& min, float& max, bool auto_min, const char* which) {
      if (min < max) return;
      if (auto_min) {
        result.warnings.emplace_back("WARNING: The minimum data value is greater than the user input maximum");
        max = min + 1000.0f;
      } else {
        result.warnings.emplace_back("WARNING: The maximum data value is less than the user input minimum");
        min = max - 1000.0f;
      }
      result.warnings.emplace_back(std::string("         ") + which);
    };
    mend(r.xmin, r.xmax, auto_xmin, "X-value");
    mend(r.ymin, r.ymax, auto_ymin, "Y-value");
  }
  result.range = r;
  return result;
}

}  // namespace zef::detail
