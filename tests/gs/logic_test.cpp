// The arithmetic of plots: ticks, axis numbers, the image area and its fit,
// the colour key range, colour tables and the data range of x/y graphs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "gs/gs.hpp"
#include "gs/logic.hpp"
#include "support/test_support.hpp"

namespace zef {
namespace {

using detail::GsTicks;

// One range given to the automatic ticks and what it must yield: the first tick, the step and the
// count, then the numbers as the default style writes them and the exponent of the factor label.
struct TickCase {
  double min, max;
  double first, step;
  std::int32_t number;
  std::vector<std::string> texts;  // the numbers as written with the default style
  std::int32_t exponent;           // of the factor label, 0 for none
};

// A parameterised fixture with no state of its own; the Ranges instantiation supplies one TickCase
// per test.
class AutomaticTicks : public testing::TestWithParam<TickCase> {};

// Runs gs_cal_ticks and then feeds its first, step and number straight into gs_axis_numbers with a
// default GsEnumStyle. A wrong tick layout therefore fails both the tick checks and the text
// checks.
TEST_P(AutomaticTicks, StepFirstNumberAndTexts) {
  const TickCase& c = GetParam();
  GsTicks t;
  ASSERT_TRUE(detail::gs_cal_ticks(c.min, c.max, t));
  // The step is compared relative to itself. The first tick's tolerance is scaled by the step
  // instead, because first is often exactly 0 and a tolerance relative to it would be zero.
  EXPECT_NEAR(t.step, c.step, c.step * 1e-12);
  EXPECT_NEAR(t.first, c.first, c.step * 1e-9);
  EXPECT_EQ(t.number, c.number);
  const detail::GsAxisNumbers n = detail::gs_axis_numbers(t.first, t.step, t.number, GsEnumStyle{});
  EXPECT_EQ(n.texts, c.texts);
  EXPECT_EQ(n.exponent, c.exponent);
  // A factor label and a factor other than 1 must come together. For 12000 .. 30000 the exponent
  // is 4, so the numbers read 1.2 .. 3.0 instead of 12000 .. 30000.
  EXPECT_EQ(n.factor != 1.0, c.exponent != 0);
}

// Worked counts: 0 .. 2048 with step 200 from 0 gives ticks 0 .. 2000, since 2200 is past 2048,
// which is 11 ticks. -0.5 .. 999.5 gives 0 .. 900, since 1000 is past 999.5, which is 10 ticks.
INSTANTIATE_TEST_SUITE_P(
    Ranges, AutomaticTicks,
    testing::Values(
        TickCase{0.0, 2048.0, 0.0, 200.0, 11,
                 {"0", "200", "400", "600", "800", "1000", "1200", "1400", "1600", "1800", "2000"}, 0},
        TickCase{-0.5, 999.5, 0.0, 100.0, 10,
                 {"0", "100", "200", "300", "400", "500", "600", "700", "800", "900"}, 0},
        TickCase{0.001, 0.009, 0.001, 0.001, 9, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, -3},
        TickCase{12000.0, 30000.0, 12000.0, 2000.0, 10,
                 {"1.2", "1.4", "1.6", "1.8", "2.0", "2.2", "2.4", "2.6", "2.8", "3.0"}, 4},
        TickCase{0.5, 0.9, 0.5, 0.05, 9, {"0.50", "0.55", "0.60", "0.65", "0.70", "0.75", "0.80", "0.85", "0.90"}, 0},
        // Q just above 1.05 takes the step of 2; negative ranges round away from zero.
        TickCase{-3.0, 7.6, -2.0, 2.0, 5, {"-2", "0", "2", "4", "6"}, 0},
        // Q above 5.25 takes the step of 10.
        TickCase{0.0, 60.0, 0.0, 10.0, 7, {"0", "10", "20", "30", "40", "50", "60"}, 0},
        // Numbers that would all read "1" get the decimals that tell them apart.
        TickCase{1.0, 1.01, 1.0, 0.001, 11,
                 {"1.000", "1.001", "1.002", "1.003", "1.004", "1.005", "1.006", "1.007", "1.008", "1.009", "1.010"},
                 0}));

// Equal, reversed, infinite and NaN limits must all be refused. The output is preset so that a
// refusal can be seen to leave number unchanged.
TEST(AutomaticTicks, RefuseAnEmptyOrUnorderedOrInfiniteRange) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const auto& [min, max] : std::vector<std::pair<double, double>>{{5, 5}, {6, 5}, {0, inf}, {nan, 1}}) {
    // Aggregate order is first, step, number, so the refusal must keep number at 4.
    GsTicks t{7.0, 3.0, 4};
    EXPECT_FALSE(detail::gs_cal_ticks(min, max, t)) << min << " " << max;
    EXPECT_EQ(t.number, 4);
  }
}

// Side by side a number takes half the text height per character with one
// character of room; stacked, 1.2 text heights.
TEST(AutomaticTicks, NumbersFitWhenTheyKeepApart) {
  // The widest of these texts has 3 characters, so side by side it needs 3 + 1 characters of room.
  const std::vector<std::string> bins = {"0", "50", "100", "150", "200", "250"};
  struct Case {
    bool horizontal;
    std::vector<std::string> texts;
    double spacing;
    bool fits;
  } cases[] = {
      {true, bins, 0.02, true},       // 4 characters of 0.005
      {true, bins, 0.0199, false},
      {true, {"0", "5"}, 0.01, true},
      {true, {"0", "5"}, 0.0099, false},
      {false, bins, 0.012, true},     // 1.2 heights, whatever the widths
      {false, bins, 0.0119, false},
      {true, {"1000"}, 0.0, true},    // a single number always fits
      {false, {}, 0.0, true},
  };
  for (const Case& c : cases) {
    // The last argument, 0.01, is the text height. Side by side, 4 characters of half that height
    // give the 0.02 limit and "0"/"5" give 0.01. Stacked, 1.2 × 0.01 = 0.012 holds whatever the
    // widths.
    EXPECT_EQ(detail::gs_numbers_fit(c.horizontal, c.texts, c.spacing, 0.01), c.fits)
        << c.horizontal << " " << c.texts.size() << " " << c.spacing;
  }
}

// Ticks whose numbers do not fit take the next steps of the 1, 2, 5 kind;
// those that fit stay as they are.
TEST(AutomaticTicks, SpreadTicksTakeLargerStepsUntilNumbersFit) {
  struct Case {
    double min, max;
    double needed_step;  // the predicate: fits when the step is at least this
    // The expected ticks in the order first, step, number. For 0 .. 256 a step of 100 leaves 0,
    // 100 and 200, three ticks; a step of 500 leaves only 0.
    GsTicks expected;
  } cases[] = {
      {0.0, 256.0, 50.0, {0.0, 50.0, 6}},      // today's ticks fit: unchanged
      {0.0, 256.0, 60.0, {0.0, 100.0, 3}},     // 50 -> 100
      {0.0, 256.0, 150.0, {0.0, 200.0, 2}},    // 50 -> 100 -> 200
      {0.0, 256.0, 1.0e9, {0.0, 500.0, 1}},    // down to one tick, then no further
      {1.0, 39.0, 6.0, {10.0, 10.0, 3}},       // 5 -> 10, the first tick moves into the range
      {41.0, 44.0, 1.0e9, {42.0, 2.0, 2}},     // 5 would leave no tick within 41 .. 44
      {0.0, 0.9, 0.35, {0.0, 0.5, 2}},         // 0.1 -> 0.2 -> 0.5
  };
  for (const Case& c : cases) {
    // Names the range and the predicate in any failure message, since one loop checks every case.
    SCOPED_TRACE(std::to_string(c.min) + " .. " + std::to_string(c.max) + " needs " + std::to_string(c.needed_step));
    GsTicks t;
    ASSERT_TRUE(detail::gs_cal_ticks(c.min, c.max, t));
    const GsTicks spread =
        detail::gs_spread_ticks(c.min, c.max, t, [&](const GsTicks& u) { return u.step >= c.needed_step * 0.999; });
    EXPECT_NEAR(spread.first, c.expected.first, 1e-9);
    EXPECT_NEAR(spread.step, c.expected.step, 1e-9);
    EXPECT_EQ(spread.number, c.expected.number);
  }
}

// Checks the status-setting wrapper on float limits. Equal or reversed limits give one status
// code, an infinite maximum gives another, and good ranges must still produce the expected ticks.
TEST(AutomaticTicks, GsCalTicksStatusValues) {
  struct Case {
    float min, max;
    Status status;
  };
  for (const Case& c : {Case{5.0f, 5.0f, 140013}, Case{6.0f, 5.0f, 140013},
                        Case{0.0f, std::numeric_limits<float>::infinity(), 140021}, Case{0.0f, 2048.0f, STATUS_GOOD},
                        Case{0.5f, 0.9f, STATUS_GOOD}}) {
    Status status = STATUS_GOOD;
    ST_DEF_SYSTEM(status);
    // Outputs start at -1 so that a refused range can be shown to leave them unwritten.
    float first = -1.0f, step = -1.0f;
    std::int32_t number = -1;
    GS_CAL_TICKS(c.min, c.max, first, step, number, status);
    EXPECT_EQ(status, c.status) << c.min << " " << c.max;
    // The two good cases are told apart by their maximum: 2048 expects step 200 and 11 ticks.
    if (c.status == STATUS_GOOD && c.max == 2048.0f) {
      EXPECT_EQ(step, 200.0f);
      EXPECT_EQ(number, 11);
    } else if (c.status == STATUS_GOOD) {
      // In 32-bit reals 0.9 - 0.5 is 0.39999998, 7.9999995 steps of 0.05:
      // the small addition still counts the tick at 0.9.
      EXPECT_EQ(step, 0.05f);
      EXPECT_EQ(first, 0.5f);
      EXPECT_EQ(number, 9);
    } else {
      // On refusal the count must still hold the -1 it started with.
      EXPECT_EQ(number, -1);
    }
  }
}

TEST(MinorTicks, PartialIntervalsAtBothEndsGetTheirTicks) {
  // Arguments are min, max, first major, major step, major count and minors per interval. With 9
  // minors between majors 200 apart, the minor spacing is 20, so the first minor tick is at 20.
  const std::vector<double> minor = detail::gs_minor_ticks(0.0, 2048.0, 0.0, 200.0, 11, 9);
  // 10 whole intervals of 9, and 2020 and 2040 after the last major tick.
  EXPECT_EQ(minor.size(), 92u);
  EXPECT_DOUBLE_EQ(minor.front(), 20.0);
  EXPECT_DOUBLE_EQ(minor[minor.size() - 2], 2020.0);
  EXPECT_DOUBLE_EQ(minor.back(), 2040.0);
  // Before the first major tick too: -0.5 .. 999.5 from 0 has none below 0,
  // but 12 .. 30 with ticks from 14 has 12.4 .. 13.6.
  const std::vector<double> before = detail::gs_minor_ticks(12.0, 30.0, 14.0, 2.0, 9, 4);
  EXPECT_DOUBLE_EQ(before.front(), 12.4);
  EXPECT_DOUBLE_EQ(before.back(), 29.6);
}

// The result is the decimals needed to write both first and step, limited by the decimals given.
// 0.25 with step 0.001 would need 3 but the limit is 2, so the result is 2; 0.125 needs 3 and the
// limit of 3 allows it.
TEST(EnumField, DecimalsOfFirstAndStep) {
  struct Case {
    float first, step;
    std::int32_t decimals, needed;
  };
  for (const Case& c : {Case{0.5f, 0.05f, 2, 2}, Case{200.0f, 0.0f, 2, 0}, Case{0.0f, 200.0f, 2, 0},
                        Case{1.2f, 0.2f, 2, 1}, Case{0.25f, 0.001f, 2, 2}, Case{0.125f, 0.5f, 3, 3}}) {
    EXPECT_EQ(detail::gs_enum_field(c.first, c.step, c.decimals), c.needed) << c.first << " " << c.step;
  }
}

// Without automatic decimals each number keeps only its own decimals, so 1 has no point. With a
// fixed field of 0 decimals the point is still written, giving "0.", "1." and "2.".
TEST(AxisNumbers, FormatFlagsChooseStrippedOrKeptPoints) {
  GsEnumStyle stripped;
  stripped.automatic_decimals = false;  // ninth true, tenth false
  EXPECT_EQ(detail::gs_axis_numbers(0.5, 0.5, 3, stripped).texts, (std::vector<std::string>{"0.5", "1", "1.5"}));
  GsEnumStyle kept;
  kept.automatic_field = false;
  kept.decimals = 0;
  EXPECT_EQ(detail::gs_axis_numbers(0.0, 1.0, 3, kept).texts, (std::vector<std::string>{"0.", "1.", "2."}));
}

TEST(ImageArea, HalfAnElementBeyondTheAxisValues) {
  const std::vector<float> centres = {0.5f, 1.5f, 2.5f, 3.5f};
  const std::vector<float> counted = {0.0f, 1.0f, 2.0f};
  // Indices are 1-based: 1 .. 4 on x and 1 .. 3 on y. Centres 0.5 .. 3.5 are one apart, so half an
  // element extends the range to 0 .. 4. Y values 0 .. 2 extend to -0.5 .. 2.5.
  const TgRect a = detail::gs_image_data_range(centres, counted, 1, 1, 4, 3);
  EXPECT_FLOAT_EQ(a.xmin, 0.0f);
  EXPECT_FLOAT_EQ(a.xmax, 4.0f);
  EXPECT_FLOAT_EQ(a.ymin, -0.5f);
  EXPECT_FLOAT_EQ(a.ymax, 2.5f);
  // A region inside the array takes its own first and last axis values.
  const TgRect b = detail::gs_image_data_range(centres, counted, 2, 2, 3, 3);
  EXPECT_FLOAT_EQ(b.xmin, 1.0f);
  EXPECT_FLOAT_EQ(b.xmax, 3.0f);
  EXPECT_FLOAT_EQ(b.ymin, 0.5f);
  EXPECT_FLOAT_EQ(b.ymax, 2.5f);
}

TEST(ImageFit, SquareElementsInsideTheGraphPagePosition) {
  // Rectangles are listed as xmin, ymin, xmax, ymax. This area is a 0.507107 square, so a square
  // image fills it exactly.
  const TgRect portrait{0.1f, 0.392893f, 0.607107f, 0.9f};
  struct Case {
    std::int32_t nx, ny;
    bool keep;
    TgRect fit;
  };
  // The sinogram's height is 0.507107 × 1000 / 2048 = 0.24761, centred on (0.392893 + 0.9) / 2 =
  // 0.646447, so ymin = 0.52264. Without keeping elements square, the whole area is used whatever
  // the shape.
  const Case cases[] = {
      // The 2048 x 1000 sinogram: R = 0.488, full width, height 0.2476 centred on 0.64645.
      {2048, 1000, true, {0.1f, 0.522641f, 0.607107f, 0.770252f}},
      // A tall image keeps the height: width 0.507107 / 2 centred on 0.353553.
      {100, 200, true, {0.226777f, 0.392893f, 0.480330f, 0.9f}},
      {256, 256, true, portrait},
      {2048, 1000, false, portrait},
  };
  for (const Case& c : cases) {
    const TgRect f = detail::gs_fit_image(portrait, c.nx, c.ny, c.keep);
    EXPECT_NEAR(f.xmin, c.fit.xmin, 1e-5) << c.nx << "x" << c.ny;
    EXPECT_NEAR(f.ymin, c.fit.ymin, 1e-5) << c.nx << "x" << c.ny;
    EXPECT_NEAR(f.xmax, c.fit.xmax, 1e-5) << c.nx << "x" << c.ny;
    EXPECT_NEAR(f.ymax, c.fit.ymax, 1e-5) << c.nx << "x" << c.ny;
  }
}

// Only ymin may change. A portrait area already above 0.2 keeps its place. Landscape with a key
// moves from 0.1 up to 0.2, and without a key it stays at 0.1. An area reaching down to 0 keeps
// ymin 0 even with a key.
TEST(ImageFit, TheGraphAreaLeavesRoomForTheKeyOnThePage) {
  const TgRect portrait{0.1f, 0.392893f, 0.607107f, 0.9f};
  const TgRect landscape{0.1f, 0.1f, 0.9f, 0.6071f};
  struct Case {
    TgRect gpp;
    bool key;
    float ymin;
  };
  for (const Case& c : {Case{portrait, true, 0.392893f}, Case{landscape, true, 0.2f}, Case{landscape, false, 0.1f},
                        Case{{0.1f, 0.0f, 0.5f, 0.15f}, true, 0.0f}}) {
    const TgRect a = detail::gs_image_graph_area(c.gpp, c.key);
    EXPECT_FLOAT_EQ(a.ymin, c.ymin) << c.gpp.ymin << " " << c.key;
    EXPECT_FLOAT_EQ(a.xmin, c.gpp.xmin);
    EXPECT_FLOAT_EQ(a.xmax, c.gpp.xmax);
    EXPECT_FLOAT_EQ(a.ymax, c.gpp.ymax);
  }
}

TEST(KeyRange, EqualValuesAreWidened) {
  struct Case {
    float min, max, lo, hi;
  };
  for (const Case& c : {Case{5, 5, 4.5f, 5.5f}, Case{0, 0, -0.1f, 0.1f}, Case{-5, -5, -5.5f, -4.5f},
                        Case{1, 3, 1, 3}}) {
    float lo = 0, hi = 0;
    detail::gs_key_range(c.min, c.max, lo, hi);
    EXPECT_FLOAT_EQ(lo, c.lo) << c.min;
    EXPECT_FLOAT_EQ(hi, c.hi) << c.max;
  }
}

TEST(FiniteRange, InfinitiesAndNansArePassedOver) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The first dimension is 3, so the first row is inf, 2, NaN and the second is -3, 9, -inf.
  const std::vector<float> data = {inf, 2.0f, nan, -3.0f, 9.0f, -inf};  // 3 x 2
  float min = 0, max = 0;
  // Arguments are the leading dimension, the data and then the 1-based corners (ixmin, iymin) ..
  // (ixmax, iymax) of the region. Over the whole array only -3, 2 and 9 are finite.
  ASSERT_TRUE(detail::gs_finite_range(3, data, 1, 1, 3, 2, min, max));
  EXPECT_EQ(min, -3.0f);
  EXPECT_EQ(max, 9.0f);
  ASSERT_TRUE(detail::gs_finite_range(3, data, 1, 1, 2, 1, min, max));  // inf and 2 only
  EXPECT_EQ(min, 2.0f);
  EXPECT_EQ(max, 2.0f);
  // A region with no finite value is refused.
  EXPECT_FALSE(detail::gs_finite_range(3, data, 3, 1, 3, 1, min, max));  // the NaN alone
}

// Colour tables through GS_CAL_COLOURTABLE.
class ColourTable : public test::StatusTest {
 protected:
  // Passes the control count as both the maximum and the number of control colours, and 256 as the
  // table size. The result goes into a fresh 256-entry table whose entries start at zero. The
  // status is the fixture's own.
  std::vector<TgRgb> table(std::vector<TgRgb> control, std::int32_t first, std::int32_t last, std::int32_t levels) {
    std::vector<TgRgb> out(256);
    const auto n = static_cast<std::int32_t>(control.size());
    GS_CAL_COLOURTABLE(n, n, control, first, last, levels, 256, out, status);
    return out;
  }
};

TEST_F(ColourTable, Table4In200LevelsOverIndices9To255) {
  // White to black over indices 9 .. 255, which is 247 entries, in 200 levels spaced 1/199 apart.
  // Index 9 already sits one level below white, at 1 - 1/199 = 0.99497, so 199 distinct greys
  // remain.
  const std::vector<TgRgb> t = table({{1, 1, 1}, {0, 0, 0}}, 9, 255, 200);
  ASSERT_EQ(status, STATUS_GOOD);
  EXPECT_NEAR(t[9].red, 0.99497f, 1e-5);
  EXPECT_EQ(t[9].red, t[9].green);
  EXPECT_EQ(t[9].red, t[9].blue);
  EXPECT_EQ(t[255].red, 0.0f);
  std::set<float> greys;
  for (int i = 9; i <= 255; ++i) {
    greys.insert(t[static_cast<std::size_t>(i)].red);
    if (i > 9) {
      // Neighbours lie on the same level or on the next one down.
      const float step = t[static_cast<std::size_t>(i - 1)].red - t[static_cast<std::size_t>(i)].red;
      EXPECT_GE(step, 0.0f) << i;
      // The 1.5/199 bound allows a step of one level but not two.
      EXPECT_LT(step, 1.5f / 199.0f) << i;
    }
  }
  EXPECT_EQ(greys.size(), 199u);
  // Entries outside FIRST .. LAST are not touched.
  EXPECT_EQ(t[8].red, 0.0f);
  EXPECT_EQ(t[8].green, 0.0f);
}

TEST_F(ColourTable, Table3InTwoLevelsIsBlackThenWhiteFromTheMiddle) {
  // Indices 9 .. 131 are 123 black entries and 132 .. 255 are 124 white ones.
  const std::vector<TgRgb> t = table({{0, 0, 0}, {1, 1, 1}}, 9, 255, 2);
  ASSERT_EQ(status, STATUS_GOOD);
  // n = 247: j < 123.5 black, from j = 124 (index 132) white.
  EXPECT_EQ(t[131].red, 0.0f);
  EXPECT_EQ(t[132].red, 1.0f);
  for (int i = 9; i <= 131; ++i) EXPECT_EQ(t[static_cast<std::size_t>(i)].red, 0.0f) << i;
  for (int i = 132; i <= 255; ++i) EXPECT_EQ(t[static_cast<std::size_t>(i)].red, 1.0f) << i;
}

TEST_F(ColourTable, AsManyLevelsAsIndicesRunSmoothlyThroughTheControlColours) {
  // Six control colours make 5 segments, so one level of 246 moves the colour 5/246 of a component
  // along the path.
  const std::vector<TgRgb> t = table({{1, 0, 1}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, 9, 255, 247);
  ASSERT_EQ(status, STATUS_GOOD);
  // Levels r = round(j 246 / 247) = 1 .. 246 for j = 1 .. 247: every level
  // but the first control colour's own, one shared by the two middle indices,
  // each a small step (at most 5 / 246 of a component) from its neighbour.
  std::set<std::tuple<float, float, float>> colours;
  for (int i = 9; i <= 255; ++i) {
    const TgRgb& c = t[static_cast<std::size_t>(i)];
    colours.insert({c.red, c.green, c.blue});
    if (i == 9) continue;
    const TgRgb& p = t[static_cast<std::size_t>(i - 1)];
    const float step = std::fabs(c.red - p.red) + std::fabs(c.green - p.green) + std::fabs(c.blue - p.blue);
    EXPECT_LE(step, 5.0f / 246.0f + 1e-6f) << i;
    EXPECT_EQ(step == 0.0f, i == 132) << i;
  }
  EXPECT_EQ(colours.size(), 246u);
  // From one level above magenta to red.
  EXPECT_NEAR(t[9].red, 1.0f - 5.0f / 246.0f, 1e-5);
  EXPECT_FLOAT_EQ(t[9].blue, 1.0f);
  EXPECT_FLOAT_EQ(t[255].red, 1.0f);
  EXPECT_FLOAT_EQ(t[255].green, 0.0f);
  EXPECT_FLOAT_EQ(t[255].blue, 0.0f);
}

// Each bad argument must give its own status and leave the table untouched. A maximum of 0 gives
// one code. Control counts of 0, or 3 when the maximum is 2, give another. First after last gives
// another. First or last outside 0 .. 255, or zero levels, give the last.
TEST_F(ColourTable, ChecksInOrder) {
  struct Case {
    std::int32_t max_control, num_control, first, last, levels;
    Status status;
  };
  const std::vector<TgRgb> control = {{0, 0, 0}, {1, 1, 1}};
  for (const Case& c : {Case{0, 1, 9, 255, 10, 140001}, Case{2, 0, 9, 255, 10, 140005}, Case{2, 3, 9, 255, 10, 140005},
                        Case{2, 2, 10, 9, 10, 140013}, Case{2, 2, -1, 9, 10, 140017}, Case{2, 2, 9, 256, 10, 140017},
                        Case{2, 2, 9, 255, 0, 140017}}) {
    ST_DEF_SYSTEM(status);
    // Fills the table with 0.25 so that any write by a refused call shows up at entry 100.
    std::vector<TgRgb> out(256, TgRgb{0.25f, 0.25f, 0.25f});
    GS_CAL_COLOURTABLE(c.max_control, c.num_control, control, c.first, c.last, c.levels, 256, out, status);
    EXPECT_EQ(status, c.status) << c.max_control << " " << c.num_control << " " << c.first << " " << c.last;
    EXPECT_EQ(out[100].red, 0.25f);
  }
  // One level: every entry the first control colour.
  ST_DEF_SYSTEM(status);
  // Resets the status first, because the loop ended on a refusal.
  const std::vector<TgRgb> one = table({{0.2f, 0.4f, 0.6f}, {1, 1, 1}}, 9, 255, 1);
  EXPECT_EQ(status, STATUS_GOOD);
  EXPECT_EQ(one[200].green, 0.4f);
  EXPECT_EQ(one[255].blue, 0.6f);
}

// The data range of x/y graphs.
struct RangeCase {
  const char* name;
  std::vector<float> x, y;
  // Limits as if stored by the user, used where a flag in automatic is false.
  TgRect stored;
  // Flags in xmin, ymin, xmax, ymax order; a true flag takes that limit from the data.
  std::array<bool, 4> automatic;
  TgRect range;
  // The warning lines expected in order, one message line followed by the axis it concerns.
  std::vector<std::string> warnings;
};

class DataRange : public testing::TestWithParam<RangeCase> {};

TEST_P(DataRange, FromTheValuesWithMarginAndMending) {
  const RangeCase& c = GetParam();
  // A single curve covering elements 1 .. the number of values.
  const std::int32_t first[1] = {1};
  const std::int32_t last[1] = {static_cast<std::int32_t>(c.x.size())};
  GsCurves curves;
  curves.maxdat = last[0];
  curves.maxcurves = 1;
  curves.ncurves = 1;
  curves.first = first;
  curves.last = last;
  curves.x = c.x;
  curves.y = c.y;
  const detail::GsDataRange r = detail::gs_data_range(curves, c.stored, c.automatic, false, false);
  EXPECT_FLOAT_EQ(r.range.xmin, c.range.xmin);
  EXPECT_FLOAT_EQ(r.range.ymin, c.range.ymin);
  EXPECT_FLOAT_EQ(r.range.xmax, c.range.xmax);
  EXPECT_FLOAT_EQ(r.range.ymax, c.range.ymax);
  EXPECT_EQ(r.warnings, c.warnings);
}

// X runs 1 .. 1000 and y runs 0 .. 10 evenly. The expected range adds 5% of each span: 0.05 × 999
// = 49.95 on x and 0.05 × 10 = 0.5 on y.
RangeCase thousand_values() {
  RangeCase c{"ColumnOf1000Values", {}, {}, {0, 0, 1, 1}, {true, true, true, true}, {}, {}};
  for (int i = 1; i <= 1000; ++i) {
    c.x.push_back(static_cast<float>(i));
    c.y.push_back(10.0f * static_cast<float>(i - 1) / 999.0f);
  }
  c.range = {1.0f - 49.95f, -0.5f, 1000.0f + 49.95f, 10.5f};
  return c;
}

// Each instance is named by its case's name field, so the test names show which range failed.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataRange,
    testing::Values(thousand_values(),
                    RangeCase{"SingleElement", {0.5f}, {3.0f}, {0, 0, 1, 1}, {true, true, true, true},
                              {0.49f, 2.99f, 0.51f, 3.01f}, {}},
                    RangeCase{"ConstantMillion",
                              {1.0f, 2.0f, 3.0f},
                              {1.0e6f, 1.0e6f, 1.0e6f},
                              {0, 0, 1, 1},
                              {true, true, true, true},
                              {0.9f, 1.0e6f, 3.1f, 1.001e6f},
                              {"WARNING: The minimum data value is greater than the user input maximum",
                               "         Y-value"}},
                    RangeCase{"OnlyXminAutomatic",
                              {10.0f, 15.0f, 20.0f},
                              {0.0f, 1.0f, 2.0f},
                              {0.0f, 0.0f, 0.0f, 5.0f},
                              {true, false, false, false},
                              {9.49f, 0.0f, 9.49f + 1000.0f, 5.0f},
                              {"WARNING: The minimum data value is greater than the user input maximum",
                               "         X-value"}},
                    RangeCase{"OnlyXmaxAutomaticBelowTheStoredMinimum",
                              {-20.0f, -10.0f},
                              {0.0f, 1.0f},
                              {0.0f, 0.0f, 50.0f, 5.0f},
                              {false, false, true, false},
                              {-9.5f + 0.01f - 1000.0f, 0.0f, -9.5f + 0.01f, 5.0f},
                              {"WARNING: The maximum data value is less than the user input minimum",
                               "         X-value"}}),
    [](const testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zef
