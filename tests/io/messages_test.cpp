/*
 * Tests the console and file message writers, the fatal stop, and held output that lets a worker
 * thread's lines be written later. ConsoleCapture collects what reaches the console while it
 * lives. The expected texts show that every written line loses its trailing blanks, and that an
 * empty line comes out as a single blank. When the status passed in is already bad, a writer
 * prints nothing but records its own position the first time, and st_position reads that position
 * back. The death tests move standard output onto standard error before stopping, so the exit text
 * can be matched.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "io/messages.hpp"
#include "io/platform.hpp"
#include "io/stop.hpp"
#include "io/units.hpp"
#include "support/test_support.hpp"

namespace zef {
namespace {

using test::ConsoleCapture;
using Messages = test::StatusTest;

// The cases expect leading blanks to be kept. Trailing spaces, tabs, CR, LF and NUL bytes are
// dropped, and an empty or all-blank message prints as a single space, so a line is never empty.
// The message built with an explicit length of 5 keeps the two NUL bytes that a C string would cut
// off.
TEST_F(Messages, WriteKeepsLeadingBlanksAndDropsMeaninglessTail) {
  const struct {
    std::string message;
    const char* line;
  } cases[] = {
      {"   indented", "   indented\n"},
      {"text  \t\r\n", "text\n"},
      {std::string("nul\0\0", 5), "nul\n"},
      {"", " \n"},
      {"      ", " \n"},
      {"INFO: Output file: ", "INFO: Output file:\n"},
  };
  // A fresh capture for each case means each comparison sees only that case's line.
  for (const auto& c : cases) {
    ConsoleCapture console;
    IO_WRITE(c.message, status);
    EXPECT_EQ(console.text(), c.line) << '"' << c.message << '"';
  }
  EXPECT_EQ(status, STATUS_GOOD);
}

// With a bad status on entry, neither writer prints. Only the first position is kept, so the
// IO_WRITE_FILE call leaves IO_WRITE's position in place, and the status value is never changed.
TEST_F(Messages, BadStatusWritesNothingAndRecordsPosition) {
  status = 11010;
  ConsoleCapture console;
  IO_WRITE("never seen", status);
  IO_WRITE_FILE(20, "never seen", status);
  EXPECT_EQ(console.text(), "");
  EXPECT_EQ(st_position(), "Subroutine IO_WRITE V0.1");
  EXPECT_EQ(status, 11010);

  // ST_DEF_SYSTEM makes the status good and also clears the kept position, which is why
  // IO_WRITE_FILE can then record its own.
  ST_DEF_SYSTEM(status);
  status = 11010;
  IO_WRITE_FILE(20, "never seen", status);
  EXPECT_EQ(st_position(), "Subroutine IO_WRITE_FILE V0.3");
}

// Lines written to a unit get the same trimming as console lines, and each ends with a newline:
// "first line   " becomes "first line", and "" becomes " ".
TEST_F(Messages, WriteFileWritesWholeLines) {
  test::TempDir dir;
  const std::string name = dir.file("out.txt");
  int return_status = -1;
  IO_OPEN_ASCIIFILE(false, "WRITE", 17, name, return_status, status);
  ASSERT_EQ(return_status, 0);
  IO_WRITE_FILE(17, "first line   ", status);
  IO_WRITE_FILE(17, "", status);
  IO_WRITE_FILE(17, "  third", status);
  ASSERT_TRUE(io_close_unit(17));
  EXPECT_EQ(status, STATUS_GOOD);
  EXPECT_EQ(test::read_file(name), "first line\n \n  third\n");
}

// /dev/full accepts the open but fails every write with ENOSPC, which is 28 on Linux. The report
// prints that errno right-aligned. The status becomes 11010 with IO_WRITE_FILE's position.
TEST_F(Messages, FailedFileWriteIsReportedWithTheSystemCode) {
  int return_status = -1;
  IO_OPEN_ASCIIFILE(false, "WRITE", 17, "/dev/full", return_status, status);
  ASSERT_EQ(return_status, 0);
  ConsoleCapture console;
  IO_WRITE_FILE(17, "cannot be written", status);
  EXPECT_EQ(console.text(),
            "ERROR: Failed to output ASCII text to an output file. May be you do not\n"
            "       have write permission, or the file system, or your quota, are full.\n"
            " \n"
            "       System I/O status (errno) =       28\n"
            "       (This value is system dependent; see system documentation.)\n"
            " \n");
  EXPECT_EQ(status, 11010);
  EXPECT_EQ(st_position(), "Subroutine IO_WRITE_FILE V0.3");
  io_close_unit(17);
}

}  // namespace
}  // namespace zef

namespace zef {
namespace {

// EXPECT_EXIT matches its last argument as a regular expression, so the parentheses in the second
// line are escaped.
TEST(FatalStop, WritesItsLinesAndEndsWithTheFatalExitCode) {
  EXPECT_EXIT(
      {
        // Route the console to standard error so the death test can see it.
        dup2(2, 1);
        io_stop({"ERROR: Failed to allocate memory for the sinograms", "       (40000 MB asked)"});
      },
      testing::ExitedWithCode(ZEF_EXIT_FATAL),
      "ERROR: Failed to allocate memory for the sinograms\n       \\(40000 MB asked\\)\n");
}

// Held output: the lines and the first position of a piece of work done on a
// thread of its own, written later by the thread that shares out the work.
TEST_F(Messages, HeldLinesAndPositionAreWrittenWhenReleased) {
  ConsoleCapture console;
  IoHeldOutput held;
  {
    // While the hold lives, lines written on this thread go into held.lines, already trimmed,
    // instead of to the console. The first position recorded goes into held.position and not into
    // the process's position.
    const IoHoldOutput hold(held);
    IO_WRITE("INFO: first", status);
    io_write_always("WARNING: second  ");
    Status failed = ST_MOD_FIO + ST_OPEN_FAILED;
    IO_WRITE("not written: the status is bad", failed);  // records its position
    ST_SAVE("Subroutine LATER V0.1");                     // not the first
  }
  // Once the hold has ended, output goes straight to the console again. That is why "INFO: not
  // held" comes before the held lines in the capture.
  IO_WRITE("INFO: not held", status);
  EXPECT_EQ(held.lines, (std::vector<std::string>{"INFO: first", "WARNING: second"}));
  EXPECT_EQ(held.position, "Subroutine IO_WRITE V0.1");
  EXPECT_EQ(st_position(), "") << "a held position is not the process's";

  // Releasing writes the held lines in order. Because no position is recorded yet, it also makes
  // held.position the process's position.
  io_release_output(held);
  EXPECT_EQ(console.text(), "INFO: not held\nINFO: first\nWARNING: second\n");
  EXPECT_EQ(st_position(), "Subroutine IO_WRITE V0.1");
  // Released again when a position is recorded already: lines, but the first
  // position stays.
  held.position = "Subroutine OTHER V0.1";
  ConsoleCapture again;
  // Releasing does not empty held.lines, as the same two lines come out a second time.
  io_release_output(held);
  EXPECT_EQ(again.text(), "INFO: first\nWARNING: second\n");
  EXPECT_EQ(st_position(), "Subroutine IO_WRITE V0.1");
}

// A hold takes only lines from the thread that made it. The innermost live hold takes each line,
// and the outer hold takes lines again once the inner one ends. The other thread's line goes to
// the console at once.
TEST_F(Messages, AHoldTakesOnlyItsOwnThreadsOutputAndEndsWithItsScope) {
  ConsoleCapture console;
  IoHeldOutput outer, inner;
  {
    const IoHoldOutput hold_outer(outer);
    std::thread([&] {
      Status own = STATUS_GOOD;
      IO_WRITE("from another thread", own);
    }).join();
    {
      const IoHoldOutput hold_inner(inner);
      io_write_always("inner");
    }
    io_write_always("outer");
  }
  io_write_always("after");
  EXPECT_EQ(outer.lines, std::vector<std::string>{"outer"});
  EXPECT_EQ(inner.lines, std::vector<std::string>{"inner"});
  EXPECT_EQ(console.text(), "from another thread\nafter\n");
}

// A count that can be had comes back as a zero-filled vector. Each count that cannot be had must
// end the process with the given line and ZEF_EXIT_FATAL. For example, 2^58 floats at 4 bytes each
// is 2^60 bytes.
TEST(FatalStop, ABufferThatCannotBeHadStopsWithItsMessage) {
  EXPECT_EQ(io_allocate_or_stop<float>(3, "unused"), std::vector<float>(3, 0.0f));
  // More elements than a vector can hold, and more memory than any machine
  // has (not under AddressSanitizer or ThreadSanitizer, whose throwing
  // allocation reports the failure itself and aborts).
  std::vector<std::int64_t> counts = {INT64_MAX};
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  counts.push_back(std::int64_t{1} << 58);
#endif
  for (std::int64_t count : counts) {
    EXPECT_EXIT(
        {
          dup2(2, 1);
          (void)io_allocate_or_stop<float>(count, "ERROR: Failed to allocate memory for output slice");
        },
        testing::ExitedWithCode(ZEF_EXIT_FATAL), "ERROR: Failed to allocate memory for output slice\n")
        << count;
  }
}

}  // namespace
}  // namespace zef
