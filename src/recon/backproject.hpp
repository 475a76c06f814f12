// The back-projection kernels: they add filtered sinogram lines into
// reconstructed slices, over the reconstructable disc only.
//
// Geometry shared by all four kernels. Column x and row y of a slice stand for
// the absolute voxels X = START_VOXEL_1 + x - 1 and Y = START_VOXEL_2 + y - 1,
// centred at X - 0.5 and Y - 0.5 in detector pixels; line element k covers the
// detector interval [k-1, k]. The rotation axis projects to A =
// ROTATION_AXIS_POSITION and passes through (A, A) of the slice plane.
// Projection i (1-based) is taken at theta_i = START_ANGLE + (i-1) steps of
// ANGLE_STEP (radians), summed one step at a time in double precision. For
// theta_i, c = cos and s = sin, the first voxel of a row projects to
//   P = A + (X - A - 0.5) c - (Y - A - 0.5) s
// and each following voxel of the row to the previous P plus c (a running sum
// in double precision, never recomputed).
//
// Every kernel first sets all NUM_X * NUM_Y elements of its slices to 0.0,
// then, for each projection, each row y = Y_START..Y_END with
// X_STARTS(y) <= X_ENDS(y) and each column x of that range:
//   linear:  k = trunc(P + 0.50001), f = P - k + 0.5,
//            slice(x, y) = slice(x, y) + (1 - f) line(k) + f line(k + 1)
//   nearest: k = trunc(P + 1), slice(x, y) = slice(x, y) + line(k)
// with 0.50001 the 32-bit real 0.5000100 and each update evaluated in double
// precision and rounded to 32 bits once. Each voxel sums its samples in
// projection order.
//
// Spans hold whole arrays; element e (1-based) of a design array is span[e-1]:
// SINOGRAM line i is span[(i-1)*NUM_BINS .. i*NUM_BINS - 1], SLICE(x, y) is
// span[(y-1)*NUM_X + x - 1], X_STARTS(y) and X_ENDS(y) are span[y-1].
//
// The kernels do not check their arguments: the limits from
// ZEF_CALCULATE_LIMITS keep every voxel inside them projecting within
// [0.501, NUM_BINS - 0.501], which keeps every index in range. On a bad entry
// status a kernel records its position text and returns untouched.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "io/status.hpp"

namespace zef {

// Linear interpolation, two slices in one sweep: both sinograms are sampled
// with the same k and f, each into its own slice.
void ZEF_BACKPROJECT_LINEAR(std::int32_t num_bins, std::int32_t num_projections, std::int32_t start_voxel_1,
                            std::int32_t start_voxel_2, std::int32_t num_x, std::int32_t num_y, std::int32_t y_start,
                            std::int32_t y_end, std::span<const std::int32_t> x_starts,
                            std::span<const std::int32_t> x_ends, float start_angle, float angle_step,
                            float rotation_axis_position, std::span<const float> sinogram_1,
                            std::span<const float> sinogram_2, std::span<float> slice_1, std::span<float> slice_2,
                            Status& status);

// Nearest-element sampling, two slices in one sweep.
void ZEF_BACKPROJECT_NEAREST(std::int32_t num_bins, std::int32_t num_projections, std::int32_t start_voxel_1,
                             std::int32_t start_voxel_2, std::int32_t num_x, std::int32_t num_y, std::int32_t y_start,
                             std::int32_t y_end, std::span<const std::int32_t> x_starts,
                             std::span<const std::int32_t> x_ends, float start_angle, float angle_step,
                             float rotation_axis_position, std::span<const float> sinogram_1,
                             std::span<const float> sinogram_2, std::span<float> slice_1, std::span<float> slice_2,
                             Status& status);

// Linear interpolation, one slice.
void ZEF_BACKPROJECT_1LINEAR(std::int32_t num_bins, std::int32_t num_projections, std::int32_t start_voxel_1,
                             std::int32_t start_voxel_2, std::int32_t num_x, std::int32_t num_y, std::int32_t y_start,
                             std::int32_t y_end, std::span<const std::int32_t> x_starts,
                             std::span<const std::int32_t> x_ends, float start_angle, float angle_step,
                             float rotation_axis_position, std::span<const float> sinogram, std::span<float> slice,
                             Status& status);

// Nearest-element sampling, one slice.
void ZEF_BACKPROJECT_1NEAREST(std::int32_t num_bins, std::int32_t num_projections, std::int32_t start_voxel_1,
                              std::int32_t start_voxel_2, std::int32_t num_x, std::int32_t num_y, std::int32_t y_start,
                              std::int32_t y_end, std::span<const std::int32_t> x_starts,
                              std::span<const std::int32_t> x_ends, float start_angle, float angle_step,
                              float rotation_axis_position, std::span<const float> sinogram, std::span<float> slice,
                              Status& status);

// The voxel loops exist in three builds: AVX-512 and AVX2, used when the
// processor has them, and a portable one. All give bit-identical slices. The
// choice is process-wide; tests use it to run every build the machine can.
enum class BackprojectBuild {
  automatic,  // the best the processor runs (the default)
  portable,
  avx2,
  avx512,     // AVX-512 F, DQ, BW and VL
};

// Chooses BUILD; false, and the choice left as it was, when the processor
// cannot run it.
bool zef_backproject_use(BackprojectBuild build);

// The build the kernels run now (never automatic).
BackprojectBuild zef_backproject_build();

// "portable", "avx2", "avx512" or "automatic".
std::string_view zef_backproject_build_name(BackprojectBuild build);

// Four slices in one sweep, for the reconstruction of four slices at a time:
// the linear (LINEAR) or nearest kernel with the arguments of the two-slice
// kernels and four sinograms into four slices, each slice exactly as a kernel
// call of its own gives it. No status: the caller applies the entry rule.
void zef_backproject_four(bool linear, std::int32_t num_bins, std::int32_t num_projections,
                          std::int32_t start_voxel_1, std::int32_t start_voxel_2, std::int32_t num_x,
                          std::int32_t num_y, std::int32_t y_start, std::int32_t y_end,
                          std::span<const std::int32_t> x_starts, std::span<const std::int32_t> x_ends,
                          float start_angle, float angle_step, float rotation_axis_position,
                          const std::array<std::span<const float>, 4>& sinograms,
                          const std::array<std::span<float>, 4>& slices);

// The kernels share the rows of their slices among zef_threads() threads
// (recon/threads.hpp); the slices do not depend on the number of threads.

}  // namespace zef
