/*
 * Turns a tolerance into the kernel's width, beta and polynomial degree, then fits each of the
 * WIDTH cell weights as a polynomial in z, and integrates the kernel's Fourier transform
 * numerically. zef_gridding_kernel samples zef_gridding_phi at Chebyshev nodes and solves one
 * Vandermonde system per cell with solve. zef_gridding_transform uses a 64-point Gauss-Legendre
 * rule that gauss_legendre builds once. beta must be set before phi is sampled, since phi reads it
 * from the kernel.
 */
#include "gridding/kernel.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zef {
namespace {

// Nodes and weights of Gauss-Legendre quadrature on [-1, 1].
struct Quadrature {
  std::vector<double> nodes, weights;
};

Quadrature gauss_legendre(int count) {
  Quadrature q;
  for (int i = 0; i < count; ++i) {
    // Starting guess near the i-th root of the Legendre polynomial of degree COUNT, falling as i
    // grows; Newton's method below refines it, stopping once a step is under 1e-16 or after 100
    // steps.
    double x = std::cos(std::numbers::pi * (i + 0.75) / (count + 0.5));
    double derivative = 1.0;
    for (int iteration = 0; iteration < 100; ++iteration) {
      double p0 = 1.0, p1 = x;
      for (int k = 2; k <= count; ++k) {
        // Three-term recurrence: after the loop p1 is P_count(x) and p0 is P_count-1(x), the two
        // values the derivative formula needs.
        const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      derivative = count * (x * p1 - p0) / (x * x - 1.0);
      const double step = p1 / derivative;
      x -= step;
      if (std::abs(step) < 1e-16) break;
    }
    q.nodes.push_back(x);
    q.weights.push_back(2.0 / ((1.0 - x * x) * derivative * derivative));
  }
  return q;
}

// Solves A x = b (n x n, row-major) by Gaussian elimination with pivoting.
std::vector<double> solve(std::vector<double> a, std::vector<double> b) {
  const auto n = b.size();
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t pivot = c;
    for (std::size_t r = c + 1; r < n; ++r)
      if (std::abs(a[r * n + c]) > std::abs(a[pivot * n + c])) pivot = r;
    for (std::size_t k = 0; k < n; ++k) std::swap(a[c * n + k], a[pivot * n + k]);
    std::swap(b[c], b[pivot]);
    for (std::size_t r = c + 1; r < n; ++r) {
      const double f = a[r * n + c] / a[c * n + c];
      for (std::size_t k = c; k < n; ++k) a[r * n + k] -= f * a[c * n + k];
      b[r] -= f * b[c];
    }
  }
  std::vector<double> x(n);
  // Back substitution from the last row; c-- > 0 lets the unsigned index stop after row 0 without
  // wrapping.
  for (std::size_t c = n; c-- > 0;) {
    double sum = b[c];
    for (std::size_t k = c + 1; k < n; ++k) sum -= a[c * n + k] * x[k];
    x[c] = sum / a[c * n + c];
  }
  return x;
}

}  // namespace

double zef_gridding_phi(const GriddingKernel& kernel, double z) {
  // Written as a negation so that NaN, which fails every comparison, also gives 0.
  if (!(std::abs(z) <= 1.0)) return 0.0;
  return std::exp(kernel.beta * (std::sqrt(1.0 - z * z) - 1.0));
}

GriddingKernel zef_gridding_kernel(double tolerance) {
  tolerance = std::clamp(tolerance, ZEF_GRIDDING_SMALLEST_TOLERANCE, ZEF_GRIDDING_LARGEST_TOLERANCE);
  GriddingKernel kernel;
  // E.g. tolerance 1e-4: log10 gives 4, and the 1e-6 keeps a result a hair above 4 from ceiling to
  // 5, so width is 4 + 1 = 5; the clamped tolerances give widths 2 to 7.
  kernel.width = std::clamp(static_cast<int>(std::ceil(std::log10(1.0 / tolerance) - 1e-6)) + 1, 2,
                            ZEF_GRIDDING_MAX_WIDTH);
  kernel.beta = 2.30 * kernel.width;
  kernel.degree = std::min(kernel.width + 3, ZEF_GRIDDING_MAX_DEGREE);
  const int w = kernel.width;
  const auto count = std::size_t(kernel.degree + 1);
  // Interpolation in z at Chebyshev nodes, solved for monomial coefficients.
  std::vector<double> vandermonde(count * count), nodes(count);
  for (std::size_t i = 0; i < count; ++i) {
    nodes[i] = std::cos(std::numbers::pi * (double(i) + 0.5) / double(count));
    double power = 1.0;
    for (std::size_t d = 0; d < count; ++d) {
      vandermonde[i * count + d] = power;
      power *= nodes[i];
    }
  }
  for (int j = 0; j < w; ++j) {
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i) {
      // T runs over [0, 1] as the node runs over [-1, 1]; e.g. width 5, cell 0, t = 0 samples phi
      // at 2(0 + 0 - 2.5)/5 = -1, the kernel's left edge.
      const double t = (nodes[i] + 1.0) / 2.0;
      values[i] = zef_gridding_phi(kernel, 2.0 * (t + j - w / 2.0) / w);
    }
    const std::vector<double> c = solve(vandermonde, values);
    for (std::size_t d = 0; d < count; ++d) {
      kernel.coefficients[d][std::size_t(2 * j)] = static_cast<float>(c[d]);
      kernel.coefficients[d][std::size_t(2 * j + 1)] = static_cast<float>(c[d]);
    }
  }
  kernel.packed = kernel.coefficients;
  if (3 * w <= 2 * ZEF_GRIDDING_MAX_WIDTH)
    for (std::size_t d = 0; d < count; ++d)
      for (int j = 0; j < w; ++j) kernel.packed[d][std::size_t(2 * w + j)] = kernel.coefficients[d][std::size_t(2 * j)];
  return kernel;
}

double zef_gridding_transform(const GriddingKernel& kernel, std::int64_t m, std::int64_t n) {
  static const Quadrature quadrature = gauss_legendre(64);
  const double half = kernel.width / 2.0;
  double sum = 0.0;
  for (std::size_t i = 0; i < quadrature.nodes.size(); ++i) {
    const double x = half * quadrature.nodes[i];
    sum += quadrature.weights[i] * zef_gridding_phi(kernel, x / half) *
           std::cos(2.0 * std::numbers::pi * x * double(m) / double(n));
  }
  return sum * half;
}

}  // namespace zef
