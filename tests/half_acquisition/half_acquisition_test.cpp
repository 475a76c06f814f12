#include "half_acquisition/half_acquisition.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "phantom/phantom.hpp"

namespace zef {
namespace {

// The ellipses of a slice, placed relative to an axis through (A, A).
std::vector<phantom::Ellipse> object_around(double a) {
  return {{a + 10.0, a - 6.0, 70.0, 52.0, 20.0, 0.0, 4.0, 5.0},
          {a - 30.0, a + 12.0, 18.0, 14.0, -30.0, 0.0, 4.0, 3.0},
          {a + 35.0, a + 20.0, 8.0, 8.0, 0.0, 0.0, 4.0, -2.0}};
}

std::vector<float> sinogram(const std::vector<phantom::Ellipse>& objects, int bins, double axis, int projections,
                            double step) {
  std::vector<float> out;
  for (int p = 0; p < projections; ++p)
    for (double v : phantom::projection_line(objects, bins, axis, 7.5, p * step, 2)) out.push_back(float(v));
  return out;
}

struct JoinCase {
  const char* name;
  double axis;
  double tolerance;  // largest difference from the direct sinogram
};

TEST(HalfAcquisition, JoinedSinogramMatchesTheDirectOneOfTheDoubledLine) {
  // Axis positions in the first and the last half of the line; 2A whole
  // (the mirrored bins fall on the joined grid: equal up to rounding) or not
  // (the mirrored line interpolated).
  const JoinCase cases[] = {
      {"first_half_whole", 14.0, 1e-5},
      {"last_half_whole", 113.5, 1e-5},
      {"first_half_fraction", 12.3, 0.03},
      {"last_half_fraction", 101.7, 0.03},
  };
  const int w = 128;
  const int n = 240;
  const double step = 2.0 * std::numbers::pi / n;
  for (const JoinCase& c : cases) {
    HalfAcquisition plan;
    ASSERT_EQ(zef_half_acquisition_plan(w, n, step, c.axis, plan), "") << c.name;
    const auto objects = object_around(c.axis);
    const std::vector<float> scan = sinogram(objects, w, c.axis, n, step);
    std::vector<float> joined(std::size_t(plan.half_turn) * std::size_t(plan.joined_bins()));
    zef_join_half_acquisition(plan, scan, joined);
    // The same slice projected directly onto the joined line: its axis at
    // the joined position, the objects moved with it.
    const double a2 = plan.joined_axis();
    const auto moved = object_around(a2);
    const std::vector<float> direct = sinogram(moved, plan.joined_bins(), a2, plan.half_turn, step);
    double largest = 0.0;
    double peak = 0.0;
    for (std::size_t i = 0; i < direct.size(); ++i) {
      largest = std::max(largest, double(std::abs(joined[i] - direct[i])));
      peak = std::max(peak, double(std::abs(direct[i])));
    }
    EXPECT_EQ(plan.half_turn, 120) << c.name;
    EXPECT_EQ(plan.joined_bins(), w + int(std::ceil(std::abs(w - 2.0 * c.axis) - 1e-9))) << c.name;
    EXPECT_TRUE(largest <= c.tolerance * peak) << c.name << ": " << largest << " of " << peak;
  }
}

TEST(HalfAcquisition, BlendsLinearlyAcrossTheOverlap) {
  // The first half turn all 1, the second all 0: the joined line is 1 where
  // the original line goes on alone, 0 where the mirrored one does, and a
  // straight ramp between them over the bins both cover.
  struct Case {
    double axis;
    bool original_first;  // the original line lies at the end of the joined one
  };
  for (const Case c : {Case{5.0, true}, Case{27.0, false}}) {
    const int w = 32;
    const int n = 8;
    HalfAcquisition plan;
    ASSERT_EQ(zef_half_acquisition_plan(w, n, 2.0 * std::numbers::pi / n, c.axis, plan), "");
    std::vector<float> scan(std::size_t(w) * n, 0.0f);
    std::fill(scan.begin(), scan.begin() + std::ptrdiff_t(w) * (n / 2), 1.0f);
    std::vector<float> joined(std::size_t(plan.joined_bins()) * std::size_t(plan.half_turn));
    zef_join_half_acquisition(plan, scan, joined, 2.0);
    const double a2 = plan.joined_axis();
    const double reach = std::min(c.axis, w - c.axis) - 0.5;  // the overlap's centres: |u| <= reach
    for (int m = 0; m < plan.joined_bins(); ++m) {
      const double u = m + 0.5 - a2;
      double expected = std::clamp((u + reach) / (2.0 * reach), 0.0, 1.0);
      if (!c.original_first) expected = 1.0 - expected;
      EXPECT_NEAR(joined[std::size_t(m)], 2.0 * expected, 1e-6) << "axis " << c.axis << ", bin " << m;
    }
  }
}

TEST(HalfAcquisition, RefusesScansItCannotJoin) {
  HalfAcquisition plan;
  const double degree = std::numbers::pi / 180.0;
  EXPECT_EQ(zef_half_acquisition_plan(128, 180, degree, 12.0, plan),
            "half acquisition needs projections over 360 degrees; these cover 180.00");
  EXPECT_EQ(zef_half_acquisition_plan(128, 360, degree, 0.5, plan),
            "the axis 0.500 must lie inside the line of 128 pixels, at least one pixel from either end, so that "
            "opposite projections overlap");
  EXPECT_EQ(zef_half_acquisition_plan(128, 360, 0.0, 12.0, plan), "the projections must advance by a finite angle");
}

}  // namespace
}  // namespace zef
