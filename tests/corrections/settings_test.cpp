#include <gtest/gtest.h>

#include "corrections/corrections.hpp"
#include "params/parameters.hpp"

namespace zef {
namespace {

// The median widths of the ring removal: as given, or when not given 21 and
// 61 on a line of 1024 bins or more, scaled down in proportion to the nearest
// odd width (at least 3) on a shorter one. The line is NUM_IMAGE_1, or
// NUM_IMAGE_2 when the axis is horizontal.
TEST(CorrectionSettings, RingWidthsFollowTheLineUnlessGiven) {
  const struct {
    std::int32_t bins;
    bool vertical;
    int size, large_size;  // given, or 0 for not given
    std::int32_t want_size, want_large_size;
  } cases[] = {
      {2048, true, 0, 0, 21, 61},  {1024, true, 0, 0, 21, 61}, {1000, true, 0, 0, 21, 61},
      {512, true, 0, 0, 11, 31},   {64, true, 0, 0, 3, 5},     {16, true, 0, 0, 3, 3},
      {512, true, 7, 0, 7, 31},    {4096, true, 9, 99, 9, 99}, {512, false, 0, 0, 11, 31},
  };
  for (const auto& c : cases) {
    ZEF_PARAMETERS p;
    p.RING_REMOVAL = "ALL";
    p.ROTATION_VERTICAL = c.vertical;
    (c.vertical ? p.NUM_IMAGE_1 : p.NUM_IMAGE_2) = c.bins;
    (c.vertical ? p.NUM_IMAGE_2 : p.NUM_IMAGE_1) = 3000;
    if (c.size != 0) p.RING_SIZE = c.size;
    if (c.large_size != 0) p.RING_LARGE_SIZE = c.large_size;
    const RingSettings rings = zef_correction_settings(p).rings;
    EXPECT_EQ(rings.size, c.want_size) << c.bins << " bins";
    EXPECT_EQ(rings.large_size, c.want_large_size) << c.bins << " bins";
  }
}

}  // namespace
}  // namespace zef
