// Filtering the sinogram(s) of one or two slices with the ramp filter and
// back-projecting them: through a kernel (linear or nearest interpolation) or
// through a line oversampled F times.
//
// Every routine takes the same head of 18 arguments: NUM_BINS,
// NUM_PROJECTIONS, OVERSAMPLING_FACTOR, START_VOXEL_1, START_VOXEL_2, NUM_X,
// NUM_Y, Y_START, Y_END, X_STARTS, X_ENDS, the start angle and the angle step
// (radians), ROTATION_AXIS_POSITION, the length of TWIDDLES (2*FFT_LENGTH),
// TWIDDLES, FFT_LENGTH and FILTER (packed-spectrum layout). WORK lines hold
// FFT_LENGTH reals, OVERSAMPLED lines NUM_BINS*OVERSAMPLING_FACTOR reals.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "corrections/padding.hpp"
#include "io/status.hpp"

namespace zef {

// Every routine pads the lines to FFT_LENGTH as PADDING says (zeros unless
// told otherwise, corrections/padding.hpp).
//
// Filters line 1..NUM_BINS of LINE into WORK (padded to FFT_LENGTH,
// transformed, multiplied by FILTER and transformed back): elements
// 1..NUM_BINS of WORK are the filtered line.
void zef_filter_line(std::int32_t num_bins, std::int32_t twiddle_length, std::span<const float> twiddles,
                     std::int32_t fft_length, std::span<const float> filter, std::span<const float> line,
                     std::span<float> work, Status& status, Padding padding = Padding::zero);

// V(1..NUM_BINS) on a grid FACTOR times finer: element (j-1)*F+1 is V(j), the
// F-1 following ones interpolate linearly towards V(j+1); the last F elements
// hold V(NUM_BINS).
void zef_oversample_line(std::int32_t num_bins, std::int32_t factor, std::span<const float> line,
                         std::span<float> oversampled);

// Two slices: filters every line of both sinograms in place, then
// back-projects with the linear kernel (OVERSAMPLING_FACTOR 0) or the nearest
// kernel (1); any other factor back-projects nothing.
void ZEF_RECON_SLICE(std::int32_t num_bins, std::int32_t num_projections, std::int32_t oversampling_factor,
                     std::int32_t start_voxel_1, std::int32_t start_voxel_2, std::int32_t num_x,
                     std::int32_t num_y, std::int32_t y_start, std::int32_t y_end,
                     std::span<const std::int32_t> x_starts, std::span<const std::int32_t> x_ends,
                     float start_angle, float angle_step, float rotation_axis_position,
                     std::int32_t twiddle_length, std::span<const float> twiddles, std::int32_t fft_length,
                     std::span<const float> filter, std::span<float> sinogram_1, std::span<float> sinogram_2,
                     std::span<float> slice_1, std::span<float> slice_2, std::span<float> work,
                     std::span<float> work_2, Status& status, Padding padding = Padding::zero);

// One slice: as ZEF_RECON_SLICE.
void ZEF_RECON_1SLICE(std::int32_t num_bins, std::int32_t num_projections, std::int32_t oversampling_factor,
                      std::int32_t start_voxel_1, std::int32_t start_voxel_2, std::int32_t num_x,
                      std::int32_t num_y, std::int32_t y_start, std::int32_t y_end,
                      std::span<const std::int32_t> x_starts, std::span<const std::int32_t> x_ends,
                      float start_angle, float angle_step, float rotation_axis_position,
                      std::int32_t twiddle_length, std::span<const float> twiddles, std::int32_t fft_length,
                      std::span<const float> filter, std::span<float> sinogram, std::span<float> slice,
                      std::span<float> work, Status& status, Padding padding = Padding::zero);

// Four slices at a time, for the slice loop of a pass (no position text of its
// own, nothing done on a bad entry status): filters every line of the four
// sinograms in place, then back-projects with the linear kernel
// (OVERSAMPLING_FACTOR 0) or the nearest kernel (1), each slice exactly as
// ZEF_RECON_SLICE or ZEF_RECON_1SLICE makes it.
void zef_recon_four_slices(std::int32_t num_bins, std::int32_t num_projections, std::int32_t oversampling_factor,
                           std::int32_t start_voxel_1, std::int32_t start_voxel_2, std::int32_t num_x,
                           std::int32_t num_y, std::int32_t y_start, std::int32_t y_end,
                           std::span<const std::int32_t> x_starts, std::span<const std::int32_t> x_ends,
                           float start_angle, float angle_step, float rotation_axis_position,
                           std::int32_t twiddle_length, std::span<const float> twiddles, std::int32_t fft_length,
                           std::span<const float> filter, const std::array<std::span<float>, 4>& sinograms,
                           const std::array<std::span<float>, 4>& slices, const std::array<std::span<float>, 4>& works,
                           Status& status, Padding padding = Padding::zero);

// Two slices through oversampled lines (OVERSAMPLING_FACTOR >= 2); the
// sinograms are left unchanged and the slices zeroed first.
void ZEF_RECON_OVER(std::int32_t num_bins, std::int32_t num_projections, std::int32_t oversampling_factor,
                    std::int32_t start_voxel_1, std::int32_t start_voxel_2, std::int32_t num_x,
                    std::int32_t num_y, std::int32_t y_start, std::int32_t y_end,
                    std::span<const std::int32_t> x_starts, std::span<const std::int32_t> x_ends,
                    float start_angle, float angle_step, float rotation_axis_position,
                    std::int32_t twiddle_length, std::span<const float> twiddles, std::int32_t fft_length,
                    std::span<const float> filter, std::span<const float> sinogram_1,
                    std::span<const float> sinogram_2, std::span<float> slice_1, std::span<float> slice_2,
                    std::span<float> oversampled, std::span<float> oversampled_2, std::span<float> work,
                    std::span<float> work_2, Status& status, Padding padding = Padding::zero);

// One slice through an oversampled line.
void ZEF_RECON_1OVER(std::int32_t num_bins, std::int32_t num_projections, std::int32_t oversampling_factor,
                     std::int32_t start_voxel_1, std::int32_t start_voxel_2, std::int32_t num_x,
                     std::int32_t num_y, std::int32_t y_start, std::int32_t y_end,
                     std::span<const std::int32_t> x_starts, std::span<const std::int32_t> x_ends,
                     float start_angle, float angle_step, float rotation_axis_position,
                     std::int32_t twiddle_length, std::span<const float> twiddles, std::int32_t fft_length,
                     std::span<const float> filter, std::span<const float> sinogram, std::span<float> slice,
                     std::span<float> oversampled, std::span<float> work, Status& status, Padding padding = Padding::zero);

}  // namespace zef
