/*
 * Checks the filter windows against hand-worked values, that every filter type's name maps back to
 * it, and how zef_apply_filter_window scales a packed Ram-Lak ramp. The ramp is built from
 * twiddles made by ZEF_EXPNT. Each shaped copy must equal, bit for bit, the ramp times
 * zef_filter_window worked in double and rounded to float.
 */
#include "recon/windows.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "recon/fourier.hpp"
#include "recon/passes.hpp"

namespace zef {
namespace {

// The windows at chosen frequencies, their values worked out from the
// formulas by hand.
struct WindowCase {
  FilterType type;
  // Frequency and cut-off share one scale, in which 1.0 is the top of the packed spectrum.
  double cutoff, frequency, expected;
};

TEST(FilterWindow, MatchesItsFormula) {
  const double pi = std::numbers::pi;
  // Pairs such as cosine at cut-off 1.0 and frequency 0.5 against cut-off 0.8 and frequency 0.4
  // expect one value, so the window follows the frequency as a fraction of the cut-off. Past the
  // cut-off, as ramlak at 0.51 over 0.5 or hann at 0.75 over 0.5, it is zero.
  const WindowCase cases[] = {
      {FilterType::ramlak, 1.0, 0.7, 1.0},
      {FilterType::ramp, 0.5, 0.5, 1.0},
      {FilterType::ramlak, 0.5, 0.51, 0.0},
      {FilterType::shepp_logan, 1.0, 0.0, 1.0},
      {FilterType::shepp_logan, 1.0, 1.0, 2.0 / pi},
      {FilterType::shepp_logan, 0.5, 0.25, std::sin(pi / 4) / (pi / 4)},
      {FilterType::cosine, 1.0, 0.5, std::sqrt(0.5)},
      {FilterType::cosine, 1.0, 1.0, 0.0},
      {FilterType::cosine, 0.8, 0.4, std::sqrt(0.5)},
      {FilterType::hamming, 1.0, 0.5, 0.54},
      {FilterType::hamming, 1.0, 1.0, 0.08},
      {FilterType::hamming, 0.5, 0.5, 0.08},
      {FilterType::hamming, 0.5, 0.6, 0.0},
      {FilterType::hann, 1.0, 0.5, 0.5},
      {FilterType::hann, 1.0, 0.25, 0.5 + 0.5 * std::sqrt(0.5)},
      {FilterType::hann, 0.5, 0.25, 0.5},
      {FilterType::hann, 0.5, 0.75, 0.0},
      {FilterType::parzen, 1.0, 0.25, 1.0 - 6.0 * 0.0625 * 0.75},
      {FilterType::parzen, 1.0, 0.5, 0.25},
      {FilterType::parzen, 1.0, 0.75, 2.0 * 0.25 * 0.25 * 0.25},
      {FilterType::parzen, 0.4, 0.3, 2.0 * 0.25 * 0.25 * 0.25},
      {FilterType::parzen, 1.0, -0.5, 0.25},  // even in the frequency
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(testing::Message() << zef_filter_name(c.type) << " cut-off " << c.cutoff << " at " << c.frequency);
    EXPECT_NEAR(zef_filter_window(c.type, c.cutoff, c.frequency), c.expected, 1e-12);
  }
}

TEST(FilterWindow, NamesRoundTripAndUnknownWordsHaveNoType) {
  for (FilterType t : {FilterType::ramp, FilterType::ramlak, FilterType::shepp_logan, FilterType::cosine,
                       FilterType::hamming, FilterType::hann, FilterType::parzen})
    EXPECT_EQ(zef_filter_type(zef_filter_name(t)), t);
  // A word with no matching type gives an empty optional rather than some default type.
  EXPECT_FALSE(zef_filter_type("HANNING").has_value());
}

// The window multiplies every coefficient of the packed spectrum by its
// value at that coefficient's frequency; the ramps without a cut-off stay
// as they were, bit for bit.
TEST(FilterWindow, ShapesThePackedRamp) {
  constexpr std::int32_t L = 32;
  std::vector<float> twiddles(2 * L);
  Status status = STATUS_GOOD;
  // The ramp needs twiddles for a transform of length 2L; a bad status from either call stops the
  // test at the assert below.
  ZEF_EXPNT(2 * L, 2 * L, 8, twiddles, status);
  std::vector<float> ramlak(L);
  zef_ramlak_ramp(L, twiddles, ramlak, status);
  ASSERT_EQ(status, STATUS_GOOD);

  std::vector<float> same = ramlak;
  zef_apply_filter_window(FilterType::ramlak, 1.0, L, same);
  EXPECT_EQ(same, ramlak);

  for (const auto& [type, cutoff] : {std::pair{FilterType::hann, 0.5}, {FilterType::shepp_logan, 1.0},
                                    {FilterType::ramlak, 0.75}, {FilterType::parzen, 0.9}}) {
    SCOPED_TRACE(zef_filter_name(type));
    std::vector<float> shaped = ramlak;
    zef_apply_filter_window(type, cutoff, L, shaped);
    // Index 0 holds the zero-frequency term, where each of these windows is 1, so it stays
    // unchanged.
    EXPECT_EQ(shaped[0], ramlak[0]);
    // Index 1 holds the top frequency, 1.0, so hann with cut-off 0.5 and ramlak with 0.75 must
    // zero it.
    EXPECT_EQ(shaped[1], static_cast<float>(double(ramlak[1]) * zef_filter_window(type, cutoff, 1.0)));
    for (std::int32_t k = 1; k < L / 2; ++k) {
      // Coefficient k sits at index 2k with frequency 2k/L: with L = 32, k = 4 gives 0.25, where
      // hann with cut-off 0.5 is 0.5.
      const double f = 2.0 * k / L;
      EXPECT_EQ(shaped[std::size_t(2 * k)], static_cast<float>(double(ramlak[std::size_t(2 * k)]) *
                                                               zef_filter_window(type, cutoff, f)))
          << "k = " << k;
      // Above the cut-off the product must be exactly zero, e.g. k = 13 (f = 0.8125) for ramlak at
      // 0.75.
      if (f > cutoff) {
        EXPECT_EQ(shaped[std::size_t(2 * k)], 0.0f) << "k = " << k;
      }
    }
  }
}

}  // namespace
}  // namespace zef
