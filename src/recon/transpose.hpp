// Transposition of an 8 x 8 block of doubles held in AVX-512 registers, for
// the vector builds of the transform and of the back-projection.
#pragma once

#include <immintrin.h>

namespace zef {

#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512dq,avx512bw,avx512vl")

// Transposes an 8 x 8 block in place (pure moves): V[i] holds element i of
// eight rows on entry and row i on return.
inline void transpose8(__m512d* v) {
  __m512d t[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm512_unpacklo_pd(v[i], v[i + 1]);
    t[i + 1] = _mm512_unpackhi_pd(v[i], v[i + 1]);
  }
  __m512d u[8];
  for (int h = 0; h < 8; h += 4) {
    u[h] = _mm512_shuffle_f64x2(t[h], t[h + 2], 0x88);
    u[h + 1] = _mm512_shuffle_f64x2(t[h + 1], t[h + 3], 0x88);
    u[h + 2] = _mm512_shuffle_f64x2(t[h], t[h + 2], 0xDD);
    u[h + 3] = _mm512_shuffle_f64x2(t[h + 1], t[h + 3], 0xDD);
  }
  for (int i = 0; i < 4; ++i) {
    v[i] = _mm512_shuffle_f64x2(u[i], u[i + 4], 0x88);
    v[i + 4] = _mm512_shuffle_f64x2(u[i], u[i + 4], 0xDD);
  }
}

#pragma GCC pop_options

}  // namespace zef
