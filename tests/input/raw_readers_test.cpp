/*
 * Tests the input stream layer: FIO_FILEOPEN and FIO_FILECLOSEC, and the readers FIO_INP_2DI2,
 * FIO_INP_2DI4 and FIO_INP_2DR4. Each reader takes a region of an xnumin by ynumin array of
 * 16-bit, 32-bit or float elements beginning at a 1-based start byte, refills a caller's work
 * buffer as it goes, converts to float and packs the region into the top-left of an xmaxdat by
 * ymaxdat data array. Each test writes a file in machine byte order, opens it as FIO_INPUT_ID,
 * makes one reader call and closes the stream, since a second open of the input stream is refused
 * while it is open. The cases cover open modes, argument checks and their order, reversals across
 * refill sizes, conversion and swapping, files ending early and offsets past 2 GiB.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "input/raw_readers.hpp"
#include "input_support.hpp"

namespace zef {
namespace {

using test::bytes_of;
using test::ConsoleCapture;
using RawReaders = test::InputTest;

// Sentinel for elements the reader must leave alone.
constexpr float untouched = -99.0f;

// The bytes of VALUES in the machine's order.
template <class T>
std::string raw(const std::vector<T>& values) {
  // Copies the values' bytes as they lie in memory, so files are in machine order and are read
  // without swapping.
  return {reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T)};
}

// A 6 by 4 array whose element (x, y) is 10 y + x, as 16-bit integers.
std::vector<std::int16_t> grid() {
  std::vector<std::int16_t> v;
  for (int y = 1; y <= 4; ++y)
    for (int x = 1; x <= 6; ++x) v.push_back(static_cast<std::int16_t>(10 * y + x));
  return v;
}

// Opens NAME as the input stream and requires FIO_INPUT_ID, the id every reader call below passes.
void open_for_reading(const std::string& name, Status& status) {
  int retstat = -1;
  int file_id = -1;
  FIO_FILEOPEN(name, "READ", retstat, file_id, status);
  ASSERT_EQ(retstat, 0);
  ASSERT_EQ(file_id, FIO_INPUT_ID);
}

// Trailing blanks in a name or mode are ignored, and READ_ASCII and both write modes are accepted.
// Mode words are case- and leading-blank-sensitive (180017), and an empty or blank-only name, tab
// included, gives 180033. A missing file gives retstat 3 with a good status, and file_id keeps -9
// whenever the open fails.
TEST_F(RawReaders, OpenModesAndNames) {
  const std::string name = dir.file("in.bin");
  test::write_file(name, "x");
  const struct {
    std::string file_name;
    std::string mode;
    Status status;
    int retstat;
    int file_id;
  } cases[] = {
      {name + "      ", "READ", STATUS_GOOD, 0, FIO_INPUT_ID},
      {name, "READ   ", STATUS_GOOD, 0, FIO_INPUT_ID},
      {name, "READ_ASCII", STATUS_GOOD, 0, FIO_INPUT_ID},
      {dir.file("out.bin"), "WRITE", STATUS_GOOD, 0, FIO_OUTPUT_ID},
      {dir.file("out.txt"), "WRITE_ASCII", STATUS_GOOD, 0, FIO_OUTPUT_ID},
      {dir.file("missing.bin"), "READ", STATUS_GOOD, 3, -9},
      {name, "read", 180017, -5, -9},
      {name, " READ", 180017, -5, -9},
      {name, "APPEND", 180017, -5, -9},
      {"", "READ", 180033, -5, -9},
      {"    \t ", "READ", 180033, -5, -9},
  };
  for (const auto& c : cases) {
    ST_DEF_SYSTEM(status);
    int retstat = -5;
    int file_id = -9;
    FIO_FILEOPEN(c.file_name, c.mode, retstat, file_id, status);
    EXPECT_EQ(status, c.status) << c.file_name << " " << c.mode;
    EXPECT_EQ(retstat, c.retstat) << c.file_name << " " << c.mode;
    EXPECT_EQ(file_id, c.file_id) << c.file_name << " " << c.mode;
    // A position is recorded exactly when a status code is set.
    EXPECT_EQ(st_position(), c.status == STATUS_GOOD ? "" : "Subroutine FIO_FILEOPEN V0.3");
    // Each opened stream is closed so that the next case can open its id again.
    if (retstat == 0) FIO_FILECLOSEC(file_id, retstat);
  }
}

TEST_F(RawReaders, OpenLeavesPlatformFailuresToTheCaller) {
  const std::string name = dir.file("in.bin");
  test::write_file(name, "x");
  open_for_reading(name, status);
  int retstat = -1;
  int file_id = -9;
  // A second open of the input stream while it is open gives retstat 2, a good status and no
  // position: the caller decides what that means.
  FIO_FILEOPEN(name, "READ", retstat, file_id, status);
  EXPECT_EQ(retstat, 2);
  EXPECT_EQ(status, STATUS_GOOD);
  EXPECT_EQ(st_position(), "");
}

TEST_F(RawReaders, NamesOfAnyLengthTheSystemAccepts) {
  std::filesystem::path folder = dir.path();
  // Three nested folders of 100 characters each push the name past 300 characters.
  for (int i = 0; i < 3; ++i) folder /= std::string(100, static_cast<char>('a' + i));
  std::filesystem::create_directories(folder);
  const std::string name = (folder / "projection.bin").string();
  ASSERT_GT(name.size(), 300u);
  test::write_file(name, "x");
  open_for_reading(name, status);
  EXPECT_EQ(status, STATUS_GOOD);
}

TEST_F(RawReaders, BadStatusOnEntryOnlyRecordsThePosition) {
  const struct {
    const char* position;
    void (*call)(Status&);
  } cases[] = {
      {"Subroutine FIO_FILEOPEN V0.3",
       [](Status& s) {
         int retstat = -5;
         int file_id = -9;
         FIO_FILEOPEN("any", "READ", retstat, file_id, s);
         EXPECT_EQ(retstat, -5);
       }},
      {"Subroutine FIO_INP_2DR4 V0.4",
       [](Status& s) {
         std::array<float, 4> buffer{};
         std::array<float, 4> data{};
         int xnumdat = -7, ynumdat = -7;
         FIO_INP_2DR4(1, false, false, false, false, 2, 2, 1, 1, 2, 2, 1, 1, 1, 4, buffer, 2, 2, xnumdat,
                      ynumdat, data, s);
         EXPECT_EQ(xnumdat, -7);
       }},
      {"Subroutine FIO_INP_2DI2 V0.5",
       [](Status& s) {
         std::array<std::int16_t, 4> buffer{};
         std::array<float, 4> data{};
         int xnumdat = -7, ynumdat = -7;
         FIO_INP_2DI2(1, false, true, false, false, false, 2, 2, 1, 1, 2, 2, 1, 1, 1, 4, buffer, 2, 2, xnumdat,
                      ynumdat, data, s);
         EXPECT_EQ(xnumdat, -7);
       }},
      {"Subroutine FIO_INP_2DI4 V0.4",
       [](Status& s) {
         std::array<std::int32_t, 4> buffer{};
         std::array<float, 4> data{};
         int xnumdat = -7, ynumdat = -7;
         FIO_INP_2DI4(1, false, true, false, false, false, 2, 2, 1, 1, 2, 2, 1, 1, 1, 4, buffer, 2, 2, xnumdat,
                      ynumdat, data, s);
         EXPECT_EQ(xnumdat, -7);
       }},
  };
  // Each routine entered with status 11005 only records its name and version as position: it
  // prints nothing, keeps the status and leaves its outputs as they were.
  for (const auto& c : cases) {
    ST_DEF_SYSTEM(status);
    status = 11005;
    ConsoleCapture console;
    c.call(status);
    EXPECT_EQ(console.text(), "");
    EXPECT_EQ(status, 11005);
    EXPECT_EQ(st_position(), c.position);
  }
}

// Region and reversal arithmetic, each case read through work buffers of
// several sizes so that refills end inside rows, on row ends and past them.
TEST_F(RawReaders, RegionsAndReversals) {
  const std::string name = dir.file("grid.bin");
  // Three pad bytes come first, so the grid starts at byte 4, the start byte passed below.
  test::write_file(name, "pad" + raw(grid()));
  // Reversal mirrors the region within the file. x_reverse on columns 3 to 5 of 6 reads columns 6
  // + 1 - 5 = 2 to 4 and delivers them last first: 14, 13, 12. y_reverse on rows 2 to 3 of 4 reads
  // rows 2 to 3 with row 3 first, and on row 1 it reads row 4.
  const struct {
    int xstrelm, ystrelm, xendelm, yendelm;
    bool x_reverse, y_reverse;
    std::vector<float> rows;  // the region as delivered, row after row
  } cases[] = {
      {3, 1, 5, 1, false, false, {13, 14, 15}},
      {3, 1, 5, 1, true, false, {14, 13, 12}},  // columns 2 to 4 of the file, backwards
      {1, 1, 6, 1, false, false, {11, 12, 13, 14, 15, 16}},
      {2, 2, 3, 3, false, true, {32, 33, 22, 23}},  // rows 2 to 3 of the file, bottom first
      {2, 1, 3, 1, false, true, {42, 43}},
      {5, 3, 6, 4, false, false, {35, 36, 45, 46}},
      {1, 1, 2, 2, true, true, {46, 45, 36, 35}},
      {6, 4, 6, 4, false, false, {46}},
      {1, 1, 6, 4, true, true, {46, 45, 44, 43, 42, 41, 36, 35, 34, 33, 32, 31,
                                 26, 25, 24, 23, 22, 21, 16, 15, 14, 13, 12, 11}},
  };
  // Buffer sizes 1, 4 and 5 end refills inside rows of 6 elements, 6 ends them on row ends, 7 ends
  // them one past, and 512 holds the whole file.
  for (const int buffer_size : {1, 4, 5, 6, 7, 512}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "buffer " << buffer_size << ", region " << c.xstrelm << ".." << c.xendelm
                                      << " x " << c.ystrelm << ".." << c.yendelm << " reverse " << c.x_reverse
                                      << c.y_reverse);
      open_for_reading(name, status);
      constexpr int xmaxdat = 7;  // wider than any region: rows land 7 apart
      constexpr int ymaxdat = 5;
      // The buffer holds 512 elements, but the reader is told to use only buffer_size of them.
      std::vector<std::int16_t> buffer(512);
      std::vector<float> data(xmaxdat * ymaxdat, untouched);
      int xnumdat = -7, ynumdat = -7;
      FIO_INP_2DI2(FIO_INPUT_ID, false, true, c.x_reverse, c.y_reverse, false, 6, 4, c.xstrelm, c.ystrelm,
                   c.xendelm, c.yendelm, 1, 1, 4, buffer_size, buffer, xmaxdat, ymaxdat, xnumdat, ynumdat,
                   data, status);
      ASSERT_EQ(status, STATUS_GOOD);
      const int nx = c.xendelm - c.xstrelm + 1;
      const int ny = c.yendelm - c.ystrelm + 1;
      EXPECT_EQ(xnumdat, nx);
      EXPECT_EQ(ynumdat, ny);
      // The region's rows packed into the first nx columns of rows 7 apart, everything else
      // untouched.
      std::vector<float> expected(xmaxdat * ymaxdat, untouched);
      for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) expected[y * xmaxdat + x] = c.rows[y * nx + x];
      EXPECT_EQ(data, expected);
      int retstat = -1;
      FIO_FILECLOSEC(FIO_INPUT_ID, retstat);
    }
  }
}

// Reads the single element of FILE_BYTES with the reader for its size.
float read_one(const std::string& name, const std::string& file_bytes, int element_bytes, bool is_real,
               bool byte_swap, bool is_signed, Status& status) {
  test::write_file(name, file_bytes);
  int retstat = -1;
  int file_id = -1;
  FIO_FILEOPEN(name, "READ", retstat, file_id, status);
  // Stays untouched if the read stores nothing.
  std::array<float, 1> data = {untouched};
  int xnumdat = -7, ynumdat = -7;
  // A 1 by 1 region of a 1 by 1 array from start byte 1, through a 4-element buffer.
  if (is_real) {
    std::array<float, 4> buffer{};
    FIO_INP_2DR4(file_id, byte_swap, false, false, false, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4, buffer, 1, 1, xnumdat,
                 ynumdat, data, status);
  } else if (element_bytes == 2) {
    std::array<std::int16_t, 4> buffer{};
    FIO_INP_2DI2(file_id, byte_swap, is_signed, false, false, false, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4, buffer, 1, 1,
                 xnumdat, ynumdat, data, status);
  } else {
    std::array<std::int32_t, 4> buffer{};
    FIO_INP_2DI4(file_id, byte_swap, is_signed, false, false, false, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4, buffer, 1, 1,
                 xnumdat, ynumdat, data, status);
  }
  FIO_FILECLOSEC(file_id, retstat);
  return data[0];
}

TEST_F(RawReaders, ConversionsAndByteSwapping) {
  const bool big = std::endian::native == std::endian::big;
  // Bytes in the machine's order unless SWAP says they are in the other order.
  const auto order = [big](std::string little_first, bool swap) {
    // Reverses exactly when machine order and SWAP disagree: on a little-endian machine the
    // swapped run gets the bytes most significant first and the reader is told to swap, so both
    // runs must give the same value.
    if (big != swap) std::reverse(little_first.begin(), little_first.end());
    return little_first;
  };
  // Integers convert to the nearest float: 2^24 + 1 lies midway and goes to the even 16777216, and
  // 2^24 + 3 goes to 16777220. 2^32 - 129 = 4294967167 is 127 above 4294967040 and 129 below 2^32,
  // and 2^32 - 1 rounds up to 4294967296.
  const struct {
    const char* what;
    std::string little_first;  // the element's bytes, least significant first
    int element_bytes;
    bool is_real;
    bool is_signed;
    float expected;
  } cases[] = {
      {"16-bit all ones, unsigned", bytes_of({0xFF, 0xFF}), 2, false, false, 65535.0f},
      {"16-bit all ones, signed", bytes_of({0xFF, 0xFF}), 2, false, true, -1.0f},
      {"16-bit sign bit, unsigned", bytes_of({0x00, 0x80}), 2, false, false, 32768.0f},
      {"16-bit sign bit, signed", bytes_of({0x00, 0x80}), 2, false, true, -32768.0f},
      {"16-bit 258", bytes_of({0x02, 0x01}), 2, false, true, 258.0f},
      {"32-bit all ones, unsigned", bytes_of({0xFF, 0xFF, 0xFF, 0xFF}), 4, false, false, 4294967296.0f},
      {"32-bit all ones, signed", bytes_of({0xFF, 0xFF, 0xFF, 0xFF}), 4, false, true, -1.0f},
      {"32-bit sign bit, unsigned", bytes_of({0, 0, 0, 0x80}), 4, false, false, 2147483648.0f},
      {"32-bit sign bit, signed", bytes_of({0, 0, 0, 0x80}), 4, false, true, -2147483648.0f},
      {"32-bit 2^24+1 rounds to nearest", bytes_of({1, 0, 0, 1}), 4, false, true, 16777216.0f},
      {"32-bit 2^24+3 rounds to nearest even", bytes_of({3, 0, 0, 1}), 4, false, true, 16777220.0f},
      {"32-bit 2^32-129 unsigned", bytes_of({0x7F, 0xFF, 0xFF, 0xFF}), 4, false, false, 4294967040.0f},
      {"real 1.5", bytes_of({0, 0, 0xC0, 0x3F}), 4, true, true, 1.5f},
      {"real -0.25", bytes_of({0, 0, 0x80, 0xBE}), 4, true, true, -0.25f},
  };
  const std::string name = dir.file("one.bin");
  for (const auto& c : cases) {
    for (const bool swap : {false, true}) {
      const float value =
          read_one(name, order(c.little_first, swap), c.element_bytes, c.is_real, swap, c.is_signed, status);
      EXPECT_EQ(status, STATUS_GOOD) << c.what;
      EXPECT_EQ(value, c.expected) << c.what << (swap ? ", swapped" : "");
    }
  }
}

TEST_F(RawReaders, StartByteOneIsTheFirstByteOfTheFile) {
  const std::string name = dir.file("reals.bin");
  test::write_file(name, raw(std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
  open_for_reading(name, status);
  // A two-element buffer, so the 2 by 2 array takes two refills from byte 1 with nothing skipped.
  std::array<float, 2> buffer{};
  std::vector<float> data(4, untouched);
  int xnumdat = -7, ynumdat = -7;
  FIO_INP_2DR4(FIO_INPUT_ID, false, false, false, false, 2, 2, 1, 1, 2, 2, 1, 1, 1, 2, buffer, 2, 2, xnumdat,
               ynumdat, data, status);
  EXPECT_EQ(status, STATUS_GOOD);
  EXPECT_EQ(data, (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
}

TEST_F(RawReaders, ArgumentChecksInOrder) {
  const std::string name = dir.file("grid.bin");
  test::write_file(name, raw(grid()));
  struct Args {
    // Defaults: the whole 6 by 4 grid from byte 1 through an 8-element buffer into a 6 by 4 array
    // of exactly 24 elements, a call that passes every check.
    int xnumin = 6, ynumin = 4, xstrelm = 1, ystrelm = 1, xendelm = 6, yendelm = 4, xbin = 1, ybin = 1;
    std::int64_t start_byte = 1;
    int buffer_size = 8;
    int xmaxdat = 6, ymaxdat = 4;
    std::size_t data_size = 24;
  };
  // A default Args with CHANGE applied.
  const auto with = [](auto change) {
    Args a;
    change(a);
    return a;
  };
  // Each case breaks the named argument and, where it sets two, also one checked later, so the
  // status shows which check comes first. The order is xmaxdat and the data's first row, ymaxdat
  // and the data's size, xnumin, ynumin, xstrelm, ystrelm, the end elements, a start after its
  // end, the bins, start_byte, buffer_size (at most the buffer's 8), then the region against the
  // data array.
  const struct {
    const char* what;
    Args args;
    Status status;
  } cases[] = {
      {"xmaxdat 0", with([](Args& a) { a.xmaxdat = 0; a.xnumin = 0; }), 180001},
      {"ymaxdat 0", with([](Args& a) { a.ymaxdat = 0; a.xnumin = 0; }), 180002},
      {"data shorter than xmaxdat", with([](Args& a) { a.data_size = 5; }), 180001},
      {"data shorter than xmaxdat x ymaxdat", with([](Args& a) { a.data_size = 23; }), 180002},
      {"xnumin 0", with([](Args& a) { a.xnumin = 0; a.ystrelm = 0; }), 180017},
      {"ynumin 0", with([](Args& a) { a.ynumin = 0; a.xstrelm = 0; }), 180018},
      {"xstrelm 0", with([](Args& a) { a.xstrelm = 0; a.ystrelm = 0; }), 180017},
      {"ystrelm 0", with([](Args& a) { a.ystrelm = 0; a.xendelm = 7; }), 180018},
      {"xendelm beyond xnumin", with([](Args& a) { a.xendelm = 7; a.yendelm = 5; }), 180005},
      {"yendelm beyond ynumin", with([](Args& a) { a.yendelm = 5; a.xstrelm = 7; }), 180006},
      {"xstrelm after xendelm", with([](Args& a) { a.xstrelm = 4; a.xendelm = 3; a.ystrelm = 4; a.yendelm = 3; }),
       180005},
      {"ystrelm after yendelm", with([](Args& a) { a.ystrelm = 4; a.yendelm = 3; a.xbin = 0; }), 180006},
      {"xbin 0", with([](Args& a) { a.xbin = 0; a.ybin = 0; }), 180017},
      {"ybin 0", with([](Args& a) { a.ybin = 0; a.start_byte = 0; }), 180018},
      {"start_byte 0", with([](Args& a) { a.start_byte = 0; a.buffer_size = 0; }), 180017},
      {"buffer_size 0", with([](Args& a) { a.buffer_size = 0; }), 180017},
      {"buffer_size beyond the buffer", with([](Args& a) { a.buffer_size = 9; }), 180017},
      {"region wider than xmaxdat", with([](Args& a) { a.xmaxdat = 5; a.ymaxdat = 3; a.data_size = 15; }), 180005},
      {"region taller than ymaxdat", with([](Args& a) { a.ymaxdat = 3; a.data_size = 18; }), 180006},
  };
  for (const auto& c : cases) {
    ST_DEF_SYSTEM(status);
    open_for_reading(name, status);
    const Args& a = c.args;
    std::array<std::int16_t, 8> buffer{};
    std::vector<float> data(a.data_size, untouched);
    int xnumdat = -7, ynumdat = -7;
    ConsoleCapture console;
    FIO_INP_2DI2(FIO_INPUT_ID, false, true, false, false, false, a.xnumin, a.ynumin, a.xstrelm, a.ystrelm,
                 a.xendelm, a.yendelm, a.xbin, a.ybin, a.start_byte, a.buffer_size, buffer, a.xmaxdat, a.ymaxdat,
                 xnumdat, ynumdat, data, status);
    // A refused call prints nothing, records the reader's position and leaves the counts and data
    // as they were.
    EXPECT_EQ(console.text(), "") << c.what;
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(st_position(), "Subroutine FIO_INP_2DI2 V0.5") << c.what;
    EXPECT_EQ(xnumdat, -7) << c.what;
    EXPECT_EQ(data, std::vector<float>(a.data_size, untouched)) << c.what;
    int retstat = -1;
    FIO_FILECLOSEC(FIO_INPUT_ID, retstat);
  }
}

TEST_F(RawReaders, BinningAndTranspositionAreNotAvailable) {
  const std::string name = dir.file("grid.bin");
  test::write_file(name, raw(grid()));
  const struct {
    bool transpose;
    int xbin, ybin;
  } cases[] = {{false, 2, 1}, {false, 1, 3}, {true, 1, 1}};
  for (const auto& c : cases) {
    ST_DEF_SYSTEM(status);
    open_for_reading(name, status);
    std::array<std::int32_t, 8> buffer{};
    std::vector<float> data(24, untouched);
    int xnumdat = -7, ynumdat = -7;
    ConsoleCapture console;
    FIO_INP_2DI4(FIO_INPUT_ID, false, true, false, false, c.transpose, 6, 4, 1, 1, 6, 4, c.xbin, c.ybin, 1, 8,
                 buffer, 6, 4, xnumdat, ynumdat, data, status);
    // Bin factors other than 1, and transposing, are refused with an error line and status 9999,
    // and unlike the argument failures no position is recorded.
    EXPECT_EQ(console.text(), "ERROR: Re-binning, transposing on input not yet implemented\n");
    EXPECT_EQ(status, 9999);
    EXPECT_EQ(st_position(), "");
    EXPECT_EQ(xnumdat, -7);
    int retstat = -1;
    FIO_FILECLOSEC(FIO_INPUT_ID, retstat);
  }
}

TEST_F(RawReaders, FileEndingInsideTheRegion) {
  const std::string name = dir.file("short.bin");
  // Rows 1 and 2 of the 6 by 4 grid and five elements of row 3.
  std::vector<std::int16_t> values = grid();
  values.resize(17);
  test::write_file(name, raw(values));
  open_for_reading(name, status);
  std::array<std::int16_t, 4> buffer{};
  // A 6 wide data array: row 3 of the region lands in elements 0 and 1, and row 4 would land in 6
  // and 7.
  std::vector<float> data(24, untouched);
  int xnumdat = -7, ynumdat = -7;
  ConsoleCapture console;
  FIO_INP_2DI2(FIO_INPUT_ID, false, true, false, false, false, 6, 4, 2, 3, 3, 4, 1, 1, 1, 4, buffer, 6, 4,
               xnumdat, ynumdat, data, status);
  // Rows 3 and 4 are elements 13 to 24: the first refill of 4 arrives, the second brings only element 17.
  EXPECT_EQ(console.text(), "WARNING: 2 bytes input instead of 8 requested\n");
  EXPECT_EQ(status, 11005);
  EXPECT_EQ(st_position(), "Subroutine FIO_INP_2DI2 V0.5");
  EXPECT_EQ(xnumdat, -7);
  EXPECT_EQ(ynumdat, -7);
  // Row 3 was stored before the failure.
  EXPECT_EQ(data[0], 32.0f);
  EXPECT_EQ(data[1], 33.0f);
  EXPECT_EQ(data[6], untouched);
}

// A file ending far into a large region: the failing refill of 512 elements
// is the one holding element 300101, which brings 68 of them.
TEST_F(RawReaders, LargeRegionEndingInALaterRefill) {
  constexpr int xnumin = 1024;
  constexpr int ynumin = 600;
  constexpr int present = 300100;
  std::vector<std::int16_t> values(present);
  // Element i holds i mod 1000, so each stored element can be checked against its index.
  for (int i = 0; i < present; ++i) values[i] = static_cast<std::int16_t>(i % 1000);
  const std::string name = dir.file("large_short.bin");
  test::write_file(name, raw(values));
  open_for_reading(name, status);
  std::array<std::int16_t, 512> buffer{};
  // xmaxdat equals xnumin, so data index and file element index coincide.
  std::vector<float> data(xnumin * ynumin, untouched);
  int xnumdat = -7, ynumdat = -7;
  ConsoleCapture console;
  FIO_INP_2DI2(FIO_INPUT_ID, false, true, false, false, false, xnumin, ynumin, 1, 1, xnumin, ynumin, 1, 1, 1, 512,
               buffer, xnumin, ynumin, xnumdat, ynumdat, data, status);
  // 300100 = 586 x 512 + 68: after 586 full refills of 1024 bytes, the next one brings 68
  // elements, or 136 bytes.
  EXPECT_EQ(console.text(), "WARNING: 136 bytes input instead of 1024 requested\n");
  EXPECT_EQ(status, 11005);
  EXPECT_EQ(xnumdat, -7);
  // Elements 1 to 300032 (586 refills) were stored, none of the short refill.
  EXPECT_EQ(data[0], 0.0f);
  // Either side of element 262144 = 2^18, well inside the stored part.
  EXPECT_EQ(data[262143], 143.0f);
  EXPECT_EQ(data[262144], 144.0f);
  EXPECT_EQ(data[300031], 31.0f);
  EXPECT_EQ(data[300032], untouched);
}

TEST_F(RawReaders, RowsBeyondTwoGibibytes) {
  // 65536 by 20000 16-bit elements: the last rows start 2.6e9 bytes into the file.
  constexpr int xnumin = 65536;
  constexpr int ynumin = 20000;
  const std::string name = dir.file("large.bin");
  // "sixteen bytes..." is 16 bytes long, so start byte 17 is the first byte after it, where the
  // array begins.
  constexpr std::int64_t start_byte = 17;
  // Bytes before row 19999: 19998 rows of 65536 two-byte elements plus the 16 leading bytes,
  // 2621177872 in all, computed in 64 bits.
  const std::int64_t row_offset = (ynumin - 2) * std::int64_t{xnumin} * 2 + (start_byte - 1);
  ASSERT_GT(row_offset, std::int64_t{1} << 31);
  test::write_file(name, "sixteen bytes...");
  std::filesystem::resize_file(name, static_cast<std::uintmax_t>(row_offset));
  {
    std::vector<std::int16_t> rows(2 * xnumin, 0);
    rows[0] = 7;
    rows[1] = 8;
    rows[xnumin] = 9;
    rows[xnumin + 1] = -10;
    std::FILE* f = std::fopen(name.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fwrite(rows.data(), sizeof(std::int16_t), rows.size(), f);
    std::fclose(f);
  }
  open_for_reading(name, status);
  std::array<std::int16_t, 512> buffer{};
  std::vector<float> data(4, untouched);
  int xnumdat = -7, ynumdat = -7;
  // Columns 1 to 2 of the last two rows into a 2 by 2 array: 7 and 8 from row 19999, then 9 and
  // -10 from row 20000.
  FIO_INP_2DI2(FIO_INPUT_ID, false, true, false, false, false, xnumin, ynumin, 1, ynumin - 1, 2, ynumin, 1, 1,
               start_byte, 512, buffer, 2, 2, xnumdat, ynumdat, data, status);
  EXPECT_EQ(status, STATUS_GOOD);
  EXPECT_EQ(data, (std::vector<float>{7, 8, 9, -10}));
}

}  // namespace
}  // namespace zef
