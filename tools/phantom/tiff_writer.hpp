// The phantom's images as TIFF files, for the runs that read TIFF series.
#pragma once

#include <string>
#include <vector>

namespace zef::phantom {

// Writes DIM_1 x DIM_2 PIXELS (dim_1 fastest, row 1 first) to NAME: 16-bit
// unsigned integers in LZW strips of three rows, or with FLOAT_PIXELS 32-bit
// reals in 16 x 16 Deflate tiles. Throws std::runtime_error on failure.
void write_tiff_image(const std::string& name, int dim_1, int dim_2, const std::vector<double>& pixels,
                      bool float_pixels);

}  // namespace zef::phantom
