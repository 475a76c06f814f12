// The spreading kernel of the gridding reconstruction: the "exponential of
// semicircle" phi(z) = exp(beta (sqrt(1 - z^2) - 1)) on |z| <= 1 (Barnett,
// Magland, af Klinteberg 2019), stretched over WIDTH grid cells, on a grid
// twice as fine as the slice (oversampling 2).
//
// A point at grid position g touches the WIDTH cells i0 .. i0 + WIDTH - 1 with
// i0 = ceil(g - WIDTH/2); cell i0 + j gets phi(2 (i0 + j - g) / WIDTH). With
// t = i0 - g + WIDTH/2 in [0, 1) and z = 2t - 1, the weight of cell j is a
// polynomial in z of degree DEGREE, one per j, fitted at Chebyshev nodes in
// double precision and evaluated in single precision by Horner's rule.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zef {

// Tolerances the parameter file may give; below the smallest, single
// precision cannot follow.
inline constexpr double ZEF_GRIDDING_DEFAULT_TOLERANCE = 1.0e-4;
inline constexpr double ZEF_GRIDDING_SMALLEST_TOLERANCE = 1.0e-6;
inline constexpr double ZEF_GRIDDING_LARGEST_TOLERANCE = 1.0e-1;
inline constexpr int ZEF_GRIDDING_MAX_WIDTH = 8;
inline constexpr int ZEF_GRIDDING_MAX_DEGREE = 11;

struct GriddingKernel {
  int width = 0;       // cells touched by a point, in each direction
  double beta = 0.0;   // the kernel's shape
  int degree = 0;      // of the piecewise polynomials
  // coefficients[d][2j] = coefficients[d][2j+1] = coefficient of z^d of
  // cell j's weight (each twice, for interleaved complex cells); lanes of
  // cells >= WIDTH hold 0.
  std::array<std::array<float, 2 * ZEF_GRIDDING_MAX_WIDTH>, ZEF_GRIDDING_MAX_DEGREE + 1> coefficients{};
  // When 3 WIDTH <= 16: lanes 0 .. 2 WIDTH - 1 as COEFFICIENTS, lane 2 WIDTH + j
  // cell j's coefficient once, so one vector of 16 lanes evaluates a point's
  // weights across the columns and down the rows together.
  std::array<std::array<float, 2 * ZEF_GRIDDING_MAX_WIDTH>, ZEF_GRIDDING_MAX_DEGREE + 1> packed{};
};

// The kernel for TOLERANCE (clamped to the range above): width
// ceil(log10(1/TOLERANCE)) + 1, beta = 2.30 width, degree width + 3.
GriddingKernel zef_gridding_kernel(double tolerance);

// phi at z (0 outside [-1, 1]).
double zef_gridding_phi(const GriddingKernel& kernel, double z);

// The kernel's Fourier transform at output position M of a grid of N cells:
// the integral of phi(2x/WIDTH) cos(2 pi x M / N) over |x| <= WIDTH/2, by
// Gauss-Legendre quadrature in double precision.
double zef_gridding_transform(const GriddingKernel& kernel, std::int64_t m, std::int64_t n);

}  // namespace zef
