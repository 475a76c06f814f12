#include "corrections/zingers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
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
  row_copy(first_row - 1, above);
  row_copy(first_row, here);
  std::int64_t replaced = 0;
  std::array<float, 9> near{};
  for (std::int32_t r = first_row; r <= last_row; ++r) {
    row_copy(r + 1, below);
    float* out = image.data() + std::size_t(r) * stride;
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t x0 = x > 0 ? x - 1 : 0;
      const std::size_t x1 = std::min(x + 1, w - 1);
      // The median is at least the smallest neighbour: a value within the
      // threshold of that (when it is positive) cannot be a zinger.
      float least = here[x];
      for (const std::vector<float>* row : {&above, &here, &below}) {
        if (row->empty()) continue;
        for (std::size_t c = x0; c <= x1; ++c)
          if (row != &here || c != x) least = std::min(least, (*row)[c]);
      }
      if (least > 0.0f && double(here[x]) - double(least) <= double(threshold) * double(least)) continue;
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
  }
  return replaced;
}

}  // namespace zef
