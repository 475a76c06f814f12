// The reconstruction run: from a parameter set to a volume on disc.
#pragma once

#include <cstdint>

#include "io/status.hpp"
#include "params/parameters.hpp"

namespace zef {

// How a run splits its slices into passes under the sinogram budget.
struct PassPlan {
  std::int64_t slices_per_budget = 0;  // whole sinograms in the budget, rounded up to even
  std::int32_t num_passes = 0;
  std::int32_t slices_per_pass = 0;
};

// The passes for NUM_Z slices of NUM_BINS x NUM_PROJECTIONS sinograms within
// SINOGRAM_MEGABYTES (all positive, the budget holding at least one sinogram).
PassPlan zef_plan_passes(std::int32_t sinogram_megabytes, std::int32_t num_projections, std::int32_t num_bins,
                         std::int32_t num_z, bool two_slices);

// Reconstructs the volume that PARAMETERS describe (already checked by
// zef_check_parameters). The six voxel fields are in/out: the run exchanges
// the first and third directions when the rotation axis is not vertical.
void ZEF_RECONSTRUCTION(ZEF_PARAMETERS& parameters, Status& status);

}  // namespace zef
