#include "recon/passes.hpp"

#include <algorithm>
#include <cmath>

namespace zef {

namespace {
constexpr std::string_view limits_position = "Subroutine ZEF_CALCULATE_LIMITS V0.2";
}  // namespace

std::string_view zef_filter_name(FilterType type) {
  return type == FilterType::ramlak ? "RAMLAK" : "RAMP";
}

std::int32_t zef_fft_length(std::int32_t num_bins) {
  const double log2_length =
      std::log(2.0 * double(num_bins) - 1.0) * double(1.4426950f) + double(0.9999f);
  const auto m = static_cast<std::int32_t>(log2_length);
  return std::int32_t{1} << std::clamp(m, 0, 30);
}

void zef_design_ramp(std::int32_t fft_length, std::span<float> filter) {
  std::fill(filter.begin(), filter.begin() + fft_length, 0.0f);
  const std::int32_t half = fft_length / 2;
  if (half < 1) return;
  const float inverse_half = 1.0f / float(half);
  const float inverse_length = 1.0f / float(fft_length);
  filter[1] = 0.5f;
  for (std::int32_t k = 1; k < half; ++k) filter[2 * k] = float(k) * inverse_half * 0.5f;
  for (std::int32_t e = 0; e < fft_length; ++e) filter[e] = (filter[e] + filter[e]) * inverse_length;
}

void ZEF_CALCULATE_LIMITS(std::int32_t num_bins, std::int32_t start_voxel_1, std::int32_t start_voxel_2,
                          std::int32_t num_x, std::int32_t num_y, float rotation_axis_position,
                          std::int32_t& y_start, std::int32_t& y_end, std::span<std::int32_t> x_starts,
                          std::span<std::int32_t> x_ends, Status& status) {
  if (!st_enter(status, limits_position)) return;
  if (num_y < 0 || x_starts.size() < std::size_t(num_y) || x_ends.size() < std::size_t(num_y)) {
    st_fail(status, ST_MOD_ZEF, ST_ARRAY_DIM1, limits_position);
    return;
  }
  const double a = rotation_axis_position;
  const double margin = double(0.501f);
  const double radius = std::min(a - margin, double(num_bins) - a - margin);
  const auto trunc_to_int = [](double value) {
    return static_cast<std::int64_t>(std::clamp(std::trunc(value), -4.0e18, 4.0e18));
  };
  const auto clamp32 = [](std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
  };
  y_start = clamp32(std::max<std::int64_t>(1, trunc_to_int(a - radius) - start_voxel_2 + 3));
  y_end = clamp32(std::min<std::int64_t>(num_y, trunc_to_int(a + radius) - start_voxel_2 - 1));
  for (std::int64_t y = y_start; y <= y_end; ++y) {
    const double d = double(start_voxel_2) + double(y) - a - 1.5;
    const double h2 = radius * radius - d * d;
    std::int32_t& first = x_starts[std::size_t(y - 1)];
    std::int32_t& last = x_ends[std::size_t(y - 1)];
    if (h2 < 0.0) {  // cannot happen inside the rows above; keeps the row empty if it does
      first = 1;
      last = 0;
      continue;
    }
    const double h = std::sqrt(h2);
    first = clamp32(std::max<std::int64_t>(1, trunc_to_int(a - h) - start_voxel_1 + 3));
    last = clamp32(std::min<std::int64_t>(num_x, trunc_to_int(a + h) - start_voxel_1 - 1));
  }
}

}  // namespace zef
