/*
 * Tests the platform services: numbered file names, opening text files by unit number and reading
 * lines from them, tilde expansion in paths, command-line arguments, system names and
 * record-length units, clocks, raw memory blocks, swapping and byte order. On a calling error most
 * calls set the fixture's status to an error code and record a position, which st_position reads
 * back. Ordinary outcomes, such as a missing file or a path that is too long, come back instead in
 * a separate return_status. Home directories are looked up with getpwnam and getpwuid, so the
 * expectations match the machine running the test.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <thread>

#include "io/platform.hpp"
#include "io/units.hpp"
#include "support/test_support.hpp"

// An impossible allocation must come back as a failure, not end the test.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace zef {
namespace {

using test::ConsoleCapture;
using Platform = test::StatusTest;

// Returns the passwd home directory of the named user, or an empty string when getpwnam finds no
// such user.
std::string home_of(const char* user) {
  const passwd* entry = getpwnam(user);
  return entry != nullptr ? entry->pw_dir : "";
}

// Returns the account name of the real user id, found through getpwuid, or an empty string when
// there is no entry.
std::string login_user() {
  const passwd* entry = getpwuid(getuid());
  return entry != nullptr ? entry->pw_name : "";
}

// A fixed number is zero-padded to the given length, and a minus sign counts inside that width: -7
// at length 4 gives "00-7". A number too wide for its length gives return_status -1 and leaves
// name untouched. Length 0 drops a fixed number, while a number that is not fixed ignores the
// length. Trailing blanks are dropped from the prefix and postfix.
TEST_F(Platform, NumberedFileNames) {
  const struct {
    const char* prefix;
    int number;
    bool fixed;
    int length;
    const char* postfix;
    int return_status;
    const char* name;
  } cases[] = {
      {"/data/img_", 42, true, 4, ".edf", 0, "/data/img_0042.edf"},
      {"/data/img_", 42, false, 4, ".edf", 0, "/data/img_42.edf"},
      {"img_   ", 7, true, 4, ".edf   ", 0, "img_0007.edf"},
      {"img_", -7, true, 4, ".edf", 0, "img_00-7.edf"},
      {"img_", 12345, true, 4, ".edf", -1, "unchanged"},
      {"img_", 12345, true, 0, ".edf", 0, "img_.edf"},
      {"", 3, false, 0, "", 0, "3"},
      {"   ", 5, true, 0, "", 0, ""},
  };
  for (const auto& c : cases) {
    int return_status = 99;
    std::string name = "unchanged";
    IO_FILENAME(c.prefix, c.number, c.fixed, c.length, c.postfix, return_status, name, status);
    ASSERT_EQ(status, STATUS_GOOD);
    EXPECT_EQ(return_status, c.return_status) << c.number << " " << c.length;
    EXPECT_EQ(name, c.name) << c.number << " " << c.length;
  }
  int return_status = 0;
  std::string name;
  // A negative length is a calling error rather than a bad name. It sets the status to 10017 and
  // keeps IO_FILENAME's position.
  IO_FILENAME("a", 1, true, -1, "b", return_status, name, status);
  EXPECT_EQ(status, 10017);
  EXPECT_EQ(st_position(), "Subroutine IO_FILENAME V0.2");
}

TEST_F(Platform, OpenTextFileByUnit) {
  test::TempDir dir;
  int return_status = 5;
  // Unit 100 is refused as a calling error, with status 10017 and IO_OPEN_ASCIIFILE's position.
  IO_OPEN_ASCIIFILE(false, "READ", 100, dir.file("x"), return_status, status);
  EXPECT_EQ(status, 10017);
  EXPECT_EQ(st_position(), "Subroutine IO_OPEN_ASCIIFILE V0.7");

  // A missing file opened for READ or UPDATE is an ordinary outcome: return_status is 1, nothing
  // is printed, and the status stays good.
  ST_DEF_SYSTEM(status);
  ConsoleCapture console;
  IO_OPEN_ASCIIFILE(false, "READ", 12, dir.file("missing.par"), return_status, status);
  EXPECT_EQ(return_status, 1);
  IO_OPEN_ASCIIFILE(false, "UPDATE", 12, dir.file("missing.par"), return_status, status);
  EXPECT_EQ(return_status, 1);
  EXPECT_EQ(console.text(), "");
  EXPECT_EQ(status, STATUS_GOOD);

  // WRITE creates and replaces; READ then sees the new contents.
  test::write_file(dir.file("f.txt"), "old contents\n");
  IO_OPEN_ASCIIFILE(false, "WRITE", 12, dir.file("f.txt"), return_status, status);
  ASSERT_EQ(return_status, 0);
  // io_unit_stream gives the FILE pointer behind the unit, so plain stdio calls can write to it.
  std::fputs("new\n", io_unit_stream(12));
  ASSERT_TRUE(io_close_unit(12));
  // Leading blanks in the file name are dropped before the open.
  IO_OPEN_ASCIIFILE(false, "READ", 12, "  " + dir.file("f.txt"), return_status, status);
  ASSERT_EQ(return_status, 0);
  std::string line;
  EXPECT_EQ(io_read_line(12, line, 300), LineRead::ok);
  EXPECT_EQ(line, "new");
  EXPECT_EQ(io_read_line(12, line, 300), LineRead::end_of_file);
  io_close_unit(12);
}

// A 310-character line is cut to the asked 300 characters. The rest of that line is skipped, since
// the next read gives "last". A final line without a newline still reads as ok, and end_of_file
// comes only after it.
TEST_F(Platform, ReadLineKeepsAtMostTheAskedLengthAndSeesALastLineWithoutEnd) {
  test::TempDir dir;
  test::write_file(dir.file("lines.txt"), std::string(310, 'a') + "\nlast");
  int return_status = 1;
  IO_OPEN_ASCIIFILE(false, "READ", 12, dir.file("lines.txt"), return_status, status);
  ASSERT_EQ(return_status, 0);
  std::string line;
  EXPECT_EQ(io_read_line(12, line, 300), LineRead::ok);
  EXPECT_EQ(line, std::string(300, 'a'));
  EXPECT_EQ(io_read_line(12, line, 300), LineRead::ok);
  EXPECT_EQ(line, "last");
  EXPECT_EQ(io_read_line(12, line, 300), LineRead::end_of_file);
  io_close_unit(12);
}

// Leading blanks and tabs are dropped. A leading "~" becomes the login user's home, "~name"
// becomes that user's home, and a tilde elsewhere in the path stays as it is. A 5000-character
// path gives return_status 2 and leaves the output alone.
TEST_F(Platform, PathTranslation) {
  const std::string root_home = home_of("root");
  const std::string my_home = home_of(login_user().c_str());
  // Both homes must exist for the expected translations to mean anything, so a machine with no
  // root entry fails here.
  ASSERT_FALSE(root_home.empty());
  ASSERT_FALSE(my_home.empty());
  const struct {
    std::string path;
    int return_status;
    std::string translated;
  } cases[] = {
      {"  /data/a.par", 0, "/data/a.par"},
      {"\t relative/a.par", 0, "relative/a.par"},
      {"~", 0, my_home},
      {"~/a.par", 0, my_home + "/a.par"},
      {"~root/a.par", 0, root_home + "/a.par"},
      {"a~b", 0, "a~b"},
      {std::string(5000, 'x'), 2, "unchanged"},
  };
  for (const auto& c : cases) {
    int return_status = 99;
    std::string out = "unchanged";
    IO_TRANS_PATH(c.path, return_status, out, status);
    EXPECT_EQ(return_status, c.return_status) << c.path.substr(0, 40);
    EXPECT_EQ(out, c.translated) << c.path.substr(0, 40);
  }
  int return_status = 99;
  std::string out = "unchanged";
  // An all-blank path returns 0 but writes nothing to out.
  IO_TRANS_PATH("   ", return_status, out, status);
  EXPECT_EQ(return_status, 0);
  EXPECT_EQ(out, "unchanged");
  // The optional last argument caps the translated length. Root's home plus "/abc" is four
  // characters longer than root_home, one more than the cap of root_home.size() + 3, so
  // return_status is 2.
  IO_TRANS_PATH("~root/abc", return_status, out, status, root_home.size() + 3);
  EXPECT_EQ(return_status, 2);
  EXPECT_EQ(status, STATUS_GOOD);
}

// An unknown user prints one warning and gives return_status 1. Opening through such a path adds a
// second warning naming the path, returns 1, and leaves the status good.
TEST_F(Platform, UnknownUserIsReported) {
  ConsoleCapture console;
  int return_status = 0;
  std::string out = "unchanged";
  IO_TRANS_PATH("~no_such_user_zef/a.par", return_status, out, status);
  EXPECT_EQ(console.text(), "WARNING: Problem obtaining home directory information\n");
  EXPECT_EQ(return_status, 1);
  EXPECT_EQ(out, "unchanged");

  int open_status = 0;
  ConsoleCapture console2;
  IO_OPEN_ASCIIFILE(false, "READ", 12, "~no_such_user_zef/a.par", open_status, status);
  EXPECT_EQ(console2.text(),
            "WARNING: Problem obtaining home directory information\n"
            "WARNING: Problem translating:\n"
            "~no_such_user_zef/a.par\n");
  EXPECT_EQ(open_status, 1);
  EXPECT_EQ(status, STATUS_GOOD);
}

TEST_F(Platform, UserPartOfAPath) {
  const struct {
    const char* user_part;
    int return_status;
  } cases[] = {{"~root", 0}, {"~a/b", 3}, {"x", 4}, {"~no_such_user_zef", 1}};
  for (const auto& c : cases) {
    int return_status = 99;
    std::string home;
    IO_USERPATH(c.user_part, return_status, home, status);
    EXPECT_EQ(return_status, c.return_status) << c.user_part;
  }
  int flag = 99;
  // IO_LOGINNAME must give the same name that getpwuid gives for the real uid, and must set its
  // flag to 0.
  EXPECT_EQ(IO_LOGINNAME(flag, status), login_user());
  EXPECT_EQ(flag, 0);
}

TEST_F(Platform, CommandLineArguments) {
  const char* argv[] = {"zef_darez", "a.par", "LANDSCAPE"};
  std::array<std::string, 10> args;
  int num_args = 0;
  // io_set_command_line replaces what IO_GETARGS reports, and argv[0] is counted as the first
  // argument.
  io_set_command_line(1, argv);
  IO_GETARGS(10, num_args, args, status);
  EXPECT_EQ(num_args, 1);
  EXPECT_EQ(args[0], "zef_darez");

  io_set_command_line(3, argv);
  std::array<std::string, 2> two;
  IO_GETARGS(2, num_args, two, status);
  // num_args counts all three arguments even though only two fit in the array, so a caller can
  // tell that some were dropped.
  EXPECT_EQ(num_args, 3);
  EXPECT_EQ(two[0], "zef_darez");
  EXPECT_EQ(two[1], "a.par");

  const std::string long_arg(300, 'p');
  const char* long_argv[] = {"zef_darez", long_arg.c_str()};
  io_set_command_line(2, long_argv);
  IO_GETARGS(10, num_args, args, status);
  // Each argument is cut to 256 characters.
  EXPECT_EQ(args[1], std::string(256, 'p'));

  // Room for no arguments is a calling error, giving 10001 with IO_GETARGS's position.
  IO_GETARGS(0, num_args, args, status);
  EXPECT_EQ(status, 10001);
  EXPECT_EQ(st_position(), "Subroutine IO_GETARGS V0.6");
}

// The running system names itself LINUX on PC, with record-length unit 1. io_recl_for looks up a
// named system instead, and gives 4 for DEC-UNIX.
TEST_F(Platform, RecordLengthUnitsAndSystemNames) {
  std::string os;
  std::string hardware;
  IO_SYSTEM_NAME(os, hardware, status);
  EXPECT_EQ(os, "LINUX");
  EXPECT_EQ(hardware, "PC");
  int unit = 0;
  IO_RECL(unit, status);
  EXPECT_EQ(unit, 1);
  io_recl_for("DEC-UNIX", unit, status);
  EXPECT_EQ(unit, 4);
  EXPECT_EQ(status, STATUS_GOOD);

  // An unknown system name prints an eight-line error that starts with "ERROR: Unknown system". It
  // sets status 11009 with IO_RECL's position and leaves unit untouched.
  ConsoleCapture console;
  unit = -5;
  io_recl_for("PLAN9", unit, status);
  const std::string text = console.text();
  EXPECT_EQ(status, 11009);
  EXPECT_EQ(unit, -5);
  EXPECT_EQ(st_position(), "Subroutine IO_RECL V0.10");
  EXPECT_TRUE(text.starts_with("ERROR: Unknown system")) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8) << text;
}

// The sleep adds at least 200 ms of elapsed time and the 50 ms busy loop adds CPU time. Elapsed
// time must therefore grow by at least 0.25 s and CPU time must grow strictly. A clock counting
// milliseconds would fail the 60 ceiling.
TEST_F(Platform, ClocksMoveForward) {
  double elapsed_1 = -1.0;
  double cpu_1 = -1.0;
  IO_TIMES(elapsed_1, cpu_1, status);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto spin_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
  while (std::chrono::steady_clock::now() < spin_until) {
  }
  double elapsed_2 = -1.0;
  double cpu_2 = -1.0;
  IO_TIMES(elapsed_2, cpu_2, status);
  EXPECT_EQ(status, STATUS_GOOD);
  EXPECT_GE(elapsed_1, 0.0);
  EXPECT_GE(elapsed_2 - elapsed_1, 0.25);
  EXPECT_LT(elapsed_2 - elapsed_1, 60.0);
  EXPECT_GT(cpu_2, cpu_1);
}

TEST_F(Platform, MemoryBlocksAndSwaps) {
  MemoryBlock block;
  // A zero size is a calling error, 10017. A request for 2^62 bytes cannot be had and gives 11002
  // with IO_MALLOC's position; under the sanitizers this relies on the allocator option above
  // returning null.
  IO_MALLOC(0, block, status);
  EXPECT_EQ(status, 10017);
  ST_DEF_SYSTEM(status);
  IO_MALLOC(std::int64_t{1} << 62, block, status);
  EXPECT_EQ(status, 11002);
  EXPECT_EQ(st_position(), "Subroutine IO_MALLOC V0.1");
  ST_DEF_SYSTEM(status);
  IO_MALLOC(1024, block, status);
  ASSERT_EQ(status, STATUS_GOOD);
  // A good block reports its size and its last byte is writable. IO_FREE sets the pointer to null.
  EXPECT_EQ(block.size, 1024);
  block.data[1023] = std::byte{7};
  IO_FREE(block, status);
  EXPECT_EQ(block.data, nullptr);

  int a = 1;
  int b = 2;
  IO_ISWAP(a, b, status);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
  // A little-endian host is expected.
  EXPECT_FALSE(IO_BIG_ENDIAN());
}

}  // namespace
}  // namespace zef
