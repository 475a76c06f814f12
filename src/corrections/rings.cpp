#include "corrections/rings.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "corrections/columns.hpp"
#include "io/processor.hpp"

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

// Work space of sort_lines: every key with its line below it, so a pass
// moves one word per value.
struct SortWork {
  std::vector<std::uint64_t> items, items_2;
  std::vector<std::size_t> runs;
};

// WORK's items sorted when they fall into few runs that rise or fall (a
// column that changes slowly with the angle): the falling runs turned round
// and the runs merged in pairs. The items are distinct, so any sort gives
// the same order. Returns false, with the items as they were, when there
// are too many runs for this to pay.
bool sort_runs(SortWork& work) {
  std::vector<std::uint64_t>& items = work.items;
  const std::size_t n = items.size();
  std::vector<std::size_t>& starts = work.runs;
  starts.clear();
  const std::size_t most = std::max<std::size_t>(n / 32, 2);
  for (std::size_t i = 0; i < n;) {
    if (starts.size() == most) return false;
    starts.push_back(i);
    std::size_t j = i + 1;
    if (j < n && items[j] < items[i]) {
      while (j < n && items[j] < items[j - 1]) ++j;
    } else {
      while (j < n && items[j] > items[j - 1]) ++j;
    }
    i = j;
  }
  for (std::size_t r = 0; r < starts.size(); ++r) {
    const std::size_t end = r + 1 < starts.size() ? starts[r + 1] : n;
    if (end - starts[r] > 1 && items[starts[r] + 1] < items[starts[r]])
      std::reverse(items.begin() + std::ptrdiff_t(starts[r]), items.begin() + std::ptrdiff_t(end));
  }
  starts.push_back(n);
  std::vector<std::uint64_t>& merged = work.items_2;
  while (starts.size() > 2) {
    std::size_t kept = 0;
    for (std::size_t r = 0; r + 1 < starts.size(); r += 2) {
      const auto begin = std::ptrdiff_t(starts[r]);
      const auto middle = std::ptrdiff_t(starts[r + 1]);
      const auto end = std::ptrdiff_t(r + 2 < starts.size() ? starts[r + 2] : starts[r + 1]);
      std::merge(items.begin() + begin, items.begin() + middle, items.begin() + middle, items.begin() + end,
                 merged.begin() + begin);
      starts[kept++] = starts[r];
    }
    starts[kept++] = n;
    starts.resize(kept);
    items.swap(merged);
  }
  return true;
}

// The lines 0 .. N-1 ordered by KEYS (N of them) into ORDER, equal keys in
// line order: a stable radix sort, a byte at a time from the lowest,
// skipping bytes all keys share.
void sort_lines(std::span<const std::uint32_t> keys, std::int32_t* order, SortWork& work) {
  const std::size_t n = keys.size();
  std::vector<std::uint64_t>& items = work.items;
  std::vector<std::uint64_t>& items_2 = work.items_2;
  items.resize(n);
  items_2.resize(n);
  for (std::size_t i = 0; i < n; ++i) items[i] = std::uint64_t{keys[i]} << 32 | std::uint64_t(i);
  if (sort_runs(work)) {
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::int32_t>(items[i] & 0xffffffffu);
    return;
  }
  // The counts of every byte of the keys in one reading: a pass permutes the
  // keys but not the bytes' counts.
  std::array<std::array<std::uint32_t, 257>, 4> counts{};
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t key = keys[i];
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
      const std::uint64_t item = items[i];
      items_2[start[(item >> (32 + shift)) & 0xffu]++] = item;
    }
    items.swap(items_2);
  }
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::int32_t>(items[i] & 0xffffffffu);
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
    for (std::size_t j = 0; j < count; ++j)
      sort_lines(std::span(keys).subspan(j * s.lines, s.lines), order.data() + j * s.lines, work);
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

// Work space of the running medians, kept across calls.
struct MedianWork {
  std::vector<float> window, padded;
  std::vector<float> lanes, windows, windows_2, outs;  // the lanes' buffers
};

// LINE with its reflected ends into PADDED: padded[half + i] is the value at i.
void pad_line(const float* in, std::size_t n, std::ptrdiff_t half, float* padded) {
  std::copy(in, in + n, padded + half);
  for (std::ptrdiff_t i = -half; i < 0; ++i) padded[i + half] = in[reflect(i, n)];
  for (std::ptrdiff_t i = std::ptrdiff_t(n); i < std::ptrdiff_t(n) + half; ++i) padded[i + half] = in[reflect(i, n)];
}

// The median of every value and its WIDTH - 1 neighbours along a line
// (reflected at the ends); WIDTH odd. The window is kept sorted as it slides:
// one value leaves and one enters at each step; the leaving one is the
// first not below it, the entering one goes after the values below it (when
// larger) or after those not above it (when smaller).
void median_line(const float* in, float* out, std::size_t n, std::int32_t width, MedianWork& work) {
  const std::ptrdiff_t half = std::max(width, 1) / 2;
  std::vector<float>& padded = work.padded;
  padded.resize(n + 2 * std::size_t(half));
  pad_line(in, n, half, padded.data());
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

// The same for LANES lines at once, one in each lane of the vector units:
// the places the step above finds by searching are counted here (the
// values below the leaving one, below or not above the entering one), and
// every element of the window takes its neighbour's value, its own or the
// entering one by comparing its index with those places. The same windows,
// so the same medians to the bit, for values that are numbers.
constexpr std::size_t LANES = 16;

// PADDED holds value x of lane l at x * LANES + l; W and NEXT the windows,
// element k of lane l at (k + 1) * LANES + l with a spare element at either
// end; W starts sorted. Median x of lane l goes to OUT[x * LANES + l].
[[gnu::always_inline]] inline void slide_lanes(const float* padded, float* out, std::size_t n, int count, float* w,
                                               float* next) {
  const int half = count / 2;
  for (std::size_t x = 0;; ++x) {
    for (std::size_t l = 0; l < LANES; ++l) out[x * LANES + l] = w[std::size_t(half + 1) * LANES + l];
    if (x + 1 == n) break;
    const float* leaving = padded + x * LANES;
    const float* entering = padded + (x + std::size_t(count)) * LANES;
    int below_leaving[LANES] = {}, below[LANES] = {}, not_above[LANES] = {};
    for (int k = 0; k < count; ++k) {
      const float* value = w + std::size_t(k + 1) * LANES;
      for (std::size_t l = 0; l < LANES; ++l) {
        below_leaving[l] += value[l] < leaving[l];
        below[l] += value[l] < entering[l];
        not_above[l] += value[l] <= entering[l];
      }
    }
    // GONE: the leaving value's index; PLACE: the entering one's. Equal
    // values leave the window as it is (no index matches -1).
    int gone[LANES], place[LANES];
    for (std::size_t l = 0; l < LANES; ++l) {
      const bool same = entering[l] == leaving[l];
      const int to = entering[l] > leaving[l] ? below[l] - 1 : not_above[l];
      place[l] = same ? -1 : to;
      gone[l] = same ? -1 : below_leaving[l];
    }
    for (int k = 0; k < count; ++k) {
      const float* from = w + std::size_t(k + 1) * LANES;
      float* to = next + std::size_t(k + 1) * LANES;
      for (std::size_t l = 0; l < LANES; ++l) {
        const float up = from[l + LANES], down = from[l - LANES], here = from[l], e = entering[l];
        const int g = gone[l], p = place[l];
        float v = (k >= g && k < p) ? up : here;
        v = (k > p && k <= g) ? down : v;
        to[l] = k == p ? e : v;
      }
    }
    std::swap(w, next);
  }
}

#define ZEF_AVX512 __attribute__((target("avx2,avx512f,avx512dq,avx512bw,avx512vl")))
ZEF_AVX512 void slide_avx512(const float* padded, float* out, std::size_t n, int count, float* w, float* next) {
  slide_lanes(padded, out, n, count, w, next);
}
__attribute__((target("avx2"))) void slide_avx2(const float* padded, float* out, std::size_t n, int count, float* w,
                                                 float* next) {
  slide_lanes(padded, out, n, count, w, next);
}
#undef ZEF_AVX512
void slide_plain(const float* padded, float* out, std::size_t n, int count, float* w, float* next) {
  slide_lanes(padded, out, n, count, w, next);
}

// Past this width the counting costs more than the search.
constexpr std::int32_t LANE_WIDTH_LIMIT = 127;

// The running medians of IN[l] into OUT[l], l < IN.size() <= LANES: in the
// lanes, or line by line where a value is not a number (whose order the
// counting does not keep) or the window is very wide.
void median_lines(std::span<const float* const> in, std::span<float* const> out, std::size_t n, std::int32_t width,
                  MedianWork& work, detail::MedianPath path) {
  const std::size_t lines = in.size();
  const std::ptrdiff_t half = std::max(width, 1) / 2;
  const std::size_t count = 2 * std::size_t(half) + 1;
  const std::size_t m = n + 2 * std::size_t(half);
  bool numbers = true;
  for (std::size_t l = 0; l < lines && numbers; ++l)
    for (std::size_t x = 0; x < n; ++x)
      if (std::isnan(in[l][x])) {
        numbers = false;
        break;
      }
  if (path == detail::MedianPath::window || !numbers || width > LANE_WIDTH_LIMIT) {
    for (std::size_t l = 0; l < lines; ++l) median_line(in[l], out[l], n, width, work);
    return;
  }
  // The lines side by side (the last one repeated in lanes past the last).
  work.padded.resize(m);
  work.lanes.resize(m * LANES);
  work.windows.resize((count + 2) * LANES);
  work.windows_2.resize((count + 2) * LANES);
  work.outs.resize(n * LANES);
  for (std::size_t l = 0; l < LANES; ++l) {
    pad_line(in[std::min(l, lines - 1)], n, half, work.padded.data());
    for (std::size_t x = 0; x < m; ++x) work.lanes[x * LANES + l] = work.padded[x];
    work.window.assign(work.padded.begin(), work.padded.begin() + std::ptrdiff_t(count));
    std::sort(work.window.begin(), work.window.end());
    for (std::size_t k = 0; k < count; ++k) work.windows[(k + 1) * LANES + l] = work.window[k];
  }
  for (std::size_t l = 0; l < LANES; ++l) {
    work.windows[l] = work.windows_2[l] = 0.0f;
    work.windows[(count + 1) * LANES + l] = work.windows_2[(count + 1) * LANES + l] = 0.0f;
  }
  const auto run = [&](auto slide) {
    slide(work.lanes.data(), work.outs.data(), n, int(count), work.windows.data(), work.windows_2.data());
  };
  if (path == detail::MedianPath::avx512 || (path == detail::MedianPath::automatic && zef_processor_has_avx512()))
    run(slide_avx512);
  else if (path == detail::MedianPath::avx2 || (path == detail::MedianPath::automatic && zef_processor_has_avx2()))
    run(slide_avx2);
  else
    run(slide_plain);
  for (std::size_t l = 0; l < lines; ++l)
    for (std::size_t x = 0; x < n; ++x) out[l][x] = work.outs[x * LANES + l];
}

// The running medians of ROWS lines of N values (IMAGE, one after the other)
// into OUT, LANES lines at a time.
void median_rows(const float* image, std::size_t rows, std::size_t n, std::int32_t width, float* out,
                 MedianWork& work, detail::MedianPath path) {
  std::array<const float*, LANES> in_rows{};
  std::array<float*, LANES> out_rows{};
  for (std::size_t first = 0; first < rows; first += LANES) {
    const std::size_t lines = std::min(LANES, rows - first);
    for (std::size_t l = 0; l < lines; ++l) {
      in_rows[l] = image + (first + l) * n;
      out_rows[l] = out + (first + l) * n;
    }
    median_lines(std::span(in_rows).first(lines), std::span(out_rows).first(lines), n, width, work, path);
  }
}

// Median across the columns of every row of a sorted image, into OUT.
void median_rows(const std::vector<float>& image, const Shape& s, std::int32_t width, std::vector<float>& out,
                 MedianWork& work) {
  out.resize(image.size());
  median_rows(image.data(), s.lines, s.bins, width, out.data(), work, detail::MedianPath::automatic);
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

bool zef_median_path_available(MedianPath path) {
  switch (path) {
    case MedianPath::avx512: return zef_processor_has_avx512();
    case MedianPath::avx2: return zef_processor_has_avx2();
    default: return true;
  }
}

void zef_running_medians(std::span<const float> lines, std::size_t rows, std::size_t n, std::int32_t width,
                         std::span<float> out, MedianPath path) {
  if (n == 0 || lines.size() < rows * n || out.size() < rows * n) return;
  MedianWork work;
  median_rows(lines.data(), rows, n, width, out.data(), work, path);
}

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
  std::vector<float> smooth(s.bins * LANES);
  MedianWork& work = w.median;
  std::size_t ranks = 0;
  std::array<const float*, LANES> rows{};
  std::array<float*, LANES> smooth_rows{};
  for (std::size_t l = 0; l < LANES; ++l) smooth_rows[l] = smooth.data() + l * s.bins;
  for (std::size_t first = drop; first < s.lines - drop; first += 4 * LANES) {
    std::size_t lines = 0;
    for (std::size_t r = first; r < s.lines - drop && lines < LANES; r += 4) rows[lines++] = sorted.values.data() + s.at(r, 0);
    median_lines(std::span(rows).first(lines), std::span(smooth_rows).first(lines), s.bins, size, work,
                 detail::MedianPath::automatic);
    for (std::size_t l = 0; l < lines; ++l, ++ranks)
      for (std::size_t b = 0; b < s.bins; ++b) {
        own[b] += rows[l][b];
        near[b] += smooth_rows[l][b];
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
  // The sum of the 11 lines slides along: one line leaves and one enters.
  constexpr std::ptrdiff_t half = 5;
  std::vector<double> variation(s.bins, 0.0), mean(s.bins, 0.0);
  const auto line_at = [&](std::ptrdiff_t r) { return sinogram.data() + s.at(reflect(r, s.lines), 0); };
  for (std::ptrdiff_t k = -half; k <= half; ++k) {
    const float* line = line_at(k);
    for (std::size_t b = 0; b < s.bins; ++b) mean[b] += line[b];
  }
  for (std::size_t r = 0; r < s.lines; ++r) {
    if (r > 0) {
      const float* leaving = line_at(std::ptrdiff_t(r) - half - 1);
      const float* entering = line_at(std::ptrdiff_t(r) + half);
      for (std::size_t b = 0; b < s.bins; ++b) mean[b] += double(entering[b]) - double(leaving[b]);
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
