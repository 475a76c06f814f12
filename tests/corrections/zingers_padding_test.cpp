#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "corrections/padding.hpp"
#include "corrections/zingers.hpp"

namespace zef {
namespace {

struct Image {
  std::int32_t width, height;
  std::vector<float> values;
  Image(std::int32_t w, std::int32_t h, float fill) : width(w), height(h), values(std::size_t(w * h), fill) {}
  float& at(std::int32_t x, std::int32_t y) { return values[std::size_t(y * width + x)]; }
  std::int64_t remove(float threshold, std::int32_t first_row = 0, std::int32_t last_row = -1) {
    if (last_row < 0) last_row = height - 1;
    return zef_remove_zingers(values, width, height, std::size_t(width), first_row, last_row, threshold);
  }
};

TEST(Zingers, APlantedPixelTakesTheMedianOfItsNeighbours) {
  Image image(9, 7, 100.0f);
  for (std::int32_t x = 0; x < 9; ++x) image.at(x, 4) = 104.0f;  // the median of (4, 3) stays 100
  image.at(4, 3) = 1000.0f;
  EXPECT_EQ(image.remove(0.5f), 1);
  EXPECT_EQ(image.at(4, 3), 100.0f);
  EXPECT_EQ(image.at(4, 4), 104.0f);
}

// Only a pixel beyond the median by more than the threshold goes: 1.4 times
// its neighbours stays at a threshold of 0.5, 1.6 times does not.
TEST(Zingers, TheThresholdIsRelativeToTheMedian) {
  Image image(7, 7, 50.0f);
  image.at(1, 1) = 70.0f;
  image.at(5, 5) = 80.0f;
  EXPECT_EQ(image.remove(0.5f), 1);
  EXPECT_EQ(image.at(1, 1), 70.0f);
  EXPECT_EQ(image.at(5, 5), 50.0f);
}

// A sharp edge of the object, a dark pixel and a bright corner: the edge and
// the dark pixel stay, the corner (a neighbourhood of four) takes the mean of
// its two middle values.
TEST(Zingers, EdgesAndDarkPixelsStayAndCornersUseTheirNeighbours) {
  Image image(8, 6, 10.0f);
  for (std::int32_t y = 0; y < 6; ++y)
    for (std::int32_t x = 4; x < 8; ++x) image.at(x, y) = 100.0f;
  image.at(2, 2) = 1.0f;
  const std::vector<float> before = image.values;
  EXPECT_EQ(image.remove(0.2f), 0);
  EXPECT_EQ(image.values, before);
  image.at(0, 0) = 500.0f;
  image.at(1, 0) = 11.5f;
  EXPECT_EQ(image.remove(0.2f), 1);
  EXPECT_EQ(image.at(0, 0), 10.75f);  // of 10, 10, 11.5, 500
}

// Rows outside the range are read (a zinger in them still counts among the
// neighbours, at its original value) and never written.
TEST(Zingers, OnlyTheGivenRowsAreWritten) {
  Image image(5, 5, 20.0f);
  image.at(2, 0) = 900.0f;
  image.at(2, 4) = 900.0f;
  image.at(2, 2) = 900.0f;
  EXPECT_EQ(image.remove(1.0f, 1, 3), 1);
  EXPECT_EQ(image.at(2, 0), 900.0f);
  EXPECT_EQ(image.at(2, 4), 900.0f);
  EXPECT_EQ(image.at(2, 2), 20.0f);
}

// The medians come from the values before any replacement: the zinger A
// above B goes, but B is judged among A's original value, which makes its
// median 500 (with A's replacement it would be 20 and B would go too).
TEST(Zingers, MediansComeFromTheValuesBeforeReplacement) {
  Image image(6, 6, 20.0f);
  image.at(2, 1) = 900.0f;  // A
  for (const auto& [x, y] : {std::pair{1, 2}, {2, 2}, {1, 3}, {2, 3}}) image.at(x, y) = 500.0f;  // B is (2, 2)
  image.remove(1.0f);
  EXPECT_EQ(image.at(2, 1), 20.0f);
  EXPECT_EQ(image.at(2, 2), 500.0f);
}

TEST(Padding, ZeroFillsWithZeros) {
  std::vector<float> line = {3, 4, 5, 6, 9, 9, 9, 9, 9, 9, 9, 9};
  zef_pad_line(Padding::zero, 4, line);
  EXPECT_EQ(line, (std::vector<float>{3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// EDGE continues the last value after the line and the first value before
// it (at the end of the period), each falling steadily towards zero where
// the two meet.
TEST(Padding, EdgeContinuesBothEndsAndFallsToZero) {
  std::vector<float> line(20, -1.0f);
  for (int b = 0; b < 8; ++b) line[std::size_t(b)] = 2.0f + float(b) * 0.5f;  // 2 ... 5.5
  zef_pad_line(Padding::edge, 8, line);
  // Six elements continue 5.5, six (from the end backwards) continue 2.
  EXPECT_GT(line[8], 0.9f * 5.5f);
  EXPECT_LE(line[8], 5.5f);
  EXPECT_GT(line[19], 0.9f * 2.0f);
  EXPECT_LE(line[19], 2.0f);
  for (int m = 9; m < 14; ++m) EXPECT_LT(line[std::size_t(m)], line[std::size_t(m - 1)]) << m;
  for (int m = 14; m < 19; ++m) EXPECT_LT(line[std::size_t(m)], line[std::size_t(m + 1)]) << m;
  EXPECT_LT(line[13], 0.2f * 5.5f);
  EXPECT_LT(line[14], 0.2f * 2.0f);
  for (float v : line) EXPECT_GT(v, 0.0f);
}

}  // namespace
}  // namespace zef

namespace zef {
namespace {

// Against a direct reading of the rule on images of every kind of value
// (ties, zeros of both signs, negatives, values that are not numbers,
// infinities, zingers): every pixel of the rows asked for whose value exceeds
// the median of its 3 x 3 neighbourhood (of the values before replacement;
// the mean of the two middle ones for an even count at the image's edges) by
// more than the threshold times the median's magnitude takes that median.
TEST(Zingers, MatchTheRuleReadDirectly) {
  const float specials[] = {0.0f, -0.0f, 1.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 50.0f};
  struct Case {
    std::int32_t width, height, first_row, last_row;
    float threshold;
  } cases[] = {{17, 11, 0, 10, 0.5f}, {1, 6, 0, 5, 0.2f}, {2, 2, 0, 1, 0.1f}, {23, 9, 3, 5, 1.0f}, {8, 1, 0, 0, 0.5f}};
  std::uint32_t state = 5;
  for (const Case& c : cases) {
    std::vector<float> image(std::size_t(c.width) * std::size_t(c.height));
    for (float& v : image) {
      state = state * 1664525u + 1013904223u;
      const std::uint32_t kind = state >> 28;
      v = kind < 3 ? specials[(state >> 8) % 8] : kind < 5 ? 10.0f * float(1 + (state >> 12) % 20) : float((state >> 16) % 7);
    }
    std::vector<float> expected = image;
    std::int64_t expected_count = 0;
    for (std::int32_t y = c.first_row; y <= c.last_row; ++y)
      for (std::int32_t x = 0; x < c.width; ++x) {
        std::vector<float> near;
        for (std::int32_t v = y - 1; v <= y + 1; ++v)
          for (std::int32_t u = x - 1; u <= x + 1; ++u)
            if (u >= 0 && u < c.width && v >= 0 && v < c.height) near.push_back(image[std::size_t(v * c.width + u)]);
        const auto middle = near.begin() + std::ptrdiff_t(near.size() / 2);
        std::nth_element(near.begin(), middle, near.end());
        double median = *middle;
        if (near.size() % 2 == 0) median = 0.5 * (median + double(*std::max_element(near.begin(), middle)));
        const double value = image[std::size_t(y * c.width + x)];
        if (value - median > double(c.threshold) * std::abs(median)) {
          expected[std::size_t(y * c.width + x)] = static_cast<float>(median);
          ++expected_count;
        }
      }
    const std::int64_t count =
        zef_remove_zingers(image, c.width, c.height, std::size_t(c.width), c.first_row, c.last_row, c.threshold);
    EXPECT_EQ(count, expected_count) << c.width << " x " << c.height;
    for (std::size_t i = 0; i < image.size(); ++i)
      EXPECT_TRUE(std::memcmp(&image[i], &expected[i], sizeof(float)) == 0)
          << c.width << " x " << c.height << " at " << i << ": " << image[i] << " vs " << expected[i];
  }
}

}  // namespace
}  // namespace zef
