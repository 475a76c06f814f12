#include "corrections/zingers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zef {

std::int64_t zef_remove_zingers(std::span<float> image, std::int32_t width, std::int32_t height, std::size_t stride,
                                std::int32_t first_row, std::int32_t last_row, float threshold) {
  first_row = std::max(first_row, 0);
  last_row = std::min(last_row, height - 1);
  if (width <= 0 || first_row > last_row) return 0;
  const auto w = std::size_t(width);
  // The original values of the rows around the one being written: row r - 1,
  // r and r + 1 of the image (empty where the image ends).
  std::vector<float> above, here, below;
  const auto row_copy = [&](std::int32_t r, std::vector<float>& into) {
    into.clear();
    if (r < 0 || r >= height) return;
    const float* values = image.data() + std::size_t(r) * stride;
    into.assign(values, values + w);
  };
  // The smallest value of each row's three neighbouring columns (those that
  // are numbers; not a number only where all three are not).
  const auto least_of = [](float a, float b) { return b < a || a != a ? b : a; };
  std::vector<float> above_least, here_least, below_least;
  const auto row_least = [&](const std::vector<float>& row, std::vector<float>& into) {
    into.resize(row.size());
    if (row.empty()) return;
    if (w == 1) {
      into[0] = row[0];
      return;
    }
    into[0] = least_of(row[0], row[1]);
    for (std::size_t x = 1; x + 1 < w; ++x) into[x] = least_of(least_of(row[x - 1], row[x]), row[x + 1]);
    into[w - 1] = least_of(row[w - 2], row[w - 1]);
  };
  row_copy(first_row - 1, above);
  row_copy(first_row, here);
  row_least(above, above_least);
  row_least(here, here_least);
  std::int64_t replaced = 0;
  std::array<float, 9> near{};
  std::vector<std::uint8_t> candidate(w);
  for (std::int32_t r = first_row; r <= last_row; ++r) {
    row_copy(r + 1, below);
    row_least(below, below_least);
    float* out = image.data() + std::size_t(r) * stride;
    // The median is at least the smallest value of the 3 x 3 neighbourhood:
    // a value within the threshold of that (when it is positive) cannot be a
    // zinger. A value that is not a number is looked at whole.
    const float* a = above.empty() ? here_least.data() : above_least.data();
    const float* b = below.empty() ? here_least.data() : below_least.data();
    const float* h = here_least.data();
    for (std::size_t x = 0; x < w; ++x) {
      const float least = least_of(least_of(a[x], h[x]), b[x]);
      const float value = here[x];
      candidate[x] = !(value == value && least > 0.0f &&
                       double(value) - double(least) <= double(threshold) * double(least));
    }
    for (std::size_t x = 0; x < w; ++x) {
      if (candidate[x] == 0) continue;
      const std::size_t x0 = x > 0 ? x - 1 : 0;
      const std::size_t x1 = std::min(x + 1, w - 1);
      std::size_t n = 0;
      for (const std::vector<float>* row : {&above, &here, &below}) {
        if (row->empty()) continue;
        for (std::size_t c = x0; c <= x1; ++c) near[n++] = (*row)[c];
      }
      const auto middle = near.begin() + std::ptrdiff_t(n / 2);
      std::nth_element(near.begin(), middle, near.begin() + std::ptrdiff_t(n));
      double median = *middle;
      if (n % 2 == 0) median = 0.5 * (median + double(*std::max_element(near.begin(), middle)));
      const double value = here[x];
      if (value - median > double(threshold) * std::abs(median)) {
        out[x] = static_cast<float>(median);
        ++replaced;
      }
    }
    above.swap(here);
    here.swap(below);
    above_least.swap(here_least);
    here_least.swap(below_least);
  }
  return replaced;
}

}  // namespace zef
