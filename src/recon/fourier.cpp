#include "recon/fourier.hpp"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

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
// program starts; their butterflies are inlined into each version.
#if defined(__x86_64__) && defined(__GNUC__)
#define ZEF_FFT_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZEF_FFT_CLONES
#endif
#if defined(__GNUC__)
#define ZEF_FFT_INLINE inline __attribute__((always_inline))
#else
#define ZEF_FFT_INLINE inline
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
ZEF_FFT_INLINE void cmul(double x, double y, double c, double spc, double smc, double& re,
                         double& im) {
  const double w = (x + y) * c;
  re = w - spc * y;
  im = smc * x + w;
}

// (x + iy)(c - is) with three multiplications; SPC = s + c, SMC = s - c.
ZEF_FFT_INLINE void cmul_conj(double x, double y, double c, double spc, double smc, double& re,
                              double& im) {
  const double w = (x + y) * c;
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
    cmul(tr1, ti1, kC22, kC22PlusS22, kS22MinusC22, pr, pi);
    d[i] = static_cast<float>(tr0 + pr);
    d[6 * c + i] = static_cast<float>(tr0 - pr);
    d[7 * c + i] = static_cast<float>(ti0 + pi);
    d[c + i] = static_cast<float>(pi - ti0);
    double qr, qi;
    cmul(tr3, ti3, kC22, kC22PlusS22, kS22MinusC22, qr, qi);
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
    cmul_conj(a1, b1, kC22, kC22PlusS22, kS22MinusC22, pr, pi);
    cmul_conj(b3, -a3, kC22, kC22PlusS22, kS22MinusC22, rr, ri);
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
// read from table pair m*Q/2.
struct AngleTwiddles {
  double c[8], spc[8], smc[8];
  AngleTwiddles(const float* table, Index q) {
    for (int m = 1; m < 8; ++m) {
      const double cm = table[m * q], sm = table[m * q + 1];
      c[m] = cm;
      spc[m] = sm + cm;
      smc[m] = sm - cm;
    }
  }
  double cos(int m) const { return c[m]; }
  double sum(int m) const { return spc[m]; }
  double diff(int m) const { return smc[m]; }
};

// General angle: the groups at U (real parts) and Z (imaginary parts).
template <class At>
ZEF_FFT_INLINE void analyse_general(float* __restrict u, At ua, float* __restrict z, At za,
                                    Index count, const AngleTwiddles& w) {
  ZEF_FFT_IVDEP
  for (Index t = 0; t < count; ++t) {
    double tr[8], ti[8];
    tr[0] = u[ua.at(0, t)];
    ti[0] = z[za.at(0, t)];
    for (int m = 1; m < 8; ++m)
      cmul(u[ua.at(m, t)], z[za.at(m, t)], w.cos(m), w.sum(m), w.diff(m), tr[m], ti[m]);
    const double t0 = tr[0] + tr[4], t1 = ti[0] + ti[4], r4 = tr[0] - tr[4], i4 = ti[0] - ti[4];
    const double t2 = tr[1] + tr[5], t3 = ti[1] + ti[5], r5 = tr[1] - tr[5], i5 = ti[1] - ti[5];
    const double t4 = tr[2] + tr[6], t5 = ti[2] + ti[6], r6 = tr[2] - tr[6], i6 = ti[2] - ti[6];
    const double t6 = tr[3] + tr[7], t7 = ti[3] + ti[7], r7 = tr[3] - tr[7], i7 = ti[3] - ti[7];
    const double a0 = t0 + t4, b0 = t1 + t5, a2 = t0 - t4, b2 = t1 - t5;
    const double a1 = t2 + t6, b1 = t3 + t7, a3 = t2 - t6, b3 = t3 - t7;
    const double v0 = r4 - i6, v1 = i4 + r6, v4 = r4 + i6, v5 = i4 - r6;
    const double v2 = r5 - i7, v3 = i5 + r7, v6 = r5 + i7, v7 = i5 - r7;
    u[ua.at(0, t)] = static_cast<float>(a0 + a1);
    z[za.at(7, t)] = static_cast<float>(b0 + b1);
    z[za.at(6, t)] = static_cast<float>(a0 - a1);
    u[ua.at(1, t)] = static_cast<float>(b1 - b0);
    u[ua.at(2, t)] = static_cast<float>(a2 - b3);
    z[za.at(5, t)] = static_cast<float>(b2 + a3);
    z[za.at(4, t)] = static_cast<float>(a2 + b3);
    u[ua.at(3, t)] = static_cast<float>(a3 - b2);
    double pr = kP7 * (v2 - v3), pi = kP7 * (v2 + v3);
    u[ua.at(4, t)] = static_cast<float>(v0 + pr);
    z[za.at(3, t)] = static_cast<float>(v1 + pi);
    z[za.at(2, t)] = static_cast<float>(v0 - pr);
    u[ua.at(5, t)] = static_cast<float>(pi - v1);
    pr = -kP7 * (v6 + v7);
    pi = kP7 * (v6 - v7);
    u[ua.at(6, t)] = static_cast<float>(v4 + pr);
    z[za.at(1, t)] = static_cast<float>(v5 + pi);
    z[za.at(0, t)] = static_cast<float>(v4 - pr);
    u[ua.at(7, t)] = static_cast<float>(pi - v5);
  }
}

// Undoes analyse_general, times 8: three levels of sums and differences (each
// doubling), then the conjugate twiddles.
template <class At>
ZEF_FFT_INLINE void synthesise_general(float* __restrict u, At ua, float* __restrict z, At za,
                                       Index count, const AngleTwiddles& w) {
  ZEF_FFT_IVDEP
  for (Index t = 0; t < count; ++t) {
    const double u0 = u[ua.at(0, t)], u1 = u[ua.at(1, t)], u2 = u[ua.at(2, t)];
    const double u3 = u[ua.at(3, t)], u4 = u[ua.at(4, t)], u5 = u[ua.at(5, t)];
    const double u6 = u[ua.at(6, t)], u7 = u[ua.at(7, t)];
    const double z0 = z[za.at(0, t)], z1 = z[za.at(1, t)], z2 = z[za.at(2, t)];
    const double z3 = z[za.at(3, t)], z4 = z[za.at(4, t)], z5 = z[za.at(5, t)];
    const double z6 = z[za.at(6, t)], z7 = z[za.at(7, t)];
    const double a0 = u0 + z6, a1 = u0 - z6, b0 = z7 - u1, b1 = z7 + u1;
    const double a2 = u2 + z4, b3 = z4 - u2, b2 = z5 - u3, a3 = z5 + u3;
    const double v0 = u4 + z2, p1 = u4 - z2, v1 = z3 - u5, q1 = z3 + u5;
    const double v4 = u6 + z0, p2 = u6 - z0, v5 = z1 - u7, q2 = z1 + u7;
    const double v2 = kP7 * (p1 + q1), v3 = kP7 * (q1 - p1);
    const double v6 = kP7 * (q2 - p2), v7 = -kP7 * (p2 + q2);
    const double t0 = a0 + a2, t4 = a0 - a2, t1 = b0 + b2, t5 = b0 - b2;
    const double t2 = a1 + a3, t6 = a1 - a3, t3 = b1 + b3, t7 = b1 - b3;
    const double r4 = v0 + v4, i6 = v4 - v0, i4 = v1 + v5, r6 = v1 - v5;
    const double r5 = v2 + v6, i7 = v6 - v2, i5 = v3 + v7, r7 = v3 - v7;
    double tr[8], ti[8];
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
    u[ua.at(0, t)] = static_cast<float>(tr[0]);
    z[za.at(0, t)] = static_cast<float>(ti[0]);
    for (int m = 1; m < 8; ++m) {
      double re, im;
      cmul_conj(tr[m], ti[m], w.cos(m), w.sum(m), w.diff(m), re, im);
      u[ua.at(m, t)] = static_cast<float>(re);
      z[za.at(m, t)] = static_cast<float>(im);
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
    const AngleTwiddles w(table, 2 * rev * unit);
    float* u = data + jr * 8 * c;
    float* z = data + ji * 8 * c;
    if constexpr (Synthesis) {
      synthesise_general(u, at, z, at, c, w);
    } else {
      analyse_general(u, at, z, at, c, w);
    }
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
template <bool Synthesis>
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
    general_angles<Synthesis>(data, 1, SingleElements{}, angles, unit, table);
  } else {
    general_angles<Synthesis>(data, c, Blocks{c}, angles, unit, table);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Passes

ZEF_FFT_CLONES void ZEF_R2TR(int count, float* b0, float* b1) {
  float* __restrict x0 = b0;
  float* __restrict x1 = b1;
  ZEF_FFT_IVDEP
  for (Index k = 0; k < count; ++k) {
    const double a = x0[k], b = x1[k];
    x0[k] = static_cast<float>(a + b);
    x1[k] = static_cast<float>(a - b);
  }
}

ZEF_FFT_CLONES void ZEF_R4TR(int count, float* b0, float* b1, float* b2, float* b3) {
  float* __restrict x0 = b0;
  float* __restrict x1 = b1;
  float* __restrict x2 = b2;
  float* __restrict x3 = b3;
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

ZEF_FFT_CLONES void ZEF_R4SYN(int count, float* b0, float* b1, float* b2, float* b3) {
  float* __restrict x0 = b0;
  float* __restrict x1 = b1;
  float* __restrict x2 = b2;
  float* __restrict x3 = b3;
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

ZEF_FFT_CLONES void ZEF_FRR8(int count, int nn, float* data, std::span<const float> twiddles,
                             int nfft) {
  radix8_pass<false>(count, nn, data, twiddles.data(), nfft);
}

ZEF_FFT_CLONES void ZEF_IHR8(int count, int nn, float* data, std::span<const float> twiddles,
                             int nfft) {
  radix8_pass<true>(count, nn, data, twiddles.data(), nfft);
}

void ZEF_ORD1(int n, float* data) {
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

}  // namespace zef
