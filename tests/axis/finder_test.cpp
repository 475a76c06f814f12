/*
 * Checks the axis finder against sinograms built by make_sinogram, where the true axis is known.
 * Each test turns a Scan into a one-slice SinogramSet, runs find_axis and compares the result with
 * the scan's axis. The parametrised cases require the position within a tolerance and a confidence
 * above 0.2. One test also checks the half-acquisition report for a full turn. The refusal cases
 * require an AxisError with an exact message, and a last test pins the sharpness figure on two
 * short lines.
 */
#include "axis/finder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "axis/axis_support.hpp"

namespace zef::axis {
namespace {

using testing::Scan;
using testing::Values;

// The angle step must match make_sinogram's own step, in radians from a start of 0, or the finder
// would see wrong angles: 180 projections over 180 degrees give pi/180 per line.
SinogramSet set_of(const Scan& s, const std::vector<float>& sinogram) {
  SinogramSet set;
  set.num_bins = s.bins;
  set.num_projections = s.projections;
  set.start_angle = 0.0;
  set.angle_step = s.range_deg / s.projections * std::numbers::pi / 180.0;
  set.slices.push_back(sinogram);
  return set;
}

// An empty range lets the finder choose where to search; the tolerance is in bins.
struct FindCase {
  std::string name;
  Scan scan;
  Method method;
  std::optional<SearchRange> range;
  double tolerance;
};

class Finds : public ::testing::TestWithParam<FindCase> {};

TEST_P(Finds, TheAxisWithinTolerance) {
  const FindCase& c = GetParam();
  const std::vector<float> sinogram = testing::make_sinogram(c.scan);
  // The finder's reported method is printed on failure, so a case that ran under another method
  // shows it.
  const AxisEstimate e = find_axis(set_of(c.scan, sinogram), c.method, c.range);
  EXPECT_TRUE(std::abs(e.position - c.scan.axis) <= c.tolerance)
      << "found " << e.position << " for " << c.scan.axis << " (" << method_name(e.method) << ")";
  EXPECT_TRUE(e.confidence > 0.2) << e.confidence;
}

// The radius keeps the body inside the 128-bin line: for an axis of 84, min(84, 44) * 0.8 = 35.2,
// so the widest ellipse (0.9 r = 31.7) stays clear of the far end.
Scan scan(double axis, Values values = Values::attenuation, double range_deg = 180.0, int projections = 180) {
  Scan s;
  s.axis = axis;
  s.values = values;
  s.range_deg = range_deg;
  s.projections = projections;
  s.radius = std::min(axis, 128.0 - axis) * 0.8;
  return s;
}

Scan off_axis(double axis) {
  Scan s = scan(axis);
  s.radius = 20.0;
  s.object_u = 18.0;
  s.object_v = -10.0;
  return s;
}

// The body's larger half-axis is 0.9 * 80 = 72 bins, more than the 63.7 and 64.3 bins from the
// axis to either end.
Scan wide(double axis) {
  Scan s = scan(axis);
  s.radius = 80.0;  // the body reaches beyond both ends of the line
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Axes, Finds,
    ::testing::Values(
        FindCase{"vo_centre", scan(64.0), Method::vo, std::nullopt, 0.1},
        FindCase{"vo_quarter", scan(64.25), Method::vo, std::nullopt, 0.1},
        FindCase{"vo_minus_3_7", scan(60.3), Method::vo, std::nullopt, 0.1},
        FindCase{"vo_plus_20", scan(84.0), Method::vo, std::nullopt, 0.1},
        FindCase{"vo_off_axis_object", off_axis(66.6), Method::vo, std::nullopt, 0.1},
        FindCase{"vo_object_wider_than_line", wide(63.7), Method::vo, std::nullopt, 0.1},
        FindCase{"vo_noise", scan(62.3, Values::noisy), Method::vo, std::nullopt, 0.25},
        FindCase{"vo_no_logarithm", scan(65.4, Values::transmission), Method::vo, std::nullopt, 0.1},
        FindCase{"vo_full_turn", scan(61.1, Values::attenuation, 360.0, 360), Method::vo, std::nullopt, 0.1},
        FindCase{"vo_given_range", scan(70.8), Method::vo, SearchRange{66.0, 76.0}, 0.1},
        FindCase{"pair_full_turn", scan(66.3, Values::attenuation, 360.0, 360), Method::pair, std::nullopt, 0.1},
        FindCase{"pair_no_logarithm", scan(63.1, Values::transmission, 360.0, 360), Method::pair, std::nullopt, 0.1},
        FindCase{"pair_noise", scan(59.6, Values::noisy, 360.0, 360), Method::pair, std::nullopt, 0.25},
        FindCase{"pair_181_projections", scan(64.5, Values::attenuation, 181.0, 181), Method::pair, std::nullopt,
                 0.1}),
    [](const ::testing::TestParamInfo<FindCase>& info) { return info.param.name; });

// With the axis at 14.3, opposite projections overlap over 2 * 14.3 = 28.6 bins, and the edge of
// -1 goes with the axis lying near bin 0.
TEST(FullTurn, AxisNearAnEdgeIsReportedAsSuch) {
  Scan s = scan(14.3, Values::attenuation, 360.0, 360);
  s.radius = 100.0;  // the half-acquired object reaches the far end of the line
  s.object_u = 0.0;
  const std::vector<float> sinogram = testing::make_sinogram(s);
  const AxisEstimate e = find_axis(set_of(s, sinogram), Method::vo, std::nullopt);
  EXPECT_TRUE(std::abs(e.position - 14.3) <= 0.1) << e.position;
  EXPECT_TRUE(e.full_turn);
  EXPECT_EQ(e.edge, -1);
  EXPECT_NEAR(e.overlap, 28.6, 0.2);
}

struct RefusalCase {
  std::string name;
  Scan scan;
  Method method;
  std::optional<SearchRange> range;
  std::string message;
};

class Refuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refuses, WithOneClearLine) {
  const RefusalCase& c = GetParam();
  const std::vector<float> sinogram = testing::make_sinogram(c.scan);
  // Only AxisError is caught, so a return without a throw fails, and any other exception escapes
  // the test and fails it too.
  try {
    find_axis(set_of(c.scan, sinogram), c.method, c.range);
    FAIL() << "no error";
  } catch (const AxisError& error) {
    EXPECT_EQ(std::string(error.what()), c.message);
  }
}

// 180 projections over 180 degrees end at 179 degrees, so no pair exists. An axis at 75 searched
// in 55 to 70 makes the best position land on the range's upper end.
INSTANTIATE_TEST_SUITE_P(
    BadInput, Refuses,
    ::testing::Values(
        RefusalCase{"less_than_180_degrees", scan(64.0, Values::attenuation, 150.0, 150), Method::vo, std::nullopt,
                    "the projections cover 150.00 degrees: finding the axis needs at least 180"},
        RefusalCase{"no_projection_near_180_for_pair", scan(64.0), Method::pair, std::nullopt,
                    "no projection lies 180 degrees (within half an angle step) after another: PAIR needs a scan "
                    "of more than 180 degrees"},
        RefusalCase{"range_outside_the_line", scan(64.0), Method::vo, SearchRange{100.0, 140.0},
                    "the search range 100.00 to 140.00 does not lie inside the line of 128 bins (0 to 128)"},
        RefusalCase{"range_inverted", scan(64.0), Method::vo, SearchRange{70.0, 60.0},
                    "the search range 70.00 to 60.00 is empty: give the lower position first"},
        RefusalCase{"axis_outside_the_range", scan(75.0), Method::vo, SearchRange{55.0, 70.0},
                    "the best axis position 70.00 lies at the edge of the search range 55.00 to 70.00: the axis "
                    "may lie outside it; search a wider range (-RANGE a b)"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// Both lines have an absolute sum of 4. The expected figures equal the positive sum over it: 4/4
// for the clean line and 3/4 once a value of -1 appears.
TEST(Sharpness, NegativeMassLowersTheFigure) {
  const std::vector<float> clean = {0.0f, 1.0f, 2.0f, 1.0f};
  const std::vector<float> arcs = {-1.0f, 1.0f, 2.0f, 0.0f};
  EXPECT_DOUBLE_EQ(sharpness(clean), 1.0);
  EXPECT_DOUBLE_EQ(sharpness(arcs), 0.75);
}

}  // namespace
}  // namespace zef::axis
