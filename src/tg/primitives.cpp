// Drawing primitives, cell arrays and text, with the core's own versions of
// the optional driver entries.
#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <string>
#include <type_traits>
#include <vector>

#include "io/messages.hpp"
#include "io/tokens.hpp"
#include "tg/core.hpp"
#include "tg/tg.hpp"

namespace zef {

using tg_core::fail;
using tg_core::Reach;
using tg_core::state;

// Checks the region in a fixed order and returns the kind code of the first failure, without the
// module base that callers add, or 0 when all pass. Start elements are 1-based, so the last
// element shown is start + count - 1. For example, xdim 10, xstrelm 8 and xnumelm 3 end at 10 and
// pass, but xnumelm 4 ends at 11 and gives ST_REGION_DIM1. The data (and the mask, when checked)
// must hold the whole xdim x ydim array, not just the region.
std::int32_t tg_check_cell_region(const TgCellRegion& r, std::size_t data_size, bool check_mask,
                                  std::size_t mask_size) {
  if (r.xdim < 1) return ST_ARRAY_DIM1;
  if (r.xnumelm < 1) return ST_INT_RANGE_DIM1;
  if (r.ynumelm < 1) return ST_INT_RANGE_DIM2;
  if (r.ydim < 1) return ST_ARRAY_DIM2;
  // The sum is formed in 64 bits, so a start near the int32 limit plus a count cannot wrap round
  // and pass.
  if (r.xstrelm < 1 || static_cast<std::int64_t>(r.xstrelm) + r.xnumelm - 1 > r.xdim) return ST_REGION_DIM1;
  if (r.ystrelm < 1 || static_cast<std::int64_t>(r.ystrelm) + r.ynumelm - 1 > r.ydim) return ST_REGION_DIM2;
  // Both sizes are at least 1 here, and the unsigned 64-bit product of two int32 values cannot
  // overflow.
  const auto elements = static_cast<std::uint64_t>(r.xdim) * static_cast<std::uint64_t>(r.ydim);
  if (data_size < elements) return ST_EXTERNAL_LIMIT_DIM1;
  if (check_mask && mask_size < elements) return ST_EXTERNAL_LIMIT_DIM2;
  return 0;
}

// Maps VALUE linearly onto the N = last - first + 1 indices, rounding by adding 0.5 and
// truncating, then clamps the result to [first, last]. For example, min 0, max 10, first 16 and
// last 25 give N = 10: value 5 gives 5.5, which truncates to 5, so index 21. Value 10 gives 26,
// which is clamped to 25. Value -3 gives -2.5, which truncates toward zero to -2, so 14, which is
// clamped to 16.
std::int32_t tg_map_to_image_index(float value, float min, float max, std::int32_t first, std::int32_t last) {
  float range = max - min;
  // This also catches a zero or reversed range, which would otherwise divide by zero or flip the
  // mapping.
  if (range < 1.0e-36f) range = 1.0f;
  const float n = static_cast<float>(last - first + 1);
  const double position = std::trunc(static_cast<double>((value - min) * n / range + 0.5f));
  // A NaN value is mapped to the first index before clamping, because clamping a NaN would give no
  // defined index.
  if (std::isnan(position)) return first;
  // Limited before the conversion, so that a huge value cannot overflow it.
  return static_cast<std::int32_t>(std::clamp(position + first, static_cast<double>(first),
                                              static_cast<double>(last)));
}

namespace tg_core {

// Converts the marker half size from page units to data units using the ratio of the data window
// to the viewport on each axis. For example, scale 1 gives 1/150, or about 0.00667; a data width
// of 100 over a viewport width of 0.5 then gives hx of about 1.33. Dots (type 1) ignore the scale.
bool draw_markers_as_lines(std::span<const float> x, std::span<const float> y, AttributeShadow& shadow,
                           LineDevice& device) {
  // Half the marker size in page units, as the drivers draw it: 1/150 of the
  // page per unit of marker scale; a dot is a dash of 1/250 of the page.
  const TgRect& d = state().transform.data_window;
  const TgRect& v = state().transform.viewport;
  const float half_page = shadow.marker_type == 1 ? 0.002f : shadow.marker_scale / 150.0f;
  const float hx = half_page * (d.xmax - d.xmin) / (v.xmax - v.xmin);
  const float hy = half_page * (d.ymax - d.ymin) / (v.ymax - v.ymin);

  // Markers are drawn solid and thin. This overwrites the device's line attributes, which is why
  // they are put back at the end.
  if (!device.line_style(1) || !device.line_width(1.0f)) return false;
  // When no marker colour has been recorded, the markers take whatever line colour the device
  // already has.
  if (shadow.marker_colour && !device.line_colour(*shadow.marker_colour)) return false;

  auto segment = [&device](float x1, float y1, float x2, float y2) {
    const float sx[2] = {x1, x2};
    const float sy[2] = {y1, y2};
    return device.polyline(sx, sy);
  };
  // About 1/sqrt(2), so each diagonal arm reaches the same distance from the centre as a straight
  // arm.
  const float diagonal = 0.707f;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const float px = x[i];
    const float py = y[i];
    bool ok = true;
    // The type numbers follow the PostScript prologue's pm procedure: 1 is a dot, 2 a plus, 3 a
    // star, 4 a circle, and any other type (including the default 5) a diagonal cross.
    switch (shadow.marker_type) {
      case 1:
        ok = segment(px - hx, py, px + hx, py);
        break;
      case 2:
        ok = segment(px - hx, py, px + hx, py) && segment(px, py - hy, px, py + hy);
        break;
      case 3:
        ok = segment(px - hx * diagonal, py - hy * diagonal, px + hx * diagonal, py + hy * diagonal) &&
             segment(px - hx * diagonal, py + hy * diagonal, px + hx * diagonal, py - hy * diagonal) &&
             segment(px - hx, py, px + hx, py) && segment(px, py - hy, px, py + hy);
        break;
      case 4: {
        // The circle is a 24-sided polygon of 25 points, whose last point repeats the first to
        // close it. Because hx and hy differ, the shape is an ellipse in data units that comes out
        // round on the page.
        constexpr int sides = 24;
        float cx[sides + 1];
        float cy[sides + 1];
        for (int k = 0; k <= sides; ++k) {
          const double a = 2.0 * std::numbers::pi * k / sides;
          cx[k] = px + hx * static_cast<float>(std::cos(a));
          cy[k] = py + hy * static_cast<float>(std::sin(a));
        }
        ok = device.polyline(cx, cy);
        break;
      }
      default:
        ok = segment(px - hx * diagonal, py - hy * diagonal, px + hx * diagonal, py + hy * diagonal) &&
             segment(px - hx * diagonal, py + hy * diagonal, px + hx * diagonal, py - hy * diagonal);
        break;
    }
    // The first fault stops drawing at once, and the line attributes are then not put back.
    if (!ok) return false;
  }

  // Put back what the device had; what it had never been told stays as set here.
  if (shadow.line_style) {
    if (!device.line_style(*shadow.line_style)) return false;
  } else {
    // The device now holds style 1 from the marker setup, so the shadow records that value.
    shadow.line_style = 1;
  }
  if (shadow.line_width) {
    if (!device.line_width(*shadow.line_width)) return false;
  } else {
    shadow.line_width = 1.0f;
  }
  if (shadow.line_colour) {
    // The line colour was only changed when a marker colour was set, so only then does it need to
    // be reissued.
    if (shadow.marker_colour && !device.line_colour(*shadow.line_colour)) return false;
  } else if (shadow.marker_colour) {
    // The marker colour is now the device's line colour.
    shadow.line_colour = shadow.marker_colour;
  }
  return true;
}

}  // namespace tg_core

namespace {

// Adapts a window driver to LineDevice. Every call writes into the one error integer that the
// caller owns, so the fault is still visible to dispatch afterwards. The integer is not cleared
// between calls, so once it is non-zero, every later call also reports false.
class WindowLines final : public tg_core::LineDevice {
 public:
  WindowLines(TgWindowDriver& driver, std::int32_t& error) : driver_(driver), error_(error) {}
  bool line_style(std::int32_t style) override { return check([&] { driver_.line_style(style, error_); }); }
  bool line_width(float width) override { return check([&] { driver_.line_width(width, error_); }); }
  bool line_colour(std::int32_t index) override { return check([&] { driver_.line_colour(index, error_); }); }
  bool polyline(std::span<const float> x, std::span<const float> y) override {
    return check([&] { driver_.polyline(x, y, error_); });
  }

 private:
  template <class Call>
  bool check(Call call) {
    call();
    return error_ == 0;
  }
  TgWindowDriver& driver_;
  std::int32_t& error_;
};

// Adapts a PostScript driver to LineDevice, reporting through the dispatch status. The driver
// takes line colours as RGB, so colour indices are looked up in the core colour table.
class PostScriptLines final : public tg_core::LineDevice {
 public:
  PostScriptLines(TgPostScriptDriver& driver, Status& status) : driver_(driver), status_(status) {}
  bool line_style(std::int32_t style) override {
    driver_.line_style(style, status_);
    return status_ == STATUS_GOOD;
  }
  bool line_width(float width) override {
    driver_.line_width(width, status_);
    return status_ == STATUS_GOOD;
  }
  bool line_colour(std::int32_t index) override {
    if (index < 1 || index >= TG_NUM_COLOURS) return true;  // no such PostScript colour
    const TgRgb& c = state().colours.table[static_cast<std::size_t>(index)];
    driver_.line_colour(c.red, c.green, c.blue, status_);
    return status_ == STATUS_GOOD;
  }
  bool polyline(std::span<const float> x, std::span<const float> y) override {
    driver_.polyline(x, y, status_);
    return status_ == STATUS_GOOD;
  }

 private:
  TgPostScriptDriver& driver_;
  Status& status_;
};

// N points of X and Y; false (after setting the status) when N exceeds either array.
bool point_arrays(std::int32_t n, std::span<const float> x, std::span<const float> y, std::string_view position,
                  Status& status) {
  // The lower bound on N is checked before this call, so the cast never meets a negative count
  // here.
  if (static_cast<std::size_t>(n) > x.size() || static_cast<std::size_t>(n) > y.size()) {
    fail(status, ST_MOD_TG + ST_EXTERNAL_LIMIT_DIM1, position);
    return false;
  }
  return true;
}

// The text is cut to SLEN's length, capped at 260 characters, and nothing is drawn when that
// leaves no text. The driver error stays in a local variable, so it never reaches the caller's
// status.
void window_text(TgWindowDriver& driver, float x, float y, std::string_view text) {
  constexpr std::size_t longest = 260;
  const auto length = std::min(static_cast<std::size_t>(SLEN(text)), longest);
  if (length == 0) return;
  const std::string buffer(text.substr(0, length));  // zero-terminated
  std::int32_t error = 0;
  driver.text(x, y, buffer, error);
}

// The image colour indices of the region shown, as a compact array of
// XNUMELM x YNUMELM elements, for a driver without its own masked real cell array.
std::vector<std::int32_t> map_region(bool masking, const TgCellRegion& r, std::span<const float> data,
                                     std::span<const std::uint8_t> mask, float min, float max,
                                     std::int32_t masked_index) {
  // Walks the region row by row in the row-major source array. For example, with xdim 10, ystrelm
  // 2 and xstrelm 3, the first element read is at index 1*10 + 2 = 12. The output is packed with
  // xnumelm elements per row.
  const TgColourState& c = state().colours;
  std::vector<std::int32_t> indices(static_cast<std::size_t>(r.xnumelm) * static_cast<std::size_t>(r.ynumelm));
  std::size_t out = 0;
  for (std::int32_t j = 0; j < r.ynumelm; ++j) {
    const std::size_t row = static_cast<std::size_t>(r.ystrelm - 1 + j) * static_cast<std::size_t>(r.xdim);
    for (std::int32_t i = 0; i < r.xnumelm; ++i) {
      const std::size_t at = row + static_cast<std::size_t>(r.xstrelm - 1 + i);
      // Elements with a non-zero mask byte get MASKED_INDEX; all others are mapped onto the image
      // colour range first_image..last_image.
      indices[out++] = masking && mask[at] != 0
                           ? masked_index
                           : tg_map_to_image_index(data[at], min, max, c.first_image, c.last_image);
    }
  }
  return indices;
}

// Keeps the same corners but describes the packed array from map_region, which is xnumelm x
// ynumelm in size and starts at element (1, 1).
TgCellRegion compact_region(const TgCellRegion& r) {
  return {r.x1, r.y1, r.x2, r.y2, r.xnumelm, r.ynumelm, 1, 1, r.xnumelm, r.ynumelm};
}

}  // namespace

namespace {

// The checks every point primitive makes (at least LEAST points, arrays long
// enough), then DRAW(driver, x, y, error or status) on every active
// workstation.
template <class Draw>
void point_primitive(std::int32_t n, std::int32_t least, std::span<const float> x, std::span<const float> y,
                     std::string_view position, Draw draw, Status& status) {
  if (!st_enter(status, position)) return;
  // For example, TG_POLYLINE passes a LEAST of 2 and TG_POLYMARKER a LEAST of 1, so a single-point
  // polyline fails here.
  if (n < least) return fail(status, ST_MOD_TG + ST_INT_RANGE_DIM1, position);
  if (!point_arrays(n, x, y, position, status)) return;
  // Only the first N points reach the drivers, even when the arrays are longer.
  const auto px = x.first(static_cast<std::size_t>(n));
  const auto py = y.first(static_cast<std::size_t>(n));
  tg_core::dispatch(
      Reach::active, ST_MOD_TG + ST_ARRAY_DIM1, position,
      [&](TgWindowDriver& d, std::int32_t& error) { draw(d, px, py, error); },
      [&](TgPostScriptDriver& d, Status& s) { draw(d, px, py, s); }, status);
}

}  // namespace

// Draws a line through the points on every active workstation; at least two points are required.
void TG_POLYLINE(std::int32_t n, std::span<const float> x, std::span<const float> y, Status& status) {
  point_primitive(
      n, 2, x, y, "Subroutine TG_POLYLINE V0.1", [](auto& d, auto px, auto py, auto& e) { d.polyline(px, py, e); },
      status);
}

// Markers of the current attributes on every active workstation; at least one point is required.
void TG_POLYMARKER(std::int32_t n, std::span<const float> x, std::span<const float> y, Status& status) {
  // A driver without markers of its own gets them drawn as lines.
  const auto markers = [](auto& d, auto px, auto py, auto& e) {
    // Any result other than done falls back to drawing the markers as lines, using the shadow of
    // that device class.
    if (d.polymarker(px, py, e) == TgDrawn::done) return;
    // The generic lambda is instantiated once for each driver type, and this compile-time branch
    // picks the matching adapter and shadow.
    if constexpr (std::is_same_v<std::remove_reference_t<decltype(d)>, TgWindowDriver>) {
      // Cleared so that only faults from the line fallback decide the outcome.
      e = 0;
      WindowLines lines(d, e);
      // The returned flag is not needed, because a fault also lands in the shared error that
      // dispatch checks.
      tg_core::draw_markers_as_lines(px, py, state().window_shadow, lines);
    } else {
      PostScriptLines lines(d, e);
      tg_core::draw_markers_as_lines(px, py, state().postscript_shadow, lines);
    }
  };
  point_primitive(n, 1, x, y, "Subroutine TG_POLYMARKER V0.1", markers, status);
}

// At least two points are required for a fill area.
void TG_FILLAREA(std::int32_t n, std::span<const float> x, std::span<const float> y, Status& status) {
  point_primitive(
      n, 2, x, y, "Subroutine TG_FILLAREA V0.1", [](auto& d, auto px, auto py, auto& e) { d.fill_area(px, py, e); },
      status);
}

// Draws straight on the window driver, whether or not a window workstation is open or active.
// Nothing here changes the status after st_enter.
void TG_X11_TEXT(float x, float y, std::string_view text, Status& status) {
  if (!st_enter(status, "Subroutine TG_X11_TEXT V0.1")) return;
  if (TgWindowDriver* driver = tg_window_driver()) window_text(*driver, x, y, text);
}

// The window side never sets the error (window_text keeps its own), so only PostScript faults can
// make the status bad. PostScript also receives the whole text, with no 260-character cap.
void TG_TEXT(float x, float y, std::string_view text, Status& status) {
  constexpr std::string_view position = "Subroutine TG_TEXT V0.1";
  if (!st_enter(status, position)) return;
  tg_core::dispatch(
      Reach::active, ST_MOD_TG + ST_ARRAY_DIM1, position,
      [&](TgWindowDriver& d, std::int32_t&) { window_text(d, x, y, text); },
      [&](TgPostScriptDriver& d, Status& s) { d.text(x, y, text, s); }, status);
}

// Passes a region of ready-made colour indices unchanged to every active workstation. The array is
// checked to cover xdim x ydim; no mask is involved.
void TG_CELLARRAY(float x1, float y1, float x2, float y2, std::int32_t xdim, std::int32_t ydim,
                  std::int32_t xstrelm, std::int32_t ystrelm, std::int32_t xnumelm, std::int32_t ynumelm,
                  std::span<const std::int32_t> array, Status& status) {
  constexpr std::string_view position = "Subroutine TG_CELLARRAY V0.1";
  if (!st_enter(status, position)) return;
  const TgCellRegion region{x1, y1, x2, y2, xdim, ydim, xstrelm, ystrelm, xnumelm, ynumelm};
  if (const std::int32_t kind = tg_check_cell_region(region, array.size(), false, 0); kind != 0)
    return fail(status, ST_MOD_TG + kind, position);
  tg_core::dispatch(
      Reach::active, ST_MOD_TG + ST_OTHER, position,
      [&](TgWindowDriver& d, std::int32_t& error) { d.cell_array(region, array, error); },
      [&](TgPostScriptDriver& d, Status& s) { d.cell_array(region, array, s); }, status);
}

// Draws a real-valued region mapped onto image colours, optionally masked. Drivers that cannot do
// this themselves get the core's mapping through map_region, drawn as a plain cell array.
void TG_RMASKCELLARRAY(bool masking, float x1, float y1, float x2, float y2, std::int32_t xdim, std::int32_t ydim,
                       std::int32_t xstrelm, std::int32_t ystrelm, std::int32_t xnumelm, std::int32_t ynumelm,
                       std::span<const float> data, std::span<const std::uint8_t> mask, float min, float max,
                       std::int32_t masked_index, Status& status) {
  constexpr std::string_view position = "Subroutine TG_RMASKCELLARRAY V0.1";
  if (!st_enter(status, position)) return;
  const TgCellRegion region{x1, y1, x2, y2, xdim, ydim, xstrelm, ystrelm, xnumelm, ynumelm};
  if (const std::int32_t kind = tg_check_cell_region(region, data.size(), masking, mask.size()); kind != 0)
    return fail(status, ST_MOD_TG + kind, position);

  // A single value is widened into a range around it by a tenth of its size
  // on each side (downwards below it also for negative values), or by 0.1 at zero.
  float lo = min;
  float hi = max;
  // For example, min = max = 5 gives 4.5 to 5.5, and min = max = -2 gives -2.2 to -1.8. A reversed
  // range is left as it is.
  if (lo == hi) {
    const float spread = std::fabs(lo) * 0.1f;
    lo -= spread;
    hi += spread;
  }
  // At zero the first widening adds nothing, so min = max = 0 becomes -0.1 to 0.1.
  if (lo == hi) {
    lo -= 0.1f;
    hi += 0.1f;
  }

  // Read once, so every window workstation in this call gets the same scaling flag.
  const bool log_scaling = state().colours.log_zscaling;
  tg_core::dispatch(
      Reach::active, ST_MOD_TG + ST_OTHER, position,
      [&](TgWindowDriver& d, std::int32_t& error) {
        d.zscaling(log_scaling);
        // The window side falls back only on unsupported; any other result counts as drawn.
        if (d.masked_cell_array(masking, region, data, mask, lo, hi, masked_index, error) == TgDrawn::unsupported) {
          error = 0;
          try {
            const std::vector<std::int32_t> indices = map_region(masking, region, data, mask, lo, hi, masked_index);
            d.cell_array(compact_region(region), indices, error);
          } catch (const std::bad_alloc&) {
            // An allocation failure is reported as code 1, so it gets the memory message below and
            // makes dispatch fail with ST_OTHER.
            error = 1;
          }
        }
        // Codes 1 and 2 get a message. Any non-zero error, including other codes, still turns the
        // status bad in dispatch.
        if (error == 1) io_write_always("ERROR: Function TG_X11_RMCA failed to allocate memory for image display");
        if (error == 2) io_write_always("ERROR: Function TG_X11_RMCA failed because of bad data scaling range");
      },
      [&](TgPostScriptDriver& d, Status& s) {
        // The PostScript side falls back on any result other than done, unlike the window side.
        if (d.masked_cell_array(masking, region, data, mask, lo, hi, masked_index, s) == TgDrawn::done) return;
        try {
          const std::vector<std::int32_t> indices = map_region(masking, region, data, mask, lo, hi, masked_index);
          d.cell_array(compact_region(region), indices, s);
        } catch (const std::bad_alloc&) {
          fail(s, ST_MOD_TG + ST_ALLOCATION, position);
        }
      },
      status);
}

void TG_INQ_TEXTWIDTH(std::int32_t n, std::string_view text, float& width, Status& status) {
  constexpr std::string_view position = "Subroutine TG_INQ_TEXTWIDTH V0.1";
  if (!st_enter(status, position)) return;
  if (!tg_core::library_open("TG_INQ_TEXTWIDTH")) return;
  // A negative N is rejected. An N longer than the text measures the whole text, and an N of 0
  // measures an empty string.
  if (n < 0) return fail(status, ST_MOD_TG + ST_INT_RANGE_DIM1, position);
  TgWindowDriver* driver = tg_window_driver();
  // The window driver is needed even when no window workstation is open.
  if (driver == nullptr) {
    // Only a window driver knows the font that text is measured in.
    width = 0.0f;
    return fail(status, ST_MOD_TG + ST_BAD_STATE, position);
  }
  const std::string measured(text.substr(0, std::min(static_cast<std::size_t>(n), text.size())));
  // Cleared first, so the reported width is 0 unless the driver sets one.
  width = 0.0f;
  driver->text_width(measured, width);
}

}  // namespace zef
