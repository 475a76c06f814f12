// Zinger removal: single hot pixels of a projection (scattered X-rays hitting
// the detector) replaced by the median of their neighbourhood.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zef {

// IMAGE holds WIDTH x HEIGHT values, row r starting at element r * STRIDE.
// Every pixel of rows FIRST_ROW .. LAST_ROW (0-based, inclusive) whose value
// exceeds the median M of its 3 x 3 neighbourhood (itself included; cut at
// the image's borders, where the median of an even count is the mean of its
// two middle values) by more than THRESHOLD * |M| is replaced by M. The
// medians are taken from the values before any replacement, so the result
// does not depend on the order of the pixels; rows outside FIRST_ROW ..
// LAST_ROW are read, never written. Returns the number of pixels replaced.
std::int64_t zef_remove_zingers(std::span<float> image, std::int32_t width, std::int32_t height, std::size_t stride,
                                std::int32_t first_row, std::int32_t last_row, float threshold);

}  // namespace zef
