// Filtering of sinogram lines, oversampling, the transform length, the ramp
// filters and the reconstructable disc; and a quantitative check of the whole
// chain on analytic sinograms of a uniform disc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "recon/angles.hpp"
#include "recon/backproject.hpp"
#include "recon/filtering.hpp"
#include "recon/fourier.hpp"
#include "recon/passes.hpp"
#include "recon/threads.hpp"
#include "support/test_support.hpp"

namespace zef {
namespace {

using Filtering = test::StatusTest;

std::vector<float> twiddles_for(std::int32_t fft_length, Status& status) {
  std::vector<float> twiddles(2 * std::size_t(fft_length));
  ZEF_EXPNT(2 * fft_length, 2 * fft_length, 8, twiddles, status);
  return twiddles;
}

std::vector<float> design_ramp(std::int32_t fft_length) {
  std::vector<float> filter(std::size_t(fft_length), -1.0f);
  zef_design_ramp(fft_length, filter);
  return filter;
}

TEST_F(Filtering, TransformLengthIsThePowerOfTwoCoveringTwiceTheLine) {
  const struct {
    int bins, length;
  } cases[] = {{2, 4}, {3, 8}, {4, 8}, {5, 16}, {12, 32}, {1024, 2048}, {1025, 4096}, {8192, 16384}, {8193, 16384},
               {8194, 32768}};
  for (const auto& c : cases) EXPECT_EQ(zef_fft_length(c.bins), c.length) << c.bins << " bins";
}

TEST_F(Filtering, DesignRampIsTwoKOverLSquaredWithNothingAtZeroFrequency) {
  const std::vector<float> filter = design_ramp(16);
  EXPECT_EQ(filter[0], 0.0f);
  EXPECT_FLOAT_EQ(filter[1], 1.0f / 16.0f);
  for (int k = 1; k < 8; ++k) {
    EXPECT_FLOAT_EQ(filter[std::size_t(2 * k)], 2.0f * float(k) / 256.0f) << k;
    EXPECT_EQ(filter[std::size_t(2 * k + 1)], 0.0f);
  }
}

TEST_F(Filtering, FilteredLinesOfTheWorkedExamples) {
  const struct {
    int bins;
    std::vector<float> line, filtered;
  } cases[] = {
      {8, {0, 0, 1, 0, 0, 0, 0, 0}, {0, -0.2053f, 0.5f, -0.2053f, 0, -0.0253f, 0, -0.0113f}},
      {4, {1, 1, 1, 1}, {0.25f, 0.0732f, 0.0732f, 0.25f}},
  };
  for (const auto& c : cases) {
    const std::int32_t length = zef_fft_length(c.bins);
    const auto twiddles = twiddles_for(length, status);
    const auto filter = design_ramp(length);
    std::vector<float> work(std::size_t(length), 99.0f);
    zef_filter_line(c.bins, 2 * length, twiddles, length, filter, c.line, work, status);
    ASSERT_EQ(status, STATUS_GOOD);
    for (int b = 0; b < c.bins; ++b) EXPECT_NEAR(work[std::size_t(b)], c.filtered[std::size_t(b)], 5e-5) << b;
  }
}

TEST_F(Filtering, OversampledLinesInterpolateBetweenElements) {
  const struct {
    int factor;
    std::vector<float> line, fine;
  } cases[] = {
      {2, {1, 3, 5}, {1, 2, 3, 4, 5, 5}},
      {3, {0, 3}, {0, 1, 2, 3, 3, 3}},
      {4, {8}, {8, 8, 8, 8}},
  };
  for (const auto& c : cases) {
    std::vector<float> fine(c.fine.size(), -1.0f);
    zef_oversample_line(int(c.line.size()), c.factor, c.line, fine);
    EXPECT_EQ(fine, c.fine) << "factor " << c.factor;
  }
}

// The spatial-kernel ramp against its spectrum evaluated in double.
TEST_F(Filtering, SpatialKernelRampIsTheSpectrumOfTheBandLimitedKernel) {
  for (std::int32_t length : {8, 64, 2048}) {
    const auto twiddles = twiddles_for(length, status);
    std::vector<float> filter(std::size_t(length), -1.0f);
    zef_ramlak_ramp(length, twiddles, filter, status);
    ASSERT_EQ(status, STATUS_GOOD);
    const double pi2 = std::numbers::pi * std::numbers::pi;
    const auto spectrum = [&](int k) {
      double sum = 0.25;
      for (int n = 1; n < length / 2; n += 2)
        sum += 2.0 * (-1.0 / (pi2 * n * n)) * std::cos(2.0 * std::numbers::pi * n * k / length);
      return sum;
    };
    const double scale = 2.0 / length;
    EXPECT_NEAR(filter[0], spectrum(0) * scale, 1e-6 * scale);
    EXPECT_GT(filter[0], 0.0f) << "no hole at zero frequency";
    EXPECT_NEAR(filter[1], spectrum(length / 2) * scale, 1e-6 * scale);
    for (int k = 1; k < length / 2; ++k) {
      EXPECT_NEAR(filter[std::size_t(2 * k)], spectrum(k) * scale, 1e-6 * scale) << k;
      EXPECT_EQ(filter[std::size_t(2 * k + 1)], 0.0f);
    }
    // Close to the design ramp away from zero frequency.
    EXPECT_NEAR(filter[std::size_t(length / 2)], 2.0 * (length / 4) / (double(length) * length), 0.05 * scale);
  }
}

struct LimitsCase {
  int bins, x0, y0, nx, ny;
  float axis;
  int y_start, y_end;
  std::vector<std::pair<int, int>> columns;  // rows y_start..y_end
};

TEST_F(Filtering, ReconstructableDiscOfTheWorkedExamples) {
  const LimitsCase cases[] = {
      {16, 1, 1, 16, 16, 8.0f, 2, 13,
       {{6, 9}, {4, 11}, {4, 11}, {3, 12}, {2, 13}, {2, 13}, {2, 13}, {2, 13}, {2, 13}, {2, 13}, {3, 12}, {4, 11}}},
      {12, 2, 2, 10, 10, 6.3f, 2, 8, {{3, 6}, {2, 7}, {2, 8}, {2, 8}, {2, 8}, {2, 8}, {2, 8}}},
      {12, 1, 1, 12, 12, 0.4f, 2, -2, {}},
      {12, 1, 1, 12, 12, 11.6f, 13, 9, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bins << " bins, axis " << c.axis);
    std::vector<std::int32_t> starts(std::size_t(c.ny), -99), ends(std::size_t(c.ny), -99);
    std::int32_t y_start = 0, y_end = 0;
    ZEF_CALCULATE_LIMITS(c.bins, c.x0, c.y0, c.nx, c.ny, c.axis, y_start, y_end, starts, ends, status);
    EXPECT_EQ(y_start, c.y_start);
    EXPECT_EQ(y_end, c.y_end);
    for (int y = c.y_start; y <= c.y_end; ++y) {
      EXPECT_EQ(starts[std::size_t(y - 1)], c.columns[std::size_t(y - c.y_start)].first) << "row " << y;
      EXPECT_EQ(ends[std::size_t(y - 1)], c.columns[std::size_t(y - c.y_start)].second) << "row " << y;
    }
  }
}

// The index safety the kernels rely on: every voxel inside the limits projects
// between 0.501 and NUM_BINS - 0.501 at every angle.
TEST_F(Filtering, EveryVoxelInsideTheLimitsProjectsInsideTheLine) {
  const int bins = 64;
  for (float axis = 0.25f; axis < float(bins); axis += 0.8125f) {
    for (int x0 : {-5, 1, 20}) {
      const int y0 = 30 - x0;
      const int n = 70;
      std::vector<std::int32_t> starts(n), ends(n);
      std::int32_t y_start = 0, y_end = 0;
      ZEF_CALCULATE_LIMITS(bins, x0, y0, n, n, axis, y_start, y_end, starts, ends, status);
      for (int y = y_start; y <= y_end; ++y)
        for (int x = starts[std::size_t(y - 1)]; x <= ends[std::size_t(y - 1)]; ++x) {
          ASSERT_GE(x, 1);
          ASSERT_LE(x, n);
          const double vx = x0 + x - 1 - 0.5, vy = y0 + y - 1 - 0.5;
          for (int i = 0; i < 360; ++i) {
            const double theta = i * std::numbers::pi / 180.0;
            const double p = axis + (vx - axis) * std::cos(theta) - (vy - axis) * std::sin(theta);
            ASSERT_GE(p, 0.501 - 1e-9) << "axis " << axis << " voxel " << x << "," << y;
            ASSERT_LE(p, bins - 0.501 + 1e-9) << "axis " << axis << " voxel " << x << "," << y;
          }
        }
    }
  }
}

// A small run of every path: limits, filter, twiddles and lines for the
// reconstruction routines.
struct Chain {
  std::int32_t bins, projections, n, length;
  float axis, start = 0.0f, step;
  std::vector<float> twiddles, filter;
  std::vector<std::int32_t> starts, ends;
  std::int32_t y_start = 0, y_end = 0;
  std::vector<float> work, work_2;

  Chain(std::int32_t bins_, std::int32_t projections_, std::int32_t n_, float axis_, FilterType type,
        Status& status)
      : bins(bins_), projections(projections_), n(n_), length(zef_fft_length(bins_)), axis(axis_),
        step(float(std::numbers::pi / projections_)), twiddles(twiddles_for(length, status)),
        filter(std::size_t(length)), starts(std::size_t(n)), ends(std::size_t(n)), work(std::size_t(length)),
        work_2(std::size_t(length)) {
    if (type == FilterType::ramlak)
      zef_ramlak_ramp(length, twiddles, filter, status);
    else
      zef_design_ramp(length, filter);
    ZEF_CALCULATE_LIMITS(bins, 1, 1, n, n, axis, y_start, y_end, starts, ends, status);
  }

  // Reconstructs one or two slices with OVERSAMPLING_FACTOR F.
  void run(int f, bool two, std::vector<float> sino_1, std::vector<float> sino_2, std::vector<float>& slice_1,
           std::vector<float>& slice_2, Status& status) {
    std::vector<float> fine(std::size_t(bins) * std::size_t(std::max(f, 1))), fine_2(fine.size());
    if (f < 2 && two)
      ZEF_RECON_SLICE(bins, projections, f, 1, 1, n, n, y_start, y_end, starts, ends, start, step, axis, 2 * length,
                      twiddles, length, filter, sino_1, sino_2, slice_1, slice_2, work, work_2, status);
    else if (f < 2)
      ZEF_RECON_1SLICE(bins, projections, f, 1, 1, n, n, y_start, y_end, starts, ends, start, step, axis,
                       2 * length, twiddles, length, filter, sino_1, slice_1, work, status);
    else if (two)
      ZEF_RECON_OVER(bins, projections, f, 1, 1, n, n, y_start, y_end, starts, ends, start, step, axis, 2 * length,
                     twiddles, length, filter, sino_1, sino_2, slice_1, slice_2, fine, fine_2, work, work_2,
                     status);
    else
      ZEF_RECON_1OVER(bins, projections, f, 1, 1, n, n, y_start, y_end, starts, ends, start, step, axis,
                      2 * length, twiddles, length, filter, sino_1, slice_1, fine, work, status);
  }
};

TEST_F(Filtering, KernelPathsOverwriteTheSinogramsOversampledPathsLeaveThem) {
  Chain chain(16, 6, 16, 8.0f, FilterType::ramp, status);
  std::vector<float> sino(16 * 6);
  for (std::size_t i = 0; i < sino.size(); ++i) sino[i] = float((i * 7) % 5);
  std::vector<float> filtered = sino;
  for (int i = 0; i < 6; ++i) {
    zef_filter_line(16, 2 * chain.length, chain.twiddles, chain.length, chain.filter,
                    std::span(sino).subspan(std::size_t(i) * 16, 16), chain.work, status);
    std::copy_n(chain.work.begin(), 16, filtered.begin() + i * 16);
  }
  for (int f : {-1, 0, 1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "factor " << f);
    std::vector<float> copy = sino;
    std::vector<float> slice(256, 42.0f), slice_2(256, 42.0f);
    if (f < 2)
      ZEF_RECON_1SLICE(16, 6, f, 1, 1, 16, 16, chain.y_start, chain.y_end, chain.starts, chain.ends, 0.0f,
                       chain.step, 8.0f, 2 * chain.length, chain.twiddles, chain.length, chain.filter, copy,
                       slice, chain.work, status);
    else
      ZEF_RECON_1OVER(16, 6, f, 1, 1, 16, 16, chain.y_start, chain.y_end, chain.starts, chain.ends, 0.0f,
                      chain.step, 8.0f, 2 * chain.length, chain.twiddles, chain.length, chain.filter, copy, slice,
                      slice_2, chain.work, status);
    ASSERT_EQ(status, STATUS_GOOD);
    EXPECT_EQ(copy, f < 2 ? filtered : sino);
    if (f < 0) {
      EXPECT_EQ(slice, std::vector<float>(256, 42.0f)) << "no kernel: the slice keeps its contents";
    } else {
      EXPECT_EQ(slice[0], 0.0f) << "a corner outside the disc is zeroed";
    }
  }
}

// What one of the slice routines leaves: its slices, and its sinograms
// (filtered in place by the kernel paths).
struct Made {
  std::vector<std::vector<float>> slices, sinograms;
  bool operator==(const Made&) const = default;
};

enum class Routine { two, one, four, over_two, over_one };

// Runs ROUTINE with OVERSAMPLING_FACTOR F (0 or 1 for the kernel routines) on
// the slice region N x N from voxel (START, START) of CHAIN's geometry.
Made make(const Chain& chain, Routine routine, int f, std::int32_t start, std::vector<std::vector<float>> sinograms,
          Status& status) {
  const std::int32_t n = chain.n;
  std::vector<std::int32_t> starts(std::size_t(n), 1), ends(std::size_t(n), 0);
  std::int32_t y_start = 0, y_end = -1;
  ZEF_CALCULATE_LIMITS(chain.bins, start, start, n, n, chain.axis, y_start, y_end, starts, ends, status);
  const std::size_t area = std::size_t(n) * std::size_t(n);
  std::vector<std::vector<float>> slices(sinograms.size(), std::vector<float>(area, 42.0f));
  std::vector<std::vector<float>> work(sinograms.size(), std::vector<float>(std::size_t(chain.length)));
  std::vector<float> fine(std::size_t(chain.bins) * std::size_t(std::max(f, 1))), fine_2(fine.size());
  const std::int32_t b = chain.bins, p = chain.projections, l = chain.length, t = 2 * chain.length;
  const float a = chain.axis, angle = 0.3f, step = chain.step;
  switch (routine) {
    case Routine::two:
      ZEF_RECON_SLICE(b, p, f, start, start, n, n, y_start, y_end, starts, ends, angle, step, a, t, chain.twiddles, l,
                      chain.filter, sinograms[0], sinograms[1], slices[0], slices[1], work[0], work[1], status);
      break;
    case Routine::one:
      ZEF_RECON_1SLICE(b, p, f, start, start, n, n, y_start, y_end, starts, ends, angle, step, a, t, chain.twiddles, l,
                       chain.filter, sinograms[0], slices[0], work[0], status);
      break;
    case Routine::four:
      zef_recon_four_slices(b, p, f, start, start, n, n, y_start, y_end, starts, ends, angle, step, a, t,
                            chain.twiddles, l, chain.filter, {sinograms[0], sinograms[1], sinograms[2], sinograms[3]},
                            {slices[0], slices[1], slices[2], slices[3]}, {work[0], work[1], work[2], work[3]},
                            status);
      break;
    case Routine::over_two:
      ZEF_RECON_OVER(b, p, f, start, start, n, n, y_start, y_end, starts, ends, angle, step, a, t, chain.twiddles, l,
                     chain.filter, sinograms[0], sinograms[1], slices[0], slices[1], fine, fine_2, work[0], work[1],
                     status);
      break;
    case Routine::over_one:
      ZEF_RECON_1OVER(b, p, f, start, start, n, n, y_start, y_end, starts, ends, angle, step, a, t, chain.twiddles, l,
                      chain.filter, sinograms[0], slices[0], fine, work[0], status);
      break;
  }
  return {slices, sinograms};
}

// The routines' results as plain loops: every line filtered on its own with
// zef_filter_line, then the projections one after the other, the rows and
// their voxels with the running position of each kernel (linear, nearest) or
// of the oversampled path (fine position, angle summed in single precision).
// With ANGLES, projection i is taken at ANGLES[i] instead.
Made plain_loops(const Chain& chain, Routine routine, int f, std::int32_t start,
                 std::vector<std::vector<float>> sinograms, Status& status, std::span<const double> angles = {}) {
  const std::int32_t n = chain.n, bins = chain.bins;
  std::vector<std::int32_t> starts(std::size_t(n), 1), ends(std::size_t(n), 0);
  std::int32_t y_start = 0, y_end = -1;
  ZEF_CALCULATE_LIMITS(bins, start, start, n, n, chain.axis, y_start, y_end, starts, ends, status);
  const bool oversampled = routine == Routine::over_one || routine == Routine::over_two;
  std::vector<std::vector<float>> filtered = sinograms;
  std::vector<float> work(std::size_t(chain.length));
  for (auto& sinogram : filtered)
    for (std::int32_t i = 0; i < chain.projections; ++i) {
      const auto line = std::span(sinogram).subspan(std::size_t(i) * std::size_t(bins), std::size_t(bins));
      zef_filter_line(bins, 2 * chain.length, chain.twiddles, chain.length, chain.filter, line, work, status);
      std::copy_n(work.begin(), bins, line.begin());
    }
  std::vector<std::vector<float>> slices(sinograms.size(), std::vector<float>(std::size_t(n) * std::size_t(n), 0.0f));
  const double a = chain.axis;
  double theta = 0.3f;
  float theta_single = 0.3f;
  std::vector<float> fine(std::size_t(bins) * std::size_t(std::max(f, 1)));
  for (std::int32_t i = 0; i < chain.projections; ++i) {
    const double own = angles.empty() ? 0.0 : angles[std::size_t(i)];
    const double c = !angles.empty() ? std::cos(own) : oversampled ? std::cos(double(theta_single)) : std::cos(theta);
    const double sn = !angles.empty() ? std::sin(own) : oversampled ? std::sin(double(theta_single)) : std::sin(theta);
    for (std::size_t s = 0; s < slices.size(); ++s) {
      const float* line = filtered[s].data() + std::size_t(i) * std::size_t(bins);
      if (oversampled) zef_oversample_line(bins, f, std::span(line, std::size_t(bins)), fine);
      for (std::int32_t y = y_start; y <= y_end; ++y) {
        const std::int32_t x0 = starts[std::size_t(y - 1)], x1 = ends[std::size_t(y - 1)];
        double p = a + (double(start + x0 - 1) - a - 0.5) * c - (double(start + y - 1) - a - 0.5) * sn;
        double q = double(f) * (p - 0.5) + double(0.99999f);
        for (std::int32_t x = x0; x <= x1; ++x) {
          float& v = slices[s][std::size_t(y - 1) * std::size_t(n) + std::size_t(x - 1)];
          if (oversampled) {
            v += fine[std::size_t(static_cast<std::int32_t>(q) - 1)];
            q += double(f) * c;
          } else if (f == 0) {
            const auto k = static_cast<std::int32_t>(p + double(0.50001f));
            const double w = p - k + 0.5;
            v = static_cast<float>(double(v) + (1.0 - w) * double(line[k - 1]) + w * double(line[k]));
          } else {
            v += line[static_cast<std::int32_t>(p + 1.0) - 1];
          }
          p += c;
        }
      }
    }
    theta += double(chain.step);
    theta_single = theta_single + chain.step;
  }
  return {slices, oversampled ? sinograms : filtered};
}

// Every slice routine gives the slices and filtered sinograms of the plain
// loops, bit for bit, on one to three threads and in every build of the
// kernels and of the transform that the processor runs; four slices at a
// time give what one at a time gives. Geometries with odd and even line
// lengths, axes near either end of the line and slice regions cut by the disc.
TEST_F(Filtering, SlicesAreThoseOfThePlainLoopsOnAnyThreadsAndBuilds) {
  const struct {
    std::int32_t bins, projections, n, start;
    float axis;
  } geometries[] = {{37, 23, 30, 3, 17.3f}, {64, 40, 40, 1, 9.6f}, {129, 31, 120, 5, 118.2f}, {300, 9, 290, 4, 150.5f}};
  const struct {
    Routine routine;
    int factor;
    int sinograms;
  } routines[] = {{Routine::two, 0, 2},      {Routine::two, 1, 2},      {Routine::one, 0, 1},
                  {Routine::one, 1, 1},      {Routine::four, 0, 4},     {Routine::four, 1, 4},
                  {Routine::over_two, 3, 2}, {Routine::over_one, 2, 1}, {Routine::over_two, 5, 2}};
  std::vector<BackprojectBuild> kernels;
  for (const BackprojectBuild build : {BackprojectBuild::portable, BackprojectBuild::avx2, BackprojectBuild::avx512})
    if (zef_backproject_use(build)) kernels.push_back(build);
  std::vector<FourierBuild> transforms;
  for (const FourierBuild build : {FourierBuild::portable, FourierBuild::avx512})
    if (zef_fourier_use(build)) transforms.push_back(build);
  for (const auto& g : geometries) {
    Chain chain(g.bins, g.projections, g.n, g.axis, FilterType::ramlak, status);
    std::vector<std::vector<float>> sinograms(4, std::vector<float>(std::size_t(g.bins) * std::size_t(g.projections)));
    for (std::size_t s = 0; s < 4; ++s)
      for (std::size_t i = 0; i < sinograms[s].size(); ++i) sinograms[s][i] = float(std::sin(0.37 * double(i + 97 * s)));
    for (const auto& r : routines) {
      SCOPED_TRACE(testing::Message() << "bins " << g.bins << ", routine " << int(r.routine) << ", factor " << r.factor);
      const std::vector<std::vector<float>> input(sinograms.begin(), sinograms.begin() + r.sinograms);
      zef_fourier_use(FourierBuild::portable);
      const Made reference = plain_loops(chain, r.routine, r.factor, g.start, input, status);
      ASSERT_EQ(status, STATUS_GOOD);
      if (r.routine == Routine::four) {
        zef_set_threads(1);
        for (int s = 0; s < 4; ++s) {
          const Made one = make(chain, Routine::one, r.factor, g.start, {sinograms[std::size_t(s)]}, status);
          EXPECT_TRUE(one.slices[0] == reference.slices[std::size_t(s)]) << "slice " << s;
          EXPECT_TRUE(one.sinograms[0] == reference.sinograms[std::size_t(s)]) << "sinogram " << s;
        }
      }
      for (const BackprojectBuild kernel : kernels)
        for (const FourierBuild transform : transforms)
          for (int threads = 1; threads <= 3; ++threads) {
            zef_backproject_use(kernel);
            zef_fourier_use(transform);
            zef_set_threads(threads);
            const Made made = make(chain, r.routine, r.factor, g.start, input, status);
            EXPECT_TRUE(made == reference) << zef_backproject_build_name(kernel) << " kernels, "
                                           << zef_fourier_build_name(transform) << " transform, " << threads
                                           << " threads";
          }
    }
  }
  zef_backproject_use(BackprojectBuild::automatic);
  zef_fourier_use(FourierBuild::automatic);
  zef_set_threads(1);
  EXPECT_EQ(status, STATUS_GOOD);
}

// Projections at angles of their own: irregular steps, a gap and a turn of
// more than 180 degrees. Every routine takes each projection at its own angle
// (the start angle and step it is given are passed over), as the plain loops
// do, on one and three threads; a list that holds the evenly spaced angles
// gives the slices of the evenly spaced run bit for bit.
TEST_F(Filtering, ProjectionsAtAnglesOfTheirOwn) {
  const std::int32_t bins = 45, projections = 13, n = 40, start = 2;
  const float axis = 21.7f;
  Chain chain(bins, projections, n, axis, FilterType::ramlak, status);
  std::vector<double> irregular(static_cast<std::size_t>(projections));
  for (std::size_t i = 0; i < irregular.size(); ++i) irregular[i] = 0.05 + 0.41 * double(i) + 0.013 * double(i * i);
  irregular[7] += 0.9;  // a gap
  std::vector<std::vector<float>> sinograms(4, std::vector<float>(std::size_t(bins) * std::size_t(projections)));
  for (std::size_t s = 0; s < 4; ++s)
    for (std::size_t i = 0; i < sinograms[s].size(); ++i) sinograms[s][i] = float(std::cos(0.29 * double(i + 31 * s)));
  const struct {
    Routine routine;
    int factor;
    int sinograms;
  } routines[] = {{Routine::two, 0, 2},  {Routine::one, 1, 1},      {Routine::four, 0, 4},
                  {Routine::four, 1, 4}, {Routine::over_two, 3, 2}, {Routine::over_one, 2, 1}};
  for (const auto& r : routines) {
    SCOPED_TRACE(testing::Message() << "routine " << int(r.routine) << ", factor " << r.factor);
    const std::vector<std::vector<float>> input(sinograms.begin(), sinograms.begin() + r.sinograms);
    const Made reference = plain_loops(chain, r.routine, r.factor, start, input, status, irregular);
    for (int threads : {1, 3}) {
      zef_set_threads(threads);
      const ProjectionAngles own(irregular);
      EXPECT_TRUE(make(chain, r.routine, r.factor, start, input, status) == reference) << threads << " threads";
    }
    // The evenly spaced angles as a list: the running sums the routines make.
    const bool oversampled = r.routine == Routine::over_one || r.routine == Routine::over_two;
    std::vector<double> even(static_cast<std::size_t>(projections));
    double theta = 0.3f;
    float theta_single = 0.3f;
    for (double& each : even) {
      each = oversampled ? double(theta_single) : theta;
      theta += double(chain.step);
      theta_single = theta_single + chain.step;
    }
    const Made evenly = make(chain, r.routine, r.factor, start, input, status);
    const ProjectionAngles listed(even);
    EXPECT_TRUE(make(chain, r.routine, r.factor, start, input, status) == evenly);
    EXPECT_FALSE(evenly == reference);
  }
  zef_set_threads(1);
  EXPECT_TRUE(zef_projection_angles().empty());
  EXPECT_EQ(status, STATUS_GOOD);
}

TEST_F(Filtering, OversampledPositionTakesTheElementAtOrJustBelow) {
  // One projection at angle 0, axis 8, factor 3: voxel column X projects to
  // P = X - 0.5; X = 2.5 is not a voxel, but column 3 (P = 2.5) takes
  // q = 3 * 2 + 0.99999 = 6.99999, k = 6, the element for position 2.1667.
  const int bins = 16;
  std::vector<float> line(bins);
  for (int b = 0; b < bins; ++b) line[std::size_t(b)] = float(b + 1);
  std::vector<float> fine(std::size_t(bins) * 3);
  zef_oversample_line(bins, 3, line, fine);
  EXPECT_FLOAT_EQ(fine[5], 2.0f + 2.0f / 3.0f);  // element 6: v(2) + 2/3 (v(3) - v(2))
  EXPECT_FLOAT_EQ(fine[4], 2.0f + 1.0f / 3.0f);  // element 5 stands for position 1.8333
}

// Chord of a disc of radius R averaged over the detector element [b-1, b]
// when its centre projects to T0.
double disc_bin(double b, double t0, double r) {
  const auto antiderivative = [r](double u) {
    u = std::clamp(u, -r, r);
    return u * std::sqrt(r * r - u * u) + r * r * std::asin(u / r);
  };
  return antiderivative(b - t0) - antiderivative(b - 1 - t0);
}

// The sinogram the sinogram creation makes of a disc of attenuation MU:
// attenuation times path length in pixels times pi/2 over the projections.
std::vector<float> disc_sinogram(const Chain& c, double cx, double cy, double r, double mu) {
  std::vector<float> sino(std::size_t(c.bins) * std::size_t(c.projections));
  for (int i = 0; i < c.projections; ++i) {
    const double theta = double(c.start) + i * double(c.step);
    const double t0 = c.axis + (cx - c.axis) * std::cos(theta) - (cy - c.axis) * std::sin(theta);
    for (int b = 1; b <= c.bins; ++b)
      sino[std::size_t(i) * std::size_t(c.bins) + std::size_t(b - 1)] =
          float(mu * disc_bin(b, t0, r) * (std::numbers::pi / 2) / c.projections);
  }
  return sino;
}

// The independent evaluation: the same ramp applied by circular convolution
// in double precision, and the same interpolation rules, for one voxel.
struct Reference {
  const Chain& c;
  std::vector<double> kernel;                // circular impulse response of the ramp
  std::vector<std::vector<double>> filtered;  // lines, in double

  Reference(const Chain& chain, FilterType type, const std::vector<float>& sino) : c(chain) {
    const int l = c.length;
    std::vector<double> response(std::size_t(l / 2 + 1));  // the ramp on coefficients 0..L/2
    for (int k = 0; k <= l / 2; ++k) {
      if (type == FilterType::ramp) {
        response[std::size_t(k)] = 2.0 * k / l;
      } else {
        double sum = 0.25;
        for (int n = 1; n < l / 2; n += 2)
          sum -= 2.0 / (std::numbers::pi * std::numbers::pi * n * n) * std::cos(2 * std::numbers::pi * n * k / l);
        response[std::size_t(k)] = 2.0 * sum;
      }
    }
    kernel.assign(std::size_t(l), 0.0);
    for (int m = 0; m < l; ++m) {
      double sum = response[0] + response[std::size_t(l / 2)] * ((m % 2) ? -1.0 : 1.0);
      for (int k = 1; k < l / 2; ++k) sum += 2.0 * response[std::size_t(k)] * std::cos(2 * std::numbers::pi * k * m / l);
      kernel[std::size_t(m)] = sum / l;
    }
    for (int i = 0; i < c.projections; ++i) {
      std::vector<double> out(std::size_t(c.bins));
      for (int n = 0; n < c.bins; ++n) {
        double sum = 0.0;
        for (int m = 0; m < c.bins; ++m)
          sum += double(sino[std::size_t(i * c.bins + m)]) * kernel[std::size_t(((n - m) % l + l) % l)];
        out[std::size_t(n)] = sum;
      }
      filtered.push_back(std::move(out));
    }
  }

  double voxel(int f, int x, int y) const {
    double sum = 0.0;
    for (int i = 0; i < c.projections; ++i) {
      const double theta = double(c.start) + i * double(c.step);
      const double p = c.axis + (x - 0.5 - c.axis) * std::cos(theta) - (y - 0.5 - c.axis) * std::sin(theta);
      const std::vector<double>& v = filtered[std::size_t(i)];
      if (f == 0) {
        const int k = int(p + double(0.50001f));
        const double w = p - k + 0.5;
        sum += (1 - w) * v[std::size_t(k - 1)] + w * v[std::size_t(k)];
      } else if (f == 1) {
        sum += v[std::size_t(int(p + 1.0) - 1)];
      } else {
        const int k = int(f * (p - 0.5) + double(0.99999f));  // element k of the fine line
        const int j = (k - 1) / f, m = (k - 1) % f;
        sum += j + 1 >= c.bins ? v[std::size_t(c.bins - 1)]
                               : (v[std::size_t(j)] * (f - m) + v[std::size_t(j) + 1] * m) / f;
      }
    }
    return sum;
  }
};

// Uniform discs, centred on the axis and off it, through every path: the mean
// over the inner half of each disc agrees with the double-precision evaluation
// to 1e-4 of the attenuation, and with the attenuation itself within 0.5 %
// with the spatial-kernel ramp and 3 % with the design ramp (whose zero at
// zero frequency makes it undershoot by an offset that grows with the object).
TEST_F(Filtering, UniformDiscsAreReconstructedToTheirAttenuation) {
  const int bins = 256, projections = 360;
  const double mu = 2.5, radius = 60.0;
  const struct {
    double cx, cy;
  } discs[2] = {{128.0, 128.0}, {150.0, 105.0}};
  for (FilterType type : {FilterType::ramlak, FilterType::ramp}) {
    Chain chain(bins, projections, bins, 128.0f, type, status);
    const std::vector<float> sino_1 = disc_sinogram(chain, discs[0].cx, discs[0].cy, radius, mu);
    const std::vector<float> sino_2 = disc_sinogram(chain, discs[1].cx, discs[1].cy, radius, mu);
    const Reference reference_1(chain, type, sino_1), reference_2(chain, type, sino_2);
    for (int f : {0, 1, 4}) {
      for (bool two : {true, false}) {
        SCOPED_TRACE(testing::Message() << zef_filter_name(type) << ", factor " << f << (two ? ", two slices" : ""));
        std::vector<float> slice_1(std::size_t(bins) * bins), slice_2(slice_1.size());
        chain.run(f, two, sino_1, sino_2, slice_1, slice_2, status);
        ASSERT_EQ(status, STATUS_GOOD);
        for (int d = 0; d < (two ? 2 : 1); ++d) {
          const std::vector<float>& slice = d == 0 ? slice_1 : slice_2;
          const Reference& reference = d == 0 ? reference_1 : reference_2;
          double sum = 0.0, sampled_sum = 0.0, reference_sum = 0.0;
          int count = 0, sampled = 0;
          for (int y = 1; y <= bins; ++y)
            for (int x = 1; x <= bins; ++x) {
              if (std::hypot(x - 0.5 - discs[d].cx, y - 0.5 - discs[d].cy) > radius / 2) continue;
              const double value = slice[std::size_t((y - 1) * bins + x - 1)];
              sum += value;
              ++count;
              // Every fourth inner voxel for the reference, which is slow.
              if ((x + 2 * y) % 4 != 0) continue;
              sampled_sum += value;
              reference_sum += reference.voxel(f, x, y);
              ++sampled;
            }
          const double mean = sum / count;
          EXPECT_NEAR(sampled_sum / sampled, reference_sum / sampled, 1e-4 * mu) << "disc " << d;
          const double tolerance = type == FilterType::ramlak ? 0.005 : 0.03;
          EXPECT_NEAR(mean, mu, tolerance * mu) << "disc " << d;
          if (type == FilterType::ramp) {
            EXPECT_LT(mean, mu) << "the design ramp undershoots";
          }
        }
      }
    }
  }
}

// The oversampled routines on a slice region of their own: limits, twiddles,
// work lines, and the one-slice or the two-slice form.
struct OverRegion {
  std::int32_t bins, projections, start_1, start_2, num_x, num_y;
  float axis, start_angle, angle_step;
};

struct OverRig {
  OverRegion r;
  std::int32_t length;
  std::vector<float> twiddles;
  std::int32_t y_start = 0, y_end = 0;
  std::vector<std::int32_t> starts, ends;

  OverRig(const OverRegion& region, Status& status)
      : r(region), length(zef_fft_length(region.bins)), twiddles(twiddles_for(length, status)),
        starts(std::size_t(region.num_y), 1), ends(std::size_t(region.num_y), 0) {
    ZEF_CALCULATE_LIMITS(r.bins, r.start_1, r.start_2, r.num_x, r.num_y, r.axis, y_start, y_end, starts, ends,
                         status);
  }
  std::size_t voxels() const { return std::size_t(r.num_x) * std::size_t(r.num_y); }
  bool inside(int x, int y) const {
    return y >= y_start && y <= y_end && x >= starts[std::size_t(y - 1)] && x <= ends[std::size_t(y - 1)];
  }
  // SLICE_1 and SLICE_2 start full of a value no routine would produce.
  void run(int f, bool two, const std::vector<float>& filter, const std::vector<float>& sino_1,
           const std::vector<float>& sino_2, std::vector<float>& slice_1, std::vector<float>& slice_2,
           Status& status) const {
    slice_1.assign(voxels(), -12345.5f);
    slice_2.assign(voxels(), -12345.5f);
    std::vector<float> fine(std::size_t(r.bins) * std::size_t(f), 0.0f), fine_2(fine.size(), 0.0f);
    std::vector<float> work(static_cast<std::size_t>(length)), work_2(work.size());
    if (two)
      ZEF_RECON_OVER(r.bins, r.projections, f, r.start_1, r.start_2, r.num_x, r.num_y, y_start, y_end, starts, ends,
                     r.start_angle, r.angle_step, r.axis, 2 * length, twiddles, length, filter, sino_1, sino_2,
                     slice_1, slice_2, fine, fine_2, work, work_2, status);
    else
      ZEF_RECON_1OVER(r.bins, r.projections, f, r.start_1, r.start_2, r.num_x, r.num_y, y_start, y_end, starts,
                      ends, r.start_angle, r.angle_step, r.axis, 2 * length, twiddles, length, filter, sino_1,
                      slice_1, fine, work, status);
  }
};

// Voxel (x, y) of the oversampled reconstruction of the filtered lines LINES,
// straight from the formula in long double: the angle of each projection is
// the 32-bit running sum the routines keep, the projected position is worked
// out afresh for every voxel, and the fine element at or just below it is
// interpolated from the two detector elements around it. MAGNITUDE receives
// the sum of the samples' magnitudes.
long double direct_oversampled(const OverRig& rig, int f, const std::vector<std::vector<float>>& lines, int x,
                               int y, long double& magnitude) {
  const OverRegion& r = rig.r;
  const long double a = r.axis;
  const long double big_x = r.start_1 + x - 1;
  const long double big_y = r.start_2 + y - 1;
  const long double w = 1.0f / float(f);
  float theta = r.start_angle;
  long double sum = 0.0L;
  magnitude = 0.0L;
  for (int i = 0; i < r.projections; ++i) {
    const long double p = a + (big_x - a - 0.5L) * std::cos(static_cast<long double>(theta)) -
                          (big_y - a - 0.5L) * std::sin(static_cast<long double>(theta));
    const auto k = static_cast<std::int64_t>(f * (p - 0.5L) + static_cast<long double>(0.99999f));  // from 1
    EXPECT_GE(k, 1);
    EXPECT_LE(k, std::int64_t{r.bins} * f);
    const std::int64_t j = (k - 1) / f;  // the detector element at or below, from 0
    const std::int64_t m = (k - 1) % f;  // fine steps beyond it
    const std::vector<float>& v = lines[std::size_t(i)];
    long double sample = v[std::size_t(r.bins - 1)];
    if (j + 1 < r.bins)
      sample = m == 0 ? v[std::size_t(j)]
                      : w * (static_cast<long double>(v[std::size_t(j)]) * (f - m) +
                             static_cast<long double>(v[std::size_t(j) + 1]) * m);
    sum += sample;
    magnitude += std::fabs(sample);
    theta = theta + r.angle_step;
  }
  return sum;
}

// Every voxel of the oversampled reconstruction of small random sinograms,
// for factors 2 and 3, one and two slices: inside the limits the direct
// formula, outside them exactly zero. The regions are full and offset, with
// rows short enough for the plain loop only and long enough for blocks of
// eight, and angles in all four quadrants.
TEST_F(Filtering, OversampledSlicesMatchTheFormulaEvaluatedDirectly) {
  const OverRegion regions[] = {
      // bins proj start_1 start_2 nx ny axis start step
      {24, 8, 1, 1, 24, 24, 12.0f, 0.0f, std::numbers::pi_v<float> / 8},
      {37, 7, 5, 3, 20, 30, 17.3f, 0.4f, 0.93f},
      {100, 4, 1, 1, 100, 100, 49.6f, -1.0f, 1.7f},
      {40, 6, 10, 10, 15, 12, 20.2f, 2.0f, -0.61f},
      {40, 5, 33, 18, 8, 6, 20.3f, 0.1f, 1.3f},
  };
  std::mt19937 random(11);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (const OverRegion& region : regions) {
    const OverRig rig(region, status);
    ASSERT_LE(rig.y_start, rig.y_end);
    const std::vector<float> filter = design_ramp(rig.length);
    std::vector<float> sino[2];
    std::vector<std::vector<float>> filtered[2];
    for (int d = 0; d < 2; ++d) {
      sino[d].resize(std::size_t(region.bins) * std::size_t(region.projections));
      for (float& v : sino[d]) v = value(random);
      // The filtered lines, as the routines make them.
      std::vector<float> work(std::size_t(rig.length));
      for (int i = 0; i < region.projections; ++i) {
        zef_filter_line(region.bins, 2 * rig.length, rig.twiddles, rig.length, filter,
                        std::span<const float>(sino[d]).subspan(std::size_t(i) * std::size_t(region.bins),
                                                                std::size_t(region.bins)),
                        work, status);
        filtered[d].emplace_back(work.begin(), work.begin() + region.bins);
      }
    }
    const std::vector<float> unchanged_1 = sino[0], unchanged_2 = sino[1];
    for (int f : {2, 3}) {
      for (bool two : {false, true}) {
        SCOPED_TRACE(testing::Message() << region.bins << " bins from " << region.start_1 << "," << region.start_2
                                        << ", factor " << f << (two ? ", two slices" : ", one slice"));
        std::vector<float> slices[2];
        rig.run(f, two, filter, sino[0], sino[1], slices[0], slices[1], status);
        ASSERT_EQ(status, STATUS_GOOD);
        EXPECT_EQ(sino[0], unchanged_1);
        EXPECT_EQ(sino[1], unchanged_2);
        int wrong = 0, inside = 0;
        for (int d = 0; d < (two ? 2 : 1); ++d)
          for (int y = 1; y <= region.num_y; ++y)
            for (int x = 1; x <= region.num_x; ++x) {
              const float got = slices[d][std::size_t(y - 1) * std::size_t(region.num_x) + std::size_t(x - 1)];
              if (!rig.inside(x, y)) {
                if (got != 0.0f && ++wrong <= 5) ADD_FAILURE() << "slice " << d + 1 << " voxel " << x << "," << y;
                continue;
              }
              ++inside;
              long double magnitude = 0.0L;
              const long double expected = direct_oversampled(rig, f, filtered[d], x, y, magnitude);
              if (std::fabs(got - expected) > 4 * FLT_EPSILON * magnitude && ++wrong <= 5)
                ADD_FAILURE() << "slice " << d + 1 << " voxel " << x << "," << y << ": " << got << " instead of "
                              << double(expected);
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(inside, 0);
      }
    }
  }
}

// The design geometry (16 bins, slice 16 x 16 from voxel (1, 1)) through the
// oversampled routines with a filter that passes every line unchanged (each
// coefficient times 1/FFT_LENGTH, undone by the gain of the inverse
// transform), so that the value of each voxel is known in closed form. A
// voxel takes the fine element at or just below its projected position P:
// where P falls on an element's centre, the one 1/F below it.
TEST_F(Filtering, OversampledGeometricCases) {
  using LineFill = double (*)(int i, int k);
  using Value = double (*)(LineFill line, int f, int x, int y);
  const struct {
    const char* name;
    float axis, start_angle, angle_step;
    int projections;
    LineFill line;
    Value value;
  } cases[] = {
      // Angle 0, A = 8: P = X - 0.5, the centre of element X; the voxel takes
      // the fine element 1/F below it, (F-1)/F of the way from element X-1.
      {"angle 0", 8.0f, 0.0f, 0.0f, 1, [](int, int k) { return double(k * k); },
       [](LineFill line, int f, int x, int) { return line(0, x - 1) + (f - 1.0) / f * (line(0, x) - line(0, x - 1)); }},
      // Angle pi/2, A = 8: P = 16.5 - Y, the centre of element 17 - Y.
      {"angle pi/2", 8.0f, std::numbers::pi_v<float> / 2, 0.0f, 1, [](int, int k) { return double(k * k); },
       [](LineFill line, int f, int, int y) {
         return line(0, 16 - y) + (f - 1.0) / f * (line(0, 17 - y) - line(0, 16 - y));
       }},
      // Angle pi, A = 8.125: P = 16.75 - X, a quarter past the centre of
      // element 17 - X; for F = 2 and 3 no fine element lies between, so the
      // voxel takes element 17 - X itself.
      {"quarter past a centre", 8.125f, std::numbers::pi_v<float>, 0.0f, 1, [](int, int k) { return double(k * k); },
       [](LineFill line, int, int x, int) { return line(0, 17 - x); }},
      // Angle step 0: every line is back-projected at the start angle.
      {"angle step 0", 8.0f, 0.0f, 0.0f, 3, [](int i, int k) { return double((i + 1) * k * k); },
       [](LineFill line, int f, int x, int) {
         double sum = 0.0;
         for (int i = 0; i < 3; ++i) sum += line(i, x - 1) + (f - 1.0) / f * (line(i, x) - line(i, x - 1));
         return sum;
       }},
  };
  for (const auto& c : cases) {
    const OverRig rig({16, c.projections, 1, 1, 16, 16, c.axis, c.start_angle, c.angle_step}, status);
    ASSERT_LE(rig.y_start, rig.y_end);
    const std::vector<float> pass_through(std::size_t(rig.length), 1.0f / float(rig.length));
    std::vector<float> sino(16 * std::size_t(c.projections)), negated(sino.size());
    for (int i = 0; i < c.projections; ++i)
      for (int k = 1; k <= 16; ++k) {
        sino[std::size_t(i) * 16 + std::size_t(k - 1)] = float(c.line(i, k));
        negated[std::size_t(i) * 16 + std::size_t(k - 1)] = -float(c.line(i, k));
      }
    for (int f : {2, 3}) {
      for (bool two : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.name << ", factor " << f << (two ? ", two slices" : ", one slice"));
        std::vector<float> slice_1, slice_2;
        rig.run(f, two, pass_through, sino, negated, slice_1, slice_2, status);
        ASSERT_EQ(status, STATUS_GOOD);
        for (int y = 1; y <= 16; ++y)
          for (int x = 1; x <= 16; ++x) {
            const std::size_t e = std::size_t(y - 1) * 16 + std::size_t(x - 1);
            const double expected = rig.inside(x, y) ? c.value(c.line, f, x, y) : 0.0;
            EXPECT_NEAR(slice_1[e], expected, 1e-3) << x << "," << y;
            if (two) {
              EXPECT_NEAR(slice_2[e], -expected, 1e-3) << x << "," << y;
            }
          }
      }
    }
  }
}

}  // namespace
}  // namespace zef
