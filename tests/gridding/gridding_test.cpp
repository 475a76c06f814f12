#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "gridding/gridding.hpp"
#include "gridding/kernel.hpp"
#include "gridding/spread.hpp"
#include "recon/angles.hpp"
#include "recon/filtering.hpp"
#include "recon/fourier.hpp"
#include "recon/passes.hpp"
#include "recon/threads.hpp"
#include "support/test_support.hpp"

namespace zef {
namespace {

using Gridding = test::StatusTest;

// A slice geometry and its projection angles (radians).
struct Scene {
  GriddingGeometry geometry;
  std::vector<double> angles;
};

Scene evenly(std::int32_t bins, std::int32_t projections, float axis, std::int32_t start_1, std::int32_t start_2,
             std::int32_t num_x, std::int32_t num_y) {
  Scene s;
  const float step = float(std::numbers::pi / projections);
  s.geometry = {bins, projections, start_1, start_2, num_x, num_y, axis, 0.05f, step};
  double theta = s.geometry.angle_offset;
  for (std::int32_t i = 0; i < projections; ++i, theta += double(step)) s.angles.push_back(theta);
  return s;
}

// Exact line integrals, sampled at the element centres, of discs (x, y,
// radius, attenuation) in the slice plane (detector units, axis through
// (A, A)).
std::vector<float> disc_sinogram(const Scene& s, std::initializer_list<std::array<double, 4>> discs) {
  const auto& g = s.geometry;
  std::vector<float> sinogram(std::size_t(g.num_bins) * std::size_t(g.num_projections));
  const double a = g.rotation_axis_position;
  for (std::int32_t i = 0; i < g.num_projections; ++i) {
    const double c = std::cos(s.angles[std::size_t(i)]), sn = std::sin(s.angles[std::size_t(i)]);
    for (std::int32_t j = 0; j < g.num_bins; ++j) {
      double sum = 0.0;
      for (const auto& d : discs) {
        const double centre = a + (d[0] - a) * c - (d[1] - a) * sn;
        const double offset = j + 0.5 - centre;
        if (std::abs(offset) < d[2]) sum += 2.0 * d[3] * std::sqrt(d[2] * d[2] - offset * offset);
      }
      sinogram[std::size_t(i) * std::size_t(g.num_bins) + std::size_t(j)] = float(sum);
    }
  }
  return sinogram;
}

// The direct method (filtering, linear kernel) of one slice.
std::vector<float> direct_slice(const Scene& s, FilterType filter_type, std::vector<float> sinogram,
                                Status& status) {
  const auto& g = s.geometry;
  const std::int32_t length = zef_fft_length(g.num_bins);
  std::vector<float> twiddles(2 * std::size_t(length)), filter(static_cast<std::size_t>(length)),
      work(filter.size());
  ZEF_EXPNT(2 * length, 2 * length, 8, twiddles, status);
  zef_filter_response(filter_type, length, twiddles, filter, status);
  std::vector<std::int32_t> starts(static_cast<std::size_t>(g.num_y)), ends(starts.size());
  std::int32_t y_start = 0, y_end = 0;
  ZEF_CALCULATE_LIMITS(g.num_bins, g.start_voxel_1, g.start_voxel_2, g.num_x, g.num_y, g.rotation_axis_position,
                       y_start, y_end, starts, ends, status);
  std::vector<float> slice(std::size_t(g.num_x) * std::size_t(g.num_y));
  const ProjectionAngles in_force(s.angles);
  ZEF_RECON_1SLICE(g.num_bins, g.num_projections, 0, g.start_voxel_1, g.start_voxel_2, g.num_x, g.num_y, y_start,
                   y_end, starts, ends, g.angle_offset, g.angle_between_projections, g.rotation_axis_position,
                   2 * length, twiddles, length, filter, sinogram, slice, work, status);
  return slice;
}

std::vector<float> gridding_slice(const Scene& s, FilterType filter_type, const std::vector<float>& sinogram,
                                  double tolerance, Status& status, double aliases = ZEF_GRIDDING_DEFAULT_ALIASES,
                                  double sinc_power = ZEF_GRIDDING_DEFAULT_SINC_POWER) {
  const ProjectionAngles in_force(s.angles);
  GriddingPlan plan(s.geometry, filter_type, tolerance, status, 1.0, aliases, sinc_power);
  std::vector<float> slice(std::size_t(s.geometry.num_x) * std::size_t(s.geometry.num_y), 99.0f);
  plan.reconstruct(sinogram, {}, slice, {}, status);
  return slice;
}

struct Agreement {
  double rms = 0.0;       // root-mean-square difference where the direct slice is not 0
  std::int64_t voxels = 0;
  bool same_zeros = true;  // both 0.0 at the same voxels
};

Agreement compare(const std::vector<float>& direct, const std::vector<float>& gridding) {
  Agreement a;
  double sum = 0.0;
  for (std::size_t v = 0; v < direct.size(); ++v) {
    if ((direct[v] == 0.0f) != (gridding[v] == 0.0f) && direct[v] != 0.0f) a.same_zeros = false;
    if (direct[v] == 0.0f) continue;
    sum += (double(direct[v]) - gridding[v]) * (double(direct[v]) - gridding[v]);
    ++a.voxels;
  }
  a.rms = a.voxels > 0 ? std::sqrt(sum / double(a.voxels)) : 0.0;
  return a;
}

struct PhantomCase {
  const char* name;
  std::int32_t bins;
  float axis;
  std::int32_t start_1, start_2, num_x, num_y;
  bool irregular;
};

// A disc of attenuation 1 with an inner disc of 2, centred on the axis,
// reconstructed by both methods: the same voxels are reconstructed, in the
// same units (the mean of the inner disc within 1 % of the direct method's),
// and the slices differ by little compared with the attenuation range.
TEST_F(Gridding, AgreesWithTheDirectMethodOnADiscPhantom) {
  const PhantomCase cases[] = {
      {"even line, axis at the centre, whole slice", 64, 32.0f, 1, 1, 64, 64, false},
      {"odd line, axis at the centre", 63, 31.5f, 1, 1, 63, 63, false},
      {"axis off centre, fractional", 64, 27.3f, 1, 1, 64, 64, false},
      {"axis near the edge of the line", 64, 12.6f, 1, 1, 30, 30, false},
      {"region off the centre, not square", 64, 32.0f, 9, 20, 41, 27, false},
      {"irregular angles", 64, 32.0f, 1, 1, 64, 64, true},
  };
  for (const FilterType filter : {FilterType::ramp, FilterType::ramlak}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::string(zef_filter_name(filter)));
      Scene s = evenly(c.bins, 90, c.axis, c.start_1, c.start_2, c.num_x, c.num_y);
      if (c.irregular) {
        std::mt19937 random(3);
        std::uniform_real_distribution<double> jitter(-0.4, 0.4);
        for (std::size_t i = 0; i < s.angles.size(); ++i)
          s.angles[i] = (double(i) + jitter(random)) * std::numbers::pi / double(s.angles.size());
        s.angles.erase(s.angles.begin() + 40, s.angles.begin() + 50);  // a gap of ten projections
        s.geometry.num_projections = std::int32_t(s.angles.size());
      }
      const double a = c.axis;
      const double outer = std::min(a, c.bins - a) * 0.6;
      const auto sinogram = disc_sinogram(s, {{a, a, outer, 1.0}, {a + outer * 0.2, a, outer * 0.4, 1.0}});
      const auto direct = direct_slice(s, filter, sinogram, status);
      const auto gridding = gridding_slice(s, filter, sinogram, 1e-4, status);
      ASSERT_EQ(status, STATUS_GOOD);
      const Agreement agreement = compare(direct, gridding);
      EXPECT_TRUE(agreement.same_zeros);
      EXPECT_GT(agreement.voxels, 100);
      // The attenuation range of the phantom in the slices' units.
      const double range = *std::max_element(direct.begin(), direct.end());
      EXPECT_TRUE(agreement.rms < 0.02 * range) << "RMS difference " << agreement.rms / range << " of the range";
      // The inner disc's mean, away from its edge.
      double sum_direct = 0.0, sum_gridding = 0.0;
      for (std::int32_t y = 0; y < c.num_y; ++y)
        for (std::int32_t x = 0; x < c.num_x; ++x) {
          const double px = c.start_1 + x - 0.5 - (a + outer * 0.2), py = c.start_2 + y - 0.5 - a;
          if (px * px + py * py > 0.25 * outer * outer * 0.16 * 4) continue;
          sum_direct += direct[std::size_t(y * c.num_x + x)];
          sum_gridding += gridding[std::size_t(y * c.num_x + x)];
        }
      EXPECT_TRUE(sum_direct > 0.0);
      EXPECT_TRUE(std::abs(sum_gridding / sum_direct - 1.0) < 0.01) << sum_gridding / sum_direct;
    }
  }
}

// The filter's response at element c of a transform of L = FILTER.size().
double response_at(const std::vector<float>& filter, std::int64_t c) {
  const auto length = std::int64_t(filter.size());
  const std::int64_t folded = ((c % length) + length) % length;
  const std::int64_t m = std::min(folded, length - folded);
  return m == 0 ? filter[0] : m == length / 2 ? filter[1] : filter[std::size_t(2 * m)];
}

double sinc(double x) { return x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x); }

// Without aliases, the weight of a line's point k: the filter's response
// at k mod L times sinc^1.4(k / L) or the power given, the Nyquist term
// halved.
double point_weight(const std::vector<float>& filter, std::int64_t k, double power = ZEF_GRIDDING_SINC_POWER) {
  const auto length = std::int64_t(filter.size());
  double r = response_at(filter, k) * std::pow(std::abs(sinc(double(k) / double(length))), power);
  if (std::abs(k) % length == length / 2) r *= 0.5;
  return r;
}

// With aliases, what an alias term of period P weighs: the filter's
// response at its frequency k / P (folded into one period) times
// sinc^2(k / P).
double alias_weight(const std::vector<float>& filter, std::int64_t k, std::int64_t period) {
  const auto length = std::int64_t(filter.size());
  const std::int64_t c = k % period;
  const double frequency = double(c <= period / 2 ? c : c - period) / double(period);
  return response_at(filter, std::llround(frequency * double(length))) * sinc(double(k) / double(period)) *
         sinc(double(k) / double(period));
}

std::vector<float> filter_of(FilterType type, std::int32_t length, Status& status, double cutoff = 1.0) {
  std::vector<float> twiddles(2 * std::size_t(length)), filter(static_cast<std::size_t>(length));
  ZEF_EXPNT(2 * length, 2 * length, 8, twiddles, status);
  zef_filter_response(type, length, twiddles, filter, status, cutoff);
  return filter;
}

// Without aliases a line's points are k = -L/2 .. L/2. With them the
// period is the shorter L' (the smallest even length with no prime factor
// above 7 that holds the detector and a margin of 16 elements, for 40
// bins), and the points are k = -L'/2 .. L'/2 and the alias terms of
// largest weight: as many on either side as asked for, and none left out
// that weighs more than one taken, for filters that vanish at the Nyquist
// frequency and filters that do not.
TEST_F(Gridding, TakesTheAliasTermsOfLargestWeight) {
  const Scene s = evenly(40, 12, 20.0f, 1, 1, 40, 40);
  const std::int64_t length = zef_fft_length(40);
  EXPECT_EQ(zef_gridding_line_period(40, 0.0), length);
  EXPECT_EQ(zef_gridding_line_period(40, 0.3), 56);
  EXPECT_EQ(zef_gridding_line_period(2048, 1.0), 2160);  // 2048 + 64 is 2^6 x 3 x 11
  EXPECT_EQ(zef_gridding_line_period(4, 1.0), zef_fft_length(4));  // never longer than L
  for (const FilterType type : {FilterType::ramlak, FilterType::hann}) {
    for (const double aliases : {0.0, 0.3, 1.0, 7.0}) {
      SCOPED_TRACE(std::string(zef_filter_name(type)) + ", aliases " + std::to_string(aliases));
      const ProjectionAngles in_force(s.angles);
      const GriddingPlan plan(s.geometry, type, 1e-4, status, 1.0, aliases);
      const auto points = plan.line_points();
      const std::vector<std::int64_t> taken(points.begin(), points.end());
      const std::int64_t period = aliases > 0.0 ? 56 : length;
      const auto terms = std::size_t(std::llround(aliases * double(period) / 2.0));
      ASSERT_EQ(taken.size(), std::size_t(period) + 1 + 2 * terms);
      EXPECT_TRUE(std::is_sorted(taken.begin(), taken.end()));
      for (std::size_t j = 0; j < taken.size(); ++j) EXPECT_EQ(taken[j], -taken[taken.size() - 1 - j]);
      for (std::int64_t k = -period / 2; k <= period / 2; ++k)
        EXPECT_TRUE(std::binary_search(taken.begin(), taken.end(), k)) << k;
      const auto filter = filter_of(type, std::int32_t(length), status);
      double lightest_taken = 1e300, heaviest_left = 0.0;
      for (std::int64_t k = period / 2 + 1; k <= ZEF_GRIDDING_ALIAS_SPAN * period; ++k) {
        const double weight = std::abs(alias_weight(filter, k, period));
        if (std::binary_search(taken.begin(), taken.end(), k)) lightest_taken = std::min(lightest_taken, weight);
        else heaviest_left = std::max(heaviest_left, weight);
      }
      if (terms > 0) {
        EXPECT_TRUE(lightest_taken >= heaviest_left) << lightest_taken << " < " << heaviest_left;
      }
      EXPECT_EQ(status, STATUS_GOOD);
    }
  }
}

// The gridding evaluates, to its tolerance, the sum over the projections of
// each filtered line's interpolant at the voxel's projected position, the
// line's spectrum at its points times their weights, computed here term by
// term in double precision: without aliases, and with alias terms up to
// several grid periods away, so that points wrap more than once; each also
// with a sinc power given, which weighs the points up to the Nyquist
// frequency and leaves the alias terms' sinc^2. With the aliases the
// spectrum is that of the filtered line (filtered with the period L) on the
// detector and its margin, with the period L'.
TEST_F(Gridding, MatchesTheNonUniformSumToItsTolerance) {
  const Scene s = evenly(24, 16, 11.3f, 2, 3, 19, 17);
  const auto& g = s.geometry;
  std::vector<float> sinogram(std::size_t(g.num_bins) * std::size_t(g.num_projections));
  std::mt19937 random(5);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  for (float& v : sinogram) v = value(random);

  const std::int32_t length = zef_fft_length(g.num_bins);
  const auto filter = filter_of(FilterType::ramlak, length, status);
  std::vector<std::int32_t> starts(static_cast<std::size_t>(g.num_y)), ends(starts.size());
  std::int32_t y_start = 0, y_end = 0;
  ZEF_CALCULATE_LIMITS(g.num_bins, g.start_voxel_1, g.start_voxel_2, g.num_x, g.num_y, g.rotation_axis_position,
                       y_start, y_end, starts, ends, status);
  const double pi = std::numbers::pi;
  const std::pair<double, double> cases[] = {{ZEF_GRIDDING_DEFAULT_ALIASES, ZEF_GRIDDING_DEFAULT_SINC_POWER},
                                             {ZEF_GRIDDING_DEFAULT_ALIASES, 1.0},
                                             {2.5, ZEF_GRIDDING_DEFAULT_SINC_POWER},
                                             {2.5, 1.6}};
  for (const auto& [aliases, power] : cases) {
    SCOPED_TRACE("aliases " + std::to_string(aliases) + ", sinc power " + std::to_string(power));
    std::vector<std::int64_t> points;
    {
      const ProjectionAngles in_force(s.angles);
      const GriddingPlan plan(g, FilterType::ramlak, 1e-4, status, 1.0, aliases, power);
      points.assign(plan.line_points().begin(), plan.line_points().end());
    }
    const std::int64_t period = zef_gridding_line_period(g.num_bins, aliases);
    if (aliases > 0.0) {
      ASSERT_LT(period, length);
      ASSERT_GT(points.back(), 2 * period);  // beyond two grid periods
    }
    std::vector<double> exact(std::size_t(g.num_x) * std::size_t(g.num_y), 0.0);
    double largest = 0.0;
    for (std::int32_t i = 0; i < g.num_projections; ++i) {
      std::vector<std::complex<double>> spectrum(static_cast<std::size_t>(length));
      for (std::int32_t k = 0; k < length; ++k)
        for (std::int32_t j = 0; j < g.num_bins; ++j)
          spectrum[std::size_t(k)] += double(sinogram[std::size_t(i * g.num_bins + j)]) *
                                      std::polar(1.0, -2.0 * pi * j * k / length);
      if (aliases > 0.0) {
        // The filtered line, then its values on the detector and half the
        // margin on either side, transformed with the period L'.
        std::vector<std::complex<double>> line(static_cast<std::size_t>(length));
        for (std::int32_t j = 0; j < length; ++j)
          for (std::int32_t k = 0; k < length; ++k)
            line[std::size_t(j)] +=
                response_at(filter, k) * spectrum[std::size_t(k)] * std::polar(1.0, 2.0 * pi * j * k / length);
        const std::int64_t right = g.num_bins + (period - g.num_bins) / 2;
        std::vector<std::complex<double>> periodic(static_cast<std::size_t>(period));
        for (std::int64_t j = 0; j < period; ++j)
          periodic[std::size_t(j)] = line[std::size_t(j < right ? j : j - period + length)];
        spectrum.assign(std::size_t(period), 0.0);
        for (std::int64_t k = 0; k < period; ++k)
          for (std::int64_t j = 0; j < period; ++j)
            spectrum[std::size_t(k)] +=
                periodic[std::size_t(j)] * std::polar(1.0, -2.0 * pi * double(j * k) / double(period));
      }
      const double c = std::cos(s.angles[std::size_t(i)]), sine = std::sin(s.angles[std::size_t(i)]);
      for (std::int32_t y = y_start; y <= y_end; ++y)
        for (std::int32_t x = starts[std::size_t(y - 1)]; x <= ends[std::size_t(y - 1)]; ++x) {
          const double a = g.rotation_axis_position;
          const double position =
              a + (g.start_voxel_1 + x - 1 - a - 0.5) * c - (g.start_voxel_2 + y - 1 - a - 0.5) * sine;
          std::complex<double> sum = 0.0;
          for (const std::int64_t k : points) {
            const std::int64_t folded = ((k % period) + period) % period;
            const double u = std::abs(sinc(double(k) / double(period)));
            const bool baseband = 2 * std::abs(k) <= period;
            const double weight =
                aliases > 0.0 ? (power >= 0.0 && baseband ? std::pow(u, power) : u * u) / double(period)
                              : point_weight(filter, k, power >= 0.0 ? power : ZEF_GRIDDING_SINC_POWER);
            sum += weight * spectrum[std::size_t(folded)] *
                   std::polar(1.0, 2.0 * pi * double(k) * (position - 0.5) / double(period));
          }
          exact[std::size_t((y - 1) * g.num_x + x - 1)] += sum.real();
        }
    }
    for (double v : exact) largest = std::max(largest, std::abs(v));
    ASSERT_GT(largest, 0.0);
    for (const double tolerance : {1e-2, 1e-3, 1e-4, 1e-5}) {
      SCOPED_TRACE(tolerance);
      const auto slice = gridding_slice(s, FilterType::ramlak, sinogram, tolerance, status, aliases, power);
      double error = 0.0;
      for (std::size_t v = 0; v < slice.size(); ++v) {
        const double difference = std::abs(slice[v] - exact[v]);
        if (!(difference <= error)) error = difference;  // a NaN stays
      }
      // Single precision adds about 1e-6 of the largest value.
      EXPECT_TRUE(error < (10.0 * tolerance + 2e-6) * largest) << error / largest;
    }
  }
}

// The alias terms are the direct method's: on a sinogram of noise, where
// they weigh most, the slices come closer to the direct method's with every
// step in their number, on a centred slice and on an off-centre region with
// irregular angles.
TEST_F(Gridding, ApproachesTheDirectMethodWithItsAliases) {
  const struct {
    const char* name;
    std::int32_t start_1, start_2, num_x, num_y;
    float axis;
    bool irregular;
  } cases[] = {
      {"centred slice", 1, 1, 48, 48, 24.0f, false},
      {"off-centre region, irregular angles", 6, 11, 35, 23, 21.7f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s = evenly(48, 75, c.axis, c.start_1, c.start_2, c.num_x, c.num_y);
    if (c.irregular) {
      std::mt19937 random(23);
      std::uniform_real_distribution<double> jitter(-0.3, 0.3);
      for (std::size_t i = 0; i < s.angles.size(); ++i)
        s.angles[i] = (double(i) + jitter(random)) * std::numbers::pi / double(s.angles.size());
    }
    std::vector<float> sinogram(std::size_t(48) * 75);
    std::mt19937 random(29);
    std::normal_distribution<float> noise(1.0f, 0.3f);
    for (float& v : sinogram) v = noise(random);
    const auto direct = direct_slice(s, FilterType::ramlak, sinogram, status);
    double first = 0.0, previous = 0.0;
    for (const double aliases : {0.0, 0.5, 1.0, 2.0, 4.0}) {
      SCOPED_TRACE(aliases);
      const Agreement agreement =
          compare(direct, gridding_slice(s, FilterType::ramlak, sinogram, 1e-5, status, aliases));
      EXPECT_TRUE(agreement.same_zeros);
      if (aliases == 0.0) first = agreement.rms;
      else EXPECT_TRUE(agreement.rms < 0.8 * previous) << agreement.rms << " after " << previous;
      previous = agreement.rms;
    }
    EXPECT_TRUE(previous < 0.1 * first) << previous << " against " << first;
    EXPECT_EQ(status, STATUS_GOOD);
  }
}

// Two slices at once are each the slice made alone, and the sinograms are
// left as they were.
TEST_F(Gridding, TwoSlicesAtOnceAreEachTheSliceAlone) {
  const Scene s = evenly(40, 30, 20.0f, 1, 1, 40, 40);
  std::vector<float> sinogram_1(std::size_t(40) * 30), sinogram_2(sinogram_1.size());
  std::mt19937 random(11);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  for (float& v : sinogram_1) v = value(random);
  for (float& v : sinogram_2) v = value(random);
  const auto copy_1 = sinogram_1, copy_2 = sinogram_2;
  GriddingPlan plan(s.geometry, FilterType::ramp, 1e-4, status);
  std::vector<float> pair_1(40 * 40), pair_2(pair_1.size()), alone(pair_1.size());
  plan.reconstruct(sinogram_1, sinogram_2, pair_1, pair_2, status);
  EXPECT_EQ(sinogram_1, copy_1);
  EXPECT_EQ(sinogram_2, copy_2);
  plan.reconstruct(sinogram_1, {}, alone, {}, status);
  double worst = 0.0, largest = 0.0;
  for (std::size_t v = 0; v < alone.size(); ++v) {
    worst = std::max(worst, double(std::abs(alone[v] - pair_1[v])));
    largest = std::max(largest, double(std::abs(alone[v])));
  }
  EXPECT_TRUE(worst < 1e-4 * largest);
  plan.reconstruct(sinogram_2, {}, alone, {}, status);
  for (std::size_t v = 0; v < alone.size(); ++v) worst = std::max(worst, double(std::abs(alone[v] - pair_2[v])));
  EXPECT_TRUE(worst < 1e-4 * largest);
  EXPECT_EQ(status, STATUS_GOOD);
}

// The slices are the same bytes for any number of threads.
TEST_F(Gridding, SameBytesOnOneTwoAndThreeThreads) {
  const Scene s = evenly(50, 37, 24.7f, 3, 2, 45, 43);
  std::vector<float> sinogram_1(std::size_t(50) * 37), sinogram_2(sinogram_1.size());
  std::mt19937 random(13);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (float& v : sinogram_1) v = value(random);
  for (float& v : sinogram_2) v = value(random);
  for (const double aliases : {ZEF_GRIDDING_DEFAULT_ALIASES, 1.7}) {
    SCOPED_TRACE(aliases);
    std::vector<float> first_1, first_2;
    for (const int threads : {1, 2, 3}) {
      SCOPED_TRACE(threads);
      zef_set_threads(threads);
      GriddingPlan plan(s.geometry, FilterType::ramlak, 1e-5, status, 1.0, aliases);
      std::vector<float> slice_1(45 * 43), slice_2(slice_1.size());
      plan.reconstruct(sinogram_1, sinogram_2, slice_1, slice_2, status);
      if (first_1.empty()) {
        first_1 = slice_1, first_2 = slice_2;
        continue;
      }
      EXPECT_EQ(std::memcmp(first_1.data(), slice_1.data(), slice_1.size() * 4), 0);
      EXPECT_EQ(std::memcmp(first_2.data(), slice_2.data(), slice_2.size() * 4), 0);
    }
  }
  zef_set_threads(1);
  EXPECT_EQ(status, STATUS_GOOD);
}

// Every build of the spreading gives the portable loop's bits, for every
// kernel width, on lines in every direction, near the grid's edges and over
// partial row bands.
TEST(GriddingSpread, VectorBuildsGiveThePortableBits) {
  constexpr std::int64_t stride = 48;
  std::mt19937 random(17);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::complex<float>> values(61);
  for (auto& v : values) v = {float(unit(random) - 0.5), float(unit(random) - 0.5)};
  const auto spread_all = [&](const GriddingKernel& kernel, std::int64_t row_first, std::int64_t row_end) {
    std::vector<std::complex<float>> grid(stride * stride, std::complex<float>(0.25f, -0.5f));
    for (int line = 0; line < 12; ++line) {
      const double angle = line * 0.55 + 0.01;
      SpreadLine l;
      l.values = values;
      l.k_first = -30;
      l.k_last = 30;
      l.x0 = 24.0 + 0.13 * line;
      l.y0 = 24.0 - 0.07 * line;
      l.dx = std::cos(angle) * 0.51;
      l.dy = -std::sin(angle) * 0.51;
      zef_spread_line(kernel, l, row_first, row_end, grid, stride);
    }
    return grid;
  };
  const SpreadBuild before = zef_spread_build();
  int builds_run = 0;
  for (const double tolerance : {1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6}) {
    const GriddingKernel kernel = zef_gridding_kernel(tolerance);
    for (const auto& band : {std::pair<std::int64_t, std::int64_t>{0, stride}, {10, 13}, {23, 24}}) {
      ASSERT_TRUE(zef_spread_use(SpreadBuild::portable));
      const auto reference = spread_all(kernel, band.first, band.second);
      for (const SpreadBuild build : {SpreadBuild::avx2, SpreadBuild::avx512}) {
        if (!zef_spread_use(build)) continue;
        SCOPED_TRACE(std::string(zef_spread_build_name(build)) + ", width " + std::to_string(kernel.width));
        ++builds_run;
        const auto grid = spread_all(kernel, band.first, band.second);
        EXPECT_EQ(std::memcmp(grid.data(), reference.data(), grid.size() * sizeof(grid[0])), 0);
      }
      // Rows outside the band are untouched.
      for (std::int64_t r = 0; r < stride; ++r) {
        if (r >= band.first && r < band.second) continue;
        for (std::int64_t c = 0; c < stride; ++c)
          EXPECT_EQ(reference[std::size_t(r * stride + c)], std::complex<float>(0.25f, -0.5f));
      }
    }
  }
  zef_spread_use(before);
  if (builds_run == 0) GTEST_SKIP() << "this processor has no vector build of the spreading";
}

// The kernel: its width follows the tolerance, and its polynomial pieces
// follow the exponential of semicircle.
TEST(GriddingKernel, WidthAndPiecesFollowTheTolerance) {
  const struct {
    double tolerance;
    int width;
  } cases[] = {{1e-1, 2}, {1e-2, 3}, {1e-3, 4}, {1e-4, 5}, {double(1e-4f), 5}, {1e-6, 7}, {1e-9, 7}, {0.5, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tolerance);
    const GriddingKernel kernel = zef_gridding_kernel(c.tolerance);
    EXPECT_EQ(kernel.width, c.width);
    double worst = 0.0;
    for (int j = 0; j < kernel.width; ++j)
      for (int step = 0; step <= 20; ++step) {
        const double t = step / 20.0, z = 2.0 * t - 1.0;
        double polynomial = 0.0;
        for (int d = kernel.degree; d >= 0; --d)
          polynomial = polynomial * z + kernel.coefficients[std::size_t(d)][std::size_t(2 * j)];
        const double exact = zef_gridding_phi(kernel, 2.0 * (t + j - kernel.width / 2.0) / kernel.width);
        worst = std::max(worst, std::abs(polynomial - exact));
      }
    EXPECT_TRUE(worst < std::max(c.tolerance, 1e-6) * 0.1) << worst;
  }
}

}  // namespace
}  // namespace zef
