#include "half_acquisition/half_acquisition.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace zef {
namespace {

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Linear interpolation of LINE at the real index X (element 0 at 0), the end
// values held beyond the ends.
double sample(std::span<const float> line, double x) {
  const double last = double(line.size() - 1);
  if (x <= 0.0) return line.front();
  if (x >= last) return line.back();
  const auto i = static_cast<std::size_t>(x);
  const double f = x - double(i);
  return double(line[i]) + f * (double(line[i + 1]) - double(line[i]));
}

}  // namespace

std::string zef_half_acquisition_plan(std::int32_t num_bins, std::int32_t num_projections, double angle_step,
                                      double axis, HalfAcquisition& plan) {
  const double step = std::abs(angle_step);
  if (!(step > 0.0) || !std::isfinite(step)) return "the projections must advance by a finite angle";
  const double covered = step * double(num_projections);
  if (covered < 2.0 * std::numbers::pi - 0.5 * step - 1e-9)
    return "half acquisition needs projections over 360 degrees; these cover " +
           fixed(covered * 180.0 / std::numbers::pi, 2);
  const double w = double(num_bins);
  if (!std::isfinite(axis) || !(axis >= 1.0) || !(axis <= w - 1.0))
    return "the axis " + fixed(axis, 3) + " must lie inside the line of " + std::to_string(num_bins) +
           " pixels, at least one pixel from either end, so that opposite projections overlap";
  plan.num_bins = num_bins;
  plan.num_projections = num_projections;
  plan.half_turn = static_cast<std::int32_t>(std::lround(std::numbers::pi / step));
  plan.axis = axis;
  plan.extra_before = 2.0 * axis < w;
  plan.extra_bins = static_cast<std::int32_t>(std::ceil(std::abs(w - 2.0 * axis) - 1e-9));
  plan.overlap = 2.0 * std::min(axis, w - axis) - 1.0;
  return {};
}

void zef_join_half_acquisition(const HalfAcquisition& plan, std::span<const float> sinogram,
                               std::span<float> joined, double scale) {
  const std::size_t w = static_cast<std::size_t>(plan.num_bins);
  const std::size_t w2 = static_cast<std::size_t>(plan.joined_bins());
  const double a = plan.axis;
  const double a2 = plan.joined_axis();
  // Relative to the axis, the centres of the original bins run from
  // 0.5 - A to W - 0.5 - A, those of the mirrored line from A + 0.5 - W to
  // A - 0.5; both are given over the overlap [u0, u1].
  const double u0 = std::max(0.5 - a, a + 0.5 - double(w));
  const double u1 = std::min(double(w) - 0.5 - a, a - 0.5);
  for (std::size_t i = 0; i < std::size_t(plan.half_turn); ++i) {
    const std::span<const float> line = sinogram.subspan(i * w, w);
    const std::span<const float> opposite = sinogram.subspan((i + std::size_t(plan.half_turn)) * w, w);
    float* out = &joined[i * w2];
    for (std::size_t m = 0; m < w2; ++m) {
      const double u = double(m) + 0.5 - a2;
      const double x = a + u - 0.5;         // real index into LINE
      const double y = a - u - 0.5;         // real index into OPPOSITE
      const bool in_line = x >= -1e-9 && x <= double(w - 1) + 1e-9;
      const bool in_opposite = y >= -1e-9 && y <= double(w - 1) + 1e-9;
      double value;
      if (in_line && in_opposite && u1 > u0) {
        // The original line weighs 1 where it goes on alone.
        const double t = (u - u0) / (u1 - u0);
        const double weight = plan.extra_before ? t : 1.0 - t;
        value = weight * sample(line, x) + (1.0 - weight) * sample(opposite, y);
      } else if (in_line) {
        value = sample(line, x);
      } else {
        value = sample(opposite, y);
      }
      out[m] = static_cast<float>(value * scale);
    }
  }
}

}  // namespace zef
