#include "corrections/columns.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace zef::detail {
namespace {

// Radix-2 transform of length N = 2^m in place, forward (exp(-2 pi i nk/N))
// or unscaled inverse, with the factors of TABLE (exp(-2 pi i j / N), j <
// N/2).
void transform(std::vector<std::complex<double>>& z, const std::vector<std::complex<double>>& table, bool inverse) {
  const std::size_t n = z.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(z[i], z[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::size_t step = n / len;
    for (std::size_t start = 0; start < n; start += len) {
      for (std::size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> w = inverse ? std::conj(table[k * step]) : table[k * step];
        const std::complex<double> u = z[start + k];
        const std::complex<double> v = z[start + k + len / 2] * w;
        z[start + k] = u + v;
        z[start + k + len / 2] = u - v;
      }
    }
  }
}

// The scaling filter of the wavelet; the wavelet filter is g(k) = (-1)^k h(3-k).
const std::array<double, 4> H = [] {
  const double s3 = std::sqrt(3.0);
  const double d = 4.0 * std::numbers::sqrt2;
  return std::array<double, 4>{(1.0 + s3) / d, (3.0 + s3) / d, (3.0 - s3) / d, (1.0 - s3) / d};
}();
double g(std::size_t k) { return (k % 2 == 0 ? 1.0 : -1.0) * H[3 - k]; }

// One level along a line of N (even) values read and written with STEP.
void forward_line(double* x, std::size_t n, std::size_t step, std::vector<double>& work) {
  work.assign(n, 0.0);
  for (std::size_t i = 0; i < n / 2; ++i) {
    double a = 0.0, d = 0.0;
    for (std::size_t k = 0; k < 4; ++k) {
      const double v = x[((2 * i + k) % n) * step];
      a += H[k] * v;
      d += g(k) * v;
    }
    work[i] = a;
    work[n / 2 + i] = d;
  }
  for (std::size_t i = 0; i < n; ++i) x[i * step] = work[i];
}

void inverse_line(double* x, std::size_t n, std::size_t step, std::vector<double>& work) {
  work.assign(n, 0.0);
  for (std::size_t i = 0; i < n / 2; ++i) {
    const double a = x[i * step];
    const double d = x[(n / 2 + i) * step];
    for (std::size_t k = 0; k < 4; ++k) work[(2 * i + k) % n] += H[k] * a + g(k) * d;
  }
  for (std::size_t i = 0; i < n; ++i) x[i * step] = work[i];
}

}  // namespace

void zef_filter_columns(std::span<float> data, std::int32_t rows, std::int32_t cols,
                        const std::function<double(double)>& response) {
  if (rows < 1 || cols < 1) return;
  const auto n = std::size_t(rows);
  const auto width = std::size_t(cols);
  std::size_t m = 1;
  while (m < 2 * n) m <<= 1;
  std::vector<std::complex<double>> table(m / 2);
  for (std::size_t j = 0; j < m / 2; ++j) {
    const double angle = -2.0 * std::numbers::pi * double(j) / double(m);
    table[j] = {std::cos(angle), std::sin(angle)};
  }
  std::vector<double> factor(m);
  for (std::size_t k = 0; k < m; ++k) factor[k] = response(double(std::min(k, m - k)) * double(n) / double(m));
  std::vector<std::complex<double>> z(m);
  for (std::size_t c = 0; c < width; c += 2) {
    const bool pair = c + 1 < width;
    const auto value = [&](std::size_t r) {
      const float* row = data.data() + r * width + c;
      return std::complex<double>(row[0], pair ? row[1] : 0.0f);
    };
    for (std::size_t r = 0; r < n; ++r) z[r] = value(r);
    for (std::size_t r = 0; r < n; ++r) z[n + r] = z[n - 1 - r];
    for (std::size_t r = 2 * n; r < m; ++r) z[r] = z[0];
    transform(z, table, false);
    for (std::size_t k = 0; k < m; ++k) z[k] *= factor[k];
    transform(z, table, true);
    const double scale = 1.0 / double(m);
    for (std::size_t r = 0; r < n; ++r) {
      float* row = data.data() + r * width + c;
      row[0] = static_cast<float>(z[r].real() * scale);
      if (pair) row[1] = static_cast<float>(z[r].imag() * scale);
    }
  }
}

void zef_wavelet_forward(std::span<double> data, std::size_t stride, std::size_t rows, std::size_t cols) {
  std::vector<double> work;
  for (std::size_t r = 0; r < rows; ++r) forward_line(data.data() + r * stride, cols, 1, work);
  for (std::size_t c = 0; c < cols; ++c) forward_line(data.data() + c, rows, stride, work);
}

void zef_wavelet_inverse(std::span<double> data, std::size_t stride, std::size_t rows, std::size_t cols) {
  std::vector<double> work;
  for (std::size_t c = 0; c < cols; ++c) inverse_line(data.data() + c, rows, stride, work);
  for (std::size_t r = 0; r < rows; ++r) inverse_line(data.data() + r * stride, cols, 1, work);
}

}  // namespace zef::detail
