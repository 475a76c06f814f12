// X/Y graphs: curves with markers and error bars on a framed graph whose data
// range is found from the values.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "gs/gs.hpp"
#include "gs/gs_state.hpp"
#include "gs/logic.hpp"
#include "io/messages.hpp"
#include "ma/curves.hpp"
#include "tg/tg.hpp"

namespace zef {
namespace {

using gs_internal::fail;
using gs_internal::state;

// Curve arrays are stored column by column with 1-based column and point numbers. For example,
// with maxdat 100, point 5 of column 2 is at 1*100 + 4 = 104.
std::size_t at(const GsCurves& c, std::int32_t column, std::int32_t i) {
  return static_cast<std::size_t>(column - 1) * static_cast<std::size_t>(c.maxdat) + static_cast<std::size_t>(i - 1);
}

// The sizes of the curve arrays against MAXDAT x MAXCURVES; the error arrays
// only when their switch is on.
bool arrays_ok(const GsCurves& c, bool x_errors, bool y_errors, std::string_view position, Status& status) {
  // x and y must hold maxdat values for every one of maxcurves columns, and first and last must
  // hold one entry per column.
  const std::size_t need = static_cast<std::size_t>(c.maxdat) * static_cast<std::size_t>(c.maxcurves);
  const auto short_of = [&](std::span<const float> a) { return a.size() < need; };
  if (c.first.size() < static_cast<std::size_t>(c.maxcurves) || c.last.size() < static_cast<std::size_t>(c.maxcurves) ||
      short_of(c.x) || short_of(c.y) || (x_errors && (short_of(c.x_lower) || short_of(c.x_upper))) ||
      (y_errors && (short_of(c.y_lower) || short_of(c.y_upper)))) {
    fail(status, ST_EXTERNAL_LIMIT_DIM1, position);
    return false;
  }
  return true;
}

bool curve_limits_ok(const GsCurves& c, std::string_view position, Status& status) {
  // Only the first ncurves columns are checked; each must satisfy 1 <= first <= last <= maxdat.
  for (std::int32_t k = 0; k < c.ncurves; ++k) {
    const std::int32_t first = c.first[static_cast<std::size_t>(k)];
    const std::int32_t last = c.last[static_cast<std::size_t>(k)];
    if (first > last || first < 1 || last > c.maxdat) {
      fail(status, ST_REGION_DIM1, position);
      return false;
    }
  }
  return true;
}

// Points FIRST .. LAST of one curve as a smooth line: between neighbouring
// points the cubic with the slopes at both ends (y as a function of x), or
// for a parametric curve x and y each as cubics of the distance along the
// points. Where no cubic exists the points are joined straight.
void smooth_line(std::span<const float> x, std::span<const float> y, std::int32_t first, std::int32_t last,
                 bool parametric, bool closed, std::int32_t steps, Status& status) {
  std::vector<float> px;
  std::vector<float> py;
  for (std::int32_t i = first; i <= last; ++i) {
    px.push_back(x[static_cast<std::size_t>(i - 1)]);
    py.push_back(y[static_cast<std::size_t>(i - 1)]);
  }
  // Repeating the first point adds a last segment that leads back to the start.
  if (closed) {
    px.push_back(px.front());
    py.push_back(py.front());
  }
  const std::size_t n = px.size();
  std::vector<float> t(n, 0.0f);
  // t is the running straight-line distance along the points; (0,0), (3,4), (3,10) give t = 0, 5,
  // 11. It is the abscissa for the parametric case.
  for (std::size_t i = 1; i < n; ++i) t[i] = t[i - 1] + std::hypot(px[i] - px[i - 1], py[i] - py[i - 1]);
  // The slope at point I of U against V.
  const auto slope = [&](const std::vector<float>& v, const std::vector<float>& u, std::size_t i) {
    // The end points use the gradient of their single neighbouring segment, and inner points use
    // their two neighbours. This needs at least two points, which the caller ensures by smoothing
    // only when last > first.
    if (i == 0) return MA_GRAD(v[0], u[0], v[1], u[1]);
    if (i + 1 == n) return MA_GRAD(v[n - 2], u[n - 2], v[n - 1], u[n - 1]);
    return MA_DIFFER(v[i - 1], u[i - 1], v[i], u[i], v[i + 1], u[i + 1]);
  };
  // The line starts at the first point, and each segment then adds its own points up to and
  // including its end.
  std::vector<float> lx{px[0]};
  std::vector<float> ly{py[0]};
  // The loop stops at the first segment that sets a bad status.
  for (std::size_t i = 0; i + 1 < n && status == STATUS_GOOD; ++i) {
    const auto cubic = [&](const std::vector<float>& v, const std::vector<float>& u, float& a, float& b, float& c,
                           float& d) {
      bool ok = false;
      // Equal abscissae have no cubic. Without a parametric curve these are points with the same
      // x; with one, they are repeated points at zero distance.
      if (std::fabs(v[i + 1] - v[i]) < 1.0e-30f) return false;
      MA_CUBSPLINE(v[i], u[i], slope(v, u, i), v[i + 1], u[i + 1], slope(v, u, i + 1), ok, a, b, c, d, status);
      return ok;
    };
    float ax = 0, bx = 0, cx = 0, dx = 0, ay = 0, by = 0, cy = 0, dy = 0;
    // In the parametric case both cubics must exist; && skips the y cubic when the x cubic fails.
    // Otherwise y is fitted against x directly.
    const bool ok = parametric ? cubic(t, px, ax, bx, cx, dx) && cubic(t, py, ay, by, cy, dy)
                               : cubic(px, py, ay, by, cy, dy);
    // With steps 20, f runs from 0.05 to 1.0, so the last sample lands on the next point.
    for (std::int32_t k = 1; k <= steps; ++k) {
      const float f = static_cast<float>(k) / static_cast<float>(steps);
      // A segment without a cubic adds only its end point, which gives a straight join to the
      // point before.
      if (!ok) {
        if (k == steps) {
          lx.push_back(px[i + 1]);
          ly.push_back(py[i + 1]);
        }
        continue;
      }
      if (parametric) {
        const float tk = t[i] + f * (t[i + 1] - t[i]);
        lx.push_back(MA_CUBIC(ax, bx, cx, dx, tk));
        ly.push_back(MA_CUBIC(ay, by, cy, dy, tk));
      } else {
        const float xk = px[i] + f * (px[i + 1] - px[i]);
        lx.push_back(xk);
        ly.push_back(MA_CUBIC(ay, by, cy, dy, xk));
      }
    }
  }
  // A polyline is only drawn when it has two or more points.
  if (lx.size() >= 2) TG_POLYLINE(static_cast<std::int32_t>(lx.size()), lx, ly, status);
}

void error_bars(const GsCurves& c, std::int32_t column, std::int32_t first, std::int32_t last, bool x_bars,
                bool y_bars, std::int32_t mode, Status& status) {
  float xs = 1.0f;
  float ys = 1.0f;
  TG_INQ_SCALING(xs, ys, status);
  // A fixed 0.005 is divided by the scale of each axis. cap_y is the half-length of the vertical
  // caps on x bars, and cap_x that of the horizontal caps on y bars.
  const float cap_x = 0.005f / xs;  // half the end line, in world units
  const float cap_y = 0.005f / ys;
  for (std::int32_t i = first; i <= last && status == STATUS_GOOD; ++i) {
    const float x = c.x[at(c, column, i)];
    const float y = c.y[at(c, column, i)];
    if (x_bars) {
      // The lower and upper values are distances from the point, not end positions; x 5 with lower
      // 1 and upper 2 draws from 4 to 7.
      const float lo = x - c.x_lower[at(c, column, i)];
      const float hi = x + c.x_upper[at(c, column, i)];
      GS_LINE(lo, y, hi, y, status);
      // Only mode 1 adds end caps; any other mode draws the bar alone.
      if (mode == 1) {
        GS_LINE(lo, y - cap_y, lo, y + cap_y, status);
        GS_LINE(hi, y - cap_y, hi, y + cap_y, status);
      }
    }
    if (y_bars) {
      const float lo = y - c.y_lower[at(c, column, i)];
      const float hi = y + c.y_upper[at(c, column, i)];
      GS_LINE(x, lo, x, hi, status);
      if (mode == 1) {
        GS_LINE(x - cap_x, lo, x + cap_x, lo, status);
        GS_LINE(x - cap_x, hi, x + cap_x, hi, status);
      }
    }
  }
}

}  // namespace

void GS_XYSGRAPH(std::int32_t n, std::int32_t first, std::int32_t last, std::span<const float> x,
                 std::span<const float> y, std::string_view title, std::string_view xlabel, std::string_view ylabel,
                 Status& status) {
  constexpr std::string_view position = "Subroutine GS_XYSGRAPH V0.1";
  if (!st_enter(status, position)) return;
  if (n <= 0) return fail(status, ST_ARRAY_DIM1, position);
  if (first > last || first < 1 || last > n) return fail(status, ST_REGION_DIM1, position);
  GsState& s = state();
  // The error-bar switches are saved and turned off because this call gives no error arrays, which
  // arrays_ok would otherwise reject as too short. They are restored after the call, even when it
  // fails.
  const bool x_errors = s.x_error_bars;
  const bool y_errors = s.y_error_bars;
  s.x_error_bars = false;
  s.y_error_bars = false;
  // first, last, x and y are spans over these locals and over the caller's data, so they are only
  // valid for the duration of GS_XYEGRAPH.
  const std::int32_t firsts[1] = {first};
  const std::int32_t lasts[1] = {last};
  GsCurves curves;
  curves.maxdat = n;
  curves.maxcurves = 1;
  curves.ncurves = 1;
  curves.first = firsts;
  curves.last = lasts;
  curves.x = x;
  curves.y = y;
  GS_XYEGRAPH(curves, title, xlabel, ylabel, status);
  s.x_error_bars = x_errors;
  s.y_error_bars = y_errors;
}

void GS_XYEGRAPH(const GsCurves& c, std::string_view title, std::string_view xlabel, std::string_view ylabel,
                 Status& status) {
  constexpr std::string_view position = "Subroutine GS_XYEGRAPH V0.1";
  if (!st_enter(status, position)) return;
  if (c.maxdat < 1) return fail(status, ST_ARRAY_DIM1, position);
  if (c.maxcurves < 1) return fail(status, ST_ARRAY_DIM2, position);
  if (c.ncurves < 0 || c.ncurves > c.maxcurves) return fail(status, ST_REGION_DIM2, position);
  GsState& s = state();
  if (!arrays_ok(c, s.x_error_bars, s.y_error_bars, position, status)) return;
  if (!curve_limits_ok(c, position, status)) return;

  // The points copied into work arrays of U x NCURVES, U the largest LAST.
  std::int32_t u = 1;
  // u is at least 1 and ncurves below is at least 1, so the work arrays are never empty, even for
  // zero curves.
  for (std::int32_t k = 0; k < c.ncurves; ++k) u = std::max(u, c.last[static_cast<std::size_t>(k)]);
  const std::int32_t ncurves = std::max(c.ncurves, 1);
  const std::size_t size = static_cast<std::size_t>(u) * static_cast<std::size_t>(ncurves);
  std::vector<float> wx, wy, wxl, wxu, wyl, wyu;
  try {
    // All six arrays are allocated even when the error bars are off. An allocation failure becomes
    // an allocation status instead of an exception.
    for (auto* v : {&wx, &wy, &wxl, &wxu, &wyl, &wyu}) v->assign(size, 0.0f);
  } catch (const std::bad_alloc&) {
    return st_fail(status, ST_MOD_IO, ST_ALLOCATION, position);
  }
  // Each column is repacked from a stride of maxdat to a stride of u. For example, with maxdat
  // 1000 and u 50, point 3 of curve 2 moves from 1002 to 52. Points outside first to last stay
  // zero.
  for (std::int32_t k = 1; k <= c.ncurves; ++k) {
    for (std::int32_t i = c.first[static_cast<std::size_t>(k - 1)]; i <= c.last[static_cast<std::size_t>(k - 1)];
         ++i) {
      const std::size_t from = at(c, k, i);
      const std::size_t to = static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(u) + static_cast<std::size_t>(i - 1);
      wx[to] = c.x[from];
      wy[to] = c.y[from];
      // Error values are copied only while their switch is on; otherwise those work arrays stay
      // all zero.
      if (s.x_error_bars) {
        wxl[to] = c.x_lower[from];
        wxu[to] = c.x_upper[from];
      }
      if (s.y_error_bars) {
        wyl[to] = c.y_lower[from];
        wyu[to] = c.y_upper[from];
      }
    }
  }
  // The copy keeps the caller's first and last spans; only the sizes and data spans are swapped
  // for the work arrays.
  GsCurves w = c;
  w.maxdat = u;
  w.maxcurves = ncurves;
  w.x = wx;
  w.y = wy;
  w.x_lower = wxl;
  w.x_upper = wxu;
  w.y_lower = wyl;
  w.y_upper = wyu;

  GS_CAL_DDR(w, status);
  // s.ddr is read after GS_CAL_DDR because that call may have replaced it with the automatic
  // range.
  const TgRect r = s.ddr;
  GS_SET_DDDR(r.xmin, r.ymin, r.xmax, r.ymax, status);
  const TgRect g = s.gpp;
  GS_SET_DGPP(g.xmin, g.ymin, g.xmax, g.ymax, status);
  TG_VIEWPORT(g.xmin, g.ymin, g.xmax, g.ymax, status);
  GS_BACKGROUND(status);

  // The frame with ticks inside and numbers on the bottom and left axes.
  GS_SET_FRAMESTYLE(true, false, true, false, status);
  // The caller's axis sides are saved because the frame is drawn with sides forced to 2, 2. They
  // are put back, together with the second frame style, for the drawing that follows.
  const std::int32_t x_sides = s.x_axis_sides;
  const std::int32_t y_sides = s.y_axis_sides;
  GS_SET_AXESSTYLE(2, 2, status);
  GS_AXISFRAME(status);
  GS_SET_FRAMESTYLE(false, true, false, true, status);
  GS_SET_AXESSTYLE(x_sides, y_sides, status);

  // Clipping is on only while the curves are drawn, using the window set by GS_CAL_DDR, so the
  // grid, titles and labels after it are not clipped.
  TG_CLIP(true, status);
  GS_XYCURVES(w, status);
  TG_CLIP(false, status);

  GS_GRID(status);
  GS_TITLE(title, status);
  GS_XLABEL(xlabel, status);
  GS_YLABEL(ylabel, status);
  GS_ATEXT(status);
  GS_KEY(c.ncurves, status);
  GS_ARROWS(status);
  GS_ALABELS(status);
}

void GS_CAL_DDR(const GsCurves& c, Status& status) {
  constexpr std::string_view position = "Subroutine GS_CAL_DDR V0.1";
  if (!st_enter(status, position)) return;
  if (c.maxdat < 1 || c.maxcurves < 1) return fail(status, ST_ARRAY_DIM1, position);
  if (c.ncurves < 0 || c.ncurves > c.maxcurves) return fail(status, ST_RELATION_DIM2, position);
  GsState& s = state();
  if (!arrays_ok(c, s.x_error_bars, s.y_error_bars, position, status)) return;
  if (!curve_limits_ok(c, position, status)) return;
  // The range comes from the current s.ddr and the four auto_ddr flags. Each warning it returns is
  // written out before the range is used.
  const detail::GsDataRange found = detail::gs_data_range(c, s.ddr, s.auto_ddr, s.x_error_bars, s.y_error_bars);
  for (const std::string& line : found.warnings) IO_WRITE(line, status);
  const TgRect r = found.range;
  // The stored range is only replaced when at least one side is automatic. The data and clip
  // windows are set from the found range in every case.
  if (s.auto_ddr[0] || s.auto_ddr[1] || s.auto_ddr[2] || s.auto_ddr[3]) GS_SET_DDR(r.xmin, r.ymin, r.xmax, r.ymax, status);
  TG_DATAWINDOW(r.xmin, r.ymin, r.xmax, r.ymax, status);
  TG_CLIPWINDOW(r.xmin, r.ymin, r.xmax, r.ymax, status);
}

void GS_XYCURVES(const GsCurves& c, Status& status) {
  constexpr std::string_view position = "Subroutine GS_XYCURVES V0.1";
  if (!st_enter(status, position)) return;
  if (c.maxdat < 1) return fail(status, ST_ARRAY_DIM1, position);
  if (c.maxcurves < 1) return fail(status, ST_ARRAY_DIM2, position);
  // Curve k uses style slot (k-1) mod GS_MAX_CURVE_STYLES + 1, so the slots repeat from 1 once all
  // of them are used. Drawing stops at the first bad status.
  for (std::int32_t k = 1; k <= c.ncurves && status == STATUS_GOOD; ++k)
    GS_XYCURVE(c, k, (k - 1) % GS_MAX_CURVE_STYLES + 1, status);
}

void GS_XYCURVE(const GsCurves& c, std::int32_t column, std::int32_t slot, Status& status) {
  constexpr std::string_view position = "Subroutine GS_XYCURVE V0.1";
  if (!st_enter(status, position)) return;
  if (c.maxdat < 1) return fail(status, ST_ARRAY_DIM1, position);
  if (column < 1 || column > c.maxcurves || slot < 1 || slot > GS_MAX_CURVE_STYLES)
    return fail(status, ST_INT_RANGE_DIM1, position);
  const GsState& s = state();
  // Only x and y are size-checked here; the error arrays are checked below, and only when bars
  // will be drawn.
  if (!arrays_ok(c, false, false, position, status)) return;
  const std::int32_t first = c.first[static_cast<std::size_t>(column - 1)];
  const std::int32_t last = c.last[static_cast<std::size_t>(column - 1)];
  if (first > last || first < 1 || last > c.maxdat) return fail(status, ST_REGION_DIM1, position);
  const GsCurveStyle& style = s.curves[static_cast<std::size_t>(slot - 1)];
  const std::size_t offset = static_cast<std::size_t>(column - 1) * static_cast<std::size_t>(c.maxdat);
  // The spans cover the whole column, so first and last stay 1-based indices into them.
  const std::span<const float> x = c.x.subspan(offset, static_cast<std::size_t>(c.maxdat));
  const std::span<const float> y = c.y.subspan(offset, static_cast<std::size_t>(c.maxdat));

  if (style.line) {
    GS_LINESTYLE(style.line_type, style.line_width, style.line_colour, status);
    // A single point cannot make a line. Without markers it is drawn as a marker so that it still
    // shows.
    if (last > first) {
      const auto n = static_cast<std::size_t>(last - first + 1);
      const std::span<const float> px = x.subspan(static_cast<std::size_t>(first - 1), n);
      const std::span<const float> py = y.subspan(static_cast<std::size_t>(first - 1), n);
      if (style.line_mode == 0) {
        TG_POLYLINE(static_cast<std::int32_t>(n), px, py, status);
        // In mode 0 a closed curve gets one extra segment from the last point back to the first.
        if (style.closed) GS_LINE(px.front(), py.front(), px.back(), py.back(), status);
      } else if (style.line_mode == 1 || style.line_mode == 2) {
        // Smoothing takes the whole column with first and last, using 20 steps per segment. Mode 2
        // fits x and y against distance, while mode 1 fits y against x. Other modes draw no line.
        smooth_line(x, y, first, last, style.line_mode == 2, style.closed, 20, status);
      }
    } else if (!style.markers) {
      GS_MARKERS(c.maxdat, first, last, x, y, slot, status);
    }
  }
  if (style.markers) GS_MARKERS(c.maxdat, first, last, x, y, slot, status);
  if (style.error_bars && (s.x_error_bars || s.y_error_bars)) {
    if (!arrays_ok(c, s.x_error_bars, s.y_error_bars, position, status)) return;
    GS_LINESTYLE(style.error_type, style.error_width, style.error_colour, status);
    error_bars(c, column, first, last, s.x_error_bars, s.y_error_bars, style.error_mode, status);
  }
}

void GS_MARKERS(std::int32_t maxdat, std::int32_t first, std::int32_t last, std::span<const float> x,
                std::span<const float> y, std::int32_t slot, Status& status) {
  constexpr std::string_view position = "Subroutine GS_MARKERS V0.1";
  if (!st_enter(status, position)) return;
  if (maxdat < 1) return fail(status, ST_ARRAY_DIM1, position);
  // The spans must reach point last, since the markers come from x and y entries first-1 to
  // last-1.
  if (first > last || first < 1 || last > maxdat || x.size() < static_cast<std::size_t>(last) ||
      y.size() < static_cast<std::size_t>(last))
    return fail(status, ST_REGION_DIM1, position);
  if (slot < 1 || slot > GS_MAX_CURVE_STYLES) return fail(status, ST_INT_RANGE_DIM1, position);
  const GsCurveStyle& style = state().curves[static_cast<std::size_t>(slot - 1)];
  // Types beyond the five of the devices take them in turn: 6 is a plus, 7 a star, ...
  std::int32_t type = std::abs(style.marker_type);
  // Numbers above 5 wrap into 2 to 5: 6 gives (4 mod 4) + 2 = 2, 9 gives 5, and 10 gives 2 again.
  // Negative types use their magnitude, and 0 becomes 1.
  if (type > 5) type = (type - 2) % 4 + 2;
  if (type < 1) type = 1;
  GS_MARKERSTYLE(type, style.marker_size, style.marker_colour, status);
  const auto n = static_cast<std::size_t>(last - first + 1);
  TG_POLYMARKER(static_cast<std::int32_t>(n), x.subspan(static_cast<std::size_t>(first - 1), n),
                y.subspan(static_cast<std::size_t>(first - 1), n), status);
}

void GS_MARKERSTYLE(std::int32_t type, float size, std::int32_t colour, Status& status) {
  constexpr std::string_view position = "Subroutine GS_MARKERSTYLE V0.1";
  if (!st_enter(status, position)) return;
  // The negated test rejects NaN as well as zero or negative sizes. A colour above GS_NUM_COLOURS
  // is caught by gs_device_colour.
  if (!(size > 0.0f)) return fail(status, ST_REAL_RANGE_DIM1, position);
  if (colour < 0) return fail(status, ST_INT_RANGE_DIM1, position);
  const std::int32_t index = gs_device_colour(colour, status);
  TG_MARKERTYPE(type, status);
  TG_MARKERSCALE(size, status);
  TG_MARKERCOLOUR(index, status);
}

void GS_KEY(std::int32_t /*ncurves*/, Status& status) { (void)st_enter(status, "Subroutine GS_KEY V0.1"); }

}  // namespace zef
