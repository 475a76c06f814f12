#include "recon/fourier.hpp"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "io/processor.hpp"
#include "recon/transpose.hpp"

// The transform is the radix-8 real-valued algorithm of Bergland and Dolan
// (analysis passes R2TR, R4TR, R8TR, synthesis passes R4SYN, R8SYN and the
// ordering passes ORD1, ORD2), with tabulated twiddle factors, complex
// products formed with three multiplications, no final moves, sign changes or
// scaling, and an optional bit-reversal pass.
//
// Every pass reads the array as float, works in double and rounds each result
// once when it stores it. The loops over the INT elements of a block touch
// blocks that never overlap, which the loops tell the compiler.

#if defined(__clang__)
#define ZEF_FFT_IVDEP _Pragma("clang loop vectorize(assume_safety)")
#elif defined(__GNUC__)
#define ZEF_FFT_IVDEP _Pragma("GCC ivdep")
#else
#define ZEF_FFT_IVDEP
#endif

// The passes are also built for AVX2 and the best version is chosen when the
// program starts; their butterflies are inlined into each version. Not under
// ThreadSanitizer, whose instrumented version choosers would run before its
// run-time is ready.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
#define ZEF_FFT_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZEF_FFT_CLONES
#endif
#if defined(__GNUC__)
#define ZEF_FFT_INLINE inline __attribute__((always_inline))
#define ZEF_FFT_AVX512 __attribute__((target("avx2,avx512f,avx512dq,avx512bw,avx512vl")))
#else
#define ZEF_FFT_INLINE inline
#define ZEF_FFT_AVX512
#endif

// GCC 12's AVX-512 intrinsics start some results from a deliberately
// undefined vector, which its flow analysis reports as maybe uninitialized
// wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace zef {
namespace {

using Index = std::ptrdiff_t;

constexpr std::string_view kFfa8Version = "Subroutine ZEF_FFA8 V0.2";
constexpr std::string_view kFfs8Version = "Subroutine ZEF_FFS8 V0.2";
constexpr std::string_view kExpntVersion = "Subroutine ZEF_EXPNT V0.1";

constexpr Status kNotPowerOfTwo = 25;  // first dimension: not a power of two

// Fixed constants, as single-precision values.
constexpr float kInvLn2 = 1.4426950f;
constexpr float kTwoPi = 6.2831855f;
constexpr double kP7 = 0.70710677f;         // 1/sqrt(2)
constexpr double kSqrt2 = 1.4142135f;       // sqrt(2)
constexpr double kC22 = 0.9238795f;         // cos(pi/8)
constexpr double kC22PlusS22 = 1.3065629f;  // cos(pi/8) + sin(pi/8)
constexpr double kS22MinusC22 = -0.5411961f;  // sin(pi/8) - cos(pi/8)

// (x + iy)(c + is) with three multiplications; SPC = s + c, SMC = s - c.
// T is double, or a vector of doubles with the same operators.
template <class T>
ZEF_FFT_INLINE void cmul(const T& x, const T& y, const T& c, const T& spc, const T& smc, T& re, T& im) {
  const T w = (x + y) * c;
  re = w - spc * y;
  im = smc * x + w;
}

// (x + iy)(c - is) with three multiplications; SPC = s + c, SMC = s - c.
template <class T>
ZEF_FFT_INLINE void cmul_conj(const T& x, const T& y, const T& c, const T& spc, const T& smc, T& re,
                              T& im) {
  const T w = (x + y) * c;
  re = w + smc * y;
  im = w - spc * x;
}

// The reversal of j+1 over log2(HALF) bits from the reversal R of j (HALF a
// power of two): adding 1 to j flips its trailing ones and the zero above
// them; in the reversal the same number of bits flips at the top.
ZEF_FFT_INLINE Index next_reversed(Index r, Index j, Index half) {
  const int flips = std::countr_one(static_cast<std::uint64_t>(j)) + 1;
  return r ^ (half - (half >> flips));
}

// The exponent M of NFFT = 2^M, or -1 when NFFT is not a power of two. M is
// the nearest integer to log2(NFFT); 2^M is a shift of 1.
int power_of_two(int nfft) {
  if (nfft <= 0) return -1;
  const long m = std::lround(std::log(static_cast<double>(nfft)) * static_cast<double>(kInvLn2));
  if (m < 0 || m > 30) return -1;
  return (std::int64_t{1} << m) == nfft ? static_cast<int>(m) : -1;
}

// Checks shared by the forward and the inverse transform. Returns M, or -1
// after setting the status.
int check_transform(int maxdat, int nfft, int maxtab, std::span<const float> twiddles,
                    std::span<float> data, Status& status, std::string_view version) {
  const auto shorter = [](std::size_t size, int declared) {
    return declared > 0 && size < static_cast<std::size_t>(declared);
  };
  Status kind = 0;
  int m = -1;
  if (shorter(data.size(), maxdat) || shorter(twiddles.size(), maxtab) || maxdat <= 0 ||
      maxtab <= 1) {
    kind = ST_ARRAY_DIM1;
  } else if (nfft > maxdat) {
    kind = ST_REGION_DIM1;
  } else if (2 * std::int64_t{nfft} > maxtab) {
    kind = ST_RELATION_DIM1;
  } else if ((m = power_of_two(nfft)) < 0) {
    kind = kNotPowerOfTwo;
  } else if (m > ZEF_FFT_MAX_POWER) {
    kind = ST_INTERNAL_LIMIT_DIM1;  // the ordering and angle loops end there
  }
  if (kind != 0) {
    st_fail(status, ST_MOD_MA, kind, version);
    return -1;
  }
  return m;
}

// ---------------------------------------------------------------------------
// Radix-8 butterflies. Element i of block b is d[b*c + i].

// Angle zero, first group (elements 1 ... INT of blocks 0 ... 7).
ZEF_FFT_INLINE void analyse_first(float* __restrict d, Index c) {
  ZEF_FFT_IVDEP
  for (Index i = 0; i < c; ++i) {
    const double x0 = d[i], x1 = d[c + i], x2 = d[2 * c + i], x3 = d[3 * c + i];
    const double x4 = d[4 * c + i], x5 = d[5 * c + i], x6 = d[6 * c + i], x7 = d[7 * c + i];
    const double t0 = x0 + x4, t1 = x1 + x5, t2 = x2 + x6, t3 = x3 + x7;
    const double t4 = x0 - x4, t5 = x1 - x5, t6 = x2 - x6, t7 = x3 - x7;
    const double s02 = t0 + t2, s13 = t1 + t3;
    const double pr = kP7 * (t5 - t7), pi = kP7 * (t5 + t7);
    d[2 * c + i] = static_cast<float>(t0 - t2);
    d[3 * c + i] = static_cast<float>(t1 - t3);
    d[i] = static_cast<float>(s02 + s13);
    d[c + i] = static_cast<float>(s02 - s13);
    d[4 * c + i] = static_cast<float>(t4 + pr);
    d[7 * c + i] = static_cast<float>(t6 + pi);
    d[6 * c + i] = static_cast<float>(t4 - pr);
    d[5 * c + i] = static_cast<float>(pi - t6);
  }
}

ZEF_FFT_INLINE void synthesise_first(float* __restrict d, Index c) {
  ZEF_FFT_IVDEP
  for (Index i = 0; i < c; ++i) {
    const double y0 = d[i], y1 = d[c + i], y2 = d[2 * c + i], y3 = d[3 * c + i];
    const double y4 = d[4 * c + i], y5 = d[5 * c + i], y6 = d[6 * c + i], y7 = d[7 * c + i];
    const double e0 = (y0 + y1) + 2.0 * y2, e2 = (y0 + y1) - 2.0 * y2;
    const double e1 = (y0 - y1) + 2.0 * y3, e3 = (y0 - y1) - 2.0 * y3;
    const double f0 = 2.0 * (y4 + y6), f2 = 2.0 * (y7 - y5);
    const double d46 = y4 - y6, s57 = y5 + y7;
    const double f1 = kSqrt2 * (s57 + d46), f3 = kSqrt2 * (s57 - d46);
    d[i] = static_cast<float>(e0 + f0);
    d[4 * c + i] = static_cast<float>(e0 - f0);
    d[2 * c + i] = static_cast<float>(e2 + f2);
    d[6 * c + i] = static_cast<float>(e2 - f2);
    d[c + i] = static_cast<float>(e1 + f1);
    d[5 * c + i] = static_cast<float>(e1 - f1);
    d[3 * c + i] = static_cast<float>(e3 + f3);
    d[7 * c + i] = static_cast<float>(e3 - f3);
  }
}

// Angle zero, second group (elements 8*INT+1 ... 9*INT of blocks 0 ... 7);
// D points to the second group.
ZEF_FFT_INLINE void analyse_second(float* __restrict d, Index c) {
  ZEF_FFT_IVDEP
  for (Index i = 0; i < c; ++i) {
    const double y0 = d[i], y1 = d[c + i], y2 = d[2 * c + i], y3 = d[3 * c + i];
    const double y4 = d[4 * c + i], y5 = d[5 * c + i], y6 = d[6 * c + i], y7 = d[7 * c + i];
    double pr = kP7 * (y2 - y6), pi = kP7 * (y2 + y6);
    const double tr0 = y0 + pr, ti0 = y4 + pi, tr2 = y0 - pr, ti2 = y4 - pi;
    pr = kP7 * (y3 - y7);
    pi = kP7 * (y3 + y7);
    const double tr1 = y1 + pr, ti1 = y5 + pi, tr3 = y1 - pr, ti3 = y5 - pi;
    cmul<double>(tr1, ti1, kC22, kC22PlusS22, kS22MinusC22, pr, pi);
    d[i] = static_cast<float>(tr0 + pr);
    d[6 * c + i] = static_cast<float>(tr0 - pr);
    d[7 * c + i] = static_cast<float>(ti0 + pi);
    d[c + i] = static_cast<float>(pi - ti0);
    double qr, qi;
    cmul<double>(tr3, ti3, kC22, kC22PlusS22, kS22MinusC22, qr, qi);
    pr = -qi;
    pi = qr;
    d[2 * c + i] = static_cast<float>(tr2 + pr);
    d[4 * c + i] = static_cast<float>(tr2 - pr);
    d[5 * c + i] = static_cast<float>(ti2 + pi);
    d[3 * c + i] = static_cast<float>(pi - ti2);
  }
}

ZEF_FFT_INLINE void synthesise_second(float* __restrict d, Index c) {
  ZEF_FFT_IVDEP
  for (Index i = 0; i < c; ++i) {
    const double o0 = d[i], o1 = d[c + i], o2 = d[2 * c + i], o3 = d[3 * c + i];
    const double o4 = d[4 * c + i], o5 = d[5 * c + i], o6 = d[6 * c + i], o7 = d[7 * c + i];
    // Twice the values before the last butterflies of the analysis.
    const double a0 = o0 + o6, a1 = o0 - o6, b0 = o7 - o1, b1 = o7 + o1;
    const double a2 = o2 + o4, a3 = o2 - o4, b2 = o5 - o3, b3 = o5 + o3;
    // Undo the rotations by pi/8 and by pi/2 + pi/8.
    double pr, pi, rr, ri;
    cmul_conj<double>(a1, b1, kC22, kC22PlusS22, kS22MinusC22, pr, pi);
    cmul_conj<double>(b3, -a3, kC22, kC22PlusS22, kS22MinusC22, rr, ri);
    const double da = a0 - a2, db = b0 - b2, dr = pr - rr, di = pi - ri;
    d[i] = static_cast<float>(2.0 * (a0 + a2));
    d[4 * c + i] = static_cast<float>(2.0 * (b0 + b2));
    d[2 * c + i] = static_cast<float>(kSqrt2 * (da + db));
    d[6 * c + i] = static_cast<float>(kSqrt2 * (db - da));
    d[c + i] = static_cast<float>(2.0 * (pr + rr));
    d[5 * c + i] = static_cast<float>(2.0 * (pi + ri));
    d[3 * c + i] = static_cast<float>(kSqrt2 * (dr + di));
    d[7 * c + i] = static_cast<float>(kSqrt2 * (di - dr));
  }
}

// Where element T of block B of a general angle lies: blocks INT apart with
// consecutive elements, or, when INT = 1, just the eight consecutive elements
// of the single-element blocks (the loop then collapses into straight code).
struct Blocks {
  Index c;
  Index at(int b, Index t) const { return b * c + t; }
};
struct SingleElements {
  Index at(int b, Index) const { return b; }
};

// Twiddle factors of one angle: cos, s + c and s - c of the multiples 1 ... 7,
// read from table pair m*Q/2; or the same of several angles, one to a lane.
template <class T>
struct Factors {
  T c[8], spc[8], smc[8];
};

ZEF_FFT_INLINE Factors<double> angle_factors(const float* table, Index q) {
  Factors<double> w;
  for (int m = 1; m < 8; ++m) {
    const double cm = table[m * q], sm = table[m * q + 1];
    w.c[m] = cm;
    w.spc[m] = sm + cm;
    w.smc[m] = sm - cm;
  }
  return w;
}

// The butterfly of one general angle on the values U (real-part group) and Z
// (imaginary-part group) of blocks 0 ... 7; the results go to UO and ZO.
template <class T>
ZEF_FFT_INLINE void analyse_butterfly(const T* u, const T* z, const Factors<T>& w, T* uo, T* zo) {
  T tr[8], ti[8];
  tr[0] = u[0];
  ti[0] = z[0];
  for (int m = 1; m < 8; ++m) cmul<T>(u[m], z[m], w.c[m], w.spc[m], w.smc[m], tr[m], ti[m]);
  const T t0 = tr[0] + tr[4], t1 = ti[0] + ti[4], r4 = tr[0] - tr[4], i4 = ti[0] - ti[4];
  const T t2 = tr[1] + tr[5], t3 = ti[1] + ti[5], r5 = tr[1] - tr[5], i5 = ti[1] - ti[5];
  const T t4 = tr[2] + tr[6], t5 = ti[2] + ti[6], r6 = tr[2] - tr[6], i6 = ti[2] - ti[6];
  const T t6 = tr[3] + tr[7], t7 = ti[3] + ti[7], r7 = tr[3] - tr[7], i7 = ti[3] - ti[7];
  const T a0 = t0 + t4, b0 = t1 + t5, a2 = t0 - t4, b2 = t1 - t5;
  const T a1 = t2 + t6, b1 = t3 + t7, a3 = t2 - t6, b3 = t3 - t7;
  const T v0 = r4 - i6, v1 = i4 + r6, v4 = r4 + i6, v5 = i4 - r6;
  const T v2 = r5 - i7, v3 = i5 + r7, v6 = r5 + i7, v7 = i5 - r7;
  uo[0] = a0 + a1;
  zo[7] = b0 + b1;
  zo[6] = a0 - a1;
  uo[1] = b1 - b0;
  uo[2] = a2 - b3;
  zo[5] = b2 + a3;
  zo[4] = a2 + b3;
  uo[3] = a3 - b2;
  T pr = kP7 * (v2 - v3), pi = kP7 * (v2 + v3);
  uo[4] = v0 + pr;
  zo[3] = v1 + pi;
  zo[2] = v0 - pr;
  uo[5] = pi - v1;
  pr = -kP7 * (v6 + v7);
  pi = kP7 * (v6 - v7);
  uo[6] = v4 + pr;
  zo[1] = v5 + pi;
  zo[0] = v4 - pr;
  uo[7] = pi - v5;
}

// Undoes analyse_butterfly, times 8: three levels of sums and differences
// (each doubling), then the conjugate twiddles.
template <class T>
ZEF_FFT_INLINE void synthesise_butterfly(const T* u, const T* z, const Factors<T>& w, T* uo, T* zo) {
  const T a0 = u[0] + z[6], a1 = u[0] - z[6], b0 = z[7] - u[1], b1 = z[7] + u[1];
  const T a2 = u[2] + z[4], b3 = z[4] - u[2], b2 = z[5] - u[3], a3 = z[5] + u[3];
  const T v0 = u[4] + z[2], p1 = u[4] - z[2], v1 = z[3] - u[5], q1 = z[3] + u[5];
  const T v4 = u[6] + z[0], p2 = u[6] - z[0], v5 = z[1] - u[7], q2 = z[1] + u[7];
  const T v2 = kP7 * (p1 + q1), v3 = kP7 * (q1 - p1);
  const T v6 = kP7 * (q2 - p2), v7 = -kP7 * (p2 + q2);
  const T t0 = a0 + a2, t4 = a0 - a2, t1 = b0 + b2, t5 = b0 - b2;
  const T t2 = a1 + a3, t6 = a1 - a3, t3 = b1 + b3, t7 = b1 - b3;
  const T r4 = v0 + v4, i6 = v4 - v0, i4 = v1 + v5, r6 = v1 - v5;
  const T r5 = v2 + v6, i7 = v6 - v2, i5 = v3 + v7, r7 = v3 - v7;
  T tr[8], ti[8];
  tr[0] = t0 + r4;
  tr[4] = t0 - r4;
  ti[0] = t1 + i4;
  ti[4] = t1 - i4;
  tr[1] = t2 + r5;
  tr[5] = t2 - r5;
  ti[1] = t3 + i5;
  ti[5] = t3 - i5;
  tr[2] = t4 + r6;
  tr[6] = t4 - r6;
  ti[2] = t5 + i6;
  ti[6] = t5 - i6;
  tr[3] = t6 + r7;
  tr[7] = t6 - r7;
  ti[3] = t7 + i7;
  ti[7] = t7 - i7;
  uo[0] = tr[0];
  zo[0] = ti[0];
  for (int m = 1; m < 8; ++m) cmul_conj<T>(tr[m], ti[m], w.c[m], w.spc[m], w.smc[m], uo[m], zo[m]);
}

// General angle: the groups at U (real parts) and Z (imaginary parts).
template <bool Synthesis, class At>
ZEF_FFT_INLINE void general_angle(float* __restrict u, At ua, float* __restrict z, At za, Index count,
                                  const Factors<double>& w) {
  ZEF_FFT_IVDEP
  for (Index t = 0; t < count; ++t) {
    double in_u[8], in_z[8], out_u[8], out_z[8];
    for (int m = 0; m < 8; ++m) {
      in_u[m] = u[ua.at(m, t)];
      in_z[m] = z[za.at(m, t)];
    }
    if constexpr (Synthesis) {
      synthesise_butterfly<double>(in_u, in_z, w, out_u, out_z);
    } else {
      analyse_butterfly<double>(in_u, in_z, w, out_u, out_z);
    }
    for (int m = 0; m < 8; ++m) {
      u[ua.at(m, t)] = static_cast<float>(out_u[m]);
      z[za.at(m, t)] = static_cast<float>(out_z[m]);
    }
  }
}

// The general angles of a radix-8 pass: TH2 = 2, 4, ..., NN/8 - 2 (in units
// of pi/NN) in bit-reversed order, each on the pair of groups (JR, JI) of
// 8*INT elements. JR rises by 2 from angle to angle; JI falls by 2 within
// runs of 1, 2, 4, ... angles.
template <bool Synthesis, class At>
ZEF_FFT_INLINE void general_angles(float* data, Index c, At at, Index angles, Index unit,
                                   const float* table) {
  Index jr = 2, ji = 3, jl = 2;
  Index rev = 0;
  for (Index k = 1; k < angles; ++k) {
    rev = next_reversed(rev, k - 1, angles);
    const Factors<double> w = angle_factors(table, 2 * rev * unit);
    general_angle<Synthesis>(data + jr * 8 * c, at, data + ji * 8 * c, at, c, w);
    jr += 2;
    ji -= 2;
    if (ji <= jl) {
      ji = 2 * jr - 1;
      jl = jr;
    }
  }
}

// One radix-8 pass with count INT and span NN: angle zero on the groups 0
// and 1 (the second only when NN > 8), then the general angles.
// The general angles of a pass whose blocks hold one element, taken in runs
// of eight as the AVX-512 build takes them. Each next() sets, for every lane
// of the next run, the twiddle position Q (in floats) and the groups R and I,
// and is false once every angle has been taken. A last run of fewer than
// eight angles repeats its last angle in the remaining lanes.
class AngleRuns {
 public:
  AngleRuns(Index angles, Index unit) : angles_(angles), unit_(unit) {}

  ZEF_FFT_INLINE bool next() {
    if (k_ >= angles_) return false;
    const int lanes = static_cast<int>(std::min<Index>(8, angles_ - k_));
    for (int l = 0; l < lanes; ++l) {
      rev_ = next_reversed(rev_, k_ + l - 1, angles_);
      q[l] = static_cast<std::int32_t>(2 * rev_ * unit_);
      r[l] = jr_;
      i[l] = ji_;
      jr_ += 2;
      ji_ -= 2;
      if (ji_ <= jl_) {
        ji_ = 2 * jr_ - 1;
        jl_ = jr_;
      }
    }
    for (int l = lanes; l < 8; ++l) {
      q[l] = q[lanes - 1];
      r[l] = r[lanes - 1];
      i[l] = i[lanes - 1];
    }
    k_ += 8;
    return true;
  }

  alignas(32) std::int32_t q[8]{};
  Index r[8]{};
  Index i[8]{};

 private:
  Index angles_;
  Index unit_;
  Index k_ = 1;
  Index jr_ = 2, ji_ = 3, jl_ = 2;
  Index rev_ = 0;
};

// ---------------------------------------------------------------------------
// The AVX-512 build: the same butterflies on eight angles at a time, one to a
// lane of a vector of doubles, for the passes whose blocks hold one element
// (the last analysis pass and the first synthesis pass), and the ordering
// passes as moves of whole vectors.

#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512dq,avx512bw,avx512vl")

// Eight doubles with the operators of double, each one instruction.
struct V8 {
  __m512d v;
};
inline V8 operator+(V8 a, V8 b) { return {_mm512_add_pd(a.v, b.v)}; }
inline V8 operator-(V8 a, V8 b) { return {_mm512_sub_pd(a.v, b.v)}; }
inline V8 operator*(V8 a, V8 b) { return {_mm512_mul_pd(a.v, b.v)}; }
inline V8 operator*(double a, V8 b) { return {_mm512_mul_pd(_mm512_set1_pd(a), b.v)}; }

using zef::transpose8;  // the doubles' one, beside the floats' one here

// Transposes eight vectors of eight floats in place.
inline void transpose8(__m256* v) {
  __m256 t[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_ps(v[i], v[i + 1]);
    t[i + 1] = _mm256_unpackhi_ps(v[i], v[i + 1]);
  }
  __m256 u[8];
  for (int h = 0; h < 8; h += 4) {
    u[h] = _mm256_shuffle_ps(t[h], t[h + 2], _MM_SHUFFLE(1, 0, 1, 0));
    u[h + 1] = _mm256_shuffle_ps(t[h], t[h + 2], _MM_SHUFFLE(3, 2, 3, 2));
    u[h + 2] = _mm256_shuffle_ps(t[h + 1], t[h + 3], _MM_SHUFFLE(1, 0, 1, 0));
    u[h + 3] = _mm256_shuffle_ps(t[h + 1], t[h + 3], _MM_SHUFFLE(3, 2, 3, 2));
  }
  for (int i = 0; i < 4; ++i) {
    v[i] = _mm256_permute2f128_ps(u[i], u[i + 4], 0x20);
    v[i + 4] = _mm256_permute2f128_ps(u[i], u[i + 4], 0x31);
  }
}

// The general angles of a pass with one element per block, as general_angles
// with SingleElements: runs of eight angles go through the butterfly side by
// side (their groups never overlap). The group of an angle holds its eight
// blocks in consecutive elements, so eight loads and a transposition put
// block m of the eight angles into one vector.
// The eight groups JR, JI of a run (one angle to a lane), element m of every
// group in vector m, in double precision.
struct RunValues {
  V8 u[8], z[8];
};

// The groups of a run: loaded, turned so that element m of every group shares
// vector m, and widened.
ZEF_FFT_INLINE RunValues load_run(const float* data, const Index* jr, const Index* ji) {
  __m256 ur[8], zr[8];
  for (int l = 0; l < 8; ++l) {
    ur[l] = _mm256_loadu_ps(data + jr[l] * 8);
    zr[l] = _mm256_loadu_ps(data + ji[l] * 8);
  }
  transpose8(ur);
  transpose8(zr);
  RunValues values;
  for (int m = 0; m < 8; ++m) {
    values.u[m] = {_mm512_cvtps_pd(ur[m])};
    values.z[m] = {_mm512_cvtps_pd(zr[m])};
  }
  return values;
}

// The inverse of load_run: rounded to single precision, turned back, stored.
ZEF_FFT_INLINE void store_run(float* data, const Index* jr, const Index* ji, const V8* u, const V8* z) {
  __m256 ur[8], zr[8];
  for (int m = 0; m < 8; ++m) {
    ur[m] = _mm512_cvtpd_ps(u[m].v);
    zr[m] = _mm512_cvtpd_ps(z[m].v);
  }
  transpose8(ur);
  transpose8(zr);
  for (int l = 0; l < 8; ++l) {
    _mm256_storeu_ps(data + jr[l] * 8, ur[l]);
    _mm256_storeu_ps(data + ji[l] * 8, zr[l]);
  }
}

// The factors of the eight angles of a run, from their twiddle positions Q.
ZEF_FFT_INLINE Factors<V8> run_factors(const float* table, const std::int32_t* q) {
  // Separates a vector of eight (cos, sin) pairs into the cosines (low half)
  // and the sines (high half).
  const __m512i split = _mm512_set_epi32(15, 13, 11, 9, 7, 5, 3, 1, 14, 12, 10, 8, 6, 4, 2, 0);
  Factors<V8> w;
  const __m256i step = _mm256_load_si256(reinterpret_cast<const __m256i*>(q));
  __m256i at = step;
  for (int m = 1; m < 8; ++m) {
    // Eight (cos, sin) pairs, gathered as 64-bit elements.
    const __m512 pairs = _mm512_castpd_ps(_mm512_i32gather_pd(at, table, 4));
    const __m512 sorted = _mm512_permutexvar_ps(split, pairs);
    const V8 cm = {_mm512_cvtps_pd(_mm512_castps512_ps256(sorted))};
    const V8 sm = {_mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(sorted), 1)))};
    w.c[m] = cm;
    w.spc[m] = sm + cm;
    w.smc[m] = sm - cm;
    at = _mm256_add_epi32(at, step);
  }
  return w;
}

// The general angles of a pass whose blocks hold one element, eight angles
// at a time. The last run may hold fewer than eight angles: its last angle
// then fills the remaining lanes, and is computed and stored more than once,
// with the same values each time.
template <bool Synthesis>
inline void general_angles_avx512(float* data, Index angles, Index unit, const float* table) {
  for (AngleRuns run(angles, unit); run.next();) {
    RunValues in = load_run(data, run.r, run.i);
    V8 out_u[8], out_z[8];
    const Factors<V8> w = run_factors(table, run.q);
    if constexpr (Synthesis) {
      synthesise_butterfly<V8>(in.u, in.z, w, out_u, out_z);
    } else {
      analyse_butterfly<V8>(in.u, in.z, w, out_u, out_z);
    }
    store_run(data, run.r, run.i, out_u, out_z);
  }
}

// The general angles of a pass whose blocks hold COUNT elements, a multiple
// of 8, as general_angles with Blocks: eight consecutive elements of each
// block go through the butterfly side by side, with the angle's factors in
// every lane.
template <bool Synthesis>
inline void general_angles_blocks_avx512(float* data, Index c, Index angles, Index unit, const float* table) {
  Index jr = 2, ji = 3, jl = 2;
  Index rev = 0;
  for (Index k = 1; k < angles; ++k) {
    rev = next_reversed(rev, k - 1, angles);
    const Factors<double> factors = angle_factors(table, 2 * rev * unit);
    Factors<V8> w;
    for (int m = 1; m < 8; ++m) {
      w.c[m] = {_mm512_set1_pd(factors.c[m])};
      w.spc[m] = {_mm512_set1_pd(factors.spc[m])};
      w.smc[m] = {_mm512_set1_pd(factors.smc[m])};
    }
    float* u = data + jr * 8 * c;
    float* z = data + ji * 8 * c;
    for (Index t = 0; t < c; t += 8) {
      V8 in_u[8], in_z[8], out_u[8], out_z[8];
      for (int m = 0; m < 8; ++m) {
        in_u[m] = {_mm512_cvtps_pd(_mm256_loadu_ps(u + m * c + t))};
        in_z[m] = {_mm512_cvtps_pd(_mm256_loadu_ps(z + m * c + t))};
      }
      if constexpr (Synthesis) {
        synthesise_butterfly<V8>(in_u, in_z, w, out_u, out_z);
      } else {
        analyse_butterfly<V8>(in_u, in_z, w, out_u, out_z);
      }
      for (int m = 0; m < 8; ++m) {
        _mm256_storeu_ps(u + m * c + t, _mm512_cvtpd_ps(out_u[m].v));
        _mm256_storeu_ps(z + m * c + t, _mm512_cvtpd_ps(out_z[m].v));
      }
    }
    jr += 2;
    ji -= 2;
    if (ji <= jl) {
      ji = 2 * jr - 1;
      jl = jr;
    }
  }
}

// The last analysis pass (count 1, span N), the multiplication by the
// factors and the first synthesis pass, fused: each group of eight elements
// goes through the analysis butterfly, is rounded to single precision,
// multiplied by its factors in single precision and goes through the
// synthesis butterfly, without being stored in between. FUSED holds the
// factors as zef_fused_factors lays them out.
inline void fused_last_pass(Index n, float* data, const float* table, const float* fused) {
  // Angle zero: groups 0 and 1 (the second only when N > 8).
  analyse_first(data, 1);
  if (n > 8) analyse_second(data + 8, 1);
  const Index head = std::min<Index>(n, 16);
  for (Index e = 0; e < head; ++e) data[e] *= fused[e];
  synthesise_first(data, 1);
  if (n > 8) synthesise_second(data + 8, 1);
  const float* factors = fused + 16;
  for (AngleRuns run(n / 16, 1); run.next();) {
    RunValues in = load_run(data, run.r, run.i);
    V8 out_u[8], out_z[8];
    const Factors<V8> w = run_factors(table, run.q);
    analyse_butterfly<V8>(in.u, in.z, w, out_u, out_z);
    for (int m = 0; m < 8; ++m) {
      const __m256 u = _mm256_mul_ps(_mm512_cvtpd_ps(out_u[m].v), _mm256_loadu_ps(factors + 8 * m));
      const __m256 z = _mm256_mul_ps(_mm512_cvtpd_ps(out_z[m].v), _mm256_loadu_ps(factors + 64 + 8 * m));
      in.u[m] = {_mm512_cvtps_pd(u)};
      in.z[m] = {_mm512_cvtps_pd(z)};
    }
    factors += 128;
    synthesise_butterfly<V8>(in.u, in.z, w, out_u, out_z);
    store_run(data, run.r, run.i, out_u, out_z);
  }
}

// The first ordering pass: within each octave LO ... 2*LO-1 (0-based), the
// odd offsets o and LO - o change places. From LO = 32 on, a vector of
// sixteen elements at offset 16q and the one at LO - 16 - 16q hold each
// other's partners in reverse order.
inline void order1_avx512(int n, float* data) {
  Index lo = 4;
  for (; lo < 32 && 2 * lo <= n; lo *= 2) {
    for (Index o = 1; o < lo / 2; o += 2) std::swap(data[lo + o], data[2 * lo - o]);
  }
  const __m512i reverse = _mm512_set_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i partner = _mm512_add_epi32(reverse, _mm512_set1_epi32(1));  // lane l takes lane 16 - l
  constexpr __mmask16 odd = 0xAAAA;
  for (; 2 * lo <= n; lo *= 2) {
    float* octave = data + lo;
    for (Index front = 0; front < lo / 2; front += 16) {
      float* f = octave + front;
      float* b = octave + (lo - 16 - front);
      const __m512 fv = _mm512_loadu_ps(f);
      const __m512 bv = _mm512_loadu_ps(b);
      _mm512_storeu_ps(f, _mm512_mask_permutexvar_ps(fv, odd, partner, bv));
      _mm512_storeu_ps(b, _mm512_mask_permutexvar_ps(bv, odd, partner, fv));
    }
  }
}

// The second ordering pass: pair j (elements 2j, 2j+1, 0-based) and pair
// rev(j) change places, rev the reversal over B = log2(pairs) bits. With B >= 6
// a pair number is split as (a, mid, c), a and c of 3 bits each, and
// rev(a, mid, c) = (rev c, rev mid, rev a): the 8 x 8 block of pairs with the
// middle bits MID, row a holding the eight pairs c = 0 ... 7, becomes, with
// rows and columns taken in bit-reversed order and transposed, the block of
// the middle bits rev(MID).
inline void order2_avx512(int n, float* data) {
  const Index pairs = n / 2;
  const int bits = std::countr_zero(static_cast<std::uint64_t>(pairs));
  const int middle = bits - 6;
  const Index row = pairs / 8;  // pairs from row a to row a + 1
  constexpr int rev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  double* p = reinterpret_cast<double*>(data);  // one pair as one 64-bit lane, moved and never computed with
  const auto load = [&](Index mid, __m512d* v) {
    for (int i = 0; i < 8; ++i) v[i] = _mm512_loadu_pd(p + rev3[i] * row + mid * 8);
    transpose8(v);
  };
  const auto store = [&](Index mid, const __m512d* v) {
    for (int i = 0; i < 8; ++i) _mm512_storeu_pd(p + rev3[i] * row + mid * 8, v[i]);
  };
  const Index blocks = Index{1} << middle;
  Index rmid = 0;
  for (Index mid = 0; mid < blocks; ++mid) {
    if (mid <= rmid) {
      __m512d here[8], there[8];
      load(mid, here);
      if (mid == rmid) {
        store(mid, here);
      } else {
        load(rmid, there);
        store(rmid, here);
        store(mid, there);
      }
    }
    if (mid + 1 < blocks) rmid = next_reversed(rmid, mid, blocks);
  }
}

#pragma GCC pop_options

// Which build the transforms run: the AVX-512 one, or the portable one.
std::atomic<bool> g_vector{true};


bool vector_build() { return g_vector.load(std::memory_order_relaxed) && zef_processor_has_avx512(); }

// The radix-2 and radix-4 passes over COUNT elements of each block.
ZEF_FFT_INLINE void r2tr_body(int count, float* __restrict x0, float* __restrict x1) {
  ZEF_FFT_IVDEP
  for (Index k = 0; k < count; ++k) {
    const double a = x0[k], b = x1[k];
    x0[k] = static_cast<float>(a + b);
    x1[k] = static_cast<float>(a - b);
  }
}

ZEF_FFT_INLINE void r4tr_body(int count, float* __restrict x0, float* __restrict x1, float* __restrict x2,
                              float* __restrict x3) {
  ZEF_FFT_IVDEP
  for (Index k = 0; k < count; ++k) {
    const double a0 = x0[k], a1 = x1[k], a2 = x2[k], a3 = x3[k];
    const double r0 = a0 + a2, r1 = a1 + a3;
    x2[k] = static_cast<float>(a0 - a2);
    x3[k] = static_cast<float>(a1 - a3);
    x0[k] = static_cast<float>(r0 + r1);
    x1[k] = static_cast<float>(r0 - r1);
  }
}

ZEF_FFT_INLINE void r4syn_body(int count, float* __restrict x0, float* __restrict x1, float* __restrict x2,
                               float* __restrict x3) {
  ZEF_FFT_IVDEP
  for (Index k = 0; k < count; ++k) {
    const double a0 = x0[k], a1 = x1[k], a2 = x2[k], a3 = x3[k];
    const double t0 = a0 + a1, t1 = a0 - a1, t2 = 2.0 * a2, t3 = 2.0 * a3;
    x0[k] = static_cast<float>(t0 + t2);
    x2[k] = static_cast<float>(t0 - t2);
    x1[k] = static_cast<float>(t1 + t3);
    x3[k] = static_cast<float>(t1 - t3);
  }
}

ZEF_FFT_CLONES void r2tr_portable(int count, float* b0, float* b1) { r2tr_body(count, b0, b1); }
ZEF_FFT_CLONES void r4tr_portable(int count, float* b0, float* b1, float* b2, float* b3) {
  r4tr_body(count, b0, b1, b2, b3);
}
ZEF_FFT_CLONES void r4syn_portable(int count, float* b0, float* b1, float* b2, float* b3) {
  r4syn_body(count, b0, b1, b2, b3);
}
ZEF_FFT_AVX512 void r2tr_avx512(int count, float* b0, float* b1) { r2tr_body(count, b0, b1); }
ZEF_FFT_AVX512 void r4tr_avx512(int count, float* b0, float* b1, float* b2, float* b3) {
  r4tr_body(count, b0, b1, b2, b3);
}
ZEF_FFT_AVX512 void r4syn_avx512(int count, float* b0, float* b1, float* b2, float* b3) {
  r4syn_body(count, b0, b1, b2, b3);
}

// One radix-8 pass with count INT and span NN: angle zero on the groups 0
// and 1 (the second only when NN > 8), then the general angles.
template <bool Synthesis, bool Vector>
ZEF_FFT_INLINE void radix8_pass(int count, int nn, float* data, const float* table, int nfft) {
  const Index c = count;
  if constexpr (Synthesis) {
    synthesise_first(data, c);
    if (nn > 8) synthesise_second(data + 8 * c, c);
  } else {
    analyse_first(data, c);
    if (nn > 8) analyse_second(data + 8 * c, c);
  }
  const Index angles = nn / 16;
  const Index unit = nfft / nn;
  if (c == 1) {
    if constexpr (Vector) {
      general_angles_avx512<Synthesis>(data, angles, unit, table);
    } else {
      general_angles<Synthesis>(data, 1, SingleElements{}, angles, unit, table);
    }
  } else if (Vector && c % 8 == 0) {
    if constexpr (Vector) general_angles_blocks_avx512<Synthesis>(data, c, angles, unit, table);
  } else {
    general_angles<Synthesis>(data, c, Blocks{c}, angles, unit, table);
  }
}

ZEF_FFT_CLONES void radix8_portable(bool synthesis, int count, int nn, float* data, const float* table, int nfft) {
  if (synthesis) {
    radix8_pass<true, false>(count, nn, data, table, nfft);
  } else {
    radix8_pass<false, false>(count, nn, data, table, nfft);
  }
}

ZEF_FFT_AVX512 void radix8_avx512(bool synthesis, int count, int nn, float* data, const float* table, int nfft) {
  if (synthesis) {
    radix8_pass<true, true>(count, nn, data, table, nfft);
  } else {
    radix8_pass<false, true>(count, nn, data, table, nfft);
  }
}

// The filtering transform of the AVX-512 build (see detail::zef_filter_transform).
ZEF_FFT_AVX512 void filter_transform_avx512(int n, float* b, const float* table, const float* fused) {
  const int m = std::countr_zero(static_cast<unsigned>(n));
  const int passes = m / 3;
  const int r = m - 3 * passes;
  int nn = 1;
  if (r == 2) {
    nn = 4;
    r4tr_body(n / 4, b, b + n / 4, b + n / 2, b + 3 * (n / 4));
  } else if (r == 1) {
    nn = 2;
    r2tr_body(n / 2, b, b + n / 2);
  }
  for (int p = 0; p + 1 < passes; ++p) {
    nn *= 8;
    radix8_pass<false, true>(n / nn, nn, b, table, n);
  }
  fused_last_pass(n, b, table, fused);
  nn = n / 8;
  for (int p = 1; p < passes; ++p) {
    radix8_pass<true, true>(n / nn, nn, b, table, n);
    nn /= 8;
  }
  if (r == 2) {
    r4syn_body(n / 4, b, b + n / 4, b + n / 2, b + 3 * (n / 4));
  } else if (r == 1) {
    r2tr_body(n / 2, b, b + n / 2);
  }
}

void radix8(bool synthesis, int count, int nn, float* data, std::span<const float> twiddles, int nfft) {
  if (vector_build()) {
    radix8_avx512(synthesis, count, nn, data, twiddles.data(), nfft);
  } else {
    radix8_portable(synthesis, count, nn, data, twiddles.data(), nfft);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Passes

void ZEF_R2TR(int count, float* b0, float* b1) {
  if (vector_build()) {
    r2tr_avx512(count, b0, b1);
  } else {
    r2tr_portable(count, b0, b1);
  }
}

void ZEF_R4TR(int count, float* b0, float* b1, float* b2, float* b3) {
  if (vector_build()) {
    r4tr_avx512(count, b0, b1, b2, b3);
  } else {
    r4tr_portable(count, b0, b1, b2, b3);
  }
}

void ZEF_R4SYN(int count, float* b0, float* b1, float* b2, float* b3) {
  if (vector_build()) {
    r4syn_avx512(count, b0, b1, b2, b3);
  } else {
    r4syn_portable(count, b0, b1, b2, b3);
  }
}

void ZEF_FRR8(int count, int nn, float* data, std::span<const float> twiddles, int nfft) {
  radix8(false, count, nn, data, twiddles, nfft);
}

void ZEF_IHR8(int count, int nn, float* data, std::span<const float> twiddles, int nfft) {
  radix8(true, count, nn, data, twiddles, nfft);
}

void ZEF_ORD1(int n, float* data) {
  if (vector_build()) {
    order1_avx512(n, data);
    return;
  }
  // Elements numbered from 1. Within each octave LO+2 ... 2*LO (LO = 4, 8,
  // ..., N/2) the even-numbered elements are put in reverse order:
  // LO+2 <-> 2*LO, LO+4 <-> 2*LO-2, ...
  for (Index lo = 4; 2 * lo <= n; lo *= 2) {
    float* __restrict low = data + lo + 1;   // element LO+2
    float* __restrict high = data + lo;      // element LO+1; element 2*LO is high[lo-1]
    const Index swaps = lo / 4;
    for (Index i = 0; i < swaps; ++i) std::swap(low[2 * i], high[lo - 1 - 2 * i]);
  }
}

void ZEF_ORD2(int n, int /*m*/, float* data) {
  if (n >= 128 && vector_build()) {
    order2_avx512(n, data);
    return;
  }
  // Pair j is elements 2j+1, 2j+2; it changes place with the pair at the
  // reversal R of j over M-1 bits, each pair once (when j < R). The exchange
  // is written without a branch: both pairs are always stored back.
  const Index pairs = n / 2;
  Index r = 0;
  for (Index j = 0; j < pairs; ++j) {
    std::uint64_t a, b;
    std::memcpy(&a, data + 2 * j, sizeof a);
    std::memcpy(&b, data + 2 * r, sizeof b);
    const bool swap = j < r;
    const std::uint64_t at_j = swap ? b : a, at_r = swap ? a : b;
    std::memcpy(data + 2 * j, &at_j, sizeof at_j);
    std::memcpy(data + 2 * r, &at_r, sizeof at_r);
    r = next_reversed(r, j, pairs);
  }
}

// ---------------------------------------------------------------------------
// Builds

bool zef_fourier_use(FourierBuild build) {
  if (build == FourierBuild::avx512 && !zef_processor_has_avx512()) return false;
  g_vector.store(build != FourierBuild::portable, std::memory_order_relaxed);
  return true;
}

FourierBuild zef_fourier_build() { return vector_build() ? FourierBuild::avx512 : FourierBuild::portable; }

std::string_view zef_fourier_build_name(FourierBuild build) {
  switch (build) {
    case FourierBuild::portable:
      return "portable";
    case FourierBuild::avx512:
      return "avx512";
    default:
      return "automatic";
  }
}

// ---------------------------------------------------------------------------
// Transforms

void ZEF_FFA8(int maxdat, int nfft, int maxtab, std::span<const float> twiddles, int order_flags,
              std::span<float> data, Status& status) {
  if (!st_enter(status, kFfa8Version)) return;
  const int m = check_transform(maxdat, nfft, maxtab, twiddles, data, status, kFfa8Version);
  if (m < 0) return;

  const int n = nfft;
  float* b = data.data();
  const int passes = m / 3;
  int nn = 1;
  if (m - 3 * passes == 2) {
    nn = 4;
    const int c = n / nn;
    ZEF_R4TR(c, b, b + c, b + 2 * c, b + 3 * c);
  } else if (m - 3 * passes == 1) {
    nn = 2;
    const int c = n / nn;
    ZEF_R2TR(c, b, b + c);
  }
  for (int p = 0; p < passes; ++p) {
    nn *= 8;
    ZEF_FRR8(n / nn, nn, b, twiddles, n);
  }
  ZEF_ORD1(n, b);
  if (order_flags & 1) ZEF_ORD2(n, m, b);
}

void ZEF_FFS8(int maxdat, int nfft, int maxtab, std::span<const float> twiddles, int order_flags,
              std::span<float> data, Status& status) {
  if (!st_enter(status, kFfs8Version)) return;
  const int m = check_transform(maxdat, nfft, maxtab, twiddles, data, status, kFfs8Version);
  if (m < 0) return;

  const int n = nfft;
  float* b = data.data();
  if (order_flags & 1) ZEF_ORD2(n, m, b);
  ZEF_ORD1(n, b);
  const int passes = m / 3;
  int nn = n;
  for (int p = 0; p < passes; ++p) {
    ZEF_IHR8(n / nn, nn, b, twiddles, n);
    nn /= 8;
  }
  if (m - 3 * passes == 2) {
    const int c = n / 4;
    ZEF_R4SYN(c, b, b + c, b + 2 * c, b + 3 * c);
  } else if (m - 3 * passes == 1) {
    const int c = n / 2;
    ZEF_R2TR(c, b, b + c);
  }
}

// ---------------------------------------------------------------------------
// Twiddle table

void ZEF_EXPNT(int maxtab, int n, int step, std::span<float> twiddles, Status& status) {
  if (!st_enter(status, kExpntVersion)) return;
  Status kind = 0;
  if (maxtab <= 0 || twiddles.size() < static_cast<std::size_t>(maxtab)) {
    kind = ST_ARRAY_DIM1;
  } else if (n > maxtab || n < 2) {
    kind = ST_REGION_DIM1;
  } else if (step <= 0) {
    kind = ST_INT_RANGE_DIM1;
  }
  if (kind != 0) {
    st_fail(status, ST_MOD_MA, kind, kExpntVersion);
    return;
  }

  // Factor k is elements 2k+1, 2k+2, i.e. t[2k], t[2k+1].
  float* t = twiddles.data();
  const int h = n / 2;  // number of factors
  const int q = h / 2;  // half circle
  const int e = q / 2;  // quarter circle
  const double angle = static_cast<double>(kTwoPi) / h;
  const double cos_a = std::cos(angle), sin_a = std::sin(angle);
  const double spc = sin_a + cos_a, smc = sin_a - cos_a;

  t[0] = 1.0f;
  t[1] = 0.0f;
  // Quarter circle: every STEP-th factor directly, the ones between rotated
  // from the stored factor before them.
  for (std::int64_t j = 1; j <= e; j += step) {
    t[2 * j] = static_cast<float>(std::cos(static_cast<double>(j) * angle));
    t[2 * j + 1] = static_cast<float>(std::sin(static_cast<double>(j) * angle));
    for (std::int64_t i = j + 1; i <= e && i < j + step; ++i) {
      const double cp = t[2 * i - 2], sp = t[2 * i - 1];
      const double u = (sp + cp) * cos_a;
      t[2 * i] = static_cast<float>(u - sp * spc);
      t[2 * i + 1] = static_cast<float>(cp * smc + u);
    }
  }
  // Second quarter by reflection.
  for (int j = e + 1; j <= q - 1; ++j) {
    t[2 * j] = -t[2 * (q - j)];
    t[2 * j + 1] = t[2 * (q - j) + 1];
  }
  // Second half circle: the negated first half.
  for (int i = 0; i < h; ++i) t[h + i] = -t[i];
}

namespace detail {

bool zef_filter_transform_ready(int nfft) {
  return vector_build() && nfft >= 8 && power_of_two(nfft) >= 3 && power_of_two(nfft) <= ZEF_FFT_MAX_POWER;
}

std::vector<float> zef_fused_factors(int nfft, std::span<const float> factors) {
  // The order of the elements before the first ordering pass.
  std::vector<float> before(factors.begin(), factors.begin() + nfft);
  ZEF_ORD1(nfft, before.data());
  const Index n = nfft;
  std::vector<float> fused(before.begin(), before.begin() + std::min<Index>(n, 16));
  fused.resize(16, 0.0f);
  for (AngleRuns run(n / 16, 1); run.next();) {
    for (const Index* group : {run.r, run.i})
      for (int m = 0; m < 8; ++m)
        for (int l = 0; l < 8; ++l) fused.push_back(before[std::size_t(group[l] * 8 + m)]);
  }
  return fused;
}

void zef_filter_transform(int nfft, std::span<const float> twiddles, std::span<const float> fused,
                          std::span<float> data) {
  filter_transform_avx512(nfft, data.data(), twiddles.data(), fused.data());
}

}  // namespace detail

}  // namespace zef
