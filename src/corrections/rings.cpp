#include "corrections/rings.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "corrections/columns.hpp"

namespace zef {
namespace {

struct Shape {
  std::size_t bins, lines;
  std::size_t at(std::size_t line, std::size_t bin) const { return line * bins + bin; }
};

// Every column sorted along the angle: VALUES(rank, bin) and the line it came
// from, ORIGIN(rank, bin). Equal values keep their line order.
struct SortedColumns {
  std::vector<float> values;
  std::vector<std::int32_t> origin;
};

// A key whose unsigned order is that of VALUE: its bits made to order as
// unsigned numbers, -0 as +0 and a value that is not a number as infinity.
std::uint32_t sort_key(float value) {
  if (std::isnan(value)) value = std::numeric_limits<float>::infinity();
  if (value == 0.0f) value = 0.0f;
  const auto bits = std::bit_cast<std::uint32_t>(value);
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

// Work space of sort_lines.
struct SortWork {
  std::vector<std::uint32_t> keys, keys_2;
  std::vector<std::int32_t> lines, lines_2;
};

// LINES (0, 1, ...) ordered by KEYS, equal keys in line order: a stable
// radix sort, a byte at a time from the lowest, skipping bytes all keys
// share.
void sort_lines(SortWork& work) {
  const std::size_t n = work.keys.size();
  work.keys_2.resize(n);
  work.lines_2.resize(n);
  // The counts of every byte of the keys in one reading: a pass permutes the
  // keys but not the bytes' counts.
  std::array<std::array<std::uint32_t, 257>, 4> counts{};
  for (std::uint32_t key : work.keys) {
    ++counts[0][(key & 0xffu) + 1];
    ++counts[1][((key >> 8) & 0xffu) + 1];
    ++counts[2][((key >> 16) & 0xffu) + 1];
    ++counts[3][(key >> 24) + 1];
  }
  for (unsigned shift = 0; shift < 32; shift += 8) {
    std::array<std::uint32_t, 257>& start = counts[shift / 8];
    if (std::find(start.begin() + 1, start.end(), std::uint32_t(n)) != start.end()) continue;
    for (std::size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t to = start[(work.keys[i] >> shift) & 0xffu]++;
      work.keys_2[to] = work.keys[i];
      work.lines_2[to] = work.lines[i];
    }
    work.keys.swap(work.keys_2);
    work.lines.swap(work.lines_2);
  }
}

// Columns handled together, so that every pass reads and writes whole runs
// of a line.
constexpr std::size_t COLUMN_BLOCK = 16;

// The buffers of sort_columns, kept across calls.
struct SortBuffers {
  std::vector<std::uint32_t> keys;
  std::vector<std::int32_t> order;
  SortWork work;
};

// SINOGRAM's columns sorted into SORTED (every element written).
void sort_columns(std::span<const float> sinogram, const Shape& s, SortedColumns& sorted, SortBuffers& buffers) {
  sorted.values.resize(s.bins * s.lines);
  sorted.origin.resize(s.bins * s.lines);
  // Sorted by value, then line, so the order is unique; a value that is not
  // a number goes last.
  std::vector<std::uint32_t>& keys = buffers.keys;
  std::vector<std::int32_t>& order = buffers.order;
  keys.resize(COLUMN_BLOCK * s.lines);
  order.resize(COLUMN_BLOCK * s.lines);
  SortWork& work = buffers.work;
  for (std::size_t first = 0; first < s.bins; first += COLUMN_BLOCK) {
    const std::size_t count = std::min(COLUMN_BLOCK, s.bins - first);
    for (std::size_t r = 0; r < s.lines; ++r)
      for (std::size_t j = 0; j < count; ++j) keys[j * s.lines + r] = sort_key(sinogram[s.at(r, first + j)]);
    for (std::size_t j = 0; j < count; ++j) {
      const auto column = std::ptrdiff_t(j * s.lines);
      work.keys.assign(keys.begin() + column, keys.begin() + column + std::ptrdiff_t(s.lines));
      work.lines.resize(s.lines);
      std::iota(work.lines.begin(), work.lines.end(), 0);
      sort_lines(work);
      std::copy(work.lines.begin(), work.lines.end(), order.begin() + column);
    }
    for (std::size_t r = 0; r < s.lines; ++r)
      for (std::size_t j = 0; j < count; ++j) {
        const auto line = std::size_t(order[j * s.lines + r]);
        sorted.values[s.at(r, first + j)] = sinogram[s.at(line, first + j)];
        sorted.origin[s.at(r, first + j)] = std::int32_t(line);
      }
  }
}

// Index I reflected into 0 .. N-1 (the edge value repeated: -1 -> 0).
std::size_t reflect(std::ptrdiff_t i, std::size_t n) {
  const auto count = std::ptrdiff_t(n);
  if (count == 1) return 0;
  while (i < 0 || i >= count) i = i < 0 ? -i - 1 : 2 * count - i - 1;
  return std::size_t(i);
}

// Work space of median_line, kept across calls.
struct MedianWork {
  std::vector<float> window, padded;
};

// The median of every value and its WIDTH - 1 neighbours along a line
// (reflected at the ends); WIDTH odd. The window is kept sorted as it slides:
// one value leaves and one enters at each step.
void median_line(const float* in, float* out, std::size_t n, std::int32_t width, MedianWork& work) {
  const std::ptrdiff_t half = std::max(width, 1) / 2;
  // The line with its reflected ends: padded[half + i] is the value at i.
  std::vector<float>& padded = work.padded;
  padded.resize(n + 2 * std::size_t(half));
  std::copy(in, in + n, padded.begin() + half);
  for (std::ptrdiff_t i = -half; i < 0; ++i) padded[std::size_t(i + half)] = in[reflect(i, n)];
  for (std::ptrdiff_t i = std::ptrdiff_t(n); i < std::ptrdiff_t(n) + half; ++i)
    padded[std::size_t(i + half)] = in[reflect(i, n)];
  std::vector<float>& window = work.window;
  window.assign(padded.begin(), padded.begin() + 2 * half + 1);
  std::sort(window.begin(), window.end());
  const float* leaves = padded.data();
  const float* enters = padded.data() + 2 * half + 1;
  for (std::size_t x = 0;; ++x) {
    out[x] = window[std::size_t(half)];
    if (x + 1 == n) break;
    const float leaving = leaves[x];
    const float entering = enters[x];
    if (leaving == entering) continue;
    auto gone = std::lower_bound(window.begin(), window.end(), leaving);
    if (entering > leaving) {
      // Shift the values between down by one and put the new one in place.
      auto place = std::lower_bound(gone + 1, window.end(), entering);
      std::move(gone + 1, place, gone);
      *(place - 1) = entering;
    } else {
      auto place = std::upper_bound(window.begin(), gone, entering);
      std::move_backward(place, gone, gone + 1);
      *place = entering;
    }
  }
}

// Median across the columns of every row of a sorted image, into OUT.
void median_rows(const std::vector<float>& image, const Shape& s, std::int32_t width, std::vector<float>& out,
                 MedianWork& work) {
  out.resize(image.size());
  for (std::size_t r = 0; r < s.lines; ++r)
    median_line(image.data() + s.at(r, 0), out.data() + s.at(r, 0), s.bins, width, work);
}

}  // namespace

struct RingWorkspace::Buffers {
  SortedColumns sorted;
  SortBuffers sort;
  MedianWork median;
  std::vector<float> medians, smooth, sharp;
};

RingWorkspace::RingWorkspace() : buffers_(std::make_unique<Buffers>()) {}
RingWorkspace::~RingWorkspace() = default;
RingWorkspace::RingWorkspace(RingWorkspace&&) noexcept = default;
RingWorkspace& RingWorkspace::operator=(RingWorkspace&&) noexcept = default;

namespace {

void sorting_in_place(std::span<float> sinogram, const Shape& s, std::int32_t size, RingWorkspace::Buffers& w) {
  sort_columns(sinogram, s, w.sorted, w.sort);
  median_rows(w.sorted.values, s, size, w.medians, w.median);
  const std::vector<float>& smooth = w.medians;
  for (std::size_t r = 0; r < s.lines; ++r)
    for (std::size_t b = 0; b < s.bins; ++b)
      sinogram[s.at(std::size_t(w.sorted.origin[s.at(r, b)]), b)] = smooth[s.at(r, b)];
}

// MASK grown by one column on either side.
void dilate(std::vector<std::uint8_t>& mask) {
  const std::vector<std::uint8_t> before = mask;
  for (std::size_t b = 0; b < mask.size(); ++b)
    if (before[b] != 0) {
      if (b > 0) mask[b - 1] = 1;
      if (b + 1 < mask.size()) mask[b + 1] = 1;
    }
}

// Every line of IMAGE (LINES x BINS): the values of the marked columns
// replaced by linear interpolation between the nearest unmarked columns (the
// nearest one's value beyond the last).
void interpolate_marked(std::span<float> image, const Shape& s, const std::vector<std::uint8_t>& mask) {
  std::vector<std::size_t> good;
  for (std::size_t b = 0; b < s.bins; ++b)
    if (mask[b] == 0) good.push_back(b);
  if (good.size() == s.bins || good.empty()) return;
  // Every marked column with the good columns it comes from, worked out once
  // for all lines: LEFT == RIGHT copies that one.
  struct Marked {
    std::size_t column, left, right;
    double t;
  };
  std::vector<Marked> marked;
  std::size_t next = 0;  // the first good column at or after b
  for (std::size_t b = 0; b < s.bins; ++b) {
    while (next < good.size() && good[next] < b) ++next;
    if (mask[b] == 0) continue;
    if (next == 0) {
      marked.push_back({b, good.front(), good.front(), 0.0});
    } else if (next == good.size()) {
      marked.push_back({b, good.back(), good.back(), 0.0});
    } else {
      const std::size_t left = good[next - 1], right = good[next];
      marked.push_back({b, left, right, double(b - left) / double(right - left)});
    }
  }
  for (std::size_t r = 0; r < s.lines; ++r) {
    float* line = image.data() + s.at(r, 0);
    for (const Marked& m : marked)
      line[m.column] = m.left == m.right ? line[m.left]
                                         : static_cast<float>((1.0 - m.t) * double(line[m.left]) +
                                                              m.t * double(line[m.right]));
  }
}

bool usable(std::span<const float> sinogram, std::int32_t num_bins, std::int32_t num_projections) {
  return num_bins >= 3 && num_projections >= 2 &&
         sinogram.size() >= std::size_t(num_bins) * std::size_t(num_projections);
}

}  // namespace

namespace detail {

std::vector<std::uint8_t> zef_detect_stripes(std::span<const double> values, double snr, double floor) {
  const std::size_t n = values.size();
  std::vector<std::uint8_t> mask(n, 0);
  if (n < 8) return mask;
  std::vector<double> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end());
  // Least-squares line through the middle half of the sorted values.
  const std::size_t drop = n / 4;
  double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
  const std::size_t first = drop, last = n - drop - 1;
  for (std::size_t i = first; i < last; ++i) {
    const double x = double(i);
    sx += x;
    sy += sorted[i];
    sxx += x * x;
    sxy += x * sorted[i];
  }
  const double count = double(last - first);
  const double denominator = count * sxx - sx * sx;
  const double slope = denominator != 0.0 ? (count * sxy - sx * sy) / denominator : 0.0;
  const double intercept = (sy - slope * sx) / count;
  const double end = intercept + slope * double(n - 1);
  const double noise = std::max(std::abs(end - intercept), floor);
  if (std::abs(sorted.back() - end) / noise >= snr) {
    const double upper = end + noise * snr * 0.5;
    for (std::size_t b = 0; b < n; ++b)
      if (values[b] > upper) mask[b] = 1;
  }
  if (std::abs(intercept - sorted.front()) / noise >= snr) {
    const double lower = intercept - noise * snr * 0.5;
    for (std::size_t b = 0; b < n; ++b)
      if (values[b] <= lower) mask[b] = 1;
  }
  return mask;
}

}  // namespace detail

std::string_view zef_ring_method_name(RingMethod method) {
  switch (method) {
    case RingMethod::sorting: return "SORTING";
    case RingMethod::filtering: return "FILTERING";
    case RingMethod::wavelet_fft: return "WAVELET_FFT";
    case RingMethod::all: return "ALL";
    case RingMethod::none: break;
  }
  return "NONE";
}

namespace {

void rings_filtering(std::span<float> sinogram, std::int32_t num_bins, std::int32_t num_projections, float sigma,
                     std::int32_t size, RingWorkspace::Buffers& w) {
  if (!usable(sinogram, num_bins, num_projections)) return;
  const Shape s{std::size_t(num_bins), std::size_t(num_projections)};
  std::vector<float>& smooth = w.smooth;
  smooth.assign(sinogram.begin(), sinogram.begin() + std::ptrdiff_t(s.bins * s.lines));
  const double two_sigma2 = 2.0 * double(sigma) * double(sigma);
  detail::zef_filter_columns(smooth, num_projections, num_bins, [&](double f) { return std::exp(-f * f / two_sigma2); });
  std::vector<float>& sharp = w.sharp;
  sharp.resize(smooth.size());
  for (std::size_t i = 0; i < smooth.size(); ++i) sharp[i] = sinogram[i] - smooth[i];
  sorting_in_place(smooth, s, size, w);
  for (std::size_t i = 0; i < smooth.size(); ++i) sinogram[i] = smooth[i] + sharp[i];
}

void rings_large(std::span<float> sinogram, std::int32_t num_bins, std::int32_t num_projections, float snr,
                 std::int32_t size, RingWorkspace::Buffers& w) {
  if (!usable(sinogram, num_bins, num_projections)) return;
  const Shape s{std::size_t(num_bins), std::size_t(num_projections)};
  sort_columns(sinogram, s, w.sorted, w.sort);
  SortedColumns& sorted = w.sorted;
  // The middle 90 % of every sorted column (the extremes are the object's),
  // every fourth rank of it: the departures are means over many ranks.
  const std::size_t drop = s.lines / 20;
  std::vector<double> departure(s.bins, 0.0), own(s.bins, 0.0), near(s.bins, 0.0);
  std::vector<float> smooth(s.bins);
  MedianWork work;
  std::size_t ranks = 0;
  for (std::size_t r = drop; r < s.lines - drop; r += 4, ++ranks) {
    const float* row = sorted.values.data() + s.at(r, 0);
    median_line(row, smooth.data(), s.bins, size, work);
    for (std::size_t b = 0; b < s.bins; ++b) {
      own[b] += row[b];
      near[b] += smooth[b];
    }
  }
  double level = 0.0;
  for (std::size_t b = 0; b < s.bins; ++b) {
    departure[b] = (own[b] - near[b]) / double(ranks);
    level += std::abs(own[b]) / double(ranks);
  }
  // Where most columns agree closely (air, smooth objects), the noise level
  // of the detection is taken as at least 1 % of the sinogram's mean
  // magnitude: smaller departures are left to the sorting-based stage.
  std::vector<std::uint8_t> mask = detail::zef_detect_stripes(departure, snr, 0.01 * level / double(s.bins));
  dilate(mask);
  if (std::none_of(mask.begin(), mask.end(), [](std::uint8_t m) { return m != 0; })) return;
  // The marked columns of the sorted image interpolated from their good
  // neighbours at the same rank (in place: the sorted image is not needed
  // again), and put back in their order.
  std::vector<float>& values = sorted.values;
  interpolate_marked(values, s, mask);
  for (std::size_t r = 0; r < s.lines; ++r)
    for (std::size_t b = 0; b < s.bins; ++b)
      if (mask[b] != 0) sinogram[s.at(std::size_t(sorted.origin[s.at(r, b)]), b)] = values[s.at(r, b)];
}

}  // namespace

void zef_rings_sorting(std::span<float> sinogram, std::int32_t num_bins, std::int32_t num_projections,
                       std::int32_t size) {
  if (!usable(sinogram, num_bins, num_projections)) return;
  RingWorkspace work;
  sorting_in_place(sinogram, Shape{std::size_t(num_bins), std::size_t(num_projections)}, size, work.buffers());
}

void zef_rings_filtering(std::span<float> sinogram, std::int32_t num_bins, std::int32_t num_projections,
                         float sigma, std::int32_t size) {
  RingWorkspace work;
  rings_filtering(sinogram, num_bins, num_projections, sigma, size, work.buffers());
}

void zef_rings_large(std::span<float> sinogram, std::int32_t num_bins, std::int32_t num_projections, float snr,
                     std::int32_t size) {
  RingWorkspace work;
  rings_large(sinogram, num_bins, num_projections, snr, size, work.buffers());
}

void zef_rings_dead(std::span<float> sinogram, std::int32_t num_bins, std::int32_t num_projections, float snr,
                    std::int32_t size) {
  if (!usable(sinogram, num_bins, num_projections)) return;
  const Shape s{std::size_t(num_bins), std::size_t(num_projections)};
  // Variation of every column along the angle: the sum of its differences
  // from the running mean of 11 lines (reflected at the ends).
  constexpr std::ptrdiff_t half = 5;
  std::vector<double> variation(s.bins, 0.0), mean(s.bins);
  for (std::size_t r = 0; r < s.lines; ++r) {
    std::fill(mean.begin(), mean.end(), 0.0);
    for (std::ptrdiff_t k = -half; k <= half; ++k) {
      const float* line = sinogram.data() + s.at(reflect(std::ptrdiff_t(r) + k, s.lines), 0);
      for (std::size_t b = 0; b < s.bins; ++b) mean[b] += line[b];
    }
    const float* line = sinogram.data() + s.at(r, 0);
    for (std::size_t b = 0; b < s.bins; ++b) variation[b] += std::abs(double(line[b]) - mean[b] / double(2 * half + 1));
  }
  std::vector<float> as_float(variation.begin(), variation.end()), background(s.bins);
  MedianWork work;
  median_line(as_float.data(), background.data(), s.bins, size, work);
  std::vector<double> ratio(s.bins);
  for (std::size_t b = 0; b < s.bins; ++b) ratio[b] = background[b] > 0.0f ? variation[b] / double(background[b]) : 1.0;
  std::vector<std::uint8_t> mask = detail::zef_detect_stripes(ratio, snr);
  dilate(mask);
  for (std::size_t b = 0; b < std::min<std::size_t>(2, s.bins); ++b) {
    mask[b] = 0;
    mask[s.bins - 1 - b] = 0;
  }
  interpolate_marked(sinogram, s, mask);
}

void zef_rings_wavelet_fft(std::span<float> sinogram, std::int32_t num_bins, std::int32_t num_projections,
                           std::int32_t levels, float sigma) {
  if (!usable(sinogram, num_bins, num_projections) || levels < 1) return;
  const Shape s{std::size_t(num_bins), std::size_t(num_projections)};
  // No more levels than leave a band of at least 2 x 2.
  std::size_t depth = 0;
  while (depth < std::size_t(levels) && (s.bins >> (depth + 1)) >= 2 && (s.lines >> (depth + 1)) >= 2) ++depth;
  if (depth == 0) return;
  // The sinogram extended with its last line and column to multiples of 2^depth.
  const std::size_t unit = std::size_t{1} << depth;
  const std::size_t cols = (s.bins + unit - 1) / unit * unit;
  const std::size_t rows = (s.lines + unit - 1) / unit * unit;
  std::vector<double> data(rows * cols);
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c) data[r * cols + c] = sinogram[s.at(std::min(r, s.lines - 1), std::min(c, s.bins - 1))];
  const double two_sigma2 = 2.0 * double(sigma) * double(sigma);
  const auto damping = [&](double f) { return 1.0 - std::exp(-f * f / two_sigma2); };
  std::vector<float> band;
  for (std::size_t level = 0; level < depth; ++level) {
    const std::size_t r = rows >> level, c = cols >> level;
    detail::zef_wavelet_forward(data, cols, r, c);
    // The details across the columns: top-right quarter.
    const std::size_t br = r / 2, bc = c / 2;
    band.resize(br * bc);
    for (std::size_t i = 0; i < br; ++i)
      for (std::size_t j = 0; j < bc; ++j) band[i * bc + j] = static_cast<float>(data[i * cols + bc + j]);
    detail::zef_filter_columns(band, std::int32_t(br), std::int32_t(bc), damping);
    for (std::size_t i = 0; i < br; ++i)
      for (std::size_t j = 0; j < bc; ++j) data[i * cols + bc + j] = band[i * bc + j];
  }
  for (std::size_t level = depth; level-- > 0;) detail::zef_wavelet_inverse(data, cols, rows >> level, cols >> level);
  for (std::size_t r = 0; r < s.lines; ++r)
    for (std::size_t c = 0; c < s.bins; ++c) sinogram[s.at(r, c)] = static_cast<float>(data[r * cols + c]);
}

void zef_remove_rings(const RingSettings& settings, std::span<float> sinogram, std::int32_t num_bins,
                      std::int32_t num_projections) {
  RingWorkspace work;
  zef_remove_rings(settings, sinogram, num_bins, num_projections, work);
}

void zef_remove_rings(const RingSettings& settings, std::span<float> sinogram, std::int32_t num_bins,
                      std::int32_t num_projections, RingWorkspace& work) {
  switch (settings.method) {
    case RingMethod::none:
      return;
    case RingMethod::sorting:
      if (usable(sinogram, num_bins, num_projections))
        sorting_in_place(sinogram, Shape{std::size_t(num_bins), std::size_t(num_projections)}, settings.size,
                         work.buffers());
      return;
    case RingMethod::filtering:
      rings_filtering(sinogram, num_bins, num_projections, settings.sigma, settings.size, work.buffers());
      return;
    case RingMethod::wavelet_fft:
      zef_rings_wavelet_fft(sinogram, num_bins, num_projections, settings.wavelet_levels, settings.wavelet_sigma);
      return;
    case RingMethod::all:
      zef_rings_dead(sinogram, num_bins, num_projections, settings.snr, settings.large_size);
      rings_large(sinogram, num_bins, num_projections, settings.snr, settings.large_size, work.buffers());
      rings_filtering(sinogram, num_bins, num_projections, settings.sigma, settings.size, work.buffers());
      return;
  }
}

}  // namespace zef
