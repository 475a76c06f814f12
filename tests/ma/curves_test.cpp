/*
 * Tests the curve helpers against tables of worked cases: the power of ten below a number, the
 * slope between two points, the slope at the middle of three points, cubic evaluation, and the
 * cubic through two points with given slopes. Each table row is traced in its own scope so a
 * failure names its case. The cubic-spline tests use the status fixture to check the returned
 * status, the recorded position, the OK flag and that every coefficient stays untouched when no
 * cubic is found. The spline results are also fed back through MA_CUBIC to confirm both end
 * points.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "io/status.hpp"
#include "ma/curves.hpp"
#include "ma/ranges.hpp"
#include "support/test_support.hpp"

namespace zef {
namespace {

using test::StatusTest;

// Infinite inputs serve the cases with no decade and the cubics with missing terms.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kInfF = std::numeric_limits<float>::infinity();

// ---------------------------------------------------------------------------
// Power of ten.

TEST(Dmultiplier, WorkedValues) {
  struct Case {
    double x, power;
  };
  const Case cases[] = {
      {0.05, 0.01},    {250.0, 100.0},  {-2500.0, 1000.0}, {9.99, 1.0},  {1.0, 1.0},     {-1.0, 1.0},
      {10.0, 10.0},    {0.999, 0.1},    {0.001, 0.001},    {0.009, 0.001}, {204.8, 100.0}, {12000.0, 10000.0},
      {1e-7, 1e-7},    {3.5e-12, 1e-12}, {1e300, 1e300},   {1.7e308, 1e308}, {2.5e-310, 1e-310},
  };
  // Equality is exact, so 0.999 must give precisely the double nearest 0.1, and a negative x must
  // give a positive power.
  for (const Case& c : cases) EXPECT_EQ(MA_DMULTIPLIER(c.x), c.power) << "x = " << c.x;
}

TEST(Dmultiplier, EveryDecadeFromItsPowerToJustBelowTheNext) {
  // Both 1e k and 1e(k+1) stay finite normal doubles over this range: 1e308 is still finite, and
  // 1e-300 is above the smallest normal double.
  for (int k = -300; k <= 307; ++k) {
    // Parsing the decimal text yields the same nearest double as a literal, which keeps the exact
    // comparisons fair.
    const double power = std::stod("1e" + std::to_string(k));
    const double next = std::stod("1e" + std::to_string(k + 1));
    SCOPED_TRACE("k = " + std::to_string(k));
    EXPECT_EQ(MA_DMULTIPLIER(power), power);
    EXPECT_EQ(MA_DMULTIPLIER(-power), power);
    EXPECT_EQ(MA_DMULTIPLIER(5.0 * power), power);
    // This is the largest double below the next power, so, for example, the value just under 10
    // must still give 1 and not 10.
    EXPECT_EQ(MA_DMULTIPLIER(std::nextafter(next, 0.0)), power);
  }
}

TEST(Dmultiplier, NumbersWithoutAPowerOfTenGiveOne) {
  const double cases[] = {0.0, -0.0, kInf, -kInf, std::numeric_limits<double>::quiet_NaN()};
  // Zero of either sign, the infinities and NaN have no decade, so each of them yields 1.
  for (const double x : cases) EXPECT_EQ(MA_DMULTIPLIER(x), 1.0) << "x = " << x;
  // Below 1.0E-323 the power is not a double; the result is still positive.
  EXPECT_EQ(MA_DMULTIPLIER(std::numeric_limits<double>::denorm_min()),
            std::numeric_limits<double>::denorm_min());
}

// ---------------------------------------------------------------------------
// Slopes.

TEST(Grad, Slopes) {
  struct Case {
    float x1, y1, x2, y2, slope;
  };
  // Reversing the points leaves the slope unchanged. A vertical pair takes the sign of its rise:
  // (1, 1) to (1, 2) gives +MA_EMPTY_RANGE.
  const Case cases[] = {
      {0.0f, 0.0f, 2.0f, 1.0f, 0.5f},
      {2.0f, 1.0f, 0.0f, 0.0f, 0.5f},
      {0.0f, 0.0f, 1.0f, -3.0f, -3.0f},
      {-1.0f, 5.0f, 3.0f, 5.0f, 0.0f},
      {1.0f, 1.0f, 1.0f, 2.0f, MA_EMPTY_RANGE},
      {1.0f, 2.0f, 1.0f, 1.0f, -MA_EMPTY_RANGE},
      {1.0f, 1.0f, 1.0f, 1.0f, 0.0f},
      // Closer than 1.0E-30: vertical, or the difference itself when level.
      {0.0f, 0.0f, 1e-31f, 1.0f, MA_EMPTY_RANGE},
      {0.0f, 0.0f, 1e-31f, 0.0f, 1e-31f},
      {0.0f, 0.0f, -1e-31f, 0.0f, -1e-31f},
      // Just above 1.0E-30 apart: a real slope.
      {0.0f, 0.0f, 1.1e-30f, 1.1e-30f, 1.0f},
      // Steeper than 1.7E+38: limited to it, never infinite.
      {0.0f, 0.0f, 1e-20f, 1e30f, MA_EMPTY_RANGE},
      {0.0f, 0.0f, 1e-20f, -1e30f, -MA_EMPTY_RANGE},
      {0.0f, -3e38f, 1.0f, 3e38f, MA_EMPTY_RANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.x1 << ", " << c.y1 << ") to (" << c.x2 << ", " << c.y2 << ")");
    // Because the comparison is exact, a limited slope must equal MA_EMPTY_RANGE itself.
    EXPECT_EQ(MA_GRAD(c.x1, c.y1, c.x2, c.y2), c.slope);
  }
}

TEST(Differ, SlopeAtTheMiddlePoint) {
  struct Case {
    const char* name;
    float x1, y1, x2, y2, x3, y3;
    double slope;
  };
  // Q = P2 + L1 (P3 - P2) / L2, with L1 = |P2 - P1| and L2 = |P3 - P2|. In the worked example L1 =
  // sqrt 2 and L2 = 2, so Q = (1, 1) + sqrt 2 (2, 0) / 2.
  const Case cases[] = {
      // The chord from (0, 0) to (1 + sqrt 2, 1).
      {"worked example", 0, 0, 1, 1, 3, 1, 1.0 / (1.0 + std::sqrt(2.0))},
      {"collinear", 0, 0, 1, 2, 3, 6, 2.0},
      {"top of a parabola", -1, 1, 0, 0, 1, 1, 0.0},
      // L1 = 5, L2 = 10: Q = (3, 4) + 5 (6, 8) / 10 = (6, 8), chord from (0, 0).
      {"unequal spacing", 0, 0, 3, 4, 9, 12, 8.0 / 6.0},
      // L1 = 1, L2 = 2: Q = (1, 0) + (0, 1), chord from (0, 0) to (1, 1).
      {"right angle", 0, 0, 1, 0, 1, 2, 1.0},
      {"vertical", 0, 0, 0, 1, 0, 3, MA_EMPTY_RANGE},
      {"first two coincident", 1, 1, 1, 1, 3, 2, 0.5},
      {"last two coincident", 0, 0, 2, 1, 2, 1, 0.5},
      // Q falls back on point 1: a level chord of no length.
      {"outer two coincident", 0, 0, 2, 1, 0, 0, 0.0},
      {"all three coincident", 4, 4, 4, 4, 4, 4, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The tolerance is relative (1e-6 of the slope) above a slope of 1 and absolute below it, so
    // an expected 0 still gets room.
    EXPECT_NEAR(MA_DIFFER(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3), c.slope, 1e-6 * std::max(1.0, std::abs(c.slope)));
  }
}

// ---------------------------------------------------------------------------
// Cubics.

TEST(Cubic, Values) {
  struct Case {
    float a, b, c, d, x, y;
  };
  // First row: 2 * 3.375 + 3 * 2.25 + 4 * 1.5 + 5 = 24.5.
  const Case cases[] = {
      {2, 3, 4, 5, 1.5f, 24.5f},
      {2, 3, 4, 5, 0, 5},
      {2, 3, 4, 5, -1, 2},
      {1, 0, 0, 0, 2, 8},
      {-1, 0, 0, 0, 2, -8},
      {0, 1, 0, 0, -3, 9},
      {0, 0, 4, 5, 2, 13},
      // Missing terms stay missing at an infinite X: no 0 * infinity.
      {0, 0, 4, 5, kInfF, kInfF},
      {0, 0, -4, 5, kInfF, -kInfF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << " x^3 + " << c.b << " x^2 + " << c.c << " x + " << c.d << " at "
                                      << c.x);
    EXPECT_EQ(MA_CUBIC(c.a, c.b, c.c, c.d, c.x), c.y);
  }
}

// Double-precision reference cubic, with its value and its derivative 3a x^2 + 2b x + c both in
// Horner form.
struct Poly {
  double a, b, c, d;
  double y(double x) const { return ((a * x + b) * x + c) * x + d; }
  double slope(double x) const { return (3.0 * a * x + 2.0 * b) * x + c; }
};

using Cubspline = StatusTest;

TEST_F(Cubspline, RecoversTheCubicThroughTwoPoints) {
  struct Case {
    const char* name;
    Poly p;
    float x1, x2;
  };
  // The reversed-points case checks that the order of X1 and X2 does not change the coefficients.
  const Case cases[] = {
      {"full cubic", {1, -2, 3, 4}, 0.0f, 1.0f},
      {"full cubic, points reversed", {1, -2, 3, 4}, 1.0f, 0.0f},
      {"worked cubic", {2, 3, 4, 5}, -1.0f, 2.0f},
      {"falling cubic", {-0.5, 0.25, -1, 2}, -2.0f, 3.0f},
      {"parabola", {0, 1, 0, 0}, 1.0f, 2.0f},
      {"line", {0, 0, 2, 1}, -4.0f, 4.0f},
      {"constant", {0, 0, 0, 7}, 3.0f, 5.0f},
      {"away from the origin", {0.001, -0.5, 2, 10}, 100.0f, 110.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ST_DEF_SYSTEM(status);
    // Values and slopes are rounded to float because the routine takes floats.
    const auto y1 = static_cast<float>(c.p.y(c.x1));
    const auto y2 = static_cast<float>(c.p.y(c.x2));
    const auto g1 = static_cast<float>(c.p.slope(c.x1));
    const auto g2 = static_cast<float>(c.p.slope(c.x2));
    bool ok = false;
    // The 99 sentinels make any coefficient the routine failed to write show up as a mismatch.
    float a = 99, b = 99, cc = 99, d = 99;
    MA_CUBSPLINE(c.x1, y1, g1, c.x2, y2, g2, ok, a, b, cc, d, status);
    ASSERT_EQ(status, STATUS_GOOD);
    ASSERT_TRUE(ok);
    // Tolerances scaled to the terms each coefficient carries over the span.
    const double span = std::max(std::abs(double{c.x1}), std::abs(double{c.x2}));
    // For the worked cubic the span is 2, y(2) = 41 and the slope is 40, so tol = 1e-5 (41 + 40 *
    // 2) = 1.21e-3. A is then allowed 1.21e-3 / 8 + 1e-6.
    const double tol = 1e-5 * std::max(1.0, std::abs(c.p.y(span)) + std::abs(c.p.slope(span)) * span);
    // The 1e-30 keeps the divisor nonzero should the span be 0.
    EXPECT_NEAR(a, c.p.a, tol / (span * span * span + 1e-30) + 1e-6);
    EXPECT_NEAR(b, c.p.b, tol / (span * span + 1e-30) + 1e-6);
    EXPECT_NEAR(cc, c.p.c, tol / (span + 1e-30) + 1e-6);
    EXPECT_NEAR(d, c.p.d, tol);
    // And the curve passes through both points with their slopes.
    EXPECT_NEAR(MA_CUBIC(a, b, cc, d, c.x1), y1, tol);
    EXPECT_NEAR(MA_CUBIC(a, b, cc, d, c.x2), y2, tol);
  }
}

TEST_F(Cubspline, NoCubicLeavesTheCoefficientsAlone) {
  struct Case {
    const char* name;
    float x1, y1, g1, x2, y2, g2;
    Status status;  // STATUS_GOOD: OK becomes false
  };
  const Case cases[] = {
      {"the same x", 2, 1, 0, 2, 3, 1, ST_MOD_MA + ST_RELATION_DIM1},
      {"x closer than 1.0E-30", 0, 1, 0, 1e-31f, 3, 1, ST_MOD_MA + ST_RELATION_DIM1},
      // 1.0E-20 apart: the elimination's divisor -dx^2 is below 1.0E-30.
      {"x 1.0E-20 apart", 1e-20f, 1, 0, 2e-20f, 3, 1, STATUS_GOOD},
      // 1.0E-14 apart with opposite slopes of 1.0E+30: A would be near 1.0E+58.
      {"coefficients beyond 32-bit reals", 0, 0, 1e30f, 1e-14f, 0, -1e30f, STATUS_GOOD},
      {"not a number", 0, std::numeric_limits<float>::quiet_NaN(), 0, 1, 0, 0, STATUS_GOOD},
  };
  for (const Case& c : cases) {
    // Running with OK both true and false shows the two outcomes: a reported error leaves OK as it
    // was, while a quiet failure writes false.
    for (const bool ok_before : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", OK " << ok_before << " before");
      ST_DEF_SYSTEM(status);
      bool ok = ok_before;
      float a = 99, b = 98, cc = 97, d = 96;
      MA_CUBSPLINE(c.x1, c.y1, c.g1, c.x2, c.y2, c.g2, ok, a, b, cc, d, status);
      EXPECT_EQ(status, c.status);
      if (c.status == STATUS_GOOD) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(st_position(), "");
      } else {
        EXPECT_EQ(ok, ok_before);
        EXPECT_EQ(st_position(), "Subroutine MA_CUBSPLINE V0.1");
      }
      // In every failing case, all four coefficients keep their sentinels.
      EXPECT_EQ(a, 99);
      EXPECT_EQ(b, 98);
      EXPECT_EQ(cc, 97);
      EXPECT_EQ(d, 96);
    }
  }
}

TEST_F(Cubspline, EntryWithABadStatusRecordsThePositionAndDoesNothing) {
  // Any status other than good on entry makes the routine record its position and do nothing else.
  status = ST_MOD_TG + 17;
  bool ok = false;
  float a = 99, b = 98, cc = 97, d = 96;
  MA_CUBSPLINE(0, 0, 1, 1, 1, 1, ok, a, b, cc, d, status);
  EXPECT_EQ(status, ST_MOD_TG + 17);
  EXPECT_EQ(st_position(), "Subroutine MA_CUBSPLINE V0.1");
  // OK started false, so this checks that it was not set.
  EXPECT_FALSE(ok);
  EXPECT_EQ(a, 99);
  EXPECT_EQ(b, 98);
  EXPECT_EQ(cc, 97);
  EXPECT_EQ(d, 96);
}

}  // namespace
}  // namespace zef
