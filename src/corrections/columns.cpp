#include "corrections/columns.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace zef::detail {
namespace {

// Columns taken together by the transform below: LANES complex columns (two
// real columns each) side by side, so every butterfly works on a short
// contiguous run that the compiler vectorises.
constexpr std::size_t LANES = 8;

// One butterfly on every lane: (U, V) <- (U + V W, U - V W).
inline void butterfly(double* __restrict ur, double* __restrict ui, double* __restrict vr, double* __restrict vi,
                      double wr, double wi) {
  for (std::size_t l = 0; l < LANES; ++l) {
    const double xr = vr[l] * wr - vi[l] * wi;
    const double xi = vr[l] * wi + vi[l] * wr;
    const double ar = ur[l], ai = ui[l];
    ur[l] = ar + xr;
    ui[l] = ai + xi;
    vr[l] = ar - xr;
    vi[l] = ai - xi;
  }
}

// Radix-2 transforms of length N = 2^m in place, forward (exp(-2 pi i nk/N))
// or unscaled inverse, of LANES sequences at once: element k of lane l is
// (RE, IM)[k * LANES + l]. COS and SIN hold the factors exp(-2 pi i j / N),
// j < N/2 (SIN negated for the inverse). Each lane gets the same operations
// in the same order as a transform of that sequence alone.
void transform(std::vector<double>& re, std::vector<double>& im, const std::vector<double>& cos,
               const std::vector<double>& sin, bool inverse) {
  const std::size_t n = re.size() / LANES;
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j)
      for (std::size_t l = 0; l < LANES; ++l) {
        std::swap(re[i * LANES + l], re[j * LANES + l]);
        std::swap(im[i * LANES + l], im[j * LANES + l]);
      }
  }
  const double sign = inverse ? -1.0 : 1.0;
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::size_t step = n / len;
    for (std::size_t start = 0; start < n; start += len) {
      for (std::size_t k = 0; k < len / 2; ++k) {
        const double wr = cos[k * step];
        const double wi = sign * sin[k * step];
        butterfly(re.data() + (start + k) * LANES, im.data() + (start + k) * LANES,
                  re.data() + (start + k + len / 2) * LANES, im.data() + (start + k + len / 2) * LANES, wr, wi);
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
  std::vector<double> cos(m / 2), sin(m / 2);
  for (std::size_t j = 0; j < m / 2; ++j) {
    const double angle = -2.0 * std::numbers::pi * double(j) / double(m);
    cos[j] = std::cos(angle);
    sin[j] = std::sin(angle);
  }
  std::vector<double> factor(m);
  for (std::size_t k = 0; k < m; ++k) factor[k] = response(double(std::min(k, m - k)) * double(n) / double(m));
  // Lane l of a block holds columns c + 2l (real part) and c + 2l + 1
  // (imaginary part); lanes past the last column hold zeros.
  std::vector<double> re(m * LANES), im(m * LANES);
  const double scale = 1.0 / double(m);
  for (std::size_t c = 0; c < width; c += 2 * LANES) {
    const std::size_t count = std::min(2 * LANES, width - c);
    std::fill(re.begin(), re.begin() + std::ptrdiff_t(n * LANES), 0.0);
    std::fill(im.begin(), im.begin() + std::ptrdiff_t(n * LANES), 0.0);
    for (std::size_t r = 0; r < n; ++r) {
      const float* row = data.data() + r * width + c;
      for (std::size_t j = 0; j < count; ++j) (j % 2 == 0 ? re : im)[r * LANES + j / 2] = row[j];
    }
    for (std::size_t r = 0; r < n; ++r)
      for (std::size_t l = 0; l < LANES; ++l) {
        re[(n + r) * LANES + l] = re[(n - 1 - r) * LANES + l];
        im[(n + r) * LANES + l] = im[(n - 1 - r) * LANES + l];
      }
    for (std::size_t r = 2 * n; r < m; ++r)
      for (std::size_t l = 0; l < LANES; ++l) {
        re[r * LANES + l] = re[l];
        im[r * LANES + l] = im[l];
      }
    transform(re, im, cos, sin, false);
    for (std::size_t k = 0; k < m; ++k)
      for (std::size_t l = 0; l < LANES; ++l) {
        re[k * LANES + l] *= factor[k];
        im[k * LANES + l] *= factor[k];
      }
    transform(re, im, cos, sin, true);
    for (std::size_t r = 0; r < n; ++r) {
      float* row = data.data() + r * width + c;
      for (std::size_t j = 0; j < count; ++j)
        row[j] = static_cast<float>((j % 2 == 0 ? re : im)[r * LANES + j / 2] * scale);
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
