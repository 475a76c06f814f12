#include "corrections/rings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "corrections/columns.hpp"

namespace zef {
namespace {

constexpr std::int32_t BINS = 128;
constexpr std::int32_t PROJECTIONS = 180;

// The sinogram of two discs off the rotation axis (at bin 64): their edges
// run across the columns with the angle, so no column is a stripe. A little noise (of
// a fixed sequence), as in measured data: every column varies along the angle.
std::vector<float> object_sinogram() {
  std::vector<float> sinogram(std::size_t(BINS) * PROJECTIONS, 0.0f);
  struct Disc { double distance, phase, radius, mu; };
  const Disc discs[] = {{12.0, 0.3, 38.0, 0.02}, {30.0, 2.0, 8.0, 0.03}};
  std::uint32_t state = 12345;
  for (std::int32_t p = 0; p < PROJECTIONS; ++p) {
    const double theta = std::numbers::pi * p / PROJECTIONS;
    for (std::int32_t b = 0; b < BINS; ++b) {
      double value = 0.0;
      for (const Disc& d : discs) {
        const double t = b + 0.5 - 64.0 - d.distance * std::cos(theta + d.phase);
        if (std::abs(t) < d.radius) value += 2.0 * std::sqrt(d.radius * d.radius - t * t) * d.mu;
      }
      state = state * 1664525u + 1013904223u;
      const double noise = 0.005 * (double(state >> 8) / double(1u << 24) - 0.5);
      sinogram[std::size_t(p * BINS + b)] = static_cast<float>(value + noise);
    }
  }
  return sinogram;
}

double column_mean(const std::vector<float>& s, std::int32_t b) {
  double sum = 0.0;
  for (std::int32_t p = 0; p < PROJECTIONS; ++p) sum += s[std::size_t(p * BINS + b)];
  return sum / PROJECTIONS;
}

double mean_abs_difference(const std::vector<float>& a, const std::vector<float>& b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(double(a[i]) - double(b[i]));
  return sum / double(a.size());
}

// Strengths for a sinogram of 128 bins (the defaults suit lines of
// thousands): median widths of 9 and 21 columns, three wavelet levels.
RingSettings small_scale(RingMethod method) {
  RingSettings settings;
  settings.method = method;
  settings.size = 9;
  settings.large_size = 21;
  settings.wavelet_levels = 3;
  settings.wavelet_sigma = 0.5f;
  return settings;
}

struct MethodCase {
  const char* name;
  RingMethod method;
};

class RingMethods : public testing::TestWithParam<MethodCase> {
 protected:
  void remove(std::vector<float>& sinogram) const {
    zef_remove_rings(small_scale(GetParam().method), sinogram, BINS, PROJECTIONS);
  }
};

// A column 3 % (of the object's largest value) too high in every line, a
// gain error inside the object: at most a fifth of the stripe is left, seen
// against what the method makes of the object alone (what it does to the
// object is the next test's).
TEST_P(RingMethods, RemoveAPlantedStripe) {
  std::vector<float> clean = object_sinogram();
  const float peak = *std::max_element(clean.begin(), clean.end());
  std::vector<float> striped = clean;
  for (std::int32_t p = 0; p < PROJECTIONS; ++p) striped[std::size_t(p * BINS + 62)] += 0.03f * peak;
  remove(striped);
  remove(clean);
  const double left = column_mean(striped, 62) - column_mean(clean, 62);
  EXPECT_LT(std::abs(left), 0.2 * 0.03 * peak);
}

// The object alone: its edges stay where they are. The median and wavelet
// steps bend the profile a little where the object's edges turn (up to about
// 3 % of its largest value in a column's mean).
TEST_P(RingMethods, KeepTheEdgesOfTheObject) {
  const std::vector<float> clean = object_sinogram();
  const float peak = *std::max_element(clean.begin(), clean.end());
  std::vector<float> kept = clean;
  remove(kept);
  EXPECT_LT(mean_abs_difference(kept, clean), 0.01 * peak);
  for (std::int32_t b = 0; b < BINS; ++b)
    EXPECT_LT(std::abs(column_mean(kept, b) - column_mean(clean, b)), 0.035 * peak) << "column " << b;
}

INSTANTIATE_TEST_SUITE_P(Methods, RingMethods,
                         testing::Values(MethodCase{"sorting", RingMethod::sorting},
                                         MethodCase{"filtering", RingMethod::filtering},
                                         MethodCase{"wavelet_fft", RingMethod::wavelet_fft},
                                         MethodCase{"all", RingMethod::all}),
                         [](const testing::TestParamInfo<MethodCase>& info) { return std::string(info.param.name); });

// A dead column (one value in every line) inside the object and a wide
// stripe of four columns (20 % of the object's largest value) beside it:
// ALL replaces the dead column and leaves less than a third of the stripe.
TEST(RingMethodAll, RemovesDeadColumnsAndLargeStripes) {
  const std::vector<float> clean = object_sinogram();
  const float peak = *std::max_element(clean.begin(), clean.end());
  std::vector<float> spoilt = clean;
  for (std::int32_t p = 0; p < PROJECTIONS; ++p) {
    spoilt[std::size_t(p * BINS + 50)] = 0.5f * peak;
    for (std::int32_t b = 6; b < 10; ++b) spoilt[std::size_t(p * BINS + b)] += 0.2f * peak;
  }
  zef_remove_rings(small_scale(RingMethod::all), spoilt, BINS, PROJECTIONS);
  EXPECT_LT(std::abs(column_mean(spoilt, 50) - column_mean(clean, 50)), 0.02 * peak);
  for (std::int32_t b : {6, 7, 8, 9})
    EXPECT_LT(std::abs(column_mean(spoilt, b) - column_mean(clean, b)), 0.3 * 0.2 * peak) << "column " << b;
  EXPECT_LT(mean_abs_difference(spoilt, clean), 0.015 * peak);
}

// An unresponsive column (one value in every line) is found by its missing
// variation along the angle and replaced from its neighbours. Columns that
// vary much more than their neighbours (where the small disc turns) may be
// interpolated as well: the sinogram as a whole changes little.
TEST(RingMethodDead, InterpolatesAColumnWithoutVariation) {
  const std::vector<float> clean = object_sinogram();
  const float peak = *std::max_element(clean.begin(), clean.end());
  std::vector<float> dead = clean;
  for (std::int32_t p = 0; p < PROJECTIONS; ++p) dead[std::size_t(p * BINS + 50)] = 0.3f * peak;
  zef_rings_dead(dead, BINS, PROJECTIONS, 3.0f, 21);
  EXPECT_LT(std::abs(column_mean(dead, 50) - column_mean(clean, 50)), 0.01 * peak);
  for (std::int32_t p = 0; p < PROJECTIONS; ++p) dead[std::size_t(p * BINS + 50)] = clean[std::size_t(p * BINS + 50)];
  EXPECT_LT(mean_abs_difference(dead, clean), 0.005 * peak);
}

TEST(StripeDetection, MarksTheColumnsThatStandOut) {
  std::vector<double> values(100);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = 1.0 + 0.01 * std::sin(double(i));
  const std::vector<std::uint8_t> none = detail::zef_detect_stripes(values, 3.0);
  EXPECT_EQ(std::count(none.begin(), none.end(), 1), 0);
  values[30] = 1.5;
  values[60] = 0.6;
  const std::vector<std::uint8_t> mask = detail::zef_detect_stripes(values, 3.0);
  EXPECT_EQ(std::count(mask.begin(), mask.end(), 1), 2);
  EXPECT_EQ(mask[30], 1);
  EXPECT_EQ(mask[60], 1);
}

TEST(Wavelet, InverseUndoesTheForwardTransform) {
  constexpr std::size_t rows = 12, cols = 16;
  std::vector<double> data(rows * cols), original;
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::sin(0.37 * double(i)) + double(i % 7);
  original = data;
  detail::zef_wavelet_forward(data, cols, rows, cols);
  detail::zef_wavelet_forward(data, cols, rows / 2, cols / 2);
  EXPECT_GT(mean_abs_difference(std::vector<float>(data.begin(), data.end()),
                                std::vector<float>(original.begin(), original.end())),
            0.1);
  detail::zef_wavelet_inverse(data, cols, rows / 2, cols / 2);
  detail::zef_wavelet_inverse(data, cols, rows, cols);
  for (std::size_t i = 0; i < data.size(); ++i) EXPECT_NEAR(data[i], original[i], 1e-12) << i;
}

// A response of 1 leaves the columns as they were; a response that keeps
// only the zero frequency leaves each column's mean.
TEST(ColumnFilter, AppliesTheResponseAlongTheRows) {
  constexpr std::int32_t rows = 10, cols = 3;
  std::vector<float> data(rows * cols);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = float(i % 7) + 0.5f * float(i % 3);
  const std::vector<float> original = data;
  detail::zef_filter_columns(data, rows, cols, [](double) { return 1.0; });
  for (std::size_t i = 0; i < data.size(); ++i) EXPECT_NEAR(data[i], original[i], 1e-5) << i;
  detail::zef_filter_columns(data, rows, cols, [](double f) { return f == 0.0 ? 1.0 : 0.0; });
  for (std::int32_t c = 0; c < cols; ++c) {
    double sum = 0.0;
    for (std::int32_t r = 0; r < rows; ++r) sum += original[std::size_t(r * cols + c)];
    for (std::int32_t r = 0; r < rows; ++r) EXPECT_NEAR(data[std::size_t(r * cols + c)], sum / rows, 1e-5);
  }
}

// A column that is the cosine of k / 2 cycles per column length (k half
// periods) comes back multiplied by the response at that frequency, whatever
// its place among the columns (the blocks of 16 and the last, partial one).
TEST(ColumnFilter, ScalesEachCosineByItsFrequencysResponse) {
  constexpr std::int32_t rows = 45, cols = 37;
  const auto response = [](double f) { return 1.0 / (1.0 + f); };
  std::vector<float> data(rows * cols);
  const auto wave = [&](std::int32_t k, std::int32_t r) {
    return std::cos(std::numbers::pi * double(k) * (2.0 * r + 1.0) / (2.0 * rows));
  };
  const auto frequency_of = [](std::int32_t c) { return (c * 7) % 23; };
  for (std::int32_t r = 0; r < rows; ++r)
    for (std::int32_t c = 0; c < cols; ++c) data[std::size_t(r * cols + c)] = float(wave(frequency_of(c), r));
  detail::zef_filter_columns(data, rows, cols, response);
  for (std::int32_t c = 0; c < cols; ++c) {
    const std::int32_t k = frequency_of(c);
    for (std::int32_t r = 0; r < rows; ++r)
      EXPECT_NEAR(data[std::size_t(r * cols + c)], response(0.5 * k) * wave(k, r), 1e-6) << "column " << c;
  }
}

}  // namespace
}  // namespace zef

namespace zef {
namespace {

// The sorting-based stage against a direct reading of its description: every
// column sorted by (value, line), each row of the sorted image replaced by
// the median of its SIZE neighbours (reflected at the ends), every value put
// back in its line. The columns hold ties, -0 and +0, infinities and values
// of both signs, so the order of equal values and of signed values counts
// (a median of -0 or +0 may come out with either sign). Scattered columns
// are sorted by their bytes; columns that rise and fall slowly with the
// angle (with flat tops and signed zeros) by merging their runs.
void expect_the_direct_sorting_stage(std::vector<float> sinogram, std::int32_t bins, std::int32_t lines,
                                     std::int32_t size, const char* what) {
  std::vector<float> expected = sinogram;
  std::vector<float> sorted(sinogram.size());
  std::vector<std::int32_t> origin(sinogram.size());
  for (std::int32_t b = 0; b < bins; ++b) {
    std::vector<std::pair<float, std::int32_t>> column;
    for (std::int32_t r = 0; r < lines; ++r) column.push_back({sinogram[std::size_t(r * bins + b)], r});
    std::sort(column.begin(), column.end());
    for (std::int32_t r = 0; r < lines; ++r) {
      sorted[std::size_t(r * bins + b)] = column[std::size_t(r)].first;
      origin[std::size_t(r * bins + b)] = column[std::size_t(r)].second;
    }
  }
  for (std::int32_t r = 0; r < lines; ++r)
    for (std::int32_t b = 0; b < bins; ++b) {
      std::vector<float> window;
      for (std::int32_t k = b - size / 2; k <= b + size / 2; ++k) {
        const std::int32_t at = k < 0 ? -k - 1 : k >= bins ? 2 * bins - k - 1 : k;
        window.push_back(sorted[std::size_t(r * bins + at)]);
      }
      std::nth_element(window.begin(), window.begin() + size / 2, window.end());
      expected[std::size_t(origin[std::size_t(r * bins + b)] * bins + b)] = window[std::size_t(size / 2)];
    }
  zef_rings_sorting(sinogram, bins, lines, size);
  for (std::size_t i = 0; i < sinogram.size(); ++i) EXPECT_EQ(sinogram[i], expected[i]) << what << " " << i;
}

TEST(RingMethodSorting, MatchesTheSortAndMedianDoneDirectly) {
  {
    constexpr std::int32_t bins = 37, lines = 23;
    const float specials[] = {0.0f, -0.0f, 1.5f, -1.5f, std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 2.0f, -3.0e-30f, 7.0e20f};
    std::vector<float> sinogram(std::size_t(bins) * lines);
    std::uint32_t state = 99;
    for (float& v : sinogram) {
      state = state * 1664525u + 1013904223u;
      const std::uint32_t kind = state >> 28;
      v = kind < 5    ? specials[(state >> 8) % 9]
          : kind < 10 ? float(int(state >> 20) % 200 - 100) * 0.25f  // many ties
                      : float(int(state >> 4 & 0xffffff) - (1 << 23)) * 1.0e-6f;  // every bit of the value
    }
    expect_the_direct_sorting_stage(sinogram, bins, lines, 5, "scattered");
  }
  {
    constexpr std::int32_t bins = 37, lines = 200;
    std::vector<float> sinogram(std::size_t(bins) * lines);
    for (std::int32_t r = 0; r < lines; ++r)
      for (std::int32_t b = 0; b < bins; ++b) {
        const double turns = double(1 + b % 2) * double(r + 7 * b) / lines;
        float v = std::min(0.9f, static_cast<float>(std::sin(2.0 * std::numbers::pi * turns)));
        if (std::abs(v) < 0.05f) v = std::copysign(0.0f, v);
        if (b == 5) v = 0.25f;  // one value all along
        if (b == 9 && r == 100) v = std::numeric_limits<float>::infinity();
        sinogram[std::size_t(r * bins + b)] = v;
      }
    expect_the_direct_sorting_stage(sinogram, bins, lines, 5, "slow");
  }
}

// Every way of taking the running medians gives the sorted window's values to
// the bit, also for ties, -0 and +0, infinities, lines fewer or more than
// the 16 taken together, windows wider than the line, and lines that hold a
// value that is not a number.
TEST(RunningMedians, EveryPathGivesTheSortedWindowsBits) {
  const struct {
    std::size_t rows, n;
    std::int32_t width;
    bool nan;
  } cases[] = {{1, 1, 1, false},   {3, 2, 5, false},    {17, 37, 5, false}, {20, 300, 21, false},
               {5, 64, 61, false}, {33, 50, 21, true},  {16, 9, 31, false}, {4, 40, 131, false}};
  const float specials[] = {0.0f, -0.0f, 1.5f, -1.5f, std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 2.0f, -3.0e-30f, 7.0e20f};
  using detail::MedianPath;
  for (const auto& c : cases) {
    std::vector<float> lines(c.rows * c.n);
    std::uint32_t state = 5;
    for (float& v : lines) {
      state = state * 1664525u + 1013904223u;
      const std::uint32_t kind = state >> 28;
      v = kind < 5    ? specials[(state >> 8) % 9]
          : kind < 10 ? float(int(state >> 20) % 200 - 100) * 0.25f
                      : float(int(state >> 4 & 0xffffff) - (1 << 23)) * 1.0e-6f;
    }
    if (c.nan) lines[lines.size() / 2] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> expected(lines.size());
    detail::zef_running_medians(lines, c.rows, c.n, c.width, expected, MedianPath::window);
    for (const MedianPath path : {MedianPath::automatic, MedianPath::plain, MedianPath::avx2, MedianPath::avx512}) {
      if (!detail::zef_median_path_available(path)) continue;
      std::vector<float> got(lines.size(), 99.0f);
      detail::zef_running_medians(lines, c.rows, c.n, c.width, got, path);
      EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)), 0)
          << c.rows << " lines of " << c.n << ", width " << c.width << ", path " << int(path);
    }
  }
}

}  // namespace
}  // namespace zef

namespace zef {
namespace {

// One workspace carried through sinograms of other sizes and contents gives
// every sinogram the values a fresh one gives: nothing of the one before
// leaks into the next.
TEST(RingWorkspaceReuse, GivesTheValuesOfAFreshWorkspace) {
  struct Shape {
    std::int32_t bins, lines;
  };
  const Shape shapes[] = {{64, 40}, {64, 40}, {37, 23}, {64, 40}, {80, 16}, {37, 23}};
  const RingMethod methods[] = {RingMethod::sorting, RingMethod::filtering, RingMethod::all,
                                RingMethod::wavelet_fft};
  for (const RingMethod method : methods) {
    RingSettings settings;
    settings.method = method;
    settings.size = 5;
    settings.large_size = 11;
    RingWorkspace carried;
    std::uint32_t state = 7;
    for (const Shape& shape : shapes) {
      std::vector<float> sinogram(std::size_t(shape.bins) * std::size_t(shape.lines));
      for (std::size_t i = 0; i < sinogram.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        const std::size_t bin = i % std::size_t(shape.bins);
        sinogram[i] = 1.0f + 0.001f * float(state >> 22) + (bin % 9 == 4 ? 0.3f : 0.0f) + (bin == 20 ? 5.0f : 0.0f);
      }
      std::vector<float> fresh = sinogram;
      zef_remove_rings(settings, fresh, shape.bins, shape.lines);
      zef_remove_rings(settings, sinogram, shape.bins, shape.lines, carried);
      EXPECT_EQ(sinogram, fresh) << zef_ring_method_name(method) << " " << shape.bins << " x " << shape.lines;
    }
  }
}

}  // namespace
}  // namespace zef
