#include "corrections/padding.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zef {

std::string_view zef_padding_name(Padding padding) { return padding == Padding::edge ? "EDGE" : "ZERO"; }

void zef_pad_line(Padding padding, std::int32_t num_bins, std::span<float> line) {
  const std::size_t bins = std::size_t(std::max(num_bins, 0));
  if (bins >= line.size()) return;
  const std::size_t pad = line.size() - bins;
  if (padding == Padding::zero || bins == 0) {
    std::fill(line.begin() + std::ptrdiff_t(bins), line.end(), 0.0f);
    return;
  }
  const std::size_t right = (pad + 1) / 2;  // continues the last value
  const std::size_t left = pad - right;     // continues the first value
  const double last = line[bins - 1];
  const double first = line[0];
  // Weight of the m-th padded element (from 0) away from its end of the
  // line in a taper of N: 0.5 (1 + cos(pi (m + 1) / (N + 1))), from just
  // under 1 down to just over 0.
  const auto taper = [](std::size_t m, std::size_t n) {
    return 0.5 * (1.0 + std::cos(std::numbers::pi * double(m + 1) / double(n + 1)));
  };
  for (std::size_t m = 0; m < right; ++m) line[bins + m] = static_cast<float>(last * taper(m, right));
  for (std::size_t m = 0; m < left; ++m) line[line.size() - 1 - m] = static_cast<float>(first * taper(m, left));
}

}  // namespace zef
