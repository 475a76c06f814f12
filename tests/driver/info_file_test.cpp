#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/info_file.hpp"
#include "support/test_support.hpp"

namespace zef {
namespace {

using InfoFile = test::StatusTest;

TEST_F(InfoFile, NameIsTheVolumeNameWithoutTrailingBlanksPlusInfo) {
  EXPECT_EQ(zef_info_file_name("out/vol"), "out/vol.info");
  EXPECT_EQ(zef_info_file_name("vol.raw   "), "vol.raw.info");
  EXPECT_EQ(zef_info_file_name(std::string(300, 'v')), std::string(256, 'v'));
}

TEST_F(InfoFile, FourLinesWithCountsInEightColumns) {
  const struct {
    int x, y, z;
    const char* text;
  } cases[] = {
      {512, 512, 100,
       "! ZEF_DAREZ VOLUME INFO FILE\nNUM_X =      512\nNUM_Y =      512\nNUM_Z =      100\n"},
      {12345678, 1, 0,
       "! ZEF_DAREZ VOLUME INFO FILE\nNUM_X = 12345678\nNUM_Y =        1\nNUM_Z =        0\n"},
      {123456789, -1234567, 7,
       "! ZEF_DAREZ VOLUME INFO FILE\nNUM_X = ********\nNUM_Y = -1234567\nNUM_Z =        7\n"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    const std::string volume = dir.file("vol.raw");
    test::write_file(volume + ".info", std::string(500, 'o'));  // replaced, not overwritten in part
    test::ConsoleCapture console;
    ZEF_OUTPUT_INFO(volume + "  ", c.x, c.y, c.z, status);
    EXPECT_EQ(console.text(), "");
    EXPECT_EQ(status, STATUS_GOOD);
    EXPECT_EQ(test::read_file(volume + ".info"), c.text);
  }
}

TEST_F(InfoFile, AFileThatCannotBeCreatedIsReportedButLeavesTheStatusGood) {
  test::TempDir dir;
  const std::string volume = dir.file("missing/vol.raw");
  test::ConsoleCapture console;
  ZEF_OUTPUT_INFO(volume, 1, 2, 3, status);
  EXPECT_EQ(console.text(), "WARNING: Could not create the volume info file " + volume + ".info\n");
  EXPECT_EQ(status, STATUS_GOOD);
  EXPECT_FALSE(std::filesystem::exists(volume + ".info"));
}

TEST_F(InfoFile, BadStatusWritesNothing) {
  test::TempDir dir;
  status = ST_MOD_ZEF + ST_OTHER;
  ZEF_OUTPUT_INFO(dir.file("vol.raw"), 1, 2, 3, status);
  EXPECT_FALSE(std::filesystem::exists(dir.file("vol.raw.info")));
  EXPECT_EQ(st_position(), "Subroutine ZEF_OUTPUT_INFO V0.1");
}

}  // namespace
}  // namespace zef
