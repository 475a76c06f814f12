// Sinogram creation: one pass over every projection of the series, corrected
// for background and flat field, its lines gathered into the sinograms of the
// pass's slices.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "io/status.hpp"
#include "params/parameters.hpp"

namespace zef {

// Corrected values at or below this (or not finite) are raised to it before
// the logarithm, so that one dead pixel cannot turn a sinogram line infinite.
inline constexpr float ZEF_LOG_FLOOR = 1.0e-6f;

// -ln(VALUE) * SCALE, as a pass takes the logarithm: VALUE at or below
// ZEF_LOG_FLOOR, or not finite, is raised to the floor first (RAISED is then
// set; it is never cleared).
inline float zef_minus_log(float value, float scale, bool& raised) {
  if (!(value > ZEF_LOG_FLOOR) || !std::isfinite(value)) {
    value = ZEF_LOG_FLOOR;
    raised = true;
  }
  return static_cast<float>(-std::log(double(value)) * double(scale));
}

// The factor by which a pass multiplies its corrected (and logarithmic)
// values, so that the volume comes out in cm^-1: 0.01 (pi/2) / (PIXEL_SIZE
// NUM_PROJECTIONS), PIXEL_SIZE in metres, rounded to single precision.
float zef_sinogram_scale(double pixel_size, std::int32_t num_projections);

// One row of a flat field prepared as a pass uses it: BACKGROUND (when not
// empty, at least as long) subtracted, every value then raised to at least
// 0.1.
void zef_prepare_flat(std::span<float> flat, std::span<const float> background);

// One row of a projection corrected as a pass does it with a fixed flat
// field: BACKGROUND subtracted, then divided by the prepared FLAT; either may
// be empty (not applied), otherwise at least as long as VALUES.
void zef_correct_row(std::span<float> values, std::span<const float> background, std::span<const float> flat);

// The name of the sinogram file of SLICE: "sino_" + the number with at least
// four digits (leading zeros) + ".bin".
std::string zef_sinogram_file_name(std::int32_t slice);

// Reads every projection of PARAMETERS' series (and the background and flat
// fields), corrects it and stores, for slices FIRST_SLICE..LAST_SLICE, the
// slice's line of projection p as line p of the slice's sinogram:
// SINOGRAMS(b, p, s), NUM_BINS x NUM_PROJECTIONS x (slices), s = 1 for
// FIRST_SLICE. XMAXDAT x YMAXDAT are the dimensions of the image buffers
// BACKGROUND, FLAT_FIELD, FLAT_FIELD_2 (empty when not used) and PROJECTION.
// Writes the sinogram files when OUTPUT_SINOGRAMS. A background or flat field
// that cannot be read stops the program; a projection that cannot be read
// leaves a line of zeros.
//
// The projections are shared among zef_threads() threads (recon/threads.hpp),
// each reading into an image buffer of its own (PROJECTION for this thread)
// and writing only the lines of its projections; the console lines, the
// status and its position come out in projection order, as on one thread.
// When the loop ends early on a bad status, lines of later projections may
// already have been filled by other threads.
// The image buffers of a pass of up to SLICES slices, XMAXDAT x YMAXDAT
// elements each as ZEF_CREATE_SINOGRAMS reads them: with a row (column) more
// on either side of the slices when zinger removal needs the neighbours, and
// the background and flat fields only when P corrects with them. A failed
// allocation stops the program.
struct PassImages {
  std::int32_t xmaxdat = 0;
  std::int32_t ymaxdat = 0;
  std::vector<float> projection, background, flat_field, flat_field_2;
};
PassImages zef_pass_images(const ZEF_PARAMETERS& p, std::int32_t num_bins, std::int32_t slices);

void ZEF_CREATE_SINOGRAMS(bool display_graphics, std::int32_t first_slice, std::int32_t last_slice,
                          std::int32_t xmaxdat, std::int32_t ymaxdat, const ZEF_PARAMETERS& parameters,
                          std::int32_t num_bins, std::int32_t num_projections,
                          std::span<float> background, std::span<float> flat_field,
                          std::span<float> flat_field_2, std::span<float> projection,
                          std::span<float> sinograms, Status& status);

}  // namespace zef
