// The image plot: a region of a 2-D array as a false-colour image fitted into
// the graph page position with square elements, framed by axes, with title,
// labels and a colour key under it. One column or row becomes an x/y graph.
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "gs/gs.hpp"
#include "gs/gs_state.hpp"
#include "gs/logic.hpp"
#include "io/messages.hpp"
#include "ma/ranges.hpp"
#include "tg/tg.hpp"

namespace zef {
namespace {

using gs_internal::fail;
using gs_internal::state;

// The checks shared by the image routines, in their order. MIN_SPAN 1 for
// any region, 2 for a region that must be at least two elements wide and high.
bool region_ok(std::int32_t xmaxdat, std::int32_t ymaxdat, std::size_t data_size, std::int32_t xstrelm,
               std::int32_t ystrelm, std::int32_t xendelm, std::int32_t yendelm, std::int32_t min_span,
               std::string_view position, Status& status) {
  // Checks run in a fixed order and only the first failure is reported, so xmaxdat 0 reports
  // ST_ARRAY_DIM1 even when the region is also wrong. A start past the end fails the span test:
  // xstrelm 5 with xendelm 4 gives a width of 0, below any MIN_SPAN. The last test divides rather
  // than multiplies, so xmaxdat*ymaxdat cannot overflow: 95 values with xmaxdat 10 hold only 9
  // full rows, so ymaxdat 10 fails.
  Status kind = 0;
  if (xmaxdat < 1) kind = ST_ARRAY_DIM1;
  else if (ymaxdat < 1) kind = ST_ARRAY_DIM2;
  else if (xendelm > xmaxdat || xstrelm < 1 || xendelm - xstrelm + 1 < min_span) kind = ST_REGION_DIM1;
  else if (yendelm > ymaxdat || ystrelm < 1 || yendelm - ystrelm + 1 < min_span) kind = ST_REGION_DIM2;
  else if (data_size / static_cast<std::size_t>(xmaxdat) < static_cast<std::size_t>(ymaxdat))
    kind = ST_EXTERNAL_LIMIT_DIM1;
  if (kind == 0) return true;
  fail(status, kind, position);
  return false;
}

// The axis arrays must cover the whole declared dimensions, not only the region, because axis
// values are looked up by absolute element number.
bool axes_ok(std::int32_t xmaxdat, std::int32_t ymaxdat, std::span<const float> x_axis, std::span<const float> y_axis,
             std::string_view position, Status& status) {
  if (x_axis.size() >= static_cast<std::size_t>(xmaxdat) && y_axis.size() >= static_cast<std::size_t>(ymaxdat))
    return true;
  fail(status, ST_EXTERNAL_LIMIT_DIM2, position);
  return false;
}

void write_line(const std::string& line, Status& status) { IO_WRITE(line, status); }

// The image in the image data range; false when the scaling had to be
// mended and nothing was drawn.
bool draw_cells(bool masking, std::int32_t xmaxdat, std::int32_t ymaxdat, std::span<const float> data,
                std::span<const std::uint8_t> mask, std::int32_t xstrelm, std::int32_t ystrelm, std::int32_t xendelm,
                std::int32_t yendelm, std::int32_t mode, float& min, float& max, Status& status) {
  // The cells fill the image data range stored in the state, so the caller sets IDR before
  // calling.
  const GsState& s = state();
  const TgRect idr = s.idr;
  // Masked elements are drawn in the device colour of the style's mask colour.
  const std::int32_t masked_index = gs_device_colour(s.mask_colour, status);

  // Starting from the caller's bounds lets modes that find only one bound keep the other: mode 2
  // finds the maximum and keeps the given minimum, mode 3 the reverse, mode 0 finds both, and any
  // other mode takes both as given.
  float found_min = min;
  float found_max = max;
  switch (mode) {
    case 0:
      MA_REBINMINMAX(xmaxdat, ymaxdat, data, xstrelm, ystrelm, xendelm, yendelm, 1, 1, found_min, found_max, status);
      break;
    case 2:
      MA_REBINMAX(xmaxdat, ymaxdat, data, xstrelm, ystrelm, xendelm, yendelm, 1, 1, found_max, status);
      break;
    case 3:
      MA_REBINMIN(xmaxdat, ymaxdat, data, xstrelm, ystrelm, xendelm, yendelm, 1, 1, found_min, status);
      break;
    case 4:
      MA_DIFZSCALE(xmaxdat, ymaxdat, data, xstrelm, ystrelm, xendelm, yendelm, found_min, found_max, status);
      break;
    default:
      break;
  }
  if (status != STATUS_GOOD) return false;
  // Infinities (or no number at all) give no range to show: the image is
  // scaled over its finite values, or shown as all zero.
  if (!std::isfinite(found_min) || !std::isfinite(found_max) || (mode == 0 && found_min > found_max)) {
    // Both stay 0 when the region holds no finite value, which then becomes the whole scaling.
    float lo = 0.0f;
    float hi = 0.0f;
    if (!detail::gs_finite_range(xmaxdat, data, xstrelm, ystrelm, xendelm, yendelm, lo, hi))
      write_line("WARNING: The image to be displayed holds no finite value", status);
    // Order matters: the minimum is replaced first and the test is repeated for the maximum with
    // the new minimum. With found_min -inf, found_max 7 and finite data 1 to 7, the result is 1 to
    // 7.
    if (!std::isfinite(found_min) || found_min > found_max) found_min = lo;
    if (!std::isfinite(found_max) || found_min > found_max) found_max = hi;
  }
  min = found_min;
  max = found_max;

  // Reached by every mode but 0, including given bounds that are equal. The bounds are passed back
  // already mended, so a caller that stores them draws on its next call. Example: mode 3 finds a
  // minimum of 50 under a given maximum of 20, so the maximum becomes 1050.
  if (mode != 0 && min >= max) {
    if (mode == 2) {
      write_line("WARNING: The maximum data value is less than the user input minimum", status);
      min = max - 1000.0f;
    } else {
      write_line("WARNING: The minimum data value is greater than the user input maximum", status);
      max = min + 1000.0f;
    }
    write_line("         Z-value (intensity)", status);
    write_line("         Use \"Z-SCALE\" to change values or scaling mode", status);
    return false;
  }
  // Equal values are widened by the library, as the colour key shows them.
  TG_RMASKCELLARRAY(masking, idr.xmin, idr.ymin, idr.xmax, idr.ymax, xmaxdat, ymaxdat, xstrelm, ystrelm,
                    xendelm - xstrelm + 1, yendelm - ystrelm + 1, data, mask, min, max, masked_index, status);
  return true;
}


}  // namespace

// Chooses between an image and a one-dimensional graph by the region's shape: a region at least
// two elements wide and high goes to GS_2DIMAGE; anything else, a single element included, is
// graphed.
void GS_PLOT(std::int32_t xmaxdat, std::int32_t ymaxdat, std::span<const float> data, std::span<const float> x_axis,
             std::span<const float> y_axis, std::int32_t xstrelm, std::int32_t ystrelm, std::int32_t xendelm,
             std::int32_t yendelm, std::string_view title, std::string_view xlabel, std::string_view ylabel,
             std::string_view zlabel, Status& status) {
  constexpr std::string_view position = "Subroutine GS_PLOT V0.1";
  if (!st_enter(status, position)) return;
  if (!region_ok(xmaxdat, ymaxdat, data.size(), xstrelm, ystrelm, xendelm, yendelm, 1, position, status)) return;
  if (!axes_ok(xmaxdat, ymaxdat, x_axis, y_axis, position, status)) return;
  if (xendelm > xstrelm && yendelm > ystrelm) {
    GS_2DIMAGE(xmaxdat, ymaxdat, data, x_axis, y_axis, xstrelm, ystrelm, xendelm, yendelm, title, xlabel, ylabel,
               zlabel, status);
    return;
  }

  // One column or one row: a graph of the values against the axis.
  bool x_linear = true;
  bool y_linear = true;
  bool log_z = false;
  // The current axis settings are kept to be put back at the end; the value axis is made
  // logarithmic when the image scaling is logarithmic, so the graph shows values as the image
  // would.
  GS_INQ_AXESLOGLIN(x_linear, y_linear, status);
  TG_INQ_LOGZSCALING(log_z, status);
  GS_SET_AXESLOGLIN(x_linear, !log_z, status);
  // A one-element region has xstrelm equal to xendelm and so takes the column path.
  if (xstrelm == xendelm) {
    std::vector<float> column;
    try {
      // Sized to yendelm, not to the region height, because GS_PLOTSUB stores each value at its
      // own element number; entries before ystrelm stay zero and lie outside the graphed range.
      column.resize(static_cast<std::size_t>(yendelm));
    } catch (const std::bad_alloc&) {
      st_fail(status, ST_MOD_IO, ST_ALLOCATION, position);
      return;
    }
    GS_PLOTSUB(xmaxdat, ymaxdat, data, xstrelm, ystrelm, yendelm, column, status);
    GS_XYSGRAPH(yendelm, ystrelm, yendelm, y_axis, column, title, ylabel, zlabel, status);
  } else {
    // The whole of row ystrelm is passed; xstrelm and xendelm select within it, in the same
    // element numbering as x_axis.
    const std::span<const float> row =
        data.subspan(static_cast<std::size_t>(ystrelm - 1) * static_cast<std::size_t>(xmaxdat),
                     static_cast<std::size_t>(xmaxdat));
    GS_XYSGRAPH(xmaxdat, xstrelm, xendelm, x_axis, row, title, xlabel, zlabel, status);
  }
  // Puts back the axis settings saved above, which were changed for this graph and would otherwise
  // carry over to later plots.
  GS_SET_AXESLOGLIN(x_linear, y_linear, status);
}

// A plain image is a masked image with masking off and an empty mask; the span check needs two
// elements each way because the image data range is found from neighbouring axis values.
void GS_2DIMAGE(std::int32_t xmaxdat, std::int32_t ymaxdat, std::span<const float> data,
                std::span<const float> x_axis, std::span<const float> y_axis, std::int32_t xstrelm,
                std::int32_t ystrelm, std::int32_t xendelm, std::int32_t yendelm, std::string_view title,
                std::string_view xlabel, std::string_view ylabel, std::string_view zlabel, Status& status) {
  constexpr std::string_view position = "Subroutine GS_2DIMAGE V0.1";
  if (!st_enter(status, position)) return;
  if (!region_ok(xmaxdat, ymaxdat, data.size(), xstrelm, ystrelm, xendelm, yendelm, 2, position, status)) return;
  GS_2DMIMAGE(false, xmaxdat, ymaxdat, data, {}, x_axis, y_axis, xstrelm, ystrelm, xendelm, yendelm, title, xlabel,
              ylabel, zlabel, status);
}

void GS_2DMIMAGE(bool masking, std::int32_t xmaxdat, std::int32_t ymaxdat, std::span<const float> data,
                 std::span<const std::uint8_t> mask, std::span<const float> x_axis, std::span<const float> y_axis,
                 std::int32_t xstrelm, std::int32_t ystrelm, std::int32_t xendelm, std::int32_t yendelm,
                 std::string_view title, std::string_view xlabel, std::string_view ylabel, std::string_view zlabel,
                 Status& status) {
  constexpr std::string_view position = "Subroutine GS_2DMIMAGE V0.1";
  if (!st_enter(status, position)) return;
  if (!region_ok(xmaxdat, ymaxdat, data.size(), xstrelm, ystrelm, xendelm, yendelm, 2, position, status)) return;
  if (!axes_ok(xmaxdat, ymaxdat, x_axis, y_axis, position, status)) return;
  // The mask follows the data's layout, so it must hold ymaxdat full rows of xmaxdat; integer
  // division keeps the product from overflowing.
  if (masking && mask.size() / static_cast<std::size_t>(xmaxdat) < static_cast<std::size_t>(ymaxdat))
    return fail(status, ST_EXTERNAL_LIMIT_DIM2, position);
  GsState& s = state();
  // The scaling mode and bounds are copied so draw_cells can mend them; they are written back at
  // the end.
  std::int32_t mode = s.scale_mode;
  float min = s.scale_min;
  float max = s.scale_max;

  // The image data range reaches half an element past the outer element centres and becomes the
  // image range, the displayed data range and the data window, so world units match axis units.
  const TgRect idr = detail::gs_image_data_range(x_axis, y_axis, xstrelm, ystrelm, xendelm, yendelm);
  GS_SET_IDR(idr.xmin, idr.ymin, idr.xmax, idr.ymax, status);
  GS_SET_DDDR(idr.xmin, idr.ymin, idr.xmax, idr.ymax, status);
  TG_DATAWINDOW(idr.xmin, idr.ymin, idr.xmax, idr.ymax, status);
  // The graph page position shrinks to leave room under it for the colour key when one is drawn,
  // then the image is centred inside it with square elements when the aspect is to be kept.
  const TgRect area = detail::gs_image_graph_area(s.gpp, s.lut_drawn);
  const TgRect fit = detail::gs_fit_image(area, xendelm - xstrelm + 1, yendelm - ystrelm + 1, s.keep_aspect);
  GS_SET_DGPP(fit.xmin, fit.ymin, fit.xmax, fit.ymax, status);
  TG_VIEWPORT(fit.xmin, fit.ymin, fit.xmax, fit.ymax, status);

  // Clears and fills the page before any cell is drawn, so the background never covers the image.
  GS_BACKGROUND(status);
  if (status != STATUS_GOOD) return;
  const bool drawn =
      draw_cells(masking, xmaxdat, ymaxdat, data, mask, xstrelm, ystrelm, xendelm, yendelm, mode, min, max, status);
  if (status != STATUS_GOOD) return;
  // A scaling that had to be mended draws nothing more on this call.
  if (drawn) {
    // The colour key uses the scaling draw_cells settled on, so it matches the image; GS_LUTSCALE
    // puts back the data window and viewport, so the labels after it still see the image's.
    GS_AXISFRAME(status);
    GS_GRID(status);
    GS_TITLE(title, status);
    GS_XLABEL(xlabel, status);
    GS_LUTSCALE(min, max, true, zlabel, status);
    GS_ATEXT(status);
    GS_ARROWS(status);
    GS_ALABELS(status);
    GS_YLABEL(ylabel, status);
  }
  // Stored even when nothing was drawn, so a mended scaling holds for the next plot.
  s.scale_min = min;
  s.scale_max = max;
}

// Draws only the cells, with no page, axes or key, into the image data range already stored;
// unlike GS_2DMIMAGE it accepts a single element, and min and max come back as the scaling used.
void GS_2DMCELLARRAY(bool masking, std::int32_t xmaxdat, std::int32_t ymaxdat, std::span<const float> data,
                     std::span<const std::uint8_t> mask, std::int32_t xstrelm, std::int32_t ystrelm,
                     std::int32_t xendelm, std::int32_t yendelm, std::int32_t mode, float& min, float& max,
                     Status& status) {
  constexpr std::string_view position = "Subroutine GS_2DMCELLARRAY V0.1";
  if (!st_enter(status, position)) return;
  if (!region_ok(xmaxdat, ymaxdat, data.size(), xstrelm, ystrelm, xendelm, yendelm, 1, position, status)) return;
  if (masking && mask.size() / static_cast<std::size_t>(xmaxdat) < static_cast<std::size_t>(ymaxdat))
    return fail(status, ST_EXTERNAL_LIMIT_DIM2, position);
  // Checked here because draw_cells treats any mode other than 0, 2, 3 and 4 as given bounds.
  if (mode < 0 || mode > 4) return fail(status, ST_INT_RANGE_DIM1, position);
  (void)draw_cells(masking, xmaxdat, ymaxdat, data, mask, xstrelm, ystrelm, xendelm, yendelm, mode, min, max, status);
}

// Works in the current world coordinates: the page corners from TG_INQ_MAXPC are turned into world
// units so one rectangle in the current data window covers the whole page.
void GS_BACKGROUND(Status& status) {
  if (!st_enter(status, "Subroutine GS_BACKGROUND V0.1")) return;
  const GsState& s = state();
  // With filling off the page is not cleared either.
  if (!s.background_fill) return;
  TG_CLEAR(status);
  float xmax = 0.0f;
  float ymax = 0.0f;
  TG_INQ_MAXPC(1, xmax, ymax, status);
  const float x1 = TG_PC2WC(true, 0.0f, status);
  const float y1 = TG_PC2WC(false, 0.0f, status);
  const float x2 = TG_PC2WC(true, xmax, status);
  const float y2 = TG_PC2WC(false, ymax, status);
  GS_FILLSTYLE(1, s.background_colour, status);
  GS_RECTANGLE(x1, y1, x2, y2, false, true, status);
}

// The bar sits 0.1 to 0.125 page units below the bottom of the graph area and spans its width; its
// x direction is in data units over the key range.
void GS_LUTSCALE(float min, float max, bool /*horizontal*/, std::string_view zlabel, Status& status) {
  constexpr std::string_view position = "Subroutine GS_LUTSCALE V0.1";
  if (!st_enter(status, position)) return;
  // Equal bounds are allowed and widened below; only a reversed pair is an error, reported on
  // standard output as well as in STATUS.
  if (min > max) {
    std::printf("GS_LUTSCALE: min, max = %g %g\n", static_cast<double>(min), static_cast<double>(max));
    std::fflush(stdout);
    return fail(status, ST_RELATION_DIM1, position);
  }
  GsState& s = state();
  if (!s.lut_drawn) return;
  // The area is found as if a key were drawn, the same area GS_2DMIMAGE used, so the bar lines up
  // under the image.
  const TgRect gpp = detail::gs_image_graph_area(s.gpp, true);
  const float y1 = gpp.ymin - 0.125f;
  const float y2 = gpp.ymin - 0.1f;
  float lo = min;
  float hi = max;
  // Equal bounds get a visible range: 5 and 5 give 4.5 to 5.5, and 0 and 0 give -0.1 to 0.1.
  detail::gs_key_range(min, max, lo, hi);

  // The displayed ranges, data window and viewport are saved so they can be put back once the bar
  // has been drawn in its own coordinates.
  const TgRect saved_dddr = s.dddr;
  const TgRect saved_dgpp = s.dgpp;
  TgRect window;
  TgRect viewport;
  TG_INQ_DATAWINDOW(window.xmin, window.ymin, window.xmax, window.ymax, status);
  TG_INQ_VIEWPORT(viewport.xmin, viewport.ymin, viewport.xmax, viewport.ymax, status);

  // The bar: x runs over the key range, y is in page units.
  TG_DATAWINDOW(lo, y1, hi, y2, status);
  TG_VIEWPORT(gpp.xmin, y1, gpp.xmax, y2, status);
  GS_SET_DDDR(lo, y1, hi, y2, status);
  GS_SET_DGPP(gpp.xmin, y1, gpp.xmax, y2, status);
  // One cell per colour index of the image range, in a single row, so the bar shows every colour
  // in index order from lo to hi.
  std::int32_t first = 0;
  std::int32_t last = 0;
  TG_INQ_IMAGERANGE(first, last, status);
  if (status != STATUS_GOOD) return;
  std::vector<std::int32_t> indices;
  for (std::int32_t i = first; i <= last; ++i) indices.push_back(i);
  const auto n = static_cast<std::int32_t>(indices.size());
  TG_CELLARRAY(lo, y1, hi, y2, n, 1, 1, 1, n, 1, indices, status);

  // The two ends of the bar are drawn in the vertical axis style; the top and bottom edges come
  // from draw_axis.
  GS_LINESTYLE(s.v_axes.line_type, s.v_axes.width, s.v_axes.colour, status);
  GS_LINE(lo, y1, lo, y2, status);
  GS_LINE(hi, y1, hi, y2, status);
  detail::GsTicks ticks;
  if (!detail::gs_cal_ticks(lo, hi, ticks)) return fail(status, ST_RELATION_DIM1, position);
  // Numbers that would run together under a narrow image: fewer ticks, as on
  // the graph's own axes.
  if (s.x_enum.on && s.x_enum.size > 0.001f && hi > lo) {
    // Page width per key unit turns a tick step into page spacing for the fit test.
    const double page_per_unit = double(gpp.xmax - gpp.xmin) / (double(hi) - double(lo));
    const double height = s.x_enum.size * detail::kLabelHeight;
    ticks = detail::gs_spread_ticks(lo, hi, ticks, [&](const detail::GsTicks& t) {
      return detail::gs_numbers_fit(true, detail::gs_axis_numbers(t.first, t.step, t.number, s.x_enum).texts,
                                    t.step * page_per_unit, height);
    });
  }
  // The lower edge carries the numbers and faces negative y, so its outside ticks go negative; for
  // the upper edge, which faces positive y, the outside and inside settings are swapped.
  gs_internal::draw_axis(true, lo, hi, y1, ticks.first, ticks.step, ticks.number, s.x_ticks_outside,
                         s.x_ticks_inside, true, true, status);
  gs_internal::draw_axis(true, lo, hi, y2, ticks.first, ticks.step, ticks.number, s.x_ticks_inside,
                         s.x_ticks_outside, false, false, status);
  GS_XLABEL(zlabel, status);

  // Puts back the saved ranges, window and viewport, then records the bar's page position as the
  // drawn key.
  GS_SET_DDDR(saved_dddr.xmin, saved_dddr.ymin, saved_dddr.xmax, saved_dddr.ymax, status);
  GS_SET_DGPP(saved_dgpp.xmin, saved_dgpp.ymin, saved_dgpp.xmax, saved_dgpp.ymax, status);
  TG_DATAWINDOW(window.xmin, window.ymin, window.xmax, window.ymax, status);
  TG_VIEWPORT(viewport.xmin, viewport.ymin, viewport.xmax, viewport.ymax, status);
  GS_SET_DLUTPC(true, gpp.xmin, y1, gpp.xmax, y2, status);
}

// Copies elements ystrelm to yendelm of one column into the same 1-based positions of VECTOR, so
// VECTOR needs yendelm entries; positions before ystrelm are left as they were.
void GS_PLOTSUB(std::int32_t xmaxdat, std::int32_t ymaxdat, std::span<const float> data, std::int32_t column,
                std::int32_t ystrelm, std::int32_t yendelm, std::span<float> vector, Status& status) {
  constexpr std::string_view position = "Subroutine GS_PLOTSUB V0.1";
  if (!st_enter(status, position)) return;
  // The column is passed as both start and end, so the region check tests it like a region one
  // element wide.
  if (!region_ok(xmaxdat, ymaxdat, data.size(), column, ystrelm, column, yendelm, 1, position, status)) return;
  if (vector.size() < static_cast<std::size_t>(yendelm)) return fail(status, ST_EXTERNAL_LIMIT_DIM2, position);
  for (std::int32_t j = ystrelm; j <= yendelm; ++j)
    vector[static_cast<std::size_t>(j - 1)] =
        data[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(xmaxdat) + static_cast<std::size_t>(column - 1)];
}

}  // namespace zef
