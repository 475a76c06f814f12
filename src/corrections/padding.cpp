#include "corrections/padding.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace zef {

namespace {

// The weights of a taper of N: the m-th padded element (from 0) away from its
// end of the line gets 0.5 (1 + cos(pi (m + 1) / (N + 1))), from just under
// 1 down to just over 0. Kept per thread for the last N asked in each SLOT
// (the two ends of a line): every line of a slice asks the same.
const std::vector<double>& taper(std::size_t n, int slot) {
  thread_local std::vector<double> weights[2];
  std::vector<double>& w = weights[slot];
  if (w.size() != n) {
    w.resize(n);
    for (std::size_t m = 0; m < n; ++m) w[m] = 0.5 * (1.0 + std::cos(std::numbers::pi * double(m + 1) / double(n + 1)));
  }
  return w;
}

}  // namespace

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
  const std::vector<double>& right_taper = taper(right, 0);
  const std::vector<double>& left_taper = taper(left, 1);
  for (std::size_t m = 0; m < right; ++m) line[bins + m] = static_cast<float>(last * right_taper[m]);
  for (std::size_t m = 0; m < left; ++m) line[line.size() - 1 - m] = static_cast<float>(first * left_taper[m]);
}

}  // namespace zef
