// The projections of a run from one container file (INPUT_FILE) instead of
// numbered image files.
#pragma once

#include <memory>

#include "formats/source.hpp"
#include "io/status.hpp"
#include "params/parameters.hpp"

namespace zef {

// Opens PARAMETERS.INPUT_FILE (with INPUT_LAYOUT, INPUT_FLATS_FILE and
// INPUT_DARKS_FILE) and makes the parameter set describe it: the projection
// count and image sizes from its datasets (NUM_IMAGE_1 and NUM_IMAGE_2 must
// agree with them or be absent), the background and flat-field corrections
// on when it holds darks and flats. Says in one line what it found. When the
// file gives angles that agree with ANGLE_OFFSET and ANGLE_BETWEEN_PROJECTIONS
// the evenly spaced angles are kept (the source's list is dropped);
// otherwise the source keeps its list and every projection is back-projected
// at its own angle. A file that cannot be used writes one "ERROR: " line,
// sets RETURN_STATUS to 1 and gives null.
std::unique_ptr<ProjectionSource> zef_open_input(ZEF_PARAMETERS& parameters, int& return_status, Status& status);

}  // namespace zef
