// Places where the reconstruction lets the program around it look on: the
// display of sinograms and slices, and a progress report. The library does
// nothing there by itself; the program sets what it needs before a run.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "io/status.hpp"

namespace zef {

struct ReconHooks {
  // The sinogram of a pass's first slice, NUM_BINS x NUM_PROJECTIONS.
  std::function<void(std::int32_t slice, std::int32_t num_bins, std::int32_t num_projections,
                     std::span<const float> sinogram, Status& status)>
      show_sinogram;
  // A reconstructed slice, NUM_X x NUM_Y.
  std::function<void(std::int32_t slice, std::int32_t num_x, std::int32_t num_y,
                     std::span<const float> values, Status& status)>
      show_slice;
  // One more projection of the current pass read (or given up).
  std::function<void()> projection_done;
  // SLICES more slices reconstructed.
  std::function<void(std::int32_t slices)> slices_done;
  // When set, ZEF_RECON_SLICES hands every reconstructed slice (NUM_X x
  // NUM_Y, in slice order, on the calling thread) to it instead of writing it
  // as a record of the volume. It may throw to end the reconstruction there.
  std::function<void(std::int32_t slice, std::span<const float> values)> take_slice;
};

// The hooks in force; all empty until the program sets them.
ReconHooks& zef_recon_hooks();

}  // namespace zef
