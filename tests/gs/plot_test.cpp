// The image plot, the axes and the x/y graph through recording drivers: what
// reaches the low-level library for the worked cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "gs/gs.hpp"
#include "gs/gs_state.hpp"
#include "support/test_support.hpp"
#include "tg/core_fixture.hpp"
#include "tg/tg.hpp"

namespace zef {
namespace {

using test::ConsoleCapture;

// The curves FIRST.size() curves of POINTS points each in X and Y, with the
// points FIRST ... LAST of each; no error bars.
GsCurves curves_of(std::int32_t points, std::span<const std::int32_t> first, std::span<const std::int32_t> last,
                   std::span<const float> x, std::span<const float> y) {
  GsCurves c;
  c.maxdat = points;
  c.maxcurves = c.ncurves = static_cast<std::int32_t>(first.size());
  c.first = first;
  c.last = last;
  c.x = x;
  c.y = y;
  return c;
}

std::vector<float> centres(int n) {
  std::vector<float> a(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) a[static_cast<std::size_t>(i)] = static_cast<float>(i) + 0.5f;
  return a;
}

// A portrait window and a PostScript page (recording drivers) with the
// graphics system's defaults, colours and colour table 4 in 200 levels.
class Plot : public test::TgCoreTest {
 protected:
  void SetUp() override {
    TgCoreTest::SetUp();
    open_both();
    GS_DEF_GRAPHICS(status);
    GS_DEF_COLOURS(status);
    GS_SET_LUTCHOICE(4, 200, status);
    GS_COLOURS(status);
    ASSERT_EQ(status, STATUS_GOOD);
    log.clear();
  }

  // The calls of the window driver whose line starts with PREFIX.
  std::vector<std::string> window_calls(const std::string& prefix) const {
    std::vector<std::string> calls;
    for (const std::string& line : log)
      if (line.starts_with("window " + prefix)) calls.push_back(line.substr(7));
    return calls;
  }
  // The texts drawn in the window.
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const std::string& line : window_calls("text ")) {
      const std::size_t open = line.find('[');
      t.push_back(line.substr(open + 1, line.rfind(']') - open - 1));
    }
    return t;
  }
  bool drew_text(const std::string& text) const {
    const std::vector<std::string> t = texts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  // Polylines of the window with N points.
  long polylines(std::size_t n) const {
    long count = 0;
    for (const std::string& line : window_calls("polyline "))
      count += line.starts_with("polyline " + std::to_string(n) + ":");
    return count;
  }

  void plot(int nx, int ny, const std::vector<float>& data, int xs = 1, int ys = 1, int xe = 0, int ye = 0) {
    const std::vector<float> x = centres(nx);
    const std::vector<float> y = centres(ny);
    GS_PLOT(nx, ny, data, x, y, xs, ys, xe == 0 ? nx : xe, ye == 0 ? ny : ye, "First Sinogram of pass", "Bins",
            "Projections", "Absorption", status);
  }
};

TEST_F(Plot, ALargeSinogramIsFittedWholeWithSquareElements) {
  // 2048 bins x 1000 projections: the full width of the graph area and a
  // height of 0.2476 centred on 0.64645.
  std::vector<float> data(2048u * 1000u);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i % 2048) * 0.001f;
  plot(2048, 1000, data);
  ASSERT_EQ(status, STATUS_GOOD);
  const TgRect d = gs_state().dgpp;
  EXPECT_FLOAT_EQ(d.xmin, 0.1f);
  EXPECT_FLOAT_EQ(d.xmax, 0.607107f);
  EXPECT_NEAR(d.ymin, 0.522641f, 1e-6);
  EXPECT_NEAR(d.ymax, 0.770252f, 1e-6);
  const std::vector<std::string> images = window_calls("masked_cell_array");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0], "masked_cell_array unmasked 0 0 2048 1000 2048x1000 from 1,1 shown 2048x1000 range 0 2.047 masked 3");
  EXPECT_TRUE(std::find(log.begin(), log.end(), "window transform 0 0 2048 1000 | 0.1 0.522641 0.607107 0.770252") !=
              log.end());
  // Axes, title, labels and the key: numbers of both axes, the factor-free key.
  for (const char* t : {"0", "200", "2000", "1000", "First Sinogram of pass", "Bins", "Projections", "Absorption",
                        "0.0", "0.2", "1.0", "2.0"})
    EXPECT_TRUE(drew_text(t)) << t;
  // Each of the four frame axes carries 11 (x) or 11 (y, 0 .. 1000 by 100)
  // major ticks; the two x axes and the key's lower edge are numbered, the
  // y axes too.
  const std::vector<std::string> t = texts();
  EXPECT_EQ(std::count(t.begin(), t.end(), "2000"), 2);  // bottom and top
  EXPECT_EQ(std::count(t.begin(), t.end(), "1000"), 4);  // bottom, top, left, right
  // The key: one row of the 247 image colour indices under the graph area.
  const std::vector<std::string> keys = window_calls("cell_array ");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0], "cell_array 0 0.267893 2.047 0.292893 247x1 from 1,1 shown 247x1");
  ASSERT_EQ(window->last_indices.size(), 247u);
  EXPECT_EQ(window->last_indices.front(), 9);
  EXPECT_EQ(window->last_indices.back(), 255);
  bool drawn = false;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  GS_INQ_DLUTPC(drawn, x1, y1, x2, y2, status);
  EXPECT_TRUE(drawn);
  EXPECT_FLOAT_EQ(y1, 0.392893f - 0.125f);
  EXPECT_FLOAT_EQ(y2, 0.392893f - 0.1f);
  // The drawing leaves the image's data window and viewport.
  EXPECT_EQ(log.back().starts_with("ps "), true);
  const TgRect w = tg_transform_state().data_window;
  EXPECT_EQ(w.xmax, 2048.0f);
  EXPECT_EQ(w.ymax, 1000.0f);
  // Automatic ticks were stored as the tick settings.
  EXPECT_EQ(gs_state().x_tick_step, 200.0f);
  EXPECT_EQ(gs_state().y_tick_step, 100.0f);
}

// Narrow axes: where the numbers of today's ticks would run together the
// step grows (1, 2, 5 x 10^n) until they keep apart; elsewhere it stays.
TEST_F(Plot, NumbersOfNarrowAxesKeepApart) {
  struct Case {
    int nx, ny;
    float x_step, y_step;
    std::int32_t x_number, y_number;
    std::vector<std::string> shown, not_shown;
  } cases[] = {
      // 50 apart, "0 50 100 150 200 250" would touch under a narrow image.
      {256, 1024, 100.0f, 100.0f, 3, 11, {"100", "200", "1000"}, {"50", "150", "250"}},
      // 40 rows 10 pixels high: one number instead of a pile of nine.
      {1600, 40, 200.0f, 50.0f, 9, 1, {"1600", "0"}, {"10", "20", "30", "40"}},
      // A roomy image keeps its ticks.
      {64, 64, 10.0f, 10.0f, 7, 7, {"10", "20", "60"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nx) + " x " + std::to_string(c.ny));
    GS_SET_XLTICKS(true, 0.0f, 1.0f, 0, status);
    GS_SET_YLTICKS(true, 0.0f, 1.0f, 0, status);
    log.clear();
    std::vector<float> data(static_cast<std::size_t>(c.nx) * static_cast<std::size_t>(c.ny));
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i % 7);
    plot(c.nx, c.ny, data);
    ASSERT_EQ(status, STATUS_GOOD);
    EXPECT_EQ(gs_state().x_tick_step, c.x_step);
    EXPECT_EQ(gs_state().y_tick_step, c.y_step);
    EXPECT_EQ(gs_state().x_tick_number, c.x_number);
    EXPECT_EQ(gs_state().y_tick_number, c.y_number);
    for (const std::string& t : c.shown) EXPECT_TRUE(drew_text(t)) << t;
    for (const std::string& t : c.not_shown) EXPECT_FALSE(drew_text(t)) << t;
  }
}

// The colour key: ten numbers of six digits (1.0000 .. 1.0018 by 0.0002, a
// sinogram near one with small changes) would run together; fewer ticks of
// a larger step keep them apart.
TEST_F(Plot, KeyNumbersKeepApart) {
  std::vector<float> data(256u * 64u);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = 1.0f + static_cast<float>(i % 20) * 0.0001f;
  plot(256, 64, data);
  ASSERT_EQ(status, STATUS_GOOD);
  for (const char* t : {"1.0000", "1.0005", "1.0010", "1.0015"}) EXPECT_TRUE(drew_text(t)) << t;
  for (const char* t : {"1.0002", "1.0004", "1.0006", "1.0018"}) EXPECT_FALSE(drew_text(t)) << t;
}

TEST_F(Plot, AConstantSliceShowsAndKeysTheWidenedRange) {
  const std::vector<float> data(40u * 30u, 5.0f);
  plot(40, 30, data);
  ASSERT_EQ(status, STATUS_GOOD);
  const std::vector<std::string> images = window_calls("masked_cell_array");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_TRUE(images[0].ends_with("range 4.5 5.5 masked 3")) << images[0];
  const std::vector<std::string> keys = window_calls("cell_array ");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_TRUE(keys[0].starts_with("cell_array 4.5 0.267893 5.5 0.292893")) << keys[0];
  for (const char* t : {"4.5", "5.0", "5.5"}) EXPECT_TRUE(drew_text(t)) << t;
  // The range found is stored unwidened.
  EXPECT_EQ(gs_state().scale_min, 5.0f);
  EXPECT_EQ(gs_state().scale_max, 5.0f);
}

TEST_F(Plot, ANegativeConstantSliceIsWidenedInOrder) {
  const std::vector<float> data(40u * 30u, -5.0f);
  plot(40, 30, data);
  ASSERT_EQ(status, STATUS_GOOD);
  const std::vector<std::string> images = window_calls("masked_cell_array");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_TRUE(images[0].ends_with("range -5.5 -4.5 masked 3")) << images[0];
  const std::vector<std::string> keys = window_calls("cell_array ");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_TRUE(keys[0].starts_with("cell_array -5.5 0.267893 -4.5 0.292893")) << keys[0];
}

TEST_F(Plot, AnImageWithoutAnyFiniteValueIsShownAsZero) {
  const std::vector<float> data(20u * 10u, std::numeric_limits<float>::quiet_NaN());
  ConsoleCapture console;
  plot(20, 10, data);
  EXPECT_EQ(console.text(), "WARNING: The image to be displayed holds no finite value\n");
  ASSERT_EQ(status, STATUS_GOOD);
  const std::vector<std::string> images = window_calls("masked_cell_array");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_TRUE(images[0].ends_with("range -0.1 0.1 masked 3")) << images[0];
}

TEST_F(Plot, InfinitiesLeaveTheRangeToTheFiniteValues) {
  std::vector<float> data(20u * 10u, 1.0f);
  data[3] = std::numeric_limits<float>::infinity();
  data[7] = -2.0f;
  plot(20, 10, data);
  ASSERT_EQ(status, STATUS_GOOD);
  const std::vector<std::string> images = window_calls("masked_cell_array");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_TRUE(images[0].ends_with("range -2 1 masked 3")) << images[0];
}

struct ScalingCase {
  const char* name;
  std::int32_t mode;
  float min, max;
  std::string console;
  float stored_min, stored_max;
};

class Scaling : public Plot, public testing::WithParamInterface<ScalingCase> {};

TEST_P(Scaling, AConflictWarnsDrawsNothingAndIsMendedForTheNextImage) {
  const ScalingCase& c = GetParam();
  std::vector<float> data(10u * 8u);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i) / 79.0f;  // 0 .. 1
  GS_SET_IMAGESCALE(c.mode, c.min, c.max, status);
  ASSERT_EQ(status, STATUS_GOOD);
  {
    ConsoleCapture console;
    plot(10, 8, data);
    EXPECT_EQ(console.text(), c.console);
  }
  ASSERT_EQ(status, STATUS_GOOD);
  EXPECT_TRUE(window_calls("masked_cell_array").empty());
  EXPECT_TRUE(texts().empty());
  EXPECT_EQ(gs_state().scale_min, c.stored_min);
  EXPECT_EQ(gs_state().scale_max, c.stored_max);
  // The next image is drawn with the mended range.
  log.clear();
  plot(10, 8, data);
  ASSERT_EQ(status, STATUS_GOOD);
  EXPECT_EQ(window_calls("masked_cell_array").size(), 1u);
  EXPECT_FALSE(texts().empty());
}

const std::string kZLines =
    "         Z-value (intensity)\n"
    "         Use \"Z-SCALE\" to change values or scaling mode\n";

INSTANTIATE_TEST_SUITE_P(
    Modes, Scaling,
    testing::Values(
        ScalingCase{"Mode1EqualValues", 1, 5.0f, 5.0f,
                    "WARNING: The minimum data value is greater than the user input maximum\n" + kZLines, 5.0f, 1005.0f},
        ScalingCase{"Mode2MinimumAboveTheData", 2, 5.0f, 0.0f,
                    "WARNING: The maximum data value is less than the user input minimum\n" + kZLines, 1.0f - 1000.0f,
                    1.0f},
        ScalingCase{"Mode3MaximumBelowTheData", 3, 0.0f, -1.0f,
                    "WARNING: The minimum data value is greater than the user input maximum\n" + kZLines, 0.0f,
                    1000.0f}),
    [](const testing::TestParamInfo<ScalingCase>& info) { return std::string(info.param.name); });

TEST_F(Plot, ScalingModesTakeWhatTheyFindFromTheRegion) {
  std::vector<float> data(10u * 8u);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i);  // 0 .. 79
  struct Case {
    std::int32_t mode;
    float min, max;
    const char* range;
  };
  for (const Case& c : {Case{0, -5, 500, "range 0 79"}, Case{1, -5, 500, "range -5 500"}, Case{2, -5, 500, "range -5 79"},
                        Case{3, -5, 500, "range 0 500"}}) {
    log.clear();
    GS_SET_IMAGESCALE(c.mode, c.min, c.max, status);
    plot(10, 8, data);
    ASSERT_EQ(status, STATUS_GOOD);
    const std::vector<std::string> images = window_calls("masked_cell_array");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(images[0].ends_with(std::string(c.range) + " masked 3")) << c.mode << ": " << images[0];
  }
}

TEST_F(Plot, RegionAndArrayErrorsDrawNothing) {
  const std::vector<float> data(6u * 4u, 1.0f);
  const std::vector<float> x = centres(6);
  const std::vector<float> y = centres(4);
  struct Case {
    std::int32_t xmaxdat, ymaxdat, xs, ys, xe, ye;
    std::size_t data_size, x_size;
    Status status;
  };
  for (const Case& c : {Case{0, 4, 1, 1, 1, 1, 24, 6, 140001}, Case{6, 0, 1, 1, 1, 1, 24, 6, 140002},
                        Case{6, 4, 1, 1, 7, 4, 24, 6, 140005}, Case{6, 4, 0, 1, 6, 4, 24, 6, 140005},
                        Case{6, 4, 3, 1, 2, 4, 24, 6, 140005}, Case{6, 4, 1, 1, 6, 5, 24, 6, 140006},
                        Case{6, 4, 1, 3, 6, 2, 24, 6, 140006}, Case{6, 4, 1, 1, 6, 4, 23, 6, 140037},
                        Case{6, 4, 1, 1, 6, 4, 24, 5, 140038}}) {
    ST_DEF_SYSTEM(status);
    log.clear();
    GS_PLOT(c.xmaxdat, c.ymaxdat, std::span(data).first(c.data_size), std::span(x).first(c.x_size), y, c.xs, c.ys,
            c.xe, c.ye, "t", "x", "y", "z", status);
    EXPECT_EQ(status, c.status) << c.xmaxdat << " " << c.ymaxdat << " " << c.xs << " " << c.ys << " " << c.xe << " "
                                << c.ye;
    EXPECT_TRUE(log.empty());
  }
}

TEST_F(Plot, ARowOrAColumnIsDrawnAsAGraph) {
  std::vector<float> data(5u * 4u);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i);
  // Row 2 (values 5 .. 9) against the x axis.
  plot(5, 4, data, 1, 2, 5, 2);
  ASSERT_EQ(status, STATUS_GOOD);
  EXPECT_TRUE(window_calls("masked_cell_array").empty());
  EXPECT_EQ(window_calls("polyline 5: 0.5,5 1.5,6 2.5,7 3.5,8 4.5,9").size(), 1u);
  EXPECT_EQ(window_calls("polymarker 5: 0.5,5 1.5,6 2.5,7 3.5,8 4.5,9").size(), 1u);
  EXPECT_TRUE(drew_text("Bins"));
  EXPECT_TRUE(drew_text("Absorption"));
  EXPECT_FALSE(drew_text("Projections"));
  // Rows 2 .. 4 of column 3 (values 7, 12, 17) against the y axis.
  log.clear();
  const std::vector<float> x_axis = {10, 11, 12, 13, 14};
  const std::vector<float> y_axis = {100, 200, 300, 400};
  GS_PLOT(5, 4, data, x_axis, y_axis, 3, 2, 3, 4, "First Sinogram of pass", "Bins", "Projections", "Absorption",
          status);
  ASSERT_EQ(status, STATUS_GOOD);
  EXPECT_EQ(window_calls("polyline 3: 200,7 300,12 400,17").size(), 1u);
  EXPECT_TRUE(drew_text("Projections"));
  EXPECT_FALSE(drew_text("Bins"));
  // A single element: the column path, the point once as a marker, no line.
  log.clear();
  plot(5, 4, data, 2, 3, 2, 3);
  ASSERT_EQ(status, STATUS_GOOD);
  EXPECT_EQ(window_calls("polymarker").size(), 1u);
  EXPECT_EQ(window_calls("polymarker 1: 2.5,11").size(), 1u);
  const TgRect r = gs_state().ddr;
  EXPECT_FLOAT_EQ(r.xmin, 2.49f);
  EXPECT_FLOAT_EQ(r.xmax, 2.51f);
  EXPECT_FLOAT_EQ(r.ymin, 10.99f);
  EXPECT_FLOAT_EQ(r.ymax, 11.01f);
  for (const std::string& line : window_calls("polyline ")) EXPECT_TRUE(line.starts_with("polyline 2:")) << line;
}

TEST_F(Plot, TheFactorLabelOfLargeAndSmallNumbers) {
  GS_SET_DDDR(12000.0f, 0.001f, 30000.0f, 0.009f, status);
  GS_SET_DGPP(0.1f, 0.392893f, 0.607107f, 0.9f, status);
  TG_DATAWINDOW(12000.0f, 0.001f, 30000.0f, 0.009f, status);
  TG_VIEWPORT(0.1f, 0.392893f, 0.607107f, 0.9f, status);
  log.clear();
  GS_AXISFRAME(status);
  ASSERT_EQ(status, STATUS_GOOD);
  const std::vector<std::string> t = texts();
  for (const char* number : {"1.2", "2.0", "3.0", "1", "5", "9"}) EXPECT_TRUE(drew_text(number)) << number;
  EXPECT_FALSE(drew_text("12000"));
  EXPECT_TRUE(drew_text("4"));
  EXPECT_TRUE(drew_text("-3"));
  EXPECT_GE(std::count(t.begin(), t.end(), "10"), 2);
  // The x factor label starts 0.01 right of the graph area, 0.05 below it.
  const float x = TG_PC2WC(true, 0.607107f + 0.01f, status);
  const float y = TG_PC2WC(false, 0.392893f - 0.05f, status);
  char line[96];
  std::snprintf(line, sizeof line, "text %g %g [10]", static_cast<double>(x), static_cast<double>(y));
  // Once for the bottom axis and once for the numbered top axis.
  EXPECT_EQ(window_calls(line).size(), 2u) << line;
}

TEST_F(Plot, TicksFollowTheTickSidesAndMinorTicksFillBothEnds) {
  // 0 .. 2048 on both axes of a square area: 11 major ticks and 92 minor
  // ticks per axis, each a two-point line.
  GS_SET_DDDR(0.0f, 0.0f, 2048.0f, 2048.0f, status);
  TG_DATAWINDOW(0.0f, 0.0f, 2048.0f, 2048.0f, status);
  TG_VIEWPORT(0.1f, 0.392893f, 0.607107f, 0.9f, status);
  GsEnumStyle off;
  off.on = false;
  GS_SET_XAXISENUM(off, status);
  GS_SET_YAXISENUM(off, status);
  log.clear();
  GS_AXISFRAME(status);
  ASSERT_EQ(status, STATUS_GOOD);
  EXPECT_EQ(polylines(2), 4 * (1 + 11 + 92));
  EXPECT_TRUE(texts().empty());
  // Outside only (the default): the bottom axis's tick at 2000 points down
  // by 0.01 page units.
  const float down = 0.01f / (0.507107f / 2048.0f);
  char tick[96];
  std::snprintf(tick, sizeof tick, "polyline 2: 2000,%g 2000,0", static_cast<double>(-down));
  EXPECT_EQ(window_calls(tick).size(), 1u) << tick;
  // Axis sides 1: no top and right axes.
  GS_SET_AXESSTYLE(1, 1, status);
  log.clear();
  GS_AXISFRAME(status);
  EXPECT_EQ(polylines(2), 2 * (1 + 11 + 92));
}

TEST_F(Plot, XyGraphFrameAndCurveStyles) {
  // 41 curves of 3 points: curve 41 takes curve style 1, whose line is off.
  constexpr int kCurves = 41;
  std::vector<float> x(3u * kCurves), y(3u * kCurves);
  for (int c = 0; c < kCurves; ++c) {
    for (int i = 0; i < 3; ++i) {
      x[static_cast<std::size_t>(c * 3 + i)] = static_cast<float>(i);
      y[static_cast<std::size_t>(c * 3 + i)] = static_cast<float>(c + i);
    }
  }
  const std::vector<std::int32_t> first(kCurves, 1), last(kCurves, 3);
  GsCurves curves = curves_of(3, first, last, x, y);
  GS_SET_ERRORBARS(false, false, status);
  GS_SET_CURVESTYLE(1, false, true, true, status);
  GS_SET_FRAMESTYLE(true, true, true, true, status);
  log.clear();
  GS_XYEGRAPH(curves, "t", "x", "y", status);
  ASSERT_EQ(status, STATUS_GOOD);
  EXPECT_EQ(polylines(3), kCurves - 2);
  EXPECT_EQ(window_calls("polymarker 3:").size(), static_cast<std::size_t>(kCurves));
  // Curves are clipped to the data range, which includes a 5 % margin.
  EXPECT_TRUE(std::find(log.begin(), log.end(), "window clip on -0.1 -2.1 2.1 44.1") != log.end());
  // Afterwards the tick sides are outside only, whatever they were.
  bool xi = true, xo = false, yi = true, yo = false;
  GS_INQ_FRAMESTYLE(xi, xo, yi, yo, status);
  EXPECT_FALSE(xi);
  EXPECT_TRUE(xo);
  EXPECT_FALSE(yi);
  EXPECT_TRUE(yo);
  std::int32_t xs = -1, ys = -1;
  GS_INQ_AXESSTYLE(xs, ys, status);
  EXPECT_EQ(xs, 0);
  EXPECT_EQ(ys, 0);
  // Curve limits are checked.
  const std::vector<std::int32_t> bad_last(kCurves, 4);
  curves.last = bad_last;
  log.clear();
  GS_XYEGRAPH(curves, "t", "x", "y", status);
  EXPECT_EQ(status, 140005);
  EXPECT_TRUE(log.empty());
}

TEST_F(Plot, ErrorBarsWhenSwitchedOn) {
  const std::vector<float> x = {1, 2}, y = {5, 6}, xl = {0.5f, 0.5f}, xu = {0.25f, 0.25f}, yl = {1, 2}, yu = {3, 4};
  const std::int32_t first[1] = {1}, last[1] = {2};
  GsCurves c = curves_of(2, first, last, x, y);
  c.x_lower = xl;
  c.x_upper = xu;
  c.y_lower = yl;
  c.y_upper = yu;
  GS_XYEGRAPH(c, "", "", "", status);
  ASSERT_EQ(status, STATUS_GOOD);
  // The range takes the errors in: x 0.5 .. 2.25, y 4 .. 10, with 5 %.
  EXPECT_FLOAT_EQ(gs_state().ddr.xmin, 0.5f - 0.0875f);
  EXPECT_FLOAT_EQ(gs_state().ddr.ymax, 10.0f + 0.3f);
  for (const char* bar : {"polyline 2: 0.5,5 1.25,5", "polyline 2: 1,4 1,8", "polyline 2: 2,4 2,10"})
    EXPECT_EQ(window_calls(bar).size(), 1u) << bar;
  // Without the switches the errors are neither drawn nor read.
  GS_SET_ERRORBARS(false, false, status);
  c.x_lower = c.x_upper = c.y_lower = c.y_upper = {};
  log.clear();
  GS_XYEGRAPH(c, "", "", "", status);
  ASSERT_EQ(status, STATUS_GOOD);
  EXPECT_TRUE(window_calls("polyline 2: 1,4 1,8").empty());
  EXPECT_FLOAT_EQ(gs_state().ddr.ymax, 6.05f);
}

TEST_F(Plot, BackgroundPaintsTheWholePage) {
  TG_DATAWINDOW(0.0f, 0.0f, 10.0f, 10.0f, status);
  TG_VIEWPORT(0.1f, 0.1f, 0.6f, 0.6f, status);
  log.clear();
  GS_BACKGROUND(status);
  ASSERT_EQ(status, STATUS_GOOD);
  // Page (0, 0) .. (0.707107, 1) in world units of that window.
  EXPECT_EQ(log, (test::CallLog{"window clear", "ps clear", "window fill_colour 2", "ps fill_colour 1 1 1",
                                "window fill_area 4: -2,-2 12.1421,-2 12.1421,18 -2,18",
                                "ps fill_area 4: -2,-2 12.1421,-2 12.1421,18 -2,18"}));
  GS_SET_BACKGROUND(false, 2, status);
  log.clear();
  GS_BACKGROUND(status);
  EXPECT_TRUE(log.empty());
}

TEST_F(Plot, MaskedElementsTakeTheMaskedColour) {
  const std::vector<float> data(6u * 4u, 1.0f);
  std::vector<std::uint8_t> mask(6u * 4u, 0);
  mask[7] = 1;
  const std::vector<float> x = centres(6);
  const std::vector<float> y = centres(4);
  GS_2DMIMAGE(true, 6, 4, data, mask, x, y, 1, 1, 6, 4, "t", "x", "y", "z", status);
  ASSERT_EQ(status, STATUS_GOOD);
  const std::vector<std::string> images = window_calls("masked_cell_array");
  ASSERT_EQ(images.size(), 1u);
  // Red, the masked colour 3, is device index 3 of the window.
  EXPECT_TRUE(images[0].starts_with("masked_cell_array masked 0 0 6 4 6x4")) << images[0];
  EXPECT_TRUE(images[0].ends_with("masked 3")) << images[0];
  // A mask shorter than the array is refused.
  mask.resize(23);
  log.clear();
  GS_2DMIMAGE(true, 6, 4, data, mask, x, y, 1, 1, 6, 4, "t", "x", "y", "z", status);
  EXPECT_EQ(status, 140038);
  EXPECT_TRUE(log.empty());
}

TEST_F(Plot, TheYLabelReadsUpwardsOrStandsHorizontally) {
  GS_SET_DDDR(0.0f, 0.0f, 10.0f, 10.0f, status);
  TG_DATAWINDOW(0.0f, 0.0f, 10.0f, 10.0f, status);
  TG_VIEWPORT(0.1f, 0.392893f, 0.607107f, 0.9f, status);
  struct Case {
    std::int32_t orientation;
    std::vector<std::string> calls;  // of the PostScript driver, which is given degrees
  };
  const float x = 0.0f - 0.05f / (0.507107f / 10.0f);
  char text[64];
  std::snprintf(text, sizeof text, "ps text %g 5 [Y-axis]", static_cast<double>(x));
  // Alignment and angle of the label, the label, then horizontal and centred again.
  const std::string reset_angle = "ps text_angle 0";
  const std::string reset_alignment = "ps text_alignment 2 0";
  for (const Case& c : {Case{1, {"ps text_alignment 2 0", "ps text_angle 90", text, reset_angle, reset_alignment}},
                        Case{0, {"ps text_alignment 3 3", "ps text_angle 0", text, reset_angle, reset_alignment}},
                        Case{2, {"ps text_alignment 3 3", "ps text_angle 0", text, reset_angle, reset_alignment}}}) {
    GS_SET_YLABELORIENTATION(c.orientation, status);
    log.clear();
    GS_YLABEL("Y-axis", status);
    ASSERT_EQ(status, STATUS_GOOD);
    std::vector<std::string> ps;
    for (const std::string& line : log)
      if (line.starts_with("ps text_alignment") || line.starts_with("ps text_angle") || line.starts_with("ps text "))
        ps.push_back(line);
    EXPECT_EQ(ps, c.calls) << c.orientation;
  }
  // An empty label or one whose style is off draws nothing.
  log.clear();
  GS_YLABEL("   ", status);
  GsTextStyle off;
  off.on = false;
  GS_SET_XLABELSTYLE(off, status);
  GS_XLABEL("X-axis", status);
  EXPECT_TRUE(log.empty());
}

TEST_F(Plot, GridLinesAtTheTicksWhenSwitchedOn) {
  GS_SET_DDDR(0.0f, 0.0f, 2048.0f, 1000.0f, status);
  TG_DATAWINDOW(0.0f, 0.0f, 2048.0f, 1000.0f, status);
  TG_VIEWPORT(0.1f, 0.392893f, 0.607107f, 0.9f, status);
  GS_SET_XLTICKS(false, 0.0f, 200.0f, 11, status);
  GS_SET_YLTICKS(false, 0.0f, 100.0f, 11, status);
  log.clear();
  GS_GRID(status);
  EXPECT_TRUE(log.empty());
  GS_SET_GRID(true, true, false, false, status);
  GS_GRID(status);
  ASSERT_EQ(status, STATUS_GOOD);
  EXPECT_EQ(polylines(2), 22);
  EXPECT_EQ(window_calls("polyline 2: 0,300 2048,300").size(), 1u);
  EXPECT_EQ(window_calls("polyline 2: 1400,0 1400,1000").size(), 1u);
  EXPECT_EQ(window_calls("line_style 4").size(), 2u);  // coarse grid lines dash-dot
  log.clear();
  GS_SET_GRID(false, false, true, false, status);  // fine horizontal: 9 between each pair of y ticks
  GS_GRID(status);
  EXPECT_EQ(polylines(2), 90);
}

TEST_F(Plot, SmoothLinesPassThroughThePoints) {
  const std::vector<float> x = {0.0f, 1.0f, 3.0f}, y = {0.0f, 2.0f, 1.0f};
  const std::int32_t first[1] = {1}, last[1] = {3};
  const GsCurves c = curves_of(3, first, last, x, y);
  GS_SET_ERRORBARS(false, false, status);
  GS_SET_CURVESTYLE(1, true, false, false, status);
  for (std::int32_t mode : {1, 2}) {
    GS_SET_CURVELINE(1, 1, 1, 1.0f, false, mode, status);
    log.clear();
    GS_XYEGRAPH(c, "", "", "", status);
    ASSERT_EQ(status, STATUS_GOOD);
    const std::vector<std::string> lines = window_calls("polyline 41:");
    ASSERT_EQ(lines.size(), 1u) << mode;
    // 20 steps between neighbours: points 0, 20 and 40 are the data points.
    EXPECT_NE(lines[0].find(": 0,0 "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" 1,2 "), std::string::npos) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" 3,1")) << lines[0];
  }
  // Any other mode draws no line.
  GS_SET_CURVELINE(1, 1, 1, 1.0f, false, 3, status);
  log.clear();
  GS_XYEGRAPH(c, "", "", "", status);
  EXPECT_EQ(polylines(3) + static_cast<long>(window_calls("polyline 41:").size()), 0);
}

TEST_F(Plot, MarkerTypesBeyondFiveRepeatTheDeviceShapes) {
  const std::vector<float> x = {1.0f}, y = {2.0f};
  struct Case {
    std::int32_t type;
    const char* device;
  };
  for (const Case& c : {Case{1, "marker_type 1"}, Case{-1, "marker_type 1"}, Case{4, "marker_type 4"},
                        Case{6, "marker_type 2"}, Case{9, "marker_type 5"}, Case{12, "marker_type 4"}}) {
    GS_SET_CURVEMARKERS(2, c.type, 4, 1.5f, status);
    log.clear();
    GS_MARKERS(1, 1, 1, x, y, 2, status);
    ASSERT_EQ(status, STATUS_GOOD);
    EXPECT_EQ(window_calls(c.device).size(), 1u) << c.type;
    EXPECT_EQ(window_calls("marker_colour 4").size(), 1u);
    EXPECT_EQ(window_calls("polymarker 1: 1,2").size(), 1u);
  }
}

}  // namespace
}  // namespace zef
