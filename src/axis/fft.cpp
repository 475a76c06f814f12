/*
 * Builds, for one power-of-two length, a table of twiddle factors and a bit-reversal permutation,
 * then runs an unscaled, in-place, radix-2 decimation-in-time forward transform from them.
 * next_power_of_two gives callers a padded length that the plan accepts.
 */
#include "axis/fft.hpp"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace zef::axis {

std::size_t next_power_of_two(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

FftPlan::FftPlan(std::size_t length) : length_(length) {
  // The test length & (length - 1) clears the lowest set bit, so it is zero only for powers of
  // two. For example, 8 & 7 = 0 is accepted, while 12 & 11 = 8 is rejected.
  if (length == 0 || (length & (length - 1)) != 0) throw std::invalid_argument("FFT length is not a power of two");
  twiddles_.resize(length / 2);
  for (std::size_t k = 0; k < length / 2; ++k) {
    const double a = -2.0 * std::numbers::pi * double(k) / double(length);
    twiddles_[k] = {std::cos(a), std::sin(a)};
  }
  reversed_.resize(length);
  int bits = 0;
  while ((std::size_t{1} << bits) < length) ++bits;
  for (std::size_t i = 0; i < length; ++i) {
    std::size_t r = 0;
    // Moves bit b of i to bit bits-1-b. With length 8 (bits 3), i = 1 (001) maps to 4 (100), and i
    // = 6 (110) maps to 3 (011).
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1u) << (bits - 1 - b);
    reversed_[i] = r;
  }
}

void FftPlan::forward(std::span<std::complex<double>> data) const {
  // DATA must hold at least length_ values, since every index below length_ is read and written.
  const std::size_t n = length_;
  // The permutation is its own inverse, so swapping only when i < reversed_[i] exchanges each pair
  // exactly once.
  for (std::size_t i = 0; i < n; ++i)
    if (i < reversed_[i]) std::swap(data[i], data[reversed_[i]]);
  for (std::size_t half = 1; half < n; half <<= 1) {
    // The stride picks the factors exp(-2 pi i k / (2 half)) out of the length-N table. At the
    // last stage half = N/2, so the stride is 1.
    const std::size_t stride = n / (2 * half);
    for (std::size_t start = 0; start < n; start += 2 * half) {
      for (std::size_t k = 0; k < half; ++k) {
        const std::complex<double> w = twiddles_[k * stride];
        const std::complex<double> a = data[start + k];
        const std::complex<double> b = data[start + k + half] * w;
        data[start + k] = a + b;
        data[start + k + half] = a - b;
      }
    }
  }
}

}  // namespace zef::axis
