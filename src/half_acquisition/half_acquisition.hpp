// Half acquisition: a scan over 360 degrees with the rotation axis near one
// end of the detector line. Each projection and the one taken 180 degrees
// later see the two halves of the slice; mirrored about the axis, the later
// one continues the earlier one beyond the axis, and the two joined make one
// line of about twice the width, centred on the axis.
//
// Geometry (the program's convention: bin k covers [k-1, k], the axis lies
// at detector position A). Relative to the axis, projection i covers
// u in [-A, W - A] and projection i + M (M = projections per 180 degrees),
// mirrored, covers [A - W, A]; they overlap over [-min(A, W-A), min(A, W-A)].
// The joined line holds W + E bins, E = ceil(|W - 2A|), added before the
// first bin when the axis lies in the first half of the line (its axis then
// lies at A + E) and after the last bin otherwise (axis at A). Its bins
// within the original line are the original bins of projection i; the
// mirrored projection is sampled by linear interpolation (exactly on its bins
// when 2A is a whole number). Across the overlap the two are blended
// linearly, each weighing 1 at the end where it continues alone and 0 at the
// other end.
//
// The joined sinogram has M lines (the first half turn: projection i joined
// with projection i + M) and is reconstructed as a scan over 180 degrees of
// lines of W + E bins with the axis at the joined position.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zef {

struct HalfAcquisition {
  std::int32_t num_bins = 0;         // W
  std::int32_t num_projections = 0;  // of the whole turn
  std::int32_t half_turn = 0;        // M: lines of the joined sinogram
  std::int32_t extra_bins = 0;       // E
  bool extra_before = false;         // E bins before the first bin (axis in the first half)
  double axis = 0.0;                 // A
  double overlap = 0.0;              // 2 min(A, W - A) - 1: the bins both projections cover
  std::int32_t joined_bins() const { return num_bins + extra_bins; }
  // The joined line's axis: A + E or A.
  double joined_axis() const { return extra_before ? axis + extra_bins : axis; }
};

// The geometry for lines of NUM_BINS, NUM_PROJECTIONS projections ANGLE_STEP
// (radians) apart and the axis at AXIS. Returns an empty string, or one line
// saying why such a scan cannot be joined: less than 360 degrees, an axis
// outside the line or too near its end for any overlap.
std::string zef_half_acquisition_plan(std::int32_t num_bins, std::int32_t num_projections, double angle_step,
                                      double axis, HalfAcquisition& plan);

// Joins SINOGRAM (NUM_PROJECTIONS lines of NUM_BINS values) into JOINED
// (HALF_TURN lines of joined_bins() values), every value multiplied by SCALE.
// (The sinogram creation scales its lines for a set of NUM_PROJECTIONS over
// 180 degrees; the reconstruction of the joined lines needs NUM_PROJECTIONS /
// HALF_TURN, about 2, to give the same attenuation.)
void zef_join_half_acquisition(const HalfAcquisition& plan, std::span<const float> sinogram,
                               std::span<float> joined, double scale = 1.0);

}  // namespace zef
