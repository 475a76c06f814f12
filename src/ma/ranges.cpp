#include "ma/ranges.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zef {
namespace {

constexpr std::string_view kRebinMinMaxPosition = "Subroutine MA_REBINMINMAX V0.1";
constexpr std::string_view kRebinMaxPosition = "Subroutine MA_REBINMAX V0.1";
constexpr std::string_view kRebinMinPosition = "Subroutine MA_REBINMIN V0.1";
constexpr std::string_view kStatisticsPosition = "Subroutine MA_STATISTICS V0.2";
constexpr std::string_view kDifzscalePosition = "Subroutine MA_DIFZSCALE V0.4";

// Skewness is left at 0 below this sigma.
constexpr double kTinySigma = 1.0e-30;

struct Region {
  int xmaxdat, ymaxdat, xstrelm, ystrelm, xendelm, yendelm;
};

// The checks shared by every region routine; 0 when the arguments are sound.
Status region_fault(const Region& r, std::size_t data_elements) {
  if (r.xmaxdat < 1 || data_elements < static_cast<std::size_t>(r.xmaxdat)) return ST_ARRAY_DIM1;
  if (r.ymaxdat < 1 || data_elements / static_cast<std::size_t>(r.xmaxdat) < static_cast<std::size_t>(r.ymaxdat))
    return ST_ARRAY_DIM2;
  if (r.xendelm < r.xstrelm || r.xstrelm < 1 || r.xendelm > r.xmaxdat) return ST_REGION_DIM1;
  if (r.yendelm < r.ystrelm || r.ystrelm < 1 || r.yendelm > r.ymaxdat) return ST_REGION_DIM2;
  return 0;
}

Status rebin_fault(const Region& r, std::size_t data_elements, int xbin, int ybin) {
  if (const Status kind = region_fault(r, data_elements); kind != 0) return kind;
  if (xbin < 1 || xbin > r.xendelm - r.xstrelm + 1) return ST_INT_RANGE_DIM1;
  if (ybin < 1 || ybin > r.yendelm - r.ystrelm + 1) return ST_INT_RANGE_DIM2;
  return 0;
}

// Index into DATA of element (x, y), both 1-based.
std::size_t element(int xmaxdat, int x, int y) {
  return static_cast<std::size_t>(y - 1) * static_cast<std::size_t>(xmaxdat) + static_cast<std::size_t>(x - 1);
}

struct Range {
  float min = MA_EMPTY_RANGE;
  float max = -MA_EMPTY_RANGE;
};

// Smallest and largest average of the whole XBIN by YBIN blocks, rows of
// blocks outermost. The sums of one row of blocks are built up row by row of
// elements, so DATA is read in storage order.
Range block_range(const Region& r, std::span<const float> data, int xbin, int ybin) {
  const int blocks_across = (r.xendelm - r.xstrelm + 1) / xbin;
  const int blocks_down = (r.yendelm - r.ystrelm + 1) / ybin;
  const long double elements_per_block = static_cast<long double>(xbin) * static_cast<long double>(ybin);
  std::vector<long double> sums(static_cast<std::size_t>(blocks_across));
  Range range;
  for (int block_row = 0; block_row < blocks_down; ++block_row) {
    std::fill(sums.begin(), sums.end(), 0.0L);
    const int y0 = r.ystrelm + block_row * ybin;
    for (int y = y0; y < y0 + ybin; ++y) {
      const float* row = data.data() + element(r.xmaxdat, r.xstrelm, y);
      for (std::size_t b = 0; b < sums.size(); ++b) {
        const float* cell = row + b * static_cast<std::size_t>(xbin);
        long double sum = sums[b];
        for (int i = 0; i < xbin; ++i) sum += cell[i];
        sums[b] = sum;
      }
    }
    for (const long double sum : sums) {
      const auto average = static_cast<float>(sum / elements_per_block);
      if (average < range.min) range.min = average;
      if (average > range.max) range.max = average;
    }
  }
  return range;
}

// Statistics of one rectangle, kept in double precision for MA_DIFZSCALE.
struct Moments {
  double maximum = -MA_EMPTY_RANGE;
  double minimum = MA_EMPTY_RANGE;
  double total = 0.0;
  double mean = 0.0;
  double rms = 0.0;
  double sigma = 0.0;
  double skewness = 0.0;
};

Moments moments(std::span<const float> data, int xmaxdat, const detail::MaWindow& w) {
  const long double n = static_cast<long double>(w.x2 - w.x1 + 1) * static_cast<long double>(w.y2 - w.y1 + 1);
  const auto row_span = static_cast<std::size_t>(w.x2 - w.x1 + 1);

  Moments m;
  float maximum = -MA_EMPTY_RANGE;
  float minimum = MA_EMPTY_RANGE;
  long double sum = 0.0L;
  long double sum_squares = 0.0L;
  for (int y = w.y1; y <= w.y2; ++y) {
    const float* row = data.data() + element(xmaxdat, w.x1, y);
    for (std::size_t i = 0; i < row_span; ++i) {
      const float v = row[i];
      if (v > maximum) maximum = v;
      if (v < minimum) minimum = v;
      sum += v;
      sum_squares += static_cast<long double>(v) * v;
    }
  }
  const long double mean = sum / n;

  long double sum_dev2 = 0.0L;
  long double sum_dev3 = 0.0L;
  for (int y = w.y1; y <= w.y2; ++y) {
    const float* row = data.data() + element(xmaxdat, w.x1, y);
    for (std::size_t i = 0; i < row_span; ++i) {
      const long double d = row[i] - mean;
      sum_dev2 += d * d;
      sum_dev3 += d * d * d;
    }
  }
  // One element has no spread: sigma 0 rather than 0/0.
  const long double sigma = n > 1.0L ? std::sqrt(sum_dev2 / (n - 1.0L)) : 0.0L;

  m.maximum = maximum;
  m.minimum = minimum;
  m.total = static_cast<double>(sum);
  m.mean = static_cast<double>(mean);
  m.rms = static_cast<double>(std::sqrt(sum_squares / n));
  m.sigma = static_cast<double>(sigma);
  m.skewness = sigma >= kTinySigma ? static_cast<double>(sum_dev3 / (n * sigma * sigma * sigma)) : 0.0;
  return m;
}

}  // namespace

namespace detail {

std::vector<MaWindow> difzscale_windows(int xstrelm, int ystrelm, int xendelm, int yendelm) {
  const int nx = xendelm - xstrelm + 1;
  const int ny = yendelm - ystrelm + 1;
  const int xc = (xstrelm + xendelm) / 2;
  const int yc = (ystrelm + yendelm) / 2;
  const auto cut = [&](int x1, int y1, int x2, int y2) {
    return MaWindow{std::max(x1, xstrelm), std::max(y1, ystrelm), std::min(x2, xendelm), std::min(y2, yendelm)};
  };

  std::vector<MaWindow> windows;
  const int hx = std::max(nx / 5, 60);
  const int hy = std::max(ny / 5, 60);
  windows.push_back(cut(xc - hx, yc - hy, xc + hx, yc + hy));
  if (nx > 240 && ny > 240) {
    windows.push_back(cut(xc - 120, yc - 120, xc - 60, yc - 60));
    windows.push_back(cut(xc + 60, yc + 60, xc + 120, yc + 120));
  }
  if (nx > 999 && ny > 999) {
    windows.push_back(cut(xc - 260, yc + 200, xc - 200, yc + 260));
    windows.push_back(cut(xc + 200, yc - 260, xc + 260, yc - 200));
  }
  if (nx > 90 && ny > 90) {
    windows.push_back(cut(xstrelm, ystrelm, xstrelm + 59, ystrelm + 59));
    windows.push_back(cut(xendelm - 59, ystrelm, xendelm, ystrelm + 59));
    windows.push_back(cut(xstrelm, yendelm - 59, xstrelm + 59, yendelm));
    windows.push_back(cut(xendelm - 59, yendelm - 59, xendelm, yendelm));
  }
  // Cutting cannot empty a window of a region this large, but an empty one
  // must never be summed.
  std::erase_if(windows, [](const MaWindow& w) { return w.x1 > w.x2 || w.y1 > w.y2; });
  return windows;
}

}  // namespace detail

void MA_REBINMINMAX(int xmaxdat, int ymaxdat, std::span<const float> data, int xstrelm, int ystrelm,
                    int xendelm, int yendelm, int xbin, int ybin, float& min, float& max, Status& status) {
  if (!st_enter(status, kRebinMinMaxPosition)) return;
  const Region r{xmaxdat, ymaxdat, xstrelm, ystrelm, xendelm, yendelm};
  if (const Status kind = rebin_fault(r, data.size(), xbin, ybin); kind != 0) {
    st_fail(status, ST_MOD_MA, kind, kRebinMinMaxPosition);
    return;
  }
  const Range range = block_range(r, data, xbin, ybin);
  min = range.min;
  max = range.max;
}

void MA_REBINMAX(int xmaxdat, int ymaxdat, std::span<const float> data, int xstrelm, int ystrelm,
                 int xendelm, int yendelm, int xbin, int ybin, float& max, Status& status) {
  if (!st_enter(status, kRebinMaxPosition)) return;
  const Region r{xmaxdat, ymaxdat, xstrelm, ystrelm, xendelm, yendelm};
  if (const Status kind = rebin_fault(r, data.size(), xbin, ybin); kind != 0) {
    st_fail(status, ST_MOD_MA, kind, kRebinMaxPosition);
    return;
  }
  max = block_range(r, data, xbin, ybin).max;
}

void MA_REBINMIN(int xmaxdat, int ymaxdat, std::span<const float> data, int xstrelm, int ystrelm,
                 int xendelm, int yendelm, int xbin, int ybin, float& min, Status& status) {
  if (!st_enter(status, kRebinMinPosition)) return;
  const Region r{xmaxdat, ymaxdat, xstrelm, ystrelm, xendelm, yendelm};
  if (const Status kind = rebin_fault(r, data.size(), xbin, ybin); kind != 0) {
    st_fail(status, ST_MOD_MA, kind, kRebinMinPosition);
    return;
  }
  min = block_range(r, data, xbin, ybin).min;
}

void MA_STATISTICS(int xmaxdat, int ymaxdat, std::span<const float> data, int xstrelm, int ystrelm,
                   int xendelm, int yendelm, float& maximum, float& minimum, float& mean, float& total,
                   float& rms, float& sigma, float& skewness, float& spare_1, float& spare_2, float& spare_3,
                   float& spare_4, Status& status) {
  if (!st_enter(status, kStatisticsPosition)) return;
  const Region r{xmaxdat, ymaxdat, xstrelm, ystrelm, xendelm, yendelm};
  if (const Status kind = region_fault(r, data.size()); kind != 0) {
    st_fail(status, ST_MOD_MA, kind, kStatisticsPosition);
    return;
  }
  const Moments m = moments(data, xmaxdat, {xstrelm, ystrelm, xendelm, yendelm});
  maximum = static_cast<float>(m.maximum);
  minimum = static_cast<float>(m.minimum);
  mean = static_cast<float>(m.mean);
  total = static_cast<float>(m.total);
  rms = static_cast<float>(m.rms);
  sigma = static_cast<float>(m.sigma);
  skewness = static_cast<float>(m.skewness);
  spare_1 = 0.0f;
  spare_2 = 0.0f;
  spare_3 = 0.0f;
  spare_4 = 0.0f;
}

void MA_DIFZSCALE(int xmaxdat, int ymaxdat, std::span<const float> data, int xstrelm, int ystrelm,
                  int xendelm, int yendelm, float& min, float& max, Status& status) {
  if (!st_enter(status, kDifzscalePosition)) return;
  const Region r{xmaxdat, ymaxdat, xstrelm, ystrelm, xendelm, yendelm};
  if (const Status kind = region_fault(r, data.size()); kind != 0) {
    st_fail(status, ST_MOD_MA, kind, kDifzscalePosition);
    return;
  }
  double lowest = MA_EMPTY_RANGE;
  double highest = -MA_EMPTY_RANGE;
  for (const detail::MaWindow& w : detail::difzscale_windows(xstrelm, ystrelm, xendelm, yendelm)) {
    const Moments m = moments(data, xmaxdat, w);
    const double a = std::max(std::abs(m.skewness), 1.0);
    double low = m.mean - 3.0 * m.sigma / a;
    double high = m.mean + 5.0 * m.sigma / a;
    if (low < m.minimum) low = m.minimum;
    if (high > m.maximum) high = m.maximum;
    // A NaN low or high fails both comparisons and is passed over.
    if (low < lowest) lowest = low;
    if (high > highest) highest = high;
  }
  min = static_cast<float>(lowest);
  max = static_cast<float>(highest);
}

}  // namespace zef
