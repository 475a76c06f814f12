#include "gridding/spread.hpp"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "io/processor.hpp"

namespace zef {
namespace {

// Points are taken eight apart (k_first, k_first + 8, ..., then k_first + 1,
// ...): neighbours on a line touch overlapping cells, and a cell written by
// one point and read at once by the next would stall every row.
constexpr std::int64_t ORDER_STRIDE = 8;

// Where a point falls: the first cell it touches and the polynomial variable.
struct Place {
  std::int64_t first;
  float z;
};

inline Place place(double g, int width) {
  const double half = 0.5 * width;
  const double first = std::ceil(g - half);
  const double t = first - g + half;
  return {static_cast<std::int64_t>(first), static_cast<float>(t + t - 1.0)};
}

// Calls VISIT(k, px, py) for every point of LINE whose kernel reaches rows
// ROW_FIRST .. ROW_END - 1, in the order of the spreading.
template <typename Visit>
[[gnu::always_inline]] inline void each_point(const SpreadLine& line, int w, std::int64_t row_first,
                                              std::int64_t row_end, Visit&& visit) {
  for (std::int64_t phase = 0; phase < ORDER_STRIDE; ++phase)
    for (std::int64_t k = line.k_first + phase; k <= line.k_last; k += ORDER_STRIDE) {
      const Place py = place(line.y0 + double(k) * line.dy, w);
      if (py.first >= row_end || py.first + w <= row_first) continue;
      visit(k, place(line.x0 + double(k) * line.dx, w), py);
    }
}

// The weights of the WIDTH cells, each twice (interleaved complex lanes).
inline void weights_portable(const GriddingKernel& kernel, float z, float* out) {
  const int lanes = 2 * kernel.width;
  for (int e = 0; e < lanes; ++e) out[e] = kernel.coefficients[std::size_t(kernel.degree)][std::size_t(e)];
  for (int d = kernel.degree - 1; d >= 0; --d)
    for (int e = 0; e < lanes; ++e) {
      const float product = out[e] * z;
      out[e] = product + kernel.coefficients[std::size_t(d)][std::size_t(e)];
    }
}

void line_portable(const GriddingKernel& kernel, const SpreadLine& line, std::int64_t row_first,
                   std::int64_t row_end, float* grid, std::int64_t stride, std::int64_t row_base) {
  const int w = kernel.width;
  const int lanes = 2 * w;
  alignas(64) float wx[2 * ZEF_GRIDDING_MAX_WIDTH];
  alignas(64) float wy[2 * ZEF_GRIDDING_MAX_WIDTH];
  each_point(line, w, row_first, row_end, [&](std::int64_t k, const Place& px, const Place& py) {
    weights_portable(kernel, px.z, wx);
    weights_portable(kernel, py.z, wy);
    const std::complex<float> value = line.values[std::size_t(k - line.k_first)];
    const int b_first = int(std::max<std::int64_t>(0, row_first - py.first));
    const int b_end = int(std::min<std::int64_t>(w, row_end - py.first));
    for (int b = b_first; b < b_end; ++b) {
      const float v[2] = {value.real() * wy[2 * b], value.imag() * wy[2 * b]};
      float* cell = grid + 2 * ((py.first + b - row_base) * stride + px.first);
      for (int e = 0; e < lanes; ++e) {
        const float product = v[e & 1] * wx[e];
        cell[e] = cell[e] + product;
      }
    }
  });
}

#pragma GCC push_options
#pragma GCC target("avx2")

// The polynomials of TABLE (the kernel's coefficients or its packed ones)
// at Z_LOW in lanes 0 .. 7 and Z_HIGH in lanes 8 .. 15, by Horner's rule.
using Table = std::array<std::array<float, 2 * ZEF_GRIDDING_MAX_WIDTH>, ZEF_GRIDDING_MAX_DEGREE + 1>;
__attribute__((target("avx2"))) inline void weights_avx2(const Table& table, int degree, __m256 z_low,
                                                          __m256 z_high, __m256& low, __m256& high) {
  const float* top = table[std::size_t(degree)].data();
  low = _mm256_loadu_ps(top);
  high = _mm256_loadu_ps(top + 8);
  for (int d = degree - 1; d >= 0; --d) {
    const float* c = table[std::size_t(d)].data();
    low = _mm256_add_ps(_mm256_mul_ps(low, z_low), _mm256_loadu_ps(c));
    high = _mm256_add_ps(_mm256_mul_ps(high, z_high), _mm256_loadu_ps(c + 8));
  }
}

__attribute__((target("avx2"))) void line_avx2(const GriddingKernel& kernel, const SpreadLine& line,
                                               std::int64_t row_first, std::int64_t row_end, float* grid,
                                               std::int64_t stride, std::int64_t row_base) {
  const int w = kernel.width;
  const int lanes = 2 * w;
  alignas(32) int mask_values[16];
  for (int e = 0; e < 16; ++e) mask_values[e] = e < lanes ? -1 : 0;
  const __m256i mask_low = _mm256_load_si256(reinterpret_cast<const __m256i*>(mask_values));
  const __m256i mask_high = _mm256_load_si256(reinterpret_cast<const __m256i*>(mask_values + 8));
  alignas(32) float wy[16];
  // The rows' weights at wy[2 b], or at wy[2 w + b] with the packed
  // coefficients.
  const bool packed = 3 * w <= 16;
  alignas(32) int y_values[16];
  for (int e = 0; e < 16; ++e) y_values[e] = e >= lanes ? -1 : 0;
  const __m256 y_low = _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(y_values)));
  const __m256 y_high = _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(y_values + 8)));
  const float* row_weights = packed ? wy + lanes : wy;
  const int row_step = packed ? 1 : 2;
  each_point(line, w, row_first, row_end, [&](std::int64_t k, const Place& px, const Place& py) __attribute__((target("avx2"))) {
    __m256 wx_low, wx_high;
    const __m256 zx = _mm256_set1_ps(px.z), zy = _mm256_set1_ps(py.z);
    if (packed) {
      // Both sets of weights in one pair of vectors: the rows' from lane 2 w on.
      weights_avx2(kernel.packed, kernel.degree, _mm256_blendv_ps(zx, zy, y_low), _mm256_blendv_ps(zx, zy, y_high),
                   wx_low, wx_high);
      _mm256_store_ps(wy, wx_low);
      _mm256_store_ps(wy + 8, wx_high);
    } else {
      __m256 wy_low, wy_high;
      weights_avx2(kernel.coefficients, kernel.degree, zx, zx, wx_low, wx_high);
      weights_avx2(kernel.coefficients, kernel.degree, zy, zy, wy_low, wy_high);
      _mm256_store_ps(wy, wy_low);
      _mm256_store_ps(wy + 8, wy_high);
    }
    double word;
    std::memcpy(&word, &line.values[std::size_t(k - line.k_first)], sizeof word);
    const __m256 pair = _mm256_castpd_ps(_mm256_set1_pd(word));
    const int b_first = int(std::max<std::int64_t>(0, row_first - py.first));
    const int b_end = int(std::min<std::int64_t>(w, row_end - py.first));
    for (int b = b_first; b < b_end; ++b) {
      const __m256 v = _mm256_mul_ps(pair, _mm256_set1_ps(row_weights[row_step * b]));
      float* cell = grid + 2 * ((py.first + b - row_base) * stride + px.first);
      const __m256 low = _mm256_add_ps(_mm256_maskload_ps(cell, mask_low), _mm256_mul_ps(v, wx_low));
      _mm256_maskstore_ps(cell, mask_low, low);
      if (lanes > 8) {
        const __m256 high = _mm256_add_ps(_mm256_maskload_ps(cell + 8, mask_high), _mm256_mul_ps(v, wx_high));
        _mm256_maskstore_ps(cell + 8, mask_high, high);
      }
    }
  });
}

#pragma GCC pop_options

#define ZEF_AVX512 __attribute__((target("avx2,avx512f,avx512dq,avx512bw,avx512vl")))

// Points taken together by the packed AVX-512 loop: their weights' Horner
// chains run side by side (one chain alone waits on each step), then their
// cells are added in the points' order.
constexpr int BATCH = 4;

// Point K's value times its weights (across the columns WX, down the rows
// lanes 2 w + b of WX when WY is null, else WY[2 b]) added to its cells.
ZEF_AVX512 inline void add_rows_avx512(const SpreadLine& line, int w, __mmask16 mask, std::int64_t row_first,
                                       std::int64_t row_end, float* grid, std::int64_t stride, std::int64_t row_base,
                                       const Place& px, const Place& py, std::int64_t k, __m512 wx, const float* wy) {
  // The value read as one 8-byte word (two 4-byte reads stored and read back
  // as one would wait on the store).
  double word;
  std::memcpy(&word, &line.values[std::size_t(k - line.k_first)], sizeof word);
  const __m512 pair = _mm512_castpd_ps(_mm512_set1_pd(word));
  const int b_first = int(std::max<std::int64_t>(0, row_first - py.first));
  const int b_end = int(std::min<std::int64_t>(w, row_end - py.first));
  for (int b = b_first; b < b_end; ++b) {
    const __m512 row_weight = wy == nullptr
                                  ? _mm512_mask_permutexvar_ps(wx, 0xffff, _mm512_set1_epi32(2 * w + b), wx)
                                  : _mm512_set1_ps(wy[2 * b]);
    const __m512 v = _mm512_mul_ps(pair, row_weight);
    float* cell = grid + 2 * ((py.first + b - row_base) * stride + px.first);
    const __m512 sum = _mm512_add_ps(_mm512_maskz_loadu_ps(mask, cell), _mm512_mul_ps(v, wx));
    _mm512_mask_storeu_ps(cell, mask, sum);
  }
}

ZEF_AVX512 void line_avx512(const GriddingKernel& kernel, const SpreadLine& line, std::int64_t row_first,
                            std::int64_t row_end, float* grid, std::int64_t stride, std::int64_t row_base) {
  const int w = kernel.width;
  const auto mask = static_cast<__mmask16>((1u << (2 * w)) - 1u);
  if (3 * w <= 16) {
    // Both sets of weights in one vector: the rows' from lane 2 w on. The
    // places of eight points of a phase at once, in double precision as
    // place() takes them.
    const auto y_lanes = static_cast<__mmask16>(~mask);
    const __m512d steps = _mm512_set_pd(56.0, 48.0, 40.0, 32.0, 24.0, 16.0, 8.0, 0.0);
    const __m512d half = _mm512_set1_pd(0.5 * w), one = _mm512_set1_pd(1.0);
    const __m512d x0 = _mm512_set1_pd(line.x0), y0 = _mm512_set1_pd(line.y0);
    const __m512d dx = _mm512_set1_pd(line.dx), dy = _mm512_set1_pd(line.dy);
    const auto places = [&](__m512d g, std::int64_t* first, float* z) ZEF_AVX512 {
      // (The masked forms, all lanes kept: the plain ones leave GCC 12
      // believing a register is read before it is set.)
      const __m512d f =
          _mm512_mask_roundscale_pd(g, 0xff, _mm512_sub_pd(g, half), _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
      const __m512d t = _mm512_add_pd(_mm512_sub_pd(f, g), half);
      _mm256_store_ps(z, _mm512_mask_cvtpd_ps(_mm256_setzero_ps(), 0xff, _mm512_sub_pd(_mm512_add_pd(t, t), one)));
      const __m512i whole = _mm512_cvttpd_epi64(f);
      _mm512_store_si512(first, whole);
      return whole;
    };
    alignas(64) std::int64_t first_x[8], first_y[8];
    alignas(32) float z_x[8], z_y[8];
    static_assert(ORDER_STRIDE == 8);
    for (std::int64_t phase = 0; phase < ORDER_STRIDE; ++phase) {
      for (std::int64_t k0 = line.k_first + phase; k0 <= line.k_last; k0 += 8 * ORDER_STRIDE) {
        const auto candidates = int(std::min<std::int64_t>(8, (line.k_last - k0) / ORDER_STRIDE + 1));
        const __m512d k = _mm512_add_pd(_mm512_set1_pd(double(k0)), steps);
        const __m512i rows = places(_mm512_add_pd(y0, _mm512_mul_pd(k, dy)), first_y, z_y);
        places(_mm512_add_pd(x0, _mm512_mul_pd(k, dx)), first_x, z_x);
        unsigned valid = _mm512_cmplt_epi64_mask(rows, _mm512_set1_epi64(row_end)) &
                         _mm512_cmpgt_epi64_mask(_mm512_add_epi64(rows, _mm512_set1_epi64(w)),
                                                 _mm512_set1_epi64(row_first)) &
                         ((1u << candidates) - 1u);
        while (valid != 0) {
          int at[BATCH];
          int count = 0;
          for (; count < BATCH && valid != 0; ++count) {
            at[count] = std::countr_zero(valid);
            valid &= valid - 1;
          }
          __m512 z[BATCH], weights[BATCH];
          for (int i = 0; i < BATCH; ++i) {
            const int j = at[std::min(i, count - 1)];
            z[i] = _mm512_mask_blend_ps(y_lanes, _mm512_set1_ps(z_x[j]), _mm512_set1_ps(z_y[j]));
            weights[i] = _mm512_loadu_ps(kernel.packed[std::size_t(kernel.degree)].data());
          }
          for (int d = kernel.degree - 1; d >= 0; --d) {
            const __m512 c = _mm512_loadu_ps(kernel.packed[std::size_t(d)].data());
            for (int i = 0; i < BATCH; ++i) weights[i] = _mm512_add_ps(_mm512_mul_ps(weights[i], z[i]), c);
          }
          for (int i = 0; i < count; ++i) {
            const int j = at[i];
            add_rows_avx512(line, w, mask, row_first, row_end, grid, stride, row_base, Place{first_x[j], z_x[j]},
                            Place{first_y[j], z_y[j]}, k0 + ORDER_STRIDE * j, weights[i], nullptr);
          }
        }
      }
    }
    return;
  }
  alignas(64) float wy[16];
  each_point(line, w, row_first, row_end, [&](std::int64_t k, const Place& px, const Place& py) ZEF_AVX512 {
    const __m512 zx = _mm512_set1_ps(px.z);
    const __m512 zy = _mm512_set1_ps(py.z);
    __m512 wx = _mm512_loadu_ps(kernel.coefficients[std::size_t(kernel.degree)].data());
    __m512 wyv = wx;
    for (int d = kernel.degree - 1; d >= 0; --d) {
      const __m512 c = _mm512_loadu_ps(kernel.coefficients[std::size_t(d)].data());
      wx = _mm512_add_ps(_mm512_mul_ps(wx, zx), c);
      wyv = _mm512_add_ps(_mm512_mul_ps(wyv, zy), c);
    }
    _mm512_store_ps(wy, wyv);
    add_rows_avx512(line, w, mask, row_first, row_end, grid, stride, row_base, px, py, k, wx, wy);
  });
}


SpreadBuild best_build() {
  if (zef_processor_has_avx512()) return SpreadBuild::avx512;
  if (zef_processor_has_avx2()) return SpreadBuild::avx2;
  return SpreadBuild::portable;
}

std::atomic<SpreadBuild> current_build{SpreadBuild::automatic};

}  // namespace

bool zef_spread_use(SpreadBuild build) {
  if (build == SpreadBuild::avx2 && !zef_processor_has_avx2()) return false;
  if (build == SpreadBuild::avx512 && !zef_processor_has_avx512()) return false;
  current_build = build == SpreadBuild::automatic ? best_build() : build;
  return true;
}

SpreadBuild zef_spread_build() {
  SpreadBuild build = current_build.load();
  if (build == SpreadBuild::automatic) {
    build = best_build();
    current_build = build;
  }
  return build;
}

std::string_view zef_spread_build_name(SpreadBuild build) {
  switch (build) {
    case SpreadBuild::portable: return "portable";
    case SpreadBuild::avx2: return "avx2";
    case SpreadBuild::avx512: return "avx512";
    case SpreadBuild::automatic: break;
  }
  return "automatic";
}

void zef_spread_line(const GriddingKernel& kernel, const SpreadLine& line, std::int64_t row_first,
                     std::int64_t row_end, std::span<std::complex<float>> grid, std::int64_t stride,
                     std::int64_t row_base) {
  float* cells = reinterpret_cast<float*>(grid.data());
  switch (zef_spread_build()) {
    case SpreadBuild::avx512: line_avx512(kernel, line, row_first, row_end, cells, stride, row_base); return;
    case SpreadBuild::avx2: line_avx2(kernel, line, row_first, row_end, cells, stride, row_base); return;
    default: line_portable(kernel, line, row_first, row_end, cells, stride, row_base); return;
  }
}

}  // namespace zef
