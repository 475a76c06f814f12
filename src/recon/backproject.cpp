#include "recon/backproject.hpp"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <numeric>
#include <string_view>
#include <type_traits>
#include <vector>

#include "io/interrupts.hpp"
#include "io/processor.hpp"
#include "recon/angles.hpp"
#include "recon/threads.hpp"
#include "recon/transpose.hpp"

// GCC 12's AVX-512 intrinsics start some results from a deliberately
// undefined vector, which its flow analysis reports as maybe uninitialized
// wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// How the loops are arranged. The result is fixed by the rounding of every
// single step: the running position P of a row is the sum P0 + c + c + ...
// formed one addition at a time in double precision, every update of a voxel
// is one double expression rounded to 32 bits (no fused multiply-add: the
// library is built with contraction off), and each voxel receives its updates
// in projection order. Within those rules the work is rearranged for speed;
// no rearrangement changes a single rounding:
//
// - Rows are processed in groups of 32, and for each group the projections
//   run innermost, so the group's part of the slices stays in cache while all
//   projections are added. Sine and cosine are still taken once per
//   projection, into a table. Groups are independent: they are shared among
//   the threads (largest first), each group zeroing and filling its own rows.
// - The running positions of the rows of a group are independent sums, so
//   they are advanced side by side (one vector addition of c moves four or
//   eight rows on by one voxel) into a buffer of positions per row, after a
//   transposition. The voxel loops read them from the buffers, which keeps the
//   serial addition off their critical path.
// - The current line of each sinogram is copied into a local buffer with zero
//   padding at both ends, so that the vector loops may read a few elements
//   beyond the samples they need.
// - The voxel loops take eight (AVX-512 nearest: sixteen) voxels at a time,
//   with a plain loop for the rest of a row.
// - The samples of consecutive voxels of a row lie close together (|c| <= 1
//   element per voxel), so the vector builds load a short window of the line
//   and pick each voxel's samples out of it with a register permutation
//   instead of one load per voxel. Should the rounding of the running sum ever
//   stretch the voxels over more elements than the window holds, those voxels
//   are updated one by one.
// - For nearest sampling the vector builds add two consecutive projections in
//   one pass over a row (first one sample, then the other, to each voxel), so
//   that the slices are loaded and stored once per pair.
// - Conversions of positions to indices truncate towards zero: the language's
//   conversion does so under the default rounding mode, and so do the vector
//   conversions with truncation. Nothing switches the rounding mode.
//
// Three builds of the voxel loops exist: portable (scalar), AVX2 and AVX-512;
// the best one the processor supports is chosen at run time.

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

constexpr int group_rows = 32;  // rows whose positions advance side by side

// Voxels per row whose positions (or indices) are buffered at a time, a
// multiple of 16. The buffers of a group take 16 KiB or less, well inside a
// level-1 data cache.
template <Sampling S>
constexpr int chunk = S == Sampling::linear ? 64 : 128;

// Zero elements before and after each local line: enough for the windows of
// every build (the AVX-512 windows reach 16 elements below and 31 above the
// first voxel's sample).
constexpr int line_pad = 32;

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

enum class Path { portable, avx2, avx512 };

// The current line of each of the N sinograms, copied with zero padding.
// Element k (1-based) of line s:
// - interleaved (portable and AVX2 linear): data[N * k + s], double, so that
//   the elements k and k + 1 of all lines that one voxel needs lie side by side;
// - separate (AVX-512 linear): line[s][k], double;
// - nearest, every build: line[s][k], single precision.
template <int N>
struct InterleavedLines {
  const double* data;
};
template <class T, int N>
struct SeparateLines {
  std::array<const T*, N> line;
};

// ---- One voxel --------------------------------------------------------------

// One linear update of the voxel at offset J of the rows OUT, from position P
// and its sample index K (the truncation of P plus the linear offset).
template <int N>
inline void linear_update(double p, std::int64_t k, InterleavedLines<N> lines, float* const* out,
                          std::ptrdiff_t j) {
  const double f = p - static_cast<double>(k) + 0.5;
  const double g = 1.0 - f;
  for (int s = 0; s < N; ++s) {
    const double here = lines.data[N * k + s];
    const double next = lines.data[N * (k + 1) + s];
    out[s][j] = static_cast<float>(static_cast<double>(out[s][j]) + g * here + f * next);
  }
}

template <int N>
inline void linear_update(double p, std::int64_t k, SeparateLines<double, N> lines, float* const* out,
                          std::ptrdiff_t j) {
  const double f = p - static_cast<double>(k) + 0.5;
  const double g = 1.0 - f;
  for (int s = 0; s < N; ++s)
    out[s][j] = static_cast<float>(static_cast<double>(out[s][j]) + g * lines.line[s][k] + f * lines.line[s][k + 1]);
}

// The sum of two 32-bit reals rounded once to 32 bits equals their double sum
// rounded to 32 bits, so the addition is done in single precision.
template <int N>
inline void nearest_update(std::int64_t k, SeparateLines<float, N> lines, float* const* out, std::ptrdiff_t j) {
  for (int s = 0; s < N; ++s) out[s][j] += lines.line[s][k];
}

inline std::int64_t linear_index(double p) { return static_cast<std::int32_t>(p + linear_offset); }
inline std::int64_t nearest_index(double p) { return static_cast<std::int32_t>(p + nearest_offset); }

// ---- A group of rows ---------------------------------------------------------

// What the voxel loops need of the rows of one group.
template <int N>
struct GroupRows {
  std::int64_t first_row = 0;
  int rows = 0;
  int longest = 0;
  std::array<int, group_rows> length{};
  std::array<double, group_rows> across{};  // X - A - 0.5 of the row's first voxel
  std::array<double, group_rows> down{};    // Y - A - 0.5 of the row
  std::array<std::array<float*, N>, group_rows> out{};

  // The running positions' start for every row of the group at angle (C, S).
  void starts(double a, double c, double s, double* state) const {
    for (int r = 0; r < group_rows; ++r) state[r] = length[r] > 0 ? a + across[r] * c - down[r] * s : 0.0;
  }
};

template <int N>
GroupRows<N> group_rows_of(const Geometry& g, std::int64_t first_row, const std::array<float*, N>& slices) {
  GroupRows<N> group;
  group.first_row = first_row;
  group.rows = static_cast<int>(std::min<std::int64_t>(group_rows, g.y_end - first_row + 1));
  const double a = g.axis;
  for (int r = 0; r < group.rows; ++r) {
    const std::int64_t y = first_row + r;
    const std::int32_t x0 = g.x_starts[static_cast<std::size_t>(y - 1)];
    const std::int32_t x1 = g.x_ends[static_cast<std::size_t>(y - 1)];
    if (x1 < x0) continue;
    assert(x0 >= 1 && x1 <= g.num_x);
    group.length[r] = x1 - x0 + 1;
    group.longest = std::max(group.longest, group.length[r]);
    group.across[r] = static_cast<double>(std::int64_t{g.start_voxel_1} + x0 - 1) - a - 0.5;
    group.down[r] = static_cast<double>(std::int64_t{g.start_voxel_2} + y - 1) - a - 0.5;
    for (int s = 0; s < N; ++s) group.out[r][s] = slices[s] + (y - 1) * std::int64_t{g.num_x} + (x0 - 1);
  }
  return group;
}

// Sine and cosine of every projection's angle, the angle summed in double.
struct Angles {
  std::vector<double> cosines;
  std::vector<double> sines;
};

// Storage on 64-byte boundaries, so that no vector load or store of a whole
// vector from its start splits over two cache lines.
template <class T>
struct CacheLineAllocator {
  using value_type = T;
  CacheLineAllocator() = default;
  template <class U>
  explicit CacheLineAllocator(const CacheLineAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{64})); }
  void deallocate(T* p, std::size_t) { ::operator delete(p, std::align_val_t{64}); }
  friend bool operator==(const CacheLineAllocator&, const CacheLineAllocator&) { return true; }
};
template <class T>
using AlignedVector = std::vector<T, CacheLineAllocator<T>>;

// The buffers of one thread, made on its first group and kept for the call.
struct Scratch {
  AlignedVector<double> positions;
  AlignedVector<std::int64_t> bases;                     // AVX-512 linear
  AlignedVector<double> magics;                          // AVX-512 linear
  std::array<AlignedVector<std::int64_t>, 2> indices;    // AVX2
  std::array<AlignedVector<std::int32_t>, 2> indices32;  // AVX-512 nearest
  std::array<AlignedVector<double>, 2> lines;            // linear
  std::array<std::vector<float>, 2> lines32;             // nearest
  bool ready = false;
};

// ---- Portable build ---------------------------------------------------------

// Writes COUNT running positions of each of the group's rows, starting from
// STATE, to POSITIONS (row r at POSITIONS[r * CHUNK ...]) and leaves STATE
// advanced by COUNT voxels.
void positions_portable(double* state, double c, int count, int stride, double* positions) {
  for (int j = 0; j < count; ++j) {
    for (int r = 0; r < group_rows; ++r) {
      positions[r * stride + j] = state[r];
      state[r] += c;
    }
  }
}

// Updates COUNT voxels of one row from their positions POS.
template <Sampling S, class Lines, int N>
void row_portable(const double* pos, int count, Lines lines, const std::array<float*, N>& out) {
  int j = 0;
  const auto voxel = [&](int at) {
    if constexpr (S == Sampling::linear) {
      linear_update<N>(pos[at], linear_index(pos[at]), lines, out.data(), at);
    } else {
      nearest_update<N>(nearest_index(pos[at]), lines, out.data(), at);
    }
  };
  for (; j + 8 <= count; j += 8) {
#pragma GCC unroll 8
    for (int u = 0; u < 8; ++u) voxel(j + u);
  }
  for (; j < count; ++j) voxel(j);
}

// ---- AVX2 build -------------------------------------------------------------

#pragma GCC push_options
#pragma GCC target("avx2")

// Adding 2^52 to a whole number 0 <= k < 2^31 held in double precision gives
// the double whose bit pattern is index_bias + k.
constexpr double index_magic = 0x1p52;
constexpr std::int64_t index_bias = 0x4330000000000000;

// 1.5 * 2^52: numbers within 2^51 of it have a unit in the last place of 1.
constexpr double window_magic = 0x1.8p52;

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
inline void linear4_avx2(const double* pos, const std::int64_t* indices, InterleavedLines<N> lines,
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
template <class Lines>
struct Projection {
  Lines lines;
  const std::int64_t* indices;
  int back;
};

// Nearest updates of the eight voxels at offset J from B consecutive
// projections: each voxel receives the samples in projection order, as in B
// separate sweeps, but the slices are loaded and stored once. The samples of
// one projection normally lie within eight consecutive elements (seven steps
// of |c| <= 1), which one load and a register permutation deliver; the window
// starts at the first voxel's k, or BACK = 7 below it when k falls along the
// row.
template <int N, int B>
inline void nearest8_avx2(const Projection<SeparateLines<float, N>>* projection, float* const* out,
                          std::ptrdiff_t j) {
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
template <Sampling S, class Lines, int N, int B>
void row_avx2(const double* pos, int count, const Projection<Lines>* projections, const std::array<float*, N>& out) {
  static_assert(S == Sampling::nearest || B == 1);
  Projection<Lines> projection[B];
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

// ---- AVX-512 build ----------------------------------------------------------

#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512dq,avx512bw,avx512vl")

using zef::transpose8;  // the doubles' one, beside the integers' one here

// Transposes an 8 x 8 block of 32-bit integers in place, as the doubles' one.
inline void transpose8(__m256i* v) {
  __m256i t[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_epi32(v[i], v[i + 1]);
    t[i + 1] = _mm256_unpackhi_epi32(v[i], v[i + 1]);
  }
  __m256i u[8];
  for (int h = 0; h < 8; h += 4) {
    u[h] = _mm256_unpacklo_epi64(t[h], t[h + 2]);
    u[h + 1] = _mm256_unpackhi_epi64(t[h], t[h + 2]);
    u[h + 2] = _mm256_unpacklo_epi64(t[h + 1], t[h + 3]);
    u[h + 3] = _mm256_unpackhi_epi64(t[h + 1], t[h + 3]);
  }
  for (int i = 0; i < 4; ++i) {
    v[i] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x20);
    v[i + 4] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x31);
  }
}

// The running positions of the group's rows, eight rows to a vector, COUNT
// steps (a multiple of 8). Linear sampling: as positions_portable, and for
// every row and run of eight voxels where its window of line elements starts
// (see linear8_avx512), the first voxel's k less BACK rounded down to a
// multiple of 4, into BASES, and the window's magic number into MAGICS (run
// j/8 of row r at [(j/8) * group_rows + r] of both). Nearest sampling: only
// the sample indices k, as 32-bit integers, into INDICES, laid out as the
// positions (row r at INDICES[r * chunk ...]).
template <Sampling S>
void positions_avx512(double* state, double c, int count, double* positions, std::int64_t* bases,
                      double* magics, std::int64_t back, std::int32_t* indices) {
  const __m512d step = _mm512_set1_pd(c);
  const __m512d offset = _mm512_set1_pd(S == Sampling::linear ? linear_offset : nearest_offset);
  const __m512i back_vector = _mm512_set1_epi64(back);
  __m512d p[group_rows / 8];
  for (int q = 0; q < group_rows / 8; ++q) p[q] = _mm512_loadu_pd(state + 8 * q);
  for (int j = 0; j < count; j += 8) {
    for (int q = 0; q < group_rows / 8; ++q) {
      __m512d v[8];
      v[0] = p[q];
      for (int i = 1; i < 8; ++i) v[i] = _mm512_add_pd(v[i - 1], step);
      p[q] = _mm512_add_pd(v[7], step);
      const std::ptrdiff_t at = std::ptrdiff_t{8} * q * chunk<S> + j;
      if constexpr (S == Sampling::linear) {
        const __m512i first = _mm512_cvttpd_epi64(_mm512_add_pd(v[0], offset));
        const __m512i base = _mm512_and_si512(_mm512_sub_epi64(first, back_vector), _mm512_set1_epi64(-4));
        const std::ptrdiff_t run = (j / 8) * group_rows + 8 * q;
        _mm512_storeu_si512(bases + run, base);
        _mm512_storeu_pd(magics + run, _mm512_sub_pd(_mm512_set1_pd(window_magic), _mm512_cvtepi64_pd(base)));
        transpose8(v);
        for (int r = 0; r < 8; ++r) _mm512_storeu_pd(positions + at + r * chunk<S>, v[r]);
      } else {
        __m256i k[8];
        for (int i = 0; i < 8; ++i) k[i] = _mm512_cvttpd_epi32(_mm512_add_pd(v[i], offset));
        transpose8(k);
        for (int r = 0; r < 8; ++r)
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(indices + at + r * chunk<S>), k[r]);
      }
    }
  }
  for (int q = 0; q < group_rows / 8; ++q) _mm512_storeu_pd(state + 8 * q, p[q]);
}

// Linear updates of the eight voxels at offset J of the rows OUT (only the
// first M of them when M < 8) from their positions POS. A window of 16
// elements of each line holds the elements k and k + 1 of all eight voxels,
// which two permutations pick out. It starts at the run's BASE: BACK below the
// first voxel's k, rounded down to a multiple of 4 so that its two loads lie
// on 32-byte boundaries (the lines are aligned so).
//
// The window always holds them: the eight positions span seven additions of
// c, |c| <= 1, each rounded by far less than an element, so the eight k lie
// within 8 of each other, above the first voxel's k when c >= 0 (BACK = 0)
// and below it otherwise (BACK = 8); every index lies in 0 ... 11, and the
// one after it in 1 ... 12.
//
// The run's MAGIC is window_magic - BASE. Adding it to P + 0.50001, rounded
// towards zero, gives MAGIC + k exactly (a unit in the last place of numbers
// from 2^52 to 2^53 is 1), whose bit pattern ends in the window index k - BASE
// (the permutations read only the last four bits of an index) and from which
// subtracting MAGIC gives k. Additions rather than conversions to and from
// integers keep the work off the one port that converts and permutes.
template <int N, bool Part>
inline __attribute__((always_inline)) void linear8_avx512(const double* pos, std::int64_t base, double run_magic,
                                                          SeparateLines<double, N> lines, float* const* out,
                                                          std::ptrdiff_t j, __mmask8 m = 0xFF) {
  const __m512d p = _mm512_loadu_pd(pos + j);
  const __m512d magic = _mm512_set1_pd(run_magic);
  const __m512d whole = _mm512_add_round_pd(_mm512_add_pd(p, _mm512_set1_pd(linear_offset)), magic,
                                            _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m512i index = _mm512_castpd_si512(whole);
  assert(_mm512_cmpgt_epu64_mask(_mm512_sub_epi64(index, _mm512_castpd_si512(_mm512_set1_pd(window_magic))),
                                 _mm512_set1_epi64(11)) == 0);
  const __m512d f = _mm512_add_pd(_mm512_sub_pd(p, _mm512_sub_pd(whole, magic)), _mm512_set1_pd(0.5));
  const __m512d g = _mm512_sub_pd(_mm512_set1_pd(1.0), f);
  const __m512i index_next = _mm512_add_epi64(index, _mm512_set1_epi64(1));
  // Every slice is loaded before any is stored: the slices are separate
  // blocks whose addresses often agree in their low 12 bits, and a load
  // after a store to such an address waits for the store.
  __m256 before[N];
  for (int s = 0; s < N; ++s)
    before[s] = Part ? _mm256_maskz_loadu_ps(m, out[s] + j) : _mm256_loadu_ps(out[s] + j);
  for (int s = 0; s < N; ++s) {
    const double* window = lines.line[s] + base;
    const __m512d lo = _mm512_loadu_pd(window);
    const __m512d hi = _mm512_loadu_pd(window + 8);
    const __m512d here = _mm512_permutex2var_pd(lo, index, hi);
    const __m512d next = _mm512_permutex2var_pd(lo, index_next, hi);
    const __m256 after = _mm512_cvtpd_ps(_mm512_add_pd(
        _mm512_add_pd(_mm512_cvtps_pd(before[s]), _mm512_mul_pd(g, here)), _mm512_mul_pd(f, next)));
    if constexpr (Part) {
      _mm256_mask_storeu_ps(out[s] + j, m, after);
    } else {
      _mm256_storeu_ps(out[s] + j, after);
    }
  }
}

// Linear updates of a chunk of every row of the group: voxels FIRST ...
// FIRST + chunk - 1 of each row, from the positions, bases and magics that
// positions_avx512 left for them.
template <int N>
void chunk_linear_avx512(const GroupRows<N>& group, int first, const double* positions, const std::int64_t* bases,
                         const double* magics, SeparateLines<double, N> lines) {
  constexpr int length = chunk<Sampling::linear>;
  for (int r = 0; r < group.rows; ++r) {
    const int n = std::min(length, group.length[r] - first);
    if (n <= 0) continue;
    std::array<float*, N> out;
    for (int s = 0; s < N; ++s) out[s] = group.out[r][s] + first;
    const double* pos = positions + r * length;
    int j = 0;
    std::ptrdiff_t run = r;
    for (; j + 8 <= n; j += 8, run += group_rows)
      linear8_avx512<N, false>(pos, bases[run], magics[run], lines, out.data(), j);
    if (j < n)  // the rest of the row, as a part of a run
      linear8_avx512<N, true>(pos, bases[run], magics[run], lines, out.data(), j,
                              static_cast<__mmask8>((1u << (n - j)) - 1));
  }
}

// Nearest sampling from one projection of a batch: its lines, the indices of
// the row's voxels, and how far below the first voxel's k its windows start.
template <int N>
struct NearestProjection {
  SeparateLines<float, N> lines;
  const std::int32_t* indices;
  std::int32_t back;
};

// Nearest updates of the sixteen voxels at offset J from B consecutive
// projections, each voxel receiving its samples in projection order. A window
// of 32 elements per line, starting BACK below the first voxel's k, holds the
// samples of all sixteen voxels: their k lie within 16 of each other (fifteen
// additions of |c| <= 1), above the first when c >= 0 (BACK = 0) and below it
// otherwise (BACK = 16).
template <int N, int B>
inline void nearest16_avx512(const NearestProjection<N>* projection, float* const* out, std::ptrdiff_t j) {
  __m512i index[B];
  std::int32_t base[B];
  for (int b = 0; b < B; ++b) {
    const std::int32_t* k = projection[b].indices + j;
    base[b] = k[0] - projection[b].back;
    index[b] = _mm512_sub_epi32(_mm512_loadu_si512(k), _mm512_set1_epi32(base[b]));
    assert(_mm512_cmpgt_epu32_mask(index[b], _mm512_set1_epi32(31)) == 0);
  }
  for (int s = 0; s < N; ++s) {
    float* o = out[s] + j;
    __m512 sum = _mm512_loadu_ps(o);
    for (int b = 0; b < B; ++b) {
      const float* window = projection[b].lines.line[s] + base[b];
      sum = _mm512_add_ps(sum, _mm512_permutex2var_ps(_mm512_loadu_ps(window), index[b], _mm512_loadu_ps(window + 16)));
    }
    _mm512_storeu_ps(o, sum);
  }
}

template <int N, int B>
void row_nearest_avx512(int count, const NearestProjection<N>* projections, const std::array<float*, N>& out) {
  NearestProjection<N> projection[B];
  for (int b = 0; b < B; ++b) projection[b] = projections[b];
  int j = 0;
  for (; j + 16 <= count; j += 16) nearest16_avx512<N, B>(projection, out.data(), j);
  for (; j < count; ++j)
    for (int b = 0; b < B; ++b) nearest_update<N>(projection[b].indices[j], projection[b].lines, out.data(), j);
}

// Converts elements FIRST ... LAST (1-based) of line I (0-based) of every
// sinogram to double precision, into TO[s][FIRST] ... TO[s][LAST] (TO[s] on a
// 64-byte boundary), with whole-vector stores on cache-line boundaries.
template <int N>
void copy_lines_double(const std::array<const float*, N>& sinograms, std::size_t bins, std::size_t i,
                       std::size_t first, std::size_t last, const std::array<double*, N>& to) {
  const std::size_t head = std::min((first + 7) / 8 * 8, last + 1);
  for (int s = 0; s < N; ++s) {
    const float* from = sinograms[s] + i * bins - 1;  // FROM[e] goes to TO[s][e]
    double* line = to[s];
    std::size_t e = first;
    for (; e < head; ++e) line[e] = from[e];
    for (; e + 8 <= last + 1; e += 8) _mm512_store_pd(line + e, _mm512_cvtps_pd(_mm256_loadu_ps(from + e)));
    for (; e <= last; ++e) line[e] = from[e];
  }
}

#pragma GCC pop_options

// ---- One group, by build -----------------------------------------------------

struct Job {
  const Geometry& g;
  const Angles& angles;
  std::size_t bins;
};

// Portable and AVX2 builds: linear lines interleaved, nearest lines separate.
template <Sampling S, int N, bool Avx2>
void group_classic(const Job& job, const GroupRows<N>& group, const std::array<const float*, N>& sinograms,
                   Scratch& scratch) {
  // The AVX2 build adds the projections to nearest-sampled slices in pairs.
  constexpr int batch = S == Sampling::nearest && Avx2 ? 2 : 1;
  const std::size_t bins = job.bins;
  const std::size_t padded = bins + 2 * line_pad;
  if (!scratch.ready) {
    scratch.positions.assign(static_cast<std::size_t>(group_rows) * chunk<S>, 0.0);
    for (int b = 0; b < batch; ++b) {
      if constexpr (Avx2) scratch.indices[b].assign(scratch.positions.size(), 0);
      if constexpr (S == Sampling::linear) {
        scratch.lines[b].assign(N * padded, 0.0);
      } else {
        scratch.lines32[b].assign(N * padded, 0.0f);
      }
    }
    scratch.ready = true;
  }
  using Lines = std::conditional_t<S == Sampling::linear, InterleavedLines<N>, SeparateLines<float, N>>;
  std::array<Lines, batch> lines;
  for (int b = 0; b < batch; ++b) {
    if constexpr (S == Sampling::linear) {
      lines[b].data = scratch.lines[b].data() + N * (line_pad - 1);
    } else {
      for (int s = 0; s < N; ++s) lines[b].line[s] = scratch.lines32[b].data() + s * padded + line_pad - 1;
    }
  }
  // Copies the lines of projection I (0-based) into set B.
  const auto copy_lines = [&](int b, std::size_t i) {
    if constexpr (S == Sampling::linear) {
      double* to = scratch.lines[b].data() + N * line_pad;
      for (std::size_t e = 0; e < bins; ++e)
        for (int s = 0; s < N; ++s) to[N * e + s] = sinograms[s][i * bins + e];
    } else {
      for (int s = 0; s < N; ++s)
        std::copy_n(sinograms[s] + i * bins, bins, scratch.lines32[b].data() + s * padded + line_pad);
    }
  };

  const std::size_t projections = job.angles.cosines.size();
  const double a = job.g.axis;
  for (std::size_t i = 0; i < projections;) {
    const int taken = static_cast<int>(std::min<std::size_t>(batch, projections - i));
    std::array<std::array<double, group_rows>, batch> state{};
    std::array<int, batch> back{};
    for (int b = 0; b < taken; ++b) {
      copy_lines(b, i + b);
      group.starts(a, job.angles.cosines[i + b], job.angles.sines[i + b], state[b].data());
      back[b] = job.angles.cosines[i + b] < 0.0 ? window_back : 0;
    }
    for (int first = 0; first < group.longest; first += chunk<S>) {
      const int count = std::min(chunk<S>, group.longest - first);
      for (int b = 0; b < taken; ++b) {
        if constexpr (Avx2) {
          positions_avx2<S>(state[b].data(), job.angles.cosines[i + b], (count + 3) & ~3, scratch.positions.data(),
                            scratch.indices[b].data());
        } else {
          positions_portable(state[b].data(), job.angles.cosines[i + b], count, chunk<S>, scratch.positions.data());
        }
      }
      for (int r = 0; r < group.rows; ++r) {
        const int n = std::min(chunk<S>, group.length[r] - first);
        if (n <= 0) continue;
        std::array<float*, N> out;
        for (int s = 0; s < N; ++s) out[s] = group.out[r][s] + first;
        const double* pos = scratch.positions.data() + r * chunk<S>;
        if constexpr (Avx2) {
          std::array<Projection<Lines>, batch> projection;
          for (int b = 0; b < taken; ++b)
            projection[b] = {lines[b], scratch.indices[b].data() + r * chunk<S>, back[b]};
          if (batch == 2 && taken == 2) {
            row_avx2<S, Lines, N, batch>(pos, n, projection.data(), out);
          } else {
            row_avx2<S, Lines, N, 1>(pos, n, projection.data(), out);
          }
        } else {
          row_portable<S, Lines, N>(pos, n, lines[0], out);
        }
      }
    }
    i += static_cast<std::size_t>(taken);
  }
}

// A line length rounded up to a multiple of 8 elements.
constexpr std::size_t aligned(std::size_t length) { return (length + 7) / 8 * 8; }

// AVX-512 build: lines separate, linear ones in double precision.
template <Sampling S, int N>
void group_avx512(const Job& job, const GroupRows<N>& group, const std::array<const float*, N>& sinograms,
                  Scratch& scratch) {
  constexpr int batch = S == Sampling::nearest ? 2 : 1;
  const std::size_t bins = job.bins;
  const std::size_t padded = bins + 2 * line_pad;
  if (!scratch.ready) {
    const std::size_t buffered = static_cast<std::size_t>(group_rows) * chunk<S>;
    if constexpr (S == Sampling::linear) {
      scratch.positions.assign(buffered, 0.0);
      scratch.bases.assign(buffered / 8, 0);
      scratch.magics.assign(buffered / 8, 0.0);
      scratch.lines[0].assign(N * aligned(padded), 0.0);
    } else {
      for (int b = 0; b < batch; ++b) {
        scratch.indices32[b].assign(buffered, 0);
        scratch.lines32[b].assign(N * padded, 0.0f);
      }
    }
    scratch.ready = true;
  }
  const std::size_t projections = job.angles.cosines.size();
  const double a = job.g.axis;
  if constexpr (S == Sampling::linear) {
    SeparateLines<double, N> lines;
    std::array<double*, N> to;
    // Element 0 of each line (the padding before element 1) on a 64-byte boundary.
    for (int s = 0; s < N; ++s) {
      to[s] = scratch.lines[0].data() + s * aligned(padded) + line_pad;
      lines.line[s] = to[s];
    }
    for (std::size_t i = 0; i < projections; ++i) {
      const double c = job.angles.cosines[i];
      alignas(64) std::array<double, group_rows> state;
      group.starts(a, c, job.angles.sines[i], state.data());
      // Only the elements the group's voxels sample are copied: those from
      // just below the least position of its rows to just above the
      // greatest (the running sums stay within far less than an element of
      // start + j c, and a voxel at P samples the elements P - 0.5 ... P + 1.5).
      double least = std::numeric_limits<double>::infinity();
      double greatest = -least;
      for (int r = 0; r < group.rows; ++r) {
        if (group.length[r] == 0) continue;
        const double end = state[r] + (group.length[r] - 1) * c;
        least = std::min({least, state[r], end});
        greatest = std::max({greatest, state[r], end});
      }
      const auto element = [&](double p) { return static_cast<std::size_t>(std::clamp(p, 1.0, double(bins))); };
      copy_lines_double<N>(sinograms, bins, i, element(std::floor(least) - 2), element(std::ceil(greatest) + 3), to);
      // The next lines are fetched into the level-2 cache while this
      // projection is added, rather than waited for when they are copied.
      if (i + 1 < projections) {
        for (int s = 0; s < N; ++s) {
          const char* next = reinterpret_cast<const char*>(sinograms[s] + (i + 1) * bins);
          for (std::size_t byte = 0; byte < bins * sizeof(float); byte += 64) _mm_prefetch(next + byte, _MM_HINT_T1);
        }
      }
      const std::int64_t back = c < 0.0 ? 8 : 0;
      for (int first = 0; first < group.longest; first += chunk<S>) {
        const int count = std::min(chunk<S>, group.longest - first);
        positions_avx512<S>(state.data(), c, (count + 7) & ~7, scratch.positions.data(), scratch.bases.data(),
                            scratch.magics.data(), back, nullptr);
        chunk_linear_avx512<N>(group, first, scratch.positions.data(), scratch.bases.data(), scratch.magics.data(),
                               lines);
      }
    }
  } else {
    std::array<SeparateLines<float, N>, batch> lines;
    for (int b = 0; b < batch; ++b)
      for (int s = 0; s < N; ++s) lines[b].line[s] = scratch.lines32[b].data() + s * padded + line_pad - 1;
    for (std::size_t i = 0; i < projections;) {
      const int taken = static_cast<int>(std::min<std::size_t>(batch, projections - i));
      std::array<std::array<double, group_rows>, batch> state{};
      std::array<std::int32_t, batch> back{};
      for (int b = 0; b < taken; ++b) {
        for (int s = 0; s < N; ++s)
          std::copy_n(sinograms[s] + (i + b) * bins, bins, scratch.lines32[b].data() + s * padded + line_pad);
        group.starts(a, job.angles.cosines[i + b], job.angles.sines[i + b], state[b].data());
        back[b] = job.angles.cosines[i + b] < 0.0 ? 16 : 0;
      }
      for (int first = 0; first < group.longest; first += chunk<S>) {
        const int count = std::min(chunk<S>, group.longest - first);
        for (int b = 0; b < taken; ++b)
          positions_avx512<S>(state[b].data(), job.angles.cosines[i + b], (count + 7) & ~7, nullptr, nullptr, nullptr, 0,
                              scratch.indices32[b].data());
        for (int r = 0; r < group.rows; ++r) {
          const int n = std::min(chunk<S>, group.length[r] - first);
          if (n <= 0) continue;
          std::array<float*, N> out;
          for (int s = 0; s < N; ++s) out[s] = group.out[r][s] + first;
          std::array<NearestProjection<N>, batch> projection;
          for (int b = 0; b < taken; ++b)
            projection[b] = {lines[b], scratch.indices32[b].data() + r * chunk<S>, back[b]};
          if (batch == 2 && taken == 2) {
            row_nearest_avx512<N, batch>(n, projection.data(), out);
          } else {
            row_nearest_avx512<N, 1>(n, projection.data(), out);
          }
        }
      }
      i += static_cast<std::size_t>(taken);
    }
  }
}

// ---- The sweep over the slices ----------------------------------------------

template <Sampling S, int N, Path P>
void sweep(const Geometry& g, const std::array<const float*, N>& sinograms, const std::array<float*, N>& slices,
           int threads) {
  const std::size_t row = g.num_x > 0 ? static_cast<std::size_t>(g.num_x) : 0;
  const std::size_t slice_size = g.num_y > 0 ? row * static_cast<std::size_t>(g.num_y) : 0;
  const auto zero_rows = [&](std::int64_t first, std::int64_t last) {  // 1-based, inclusive
    if (last < first) return;
    for (float* slice : slices)
      std::fill_n(slice + (first - 1) * row, static_cast<std::size_t>(last - first + 1) * row, 0.0f);
  };
  if (g.num_projections <= 0 || g.y_end < g.y_start) {
    for (float* slice : slices) std::fill_n(slice, slice_size, 0.0f);
    return;
  }
  // Rows outside the disc are only zeroed; each group zeroes its own rows.
  zero_rows(1, g.y_start - 1);
  zero_rows(std::int64_t{g.y_end} + 1, g.num_y);

  Angles angles;
  const auto projections = static_cast<std::size_t>(g.num_projections);
  angles.cosines.resize(projections);
  angles.sines.resize(projections);
  const std::span<const double> own_angles = zef_projection_angles();
  assert(own_angles.empty() || own_angles.size() >= projections);
  double theta = g.start_angle;
  const double angle_step = g.angle_step;
  for (std::size_t i = 0; i < projections; ++i) {
    if (!own_angles.empty()) theta = own_angles[i];
    angles.cosines[i] = std::cos(theta);
    angles.sines[i] = std::sin(theta);
    theta += angle_step;
  }

  // Groups in order of decreasing voxel count, so that the last ones handed
  // out are short and the threads finish together.
  const std::int64_t group_count = (std::int64_t{g.y_end} - g.y_start) / group_rows + 1;
  std::vector<std::int64_t> voxels(static_cast<std::size_t>(group_count), 0);
  for (std::int64_t y = g.y_start; y <= g.y_end; ++y) {
    const std::int32_t x0 = g.x_starts[static_cast<std::size_t>(y - 1)];
    const std::int32_t x1 = g.x_ends[static_cast<std::size_t>(y - 1)];
    if (x1 >= x0) voxels[static_cast<std::size_t>((y - g.y_start) / group_rows)] += x1 - x0 + 1;
  }
  std::vector<std::int64_t> order(voxels.size());
  std::iota(order.begin(), order.end(), std::int64_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::int64_t l, std::int64_t r) {
    return voxels[static_cast<std::size_t>(l)] > voxels[static_cast<std::size_t>(r)];
  });

  const Job job{g, angles, static_cast<std::size_t>(g.num_bins)};
  const int team = static_cast<int>(std::clamp<std::int64_t>(threads, 1, group_count));
  std::vector<Scratch> scratch(static_cast<std::size_t>(team));
  // A caught SIGINT or SIGTERM (seen by the calling thread) leaves the groups
  // not yet begun undone: the slices are then incomplete, for a program that
  // is about to stop.
  std::atomic<bool> interrupted{false};
  zef_parallel_for(group_count, team, [&](std::int64_t item, int worker) {
    if (worker == 0 && io_interrupt_signal() != 0) interrupted.store(true, std::memory_order_relaxed);
    if (interrupted.load(std::memory_order_relaxed)) return;
    const std::int64_t first_row = g.y_start + order[static_cast<std::size_t>(item)] * group_rows;
    const GroupRows<N> group = group_rows_of<N>(g, first_row, slices);
    zero_rows(first_row, first_row + group.rows - 1);
    if (group.longest == 0) return;
    Scratch& mine = scratch[static_cast<std::size_t>(worker)];
    if constexpr (P == Path::avx512) {
      group_avx512<S, N>(job, group, sinograms, mine);
    } else {
      group_classic<S, N, P == Path::avx2>(job, group, sinograms, mine);
    }
  });
}

std::atomic<BackprojectBuild> g_requested{BackprojectBuild::automatic};


bool processor_runs(BackprojectBuild build) {
  switch (build) {
    case BackprojectBuild::avx2:
      return zef_processor_has_avx2();
    case BackprojectBuild::avx512:
      return zef_processor_has_avx512();
    default:
      return true;
  }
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
  const int threads = zef_threads();
  switch (zef_backproject_build()) {
    case BackprojectBuild::avx512:
      sweep<S, N, Path::avx512>(g, sinograms, slices, threads);
      break;
    case BackprojectBuild::avx2:
      sweep<S, N, Path::avx2>(g, sinograms, slices, threads);
      break;
    default:
      sweep<S, N, Path::portable>(g, sinograms, slices, threads);
      break;
  }
}

// Four slices: one sweep in the AVX-512 build, which shares the positions and
// indices among them; two two-slice sweeps in the others.
template <Sampling S>
void run_four(const Geometry& g, const std::array<const float*, 4>& sinograms, const std::array<float*, 4>& slices) {
  if (zef_backproject_build() == BackprojectBuild::avx512) {
    sweep<S, 4, Path::avx512>(g, sinograms, slices, zef_threads());
    return;
  }
  run<S, 2>(g, {sinograms[0], sinograms[1]}, {slices[0], slices[1]});
  run<S, 2>(g, {sinograms[2], sinograms[3]}, {slices[2], slices[3]});
}

}  // namespace

void zef_backproject_four(bool linear, std::int32_t num_bins, std::int32_t num_projections,
                          std::int32_t start_voxel_1, std::int32_t start_voxel_2, std::int32_t num_x,
                          std::int32_t num_y, std::int32_t y_start, std::int32_t y_end,
                          std::span<const std::int32_t> x_starts, std::span<const std::int32_t> x_ends,
                          float start_angle, float angle_step, float rotation_axis_position,
                          const std::array<std::span<const float>, 4>& sinograms,
                          const std::array<std::span<float>, 4>& slices) {
  const Geometry g{
      num_bins, num_projections, start_voxel_1, start_voxel_2,         num_x, num_y, y_start, y_end, x_starts,
      x_ends,   start_angle,     angle_step,    rotation_axis_position};
  std::size_t sinogram_size = sinograms[0].size();
  std::size_t slice_size = slices[0].size();
  for (int s = 1; s < 4; ++s) {
    sinogram_size = std::min(sinogram_size, sinograms[s].size());
    slice_size = std::min(slice_size, slices[s].size());
  }
  check_arrays(g, sinogram_size, slice_size);
  const std::array<const float*, 4> from{sinograms[0].data(), sinograms[1].data(), sinograms[2].data(),
                                         sinograms[3].data()};
  const std::array<float*, 4> to{slices[0].data(), slices[1].data(), slices[2].data(), slices[3].data()};
  if (linear) {
    run_four<Sampling::linear>(g, from, to);
  } else {
    run_four<Sampling::nearest>(g, from, to);
  }
}

bool zef_backproject_use(BackprojectBuild build) {
  if (!processor_runs(build)) return false;
  g_requested.store(build, std::memory_order_relaxed);
  return true;
}

BackprojectBuild zef_backproject_build() {
  const BackprojectBuild requested = g_requested.load(std::memory_order_relaxed);
  if (requested != BackprojectBuild::automatic) return requested;
  if (zef_processor_has_avx512()) return BackprojectBuild::avx512;
  if (zef_processor_has_avx2()) return BackprojectBuild::avx2;
  return BackprojectBuild::portable;
}

std::string_view zef_backproject_build_name(BackprojectBuild build) {
  switch (build) {
    case BackprojectBuild::portable:
      return "portable";
    case BackprojectBuild::avx2:
      return "avx2";
    case BackprojectBuild::avx512:
      return "avx512";
    default:
      return "automatic";
  }
}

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
