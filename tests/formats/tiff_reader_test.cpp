// The TIFF reader on files of another writer (tifffile and tiffcp): every
// sample type, byte order, strips and tiles, LZW and Deflate, a region read
// from an offset; and files it must refuse with a reason.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formats/tiff/tiff_reader.hpp"
#include "support/test_support.hpp"

namespace zef {
namespace {

// The seed files hold a 12 x 10 image a(x, y) = (12 y + x) * 37 mod 65536
// (0-based), stored as the type of the file.
double stored(int x, int y, const std::string& name) {
  const double a = double(((12 * y + x) * 37) % 65536);
  if (name == "u8_plain.tif") return double(int(a) % 256);
  if (name == "f32_deflate_tiles.tif") return double(static_cast<float>(a / 7.0));
  return a;
}

std::string seed(const std::string& name) { return std::string(ZEF_TIFF_SEEDS) + "/" + name; }

class Seeds : public testing::TestWithParam<const char*> {};

TEST_P(Seeds, RegionFromAnOffsetHoldsTheStoredValues) {
  const std::string name = GetParam();
  std::int32_t pages = 0, width = 0, height = 0;
  std::string error;
  ASSERT_TRUE(zef_tiff_pages(seed(name), pages, width, height, error)) << error;
  EXPECT_EQ(width, 12);
  EXPECT_EQ(height, 10);
  EXPECT_EQ(pages, name == "two_pages.tif" ? 2 : 1);
  // Columns 3..11, rows 4..10, into a buffer of stride 16.
  std::vector<float> out(16 * 7, -1.0f);
  ASSERT_TRUE(zef_read_tiff_region(seed(name), 0, 3, 4, 11, 10, out, 16, error)) << error;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(out[std::size_t(y * 16 + x)], x < 9 ? stored(x + 2, y + 3, name) : -1.0) << name << " " << x << " " << y;
}

INSTANTIATE_TEST_SUITE_P(Files, Seeds,
                         testing::Values("u8_plain.tif", "u16_lzw_strips.tif", "i32_big_endian.tif",
                                         "f32_deflate_tiles.tif", "two_pages.tif"));

TEST(TiffReader, SecondPageAndRefusals) {
  std::vector<float> out(12 * 10);
  std::string error;
  // The second page is the first upside down.
  ASSERT_TRUE(zef_read_tiff_region(seed("two_pages.tif"), 1, 1, 1, 12, 10, out, 12, error)) << error;
  EXPECT_EQ(out[0], stored(0, 9, ""));
  EXPECT_FALSE(zef_read_tiff_region(seed("two_pages.tif"), 2, 1, 1, 12, 10, out, 12, error));
  EXPECT_EQ(error, "ERROR: " + seed("two_pages.tif") + ": no page 3");
  EXPECT_FALSE(zef_read_tiff_region(seed("u8_plain.tif"), 0, 1, 1, 13, 10, out, 13, error));
  EXPECT_EQ(error, "ERROR: " + seed("u8_plain.tif") + ": the image is 12 x 10 pixels, smaller than the region read (13 x 10)");
  EXPECT_FALSE(zef_check_tiff(seed("u8_plain.tif"), 0, 12, 11, error));
  EXPECT_TRUE(zef_check_tiff(seed("u8_plain.tif"), 0, 12, 10, error));
  test::TempDir dir;
  const std::string text = (dir.path() / "text.tif").string();
  test::write_file(text, "not an image");
  EXPECT_FALSE(zef_is_tiff_file(text));
  EXPECT_FALSE(zef_read_tiff_region(text, 0, 1, 1, 1, 1, out, 1, error));
  EXPECT_EQ(error, "ERROR: " + text + ": not a TIFF file");
  EXPECT_FALSE(zef_read_tiff_region((dir.path() / "none.tif").string(), 0, 1, 1, 1, 1, out, 1, error));
  EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
}

}  // namespace
}  // namespace zef
