// Cell arrays on PostScript pages: the procedure block, the colour table, the
// corner records, block averaging and the masked real cell array.
#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>

#include "tg/ps/ps_support.hpp"

namespace zef {
namespace {

using Records = std::vector<std::string>;

// Each test opens the PostScript page through start and inspects the written records through
// body(). The helpers below search those records.
class PsCells : public test::PsTest {
 protected:
  // The transform maps data 0..10 on both axes onto the viewport 0..0.707107 by 0..1, and every
  // corner record below depends on it. If opening fails, ASSERT_EQ ends only start, not the
  // calling test.
  void start(bool colour = true) {
    TG_PS_OPEN(test::PS_UNIT, 0, 0, colour, status);
    TG_PS_TRANSFORM(0.0f, 0.0f, 10.0f, 10.0f, 0.0f, 0.0f, 0.707107f, 1.0f, status);
    ASSERT_EQ(status, STATUS_GOOD);
  }

  // The pixel records after the corner record at BODY[corner], joined.
  static std::string pixels_after(const Records& body, std::size_t corner) {
    std::string hex;
    for (std::size_t k = corner + 1; k < body.size(); ++k) {
      const std::string& r = body[k];
      if (r.empty() || r.find_first_not_of("0123456789ABCDEF") != std::string::npos) break;
      hex += r;
    }
    return hex;
  }

  // Returns body.size() when the record is absent. That is why tests check presence with EXPECT_LT
  // against the size and absence with EXPECT_EQ.
  static std::size_t find(const Records& body, const std::string& record, std::size_t from = 0) {
    for (std::size_t k = from; k < body.size(); ++k)
      if (body[k] == record) return k;
    return body.size();
  }
};

// Two uppercase hex digits, so 21 gives "15"; callers keep to 0..255.
std::string hex2(int v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", v);
  return text;
}

// The same corners give the same four numbers for both kinds of array. However, the integer corner
// record uses six-character fields for them and the real one uses five.
TEST_F(PsCells, CornerRecordsOfBothKinds) {
  start();
  const std::vector<std::int32_t> indices(6, 60);
  TG_PS_CA(1.0f, 1.0f, 5.0f, 4.0f, 3, 2, 1, 1, 3, 2, indices, status);
  const std::vector<float> data(12, 0.5f);
  TG_PS_RMCA(false, 1.0f, 1.0f, 5.0f, 4.0f, 4, 3, 1, 1, 4, 3, data, {}, 0.0f, 1.0f, 3, status);
  ASSERT_EQ(status, STATUS_GOOD);
  const Records b = body();
  EXPECT_LT(find(b, "   736  1017  2962  3378    3    2 ca"), b.size());
  EXPECT_LT(find(b, "  736 1017 2962 3378    4    3 ca"), b.size());
}

TEST_F(PsCells, FirstCellArrayBringsTheProceduresEachBringsTheColourTable) {
  start();
  const std::vector<std::int32_t> indices = {49, 100, 150, 200, 250, 41};
  TG_PS_CA(1.0f, 1.0f, 5.0f, 4.0f, 3, 2, 1, 1, 3, 2, indices, status);
  // Set by the first cell array; the second call then writes no procedure block.
  EXPECT_TRUE(tg_ps_state().functions);
  TG_PS_CA(6.0f, 6.0f, 9.0f, 9.0f, 3, 2, 2, 1, 2, 2, indices, status);
  TG_PS_CLEAR(status);
  ASSERT_EQ(status, STATUS_GOOD);
  const Records b = body();
  ASSERT_EQ(b.front(), "% Cell-array procedures");
  EXPECT_EQ(find(b, "% Cell-array procedures", 1), b.size()) << "the procedures are written once";

  // Colour table: the core's 256 entries as trunc(255 c) bytes, 13 entries a record.
  std::string table;
  for (const TgRgb& c : tg_colour_state().table)
    for (const float v : {c.red, c.green, c.blue}) table += hex2(static_cast<int>(255.0f * v));
  const std::size_t ct1 = find(b, "ct");
  const std::size_t ct2 = find(b, "ct", ct1 + 1);
  ASSERT_LT(ct2, b.size()) << "the second cell array writes the table again";
  for (const std::size_t ct : {ct1, ct2}) {
    std::string written;
    // 256 entries of three bytes make 768 bytes. Thirteen entries, or 39 bytes, fill a
    // 78-character record, so 19 full records hold 247 entries and the 20th holds the last 9 in 54
    // characters.
    for (std::size_t k = 1; k <= 20; ++k) {
      EXPECT_EQ(b[ct + k].size(), k < 20 ? 78u : 54u);
      written += b[ct + k];
    }
    EXPECT_EQ(written, table);
    EXPECT_EQ(b[ct + 21], "pop pop  % Remove status return from stack");
  }
  // After the pop record come the two string definitions, sized from the shown width (3 pixels, 9
  // rgb bytes), then the corner record. The six indices 49, 100, 150, 200, 250 and 41 follow as
  // hex 31 64 96 C8 FA 29.
  EXPECT_EQ(Records(b.begin() + static_cast<std::ptrdiff_t>(ct1 + 22), b.begin() + static_cast<std::ptrdiff_t>(ct1 + 26)),
            (Records{"/pixel_string     3 string def  % String to hold line of pixels",
                     "/rgb_string     9 string def  % String to hold line of rgb values",
                     "   736  1017  2962  3378    3    2 ca", "316496C8FA29"}));
  // The second shows columns 2 and 3 of both rows.
  EXPECT_EQ(Records(b.begin() + static_cast<std::ptrdiff_t>(ct2 + 22), b.begin() + static_cast<std::ptrdiff_t>(ct2 + 26)),
            (Records{"/pixel_string     2 string def  % String to hold line of pixels",
                     "/rgb_string     6 string def  % String to hold line of rgb values",
                     "  3519  4952  5189  7313    2    2 ca", "6496FA29"}));
  // A clear after a cell array cannot use `ca`, now the image procedure.
  EXPECT_EQ(b.back(), "180 230 5690 8100 cr");
}

TEST_F(PsCells, GreyFilesWriteGreyLevelsAndNoTable) {
  start(false);
  const std::vector<std::int32_t> indices = {41, 42, 43, 44, 45, 46};  // black, white, red, green, blue, magenta
  TG_PS_CA(1.0f, 1.0f, 5.0f, 4.0f, 3, 2, 1, 1, 3, 2, indices, status);
  const Records b = body();
  EXPECT_EQ(find(b, "ct"), b.size());
  const std::size_t corner = find(b, "   736  1017  2962  3378    3    2 ca");
  ASSERT_LT(corner, b.size());
  // In a grey file the pixel string definition sits directly before the corner record, with no rgb
  // string between.
  EXPECT_EQ(b[corner - 1], "/pixel_string     3 string def  % String to hold line of pixels");
  // G = 0.5 r + 0.39 g + 0.11 b: 0, 1, 0.5, 0.39, 0.11, 0.61 of 255, truncated.
  EXPECT_EQ(pixels_after(b, corner), "00FF7F631C9B");
  EXPECT_LT(find(b, "  c_nx c_ny 8 [c_nx 0 0 c_ny 0 0] {currentfile pixel_string readhexstring pop} image"), b.size());
}

TEST_F(PsCells, MaskedRealCellArrayWorkedExample) {
  test::use_colour_ranges({1, 255, 10, 200}, status);
  start();
  std::vector<float> data(12);
  std::iota(data.begin(), data.end(), 0.0f);
  std::vector<std::uint8_t> mask(12, 0);
  mask[5] = 1;
  TG_PS_RMCA(true, 1.0f, 1.0f, 5.0f, 4.0f, 4, 3, 1, 1, 4, 3, data, mask, 0.0f, 11.0f, 1, status);
  ASSERT_EQ(status, STATUS_GOOD);
  const Records b = body();
  const std::size_t corner = find(b, "  736 1017 2962 3378    4    3 ca");
  ASSERT_LT(corner, b.size());
  // Data 0..11 maps onto indices 10..200, which is 191 of them, so v gives 10 + v * 191 / 11
  // rounded. Thus 7 gives 131.5 and is written as 132 (84), while 11 gives 201, held at 200 (C8).
  // Masked element 5 is written as index 1.
  EXPECT_EQ(pixels_after(b, corner), "0A1B2D3E4F01728495A6B8C8");
}

TEST_F(PsCells, AnyNonZeroMaskByteMasks) {
  test::use_colour_ranges({1, 255, 10, 200}, status);
  start();
  const std::vector<float> data(4, 11.0f);
  const std::vector<std::uint8_t> mask = {0, 2, 128, 255};
  // Every value 11 maps to 200 (C8). With masking on, mask bytes 2, 128 and 255 all select the
  // masked index 7, while 0 does not.
  TG_PS_RMCA(true, 1.0f, 1.0f, 5.0f, 4.0f, 4, 1, 1, 1, 4, 1, data, mask, 0.0f, 11.0f, 7, status);
  TG_PS_RMCA(false, 1.0f, 1.0f, 5.0f, 4.0f, 4, 1, 1, 1, 4, 1, data, mask, 0.0f, 11.0f, 7, status);
  const Records b = body();
  const std::size_t first = find(b, "  736 1017 2962 3378    4    1 ca");
  const std::size_t second = find(b, "  736 1017 2962 3378    4    1 ca", first + 1);
  ASSERT_LT(second, b.size());
  EXPECT_EQ(pixels_after(b, first), "C8070707");
  EXPECT_EQ(pixels_after(b, second), "C8C8C8C8") << "without masking the mask is not read";
}

TEST_F(PsCells, LargeArraysAreAveragedInBlocks) {
  start();
  // 1201 x 2: blocks of 3 x 1, 400 pixels a row; element 1201 of each row is not shown.
  const std::int32_t nx = 1201;
  std::vector<std::int32_t> indices(static_cast<std::size_t>(nx) * 2);
  for (std::int32_t j = 0; j < 2; ++j)
    for (std::int32_t i = 0; i < nx; ++i)
      indices[static_cast<std::size_t>(j * nx + i)] = i == nx - 1 ? 255 : 20 + (i % 3 == 2 ? 3 : 0) + 10 * j;
  TG_PS_CA(1.0f, 1.0f, 9.0f, 2.0f, nx, 2, 1, 1, nx, 2, indices, status);
  const Records b = body();
  const std::size_t corner = find(b, "   736  1017  5189  1804  400    2 ca");
  ASSERT_LT(corner, b.size());
  // In a colour file the rgb string definition sits between this record and the corner, hence
  // corner - 2.
  EXPECT_EQ(b[corner - 2], "/pixel_string   400 string def  % String to hold line of pixels");
  // Each block is {20, 20, 23} + 10 j: mean 21 + 10 j.
  std::string expected;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 400; ++i) expected += hex2(21 + 10 * j);
  EXPECT_EQ(pixels_after(b, corner), expected);
  // Pixel records hold 39 pixels, the last the remaining 20.
  for (std::size_t k = corner + 1; k < corner + 21; ++k) EXPECT_EQ(b[k].size(), 78u);
  EXPECT_EQ(b[corner + 21].size(), 40u);
}

TEST_F(PsCells, BlocksStartAbove600Elements) {
  start();
  const struct {
    std::int32_t elements, pixels;
  } cases[] = {{600, 600}, {601, 300}, {1200, 600}, {1201, 400}, {1800, 600}, {1801, 450}};
  for (const auto& c : cases) {
    const std::vector<std::int32_t> indices(static_cast<std::size_t>(c.elements), 60);
    TG_PS_CA(1.0f, 1.0f, 9.0f, 2.0f, c.elements, 1, 1, 1, c.elements, 1, indices, status);
    // Each case is written once across a row and once down a column, and both corner records are
    // checked.
    TG_PS_CA(1.0f, 1.0f, 9.0f, 2.0f, 1, c.elements, 1, 1, 1, c.elements, indices, status);
  }
  const Records b = body();
  for (const auto& c : cases) {
    char across[64];
    char down[64];
    std::snprintf(across, sizeof across, "   736  1017  5189  1804%5d    1 ca", c.pixels);
    std::snprintf(down, sizeof down, "   736  1017  5189  1804    1%5d ca", c.pixels);
    EXPECT_LT(find(b, across), b.size()) << c.elements;
    EXPECT_LT(find(b, down), b.size()) << c.elements;
  }
}

TEST_F(PsCells, BlockMeansRoundHalvesAway) {
  test::use_colour_ranges({1, 255, 10, 209}, status);
  start();
  // 601 x 1: blocks of two elements, 300 pixels; the last element is not shown.
  std::vector<std::int32_t> indices(601);
  std::vector<float> data(601);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    indices[i] = static_cast<std::int32_t>(i % 100) + (i % 2 == 1 ? 1 : 0);  // pairs {2k, 2k + 2}: mean 2k + 1
    data[i] = static_cast<float>(i % 2);                                     // pairs {0, 1}: mean 0.5
  }
  indices[1] = 2;  // the first pair {0, 2}: mean 1
  indices[3] = 3;  // the second pair {2, 3}: mean 2.5, written as 3
  TG_PS_CA(1.0f, 1.0f, 9.0f, 2.0f, 601, 1, 1, 1, 601, 1, indices, status);
  // Range 0 .. 2 onto 200 indices: 0.5 maps to 10 + round(0.5 * 100) = 60.
  TG_PS_RMCA(false, 1.0f, 1.0f, 9.0f, 2.0f, 601, 1, 1, 1, 601, 1, data, {}, 0.0f, 2.0f, 1, status);
  const Records b = body();
  const std::size_t ca = find(b, "   736  1017  5189  1804  300    1 ca");
  const std::size_t rmca = find(b, "  736 1017 5189 1804  300    1 ca");
  ASSERT_LT(ca, b.size());
  ASSERT_LT(rmca, b.size());
  const std::string hex = pixels_after(b, ca);
  // 300 pixels of two hex digits each.
  ASSERT_EQ(hex.size(), 600u);
  // The first three means are 1, 2.5 and 5, and the middle one is written as 3.
  EXPECT_EQ(hex.substr(0, 6), "010305");
  EXPECT_EQ(pixels_after(b, rmca), [] {
    std::string s;
    for (int i = 0; i < 300; ++i) s += "3C";
    return s;
  }());
}

TEST_F(PsCells, IndicesOutsideTheTableUseTheirLowByte) {
  start();
  const std::vector<std::int32_t> indices = {300, -1, 256, 255};
  TG_PS_CA(1.0f, 1.0f, 5.0f, 4.0f, 4, 1, 1, 1, 4, 1, indices, status);
  const Records b = body();
  const std::size_t corner = find(b, "   736  1017  2962  3378    4    1 ca");
  ASSERT_LT(corner, b.size());
  // Only the low byte of each index is written: 300 gives 2C, -1 gives FF and 256 gives 00.
  EXPECT_EQ(pixels_after(b, corner), "2CFF00FF");
}

}  // namespace
}  // namespace zef
