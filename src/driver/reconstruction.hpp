// The reconstruction run: from a parameter set to a volume on disc.
#pragma once

#include "io/status.hpp"
#include "params/parameters.hpp"

namespace zef {

// Reconstructs the volume that PARAMETERS describe. The six voxel fields are
// in/out: the run exchanges the first and third directions when the rotation
// axis is not vertical.
void ZEF_RECONSTRUCTION(ZEF_PARAMETERS& parameters, Status& status);

}  // namespace zef
