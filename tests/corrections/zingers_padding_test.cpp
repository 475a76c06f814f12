#include <gtest/gtest.h>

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
