#include "recon/backproject.hpp"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <vector>

// How the loops are arranged. The result is fixed by the rounding of every
// single step: the running position P of a row is the sum P0 + c + c + ...
// formed one addition at a time in double precision, every update of a voxel
// is one double expression rounded to 32 bits, and each voxel receives its
// updates in projection order. Within those rules the work is rearranged for
// speed; no rearrangement changes a single rounding:
//
// - Rows are processed in groups of 16, and for each group the projections
//   run innermost, so the group's part of the slices stays in cache while all
//   projections are added. Sine and cosine are still taken once per
//   projection, into a table.
// - The running positions of the rows of a group are independent sums, so
//   they are advanced side by side (one vector addition of c moves four rows
//   on by one voxel) into a buffer of positions per row, together with each
//   position's sample index k. The voxel loops read both from the buffers,
//   which keeps the serial addition and the conversion to an index off their
//   critical path.
// - The current line of each sinogram is copied into a local buffer with zero
//   padding at both ends (see Lines), so that the vector loops may read a few
//   elements beyond the samples they need.
// - The voxel loops take eight voxels at a time, with a plain loop for the
//   rest of a row.
// - For nearest sampling the AVX2 build adds two consecutive projections in
//   one pass over a row (first one sample, then the other, to each voxel), so
//   that the slices are loaded and stored once per pair.
// - Conversions of positions to indices truncate towards zero: the language's
//   conversion does so under the default rounding mode, and so does the
//   vector rounding with an explicit truncation mode. Nothing switches the
//   rounding mode.
//
// The portable build uses the same arrangement with scalar voxel loops; the
// AVX2 build is chosen at run time when the processor supports it.

namespace zef {

namespace {

constexpr std::string_view linear_position = "Subroutine ZEF_BACKPROJECT_LINEAR V0.7";
constexpr std::string_view nearest_position = "Subroutine ZEF_BACKPROJECT_NEAREST V0.6";
constexpr std::string_view linear_1_position = "Subroutine ZEF_BACKPROJECT_1LINEAR V0.1";
constexpr std::string_view nearest_1_position = "Subroutine ZEF_BACKPROJECT_1NEAREST V0.1";

enum class Sampling { linear, nearest };

// Added to P before truncation: the 32-bit 0.5000100 for linear sampling, 1
// for nearest (element k covers [k-1, k]).
constexpr double linear_offset = static_cast<double>(0.50001f);
constexpr double nearest_offset = 1.0;

constexpr int group_rows = 16;  // rows whose positions advance side by side

// Voxels per row whose positions and indices are buffered at a time, a
// multiple of 8. The buffers of a group take 16 KiB either way, well inside a
// level-1 data cache: linear sampling buffers positions and indices,
// nearest sampling only indices.
template <Sampling S>
constexpr int chunk = S == Sampling::linear ? 64 : 128;
constexpr int line_pad = 8;     // zero elements before and after each local line

// Where the AVX2 build's window of nearest samples starts below the first
// voxel's k when k falls along the row (see nearest8_avx2).
constexpr int window_back = 7;

struct Geometry {
  std::int32_t num_bins;
  std::int32_t num_projections;
  std::int32_t start_voxel_1;
  std::int32_t start_voxel_2;
  std::int32_t num_x;
  std::int32_t num_y;
  std::int32_t y_start;
  std::int32_t y_end;
  std::span<const std::int32_t> x_starts;
  std::span<const std::int32_t> x_ends;
  float start_angle;
  float angle_step;
  float axis;
};

// The current line of each of the N sinograms, copied with zero padding.
// Linear sampling keeps the lines in double precision (the conversion is
// exact) and interleaved: element k of line s is at data[N * k + s], so the
// elements k and k + 1 of all lines that one voxel needs lie side by side.
// Nearest sampling keeps each line in single precision: element k of line s
// is line[s][k].
template <Sampling S, int N>
struct Lines;

template <int N>
struct Lines<Sampling::linear, N> {
  const double* data;
};

template <int N>
struct Lines<Sampling::nearest, N> {
  std::array<const float*, N> line;
};

// ---- One voxel --------------------------------------------------------------

// One update of the voxel at offset J of the rows OUT, from position P and its
// sample index K (the truncation of P plus the sampling's offset).
template <int N>
inline void linear_update(double p, std::int64_t k, Lines<Sampling::linear, N> lines, float* const* out,
                          std::ptrdiff_t j) {
  const double f = p - static_cast<double>(k) + 0.5;
  const double g = 1.0 - f;
  for (int s = 0; s < N; ++s) {
    const double here = lines.data[N * k + s];
    const double next = lines.data[N * (k + 1) + s];
    out[s][j] = static_cast<float>(static_cast<double>(out[s][j]) + g * here + f * next);
  }
}

// The sum of two 32-bit reals rounded once to 32 bits equals their double sum
// rounded to 32 bits, so the addition is done in single precision.
template <int N>
inline void nearest_update(std::int64_t k, Lines<Sampling::nearest, N> lines, float* const* out, std::ptrdiff_t j) {
  for (int s = 0; s < N; ++s) out[s][j] += lines.line[s][k];
}

template <Sampling S, int N>
inline void update_voxel(double p, Lines<S, N> lines, float* const* out, std::ptrdiff_t j) {
  if constexpr (S == Sampling::linear) {
    linear_update<N>(p, static_cast<std::int32_t>(p + linear_offset), lines, out, j);
  } else {
    nearest_update<N>(static_cast<std::int32_t>(p + nearest_offset), lines, out, j);
  }
}

// ---- Portable build ---------------------------------------------------------

// Writes COUNT running positions of each of the group's rows, starting from
// STATE, to POSITIONS (row r at POSITIONS[r * chunk ...]) and leaves STATE
// advanced by COUNT voxels.
template <Sampling S>
void positions_portable(double* state, double c, int count, double* positions) {
  for (int j = 0; j < count; ++j) {
    for (int r = 0; r < group_rows; ++r) {
      positions[r * chunk<S> + j] = state[r];
      state[r] += c;
    }
  }
}

// Updates COUNT voxels of one row from their positions POS.
template <Sampling S, int N>
void row_portable(const double* pos, int count, Lines<S, N> lines, const std::array<float*, N>& out) {
  int j = 0;
  for (; j + 8 <= count; j += 8) {
#pragma GCC unroll 8
    for (int u = 0; u < 8; ++u) update_voxel<S, N>(pos[j + u], lines, out.data(), j + u);
  }
  for (; j < count; ++j) update_voxel<S, N>(pos[j], lines, out.data(), j);
}

// ---- AVX2 build -------------------------------------------------------------

#pragma GCC push_options
#pragma GCC target("avx2")

// Adding 2^52 to a whole number 0 <= k < 2^31 held in double precision gives
// the double whose bit pattern is index_bias + k.
constexpr double index_magic = 0x1p52;
constexpr std::int64_t index_bias = 0x4330000000000000;

// Transposes a 4 x 4 block: V[i] holds element i of four rows, R[r] receives
// the four elements of row r.
inline void transpose4(const __m256d* v, __m256d* r) {
  const __m256d t0 = _mm256_unpacklo_pd(v[0], v[1]);
  const __m256d t1 = _mm256_unpackhi_pd(v[0], v[1]);
  const __m256d t2 = _mm256_unpacklo_pd(v[2], v[3]);
  const __m256d t3 = _mm256_unpackhi_pd(v[2], v[3]);
  r[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
  r[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
  r[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
  r[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
}

// As positions_portable (linear sampling only; nearest sampling needs no
// positions afterwards), and the sample index k of every position, as
// index_bias + k, into INDICES with the same layout. Four vectors each carry
// four rows; four steps of one vector form a 4 x 4 block that is transposed
// into four rows of four consecutive voxels. Forming the indices here, well
// ahead of the loads that use them, keeps the conversion off the voxel loops'
// critical path. COUNT is a multiple of 4.
template <Sampling S>
void positions_avx2(double* state, double c, int count, double* positions, std::int64_t* indices) {
  const __m256d step = _mm256_set1_pd(c);
  const __m256d offset = _mm256_set1_pd(S == Sampling::linear ? linear_offset : nearest_offset);
  const __m256d magic = _mm256_set1_pd(index_magic);
  __m256d p[group_rows / 4];
  for (int q = 0; q < group_rows / 4; ++q) p[q] = _mm256_loadu_pd(state + 4 * q);
  for (int j = 0; j < count; j += 4) {
    for (int q = 0; q < group_rows / 4; ++q) {
      __m256d v[4];
      v[0] = p[q];
      v[1] = _mm256_add_pd(v[0], step);
      v[2] = _mm256_add_pd(v[1], step);
      v[3] = _mm256_add_pd(v[2], step);
      p[q] = _mm256_add_pd(v[3], step);
      __m256d k[4];
      for (int i = 0; i < 4; ++i) {
        const __m256d whole = _mm256_round_pd(_mm256_add_pd(v[i], offset), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        k[i] = _mm256_add_pd(whole, magic);
      }
      __m256d rows[4];
      const std::ptrdiff_t at = std::ptrdiff_t{4} * q * chunk<S> + j;
      if constexpr (S == Sampling::linear) {
        transpose4(v, rows);
        for (int r = 0; r < 4; ++r) _mm256_storeu_pd(positions + at + r * chunk<S>, rows[r]);
      }
      transpose4(k, rows);
      for (int r = 0; r < 4; ++r)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(indices + at + r * chunk<S>), _mm256_castpd_si256(rows[r]));
    }
  }
  for (int q = 0; q < group_rows / 4; ++q) _mm256_storeu_pd(state + 4 * q, p[q]);
}

// Linear updates of the four voxels at offset J. With one line, a 16-byte
// load at element k brings the pair k, k + 1 of one voxel; with two, a 32-byte
// load brings both pairs of both lines, and a 4 x 4 transposition sorts them.
template <int N>
inline void linear4_avx2(const double* pos, const std::int64_t* indices, Lines<Sampling::linear, N> lines,
                         float* const* out, std::ptrdiff_t j) {
  static_assert(N == 1 || N == 2);
  const __m256d p = _mm256_loadu_pd(pos + j);
  const __m256d k =
      _mm256_sub_pd(_mm256_castsi256_pd(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(indices + j))),
                    _mm256_set1_pd(index_magic));
  const __m256d f = _mm256_add_pd(_mm256_sub_pd(p, k), _mm256_set1_pd(0.5));
  const __m256d g = _mm256_sub_pd(_mm256_set1_pd(1.0), f);
  const double* at[4];
  for (int i = 0; i < 4; ++i) at[i] = lines.data + N * (indices[j + i] - index_bias);
  __m256d here[N];  // elements k of the four voxels, per line
  __m256d next[N];  // elements k + 1
  if constexpr (N == 1) {
    const __m256d pairs_02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(at[0])), _mm_loadu_pd(at[2]), 1);
    const __m256d pairs_13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(at[1])), _mm_loadu_pd(at[3]), 1);
    here[0] = _mm256_unpacklo_pd(pairs_02, pairs_13);
    next[0] = _mm256_unpackhi_pd(pairs_02, pairs_13);
  } else {
    // v[i] = (line 1 k, line 2 k, line 1 k+1, line 2 k+1) of voxel i.
    const __m256d v[4] = {_mm256_loadu_pd(at[0]), _mm256_loadu_pd(at[1]), _mm256_loadu_pd(at[2]),
                          _mm256_loadu_pd(at[3])};
    __m256d r[4];
    transpose4(v, r);
    here[0] = r[0];
    here[1] = r[1];
    next[0] = r[2];
    next[1] = r[3];
  }
  for (int s = 0; s < N; ++s) {
    float* o = out[s] + j;
    const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(o)), _mm256_mul_pd(g, here[s])),
                                      _mm256_mul_pd(f, next[s]));
    _mm_storeu_ps(o, _mm256_cvtpd_ps(sum));
  }
}

// What the voxel loops of one row need of one projection: its current lines,
// the sample indices of the row's voxels and, for nearest sampling, where its
// windows start (see nearest8_avx2).
template <Sampling S, int N>
struct Projection {
  Lines<S, N> lines;
  const std::int64_t* indices;
  int back;
};

// Nearest updates of the eight voxels at offset J from B consecutive
// projections: each voxel receives the samples in projection order, as in B
// separate sweeps, but the slices are loaded and stored once. The samples of
// one projection normally lie within eight consecutive elements (seven steps
// of |c| <= 1), which one load and a register permutation deliver; the window
// starts at the first voxel's k, or BACK = 7 below it when k falls along the
// row. Should the rounding of the running sum ever stretch eight voxels over
// nine elements (possible only with |c| within rounding of 1), they are
// updated one by one.
template <int N, int B>
inline void nearest8_avx2(const Projection<Sampling::nearest, N>* projection, float* const* out, std::ptrdiff_t j) {
  for (int b = 0; b < B; ++b) {
    const std::int64_t* indices = projection[b].indices;
    if (static_cast<std::uint64_t>(indices[j + 7] - indices[j] + projection[b].back) > 7) {
      for (int u = 0; u < 8; ++u)
        for (int each = 0; each < B; ++each)
          nearest_update<N>(projection[each].indices[j + u] - index_bias, projection[each].lines, out, j + u);
      return;
    }
  }
  __m256i index[B];
  std::int64_t base[B];
  for (int b = 0; b < B; ++b) {
    const std::int64_t* indices = projection[b].indices;
    const __m256 lo = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(indices + j)));
    const __m256 hi = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(indices + j + 4)));
    // The low halves of the eight indices in order, less the first, plus BACK.
    const __m256i k = _mm256_permute4x64_epi64(
        _mm256_castps_si256(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0))), _MM_SHUFFLE(3, 1, 2, 0));
    index[b] = _mm256_add_epi32(_mm256_sub_epi32(k, _mm256_broadcastd_epi32(_mm256_castsi256_si128(k))),
                                _mm256_set1_epi32(projection[b].back));
    base[b] = indices[j] - index_bias - projection[b].back;
  }
  for (int s = 0; s < N; ++s) {
    float* o = out[s] + j;
    __m256 sum = _mm256_loadu_ps(o);
    for (int b = 0; b < B; ++b) {
      const __m256 window = _mm256_loadu_ps(projection[b].lines.line[s] + base[b]);
      sum = _mm256_add_ps(sum, _mm256_permutevar8x32_ps(window, index[b]));
    }
    _mm256_storeu_ps(o, sum);
  }
}

// Updates COUNT voxels of one row from B consecutive projections (B is 1 for
// linear sampling), from their positions POS (linear sampling) and indices.
template <Sampling S, int N, int B>
void row_avx2(const double* pos, int count, const Projection<S, N>* projections, const std::array<float*, N>& out) {
  static_assert(S == Sampling::nearest || B == 1);
  Projection<S, N> projection[B];
  for (int b = 0; b < B; ++b) projection[b] = projections[b];
  int j = 0;
  for (; j + 8 <= count; j += 8) {
    if constexpr (S == Sampling::linear) {
      linear4_avx2<N>(pos, projection[0].indices, projection[0].lines, out.data(), j);
      linear4_avx2<N>(pos, projection[0].indices, projection[0].lines, out.data(), j + 4);
    } else {
      nearest8_avx2<N, B>(projection, out.data(), j);
    }
  }
  for (; j < count; ++j) {
    for (int b = 0; b < B; ++b) {
      const std::int64_t k = projection[b].indices[j] - index_bias;
      if constexpr (S == Sampling::linear) {
        linear_update<N>(pos[j], k, projection[b].lines, out.data(), j);
      } else {
        nearest_update<N>(k, projection[b].lines, out.data(), j);
      }
    }
  }
}

#pragma GCC pop_options

// ---- The sweep over the slices ----------------------------------------------

template <Sampling S, int N, bool Avx2>
void sweep(const Geometry& g, const std::array<const float*, N>& sinograms, const std::array<float*, N>& slices) {
  const std::size_t slice_size =
      g.num_x > 0 && g.num_y > 0 ? static_cast<std::size_t>(g.num_x) * static_cast<std::size_t>(g.num_y) : 0;
  for (float* slice : slices) std::fill_n(slice, slice_size, 0.0f);
  if (g.num_projections <= 0 || g.y_end < g.y_start) return;

  // Sine and cosine once per projection; the angle is summed in double.
  const auto projections = static_cast<std::size_t>(g.num_projections);
  std::vector<double> cosines(projections);
  std::vector<double> sines(projections);
  double theta = g.start_angle;
  const double angle_step = g.angle_step;
  for (std::size_t i = 0; i < projections; ++i) {
    cosines[i] = std::cos(theta);
    sines[i] = std::sin(theta);
    theta += angle_step;
  }

  // The AVX2 build adds the projections to nearest-sampled slices in pairs,
  // loading and storing the slices once per pair.
  constexpr int batch = S == Sampling::nearest && Avx2 ? 2 : 1;

  // Local copies of the current lines (see Lines), one set per projection of a batch.
  const auto bins = static_cast<std::size_t>(g.num_bins);
  const std::size_t padded = bins + 2 * line_pad;
  using Element = std::conditional_t<S == Sampling::linear, double, float>;
  std::array<std::vector<Element>, batch> line_store;
  std::array<Lines<S, N>, batch> lines;
  for (int b = 0; b < batch; ++b) {
    line_store[b].assign(N * padded, Element{0});
    if constexpr (S == Sampling::linear) {
      lines[b].data = line_store[b].data() + N * (line_pad - 1);
    } else {
      for (int s = 0; s < N; ++s) lines[b].line[s] = line_store[b].data() + s * padded + line_pad - 1;
    }
  }
  // Copies the lines of projection I (0-based) into set B.
  const auto copy_lines = [&](int b, std::size_t i) {
    if constexpr (S == Sampling::linear) {
      Element* to = line_store[b].data() + N * line_pad;
      for (std::size_t e = 0; e < bins; ++e)
        for (int s = 0; s < N; ++s) to[N * e + s] = sinograms[s][i * bins + e];
    } else {
      for (int s = 0; s < N; ++s)
        std::copy_n(sinograms[s] + i * bins, bins, line_store[b].data() + s * padded + line_pad);
    }
  };

  std::vector<double> positions(static_cast<std::size_t>(group_rows) * chunk<S>);
  std::array<std::vector<std::int64_t>, batch> indices;
  if constexpr (Avx2)
    for (auto& buffer : indices) buffer.resize(positions.size());

  const double a = g.axis;
  for (std::int64_t first_row = g.y_start; first_row <= g.y_end; first_row += group_rows) {
    const int rows = static_cast<int>(std::min<std::int64_t>(group_rows, g.y_end - first_row + 1));
    std::array<int, group_rows> length{};
    std::array<double, group_rows> across{};  // X - A - 0.5 of the row's first voxel
    std::array<double, group_rows> down{};    // Y - A - 0.5 of the row
    std::array<std::array<float*, N>, group_rows> row_out{};
    int longest = 0;
    for (int r = 0; r < rows; ++r) {
      const std::int64_t y = first_row + r;
      const std::int32_t x0 = g.x_starts[static_cast<std::size_t>(y - 1)];
      const std::int32_t x1 = g.x_ends[static_cast<std::size_t>(y - 1)];
      if (x1 < x0) continue;
      assert(x0 >= 1 && x1 <= g.num_x);
      length[r] = x1 - x0 + 1;
      longest = std::max(longest, length[r]);
      across[r] = static_cast<double>(std::int64_t{g.start_voxel_1} + x0 - 1) - a - 0.5;
      down[r] = static_cast<double>(std::int64_t{g.start_voxel_2} + y - 1) - a - 0.5;
      for (int s = 0; s < N; ++s) row_out[r][s] = slices[s] + (y - 1) * std::int64_t{g.num_x} + (x0 - 1);
    }
    if (longest == 0) continue;

    for (std::size_t i = 0; i < projections;) {
      const int taken = static_cast<int>(std::min<std::size_t>(batch, projections - i));
      std::array<std::array<double, group_rows>, batch> state{};
      std::array<int, batch> back{};
      for (int b = 0; b < taken; ++b) {
        copy_lines(b, i + b);
        for (int r = 0; r < rows; ++r)
          if (length[r] > 0) state[b][r] = a + across[r] * cosines[i + b] - down[r] * sines[i + b];
        back[b] = cosines[i + b] < 0.0 ? window_back : 0;
      }

      for (int first = 0; first < longest; first += chunk<S>) {
        const int count = std::min(chunk<S>, longest - first);
        for (int b = 0; b < taken; ++b) {
          if constexpr (Avx2) {
            positions_avx2<S>(state[b].data(), cosines[i + b], (count + 3) & ~3, positions.data(),
                              indices[b].data());
          } else {
            positions_portable<S>(state[b].data(), cosines[i + b], count, positions.data());
          }
        }
        for (int r = 0; r < rows; ++r) {
          const int n = std::min(chunk<S>, length[r] - first);
          if (n <= 0) continue;
          std::array<float*, N> out;
          for (int s = 0; s < N; ++s) out[s] = row_out[r][s] + first;
          const double* pos = positions.data() + r * chunk<S>;
          if constexpr (Avx2) {
            std::array<Projection<S, N>, batch> projection;
            for (int b = 0; b < taken; ++b) projection[b] = {lines[b], indices[b].data() + r * chunk<S>, back[b]};
            if (batch == 2 && taken == 2) {
              row_avx2<S, N, batch>(pos, n, projection.data(), out);
            } else {
              row_avx2<S, N, 1>(pos, n, projection.data(), out);
            }
          } else {
            row_portable<S, N>(pos, n, lines[0], out);
          }
        }
      }
      i += static_cast<std::size_t>(taken);
    }
  }
}

std::atomic<bool> portable_only{false};

bool processor_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
}

// Debug-build checks that the arrays hold what the arguments describe.
void check_arrays([[maybe_unused]] const Geometry& g, [[maybe_unused]] std::size_t sinogram_size,
                  [[maybe_unused]] std::size_t slice_size) {
  assert(g.num_x < 0 || g.num_y < 0 ||
         slice_size >= static_cast<std::size_t>(g.num_x) * static_cast<std::size_t>(g.num_y));
  assert(g.num_projections <= 0 || g.y_end < g.y_start ||
         (g.num_bins >= 1 &&
          sinogram_size >= static_cast<std::size_t>(g.num_bins) * static_cast<std::size_t>(g.num_projections)));
  assert(g.y_end < g.y_start ||
         (g.y_start >= 1 && g.y_end <= g.num_y && g.x_starts.size() >= static_cast<std::size_t>(g.y_end) &&
          g.x_ends.size() >= static_cast<std::size_t>(g.y_end)));
}

template <Sampling S, int N>
void run(const Geometry& g, const std::array<const float*, N>& sinograms, const std::array<float*, N>& slices) {
  if (!portable_only.load(std::memory_order_relaxed) && processor_has_avx2()) {
    sweep<S, N, true>(g, sinograms, slices);
  } else {
    sweep<S, N, false>(g, sinograms, slices);
  }
}

}  // namespace

void zef_backproject_use(BackprojectBuild build) {
  portable_only.store(build == BackprojectBuild::portable, std::memory_order_relaxed);
}

bool zef_backproject_uses_avx2() { return !portable_only.load(std::memory_order_relaxed) && processor_has_avx2(); }

void ZEF_BACKPROJECT_LINEAR(std::int32_t num_bins, std::int32_t num_projections, std::int32_t start_voxel_1,
                            std::int32_t start_voxel_2, std::int32_t num_x, std::int32_t num_y, std::int32_t y_start,
                            std::int32_t y_end, std::span<const std::int32_t> x_starts,
                            std::span<const std::int32_t> x_ends, float start_angle, float angle_step,
                            float rotation_axis_position, std::span<const float> sinogram_1,
                            std::span<const float> sinogram_2, std::span<float> slice_1, std::span<float> slice_2,
                            Status& status) {
  if (!st_enter(status, linear_position)) return;
  const Geometry g{
      num_bins, num_projections, start_voxel_1, start_voxel_2,         num_x, num_y, y_start, y_end, x_starts,
      x_ends,   start_angle,     angle_step,    rotation_axis_position};
  check_arrays(g, std::min(sinogram_1.size(), sinogram_2.size()), std::min(slice_1.size(), slice_2.size()));
  run<Sampling::linear, 2>(g, {sinogram_1.data(), sinogram_2.data()}, {slice_1.data(), slice_2.data()});
}

void ZEF_BACKPROJECT_NEAREST(std::int32_t num_bins, std::int32_t num_projections, std::int32_t start_voxel_1,
                             std::int32_t start_voxel_2, std::int32_t num_x, std::int32_t num_y, std::int32_t y_start,
                             std::int32_t y_end, std::span<const std::int32_t> x_starts,
                             std::span<const std::int32_t> x_ends, float start_angle, float angle_step,
                             float rotation_axis_position, std::span<const float> sinogram_1,
                             std::span<const float> sinogram_2, std::span<float> slice_1, std::span<float> slice_2,
                             Status& status) {
  if (!st_enter(status, nearest_position)) return;
  const Geometry g{
      num_bins, num_projections, start_voxel_1, start_voxel_2,         num_x, num_y, y_start, y_end, x_starts,
      x_ends,   start_angle,     angle_step,    rotation_axis_position};
  check_arrays(g, std::min(sinogram_1.size(), sinogram_2.size()), std::min(slice_1.size(), slice_2.size()));
  run<Sampling::nearest, 2>(g, {sinogram_1.data(), sinogram_2.data()}, {slice_1.data(), slice_2.data()});
}

void ZEF_BACKPROJECT_1LINEAR(std::int32_t num_bins, std::int32_t num_projections, std::int32_t start_voxel_1,
                             std::int32_t start_voxel_2, std::int32_t num_x, std::int32_t num_y, std::int32_t y_start,
                             std::int32_t y_end, std::span<const std::int32_t> x_starts,
                             std::span<const std::int32_t> x_ends, float start_angle, float angle_step,
                             float rotation_axis_position, std::span<const float> sinogram, std::span<float> slice,
                             Status& status) {
  if (!st_enter(status, linear_1_position)) return;
  const Geometry g{
      num_bins, num_projections, start_voxel_1, start_voxel_2,         num_x, num_y, y_start, y_end, x_starts,
      x_ends,   start_angle,     angle_step,    rotation_axis_position};
  check_arrays(g, sinogram.size(), slice.size());
  run<Sampling::linear, 1>(g, {sinogram.data()}, {slice.data()});
}

void ZEF_BACKPROJECT_1NEAREST(std::int32_t num_bins, std::int32_t num_projections, std::int32_t start_voxel_1,
                              std::int32_t start_voxel_2, std::int32_t num_x, std::int32_t num_y, std::int32_t y_start,
                              std::int32_t y_end, std::span<const std::int32_t> x_starts,
                              std::span<const std::int32_t> x_ends, float start_angle, float angle_step,
                              float rotation_axis_position, std::span<const float> sinogram, std::span<float> slice,
                              Status& status) {
  if (!st_enter(status, nearest_1_position)) return;
  const Geometry g{
      num_bins, num_projections, start_voxel_1, start_voxel_2,         num_x, num_y, y_start, y_end, x_starts,
      x_ends,   start_angle,     angle_step,    rotation_axis_position};
  check_arrays(g, sinogram.size(), slice.size());
  run<Sampling::nearest, 1>(g, {sinogram.data()}, {slice.data()});
}

}  // namespace zef
