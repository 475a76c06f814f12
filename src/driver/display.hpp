// The display during the run: the first sinogram of every pass and every
// twentieth slice as false-colour images, in the graphics window or, with the
// -PNG option, as PNG files named by what they show (sinogram_pass_01.png,
// slice_00005.png); with -PS also as pages of a PostScript file.
#pragma once

#include <cstdint>
#include <span>

#include "io/status.hpp"

namespace zef {

// Opens the graphics system with colour table 4 in 200 levels and sets the
// reconstruction's display hooks. Called only for a parameter file that
// was accepted: a refused one creates nothing.
void zef_display_open(Status& status);
// Removes the hooks and closes the graphics system; after a failure the
// unfinished PostScript file is removed.
void zef_display_close(Status& status);

// The sinogram of a pass's first slice: the line "Displaying sinogram" on
// standard output, the image titled "First Sinogram of pass", an update.
void zef_display_sinogram(std::int32_t slice, std::int32_t num_bins, std::int32_t num_projections,
                          std::span<const float> sinogram, Status& status);
// A reconstructed slice, titled "Slice" and its number, and an update.
void zef_display_slice(std::int32_t slice, std::int32_t num_x, std::int32_t num_y, std::span<const float> values,
                       Status& status);

}  // namespace zef
