// What fills the padded part of a projection line before the ramp filter.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zef {

enum class Padding {
  zero,  // "ZERO": zeros (the program's original behaviour)
  edge,  // "EDGE": the end values, falling smoothly to zero
};

// The keyword value that names PADDING ("ZERO", "EDGE").
std::string_view zef_padding_name(Padding padding);

// Fills elements NUM_BINS .. size-1 of LINE (0-based), whose first NUM_BINS
// elements hold a projection line; the transform treats LINE as periodic.
// ZERO writes zeros. EDGE splits the padding in two: the first part
// continues the last value of the line, the second (which the period joins
// to the start of the line) continues the first value, each multiplied by a
// half cosine that falls from 1 next to the line to 0 where the two parts
// meet, so that an object that fills the line is not cut off by a jump.
void zef_pad_line(Padding padding, std::int32_t num_bins, std::span<float> line);

}  // namespace zef
