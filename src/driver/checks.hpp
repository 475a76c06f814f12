// Parameters that would leave the run undefined are refused before anything
// is allocated or written.
#pragma once

#include "io/status.hpp"
#include "params/parameters.hpp"

namespace zef {

// Writes one "ERROR: " line, naming the keyword and its value, for every
// problem of PARAMETERS (as read from the file, before the run exchanges any
// voxel directions) and sets RETURN_STATUS to 1 when there is one.
void zef_check_parameters(const ZEF_PARAMETERS& parameters, int& return_status, Status& status);

}  // namespace zef
