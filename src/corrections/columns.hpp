// Helpers of the ring methods: filtering the columns of a row-major matrix
// along its rows, and the two-dimensional wavelet transform.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace zef::detail {

// Filters every column of DATA (ROWS x COLS, element r * COLS + c) along the
// rows with a real, even frequency response: the column is extended by its
// mirror image to period 2 ROWS (a cosine transform of the column),
// coefficient k multiplied by RESPONSE(k / 2) (k / 2 cycles per column
// length), transformed back. Each column is filtered on its own in double
// precision, columns 16j .. 16j + 15 always in one transform call, so the
// result depends on the data alone.
void zef_filter_columns(std::span<float> data, std::int32_t rows, std::int32_t cols,
                        const std::function<double(double)>& response);

// One level of the orthonormal Daubechies wavelet with two vanishing moments
// (four taps), periodic at the ends, over the top-left ROWS x COLS block of
// DATA (row stride STRIDE; ROWS and COLS even): afterwards the block holds
// the approximation in its top-left quarter, the details that vary across
// the columns (low-pass down the rows) in the top-right quarter, those that
// vary down the rows in the bottom-left, the diagonal ones in the
// bottom-right. zef_wavelet_inverse undoes it to rounding.
void zef_wavelet_forward(std::span<double> data, std::size_t stride, std::size_t rows, std::size_t cols);
void zef_wavelet_inverse(std::span<double> data, std::size_t stride, std::size_t rows, std::size_t cols);

}  // namespace zef::detail
