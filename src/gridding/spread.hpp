// Spreading the points of radial lines onto the oversampled Cartesian grid.
//
// The grid holds interleaved complex single-precision cells, STRIDE cells per
// row. A line's point k (K_FIRST <= k <= K_LAST) lies at grid position
// (X0 + k DX, Y0 + k DY) (column, row; both in double precision) and carries
// VALUES[k - K_FIRST]. Each point adds value * wx(a) * wy(b) to the cell of
// column i0 + a and row j0 + b (a, b < width; i0, j0 and the weights as in
// gridding/kernel.hpp), first value * wy(b) rounded, then the product with
// wx(a), then the sum: every build rounds the same operations the same way
// and gives the same bits. Only rows ROW_FIRST .. ROW_END - 1 are written, so
// threads that own different rows never share a cell, and every cell sums
// its points in the order of the calls and, within a call, in the order
// k_first, k_first + 8, k_first + 16, ..., then k_first + 1, k_first + 9, ...
// and so on up to k_first + 7.
//
// The caller keeps every touched cell inside the grid: columns i0 .. i0 +
// width - 1 and, for the vector builds, up to 8 cells after i0.
#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <string_view>

#include "gridding/kernel.hpp"

namespace zef {

struct SpreadLine {
  std::span<const std::complex<float>> values;
  std::int64_t k_first = 0;
  std::int64_t k_last = -1;
  double x0 = 0.0, dx = 0.0, y0 = 0.0, dy = 0.0;
};

// GRID may hold only some rows: its first row is grid row ROW_BASE.
void zef_spread_line(const GriddingKernel& kernel, const SpreadLine& line, std::int64_t row_first,
                     std::int64_t row_end, std::span<std::complex<float>> grid, std::int64_t stride,
                     std::int64_t row_base = 0);

// The spreading loop exists in three builds: AVX-512 and AVX2, used when the
// processor has them, and a portable one, all giving the same bits. The
// choice is process-wide; tests use it to run every build the machine can.
enum class SpreadBuild { automatic, portable, avx2, avx512 };

// Chooses BUILD; false, and the choice left as it was, when the processor
// cannot run it.
bool zef_spread_use(SpreadBuild build);
SpreadBuild zef_spread_build();
std::string_view zef_spread_build_name(SpreadBuild build);

}  // namespace zef
