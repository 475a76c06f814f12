#include "recon/filtering.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <vector>

#include "io/interrupts.hpp"
#include "recon/angles.hpp"
#include "recon/backproject.hpp"
#include "recon/fourier.hpp"
#include "recon/threads.hpp"

namespace zef {
namespace {

// Order flag with every bit set, bit 0 included: the spectrum stays in natural order, as the
// public zef_filter_line uses it with a ramp in natural order.
constexpr int NATURAL_ORDER = -1;
// Bit 0 clear: the spectrum is left in bit-reversed order, which the private routines below pair
// with the reversed ramp.
constexpr int REVERSED_ORDER = 0;

// The routines below filter their lines with the spectrum left in
// bit-reversed order (bit 0 of the order flags clear), which saves the
// bit-reversal pass of each transform, and take the ramp in the same order:
// each coefficient meets its own factor, so every line comes out exactly as
// through zef_filter_line. The ramp in that order: elements 1 and 2 as
// FILTER, pair j (elements 2j+1, 2j+2) those of pair rev(j), the reversal
// over log2(FFT_LENGTH / 2) bits.
std::vector<float> reversed_ramp(std::int32_t fft_length, std::span<const float> filter) {
  // Pair 0 (elements 0 and 1) keeps its place, since rev(0) = 0; the loop below starts at pair 1.
  std::vector<float> reversed(filter.begin(), filter.begin() + fft_length);
  const std::size_t pairs = std::size_t(fft_length) / 2;
  // For a power-of-two pair count this is log2(pairs); for example, fft_length 16 gives 8 pairs
  // and 3 bits.
  const int bits = pairs > 1 ? std::countr_zero(pairs) : 0;
  for (std::size_t j = 1; j < pairs; ++j) {
    std::size_t rev = 0;
    // Mirrors the low BITS bits of j; with 3 bits, j = 1 (001) gives 4 (100) and j = 3 (011) gives
    // 6 (110).
    for (int b = 0; b < bits; ++b) rev |= ((j >> b) & 1u) << (bits - 1 - b);
    // So with fft_length 16, elements 2 and 3 take filter[8] and filter[9], and elements 6 and 7
    // take filter[12] and filter[13].
    reversed[2 * j] = filter[2 * rev];
    reversed[2 * j + 1] = filter[2 * rev + 1];
  }
  return reversed;
}

// zef_filter_line with the ramp in bit-reversed order (REVERSED).
void filter_line_reversed(std::int32_t num_bins, std::int32_t twiddle_length, std::span<const float> twiddles,
                          std::int32_t fft_length, std::span<const float> reversed, std::span<const float> line,
                          std::span<float> work, Padding padding, Status& status) {
  // A failed status leaves WORK as it was, so later steps see no partial line.
  if (status != STATUS_GOOD) return;
  std::copy_n(line.begin(), num_bins, work.begin());
  zef_pad_line(padding, num_bins, work.first(std::size_t(fft_length)));
  // Forward transform, with the spectrum left in bit-reversed order to meet the reversed ramp
  // element for element.
  ZEF_FFA8(fft_length, fft_length, twiddle_length, twiddles, REVERSED_ORDER, work, status);
  if (status != STATUS_GOOD) return;
  // Elements 0 and 1 have factors of their own; every later pair scales both elements by the
  // pair's even entry, so odd entries above index 1 are never read.
  work[0] *= reversed[0];
  work[1] *= reversed[1];
  for (std::int32_t k = 2; k < fft_length; k += 2) {
    work[std::size_t(k)] *= reversed[std::size_t(k)];
    work[std::size_t(k) + 1] *= reversed[std::size_t(k)];
  }
  // Inverse transform with the same flag: it reads the reversed spectrum and gives the filtered
  // line, the same as zef_filter_line gives.
  ZEF_FFS8(fft_length, fft_length, twiddle_length, twiddles, REVERSED_ORDER, work, status);
}

// The ramp of a set of lines: in bit-reversed order, and, where the
// transform can take it in one call (detail::zef_filter_transform), laid out
// for that call.
struct Ramp {
  // The ramp permuted by reversed_ramp, used by filter_line_reversed.
  std::vector<float> reversed;
  // Per-element factors laid out by detail::zef_fused_factors for the one-call transform.
  std::vector<float> fused;  // empty: lines go through filter_line_reversed
  // Padding rule applied to each line before its transform.
  Padding padding;

  Ramp(std::int32_t fft_length, std::span<const float> filter, Padding padding)
      : reversed(reversed_ramp(fft_length, filter)), padding(padding) {
    // When the transform cannot take this length in one call, FUSED stays empty and every line
    // goes through the separate transforms.
    if (!detail::zef_filter_transform_ready(fft_length)) return;
    // The factor of every element: a pair's two elements share theirs.
    std::vector<float> factors = reversed;
    // Copies each pair's even factor to its odd element, giving the multiplication
    // filter_line_reversed does. For example, factors[3] takes factors[2]; elements 0 and 1 keep
    // their own.
    for (std::size_t k = 2; k + 1 < factors.size(); k += 2) factors[k + 1] = factors[k];
    fused = detail::zef_fused_factors(fft_length, factors);
  }
};

// Filters line I (from 1) of SINOGRAM into WORK with RAMP. CHECKED: through
// the transforms with their argument checks (the first line of a set);
// otherwise in one call where the transform can take it.
void filter_projection(std::int32_t num_bins, std::int32_t i, std::int32_t twiddle_length,
                       std::span<const float> twiddles, std::int32_t fft_length, const Ramp& ramp, bool checked,
                       std::span<const float> sinogram, std::span<float> work, Status& status) {
  const auto line = sinogram.subspan(std::size_t(i - 1) * std::size_t(num_bins), std::size_t(num_bins));
  // The checked path runs the transforms with status, and so reports bad arguments. It is also
  // taken on a failed status, where filter_line_reversed returns at once and leaves WORK
  // untouched.
  if (checked || ramp.fused.empty() || status != STATUS_GOOD) {
    filter_line_reversed(num_bins, twiddle_length, twiddles, fft_length, ramp.reversed, line, work, ramp.padding,
                         status);
    return;
  }
  std::copy_n(line.begin(), num_bins, work.begin());
  zef_pad_line(ramp.padding, num_bins, work.first(std::size_t(fft_length)));
  detail::zef_filter_transform(fft_length, twiddles, ramp.fused, work);
}

// Copies the filtered elements of WORK back over line I of SINOGRAM.
void copy_back(std::int32_t num_bins, std::int32_t i, std::span<const float> work, std::span<float> sinogram) {
  // Only the first NUM_BINS elements go back; the padded tail of WORK is dropped.
  std::copy_n(work.begin(), num_bins,
              sinogram.begin() + std::ptrdiff_t(std::size_t(i - 1) * std::size_t(num_bins)));
}

// Filters lines 2 .. NUM_PROJECTIONS of the N sinograms in place, shared
// among the threads in blocks of lines, each thread with its own work lines
// (the caller's WORKS for the first). Line 1 has been filtered by the caller,
// which also checked the transform's arguments on it: the same arguments
// cannot fail on another line.
template <int N>
void filter_remaining_lines(std::int32_t num_bins, std::int32_t num_projections, std::int32_t twiddle_length,
                            std::span<const float> twiddles, std::int32_t fft_length, const Ramp& ramp,
                            const std::array<std::span<float>, N>& sinograms,
                            const std::array<std::span<float>, N>& works) {
  // Lines per work item; larger blocks mean fewer items and less scheduling per line.
  constexpr std::int32_t block = 16;
  // Rounds up the NUM_PROJECTIONS - 1 remaining lines. For example, 33 projections give 32 lines
  // and 2 blocks, 34 give 3, and 1 gives 0.
  const std::int64_t blocks = (std::int64_t{num_projections} - 1 + block - 1) / block;
  // No more threads than blocks, and at least one, so no worker is started without work.
  const int team = static_cast<int>(std::clamp<std::int64_t>(zef_threads(), 1, std::max<std::int64_t>(blocks, 1)));
  // Work lines for workers 1 .. team-1, N each; worker 0 uses the caller's WORKS.
  std::vector<std::vector<float>> own(static_cast<std::size_t>(team - 1) * N);
  zef_parallel_for(blocks, team, [&](std::int64_t item, int worker) {
    // Starts from the caller's spans, and each worker above 0 swaps in its own so no two threads
    // write the same line.
    std::array<std::span<float>, N> work = works;
    if (worker > 0) {
      for (int n = 0; n < N; ++n) {
        std::vector<float>& line = own[static_cast<std::size_t>(worker - 1) * N + n];
        // Allocated on a worker's first item and reused for its later items.
        if (line.empty()) line.resize(std::size_t(fft_length));
        work[n] = line;
      }
    }
    // A status of the item's own, since the caller's status is not shared among threads; the fused
    // path does not touch it.
    Status local = STATUS_GOOD;
    const auto first = static_cast<std::int32_t>(2 + item * block);
    const std::int32_t last = std::min(num_projections, first + block - 1);
    for (std::int32_t i = first; i <= last; ++i) {
      for (int n = 0; n < N; ++n) {
        filter_projection(num_bins, i, twiddle_length, twiddles, fft_length, ramp, false, sinograms[n], work[n], local);
        copy_back(num_bins, i, work[n], sinograms[n]);
      }
    }
  });
}

// Filters the lines of N sinograms in place: line 1 on the calling thread
// with the caller's status, the rest shared among the threads.
template <int N>
void filter_sinograms(std::int32_t num_bins, std::int32_t num_projections, std::int32_t twiddle_length,
                      std::span<const float> twiddles, std::int32_t fft_length, std::span<const float> filter,
                      const std::array<std::span<float>, N>& sinograms, const std::array<std::span<float>, N>& works,
                      Padding padding, Status& status) {
  // No lines: the sinograms and the status are left untouched.
  if (num_projections < 1) return;
  // Built once per call and shared read-only by all threads.
  const Ramp ramp(fft_length, filter, padding);
  for (int n = 0; n < N; ++n)
    filter_projection(num_bins, 1, twiddle_length, twiddles, fft_length, ramp, true, sinograms[n], works[n], status);
  // On failure no line has been written back, so the sinograms are still unfiltered.
  if (status != STATUS_GOOD) return;
  for (int n = 0; n < N; ++n) copy_back(num_bins, 1, works[n], sinograms[n]);
  filter_remaining_lines<N>(num_bins, num_projections, twiddle_length, twiddles, fft_length, ramp, sinograms, works);
}

// Adds the oversampled lines to rows Y_FIRST .. Y_LAST of the slices over the
// disc, for the angle THETA. LINES and SLICES hold one or two entries.
template <int N>
void accumulate_oversampled(std::int32_t factor, std::int32_t start_voxel_1, std::int32_t start_voxel_2,
                            std::int32_t num_x, std::int32_t y_first, std::int32_t y_last,
                            std::span<const std::int32_t> x_starts, std::span<const std::int32_t> x_ends,
                            double theta, float rotation_axis_position, const std::array<const float*, N>& lines,
                            const std::array<float*, N>& slices) {
  // Cosine and sine once per call, in double precision, as the projection position needs.
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  const double a = rotation_axis_position;
  // One detector element spans FACTOR elements of an oversampled line, so positions are scaled by
  // F and each voxel step along the row adds F*c.
  const double f = factor;
  const double step = f * c;
  // The 32-bit real 0.99999 widened to double; added before truncation, it picks the oversampled
  // element covering the position.
  const double start_offset = double(0.99999f);
  for (std::int32_t y = y_first; y <= y_last; ++y) {
    const std::int32_t x0 = x_starts[std::size_t(y - 1)];
    const std::int32_t x1 = x_ends[std::size_t(y - 1)];
    // An empty range marks a row outside the disc.
    if (x1 < x0) continue;
    const double big_x = double(start_voxel_1) + double(x0) - 1.0;
    const double big_y = double(start_voxel_2) + double(y) - 1.0;
    // Projection of the row's first voxel centre, computed directly for each row by the header's
    // formula.
    const double p = a + (big_x - a - 0.5) * c - (big_y - a - 0.5) * s;
    // Fine position plus offset. For example, factor 4 and P = 10.3 give q = 4*9.8 + 0.99999 =
    // 40.19999, which truncates to 40, so the voxel reads element index 39.
    double q = f * (p - 0.5) + start_offset;
    // Start of row y in the column-major slice, (y-1)*NUM_X; x below is the 0-based column x0-1 ..
    // x1-1.
    const std::size_t row = std::size_t(y - 1) * std::size_t(num_x);
    float* out[N];
    for (int n = 0; n < N; ++n) out[n] = slices[n] + row;
    std::int32_t x = x0 - 1;
    const std::int32_t last = x1 - 1;
    // One truncation, one load and one addition per slice and voxel; eight
    // voxels at a time.
    for (; x + 7 <= last; x += 8) {
      // All eight indices are computed first from the running q. The same indices then serve every
      // slice, so q advances once per voxel whatever N is.
      std::int32_t k[8];
      for (int u = 0; u < 8; ++u) {
        // Truncation toward zero; the limits keep q positive, so this acts as a floor.
        k[u] = static_cast<std::int32_t>(q) - 1;
        q += step;
      }
      // Slices inner to indices, adding the same eight elements of each slice's own line.
      for (int n = 0; n < N; ++n)
        for (int u = 0; u < 8; ++u) out[n][x + u] += lines[n][k[u]];
    }
    // The remaining fewer than eight voxels of the row, with the same running q.
    for (; x <= last; ++x) {
      const std::int32_t k = static_cast<std::int32_t>(q) - 1;
      for (int n = 0; n < N; ++n) out[n][x] += lines[n][k];
      q += step;
    }
  }
}

// The oversampled paths for N slices: the slices are zeroed, then the
// projections are taken in blocks. The lines of a block are filtered and
// oversampled, shared among the threads by projection; then the threads share
// the rows of the disc in groups, each adding the block's lines to its rows
// in projection order. Line 1 is filtered first on the calling thread with
// the caller's status, which checks the transform's arguments. On return the
// caller's OVERSAMPLED lines hold the last projection's, as after a plain
// loop over the projections.
template <int N>
void reconstruct_oversampled(std::int32_t num_bins, std::int32_t num_projections, std::int32_t factor,
                             std::int32_t start_voxel_1, std::int32_t start_voxel_2, std::int32_t num_x,
                             std::int32_t num_y, std::int32_t y_start, std::int32_t y_end,
                             std::span<const std::int32_t> x_starts, std::span<const std::int32_t> x_ends,
                             float start_angle, float angle_step, float rotation_axis_position,
                             std::int32_t twiddle_length, std::span<const float> twiddles, std::int32_t fft_length,
                             std::span<const float> filter, const std::array<std::span<const float>, N>& sinograms,
                             const std::array<std::span<float>, N>& slices,
                             const std::array<std::span<float>, N>& oversampled,
                             const std::array<std::span<float>, N>& works, Padding padding, Status& status) {
  const std::size_t voxels = std::size_t(num_x) * std::size_t(num_y);
  // Every slice is zeroed first, so even an early return below leaves zeros, not stale data.
  for (const std::span<float>& slice : slices) std::fill_n(slice.begin(), voxels, 0.0f);
  // No projections: zero slices, and the status and OVERSAMPLED are untouched.
  if (num_projections < 1) return;
  const Ramp ramp(fft_length, filter, padding);
  for (int n = 0; n < N; ++n)
    filter_projection(num_bins, 1, twiddle_length, twiddles, fft_length, ramp, true, sinograms[n], works[n], status);
  // Bad arguments end the call with zeroed slices. The sinograms here are read-only and are never
  // filtered in place; the filtered lines live only in work and oversampled lines.
  if (status != STATUS_GOOD) return;

  // The angle of every projection: its own when the projections have a list
  // of angles, otherwise summed in single precision.
  const std::span<const double> own_angles = zef_projection_angles();
  // A list of angles must cover every projection; it is indexed from 0 below.
  assert(own_angles.empty() || own_angles.size() >= std::size_t(num_projections));
  std::vector<double> thetas(static_cast<std::size_t>(num_projections));
  // Summed in 32-bit reals, one step at a time, so projection i is at start_angle plus i-1 float
  // additions of ANGLE_STEP.
  float theta = start_angle;
  for (std::size_t i = 0; i < thetas.size(); ++i) {
    thetas[i] = own_angles.empty() ? double(theta) : own_angles[i];
    theta = theta + angle_step;
  }

  // A block's oversampled lines take at most about 8 MiB.
  const std::size_t fine = std::size_t(num_bins) * std::size_t(factor);
  // Bytes of one projection's oversampled lines, for all N slices, give the block size, kept
  // within 1 .. 32. For example, 2048 bins, factor 4 and N = 2 give 65,536 bytes, and 8 MiB of
  // that would be 128, so the block is 32.
  const auto block = static_cast<std::int32_t>(
      std::clamp<std::size_t>((std::size_t{8} << 20) / std::max<std::size_t>(fine * N * sizeof(float), 1), 1, 32));
  // One buffer for the whole block: slot s, slice n at (s*N + n)*fine.
  std::vector<float> lines(std::size_t(block) * N * fine);
  const auto line_of = [&](std::int32_t slot, int n) {
    return std::span(lines).subspan((std::size_t(slot) * N + std::size_t(n)) * fine, fine);
  };
  for (int n = 0; n < N; ++n) zef_oversample_line(num_bins, factor, works[n], line_of(0, n));

  constexpr std::int32_t group = 16;
  // Row groups of 16, rounded up. For example, rows 1 .. 40 give 3 groups: 1-16, 17-32 and 33-40.
  // An empty row range gives none.
  const std::int64_t groups = y_end >= y_start ? (std::int64_t{y_end} - y_start) / group + 1 : 0;
  const int team = zef_threads();
  // Work lines for workers above 0, kept across blocks and both parallel stages.
  std::vector<std::vector<float>> own(std::size_t(std::max(team - 1, 0)) * N);
  std::array<float*, N> out;
  // Each group writes only its own rows of these slices, so threads never write the same voxel.
  for (int n = 0; n < N; ++n) out[n] = slices[n].data();

  // Projections are taken in blocks: FIRST is the block's first projection number, and slot s
  // holds projection FIRST + s.
  for (std::int32_t first = 1; first <= num_projections; first += block) {
    // Checked once per block; the slices then hold the sums of the earlier blocks only, and
    // OVERSAMPLED is not filled.
    if (io_interrupt_signal() != 0) return;  // incomplete slices, for a program about to stop
    const std::int32_t count = std::min(block, num_projections - first + 1);
    const std::int32_t ready = first == 1 ? 1 : 0;  // line 1 is oversampled already
    zef_parallel_for(count - ready, team, [&](std::int64_t item, int worker) {
      // Item 0 maps to slot 1 in the first block and to slot 0 in later ones.
      const auto slot = static_cast<std::int32_t>(item) + ready;
      Status local = STATUS_GOOD;
      for (int n = 0; n < N; ++n) {
        std::span<float> work = works[n];
        if (worker > 0) {
          std::vector<float>& line = own[std::size_t(worker - 1) * N + n];
          if (line.empty()) line.resize(std::size_t(fft_length));
          work = line;
        }
        // Each slot writes only its own lines of the block buffer, so the threads of this stage
        // need no ordering among themselves.
        filter_projection(num_bins, first + slot, twiddle_length, twiddles, fft_length, ramp, false, sinograms[n],
                          work, local);
        zef_oversample_line(num_bins, factor, work, line_of(slot, n));
      }
    });
    // Starts only when every line of the block is ready, after the previous parallel call ends.
    zef_parallel_for(groups, team, [&](std::int64_t item, int) {
      const auto y_first = static_cast<std::int32_t>(y_start + item * group);
      const std::int32_t y_last = std::min(y_end, y_first + group - 1);
      // Slots are taken in order for every row, so each voxel sums in projection order whatever
      // the thread count.
      for (std::int32_t slot = 0; slot < count; ++slot) {
        std::array<const float*, N> block_lines;
        for (int n = 0; n < N; ++n) block_lines[n] = line_of(slot, n).data();
        accumulate_oversampled<N>(factor, start_voxel_1, start_voxel_2, num_x, y_first, y_last, x_starts, x_ends,
                                  thetas[std::size_t(first + slot - 1)], rotation_axis_position, block_lines, out);
      }
    });
    // Only the last block: its last slot is projection NUM_PROJECTIONS, whose lines go to the
    // caller.
    if (first + count > num_projections)
      for (int n = 0; n < N; ++n) std::ranges::copy(line_of(count - 1, n), oversampled[n].begin());
  }
}

}  // namespace

void zef_filter_line(std::int32_t num_bins, std::int32_t twiddle_length, std::span<const float> twiddles,
                     std::int32_t fft_length, std::span<const float> filter, std::span<const float> line,
                     std::span<float> work, Status& status, Padding padding) {
  // A failed status leaves WORK unchanged.
  if (status != STATUS_GOOD) return;
  std::copy_n(line.begin(), num_bins, work.begin());
  zef_pad_line(padding, num_bins, work.first(std::size_t(fft_length)));
  // Natural order, so FILTER is read as given, unpermuted.
  ZEF_FFA8(fft_length, fft_length, twiddle_length, twiddles, NATURAL_ORDER, work, status);
  if (status != STATUS_GOOD) return;
  // Same factor layout as filter_line_reversed: elements 0 and 1 have their own factors, and each
  // later pair uses its even entry for both elements.
  work[0] *= filter[0];
  work[1] *= filter[1];
  for (std::int32_t k = 2; k < fft_length; k += 2) {
    work[std::size_t(k)] *= filter[std::size_t(k)];
    work[std::size_t(k) + 1] *= filter[std::size_t(k)];
  }
  ZEF_FFS8(fft_length, fft_length, twiddle_length, twiddles, NATURAL_ORDER, work, status);
}

void zef_oversample_line(std::int32_t num_bins, std::int32_t factor, std::span<const float> line,
                         std::span<float> oversampled) {
  // The weight is a 32-bit real, widened to double only in the products.
  const float w = 1.0f / float(factor);
  // Each bin but the last spans FACTOR outputs, interpolated toward the next bin; the last bin has
  // no neighbour.
  for (std::int32_t j = 0; j + 1 < num_bins; ++j) {
    float* out = oversampled.data() + std::size_t(j) * std::size_t(factor);
    const double v0 = line[std::size_t(j)];
    const double v1 = line[std::size_t(j) + 1];
    out[0] = line[std::size_t(j)];
    // Weights (factor-m) and m, in double precision and rounded once. For example, factor 4
    // between 1 and 3 gives 1, 1.5, 2 and 2.5.
    for (std::int32_t m = 1; m < factor; ++m)
      out[m] = static_cast<float>(double(w) * (v0 * double(factor - m) + v1 * double(m)));
  }
  // The last bin's FACTOR outputs all repeat its value; zero bins write nothing.
  if (num_bins >= 1)
    std::fill_n(oversampled.begin() + std::ptrdiff_t(std::size_t(num_bins - 1) * std::size_t(factor)),
                factor, line[std::size_t(num_bins) - 1]);
}

void ZEF_RECON_SLICE(std::int32_t num_bins, std::int32_t num_projections, std::int32_t oversampling_factor,
                     std::int32_t start_voxel_1, std::int32_t start_voxel_2, std::int32_t num_x,
                     std::int32_t num_y, std::int32_t y_start, std::int32_t y_end,
                     std::span<const std::int32_t> x_starts, std::span<const std::int32_t> x_ends,
                     float start_angle, float angle_step, float rotation_axis_position,
                     std::int32_t twiddle_length, std::span<const float> twiddles, std::int32_t fft_length,
                     std::span<const float> filter, std::span<float> sinogram_1, std::span<float> sinogram_2,
                     std::span<float> slice_1, std::span<float> slice_2, std::span<float> work,
                     std::span<float> work_2, Status& status, Padding padding) {
  // On a status st_enter refuses, the call returns with sinograms and slices untouched.
  if (!st_enter(status, "Subroutine ZEF_RECON_SLICE V0.7")) return;
  filter_sinograms<2>(num_bins, num_projections, twiddle_length, twiddles, fft_length, filter,
                      {sinogram_1, sinogram_2}, {work, work_2}, padding, status);
  if (status != STATUS_GOOD) return;
  // Factor 0 selects linear interpolation and 1 nearest sampling. Any other factor leaves the
  // sinograms filtered and the slices untouched.
  if (oversampling_factor == 0)
    ZEF_BACKPROJECT_LINEAR(num_bins, num_projections, start_voxel_1, start_voxel_2, num_x, num_y, y_start,
                           y_end, x_starts, x_ends, start_angle, angle_step, rotation_axis_position,
                           sinogram_1, sinogram_2, slice_1, slice_2, status);
  else if (oversampling_factor == 1)
    ZEF_BACKPROJECT_NEAREST(num_bins, num_projections, start_voxel_1, start_voxel_2, num_x, num_y, y_start,
                            y_end, x_starts, x_ends, start_angle, angle_step, rotation_axis_position,
                            sinogram_1, sinogram_2, slice_1, slice_2, status);
}

void ZEF_RECON_1SLICE(std::int32_t num_bins, std::int32_t num_projections, std::int32_t oversampling_factor,
                      std::int32_t start_voxel_1, std::int32_t start_voxel_2, std::int32_t num_x,
                      std::int32_t num_y, std::int32_t y_start, std::int32_t y_end,
                      std::span<const std::int32_t> x_starts, std::span<const std::int32_t> x_ends,
                      float start_angle, float angle_step, float rotation_axis_position,
                      std::int32_t twiddle_length, std::span<const float> twiddles, std::int32_t fft_length,
                      std::span<const float> filter, std::span<float> sinogram, std::span<float> slice,
                      std::span<float> work, Status& status, Padding padding) {
  // Same entry rule as ZEF_RECON_SLICE, with this routine's own position text.
  if (!st_enter(status, "Subroutine ZEF_RECON_1SLICE V0.1")) return;
  filter_sinograms<1>(num_bins, num_projections, twiddle_length, twiddles, fft_length, filter, {sinogram}, {work},
                      padding, status);
  if (status != STATUS_GOOD) return;
  // As in ZEF_RECON_SLICE: factor 0 is linear, 1 is nearest, and any other leaves the slice
  // untouched after filtering.
  if (oversampling_factor == 0)
    ZEF_BACKPROJECT_1LINEAR(num_bins, num_projections, start_voxel_1, start_voxel_2, num_x, num_y, y_start,
                            y_end, x_starts, x_ends, start_angle, angle_step, rotation_axis_position,
                            sinogram, slice, status);
  else if (oversampling_factor == 1)
    ZEF_BACKPROJECT_1NEAREST(num_bins, num_projections, start_voxel_1, start_voxel_2, num_x, num_y, y_start,
                             y_end, x_starts, x_ends, start_angle, angle_step, rotation_axis_position,
                             sinogram, slice, status);
}

void zef_recon_four_slices(std::int32_t num_bins, std::int32_t num_projections, std::int32_t oversampling_factor,
                           std::int32_t start_voxel_1, std::int32_t start_voxel_2, std::int32_t num_x,
                           std::int32_t num_y, std::int32_t y_start, std::int32_t y_end,
                           std::span<const std::int32_t> x_starts, std::span<const std::int32_t> x_ends,
                           float start_angle, float angle_step, float rotation_axis_position,
                           std::int32_t twiddle_length, std::span<const float> twiddles, std::int32_t fft_length,
                           std::span<const float> filter, const std::array<std::span<float>, 4>& sinograms,
                           const std::array<std::span<float>, 4>& slices, const std::array<std::span<float>, 4>& works,
                           Status& status, Padding padding) {
  // No position text is recorded; a failed status returns with nothing changed. The caller of
  // zef_backproject_four applies the entry rule, as done here.
  if (status != STATUS_GOOD) return;
  filter_sinograms<4>(num_bins, num_projections, twiddle_length, twiddles, fft_length, filter, sinograms, works,
                      padding, status);
  // On a filter failure, or a factor other than 0 or 1, the sinograms may be filtered but the
  // slices are untouched.
  if (status != STATUS_GOOD || (oversampling_factor != 0 && oversampling_factor != 1)) return;
  // Each sinogram is rewrapped as a read-only span for the four-slice kernel, which takes linear
  // for factor 0.
  zef_backproject_four(oversampling_factor == 0, num_bins, num_projections, start_voxel_1, start_voxel_2, num_x, num_y,
                       y_start, y_end, x_starts, x_ends, start_angle, angle_step, rotation_axis_position,
                       {sinograms[0], sinograms[1], sinograms[2], sinograms[3]}, slices);
}

void ZEF_RECON_OVER(std::int32_t num_bins, std::int32_t num_projections, std::int32_t oversampling_factor,
                    std::int32_t start_voxel_1, std::int32_t start_voxel_2, std::int32_t num_x,
                    std::int32_t num_y, std::int32_t y_start, std::int32_t y_end,
                    std::span<const std::int32_t> x_starts, std::span<const std::int32_t> x_ends,
                    float start_angle, float angle_step, float rotation_axis_position,
                    std::int32_t twiddle_length, std::span<const float> twiddles, std::int32_t fft_length,
                    std::span<const float> filter, std::span<const float> sinogram_1,
                    std::span<const float> sinogram_2, std::span<float> slice_1, std::span<float> slice_2,
                    std::span<float> oversampled, std::span<float> oversampled_2, std::span<float> work,
                    std::span<float> work_2, Status& status, Padding padding) {
  // The oversampled path leaves the sinograms unfiltered, since they are read-only here.
  if (!st_enter(status, "Subroutine ZEF_RECON_OVER V0.6")) return;
  // OVERSAMPLED and OVERSAMPLED_2 end holding the last projection's oversampled lines, unless the
  // run was interrupted.
  reconstruct_oversampled<2>(num_bins, num_projections, oversampling_factor, start_voxel_1, start_voxel_2, num_x,
                             num_y, y_start, y_end, x_starts, x_ends, start_angle, angle_step,
                             rotation_axis_position, twiddle_length, twiddles, fft_length, filter,
                             {sinogram_1, sinogram_2}, {slice_1, slice_2}, {oversampled, oversampled_2},
                             {work, work_2}, padding, status);
}

void ZEF_RECON_1OVER(std::int32_t num_bins, std::int32_t num_projections, std::int32_t oversampling_factor,
                     std::int32_t start_voxel_1, std::int32_t start_voxel_2, std::int32_t num_x,
                     std::int32_t num_y, std::int32_t y_start, std::int32_t y_end,
                     std::span<const std::int32_t> x_starts, std::span<const std::int32_t> x_ends,
                     float start_angle, float angle_step, float rotation_axis_position,
                     std::int32_t twiddle_length, std::span<const float> twiddles, std::int32_t fft_length,
                     std::span<const float> filter, std::span<const float> sinogram, std::span<float> slice,
                     std::span<float> oversampled, std::span<float> work, Status& status, Padding padding) {
  if (!st_enter(status, "Subroutine ZEF_RECON_1OVER V0.1")) return;
  // One slice, with the same blocks, threading and interrupt check as the two-slice path.
  reconstruct_oversampled<1>(num_bins, num_projections, oversampling_factor, start_voxel_1, start_voxel_2, num_x,
                             num_y, y_start, y_end, x_starts, x_ends, start_angle, angle_step,
                             rotation_axis_position, twiddle_length, twiddles, fft_length, filter, {sinogram},
                             {slice}, {oversampled}, {work}, padding, status);
}

}  // namespace zef
