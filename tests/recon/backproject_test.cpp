#include "recon/backproject.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <csignal>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "io/interrupts.hpp"
#include "io/status.hpp"
#include "recon/passes.hpp"
#include "recon/threads.hpp"
#include "support/test_support.hpp"

namespace zef {
namespace {

enum class Kernel { linear, nearest, linear_1, nearest_1 };

constexpr Kernel all_kernels[] = {Kernel::linear, Kernel::nearest, Kernel::linear_1, Kernel::nearest_1};

bool is_linear(Kernel k) { return k == Kernel::linear || k == Kernel::linear_1; }
bool is_two_slice(Kernel k) { return k == Kernel::linear || k == Kernel::nearest; }

std::string name_of(Kernel k) {
  switch (k) {
    case Kernel::linear:
      return "ZEF_BACKPROJECT_LINEAR";
    case Kernel::nearest:
      return "ZEF_BACKPROJECT_NEAREST";
    case Kernel::linear_1:
      return "ZEF_BACKPROJECT_1LINEAR";
    case Kernel::nearest_1:
      return "ZEF_BACKPROJECT_1NEAREST";
  }
  return "";
}

// A slice region and its angles (by default the design's 16-bin geometry).
struct Region {
  std::int32_t bins = 16;
  std::int32_t projections = 1;
  std::int32_t start_1 = 1;
  std::int32_t start_2 = 1;
  std::int32_t num_x = 16;
  std::int32_t num_y = 16;
  float axis = 8.0f;
  float start_angle = 0.0f;
  float angle_step = 0.0f;
};

// A region with its limits.
struct Scene : Region {
  std::int32_t y_start = 1;
  std::int32_t y_end = 0;
  std::vector<std::int32_t> x_starts;
  std::vector<std::int32_t> x_ends;

  std::size_t slice_size() const { return static_cast<std::size_t>(num_x) * static_cast<std::size_t>(num_y); }
  std::size_t sinogram_size() const { return static_cast<std::size_t>(bins) * static_cast<std::size_t>(projections); }
  bool inside(std::int32_t x, std::int32_t y) const {
    return y >= y_start && y <= y_end && x >= x_starts[y - 1] && x <= x_ends[y - 1];
  }
};

// REGION with the limits of ZEF_CALCULATE_LIMITS (rows it does not write are empty).
Scene with_limits(const Region& region) {
  Scene s;
  static_cast<Region&>(s) = region;
  s.x_starts.assign(s.num_y, 1);
  s.x_ends.assign(s.num_y, 0);
  Status status = STATUS_GOOD;
  ZEF_CALCULATE_LIMITS(s.bins, s.start_1, s.start_2, s.num_x, s.num_y, s.axis, s.y_start, s.y_end, s.x_starts, s.x_ends,
                       status);
  EXPECT_EQ(status, STATUS_GOOD);
  return s;
}

// Runs KERNEL; a one-slice kernel takes SINO_1 into SLICE_1 and leaves SLICE_2 alone.
void run(Kernel kernel, const Scene& s, std::span<const float> sino_1, std::span<const float> sino_2,
         std::span<float> slice_1, std::span<float> slice_2, Status& status) {
  switch (kernel) {
    case Kernel::linear:
      ZEF_BACKPROJECT_LINEAR(s.bins, s.projections, s.start_1, s.start_2, s.num_x, s.num_y, s.y_start, s.y_end,
                             s.x_starts, s.x_ends, s.start_angle, s.angle_step, s.axis, sino_1, sino_2, slice_1,
                             slice_2, status);
      break;
    case Kernel::nearest:
      ZEF_BACKPROJECT_NEAREST(s.bins, s.projections, s.start_1, s.start_2, s.num_x, s.num_y, s.y_start, s.y_end,
                              s.x_starts, s.x_ends, s.start_angle, s.angle_step, s.axis, sino_1, sino_2, slice_1,
                              slice_2, status);
      break;
    case Kernel::linear_1:
      ZEF_BACKPROJECT_1LINEAR(s.bins, s.projections, s.start_1, s.start_2, s.num_x, s.num_y, s.y_start, s.y_end,
                              s.x_starts, s.x_ends, s.start_angle, s.angle_step, s.axis, sino_1, slice_1, status);
      break;
    case Kernel::nearest_1:
      ZEF_BACKPROJECT_1NEAREST(s.bins, s.projections, s.start_1, s.start_2, s.num_x, s.num_y, s.y_start, s.y_end,
                               s.x_starts, s.x_ends, s.start_angle, s.angle_step, s.axis, sino_1, slice_1, status);
      break;
  }
}

std::vector<float> random_sinogram(const Scene& s, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> sino(s.sinogram_size());
  for (float& v : sino) v = value(random);
  return sino;
}

// A slice full of values no kernel would produce.
std::vector<float> garbage_slice(const Scene& s) { return std::vector<float>(s.slice_size(), -12345.5f); }

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return false;
  return true;
}

// The value of voxel (x, y) straight from the formula in long double: every
// projection's angle start + (i-1) step and position
// A + (X - A - 0.5) c - (Y - A - 0.5) s computed afresh. MAGNITUDE receives
// the sum of the samples' magnitudes.
long double direct(const Scene& s, const std::vector<float>& sino, bool linear, std::int32_t x, std::int32_t y,
                   long double& magnitude) {
  const long double a = s.axis;
  const long double big_x = s.start_1 + x - 1;
  const long double big_y = s.start_2 + y - 1;
  long double sum = 0.0L;
  magnitude = 0.0L;
  for (std::int32_t i = 0; i < s.projections; ++i) {
    const long double theta = static_cast<long double>(s.start_angle) + i * static_cast<long double>(s.angle_step);
    const long double p = a + (big_x - a - 0.5L) * std::cos(theta) - (big_y - a - 0.5L) * std::sin(theta);
    const float* line = sino.data() + static_cast<std::size_t>(i) * s.bins - 1;  // line[k], k from 1
    long double sample = 0.0L;
    if (linear) {
      const auto k = static_cast<std::int64_t>(p + static_cast<long double>(0.50001f));
      const long double f = p - k + 0.5L;
      sample = (1.0L - f) * line[k] + f * line[k + 1];
    } else {
      sample = line[static_cast<std::int64_t>(p + 1.0L)];
    }
    sum += sample;
    magnitude += std::fabs(sample);
  }
  return sum;
}

// The arithmetic of the kernels as plain loops (projections, rows, columns):
// P advanced by one double addition of c per voxel, every update one double
// expression rounded to 32 bits. The kernels must match it bit for bit.
std::vector<float> plain(const Scene& s, const std::vector<float>& sino, bool linear) {
  std::vector<float> slice(s.slice_size(), 0.0f);
  const double a = s.axis;
  double theta = s.start_angle;
  for (std::int32_t i = 0; i < s.projections; ++i) {
    const double c = std::cos(theta);
    const double sn = std::sin(theta);
    const float* line = sino.data() + static_cast<std::size_t>(i) * s.bins - 1;
    for (std::int32_t y = s.y_start; y <= s.y_end; ++y) {
      const std::int32_t x0 = s.x_starts[y - 1];
      const std::int32_t x1 = s.x_ends[y - 1];
      double p = a + (double(s.start_1 + x0 - 1) - a - 0.5) * c - (double(s.start_2 + y - 1) - a - 0.5) * sn;
      for (std::int32_t x = x0; x <= x1; ++x) {
        float& v = slice[static_cast<std::size_t>(y - 1) * s.num_x + (x - 1)];
        if (linear) {
          const auto k = static_cast<std::int32_t>(p + double(0.50001f));
          const double f = p - k + 0.5;
          v = static_cast<float>(double(v) + (1.0 - f) * double(line[k]) + f * double(line[k + 1]));
        } else {
          v = static_cast<float>(double(v) + double(line[static_cast<std::int32_t>(p + 1.0)]));
        }
        p += c;
      }
    }
    theta += double(s.angle_step);
  }
  return slice;
}

// Geometries for the comparisons with random sinograms: full and offset slice
// regions, rows short enough for the remainder loops only and long enough to
// cross the kernels' internal blocks, angles in all four quadrants.
const Region random_cases[] = {
    // bins proj start_1 start_2 nx ny axis start step
    {24, 8, 1, 1, 24, 24, 12.0f, 0.0f, std::numbers::pi_v<float> / 8},
    {37, 7, 5, 3, 20, 30, 17.3f, 0.4f, 0.93f},
    {300, 4, 1, 1, 300, 300, 149.6f, -1.0f, 1.7f},
    {40, 6, 10, 10, 15, 12, 20.2f, 2.0f, -0.61f},
    {40, 5, 33, 18, 8, 6, 20.3f, 0.1f, 1.3f},
};

// A build of the voxel loops and the number of threads that share the rows.
struct Setting {
  BackprojectBuild build;
  int threads;
};

class Backproject : public test::StatusTest, public testing::WithParamInterface<Setting> {
 protected:
  void SetUp() override {
    test::StatusTest::SetUp();
    if (!zef_backproject_use(GetParam().build))
      GTEST_SKIP() << "the processor cannot run the " << zef_backproject_build_name(GetParam().build) << " build";
    zef_set_threads(GetParam().threads);
  }
  void TearDown() override {
    zef_backproject_use(BackprojectBuild::automatic);
    zef_set_threads(1);
  }
};

TEST_P(Backproject, MatchesTheFormulaEvaluatedDirectly) {
  for (const Region& region : random_cases) {
    const Scene s = with_limits(region);
    ASSERT_LE(s.y_start, s.y_end);
    const std::vector<float> sino_1 = random_sinogram(s, 1);
    const std::vector<float> sino_2 = random_sinogram(s, 2);
    for (const Kernel kernel : all_kernels) {
      SCOPED_TRACE(name_of(kernel) + " bins " + std::to_string(s.bins));
      std::vector<float> slice_1 = garbage_slice(s);
      std::vector<float> slice_2 = garbage_slice(s);
      run(kernel, s, sino_1, sino_2, slice_1, slice_2, status);
      ASSERT_EQ(status, STATUS_GOOD);
      int inside = 0;
      for (std::int32_t y = 1; y <= s.num_y; ++y) {
        for (std::int32_t x = 1; x <= s.num_x; ++x) {
          const std::size_t e = static_cast<std::size_t>(y - 1) * s.num_x + (x - 1);
          if (!s.inside(x, y)) {
            ASSERT_EQ(slice_1[e], 0.0f) << x << "," << y;
            if (is_two_slice(kernel)) {
              ASSERT_EQ(slice_2[e], 0.0f) << x << "," << y;
            }
            continue;
          }
          ++inside;
          long double magnitude = 0.0L;
          const long double expected_1 = direct(s, sino_1, is_linear(kernel), x, y, magnitude);
          ASSERT_NEAR(slice_1[e], expected_1, 4 * FLT_EPSILON * magnitude) << x << "," << y;
          if (is_two_slice(kernel)) {
            const long double expected_2 = direct(s, sino_2, is_linear(kernel), x, y, magnitude);
            ASSERT_NEAR(slice_2[e], expected_2, 4 * FLT_EPSILON * magnitude) << x << "," << y;
          }
        }
      }
      EXPECT_GT(inside, 0);
    }
  }
}

TEST_P(Backproject, EqualsThePlainLoopsBitForBit) {
  for (const Region& region : random_cases) {
    const Scene s = with_limits(region);
    const std::vector<float> sino_1 = random_sinogram(s, 3);
    const std::vector<float> sino_2 = random_sinogram(s, 4);
    for (const Kernel kernel : all_kernels) {
      SCOPED_TRACE(name_of(kernel) + " bins " + std::to_string(s.bins));
      std::vector<float> slice_1 = garbage_slice(s);
      std::vector<float> slice_2 = garbage_slice(s);
      run(kernel, s, sino_1, sino_2, slice_1, slice_2, status);
      EXPECT_TRUE(same_bits(slice_1, plain(s, sino_1, is_linear(kernel))));
      if (is_two_slice(kernel)) {
        EXPECT_TRUE(same_bits(slice_2, plain(s, sino_2, is_linear(kernel))));
      }
    }
  }
}

TEST_P(Backproject, TwoSliceKernelsEqualTheirOneSliceTwins) {
  const struct {
    Kernel two;
    Kernel one;
  } pairs[] = {{Kernel::linear, Kernel::linear_1}, {Kernel::nearest, Kernel::nearest_1}};
  for (const Region& region : random_cases) {
    const Scene s = with_limits(region);
    const std::vector<float> sino_a = random_sinogram(s, 5);
    const std::vector<float> sino_b = random_sinogram(s, 6);
    for (const auto& pair : pairs) {
      SCOPED_TRACE(name_of(pair.two) + " bins " + std::to_string(s.bins));
      std::vector<float> one_a = garbage_slice(s);
      std::vector<float> one_b = garbage_slice(s);
      std::vector<float> unused(s.slice_size());
      run(pair.one, s, sino_a, {}, one_a, unused, status);
      run(pair.one, s, sino_b, {}, one_b, unused, status);

      std::vector<float> slice_1 = garbage_slice(s);
      std::vector<float> slice_2 = garbage_slice(s);
      run(pair.two, s, sino_a, sino_b, slice_1, slice_2, status);
      EXPECT_TRUE(same_bits(slice_1, one_a));
      EXPECT_TRUE(same_bits(slice_2, one_b));

      // The same sinogram twice gives two identical slices.
      std::vector<float> twice_1 = garbage_slice(s);
      std::vector<float> twice_2 = garbage_slice(s);
      run(pair.two, s, sino_b, sino_b, twice_1, twice_2, status);
      EXPECT_TRUE(same_bits(twice_1, twice_2));
      EXPECT_TRUE(same_bits(twice_1, one_b));
      EXPECT_EQ(status, STATUS_GOOD);
    }
  }
}

// The design geometry: 16 bins, slice 16 x 16 from voxel (1, 1), one or a few
// projections, each line filled by LINE(i, k) for projection i (0-based) and
// element k. Voxels inside the limits must hold the values of EXPECTED
// (absolute voxel X, Y; linear or nearest), within TOLERANCE.
TEST_P(Backproject, GeometricCases) {
  using LineFill = double (*)(int i, int k);
  using Value = double (*)(const LineFill line, int x, int y);
  const struct {
    const char* name;
    float axis;
    float start_angle;
    float angle_step;
    std::int32_t projections;
    LineFill line;
    Value linear;
    Value nearest;
    double tolerance;
  } cases[] = {
      // Angle 0, A = 8: P = X - 0.5, so k = X and f = 0; line(X) exactly.
      {"angle 0", 8.0f, 0.0f, 0.0f, 1, [](int, int k) { return double(k * k); },
       [](const LineFill line, int x, int) { return line(0, x); },
       [](const LineFill line, int x, int) { return line(0, x); }, 0.0},
      // Angle pi/2, A = 8: P = 16.5 - Y, k = 17 - Y; f is 0 up to the rounding of cos pi/2.
      {"angle pi/2", 8.0f, std::numbers::pi_v<float> / 2, 0.0f, 1, [](int, int k) { return double(k * k); },
       [](const LineFill line, int, int y) { return line(0, 17 - y); },
       [](const LineFill line, int, int y) { return line(0, 17 - y); }, 1e-4},
      // Angle pi, A = 8.125: P = 16.75 - X, a quarter of the way from the centre
      // of element 17 - X to the next (P = 4.75 at X = 12: 0.75 line(5) + 0.25 line(6)).
      {"quarter past a centre", 8.125f, std::numbers::pi_v<float>, 0.0f, 1, [](int, int k) { return double(k * k); },
       [](const LineFill line, int x, int) { return 0.75 * line(0, 17 - x) + 0.25 * line(0, 18 - x); },
       [](const LineFill line, int x, int) { return line(0, 17 - x); }, 1e-4},
      // Angle 1e-5, A = 8: P = X - 0.5 - (Y - 8.5) sin(1e-5) (to 1e-10). In row
      // 9, P + 0.5 falls 5e-6 short of X, but P + 0.50001 does not: k = X and f
      // is slightly negative.
      {"just short of a centre", 8.0f, 1e-5f, 0.0f, 1, [](int, int k) { return k % 2 == 1 ? 1e6 : 0.0; },
       [](const LineFill line, int x, int y) {
         const double p = x - 0.5 - (y - 8.5) * std::sin(double(1e-5f));
         const auto k = static_cast<int>(p + double(0.50001f));
         const double f = p - k + 0.5;
         return (1.0 - f) * line(0, k) + f * line(0, k + 1);
       },
       [](const LineFill line, int x, int) { return line(0, x); }, 0.1},
      // Angle step 0: every line is back-projected at the start angle.
      {"angle step 0", 8.0f, 0.0f, 0.0f, 3, [](int i, int k) { return double((i + 1) * k * k); },
       [](const LineFill line, int x, int) { return line(0, x) + line(1, x) + line(2, x); },
       [](const LineFill line, int x, int) { return line(0, x) + line(1, x) + line(2, x); }, 0.0},
  };
  for (const auto& c : cases) {
    Region region;
    region.axis = c.axis;
    region.start_angle = c.start_angle;
    region.angle_step = c.angle_step;
    region.projections = c.projections;
    const Scene s = with_limits(region);
    ASSERT_LE(s.y_start, s.y_end);
    std::vector<float> sino(s.sinogram_size());
    for (int i = 0; i < s.projections; ++i)
      for (int k = 1; k <= s.bins; ++k) sino[static_cast<std::size_t>(i) * s.bins + (k - 1)] = float(c.line(i, k));
    std::vector<float> negated(sino.size());
    for (std::size_t e = 0; e < sino.size(); ++e) negated[e] = -sino[e];

    for (const Kernel kernel : all_kernels) {
      SCOPED_TRACE(std::string(c.name) + " " + name_of(kernel));
      std::vector<float> slice_1 = garbage_slice(s);
      std::vector<float> slice_2 = garbage_slice(s);
      run(kernel, s, sino, negated, slice_1, slice_2, status);
      for (std::int32_t y = 1; y <= s.num_y; ++y) {
        for (std::int32_t x = 1; x <= s.num_x; ++x) {
          const std::size_t e = static_cast<std::size_t>(y - 1) * s.num_x + (x - 1);
          const double expected = !s.inside(x, y) ? 0.0 : (is_linear(kernel) ? c.linear : c.nearest)(c.line, x, y);
          EXPECT_NEAR(slice_1[e], expected, c.tolerance) << x << "," << y;
          if (is_two_slice(kernel)) {
            EXPECT_NEAR(slice_2[e], -expected, c.tolerance) << x << "," << y;
          }
        }
      }
    }
  }
}

// Limits that select nothing, or leave a row out, whatever the sinogram holds.
TEST_P(Backproject, EmptyLimitsLeaveZeros) {
  const struct {
    const char* name;
    std::int32_t projections;
    std::int32_t y_start;
    std::int32_t y_end;
    std::int32_t empty_row;  // this row gets X_ENDS below X_STARTS (0: none)
  } cases[] = {
      {"Y_END below Y_START", 2, 5, 4, 0},
      {"one row's X_ENDS below its X_STARTS", 2, 3, 5, 4},
      {"no projections", 0, 3, 5, 0},
  };
  for (const auto& c : cases) {
    Scene s;
    s.projections = c.projections;
    s.y_start = c.y_start;
    s.y_end = c.y_end;
    s.x_starts.assign(s.num_y, 6);
    s.x_ends.assign(s.num_y, 9);
    if (c.empty_row > 0) s.x_ends[c.empty_row - 1] = 5;
    const std::vector<float> sino(s.sinogram_size(), 1.0f);
    for (const Kernel kernel : all_kernels) {
      SCOPED_TRACE(std::string(c.name) + " " + name_of(kernel));
      std::vector<float> slice_1 = garbage_slice(s);
      std::vector<float> slice_2 = garbage_slice(s);
      run(kernel, s, sino, sino, slice_1, slice_2, status);
      for (std::int32_t y = 1; y <= s.num_y; ++y) {
        for (std::int32_t x = 1; x <= s.num_x; ++x) {
          const std::size_t e = static_cast<std::size_t>(y - 1) * s.num_x + (x - 1);
          const bool counted = s.projections > 0 && y != c.empty_row && s.inside(x, y);
          const float expected = counted ? float(s.projections) : 0.0f;
          EXPECT_EQ(slice_1[e], expected) << x << "," << y;
          if (is_two_slice(kernel)) {
            EXPECT_EQ(slice_2[e], expected) << x << "," << y;
          }
        }
      }
    }
  }
}

// A sinogram of NaN reaches every voxel inside the limits and none outside.
TEST_P(Backproject, VoxelsOutsideTheLimitsStayZero) {
  for (const Region& region : random_cases) {
    const Scene s = with_limits(region);
    const std::vector<float> sino(s.sinogram_size(), std::numeric_limits<float>::quiet_NaN());
    for (const Kernel kernel : all_kernels) {
      SCOPED_TRACE(name_of(kernel) + " bins " + std::to_string(s.bins));
      std::vector<float> slice_1 = garbage_slice(s);
      std::vector<float> slice_2 = garbage_slice(s);
      run(kernel, s, sino, sino, slice_1, slice_2, status);
      int wrong = 0;
      for (std::int32_t y = 1; y <= s.num_y; ++y) {
        for (std::int32_t x = 1; x <= s.num_x; ++x) {
          const std::size_t e = static_cast<std::size_t>(y - 1) * s.num_x + (x - 1);
          for (const float v : {slice_1[e], is_two_slice(kernel) ? slice_2[e] : slice_1[e]}) {
            const bool ok = s.inside(x, y) ? std::isnan(v) : std::bit_cast<std::uint32_t>(v) == 0u;
            if (!ok) ++wrong;
          }
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST_P(Backproject, BadEntryStatusLeavesTheSlicesAlone) {
  const Scene s = with_limits(Region{});
  const std::vector<float> sino(s.sinogram_size(), 1.0f);
  for (const Kernel kernel : all_kernels) {
    ST_DEF_SYSTEM(status);
    status = ST_MOD_ZEF + ST_OTHER;
    std::vector<float> slice_1(s.slice_size(), 7.0f);
    std::vector<float> slice_2(s.slice_size(), 7.0f);
    run(kernel, s, sino, sino, slice_1, slice_2, status);
    EXPECT_EQ(status, ST_MOD_ZEF + ST_OTHER);
    EXPECT_EQ(st_position(), "Subroutine " + name_of(kernel) +
                                 (kernel == Kernel::linear    ? " V0.7"
                                  : kernel == Kernel::nearest ? " V0.6"
                                                              : " V0.1"));
    EXPECT_EQ(slice_1, std::vector<float>(s.slice_size(), 7.0f)) << name_of(kernel);
    EXPECT_EQ(slice_2, std::vector<float>(s.slice_size(), 7.0f)) << name_of(kernel);
  }
}

TEST_P(Backproject, GoodStatusStaysGoodWithoutPosition) {
  const Scene s = with_limits(Region{});
  const std::vector<float> sino(s.sinogram_size(), 1.0f);
  for (const Kernel kernel : all_kernels) {
    std::vector<float> slice_1(s.slice_size());
    std::vector<float> slice_2(s.slice_size());
    run(kernel, s, sino, sino, slice_1, slice_2, status);
    EXPECT_EQ(status, STATUS_GOOD) << name_of(kernel);
    EXPECT_EQ(st_position(), "") << name_of(kernel);
  }
}

// A SIGINT or SIGTERM caught while a slice is back-projected stops it within
// a fraction of the slice: the groups of rows not yet begun are left undone
// (the program is about to stop). Here the signal is caught before the call,
// in a child process, so that the rest of the tests never see it.
TEST_P(Backproject, ACaughtInterruptLeavesTheRowsNotYetBegun) {
  Region region;
  region.bins = 256;
  // Enough projections that a group of rows takes longer than starting the
  // threads that share them.
  region.projections = 2000;
  region.num_x = region.num_y = 256;
  region.axis = 128.0f;
  region.angle_step = 0.09f;
  const Scene s = with_limits(region);
  const std::vector<float> sino = random_sinogram(s, 7);
  // 0 when every kernel left at least half of the rows undone.
  const auto undone = [&] {
    io_catch_interrupts();
    std::raise(SIGTERM);
    int code = 0;
    for (const Kernel kernel : all_kernels) {
      std::vector<float> slice_1 = garbage_slice(s);
      std::vector<float> slice_2 = garbage_slice(s);
      run(kernel, s, sino, sino, slice_1, slice_2, status);
      // Rows not begun keep their garbage: at least half of them, with up
      // to three threads each finishing the group it had begun.
      std::int64_t untouched = 0;
      for (std::int32_t y = 0; y < s.num_y; ++y)
        untouched += slice_1[std::size_t(y) * std::size_t(s.num_x) + std::size_t(s.num_x / 2)] == -12345.5f;
      if (untouched < s.num_y / 2) code = 1;
    }
    return code;
  };
  EXPECT_EXIT(std::exit(undone()), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Builds, Backproject,
                         testing::Values(Setting{BackprojectBuild::portable, 1}, Setting{BackprojectBuild::avx2, 1},
                                         Setting{BackprojectBuild::avx512, 1}, Setting{BackprojectBuild::portable, 3},
                                         Setting{BackprojectBuild::avx2, 2}, Setting{BackprojectBuild::avx512, 3}),
                         [](const testing::TestParamInfo<Setting>& info) {
                           return std::string(zef_backproject_build_name(info.param.build)) + "_" +
                                  std::to_string(info.param.threads) + "_threads";
                         });

// Random geometries on which every build the processor runs, on one to three
// threads, must give the same slices bit for bit: odd and even line lengths,
// axes anywhere from just inside one edge of the line to just inside the
// other, slice regions that cut the disc, rows long enough to cross the
// buffered blocks, angles that make the position fall along the rows, rise
// along them or stand still, and angle steps that come back to exactly 0 and
// pi (cosine exactly 1 or -1).
TEST(BackprojectBuilds, AgreeBitForBitOnRandomGeometry) {
  std::vector<BackprojectBuild> builds;
  for (const BackprojectBuild build : {BackprojectBuild::portable, BackprojectBuild::avx2, BackprojectBuild::avx512})
    if (zef_backproject_use(build)) builds.push_back(build);
  std::mt19937 random(20240613);
  const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
  const auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int trial = 0; trial < 36; ++trial) {
    Region region;
    region.bins = trial % 3 == 0 ? integer(2, 40) : integer(41, 420) | (trial % 2);  // odd every other time
    region.projections = integer(1, 9);
    const double edge = trial % 4 == 0 ? uniform(0.6, 6.0) : uniform(0.6, 0.5 * region.bins);
    region.axis = float(trial % 8 < 4 ? edge : region.bins - edge);
    region.start_1 = integer(-5, region.bins / 2);
    region.start_2 = integer(-5, region.bins / 2);
    region.num_x = integer(1, region.bins + 8);
    region.num_y = integer(1, region.bins + 8);
    region.start_angle = trial % 5 == 0 ? 0.0f : float(uniform(-7.0, 7.0));
    region.angle_step = trial % 5 == 0 ? std::numbers::pi_v<float> / float(integer(1, 2)) : float(uniform(-2.0, 2.0));
    const Scene s = with_limits(region);
    const std::vector<float> sino_1 = random_sinogram(s, 100 + trial);
    const std::vector<float> sino_2 = random_sinogram(s, 200 + trial);
    for (const Kernel kernel : all_kernels) {
      SCOPED_TRACE("trial " + std::to_string(trial) + " " + name_of(kernel) + " bins " + std::to_string(s.bins) +
                   " axis " + std::to_string(s.axis));
      std::vector<float> first_1, first_2;
      for (const BackprojectBuild build : builds) {
        for (int threads = 1; threads <= 3; ++threads) {
          zef_backproject_use(build);
          zef_set_threads(threads);
          std::vector<float> slice_1 = garbage_slice(s);
          std::vector<float> slice_2 = garbage_slice(s);
          Status status = STATUS_GOOD;
          run(kernel, s, sino_1, sino_2, slice_1, slice_2, status);
          ASSERT_EQ(status, STATUS_GOOD);
          if (first_1.empty()) {
            first_1 = slice_1;
            first_2 = slice_2;
            continue;
          }
          EXPECT_TRUE(same_bits(slice_1, first_1)) << zef_backproject_build_name(build) << ", " << threads << " threads";
          if (is_two_slice(kernel)) {
            EXPECT_TRUE(same_bits(slice_2, first_2))
                << zef_backproject_build_name(build) << ", " << threads << " threads";
          }
        }
      }
    }
  }
  zef_backproject_use(BackprojectBuild::automatic);
  zef_set_threads(1);
}

}  // namespace
}  // namespace zef
