#include "recon/filtering.hpp"

#include <algorithm>
#include <cmath>

#include "recon/backproject.hpp"
#include "recon/fourier.hpp"

namespace zef {
namespace {

constexpr int NATURAL_ORDER = -1;

// Filters line I (from 1) of SINOGRAM into WORK.
void filter_projection(std::int32_t num_bins, std::int32_t i, std::int32_t twiddle_length,
                       std::span<const float> twiddles, std::int32_t fft_length,
                       std::span<const float> filter, std::span<const float> sinogram,
                       std::span<float> work, Status& status) {
  const auto line = sinogram.subspan(std::size_t(i - 1) * std::size_t(num_bins), std::size_t(num_bins));
  zef_filter_line(num_bins, twiddle_length, twiddles, fft_length, filter, line, work, status);
}

// Copies the filtered elements of WORK back over line I of SINOGRAM.
void copy_back(std::int32_t num_bins, std::int32_t i, std::span<const float> work, std::span<float> sinogram) {
  std::copy_n(work.begin(), num_bins,
              sinogram.begin() + std::ptrdiff_t(std::size_t(i - 1) * std::size_t(num_bins)));
}

// Adds the oversampled lines to the slices over the disc, for the angle THETA.
// LINES and SLICES hold one or two entries.
template <int N>
void accumulate_oversampled(std::int32_t factor, std::int32_t start_voxel_1, std::int32_t start_voxel_2,
                            std::int32_t num_x, std::int32_t y_start, std::int32_t y_end,
                            std::span<const std::int32_t> x_starts, std::span<const std::int32_t> x_ends,
                            float theta, float rotation_axis_position, const float* const (&lines)[N],
                            float* const (&slices)[N]) {
  const double c = std::cos(double(theta));
  const double s = std::sin(double(theta));
  const double a = rotation_axis_position;
  const double f = factor;
  const double step = f * c;
  const double start_offset = double(0.99999f);
  for (std::int32_t y = y_start; y <= y_end; ++y) {
    const std::int32_t x0 = x_starts[std::size_t(y - 1)];
    const std::int32_t x1 = x_ends[std::size_t(y - 1)];
    if (x1 < x0) continue;
    const double big_x = double(start_voxel_1) + double(x0) - 1.0;
    const double big_y = double(start_voxel_2) + double(y) - 1.0;
    const double p = a + (big_x - a - 0.5) * c - (big_y - a - 0.5) * s;
    double q = f * (p - 0.5) + start_offset;
    const std::size_t row = std::size_t(y - 1) * std::size_t(num_x);
    float* out[N];
    for (int n = 0; n < N; ++n) out[n] = slices[n] + row;
    std::int32_t x = x0 - 1;
    const std::int32_t last = x1 - 1;
    // One truncation, one load and one addition per slice and voxel; eight
    // voxels at a time.
    for (; x + 7 <= last; x += 8) {
      std::int32_t k[8];
      for (int u = 0; u < 8; ++u) {
        k[u] = static_cast<std::int32_t>(q) - 1;
        q += step;
      }
      for (int n = 0; n < N; ++n)
        for (int u = 0; u < 8; ++u) out[n][x + u] += lines[n][k[u]];
    }
    for (; x <= last; ++x) {
      const std::int32_t k = static_cast<std::int32_t>(q) - 1;
      for (int n = 0; n < N; ++n) out[n][x] += lines[n][k];
      q += step;
    }
  }
}

}  // namespace

void zef_filter_line(std::int32_t num_bins, std::int32_t twiddle_length, std::span<const float> twiddles,
                     std::int32_t fft_length, std::span<const float> filter, std::span<const float> line,
                     std::span<float> work, Status& status) {
  if (status != STATUS_GOOD) return;
  std::copy_n(line.begin(), num_bins, work.begin());
  std::fill(work.begin() + num_bins, work.begin() + fft_length, 0.0f);
  ZEF_FFA8(fft_length, fft_length, twiddle_length, twiddles, NATURAL_ORDER, work, status);
  if (status != STATUS_GOOD) return;
  work[0] *= filter[0];
  work[1] *= filter[1];
  for (std::int32_t k = 2; k < fft_length; k += 2) {
    work[std::size_t(k)] *= filter[std::size_t(k)];
    work[std::size_t(k) + 1] *= filter[std::size_t(k)];
  }
  ZEF_FFS8(fft_length, fft_length, twiddle_length, twiddles, NATURAL_ORDER, work, status);
}

void zef_oversample_line(std::int32_t num_bins, std::int32_t factor, std::span<const float> line,
                         std::span<float> oversampled) {
  const float w = 1.0f / float(factor);
  for (std::int32_t j = 0; j + 1 < num_bins; ++j) {
    float* out = oversampled.data() + std::size_t(j) * std::size_t(factor);
    const double v0 = line[std::size_t(j)];
    const double v1 = line[std::size_t(j) + 1];
    out[0] = line[std::size_t(j)];
    for (std::int32_t m = 1; m < factor; ++m)
      out[m] = static_cast<float>(double(w) * (v0 * double(factor - m) + v1 * double(m)));
  }
  if (num_bins >= 1)
    std::fill_n(oversampled.begin() + std::ptrdiff_t(std::size_t(num_bins - 1) * std::size_t(factor)),
                factor, line[std::size_t(num_bins) - 1]);
}

void ZEF_RECON_SLICE(std::int32_t num_bins, std::int32_t num_projections, std::int32_t oversampling_factor,
                     std::int32_t start_voxel_1, std::int32_t start_voxel_2, std::int32_t num_x,
                     std::int32_t num_y, std::int32_t y_start, std::int32_t y_end,
                     std::span<const std::int32_t> x_starts, std::span<const std::int32_t> x_ends,
                     float start_angle, float angle_step, float rotation_axis_position,
                     std::int32_t twiddle_length, std::span<const float> twiddles, std::int32_t fft_length,
                     std::span<const float> filter, std::span<float> sinogram_1, std::span<float> sinogram_2,
                     std::span<float> slice_1, std::span<float> slice_2, std::span<float> work,
                     std::span<float> work_2, Status& status) {
  if (!st_enter(status, "Subroutine ZEF_RECON_SLICE V0.7")) return;
  for (std::int32_t i = 1; i <= num_projections; ++i) {
    filter_projection(num_bins, i, twiddle_length, twiddles, fft_length, filter, sinogram_1, work, status);
    filter_projection(num_bins, i, twiddle_length, twiddles, fft_length, filter, sinogram_2, work_2, status);
    if (status != STATUS_GOOD) return;
    copy_back(num_bins, i, work, sinogram_1);
    copy_back(num_bins, i, work_2, sinogram_2);
  }
  if (oversampling_factor == 0)
    ZEF_BACKPROJECT_LINEAR(num_bins, num_projections, start_voxel_1, start_voxel_2, num_x, num_y, y_start,
                           y_end, x_starts, x_ends, start_angle, angle_step, rotation_axis_position,
                           sinogram_1, sinogram_2, slice_1, slice_2, status);
  else if (oversampling_factor == 1)
    ZEF_BACKPROJECT_NEAREST(num_bins, num_projections, start_voxel_1, start_voxel_2, num_x, num_y, y_start,
                            y_end, x_starts, x_ends, start_angle, angle_step, rotation_axis_position,
                            sinogram_1, sinogram_2, slice_1, slice_2, status);
}

void ZEF_RECON_1SLICE(std::int32_t num_bins, std::int32_t num_projections, std::int32_t oversampling_factor,
                      std::int32_t start_voxel_1, std::int32_t start_voxel_2, std::int32_t num_x,
                      std::int32_t num_y, std::int32_t y_start, std::int32_t y_end,
                      std::span<const std::int32_t> x_starts, std::span<const std::int32_t> x_ends,
                      float start_angle, float angle_step, float rotation_axis_position,
                      std::int32_t twiddle_length, std::span<const float> twiddles, std::int32_t fft_length,
                      std::span<const float> filter, std::span<float> sinogram, std::span<float> slice,
                      std::span<float> work, Status& status) {
  if (!st_enter(status, "Subroutine ZEF_RECON_1SLICE V0.1")) return;
  for (std::int32_t i = 1; i <= num_projections; ++i) {
    filter_projection(num_bins, i, twiddle_length, twiddles, fft_length, filter, sinogram, work, status);
    if (status != STATUS_GOOD) return;
    copy_back(num_bins, i, work, sinogram);
  }
  if (oversampling_factor == 0)
    ZEF_BACKPROJECT_1LINEAR(num_bins, num_projections, start_voxel_1, start_voxel_2, num_x, num_y, y_start,
                            y_end, x_starts, x_ends, start_angle, angle_step, rotation_axis_position,
                            sinogram, slice, status);
  else if (oversampling_factor == 1)
    ZEF_BACKPROJECT_1NEAREST(num_bins, num_projections, start_voxel_1, start_voxel_2, num_x, num_y, y_start,
                             y_end, x_starts, x_ends, start_angle, angle_step, rotation_axis_position,
                             sinogram, slice, status);
}

void ZEF_RECON_OVER(std::int32_t num_bins, std::int32_t num_projections, std::int32_t oversampling_factor,
                    std::int32_t start_voxel_1, std::int32_t start_voxel_2, std::int32_t num_x,
                    std::int32_t num_y, std::int32_t y_start, std::int32_t y_end,
                    std::span<const std::int32_t> x_starts, std::span<const std::int32_t> x_ends,
                    float start_angle, float angle_step, float rotation_axis_position,
                    std::int32_t twiddle_length, std::span<const float> twiddles, std::int32_t fft_length,
                    std::span<const float> filter, std::span<const float> sinogram_1,
                    std::span<const float> sinogram_2, std::span<float> slice_1, std::span<float> slice_2,
                    std::span<float> oversampled, std::span<float> oversampled_2, std::span<float> work,
                    std::span<float> work_2, Status& status) {
  if (!st_enter(status, "Subroutine ZEF_RECON_OVER V0.6")) return;
  const std::size_t voxels = std::size_t(num_x) * std::size_t(num_y);
  std::fill_n(slice_1.begin(), voxels, 0.0f);
  std::fill_n(slice_2.begin(), voxels, 0.0f);
  float theta = start_angle;
  const float* const lines[2] = {oversampled.data(), oversampled_2.data()};
  float* const slices[2] = {slice_1.data(), slice_2.data()};
  for (std::int32_t i = 1; i <= num_projections; ++i) {
    filter_projection(num_bins, i, twiddle_length, twiddles, fft_length, filter, sinogram_1, work, status);
    filter_projection(num_bins, i, twiddle_length, twiddles, fft_length, filter, sinogram_2, work_2, status);
    if (status != STATUS_GOOD) return;
    zef_oversample_line(num_bins, oversampling_factor, work, oversampled);
    zef_oversample_line(num_bins, oversampling_factor, work_2, oversampled_2);
    accumulate_oversampled<2>(oversampling_factor, start_voxel_1, start_voxel_2, num_x, y_start, y_end,
                              x_starts, x_ends, theta, rotation_axis_position, lines, slices);
    theta = theta + angle_step;
  }
}

void ZEF_RECON_1OVER(std::int32_t num_bins, std::int32_t num_projections, std::int32_t oversampling_factor,
                     std::int32_t start_voxel_1, std::int32_t start_voxel_2, std::int32_t num_x,
                     std::int32_t num_y, std::int32_t y_start, std::int32_t y_end,
                     std::span<const std::int32_t> x_starts, std::span<const std::int32_t> x_ends,
                     float start_angle, float angle_step, float rotation_axis_position,
                     std::int32_t twiddle_length, std::span<const float> twiddles, std::int32_t fft_length,
                     std::span<const float> filter, std::span<const float> sinogram, std::span<float> slice,
                     std::span<float> oversampled, std::span<float> work, Status& status) {
  if (!st_enter(status, "Subroutine ZEF_RECON_1OVER V0.1")) return;
  std::fill_n(slice.begin(), std::size_t(num_x) * std::size_t(num_y), 0.0f);
  float theta = start_angle;
  const float* const lines[1] = {oversampled.data()};
  float* const slices[1] = {slice.data()};
  for (std::int32_t i = 1; i <= num_projections; ++i) {
    filter_projection(num_bins, i, twiddle_length, twiddles, fft_length, filter, sinogram, work, status);
    if (status != STATUS_GOOD) return;
    zef_oversample_line(num_bins, oversampling_factor, work, oversampled);
    accumulate_oversampled<1>(oversampling_factor, start_voxel_1, start_voxel_2, num_x, y_start, y_end,
                              x_starts, x_ends, theta, rotation_axis_position, lines, slices);
    theta = theta + angle_step;
  }
}

}  // namespace zef
