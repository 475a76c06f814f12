// Projections from one multi-page TIFF file, a page per projection in scan
// order, with flats and darks from multi-page TIFF files of their own. The
// files give no angles: the parameter file's ANGLE_OFFSET and
// ANGLE_BETWEEN_PROJECTIONS apply.
#pragma once

#include <memory>
#include <string>

#include "formats/source.hpp"

namespace zef {

// Opens the stack FILE with the flats of FLATS_FILE and the darks of
// DARKS_FILE (each "" for none). Every page of the three files has the size
// of the first projection. Null with ERROR (one line, "ERROR: " first, naming
// the file) otherwise.
std::unique_ptr<ProjectionSource> zef_open_tiff_stack(const std::string& file, const std::string& flats_file,
                                                      const std::string& darks_file, std::string& error);

}  // namespace zef
