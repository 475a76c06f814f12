/*
 * Checks the single-precision packed real Fourier transform. ZEF_EXPNT builds a table of cosine
 * and sine pairs; ZEF_FFA8 and ZEF_FFS8 take that table and a flags word and transform a series in
 * place, forward and back. Results are compared with worked values, with a double-precision
 * discrete transform, and with the transform's own inverse, which returns N times the input. They
 * are also checked pass by pass against the radix and ordering passes. Tests that switch builds
 * with zef_fourier_use compare the builds bit for bit and put the automatic choice back before
 * they return. The last group checks which status each bad argument gives and that a call entered
 * with a bad status changes nothing.
 */
#include "recon/fourier.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "io/status.hpp"
#include "support/test_support.hpp"

namespace zef {
namespace {

// Single-precision epsilon, about 1.19e-7, is the unit of every tolerance below, even though the
// reference values are computed in double.
constexpr double kEps = std::numeric_limits<float>::epsilon();
constexpr int kAll = -1;      // order flags: every bit set, natural order
constexpr int kReversed = 0;  // order flags: bit 0 clear

// Values are uniform in [-1, 1) and the same for the same seed, so each test sees a fixed series
// and a failure repeats when rerun.
std::vector<float> random_series(std::size_t n, unsigned seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (float& v : x) v = value(engine);
  return x;
}

// The twiddle table of length N as the reconstruction builds it.
std::vector<float> table_for(int n, int step = 8) {
  // ZEF_EXPNT counts floats, not factors, so 2N floats hold N cosine and sine pairs; pair k is for
  // the angle 2 pi k / N, as FactorsAreAccurateForEveryStep checks.
  std::vector<float> table(2 * static_cast<std::size_t>(n));
  Status status = STATUS_GOOD;
  ZEF_EXPNT(2 * n, 2 * n, step, table, status);
  EXPECT_EQ(status, STATUS_GOOD);
  return table;
}

// Transforms all of X in place, passing the data length, the transform length and the table length
// 2N at their largest allowed values; the length of X must be a power of two, or the call fails
// with a status.
void forward(std::vector<float>& x, const std::vector<float>& table, int flags = kAll) {
  const int n = static_cast<int>(x.size());
  Status status = STATUS_GOOD;
  ZEF_FFA8(n, n, 2 * n, table, flags, x, status);
  EXPECT_EQ(status, STATUS_GOOD);
}

// This is the inverse of forward without the division by N: on {8, -2} it gives {6, 10}, which is
// twice {3, 5}.
void inverse(std::vector<float>& x, const std::vector<float>& table, int flags = kAll) {
  const int n = static_cast<int>(x.size());
  Status status = STATUS_GOOD;
  ZEF_FFS8(n, n, 2 * n, table, flags, x, status);
  EXPECT_EQ(status, STATUS_GOOD);
}

// Coefficient k of the packed spectrum of X, in double: Re X(k) and -Im X(k).
void dft_line(const std::vector<float>& x, std::size_t k, double& re, double& im) {
  const std::size_t n = x.size();
  re = 0.0;
  im = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    // Reducing j k modulo N keeps the angle below 2 pi, where the double angle keeps its full
    // relative precision, instead of letting it grow to nearly N/2 turns.
    const double angle = 2.0 * std::numbers::pi * static_cast<double>((j * k) % n) / n;
    re += x[j] * std::cos(angle);
    im += x[j] * std::sin(angle);
  }
}

// The whole packed spectrum of X, in double.
std::vector<double> packed_dft(const std::vector<float>& x) {
  // Packed layout: element 0 holds X(0), element 1 holds the real X(N/2), and elements 2k and 2k+1
  // hold the cosine and sine sums of line k for 1 <= k < N/2. For N = 2 this is just {x0 + x1, x0
  // - x1}, and the tests call it only with N of 2 or more.
  const std::size_t n = x.size();
  // The N angles 2 pi j / N are tabulated once. Line k then walks through them with p = j k mod N,
  // kept by adding k at each step, so no product j k is ever formed.
  std::vector<double> cosine(n), sine(n);
  for (std::size_t j = 0; j < n; ++j) {
    cosine[j] = std::cos(2.0 * std::numbers::pi * static_cast<double>(j) / n);
    sine[j] = std::sin(2.0 * std::numbers::pi * static_cast<double>(j) / n);
  }
  std::vector<double> out(n, 0.0);
  for (std::size_t j = 0; j < n; ++j) {
    out[0] += x[j];
    // X(N/2) is the alternating sum because e^(-i pi j) is +1 for even j and -1 for odd j.
    out[1] += (j % 2 == 0) ? x[j] : -x[j];
  }
  for (std::size_t k = 1; k < n / 2; ++k) {
    double re = 0.0, im = 0.0;
    for (std::size_t j = 0, p = 0; j < n; ++j, p = (p + k) % n) {
      re += x[j] * cosine[p];
      im += x[j] * sine[p];
    }
    out[2 * k] = re;
    out[2 * k + 1] = im;
  }
  return out;
}

double max_abs(const std::vector<float>& x) {
  double m = 0.0;
  for (float v : x) m = std::max(m, std::fabs(static_cast<double>(v)));
  return m;
}

// Largest |got - factor*want|.
double max_error(const std::vector<float>& got, const std::vector<float>& want, double factor) {
  // FACTOR scales the reference. An inverse after a forward is compared with N times the input,
  // and a synthesis after an analysis pass with 2, 4 or 8 times it.
  double e = 0.0;
  for (std::size_t i = 0; i < got.size(); ++i)
    e = std::max(e, std::fabs(got[i] - factor * want[i]));
  return e;
}

// Reverses the lowest BITS bits of J. With 4 bits, 1 gives 8, 3 gives 12 and 6 (0110) stays 6, as
// in the order table of length 32.
std::size_t reversed(std::size_t j, int bits) {
  std::size_t r = 0;
  for (int b = 0; b < bits; ++b) r |= ((j >> b) & 1u) << (bits - 1 - b);
  return r;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  // Compares bit patterns, so -0.0 and 0.0 count as different; this is what the tests need where
  // two builds, or a fused call, must give exactly the same values.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// ---------------------------------------------------------------------------
// Worked values

TEST(FourierValues, LengthOneIsLeftAsItIs) {
  // Length one is left unchanged in either order, forward and inverse, since 1 times the input is
  // the input.
  const std::vector<float> table = table_for(1);
  for (int flags : {kAll, kReversed}) {
    std::vector<float> x{3.5f};
    forward(x, table, flags);
    EXPECT_EQ(x[0], 3.5f);
    inverse(x, table, flags);
    EXPECT_EQ(x[0], 3.5f);
  }
}

TEST(FourierValues, LengthTwoIsSumAndDifference) {
  const std::vector<float> table = table_for(2);
  std::vector<float> x{3.0f, 5.0f};
  forward(x, table);
  EXPECT_EQ(x, (std::vector<float>{8.0f, -2.0f}));
  inverse(x, table);
  EXPECT_EQ(x, (std::vector<float>{6.0f, 10.0f}));
}

TEST(FourierValues, ImpulsesOfLengthEight) {
  const std::vector<float> table = table_for(8);
  const float h = 0.7071068f;
  struct Case {
    int position;
    std::vector<float> spectrum;
  };
  const Case cases[] = {
      {0, {1, 1, 1, 0, 1, 0, 1, 0}},
      {1, {1, -1, h, h, 0, 1, -h, h}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    std::vector<float> x(8, 0.0f);
    x[c.position] = 1.0f;
    forward(x, table);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(x[i], c.spectrum[i], 2e-7) << "element " << i + 1;
  }
}

TEST(FourierValues, ConstantGivesOnlyTheSum) {
  // Every sine and cosine sum of a constant over a whole period cancels. The test asks for exact
  // zeros, not near ones, at every length up to the largest.
  for (int m = 0; m <= ZEF_FFT_MAX_POWER; ++m) {
    SCOPED_TRACE(m);
    const int n = 1 << m;
    const std::vector<float> table = table_for(n);
    std::vector<float> x(n, 0.75f);
    forward(x, table);
    EXPECT_EQ(x[0], 0.75f * n);
    for (int i = 1; i < n; ++i) ASSERT_EQ(x[i], 0.0f) << "element " << i + 1;
  }
}

TEST(FourierValues, BitReversedOrderOfLength32) {
  // Pair j (elements 2j+1, 2j+2) holds coefficient k when bit 0 is clear.
  const std::size_t order[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  const std::vector<float> table = table_for(32);
  const std::vector<float> input = random_series(32, 7);
  std::vector<float> natural = input;
  forward(natural, table, kAll);

  struct Case {
    int flags;
    bool natural;
  };
  // Only bit 0 of the flags counts. -1, 1 and 3 have it set and give the natural spectrum bit for
  // bit; 0, 2 and -2 have it clear.
  for (const Case c : {Case{-1, true}, Case{1, true}, Case{3, true}, Case{0, false},
                       Case{2, false}, Case{-2, false}}) {
    SCOPED_TRACE(c.flags);
    std::vector<float> x = input;
    forward(x, table, c.flags);
    if (c.natural) {
      EXPECT_TRUE(same_bits(x, natural));
      continue;
    }
    // order[j] is j with its 4 bits reversed, one entry for each of the 16 pairs. Pair 0, which
    // holds X(0) and X(16), stays in place.
    for (std::size_t j = 0; j < 16; ++j) {
      EXPECT_EQ(x[2 * j], natural[2 * order[j]]) << "pair " << j;
      EXPECT_EQ(x[2 * j + 1], natural[2 * order[j] + 1]) << "pair " << j;
    }
  }
}

TEST(FourierValues, TwiddleTablesOfFourAndEight) {
  Status status = STATUS_GOOD;
  std::vector<float> t4(4);
  // Four floats are two factors, for the angles 0 and pi. The sine of pi comes out as -0.0, which
  // the vector comparison cannot see because -0.0 equals 0.0, so signbit checks it.
  ZEF_EXPNT(4, 4, 8, t4, status);
  ASSERT_EQ(status, STATUS_GOOD);
  EXPECT_EQ(t4, (std::vector<float>{1.0f, 0.0f, -1.0f, -0.0f}));
  EXPECT_FALSE(std::signbit(t4[1]));
  EXPECT_TRUE(std::signbit(t4[3]));

  std::vector<float> t8(8);
  // Eight floats are four factors, for 0, pi/2, pi and 3 pi/2. The second half holds the negated
  // first half.
  ZEF_EXPNT(8, 8, 8, t8, status);
  ASSERT_EQ(status, STATUS_GOOD);
  // cos(pi/2) of the single-precision 2 pi: a tiny negative value.
  const float c = t8[2];
  EXPECT_LT(c, 0.0f);
  EXPECT_GT(c, -1e-7f);
  EXPECT_EQ(t8, (std::vector<float>{1.0f, 0.0f, c, 1.0f, -1.0f, -0.0f, -c, -1.0f}));
  EXPECT_TRUE(std::signbit(t8[5]));
}

// ---------------------------------------------------------------------------
// Agreement with the discrete Fourier transform

// Largest error allowed for values of size SCALE after M levels of rounding.
double tolerance(int m, double scale) { return 2.0 * kEps * std::max(m, 1) * scale; }

TEST(FourierAccuracy, MatchesDftForEveryLengthUpTo4096) {
  // Lengths 2 to 4096 are compared with the whole double-precision spectrum, and every coefficient
  // is measured against the largest one. For m = 10 and a largest coefficient of 100 the bound is
  // 2 * 1.19e-7 * 10 * 100, about 2.4e-4.
  for (int m = 1; m <= 12; ++m) {
    SCOPED_TRACE(m);
    const int n = 1 << m;
    const std::vector<float> input = random_series(n, 100 + m);
    const std::vector<double> want = packed_dft(input);
    std::vector<float> x = input;
    forward(x, table_for(n));
    double scale = 0.0, error = 0.0;
    for (int i = 0; i < n; ++i) {
      scale = std::max(scale, std::fabs(want[i]));
      error = std::max(error, std::fabs(x[i] - want[i]));
    }
    EXPECT_LE(error, tolerance(m, scale));
  }
}

// Longer series: selected coefficients, among them the ones next to the
// quarter and the half of the spectrum.
TEST(FourierAccuracy, MatchesDftLinesUpTo2Pow19) {
  // From 2^13 on, only selected lines are checked, each by a direct sum in dft_line. X(0) and
  // X(N/2) in elements 0 and 1 are checked against sums formed in double.
  for (int m = 13; m <= ZEF_FFT_MAX_POWER; ++m) {
    SCOPED_TRACE(m);
    const std::size_t n = std::size_t{1} << m;
    const std::vector<float> input = random_series(n, 200 + m);
    std::vector<float> x = input;
    forward(x, table_for(static_cast<int>(n)));
    std::vector<std::size_t> lines = {1, 2, 3, 7, 8, 9, n / 8 - 1, n / 8 + 1, n / 4 - 1, n / 4,
                                      n / 4 + 1, n / 2 - 3, n / 2 - 1};
    std::mt19937 engine(m);
    // Eight more lines are drawn from 1 to N/2 - 1 with m as the seed, so each length checks the
    // same lines on every run.
    for (int i = 0; i < 8; ++i) lines.push_back(1 + engine() % (n / 2 - 1));
    double sum = 0.0, alternating = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      sum += input[j];
      alternating += (j % 2 == 0) ? input[j] : -input[j];
    }
    // The size of a typical coefficient of a random series.
    const double scale = 4.0 * std::sqrt(static_cast<double>(n));
    EXPECT_NEAR(x[0], sum, tolerance(m, scale));
    EXPECT_NEAR(x[1], alternating, tolerance(m, scale));
    for (std::size_t k : lines) {
      double re = 0.0, im = 0.0;
      dft_line(input, k, re, im);
      EXPECT_NEAR(x[2 * k], re, tolerance(m, scale)) << "line " << k;
      EXPECT_NEAR(x[2 * k + 1], im, tolerance(m, scale)) << "line " << k;
    }
  }
}

// Inverse after forward returns N times the input, in natural and in
// bit-reversed order; nothing past element N is touched.
TEST(FourierAccuracy, InverseAfterForwardForEveryLength) {
  constexpr float kGuard = 12345.0f;
  for (int m = 0; m <= ZEF_FFT_MAX_POWER; ++m) {
    const int n = 1 << m;
    const std::vector<float> table = table_for(n);
    for (int flags : {kAll, kReversed}) {
      SCOPED_TRACE(testing::Message() << "m " << m << " flags " << flags);
      const std::vector<float> input = random_series(n, 300 + m);
      std::vector<float> x = input;
      // Two guard values follow the N data. The calls get maxdat = N + 2 and nfft = N, so only the
      // first N elements may change and the guards must come back untouched.
      x.push_back(kGuard);
      x.push_back(kGuard);
      Status status = STATUS_GOOD;
      ZEF_FFA8(n + 2, n, 2 * n, table, flags, x, status);
      // The inverse runs even if the forward call failed, because a routine entered with a bad
      // status does nothing; one status check after both covers both calls.
      ZEF_FFS8(n + 2, n, 2 * n, table, flags, x, status);
      ASSERT_EQ(status, STATUS_GOOD);
      EXPECT_EQ(x[n], kGuard);
      EXPECT_EQ(x[n + 1], kGuard);
      x.resize(n);
      // Inverse after forward gives N times the input. The bound is scaled by N times the largest
      // input magnitude, the size of the values the rounding acts on.
      const double error = max_error(x, input, n);
      EXPECT_LE(error, tolerance(m, n * max_abs(input)));
    }
  }
}

// The pass sequence of every length: each synthesis pass undoes its analysis
// pass up to the factor of its radix.
TEST(FourierPasses, SynthesisUndoesAnalysis) {
  for (int m = 1; m <= ZEF_FFT_MAX_POWER; ++m) {
    const int n = 1 << m;
    const std::vector<float> table = table_for(n);
    const std::vector<float> input = random_series(n, 400 + m);
    // The analysis rounds values of up to 8 times the input once; the
    // synthesis sums eight of them.
    const double tol = 12.0 * kEps * 8.0 * max_abs(input);
    // m mod 3 splits the length into 1, 2 or 4 times a power of 8. m = 4 gives a radix-2 pass and
    // then nn = 16; m = 5 gives a radix-4 pass and then nn = 32; m = 6 gives radix-8 passes at nn
    // = 8 and 64.
    int nn = 1;
    if (m % 3 == 2) {
      SCOPED_TRACE(testing::Message() << "m " << m << " radix 4");
      nn = 4;
      const int c = n / 4;
      std::vector<float> x = input;
      float* b = x.data();
      // The radix-4 pair works on four quarters of C = N/4 elements each, and its synthesis
      // returns 4 times the input.
      ZEF_R4TR(c, b, b + c, b + 2 * c, b + 3 * c);
      ZEF_R4SYN(c, b, b + c, b + 2 * c, b + 3 * c);
      EXPECT_LE(max_error(x, input, 4.0), tol);
    } else if (m % 3 == 1) {
      SCOPED_TRACE(testing::Message() << "m " << m << " radix 2");
      nn = 2;
      const int c = n / 2;
      std::vector<float> x = input;
      // The radix-2 pass is applied twice. A sum-and-difference pass done twice gives twice the
      // input, since (a+b)+(a-b) = 2a.
      ZEF_R2TR(c, x.data(), x.data() + c);
      ZEF_R2TR(c, x.data(), x.data() + c);
      EXPECT_LE(max_error(x, input, 2.0), tol);
    }
    for (nn *= 8; nn <= n; nn *= 8) {
      SCOPED_TRACE(testing::Message() << "m " << m << " nn " << nn);
      std::vector<float> x = input;
      // Splits the series into N / NN blocks of NN elements. For each NN, the analysis and the
      // synthesis are checked on their own, with 8 times the input as the result.
      ZEF_FRR8(n / nn, nn, x.data(), table, n);
      ZEF_IHR8(n / nn, nn, x.data(), table, n);
      const double error = max_error(x, input, 8.0);
      EXPECT_LE(error, tol);
    }
  }
}

// The first ordering pass as an element loop: for J = 4, 6, ..., N exchange
// elements J and K while J < K; K steps down by 2 and restarts at 2J when it
// reaches the previous restart.
void first_ordering_by_elements(std::vector<float>& x) {
  // J and K are 1-based element numbers. For N = 8 the only exchange is of elements 6 and 8, which
  // turns 0..7 into 0 1 2 3 4 7 6 5; below N = 4 nothing moves.
  const int n = static_cast<int>(x.size());
  int k = 4, kl = 2;
  for (int j = 4; j <= n; j += 2) {
    if (j < k) std::swap(x[j - 1], x[k - 1]);
    k -= 2;
    if (k <= kl) {
      k = 2 * j;
      kl = j;
    }
  }
}

// The builds of the passes the processor runs.
std::vector<FourierBuild> runnable_builds() {
  std::vector<FourierBuild> builds;
  // zef_fourier_use returns whether the processor runs the build, and the tests also use it to
  // switch builds. The automatic choice is therefore restored before returning.
  for (const FourierBuild build : {FourierBuild::portable, FourierBuild::avx512})
    if (zef_fourier_use(build)) builds.push_back(build);
  zef_fourier_use(FourierBuild::automatic);
  return builds;
}

// Runs BODY once in every build the processor runs.
template <class Body>
void in_every_build(Body body) {
  for (const FourierBuild build : runnable_builds()) {
    SCOPED_TRACE(zef_fourier_build_name(build));
    zef_fourier_use(build);
    body();
  }
  // Restores the automatic choice, so later tests do not run in the last build tried.
  zef_fourier_use(FourierBuild::automatic);
}

TEST(FourierPasses, FirstOrderingMatchesTheElementLoop) {
  in_every_build([] {
    for (int m = 0; m <= ZEF_FFT_MAX_POWER; ++m) {
      SCOPED_TRACE(m);
      const std::size_t n = std::size_t{1} << m;
      std::vector<float> want(n);
      // Each element holds its own index, so after the pass every element shows where it came
      // from.
      for (std::size_t i = 0; i < n; ++i) want[i] = static_cast<float>(i);
      std::vector<float> x = want;
      first_ordering_by_elements(want);
      ZEF_ORD1(static_cast<int>(n), x.data());
      ASSERT_EQ(x, want);
    }
  });
}

TEST(FourierPasses, SecondOrderingIsTheBitReversalOfPairs) {
  in_every_build([] {
    for (int m = 1; m <= ZEF_FFT_MAX_POWER; ++m) {
      SCOPED_TRACE(m);
      const std::size_t n = std::size_t{1} << m;
      std::vector<float> x(n);
      for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(i);
      // Pairs of elements move as units: pair j receives pair reversed(j, m - 1), there being
      // 2^(m-1) pairs. For m = 1 the one pair stays where it is.
      ZEF_ORD2(static_cast<int>(n), m, x.data());
      for (std::size_t j = 0; j < n / 2; ++j) {
        const std::size_t k = reversed(j, m - 1);
        ASSERT_EQ(x[2 * j], static_cast<float>(2 * k)) << "pair " << j;
        ASSERT_EQ(x[2 * j + 1], static_cast<float>(2 * k + 1)) << "pair " << j;
      }
    }
  });
}

// The filtering transform in one call gives, bit for bit, the forward
// transform with the spectrum in bit-reversed order, every element multiplied
// by its factor in single precision, and the inverse transform.
TEST(FourierFiltering, OneCallEqualsTheTransformsAndTheProduct) {
  if (!zef_fourier_use(FourierBuild::avx512)) GTEST_SKIP() << "the processor has no AVX-512";
  for (int m = 3; m <= ZEF_FFT_MAX_POWER; ++m) {
    SCOPED_TRACE(testing::Message() << "length " << (1 << m));
    const int n = 1 << m;
    // In the AVX-512 build every length from 8 upward has the one-call form.
    ASSERT_TRUE(detail::zef_filter_transform_ready(n));
    const std::vector<float> table = table_for(n);
    const std::vector<float> factors = random_series(std::size_t(n), 1300 + m);
    std::vector<float> line = random_series(std::size_t(n), 1400 + m);
    std::fill(line.begin() + n / 2, line.end(), 0.0f);  // padded, as the lines are
    std::vector<float> want = line;
    forward(want, table, kReversed);
    // The product is formed in single precision on the bit-reversed spectrum, element e times
    // factors[e]. The one call must reproduce this bit for bit.
    for (int e = 0; e < n; ++e) want[std::size_t(e)] *= factors[std::size_t(e)];
    inverse(want, table, kReversed);
    std::vector<float> got = line;
    detail::zef_filter_transform(n, table, detail::zef_fused_factors(n, factors), got);
    EXPECT_TRUE(same_bits(got, want));
  }
  // With the portable build selected no length is ready; the automatic choice is restored
  // afterwards.
  zef_fourier_use(FourierBuild::portable);
  EXPECT_FALSE(detail::zef_filter_transform_ready(1024)) << "the portable build has no such call";
  zef_fourier_use(FourierBuild::automatic);
}

// Every build gives the portable build's values bit for bit: forward and
// inverse, natural and bit-reversed order, every length, and each radix pass
// on its own (the passes whose blocks hold one element take their angles
// eight at a time in the AVX-512 build, the rest of a run one by one).
TEST(FourierBuilds, AgreeBitForBit) {
  // The first build in the list sets the reference values, and each further build must match them
  // bit for bit. With only the portable build runnable, each step runs once and nothing is
  // compared.
  const std::vector<FourierBuild> builds = runnable_builds();
  for (int m = 0; m <= ZEF_FFT_MAX_POWER; ++m) {
    const int n = 1 << m;
    const std::vector<float> table = table_for(n);
    const std::vector<float> input = random_series(std::size_t(n), 900 + m);
    struct Step {
      const char* name;
      std::function<void(std::vector<float>&)> run;
    };
    std::vector<Step> steps = {
        {"forward", [&](std::vector<float>& x) { forward(x, table); }},
        {"inverse", [&](std::vector<float>& x) { inverse(x, table); }},
        {"forward bit-reversed", [&](std::vector<float>& x) { forward(x, table, kReversed); }},
        {"inverse bit-reversed", [&](std::vector<float>& x) { inverse(x, table, kReversed); }},
    };
    // Starting the radix-8 passes at block lengths 8, 16 and 32 and stepping by 8 reaches every
    // block length a transform of length N uses, whatever N mod 3 leaves.
    for (const int smallest : {8, 16, 32}) {
      for (int nn = smallest; nn <= n; nn *= 8) {
        // nn is captured by value because the loop changes it; table and n are captured by
        // reference and stay alive for the whole step loop.
        steps.push_back({"analysis pass", [&, nn](std::vector<float>& x) { ZEF_FRR8(n / nn, nn, x.data(), table, n); }});
        steps.push_back(
            {"synthesis pass", [&, nn](std::vector<float>& x) { ZEF_IHR8(n / nn, nn, x.data(), table, n); }});
      }
    }
    for (const Step& step : steps) {
      SCOPED_TRACE(testing::Message() << "length " << n << ", " << step.name);
      std::vector<float> first;
      for (const FourierBuild build : builds) {
        zef_fourier_use(build);
        std::vector<float> x = input;
        step.run(x);
        if (first.empty()) {
          first = x;
        } else {
          EXPECT_TRUE(same_bits(x, first)) << zef_fourier_build_name(build);
        }
      }
    }
  }
  zef_fourier_use(FourierBuild::automatic);
}

// Every factor of the table, rotated or evaluated, is cos and sin of its
// angle to float accuracy; nothing past element n is written. (Rotation error
// grows with the step; the reconstruction uses 8.)
TEST(FourierTable, FactorsAreAccurateForEveryStep) {
  constexpr float kGuard = 777.0f;
  struct Case {
    int step, largest_m;
  };
  // Steps 8, 1 and 3 are checked up to 2^19 factors; the largest int step is checked only up to m
  // = 4.
  for (const Case c : {Case{8, 19}, Case{1, 19}, Case{3, 19},
                       Case{std::numeric_limits<int>::max(), 4}}) {
    const int step = c.step;
    for (int m = 1; m <= c.largest_m; ++m) {
      SCOPED_TRACE(testing::Message() << "step " << step << " m " << m);
      const std::size_t n = std::size_t{1} << m;
      // One guard float follows the 2N floats the call writes. maxtab is 2N + 1, so element 2N
      // must keep its guard value.
      std::vector<float> table(2 * n + 1, kGuard);
      Status status = STATUS_GOOD;
      ZEF_EXPNT(static_cast<int>(2 * n + 1), static_cast<int>(2 * n), step, table, status);
      ASSERT_EQ(status, STATUS_GOOD);
      EXPECT_EQ(table[2 * n], kGuard);
      double worst = 0.0;
      for (std::size_t k = 0; k < n; ++k) {
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(k) / n;
        worst = std::max({worst, std::fabs(table[2 * k] - std::cos(angle)),
                          std::fabs(table[2 * k + 1] - std::sin(angle))});
      }
      EXPECT_LE(worst, 4.0 * kEps);  // 2.2 eps seen with step 8
    }
  }
}

// ---------------------------------------------------------------------------
// Argument errors and the entry rule

using FourierErrors = test::StatusTest;

using Transform = void (*)(int, int, int, std::span<const float>, int, std::span<float>, Status&);

// Pairs a transform with the position string it records when it reports an error or is entered
// with a bad status.
struct NamedTransform {
  Transform call;
  const char* version;
};

const NamedTransform transforms[] = {
    {ZEF_FFA8, "Subroutine ZEF_FFA8 V0.2"},
    {ZEF_FFS8, "Subroutine ZEF_FFS8 V0.2"},
};

struct TransformCase {
  const char* name;
  int maxdat, nfft, maxtab;
  std::size_t data_size, table_size;
  Status expected;
};

// Each case has one fault, or two where they show the order of the checks. A transform length
// above maxdat is reported before a length that is not a power of two, and so is a table shorter
// than 2 nfft. Length 2^20 is refused with a status of its own, although it is a power of two.
const TransformCase transform_cases[] = {
    {"data shorter than maxdat", 16, 8, 16, 15, 16, 20001},
    {"table shorter than maxtab", 8, 8, 16, 8, 15, 20001},
    {"maxdat zero", 0, 8, 16, 8, 16, 20001},
    {"maxdat negative", -8, 8, 16, 8, 16, 20001},
    {"maxtab one", 8, 8, 1, 8, 16, 20001},
    {"nfft above maxdat", 8, 16, 32, 8, 32, 20005},
    {"nfft above maxdat and no power of two", 8, 12, 32, 8, 32, 20005},
    {"table shorter than 2 nfft", 16, 16, 31, 16, 31, 20013},
    {"table too short and no power of two", 8, 6, 8, 8, 8, 20013},
    {"nfft 6", 8, 6, 16, 8, 16, 20025},
    {"nfft 3", 8, 3, 16, 8, 16, 20025},
    {"nfft 12", 16, 12, 32, 16, 32, 20025},
    {"nfft zero", 8, 0, 16, 8, 16, 20025},
    {"nfft negative", 8, -4, 16, 8, 16, 20025},
    {"nfft 2^20", 1 << 20, 1 << 20, 1 << 21, 1 << 20, 1 << 21, 20009},
};

TEST_F(FourierErrors, TransformArgumentsAreChecked) {
  for (const NamedTransform& t : transforms) {
    for (const TransformCase& c : transform_cases) {
      SCOPED_TRACE(testing::Message() << t.version << ": " << c.name);
      ST_DEF_SYSTEM(status);
      std::vector<float> data = random_series(c.data_size, 1);
      const std::vector<float> before = data;
      const std::vector<float> table = random_series(c.table_size, 2);
      // Data and table are random, so any write would show. Every failing call must leave the data
      // as it was, bit for bit, and record its version as the position.
      t.call(c.maxdat, c.nfft, c.maxtab, table, kAll, data, status);
      EXPECT_EQ(status, c.expected);
      EXPECT_EQ(st_position(), t.version);
      EXPECT_TRUE(same_bits(data, before));
    }
  }
}

struct TableCase {
  const char* name;
  int maxtab, n, step;
  std::size_t table_size;
  Status expected;
};

// Two faults again show the order: a size problem comes before an n above maxtab, and n out of
// range comes before a bad step. An n of one, zero or below is refused with the same status as an
// n above maxtab.
const TableCase table_cases[] = {
    {"table shorter than maxtab", 16, 16, 8, 15, 20001},
    {"maxtab zero", 0, 16, 8, 16, 20001},
    {"maxtab negative", -1, 16, 8, 16, 20001},
    {"maxtab zero and n above it", 0, 32, 8, 16, 20001},
    {"n above maxtab", 16, 32, 8, 16, 20005},
    {"n above maxtab and step zero", 16, 32, 0, 16, 20005},
    {"n one", 16, 1, 8, 16, 20005},
    {"n zero", 16, 0, 8, 16, 20005},
    {"n negative", 16, -4, 8, 16, 20005},
    {"step zero", 16, 16, 0, 16, 20017},
    {"step negative", 16, 16, -8, 16, 20017},
};

TEST_F(FourierErrors, TableArgumentsAreChecked) {
  for (const TableCase& c : table_cases) {
    SCOPED_TRACE(c.name);
    ST_DEF_SYSTEM(status);
    std::vector<float> table = random_series(c.table_size, 3);
    const std::vector<float> before = table;
    ZEF_EXPNT(c.maxtab, c.n, c.step, table, status);
    EXPECT_EQ(status, c.expected);
    EXPECT_EQ(st_position(), "Subroutine ZEF_EXPNT V0.1");
    EXPECT_TRUE(same_bits(table, before));
  }
}

// A routine entered with a status that is not good changes nothing and
// records its position only when none is recorded yet.
TEST_F(FourierErrors, BadStatusOnEntryDoesNothing) {
  const std::vector<float> table = table_for(16);
  const std::vector<float> input = random_series(16, 5);
  // Three bad entry statuses are tried, each with and without an earlier recorded position.
  // enter() gives the status that value before each call.
  for (Status entry : {Status{20005}, STATUS_NO_VALUE, STATUS_USER_ESCAPE}) {
    for (bool recorded : {false, true}) {
      SCOPED_TRACE(testing::Message() << "entry " << entry << " recorded " << recorded);
      const std::string earlier = "Subroutine ZEF_RECON_SLICES V0.13";
      const auto enter = [&] {
        ST_DEF_SYSTEM(status);
        status = entry;
        if (recorded) ST_SAVE(earlier);
      };
      for (const NamedTransform& t : transforms) {
        enter();
        std::vector<float> x = input;
        // The arguments are valid, so any change could only come from the routine running anyway.
        t.call(16, 16, 32, table, kAll, x, status);
        EXPECT_EQ(status, entry);
        // An earlier recorded position is kept; when none is recorded, the routine records its
        // own.
        EXPECT_EQ(st_position(), recorded ? earlier : std::string(t.version));
        EXPECT_TRUE(same_bits(x, input));
      }
      enter();
      std::vector<float> t = input;
      ZEF_EXPNT(16, 16, 8, t, status);
      EXPECT_EQ(status, entry);
      EXPECT_EQ(st_position(), recorded ? earlier : std::string("Subroutine ZEF_EXPNT V0.1"));
      EXPECT_TRUE(same_bits(t, input));
    }
  }
}

}  // namespace
}  // namespace zef
