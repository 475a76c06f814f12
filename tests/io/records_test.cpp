/*
 * Tests numbered record files. A unit is opened with a fixed record length, and record n, counted
 * from 1, lands at byte offset (n - 1) times that length. Closing unbinds the unit's file name.
 * Failures come back as errno values rather than through a status.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/records.hpp"
#include "support/test_support.hpp"

namespace zef {
namespace {

// Views the string's characters as the byte span that io_write_record takes.
std::span<const std::byte> bytes_of(const std::string& text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

// Opening truncates the older 100-byte file, and the file ends at the last byte written. Records
// written out of order still land at offsets 4, 0 and 8, and the short third record leaves 4 + 4 +
// 2 = 10 bytes.
TEST(RecordFiles, RecordsLandAtTheirOffsetsAndTheFileIsExactlyWhatWasWritten) {
  test::TempDir dir;
  const std::string name = dir.file("volume.raw");
  test::write_file(name, std::string(100, 'x'));  // an older, longer file

  ASSERT_EQ(io_open_records(9, name, 4), 0);
  EXPECT_EQ(io_records_name(9), name);
  EXPECT_EQ(io_write_record(9, 2, bytes_of("BBBB")), 0);
  EXPECT_EQ(io_write_record(9, 1, bytes_of("AAAA")), 0);
  EXPECT_EQ(io_write_record(9, 3, bytes_of("CC")), 0);  // a short record
  EXPECT_EQ(io_close_records(9), 0);
  EXPECT_EQ(io_records_name(9), "");
  EXPECT_EQ(test::read_file(name), std::string("AAAABBBBCC"));
}

TEST(RecordFiles, OffsetsBeyondFourGibibytes) {
  test::TempDir dir;
  const std::string name = dir.file("big.raw");
  const std::int64_t record_length = std::int64_t{3} << 30;  // 3 GiB records, a sparse file
  ASSERT_EQ(io_open_records(11, name, record_length), 0);
  ASSERT_EQ(io_write_record(11, 3, bytes_of("END")), 0);
  ASSERT_EQ(io_close_records(11), 0);
  // Record 3 starts at 2 × 3 GiB = 6 GiB, beyond any 32-bit offset, and the file size is that
  // offset plus the three bytes written.
  const std::int64_t offset = 2 * record_length;
  EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(name)), offset + 3);
  std::ifstream in(name, std::ios::binary);
  in.seekg(offset);
  std::string tail(3, ' ');
  in.read(tail.data(), 3);
  EXPECT_EQ(tail, "END");
}

TEST(RecordFiles, FailuresAreReportedWithTheSystemCode) {
  test::TempDir dir;
  // Unit 0 and record length 0 are refused with EINVAL, and a missing directory gives ENOENT.
  // Writing to a unit that is not open gives EBADF, while closing it still returns 0.
  EXPECT_EQ(io_open_records(0, dir.file("a"), 4), EINVAL);
  EXPECT_EQ(io_open_records(9, dir.file("a"), 0), EINVAL);
  EXPECT_EQ(io_open_records(9, dir.file("no/such/dir/a"), 4), ENOENT);
  EXPECT_EQ(io_write_record(9, 1, bytes_of("AAAA")), EBADF) << "nothing open";
  EXPECT_EQ(io_close_records(9), 0);

  ASSERT_EQ(io_open_records(9, dir.file("a"), 4), 0);
  // Record number 0, and data longer than the record length, are both refused with EINVAL.
  EXPECT_EQ(io_write_record(9, 0, bytes_of("AAAA")), EINVAL);
  EXPECT_EQ(io_write_record(9, 1, bytes_of("AAAAA")), EINVAL) << "more than a record";
  EXPECT_EQ(io_close_records(9), 0);

  // /dev/full opens, but its write fails with ENOSPC.
  ASSERT_EQ(io_open_records(9, "/dev/full", 4), 0);
  EXPECT_EQ(io_write_record(9, 1, bytes_of("AAAA")), ENOSPC);
  EXPECT_EQ(io_close_records(9), 0);
}

}  // namespace
}  // namespace zef
