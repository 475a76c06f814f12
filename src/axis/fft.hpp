// A small complex FFT for the axis finder: radix 2, in place, double
// precision, lengths that are powers of two.
//
// Forward: X(k) = sum_n x(n) exp(-2 pi i n k / N), n, k = 0 ... N-1, unscaled.
// The plan holds the twiddle factors and the bit-reversal table of one length
// and may be shared by threads (transform() only reads it).
#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace zef::axis {

class FftPlan {
 public:
  explicit FftPlan(std::size_t length);  // LENGTH a power of two, at least 1
  std::size_t length() const { return length_; }
  void forward(std::span<std::complex<double>> data) const;

 private:
  std::size_t length_;
  std::vector<std::complex<double>> twiddles_;  // exp(-2 pi i k / N), k < N/2
  std::vector<std::size_t> reversed_;
};

// The smallest power of two at least N (N >= 1).
std::size_t next_power_of_two(std::size_t n);

}  // namespace zef::axis
