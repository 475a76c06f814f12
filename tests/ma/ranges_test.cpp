#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "io/status.hpp"
#include "ma/ranges.hpp"
#include "support/test_support.hpp"

namespace zef {
namespace {

using detail::MaWindow;
using test::StatusTest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kUntouched = 12345.0f;

// An XMAX by YMAX array of reals, first index fastest, elements numbered from 1.
struct Image {
  Image(int xmax, int ymax, float fill = 0.0f)
      : xmax(xmax), ymax(ymax), values(static_cast<std::size_t>(xmax) * static_cast<std::size_t>(ymax), fill) {}
  float& at(int x, int y) {
    return values[static_cast<std::size_t>(y - 1) * static_cast<std::size_t>(xmax) + static_cast<std::size_t>(x - 1)];
  }
  int xmax, ymax;
  std::vector<float> values;
};

// ---------------------------------------------------------------------------
// Argument checks, shared by every region routine.

struct Outputs {
  std::array<float, 11> v;
  Outputs() { v.fill(kUntouched); }
  bool untouched() const {
    for (const float x : v)
      if (x != kUntouched) return false;
    return true;
  }
};

struct RegionArgs {
  int xmaxdat, ymaxdat;
  std::size_t data_elements;
  int xstrelm, ystrelm, xendelm, yendelm, xbin, ybin;
};

struct RegionRoutine {
  const char* position;
  bool rebinning;
  std::function<void(const RegionArgs&, std::span<const float>, Outputs&, Status&)> call;
};

const RegionRoutine region_routines[] = {
    {"Subroutine MA_REBINMINMAX V0.1", true,
     [](const RegionArgs& a, std::span<const float> d, Outputs& o, Status& s) {
       MA_REBINMINMAX(a.xmaxdat, a.ymaxdat, d, a.xstrelm, a.ystrelm, a.xendelm, a.yendelm, a.xbin, a.ybin, o.v[0],
                      o.v[1], s);
     }},
    {"Subroutine MA_REBINMAX V0.1", true,
     [](const RegionArgs& a, std::span<const float> d, Outputs& o, Status& s) {
       MA_REBINMAX(a.xmaxdat, a.ymaxdat, d, a.xstrelm, a.ystrelm, a.xendelm, a.yendelm, a.xbin, a.ybin, o.v[0], s);
     }},
    {"Subroutine MA_REBINMIN V0.1", true,
     [](const RegionArgs& a, std::span<const float> d, Outputs& o, Status& s) {
       MA_REBINMIN(a.xmaxdat, a.ymaxdat, d, a.xstrelm, a.ystrelm, a.xendelm, a.yendelm, a.xbin, a.ybin, o.v[0], s);
     }},
    {"Subroutine MA_STATISTICS V0.2", false,
     [](const RegionArgs& a, std::span<const float> d, Outputs& o, Status& s) {
       MA_STATISTICS(a.xmaxdat, a.ymaxdat, d, a.xstrelm, a.ystrelm, a.xendelm, a.yendelm, o.v[0], o.v[1], o.v[2],
                     o.v[3], o.v[4], o.v[5], o.v[6], o.v[7], o.v[8], o.v[9], o.v[10], s);
     }},
    {"Subroutine MA_DIFZSCALE V0.4", false,
     [](const RegionArgs& a, std::span<const float> d, Outputs& o, Status& s) {
       MA_DIFZSCALE(a.xmaxdat, a.ymaxdat, d, a.xstrelm, a.ystrelm, a.xendelm, a.yendelm, o.v[0], o.v[1], s);
     }},
};

struct CheckCase {
  const char* name;
  RegionArgs args;
  Status kind;          // 0: the arguments are sound
  bool rebinning_only;  // the fault is in the bins, which only the rebinning routines take
};

// A 6 by 5 array; sound arguments are 6, 5, 30 elements, region 2..5 by 2..4,
// bins 2 by 3.
const CheckCase check_cases[] = {
    {"sound", {6, 5, 30, 2, 2, 5, 4, 2, 3}, 0, false},
    {"whole array, bins of the whole region", {6, 5, 30, 1, 1, 6, 5, 6, 5}, 0, false},
    {"no columns", {0, 5, 30, 2, 2, 5, 4, 2, 3}, ST_ARRAY_DIM1, false},
    {"negative columns", {-6, 5, 30, 2, 2, 5, 4, 2, 3}, ST_ARRAY_DIM1, false},
    {"array shorter than one row", {6, 5, 5, 1, 1, 1, 1, 1, 1}, ST_ARRAY_DIM1, false},
    {"no rows", {6, 0, 30, 2, 2, 5, 4, 2, 3}, ST_ARRAY_DIM2, false},
    {"array one element short", {6, 5, 29, 2, 2, 5, 4, 2, 3}, ST_ARRAY_DIM2, false},
    {"x end before x start", {6, 5, 30, 4, 2, 3, 4, 1, 1}, ST_REGION_DIM1, false},
    {"x start 0", {6, 5, 30, 0, 2, 5, 4, 2, 3}, ST_REGION_DIM1, false},
    {"x end past the array", {6, 5, 30, 2, 2, 7, 4, 2, 3}, ST_REGION_DIM1, false},
    {"y end before y start", {6, 5, 30, 2, 4, 5, 3, 1, 1}, ST_REGION_DIM2, false},
    {"y start 0", {6, 5, 30, 2, 0, 5, 4, 2, 3}, ST_REGION_DIM2, false},
    {"y end past the array", {6, 5, 30, 2, 2, 5, 6, 2, 3}, ST_REGION_DIM2, false},
    {"columns before region", {0, 5, 30, 0, 0, 9, 9, 0, 0}, ST_ARRAY_DIM1, false},
    {"rows before region", {6, 0, 30, 0, 0, 9, 9, 0, 0}, ST_ARRAY_DIM2, false},
    {"x region before y region", {6, 5, 30, 0, 0, 9, 9, 0, 0}, ST_REGION_DIM1, false},
    {"y region before bins", {6, 5, 30, 2, 0, 5, 9, 0, 0}, ST_REGION_DIM2, false},
    {"x bin 0", {6, 5, 30, 2, 2, 5, 4, 0, 3}, ST_INT_RANGE_DIM1, true},
    {"x bin wider than the region", {6, 5, 30, 2, 2, 5, 4, 5, 3}, ST_INT_RANGE_DIM1, true},
    {"y bin 0", {6, 5, 30, 2, 2, 5, 4, 2, 0}, ST_INT_RANGE_DIM2, true},
    {"y bin higher than the region", {6, 5, 30, 2, 2, 5, 4, 2, 4}, ST_INT_RANGE_DIM2, true},
    {"x bin before y bin", {6, 5, 30, 2, 2, 5, 4, -1, -1}, ST_INT_RANGE_DIM1, true},
};

using RegionChecks = StatusTest;

TEST_F(RegionChecks, EveryRoutineRefusesBadArgumentsWithOutputsUntouched) {
  const std::vector<float> data(64, 1.0f);
  for (const RegionRoutine& routine : region_routines) {
    for (const CheckCase& c : check_cases) {
      SCOPED_TRACE(std::string(routine.position) + ": " + c.name);
      ST_DEF_SYSTEM(status);
      Outputs out;
      routine.call(c.args, std::span<const float>(data).first(c.args.data_elements), out, status);
      const Status kind = c.rebinning_only && !routine.rebinning ? 0 : c.kind;
      if (kind == 0) {
        EXPECT_EQ(status, STATUS_GOOD);
        EXPECT_EQ(st_position(), "");
        EXPECT_FALSE(out.untouched());
      } else {
        EXPECT_EQ(status, ST_MOD_MA + kind);
        EXPECT_EQ(st_position(), routine.position);
        EXPECT_TRUE(out.untouched());
      }
    }
  }
}

TEST_F(RegionChecks, EntryWithABadStatusRecordsThePositionAndDoesNothing) {
  const std::vector<float> data(30, 1.0f);
  for (const RegionRoutine& routine : region_routines) {
    SCOPED_TRACE(routine.position);
    ST_DEF_SYSTEM(status);
    status = ST_MOD_IO + ST_OPEN_FAILED;
    Outputs out;
    routine.call({6, 5, 30, 1, 1, 6, 5, 1, 1}, data, out, status);
    EXPECT_EQ(status, ST_MOD_IO + ST_OPEN_FAILED);
    EXPECT_EQ(st_position(), routine.position);
    EXPECT_TRUE(out.untouched());
  }
}

TEST_F(RegionChecks, TheFinalReportNamesTheMathematicsLibraryAndTheKind) {
  const std::vector<float> data(30, 1.0f);
  float min = 0.0f;
  float max = 0.0f;
  MA_REBINMINMAX(6, 5, data, 1, 1, 6, 5, 7, 1, min, max, status);
  test::ConsoleCapture console;
  ST_OUT(status);
  EXPECT_EQ(console.text(),
            " \n"
            "STATUS: The error was identified in module:\n"
            "MA_: mathematics, value ranges and statistics\n"
            " \n"
            "STATUS: Position where error condition was identified\n"
            "Subroutine MA_REBINMINMAX V0.1\n"
            " \n"
            "STATUS: The error condition has been classified as:\n"
            "First dimension: integer value out of acceptable range\n");
}

// ---------------------------------------------------------------------------
// Block averages.

// An 11 by 10 array holding an 8 by 7 region at columns 2..9, rows 3..9.
// Inside the region, with i and j counted from 0 at the region's corner:
// element i + 10 j, except that columns i = 6, 7 of rows j < 6 hold -1000 and
// row j = 6 holds +1000. Blocks of 3 by 2 leave exactly those elements out.
// Everything outside the region is 1.0E+30, so any element read outside it
// shows in the maximum.
Image block_image() {
  Image image(11, 10, 1.0e30f);
  for (int j = 0; j < 7; ++j) {
    for (int i = 0; i < 8; ++i) {
      float v = static_cast<float>(i + 10 * j);
      if (j == 6) {
        v = 1000.0f;
      } else if (i >= 6) {
        v = -1000.0f;
      }
      image.at(2 + i, 3 + j) = v;
    }
  }
  return image;
}

struct BlockCase {
  const char* name;
  int xbin, ybin;
  double min, max;
};

const BlockCase block_cases[] = {
    // 2 by 3 blocks, block (bi, bj) averages 3 bi + 1 + 20 bj + 5: the last
    // two columns and the last row are ignored.
    {"3 by 2, partial blocks ignored", 3, 2, 6.0, 49.0},
    // 2 by 2 blocks, averages 3 bi + 30 bj + 11; row 6 and columns 6, 7 ignored.
    {"3 by 3", 3, 3, 11.0, 44.0},
    {"1 by 1 is the plain range", 1, 1, -1000.0, 1000.0},
    // Two blocks of 4 by 7 cover everything: (636 + 4000) / 28 and
    // (354 - 12000 + 4000) / 28.
    {"4 by 7 covers the region", 4, 7, -7646.0 / 28.0, 4636.0 / 28.0},
    // Whole rows: (15 + 60 j - 2000) / 8 for j < 6, then 1000.
    {"8 by 1 rows", 8, 1, -1985.0 / 8.0, 1000.0},
    // One block of everything: rows 0..5 sum 15*6 + 6*60*15/6... written out:
    // sum over j < 6 of (15 + 60 j - 2000) = 90 + 900 - 12000, plus 8000.
    {"one block", 8, 7, (90.0 + 900.0 - 12000.0 + 8000.0) / 56.0, (90.0 + 900.0 - 12000.0 + 8000.0) / 56.0},
};

using BlockAverages = StatusTest;

TEST_F(BlockAverages, TheThreeRoutinesFindTheExtremesOfWholeBlocks) {
  const Image image = block_image();
  for (const BlockCase& c : block_cases) {
    SCOPED_TRACE(c.name);
    float min = kUntouched;
    float max = kUntouched;
    MA_REBINMINMAX(image.xmax, image.ymax, image.values, 2, 3, 9, 9, c.xbin, c.ybin, min, max, status);
    EXPECT_FLOAT_EQ(min, static_cast<float>(c.min));
    EXPECT_FLOAT_EQ(max, static_cast<float>(c.max));

    float only_max = kUntouched;
    MA_REBINMAX(image.xmax, image.ymax, image.values, 2, 3, 9, 9, c.xbin, c.ybin, only_max, status);
    EXPECT_EQ(only_max, max);
    float only_min = kUntouched;
    MA_REBINMIN(image.xmax, image.ymax, image.values, 2, 3, 9, 9, c.xbin, c.ybin, only_min, status);
    EXPECT_EQ(only_min, min);
    EXPECT_EQ(status, STATUS_GOOD);
  }
}

TEST_F(BlockAverages, BlocksAreSummedBeyondSinglePrecision) {
  // 2^25 + 1 + 1 + 1: summed in 32-bit reals each 1 is lost and the average
  // is 8388608; the exact average 8388608.75 rounds to 8388609.
  const std::vector<float> data = {33554432.0f, 1.0f, 1.0f, 1.0f};
  float min = 0.0f;
  float max = 0.0f;
  MA_REBINMINMAX(4, 1, data, 1, 1, 4, 1, 4, 1, min, max, status);
  EXPECT_EQ(min, 8388609.0f);
  EXPECT_EQ(max, 8388609.0f);
}

TEST_F(BlockAverages, BlocksThatAreNotNumbersArePassedOver) {
  struct Case {
    const char* name;
    std::vector<float> data;
    float min, max;
  };
  const Case cases[] = {
      {"one NaN", {kNaN, 5.0f, -2.0f}, -2.0f, 5.0f},
      {"NaN first and last", {kNaN, 3.0f, kNaN}, 3.0f, 3.0f},
      {"all NaN keeps the empty range", {kNaN, kNaN, kNaN}, MA_EMPTY_RANGE, -MA_EMPTY_RANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float min = 0.0f;
    float max = 0.0f;
    MA_REBINMINMAX(3, 1, c.data, 1, 1, 3, 1, 1, 1, min, max, status);
    EXPECT_EQ(min, c.min);
    EXPECT_EQ(max, c.max);
  }
}

// ---------------------------------------------------------------------------
// Statistics.

struct StatisticsCase {
  const char* name;
  std::vector<float> values;  // one row
  double maximum, minimum, mean, total, rms, sigma, skewness;
};

const StatisticsCase statistics_cases[] = {
    {"one element", {7.0f}, 7, 7, 7, 7, 7, 0, 0},
    {"one negative element", {-3.0f}, -3, -3, -3, -3, 3, 0, 0},
    {"two", {1.0f, 3.0f}, 3, 1, 2, 4, std::sqrt(5.0), std::sqrt(2.0), 0},
    // Deviations -2, -1, 3: sigma = sqrt(14 / 2), skewness 18 / (3 sigma^3).
    {"three", {1.0f, 2.0f, 6.0f}, 6, 1, 3, 9, std::sqrt(41.0 / 3.0), std::sqrt(7.0),
     18.0 / (3.0 * 7.0 * std::sqrt(7.0))},
    {"four", {1.0f, 2.0f, 3.0f, 4.0f}, 4, 1, 2.5, 10, std::sqrt(7.5), std::sqrt(5.0 / 3.0), 0},
    {"four in another order", {3.0f, 1.0f, 4.0f, 2.0f}, 4, 1, 2.5, 10, std::sqrt(7.5), std::sqrt(5.0 / 3.0), 0},
    // Deviations -2, -2, -2, 6: sigma = sqrt(48 / 3) = 4, skewness 192 / (4 * 64).
    {"four, skewed right", {0.0f, 0.0f, 0.0f, 8.0f}, 8, 0, 2, 8, std::sqrt(16.0), 4, 0.75},
    {"four, skewed left", {0.0f, 0.0f, 0.0f, -8.0f}, 0, -8, -2, -8, std::sqrt(16.0), 4, -0.75},
    {"constant", {5.0f, 5.0f, 5.0f, 5.0f}, 5, 5, 5, 20, 5, 0, 0},
};

using Statistics = StatusTest;

TEST_F(Statistics, SmallRegions) {
  for (const StatisticsCase& c : statistics_cases) {
    SCOPED_TRACE(c.name);
    // The values as row 2, columns 2.., of an array whose other elements are
    // 1.0E+30: any element read outside the region spoils every result.
    const int n = static_cast<int>(c.values.size());
    Image image(n + 2, 3, 1.0e30f);
    for (int i = 0; i < n; ++i) image.at(2 + i, 2) = c.values[static_cast<std::size_t>(i)];

    Outputs out;
    auto& v = out.v;
    MA_STATISTICS(image.xmax, image.ymax, image.values, 2, 2, n + 1, 2, v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                  v[7], v[8], v[9], v[10], status);
    ASSERT_EQ(status, STATUS_GOOD);
    EXPECT_FLOAT_EQ(v[0], static_cast<float>(c.maximum));
    EXPECT_FLOAT_EQ(v[1], static_cast<float>(c.minimum));
    EXPECT_FLOAT_EQ(v[2], static_cast<float>(c.mean));
    EXPECT_FLOAT_EQ(v[3], static_cast<float>(c.total));
    EXPECT_FLOAT_EQ(v[4], static_cast<float>(c.rms));
    EXPECT_FLOAT_EQ(v[5], static_cast<float>(c.sigma));
    EXPECT_NEAR(v[6], c.skewness, 1e-6);
    for (int k = 7; k < 11; ++k) EXPECT_EQ(v[static_cast<std::size_t>(k)], 0.0f) << "spare result " << k;
  }
}

TEST_F(Statistics, TwoDimensionalRegionInsideALargerArray) {
  // Region 3 by 2 at columns 2..4, rows 2..3 of a 5 by 4 array: values 1..6.
  Image image(5, 4, -1.0e30f);
  for (int y = 2; y <= 3; ++y)
    for (int x = 2; x <= 4; ++x) image.at(x, y) = static_cast<float>((x - 1) + 3 * (y - 2));
  Outputs out;
  auto& v = out.v;
  MA_STATISTICS(image.xmax, image.ymax, image.values, 2, 2, 4, 3, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7],
                v[8], v[9], v[10], status);
  ASSERT_EQ(status, STATUS_GOOD);
  EXPECT_FLOAT_EQ(v[0], 6.0f);
  EXPECT_FLOAT_EQ(v[1], 1.0f);
  EXPECT_FLOAT_EQ(v[2], 3.5f);
  EXPECT_FLOAT_EQ(v[3], 21.0f);
  EXPECT_FLOAT_EQ(v[4], static_cast<float>(std::sqrt(91.0 / 6.0)));
  EXPECT_FLOAT_EQ(v[5], static_cast<float>(std::sqrt(17.5 / 5.0)));
  EXPECT_NEAR(v[6], 0.0, 1e-6);
}

TEST_F(Statistics, CloseLargeValuesKeepTheirSpread) {
  // 1000 values alternating 1.0E+6 and the next real above it (0.0625 more):
  // deviations of +-1/32 about a mean of 1.0E+6 + 1/32, so sigma is
  // sqrt(1000 / 999) / 32. A sum of squares less n mean^2 loses it entirely.
  std::vector<float> data(1000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = i % 2 == 0 ? 1.0e6f : 1.0e6f + 0.0625f;
  Outputs out;
  auto& v = out.v;
  MA_STATISTICS(1000, 1, data, 1, 1, 1000, 1, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10],
                status);
  ASSERT_EQ(status, STATUS_GOOD);
  EXPECT_FLOAT_EQ(v[5], static_cast<float>(std::sqrt(1000.0 / 999.0) / 32.0));
  EXPECT_NEAR(v[6], 0.0, 1e-4);
}

// ---------------------------------------------------------------------------
// Automatic display range: the sample windows.

struct WindowCase {
  const char* name;
  int xstrelm, ystrelm, xendelm, yendelm;
  std::vector<MaWindow> windows;
};

const WindowCase window_cases[] = {
    // The centre window of +-60 is cut to the whole image.
    {"50 by 40", 1, 1, 50, 40, {{1, 1, 50, 40}}},
    {"300 by 280",
     1,
     1,
     300,
     280,
     {{90, 80, 210, 200},
      {30, 20, 90, 80},
      {210, 200, 270, 260},
      {1, 1, 60, 60},
      {241, 1, 300, 60},
      {1, 221, 60, 280},
      {241, 221, 300, 280}}},
    {"1001 by 1001",
     1,
     1,
     1001,
     1001,
     {{301, 301, 701, 701},
      {381, 381, 441, 441},
      {561, 561, 621, 621},
      {241, 701, 301, 761},
      {701, 241, 761, 301},
      {1, 1, 60, 60},
      {942, 1, 1001, 60},
      {1, 942, 60, 1001},
      {942, 942, 1001, 1001}}},
    // 300 by 280 again, at columns 11..310 and rows 21..300.
    {"300 by 280 away from the corner",
     11,
     21,
     310,
     300,
     {{100, 100, 220, 220},
      {40, 40, 100, 100},
      {220, 220, 280, 280},
      {11, 21, 70, 80},
      {251, 21, 310, 80},
      {11, 241, 70, 300},
      {251, 241, 310, 300}}},
    // 100 by 100: the centre window covers it all, and the corners are taken.
    {"100 by 100", 1, 1, 100, 100, {{1, 1, 100, 100}, {1, 1, 60, 60}, {41, 1, 100, 60}, {1, 41, 60, 100},
                                    {41, 41, 100, 100}}},
    {"one element", 7, 9, 7, 9, {{7, 9, 7, 9}}},
    // Wider than high: XC = 750, YC = 500, half-widths 300 and 200.
    {"1500 by 1000",
     1,
     1,
     1500,
     1000,
     {{450, 300, 1050, 700},
      {630, 380, 690, 440},
      {810, 560, 870, 620},
      {490, 700, 550, 760},
      {950, 240, 1010, 300},
      {1, 1, 60, 60},
      {1441, 1, 1500, 60},
      {1, 941, 60, 1000},
      {1441, 941, 1500, 1000}}},
    // 241 by 241: the step-2 windows just fit; XC = 121.
    {"241 by 241",
     1,
     1,
     241,
     241,
     {{61, 61, 181, 181},
      {1, 1, 61, 61},
      {181, 181, 241, 241},
      {1, 1, 60, 60},
      {182, 1, 241, 60},
      {1, 182, 60, 241},
      {182, 182, 241, 241}}},
};

TEST(DifzscaleWindows, WindowsOfTheRegion) {
  for (const WindowCase& c : window_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detail::difzscale_windows(c.xstrelm, c.ystrelm, c.xendelm, c.yendelm), c.windows);
  }
}

TEST(DifzscaleWindows, SizesAtWhichWindowsAreAdded) {
  struct Case {
    int nx, ny;
    std::size_t count;
  };
  const Case cases[] = {
      {90, 90, 1},     {91, 90, 1},     {90, 91, 1},     {91, 91, 5},      {240, 241, 5},   {241, 240, 5},
      {241, 241, 7},   {999, 1000, 7},  {1000, 999, 7},  {1000, 1000, 9},  {2048, 2048, 9}, {91, 2048, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nx) + " by " + std::to_string(c.ny));
    const std::vector<MaWindow> windows = detail::difzscale_windows(1, 1, c.nx, c.ny);
    EXPECT_EQ(windows.size(), c.count);
    for (const MaWindow& w : windows) {
      EXPECT_TRUE(1 <= w.x1 && w.x1 <= w.x2 && w.x2 <= c.nx);
      EXPECT_TRUE(1 <= w.y1 && w.y1 <= w.y2 && w.y2 <= c.ny);
    }
  }
}

// ---------------------------------------------------------------------------
// Automatic display range: results.

using Difzscale = StatusTest;

// An image of 100 with one element of -900 at (X, Y): a window holding that
// element has a low below 100, every other window a low of exactly 100. So
// MIN < 100 tells that a window holding (X, Y) was taken.
struct MarkCase {
  const char* name;
  int nx, ny;
  int x, y;
  bool seen;
};

const MarkCase mark_cases[] = {
    {"50 by 40, one window over everything: corner", 50, 40, 1, 1, true},
    {"50 by 40, far corner", 50, 40, 50, 40, true},
    {"300 by 280, centre", 300, 280, 150, 140, true},
    {"300 by 280, first step-2 window only", 300, 280, 75, 70, true},
    {"300 by 280, second step-2 window only", 300, 280, 240, 230, true},
    {"300 by 280, first corner", 300, 280, 5, 5, true},
    {"300 by 280, last corner", 300, 280, 296, 276, true},
    {"300 by 280, top edge between windows", 300, 280, 150, 20, false},
    {"300 by 280, left edge between windows", 300, 280, 20, 140, false},
    {"300 by 280, where a step-3 window would be", 300, 280, 270, 260 - 10, true},
    {"1001 by 1001, first step-3 window", 1001, 1001, 270, 730, true},
    {"1001 by 1001, second step-3 window", 1001, 1001, 730, 270, true},
    {"1001 by 1001, between windows", 1001, 1001, 150, 500, false},
    {"999 by 1001, no step-3 windows", 999, 1001, 270, 730, false},
    {"1000 by 1000, step-3 windows", 1000, 1000, 270, 730, true},
    {"90 by 90, no corners", 90, 90, 1, 1, true},  // the centre window covers it
    {"200 by 90, no corners", 200, 90, 1, 1, false},
    {"200 by 91, corners", 200, 91, 1, 1, true},
};

TEST_F(Difzscale, WindowsTakenShowInTheRange) {
  for (const MarkCase& c : mark_cases) {
    SCOPED_TRACE(c.name);
    ST_DEF_SYSTEM(status);
    Image image(c.nx, c.ny, 100.0f);
    image.at(c.x, c.y) = -900.0f;
    float min = kUntouched;
    float max = kUntouched;
    MA_DIFZSCALE(c.nx, c.ny, image.values, 1, 1, c.nx, c.ny, min, max, status);
    ASSERT_EQ(status, STATUS_GOOD);
    EXPECT_EQ(max, 100.0f);
    if (c.seen) {
      EXPECT_LT(min, 100.0f);
      EXPECT_GE(min, -900.0f);
    } else {
      EXPECT_EQ(min, 100.0f);
    }
  }
}

TEST_F(Difzscale, NothingOutsideTheRegionIsRead) {
  // The 300 by 280 region at columns 11..310, rows 21..300 of a 330 by 320
  // array of 100, with -900 everywhere around it.
  Image image(330, 320, -900.0f);
  for (int y = 21; y <= 300; ++y)
    for (int x = 11; x <= 310; ++x) image.at(x, y) = 100.0f;
  float min = kUntouched;
  float max = kUntouched;
  MA_DIFZSCALE(image.xmax, image.ymax, image.values, 11, 21, 310, 300, min, max, status);
  EXPECT_EQ(min, 100.0f);
  EXPECT_EQ(max, 100.0f);
}

// Low and high of one window holding COUNT elements of VALUE for each
// (value, count) pair, straight from the definitions: mean, sample sigma,
// skewness, a = max(|skewness|, 1), low = mean - 3 sigma / a and high =
// mean + 5 sigma / a, each kept within the window's extremes.
struct LowHigh {
  double low, high;
};
LowHigh window_range(std::initializer_list<std::pair<double, double>> value_counts) {
  double n = 0.0, sum = 0.0;
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  for (const auto& [value, count] : value_counts) {
    n += count;
    sum += value * count;
    lo = std::min(lo, value);
    hi = std::max(hi, value);
  }
  const double mean = sum / n;
  double m2 = 0.0, m3 = 0.0;
  for (const auto& [value, count] : value_counts) {
    m2 += count * std::pow(value - mean, 2);
    m3 += count * std::pow(value - mean, 3);
  }
  const double sigma = std::sqrt(m2 / (n - 1.0));
  const double a = std::max(std::abs(m3 / (n * sigma * sigma * sigma)), 1.0);
  return {std::clamp(mean - 3.0 * sigma / a, lo, hi), std::clamp(mean + 5.0 * sigma / a, lo, hi)};
}

TEST_F(Difzscale, RangeOfOneWindow) {
  struct Case {
    const char* name;
    int nx, ny;
    std::function<float(int, int)> value;
    double min, max;
  };
  // 50 by 40 is one window of 2000 elements.
  const LowHigh outlier = window_range({{0.0, 1999.0}, {1000.0, 1.0}});
  ASSERT_GT(outlier.high, 1.0);  // the outlier is left out of the range
  ASSERT_LT(outlier.high, 10.0);
  const LowHigh low_outlier = window_range({{0.0, 1999.0}, {-1000.0, 1.0}});
  ASSERT_LT(low_outlier.low, -1.0);
  ASSERT_GT(low_outlier.low, -10.0);
  // Symmetric: a = 1, and neither low nor high reaches the extremes.
  const LowHigh two_outliers = window_range({{0.0, 999.0}, {2.0, 999.0}, {1000.0, 1.0}, {-1000.0, 1.0}});
  ASSERT_GT(two_outliers.low, -1000.0);
  ASSERT_LT(two_outliers.high, 1000.0);
  const Case cases[] = {
      {"constant", 50, 40, [](int, int) { return 7.5f; }, 7.5, 7.5},
      // Mean 1, sigma near 1, skewness 0: 1 - 3 and 1 + 5 are cut to 0 and 2.
      {"checkerboard cut to its extremes", 50, 40, [](int x, int y) { return (x + y) % 2 == 0 ? 0.0f : 2.0f; }, 0.0,
       2.0},
      {"one outlier", 50, 40, [](int x, int y) { return x == 17 && y == 23 ? 1000.0f : 0.0f; }, outlier.low,
       outlier.high},
      {"one low outlier", 50, 40, [](int x, int y) { return x == 17 && y == 23 ? -1000.0f : 0.0f; },
       low_outlier.low, low_outlier.high},
      // (1, 1) and (2, 1) lie on the checkerboard's 0 and 2.
      {"two outliers on a checkerboard", 50, 40,
       [](int x, int y) {
         if (x == 1 && y == 1) return 1000.0f;
         if (x == 2 && y == 1) return -1000.0f;
         return (x + y) % 2 == 0 ? 0.0f : 2.0f;
       },
       two_outliers.low, two_outliers.high},
      // Values 1, 2, 3, 4 repeated along rows of 50: mean near 2.5, sigma
      // near 1.1; mean - 3 sigma and mean + 5 sigma are cut to 1 and 4.
      {"1, 2, 3, 4 repeated", 50, 40, [](int x, int) { return static_cast<float>((x - 1) % 4 + 1); }, 1.0, 4.0},
      // Values 1..10 repeated over 50 columns (n = 2000): sigma = sqrt(8.25 *
      // 2000 / 1999), mean 5.5; 5.5 - 3 sigma < 1, 5.5 + 5 sigma > 10.
      {"one region of 1..10", 50, 40, [](int x, int) { return static_cast<float>((x - 1) % 10 + 1); }, 1.0, 10.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image image(c.nx, c.ny);
    for (int y = 1; y <= c.ny; ++y)
      for (int x = 1; x <= c.nx; ++x) image.at(x, y) = c.value(x, y);
    float min = kUntouched;
    float max = kUntouched;
    MA_DIFZSCALE(c.nx, c.ny, image.values, 1, 1, c.nx, c.ny, min, max, status);
    ASSERT_EQ(status, STATUS_GOOD);
    EXPECT_FLOAT_EQ(min, static_cast<float>(c.min));
    EXPECT_FLOAT_EQ(max, static_cast<float>(c.max));
  }
}

TEST_F(Difzscale, TheWidestLowAndHighOfAllWindows) {
  // 300 by 280 of 0, with an outlier of 1000 in the first corner window only
  // and one of 500 in the first step-2 window only. The step-2 window holds
  // 61 by 61 elements, the corner 60 by 60.
  Image image(300, 280);
  image.at(5, 5) = 1000.0f;
  image.at(75, 70) = 500.0f;
  const LowHigh corner = window_range({{0.0, 3599.0}, {1000.0, 1.0}});
  const LowHigh step2 = window_range({{0.0, 3720.0}, {500.0, 1.0}});
  float min = kUntouched;
  float max = kUntouched;
  MA_DIFZSCALE(300, 280, image.values, 1, 1, 300, 280, min, max, status);
  ASSERT_EQ(status, STATUS_GOOD);
  EXPECT_EQ(min, 0.0f);
  EXPECT_FLOAT_EQ(max, static_cast<float>(std::max(corner.high, step2.high)));
  EXPECT_GT(std::abs(corner.high - step2.high), 0.01);  // the two are told apart
}

TEST_F(Difzscale, WindowsThatAreNotNumbersArePassedOver) {
  // 300 by 280 of 3.0 with 1.0 and 5.0 in the first corner, and a NaN in the
  // centre window: the centre is passed over, the others still count.
  Image image(300, 280, 3.0f);
  image.at(150, 140) = kNaN;
  for (int y = 1; y <= 60; ++y)
    for (int x = 1; x <= 60; ++x) image.at(x, y) = (x + y) % 2 == 0 ? 1.0f : 5.0f;
  float min = kUntouched;
  float max = kUntouched;
  MA_DIFZSCALE(300, 280, image.values, 1, 1, 300, 280, min, max, status);
  EXPECT_EQ(min, 1.0f);
  EXPECT_EQ(max, 5.0f);

  // Every window spoilt: the empty range, and no NaN.
  Image spoilt(50, 40, 3.0f);
  spoilt.at(25, 20) = kNaN;
  MA_DIFZSCALE(50, 40, spoilt.values, 1, 1, 50, 40, min, max, status);
  EXPECT_EQ(min, MA_EMPTY_RANGE);
  EXPECT_EQ(max, -MA_EMPTY_RANGE);
  EXPECT_EQ(status, STATUS_GOOD);
}

}  // namespace
}  // namespace zef
