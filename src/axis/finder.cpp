/*
 * Estimates a scan's rotation-axis position from its sinograms in two ways. VO averages the
 * slices, reduces each half turn to power-of-two angle shares, transforms padded detector lines,
 * and keeps coarser levels made by halving the shares; its metric sums spectral magnitude outside
 * an object's wedge, searched coarse to fine and then by golden section. PAIR mirrors up to 32
 * projections against those half a turn later and minimises a normalised squared difference.
 * find_axis_as_given chooses between them; find_axis first converts transmission-like values to
 * attenuation.
 */
#include "axis/finder.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>

#include "axis/fft.hpp"

namespace zef::axis {
namespace {

using Complex = std::complex<double>;
constexpr double pi = std::numbers::pi;

// snprintf truncates at the buffer's end, so an extremely long number is cut rather than written
// past the 64 characters.
std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Golden-section search of the minimum of F on [A, B] to a bracket of TOL.
template <class F>
double golden_minimum(F&& f, double a, double b, double tol) {
  // g is the inverse golden ratio, about 0.618. The points c and d sit at 0.382 and 0.618 of [a,
  // b], and after each step one old point becomes the other new point, so each pass evaluates F
  // only once.
  const double g = (std::sqrt(5.0) - 1.0) / 2.0;
  double c = b - g * (b - a);
  double d = a + g * (b - a);
  double fc = f(c);
  double fd = f(d);
  // Each pass shrinks the bracket by the factor g. Going from a width of 2 down to a tolerance of
  // 0.005 takes 13 passes.
  while (b - a > tol) {
    // When f(c) <= f(d) the minimum of a unimodal F lies in [a, d], so d becomes the right end and
    // c is reused as the new d.
    if (fc <= fd) {
      b = d;
      d = c;
      fd = fc;
      c = b - g * (b - a);
      fc = f(c);
    } else {
      a = c;
      c = d;
      fc = fd;
      d = a + g * (b - a);
      fd = f(d);
    }
  }
  // Returns the better of the two interior points, not the bracket's midpoint.
  return fc <= fd ? c : d;
}

// Gives the largest power of two not above N. For example, 100 gives 64, and both 0 and 1 give 1.
std::size_t floor_power_of_two(std::size_t n) {
  std::size_t p = 1;
  while (2 * p <= n) p <<= 1;
  return p;
}

std::size_t rows_per_half_turn(const SinogramSet& set) {
  // Counts the projections per 180 degrees, rounded, with the step's sign ignored. A step of
  // pi/360 gives 360.
  return static_cast<std::size_t>(std::lround(pi / std::abs(set.angle_step)));
}

// ---- VO ----------------------------------------------------------------

// The spectra along the detector of the half turns of every slice: for each
// half turn, ROWS lines of the frequencies 0 ... BAND (of the line padded to
// LENGTH), the angles averaged down to ROWS lines.
struct HalfTurnSpectra {
  // The number of angle shares per half turn, which is a power of two.
  std::size_t rows = 0;
  // The highest detector-frequency index kept, so each line stores band + 1 values.
  std::size_t band = 0;
  std::vector<std::vector<Complex>> halves;  // each rows x (band + 1)
};

// Averages the M lines FIRST ... FIRST+M-1 of SINOGRAM into ROWS lines, each
// over an equal share of the half turn (lines split between two shares count
// in both, by the fraction in each).
std::vector<double> reduce_angles(std::span<const float> sinogram, std::size_t num_bins, std::size_t first,
                                  std::size_t m, std::size_t rows) {
  std::vector<double> out(rows * num_bins, 0.0);
  const double share = double(m) / double(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    const double lo = r * share;
    const double hi = (r + 1) * share;
    double* line = &out[r * num_bins];
    // The test p < m keeps the last row inside the half turn when rounding leaves its hi just
    // above m.
    for (std::size_t p = static_cast<std::size_t>(lo); p < m && double(p) < hi; ++p) {
      const double w = std::min(hi, double(p + 1)) - std::max(lo, double(p));
      if (w <= 0.0) continue;
      const float* src = &sinogram[(first + p) * num_bins];
      for (std::size_t b = 0; b < num_bins; ++b) line[b] += w * src[b];
    }
    for (std::size_t b = 0; b < num_bins; ++b) line[b] /= share;
  }
  return out;
}

// One padded line: the bins, then a straight ramp from the last value back to
// the first, so that the periodic line has no jump and a circular shift moves
// the bins as a shift of the line would.
void pad_line(const double* line, std::size_t num_bins, std::size_t length, std::span<double> out) {
  for (std::size_t b = 0; b < num_bins; ++b) out[b] = line[b];
  const double first = line[0];
  const double last = line[num_bins - 1];
  // With 3 bins and length 8, steps is 6, so out[3] to out[7] run from 1/6 to 5/6 of the way back
  // to the first value. The next value, at j = length, would be exactly the first value.
  const double steps = double(length - num_bins + 1);
  for (std::size_t j = num_bins; j < length; ++j)
    out[j] = last + (first - last) * double(j - num_bins + 1) / steps;
}

class VoMetric {
 public:
  VoMetric(const SinogramSet& set, int turns) : num_bins_(static_cast<std::size_t>(set.num_bins)) {
    const std::size_t m = rows_per_half_turn(set);
    // The largest power of two up to m, capped at 256. For example, 360 gives 256, 20 gives 16,
    // and 15 gives 8, which throws.
    const std::size_t rows = std::min<std::size_t>(256, floor_power_of_two(m));
    if (rows < 16) throw AxisError("VO needs at least 16 projections per 180 degrees, the scan has " + std::to_string(m));
    // Padding to at least twice the bins: 600 bins give a length of 2048.
    length_ = next_power_of_two(2 * num_bins_);
    radius_ = 0.5 * double(num_bins_);
    const std::size_t band = band_for(rows);
    FftPlan plan(length_);
    std::vector<Complex> work(length_);
    std::vector<double> padded_a(length_), padded_b(length_);
    HalfTurnSpectra level;
    level.rows = rows;
    level.band = band;
    for (std::span<const float> sinogram : set.slices) {
      for (int h = 0; h < turns; ++h) {
        // Half turn h starts at line h*m. With turns = 2 both half turns are reduced, and their
        // spectra are stored one after the other.
        const std::vector<double> lines = reduce_angles(sinogram, num_bins_, std::size_t(h) * m, m, rows);
        std::vector<Complex> spectra(rows * (band + 1));
        // Two real lines per complex transform: A + iB.
        for (std::size_t r = 0; r < rows; r += 2) {
          pad_line(&lines[r * num_bins_], num_bins_, length_, padded_a);
          pad_line(&lines[(r + 1) * num_bins_], num_bins_, length_, padded_b);
          for (std::size_t j = 0; j < length_; ++j) work[j] = {padded_a[j], padded_b[j]};
          plan.forward(work);
          for (std::size_t f = 0; f <= band; ++f) {
            const Complex x = work[f];
            // With Z = FFT(a + ib), the real transforms are A(f) = (Z(f) + conj Z(N-f))/2 and B(f)
            // = (Z(f) - conj Z(N-f))/(2i). The modulo makes f = 0 pair Z(0) with itself.
            const Complex y = std::conj(work[(length_ - f) % length_]);
            spectra[r * (band + 1) + f] = 0.5 * (x + y);
            spectra[(r + 1) * (band + 1) + f] = Complex(0.0, -0.5) * (x - y);
          }
        }
        level.halves.push_back(std::move(spectra));
      }
    }
    levels_.push_back(std::move(level));
    // Coarser levels: pairs of neighbouring angle shares averaged.
    while (levels_.back().rows > 16) {
      const HalfTurnSpectra& fine = levels_.back();
      HalfTurnSpectra coarse;
      coarse.rows = fine.rows / 2;
      coarse.band = band_for(coarse.rows);
      for (const std::vector<Complex>& half : fine.halves) {
        std::vector<Complex> reduced(coarse.rows * (coarse.band + 1));
        for (std::size_t r = 0; r < coarse.rows; ++r)
          for (std::size_t f = 0; f <= coarse.band; ++f)
            reduced[r * (coarse.band + 1) + f] =
                0.5 * (half[2 * r * (fine.band + 1) + f] + half[(2 * r + 1) * (fine.band + 1) + f]);
        coarse.halves.push_back(std::move(reduced));
      }
      levels_.push_back(std::move(coarse));
    }
  }

  std::size_t levels() const { return levels_.size(); }

  // The metric at axis position AXIS on level LEVEL (0 the finest).
  double operator()(double axis, std::size_t level) const {
    const HalfTurnSpectra& s = levels_[level];
    // The column holds the half turn followed by its mirrored, shifted copy, which together play
    // the part of a full turn.
    const std::size_t n = 2 * s.rows;
    const FftPlan& plan = plan_for(n);
    // Mirroring about A equals mirroring about the line centre W/2 followed by a shift of 2(A -
    // W/2). For example, A = W/2 gives 0, and A = W/2 + 3 gives 6.
    const double shift = 2.0 * (axis - 0.5 * double(num_bins_));
    // Harmonics up to drop are never counted. With 256 rows drop is 16, and with 16 rows it is the
    // floor of 2.
    const std::size_t drop = std::max<std::size_t>(2, s.rows / 16);
    std::vector<Complex> column(n);
    double total = 0.0;
    for (const std::vector<Complex>& half : s.halves) {
      // Frequency 0 is skipped, since every harmonic lies outside the wedge there.
      for (std::size_t f = 1; f <= s.band; ++f) {
        const double w = double(f) / double(length_);
        // The mirror image of the line and its shift, as phase factors.
        const Complex mirror = std::polar(1.0, -2.0 * pi * w * double(num_bins_ - 1));
        const Complex move = std::polar(1.0, -2.0 * pi * w * shift);
        const Complex factor = mirror * move;
        for (std::size_t r = 0; r < s.rows; ++r) {
          const Complex p = half[r * (s.band + 1) + f];
          column[r] = p;
          column[s.rows + r] = factor * std::conj(p);
        }
        plan.forward(column);
        // For an object within radius R of the axis, a harmonic above 2 pi w R cannot occur.
        // Anything found there is taken as the error of the trial axis.
        const double edge = 2.0 * pi * w * radius_;
        for (std::size_t k = 1; k < n; ++k) {
          // Indices above rows stand for negative harmonics, so their magnitude is n - k. For
          // example, with n = 32, k = 30 counts as harmonic 2.
          const double harmonic = double(k < s.rows ? k : n - k);
          if (harmonic > edge && harmonic > double(drop)) total += std::abs(column[k]);
        }
      }
    }
    return total;
  }

 private:
  std::size_t band_for(std::size_t rows) const {
    // This is the frequency at which the wedge edge 2 pi w R reaches rows, the highest harmonic in
    // a column; above it nothing would be counted. For example, rows 256, length 2048 and R 300
    // give 278, clamped to [1, length/2].
    const double band = double(rows) * double(length_) / (2.0 * pi * radius_);
    return std::clamp<std::size_t>(static_cast<std::size_t>(band), 1, length_ / 2);
  }
  // Builds a plan lazily, once per column length, and then reuses it for every later call with
  // that length.
  const FftPlan& plan_for(std::size_t n) const {
    for (const FftPlan& p : plans_)
      if (p.length() == n) return p;
    plans_.emplace_back(n);
    return plans_.back();
  }

  std::size_t num_bins_;
  std::size_t length_ = 0;
  double radius_ = 0.0;
  std::vector<HalfTurnSpectra> levels_;
  mutable std::vector<FftPlan> plans_;
};

// The trial positions LOW, LOW + STEP, ... up to HIGH (HIGH always included).
std::vector<double> trials(double low, double high, double step) {
  std::vector<double> out;
  // The 1e-9 keeps an exact multiple from being lost to rounding. For example, low 10, high 11 and
  // step 0.3 give count 3, so the trials are 10, 10.3, 10.6 and 10.9, and then 11 is appended.
  const auto count = static_cast<std::size_t>(std::floor((high - low) / step + 1e-9));
  for (std::size_t i = 0; i <= count; ++i) out.push_back(low + double(i) * step);
  if (out.back() < high - 1e-9) out.push_back(high);
  return out;
}

// ---- PAIR --------------------------------------------------------------

struct LinePair {
  std::vector<double> a;       // projection at theta
  std::vector<double> mirror;  // projection at theta + 180 degrees, mirrored
  double energy = 0.0;
};

double interpolate(const std::vector<double>& v, double x) {
  const auto i = static_cast<std::size_t>(std::floor(x));
  const double f = x - double(i);
  // At or past the last bin the last value is returned. Callers keep x at 0 or above, since a
  // negative x would make the cast wrap around.
  if (i + 1 >= v.size()) return v.back();
  return v[i] + f * (v[i + 1] - v[i]);
}

// Sums over PAIRS of the squared difference of A(c + s/2) and MIRROR(c - s/2)
// and of their squares, c running over whole bins where both are defined.
// Returns the normalised difference, or 2 when the overlap is too short or
// holds less than a hundredth of the lines' energy per bin (empty
// background matches anything).
double pair_metric(const std::vector<LinePair>& pairs, std::size_t num_bins, double s) {
  const double half = 0.5 * s;
  const double lo = std::abs(half);
  // c must keep both c + s/2 and c - s/2 inside [0, W-1]. For example, W = 100 and s = 10 give lo
  // 5 and hi 94, which is 90 bins.
  const double hi = double(num_bins - 1) - lo;
  // Overlaps shorter than the larger of 8 bins and W/16 bins are given the worst value, 2.
  if (hi - lo + 1 < std::max(8.0, double(num_bins) / 16.0)) return 2.0;
  const auto first = static_cast<std::int64_t>(std::ceil(lo));
  const auto last = static_cast<std::int64_t>(std::floor(hi));
  const double bins = double(last - first + 1);
  double difference = 0.0;
  double energy = 0.0;
  double full_energy = 0.0;
  for (const LinePair& pair : pairs) {
    for (std::int64_t c = first; c <= last; ++c) {
      const double x = interpolate(pair.a, double(c) + half);
      const double y = interpolate(pair.mirror, double(c) - half);
      difference += (x - y) * (x - y);
      energy += x * x + y * y;
    }
    full_energy += pair.energy;
  }
  // The negated test also returns 2 for zero or NaN energy.
  if (!(energy / bins > 0.01 * full_energy / double(num_bins))) return 2.0;
  // Since (x - y)^2 <= 2(x^2 + y^2), the ratio runs from 0 for equal lines up to 2 for x = -y.
  return difference / energy;
}

double energy_of(const std::vector<double>& v) {
  double e = 0.0;
  for (double x : v) e += x * x;
  return e;
}

void check_edge_of_range(double position, const SearchRange& range, double step) {
  // Throws when the best position lies within half a step of either end, where a true minimum may
  // lie beyond the range.
  if (position - range.low < 0.5 * step || range.high - position < 0.5 * step)
    throw AxisError("the best axis position " + fixed(position, 2) + " lies at the edge of the search range " +
                    fixed(range.low, 2) + " to " + fixed(range.high, 2) +
                    ": the axis may lie outside it; search a wider range (-RANGE a b)");
}

void finish(AxisEstimate& e, const SinogramSet& set, int turns) {
  const double w = double(set.num_bins);
  e.full_turn = turns >= 2;
  // For example, W = 1000 and A = 200 give an overlap of 400 bins.
  e.overlap = 2.0 * std::min(e.position, w - e.position);
  // edge is set only for full turns and is otherwise left at 0.
  if (e.full_turn && e.position < 0.25 * w) e.edge = -1;
  if (e.full_turn && e.position > 0.75 * w) e.edge = 1;
}

}  // namespace

std::string method_name(Method method) { return method == Method::vo ? "VO" : "PAIR"; }

int half_turns(const SinogramSet& set) {
  if (set.slices.empty()) throw AxisError("no sinogram to search");
  // Fewer than 16 bins are refused, so every later check can assume at least 16 bins.
  if (set.num_bins < 16) throw AxisError("lines of " + std::to_string(set.num_bins) + " bins: at least 16 are needed");
  if (!std::isfinite(set.angle_step) || set.angle_step == 0.0)
    throw AxisError("the angle between projections is zero or not finite");
  for (std::span<const float> s : set.slices)
    if (s.size() < std::size_t(set.num_bins) * std::size_t(set.num_projections))
      throw AxisError("a sinogram holds fewer values than its lines need");
  const double step = std::abs(set.angle_step);
  const double covered = step * double(set.num_projections);
  // The coverage may fall up to half a step short of 180 degrees. For example, 180 projections at
  // 1 degree cover 180 degrees, which is one half turn.
  if (covered < pi - 0.5 * step - 1e-9)
    throw AxisError("the projections cover " + fixed(covered * 180.0 / pi, 2) +
                    " degrees: finding the axis needs at least 180");
  // For example, 359 projections at 1 degree cover 359 degrees, which is below 359.5, so they
  // count as one half turn; 360 projections count as two.
  return covered >= 2.0 * pi - 0.5 * step - 1e-9 ? 2 : 1;
}

SearchRange default_range(const SinogramSet& set, Method method) {
  const double w = double(set.num_bins);
  // VO searches the middle half of the line, and PAIR searches the whole line but 2 bins at each
  // end.
  if (method == Method::vo) return {0.25 * w, 0.75 * w};
  return {2.0, w - 2.0};
}

void check_range(const SinogramSet& set, const SearchRange& range) {
  const double w = double(set.num_bins);
  // A NaN end fails the isfinite test, and low == high counts as an empty range.
  if (!std::isfinite(range.low) || !std::isfinite(range.high) || range.low >= range.high)
    throw AxisError("the search range " + fixed(range.low, 2) + " to " + fixed(range.high, 2) +
                    " is empty: give the lower position first");
  if (range.low < 0.0 || range.high > w)
    throw AxisError("the search range " + fixed(range.low, 2) + " to " + fixed(range.high, 2) +
                    " does not lie inside the line of " + std::to_string(set.num_bins) + " bins (0 to " +
                    std::to_string(set.num_bins) + ")");
}

AxisEstimate find_axis_vo(const SinogramSet& set, const SearchRange& range) {
  const int turns = half_turns(set);
  check_range(set, range);
  // The slices' mean is the sinogram of their mean object: one metric for
  // all of them, with their noise averaged.
  std::vector<float> mean;
  // averaged keeps set's sizes and angles. Its single slice is a view of mean, which stays alive
  // until the function returns.
  SinogramSet averaged = set;
  if (set.slices.size() > 1) {
    const std::size_t size = std::size_t(set.num_bins) * std::size_t(set.num_projections);
    mean.assign(size, 0.0f);
    // Each slice is weighted by 1/N, so the sum is the slices' mean.
    const float share = 1.0f / float(set.slices.size());
    for (std::span<const float> s : set.slices)
      for (std::size_t i = 0; i < size; ++i) mean[i] += share * s[i];
    averaged.slices = {mean};
  }
  const VoMetric metric(averaged, turns);
  // Coarse: the level of 64 angle shares (or the coarsest), about 256 trials.
  std::size_t level = metric.levels() - 1;
  while (level > 0 && (std::size_t{256} >> level) < 64) --level;
  // The step is a 256th of the range but never below half a bin. For example, the range 250 to 750
  // gives a step of 1.953.
  double step = std::max(0.5, (range.high - range.low) / 256.0);
  std::vector<double> positions = trials(range.low, range.high, step);
  std::vector<double> values;
  for (double a : positions) values.push_back(metric(a, level));
  // min_element returns the first of equal values, so ties go to the lowest position.
  std::size_t best = static_cast<std::size_t>(std::min_element(values.begin(), values.end()) - values.begin());
  std::vector<double> sorted = values;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const double median = sorted[sorted.size() / 2];
  // For example, a minimum of 30 against a median of 100 gives 0.7. A median of zero gives 0.
  double confidence = median > 0.0 ? std::clamp(1.0 - values[best] / median, 0.0, 1.0) : 0.0;
  // Only the coarse search is checked against the range ends, because the later passes stay near
  // its result.
  check_edge_of_range(positions[best], range, step);
  double centre = positions[best];
  // Finer: halve the step and move towards the finest level.
  while (step > 0.25 || level > 0) {
    const double low = std::max(range.low, centre - 2.0 * step);
    const double high = std::min(range.high, centre + 2.0 * step);
    step = std::max(0.25, step / 4.0);
    if (level > 0) --level;
    positions = trials(low, high, step);
    values.clear();
    for (double a : positions) values.push_back(metric(a, level));
    best = static_cast<std::size_t>(std::min_element(values.begin(), values.end()) - values.begin());
    centre = positions[best];
  }
  // The golden-section search works within one final step either side, at the finest level, down
  // to 0.005 bin.
  const double low = std::max(range.low, centre - step);
  const double high = std::min(range.high, centre + step);
  AxisEstimate e;
  e.method = Method::vo;
  e.position = golden_minimum([&](double a) { return metric(a, 0); }, low, high, 0.005);
  e.confidence = confidence;
  finish(e, set, turns);
  return e;
}

AxisEstimate find_axis_pair(const SinogramSet& set, const SearchRange& range) {
  const int turns = half_turns(set);
  check_range(set, range);
  const std::size_t w = static_cast<std::size_t>(set.num_bins);
  const std::size_t n = static_cast<std::size_t>(set.num_projections);
  const std::size_t m = rows_per_half_turn(set);
  // m >= n means no projection has a partner half a turn later.
  if (m >= n)
    throw AxisError("no projection lies 180 degrees (within half an angle step) after another: "
                    "PAIR needs a scan of more than 180 degrees");
  const std::size_t available = n - m;
  // At most 32 pairs are spread over the available starts. For example, with available 100 they
  // start at 0, 3, 6, 9, 12 and so on.
  const std::size_t count = std::min<std::size_t>(32, available);
  std::vector<LinePair> pairs;
  for (std::size_t q = 0; q < count; ++q) {
    const std::size_t i = q * available / count;
    LinePair pair;
    pair.a.assign(w, 0.0);
    pair.mirror.assign(w, 0.0);
    for (std::span<const float> s : set.slices) {
      for (std::size_t b = 0; b < w; ++b) {
        pair.a[b] += s[i * w + b];
        // Bin b takes the partner's bin w-1-b, so the partner line is reversed. The sums run over
        // every slice.
        pair.mirror[b] += s[(i + m) * w + (w - 1 - b)];
      }
    }
    pair.energy = energy_of(pair.a) + energy_of(pair.mirror);
    pairs.push_back(std::move(pair));
  }
  const double centre = 0.5 * double(w);
  // s = 2(A - W/2) in whole half-bin units. For example, W = 100 and the range 2 to 98 give s from
  // -96 to 96.
  const auto s_low = static_cast<std::int64_t>(std::ceil(2.0 * (range.low - centre)));
  const auto s_high = static_cast<std::int64_t>(std::floor(2.0 * (range.high - centre)));
  if (s_low > s_high) throw AxisError("the search range holds no trial position");
  // pair_metric never returns more than 2, so the first offset always replaces the starting value
  // of 3.
  double best_value = 3.0;
  std::int64_t best = s_low;
  std::vector<double> values;
  for (std::int64_t s = s_low; s <= s_high; ++s) {
    const double v = pair_metric(pairs, w, double(s));
    values.push_back(v);
    if (v < best_value) {
      best_value = v;
      best = s;
    }
  }
  // Fails when even the best offset reached only the normalised difference of 1 or the rejection
  // value of 2.
  if (!(best_value < 1.0))
    throw AxisError("opposite projections do not match at any position of the search range");
  const double position_best = centre + 0.5 * double(best);
  // A step of 0.5 makes the check throw within a quarter bin of either range end.
  check_edge_of_range(position_best, range, 0.5);
  // Searching s within 1 of the best integer offset moves the axis by at most half a bin.
  const double s = golden_minimum([&](double x) { return pair_metric(pairs, w, x); }, double(best) - 1.0,
                                  double(best) + 1.0, 0.005);
  AxisEstimate e;
  e.method = Method::pair;
  e.position = centre + 0.5 * s;
  // A best difference of 0.2, for example, gives a confidence of 0.8.
  e.confidence = std::clamp(1.0 - best_value, 0.0, 1.0);
  finish(e, set, turns);
  return e;
}

bool looks_like_transmission(const SinogramSet& set) {
  std::size_t total = 0;
  std::size_t open_beam = 0;
  for (std::span<const float> s : set.slices) {
    // Only the values that the lines cover are checked. A single value outside (0, 1.5], including
    // NaN, ends the test with false.
    for (float v : s.first(std::size_t(set.num_bins) * std::size_t(set.num_projections))) {
      if (!(v > 0.0f && v <= 1.5f)) return false;
      ++total;
      if (std::abs(v - 1.0f) <= 0.02f) ++open_beam;
    }
  }
  // The test open_beam * 20 >= total requires at least a twentieth of the values to lie near 1. An
  // empty set gives false.
  return total > 0 && open_beam * 20 >= total;
}

AxisEstimate find_axis(const SinogramSet& given, Method method, const std::optional<SearchRange>& range) {
  // Called for its checks only, so bad input throws before any copy is made.
  half_turns(given);
  // Opposite projections mirror each other whatever function of the
  // attenuation the values are, but the open beam of transmission values
  // would match itself at every offset: such values are turned into
  // attenuation first.
  std::vector<std::vector<float>> storage;
  SinogramSet set = given;
  const bool logarithm = looks_like_transmission(given);
  if (logarithm) {
    set.slices.clear();
    for (std::span<const float> s : given.slices) {
      std::vector<float>& copy = storage.emplace_back(s.begin(), s.end());
      // Clamping at 1e-6 keeps the logarithm finite for zero or negative values. For example, 1
      // maps to 0 and 0.5 maps to about 0.693.
      for (float& v : copy) v = -std::log(std::max(v, 1.0e-6f));
    }
    for (const std::vector<float>& copy : storage) set.slices.push_back(copy);
  }
  AxisEstimate e = find_axis_as_given(set, method, range);
  e.took_logarithm = logarithm;
  return e;
}

AxisEstimate find_axis_as_given(const SinogramSet& set, Method method, const std::optional<SearchRange>& range) {
  if (range) return method == Method::vo ? find_axis_vo(set, *range) : find_axis_pair(set, *range);
  if (method == Method::pair) return find_axis_pair(set, default_range(set, Method::pair));
  // A half-turn scan without a given range is searched by VO over the middle half of the line.
  if (half_turns(set) < 2) return find_axis_vo(set, default_range(set, Method::vo));
  // A full turn may have its axis anywhere on the line: the pairs say where,
  // and VO refines when the mirror image overlaps most of the line.
  const AxisEstimate pair = find_axis_pair(set, default_range(set, Method::pair));
  const double w = double(set.num_bins);
  // An axis in the outer quarter of the line is left to PAIR's answer.
  if (pair.edge != 0) return pair;
  // For example, W = 2048 gives a margin of 64, with the window kept inside [1, W-1].
  const double margin = std::max(4.0, w / 32.0);
  return find_axis_vo(set, {std::max(1.0, pair.position - margin), std::min(w - 1.0, pair.position + margin)});
}

double sharpness(std::span<const float> slice) {
  double negative = 0.0;
  double total = 0.0;
  for (float v : slice) {
    // Non-finite values count in neither sum. Non-negative values alone give 1, and an empty or
    // all-zero slice gives 0.
    if (!std::isfinite(v)) continue;
    total += std::abs(double(v));
    if (v < 0.0f) negative -= double(v);
  }
  return total > 0.0 ? 1.0 - negative / total : 0.0;
}

}  // namespace zef::axis
