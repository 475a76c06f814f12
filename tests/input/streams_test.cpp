/*
 * Tests the stream layer, which has one input direction and one output direction, each with a
 * fixed identifier (FIO_INPUT_ID, FIO_OUTPUT_ID). The tests check return codes, console messages
 * and buffer contents for opening, closing, sequential and positioned reads with byte swapping,
 * text-line reads and writes. The tests expect these codes: 0 for success, 1 for a refused
 * argument or a direction never opened, 2 for the wrong state (already open, or already closed), 3
 * for a failed open, end of text or a failed write, 4 for a failed seek and 5 for a short read.
 * The InputTest fixture supplies a scratch dir, and ConsoleCapture records what a call prints.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "input/streams.hpp"
#include "input_support.hpp"

namespace zef {
namespace {

using test::bytes_of;
using test::ConsoleCapture;
using Streams = test::InputTest;

// Turns raw bytes into a std::string so EXPECT_EQ can compare buffers with text and print readable
// diffs. The size comes from the span, so zero bytes stay in, e.g. the bytes 0,0,'t','a' still
// have length 4.
std::string text_of(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Opens NAME for reading and expects identifier 1.
void open_input(const std::string& name, int mode = FIO_MODE_READ) {
  // ASSERT_EQ in a helper returns only from the helper, so a failed open here does not stop the
  // calling test. The later reads then fail with their own messages.
  int retstat = -1;
  int file_id = -1;
  FIO_FILEOPENC(name, 0, mode, retstat, file_id);
  ASSERT_EQ(retstat, 0);
  ASSERT_EQ(file_id, FIO_INPUT_ID);
}

// Before any open, every entry point answers 1, prints nothing and leaves num_done at its -1
// sentinel. A close of a direction that was never opened is also 1, unlike the 2 given for a
// second close in CloseCodes.
TEST_F(Streams, NothingIsAcceptedBeforeTheFirstOpen) {
  std::array<std::byte, 4> buffer{};
  std::array<char, 4> line{};
  const std::array<float, 1> reals{};
  int retstat = -1;
  int num_done = -1;
  ConsoleCapture console;
  FIO_FILEREADC(FIO_INPUT_ID, 4, 4, 0, retstat, num_done, buffer);
  EXPECT_EQ(retstat, 1);
  FIO_FILEPREADC(FIO_INPUT_ID, 0, 4, 0, 0, retstat, num_done, buffer);
  EXPECT_EQ(retstat, 1);
  FIO_ASCIIREADC(FIO_INPUT_ID, 4, retstat, line);
  EXPECT_EQ(retstat, 1);
  FIO_FILEWRITEC(FIO_OUTPUT_ID, 4, 4, 0, buffer, retstat, num_done);
  EXPECT_EQ(retstat, 1);
  FIO_FILEWREALC(FIO_OUTPUT_ID, 1, 1, reals, retstat, num_done);
  EXPECT_EQ(retstat, 1);
  FIO_FILECLOSEC(FIO_INPUT_ID, retstat);
  EXPECT_EQ(retstat, 1);
  FIO_FILECLOSEC(FIO_OUTPUT_ID, retstat);
  EXPECT_EQ(retstat, 1);
  EXPECT_EQ(num_done, -1);
  EXPECT_EQ(console.text(), "");
}

// Modes 0 and 5 are not valid modes and give 1. A missing file or folder gives 3 silently, while
// an existing input that is not a regular file gives 3 plus a warning naming it. The final case
// opens the same file again, which shows the refusals left the input direction free.
TEST_F(Streams, OpenCodesAndIdentifiers) {
  const std::string existing = dir.file("in.bin");
  test::write_file(existing, "data");
  const std::string link = dir.file("link.bin");
  std::filesystem::create_symlink(existing, link);
  const test::SpecialFiles special(dir);
  const auto not_regular = [](const std::string& name) {
    return "WARNING: Input file is not a regular file: " + name + "\n";
  };
  const struct {
    std::string name;
    int mode;
    int retstat;
    int file_id;
    std::string console = "";
  } cases[] = {
      {existing, 0, 1, -9},
      {existing, 5, 1, -9},
      {dir.file("missing.bin"), FIO_MODE_READ, 3, -9},
      {dir.file("no/such/folder/out.bin"), FIO_MODE_WRITE, 3, -9},
      {existing, FIO_MODE_READ, 0, FIO_INPUT_ID},
      {existing, FIO_MODE_READ_ASCII, 0, FIO_INPUT_ID},
      {dir.file("out.bin"), FIO_MODE_WRITE, 0, FIO_OUTPUT_ID},
      {dir.file("out.txt"), FIO_MODE_WRITE_ASCII, 0, FIO_OUTPUT_ID},
      // The name ends at its first NUL, as a C string does.
      {existing + std::string(1, '\0') + "ignored", FIO_MODE_READ, 0, FIO_INPUT_ID},
      // Input only from a regular file, or a link to one; nothing else is
      // opened (and no open waits for a writer).
      {link, FIO_MODE_READ, 0, FIO_INPUT_ID},
      {special.fifo, FIO_MODE_READ, 3, -9, not_regular(special.fifo)},
      {special.fifo, FIO_MODE_READ_ASCII, 3, -9, not_regular(special.fifo)},
      {special.link_to_fifo, FIO_MODE_READ, 3, -9, not_regular(special.link_to_fifo)},
      {special.folder, FIO_MODE_READ, 3, -9, not_regular(special.folder)},
      {special.folder, FIO_MODE_READ_ASCII, 3, -9, not_regular(special.folder)},
      {special.device, FIO_MODE_READ, 3, -9, not_regular(special.device)},
      {special.device, FIO_MODE_READ_ASCII, 3, -9, not_regular(special.device)},
      {special.terminal, FIO_MODE_READ, 3, -9, not_regular(special.terminal)},
      {special.terminal, FIO_MODE_READ_ASCII, 3, -9, not_regular(special.terminal)},
      {existing, FIO_MODE_READ, 0, FIO_INPUT_ID},
  };
  // file_id starts at -9 so each case can check that a failed open leaves the identifier
  // unwritten. Each successful open is closed at once; otherwise the next open of that direction
  // would get 2.
  for (const auto& c : cases) {
    int retstat = -1;
    int file_id = -9;
    ConsoleCapture console;
    FIO_FILEOPENC(c.name, 0, c.mode, retstat, file_id);
    EXPECT_EQ(console.text(), c.console) << c.name << " mode " << c.mode;
    EXPECT_EQ(retstat, c.retstat) << c.name << " mode " << c.mode;
    EXPECT_EQ(file_id, c.file_id) << c.name << " mode " << c.mode;
    if (retstat == 0) {
      FIO_FILECLOSEC(file_id, retstat);
      EXPECT_EQ(retstat, 0);
    }
  }
  // A write-mode open creates the file even though nothing is written to it.
  EXPECT_TRUE(std::filesystem::exists(dir.file("out.bin")));
}

// A FIFO that nobody writes to: an open that waited for a writer would never
// return. Each open runs in a child process that an alarm ends after ten
// seconds.
TEST_F(Streams, AFifoWithoutWriterIsRefusedAtOnce) {
  // The FIFO is created with no writer ever attached, so an open that waited for one would block.
  const std::string fifo = dir.file("lonely_pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const int mode : {FIO_MODE_READ, FIO_MODE_READ_ASCII}) {
    // EXPECT_EXIT runs the block in a child process. std::_Exit skips destructors, so the child
    // does not also run the fixture's cleanup. If the alarm fires, the child dies from a signal
    // rather than exiting with code 0, so a hang counts as a failure.
    EXPECT_EXIT(
        {
          ::alarm(10);
          int retstat = -1;
          int file_id = -9;
          FIO_FILEOPENC(fifo, 0, mode, retstat, file_id);
          std::_Exit(retstat == 3 && file_id == -9 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << "mode " << mode;
  }
}

// A second open of the same direction gives 2, even in a different mode, and does not write
// file_id. The final read returns "ABCD", which shows the first stream was not disturbed.
TEST_F(Streams, SecondOpenOfADirectionIsRefusedAndTheFirstStaysUsable) {
  const std::string first = dir.file("first.bin");
  const std::string second = dir.file("second.bin");
  test::write_file(first, "ABCD");
  test::write_file(second, "wxyz");
  open_input(first);

  int retstat = -1;
  int file_id = -9;
  FIO_FILEOPENC(second, 0, FIO_MODE_READ_ASCII, retstat, file_id);
  EXPECT_EQ(retstat, 2);
  EXPECT_EQ(file_id, -9);

  // The output direction is independent.
  FIO_FILEOPENC(dir.file("out.bin"), 0, FIO_MODE_WRITE, retstat, file_id);
  EXPECT_EQ(retstat, 0);
  EXPECT_EQ(file_id, FIO_OUTPUT_ID);

  std::array<std::byte, 4> buffer{};
  int num_done = 0;
  FIO_FILEREADC(FIO_INPUT_ID, 4, 4, 0, retstat, num_done, buffer);
  EXPECT_EQ(retstat, 0);
  EXPECT_EQ(text_of(buffer), "ABCD");
}

// Identifier 7 is neither direction and gives 1. The never-opened output also gives 1, while
// closing the input twice gives 0 and then 2.
TEST_F(Streams, CloseCodes) {
  const std::string name = dir.file("in.bin");
  test::write_file(name, "x");
  open_input(name);
  int retstat = -1;
  FIO_FILECLOSEC(7, retstat);
  EXPECT_EQ(retstat, 1);
  FIO_FILECLOSEC(FIO_OUTPUT_ID, retstat);  // the output direction was never opened
  EXPECT_EQ(retstat, 1);
  FIO_FILECLOSEC(FIO_INPUT_ID, retstat);
  EXPECT_EQ(retstat, 0);
  FIO_FILECLOSEC(FIO_INPUT_ID, retstat);
  EXPECT_EQ(retstat, 2);

  // A closed direction keeps its identifier: using it is a state error.
  std::array<std::byte, 1> buffer{};
  int num_done = -1;
  {
    ConsoleCapture console;
    FIO_FILEREADC(FIO_INPUT_ID, 1, 1, 0, retstat, num_done, buffer);
    EXPECT_EQ(retstat, 2);
    EXPECT_EQ(console.text(), "WARNING: Input file is not open\n");
  }
  {
    ConsoleCapture console;
    // After a close, the sequential and text reads warn "not open", but the positioned read
    // returns 2 silently.
    FIO_FILEPREADC(FIO_INPUT_ID, 0, 1, 1, 0, retstat, num_done, buffer);
    EXPECT_EQ(retstat, 2);
    EXPECT_EQ(console.text(), "");
  }
  {
    std::array<char, 8> line{};
    ConsoleCapture console;
    FIO_ASCIIREADC(FIO_INPUT_ID, 8, retstat, line);
    EXPECT_EQ(retstat, 2);
    EXPECT_EQ(console.text(), "WARNING: Input file is not open\n");
  }
  EXPECT_EQ(num_done, -1);
}

// Swap mode 1 swaps byte pairs and mode 2 reverses groups of four. A trailing part group is copied
// unswapped, e.g. "12345678" with 5 bytes in mode 1 gives "21","43" and then "5", so "21435". When
// fewer bytes arrive than were requested, only what arrived is swapped: 6 of 8 in mode 2 gives
// "4321" plus "56". The short read returns 5 with a warning. A zero-byte request returns 0.
TEST_F(Streams, SequentialReadsSwapWholeGroupsOfWhatArrived) {
  const struct {
    std::string file;
    int num_bytes;
    int swap_mode;
    std::string expected;
    int retstat;
    std::string console;
  } cases[] = {
      {"12345678", 8, 0, "12345678", 0, ""},
      {"12345678", 5, 1, "21435", 0, ""},
      {"12345678", 8, 2, "43218765", 0, ""},
      {"12345678", 6, 2, "432156", 0, ""},
      {"123", 4, 2, "123", 5, "WARNING: 3 bytes input instead of 4 requested\n"},
      {"123", 4, 1, "213", 5, "WARNING: 3 bytes input instead of 4 requested\n"},
      {"123456", 8, 2, "432156", 5, "WARNING: 6 bytes input instead of 8 requested\n"},
      {"", 2, 0, "", 5, "WARNING: 0 bytes input instead of 2 requested\n"},
      {"12", 0, 0, "", 0, ""},
  };
  const std::string name = dir.file("in.bin");
  for (const auto& c : cases) {
    test::write_file(name, c.file);
    open_input(name);
    std::array<std::byte, 8> buffer;
    // Filling the buffer with '.' shows that no byte past num_done is written.
    buffer.fill(std::byte{'.'});
    int retstat = -1;
    int num_done = -1;
    ConsoleCapture console;
    FIO_FILEREADC(FIO_INPUT_ID, 8, c.num_bytes, c.swap_mode, retstat, num_done, buffer);
    EXPECT_EQ(console.text(), c.console) << c.file << " " << c.num_bytes;
    EXPECT_EQ(retstat, c.retstat) << c.file << " " << c.num_bytes;
    ASSERT_EQ(num_done, static_cast<int>(c.expected.size()));
    EXPECT_EQ(text_of(buffer), c.expected + std::string(8 - c.expected.size(), '.'));
    FIO_FILECLOSEC(FIO_INPUT_ID, retstat);
  }
}

// Each request is refused with 1 before anything is read. In the second case, 6 is within the
// stated 8 but beyond the 5-byte span actually passed.
TEST_F(Streams, RequestsBeyondTheBufferOrWithUnknownSwapModesAreRefused) {
  const std::string name = dir.file("in.bin");
  test::write_file(name, "12345678");
  open_input(name);
  const struct {
    int max_bytes;
    int num_bytes;
    int swap_mode;
  } cases[] = {
      {4, 5, 0},   // more than the caller's stated buffer
      {8, 6, 0},   // more than the buffer really holds
      {4, -1, 0},  // a negative request
      {4, 4, 3},   // no such swap mode
  };
  for (const auto& c : cases) {
    std::array<std::byte, 5> buffer;
    buffer.fill(std::byte{'.'});
    int retstat = -1;
    int num_done = -1;
    FIO_FILEREADC(FIO_INPUT_ID, c.max_bytes, c.num_bytes, c.swap_mode, retstat, num_done, buffer);
    EXPECT_EQ(retstat, 1) << c.max_bytes << " " << c.num_bytes;
    FIO_FILEPREADC(FIO_INPUT_ID, 0, c.max_bytes, c.num_bytes, c.swap_mode, retstat, num_done, buffer);
    EXPECT_EQ(retstat, 1) << c.max_bytes << " " << c.num_bytes;
    // num_done stays -1 and the buffer stays all '.', so a refusal writes no output arguments.
    EXPECT_EQ(num_done, -1);
    EXPECT_EQ(text_of(buffer), ".....");
  }
  // Nothing was consumed by the refused reads.
  std::array<std::byte, 2> buffer{};
  int retstat = -1;
  int num_done = -1;
  FIO_FILEREADC(FIO_INPUT_ID, 2, 2, 0, retstat, num_done, buffer);
  EXPECT_EQ(text_of(buffer), "12");
}

// The position is an absolute offset from the start of the file. A zero-byte request is only a
// seek and returns 0. Unlike FIO_FILEREADC, a short read here returns 5 without a warning. A
// position past the end, such as 40 in a 10-byte file, still seeks and then reads 0 bytes, while
// -1 fails the seek with 4. The "-" entry is only a marker; the continue skips it.
TEST_F(Streams, PositionedReads) {
  const std::string name = dir.file("in.bin");
  test::write_file(name, "0123456789");
  open_input(name);
  const struct {
    std::int64_t position;
    int num_bytes;
    int swap_mode;
    int retstat;
    std::string expected;
  } cases[] = {
      {0, 0, 0, 0, ""},        // a pure seek
      {7, 0, 2, 0, ""},
      {2, 4, 0, 0, "2345"},
      {2, 4, 2, 0, "5432"},
      {8, 4, 0, 5, "89"},      // short, and silent
      {40, 2, 0, 5, ""},       // beyond the end: the seek succeeds, the read finds nothing
      {-1, 2, 0, 4, "-"},      // the seek fails
  };
  for (const auto& c : cases) {
    std::array<std::byte, 4> buffer{};
    int retstat = -1;
    int num_done = -1;
    ConsoleCapture console;
    FIO_FILEPREADC(FIO_INPUT_ID, c.position, 4, c.num_bytes, c.swap_mode, retstat, num_done, buffer);
    EXPECT_EQ(console.text(), "");
    EXPECT_EQ(retstat, c.retstat) << c.position;
    if (c.retstat == 4) {
      EXPECT_EQ(num_done, -1);
      continue;
    }
    ASSERT_EQ(num_done, static_cast<int>(c.expected.size())) << c.position;
    EXPECT_EQ(text_of(std::span(buffer).first(c.expected.size())), c.expected);
  }

  // A sequential read goes on from where a positioned read left the stream.
  std::array<std::byte, 3> buffer{};
  int retstat = -1;
  int num_done = -1;
  // Reading zero bytes at offset 5 only moves the stream, so the sequential read that follows gets
  // bytes 5 to 7, which are "567".
  FIO_FILEPREADC(FIO_INPUT_ID, 5, 3, 0, 0, retstat, num_done, buffer);
  FIO_FILEREADC(FIO_INPUT_ID, 3, 3, 0, retstat, num_done, buffer);
  EXPECT_EQ(retstat, 0);
  EXPECT_EQ(text_of(buffer), "567");
}

TEST_F(Streams, PositionsBeyondFourGibibytes) {
  const std::string name = dir.file("big.bin");
  // far is 5 GiB plus 3, i.e. 5368709123. This is beyond the 32-bit range, so the test checks that
  // positions carry 64 bits.
  constexpr std::int64_t far = (std::int64_t{5} << 30) + 3;
  test::write_file(name, "head");
  // Growing the file leaves a gap that reads back as zero bytes, so "tail" is appended at offset
  // far.
  std::filesystem::resize_file(name, static_cast<std::uintmax_t>(far));  // sparse
  {
    std::FILE* f = std::fopen(name.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fputs("tail", f);
    std::fclose(f);
  }
  open_input(name);
  std::array<std::byte, 4> buffer{};
  int retstat = -1;
  int num_done = -1;
  FIO_FILEPREADC(FIO_INPUT_ID, far, 4, 4, 0, retstat, num_done, buffer);
  EXPECT_EQ(retstat, 0);
  EXPECT_EQ(text_of(buffer), "tail");
  // Two bytes before far lie in the zero gap, so the read gives 0, 0 and then the first two bytes
  // of "tail".
  FIO_FILEPREADC(FIO_INPUT_ID, far - 2, 4, 4, 0, retstat, num_done, buffer);
  EXPECT_EQ(text_of(buffer), bytes_of({0, 0, 't', 'a'}));
}

// MAX_BYTES includes a terminating NUL, so 8 yields at most 7 characters. The rest of the first
// MAX_BYTES bytes is zeroed, and bytes beyond MAX_BYTES keep their '#'. A line keeps its line end,
// but an empty line comes back as a single blank with no line end. End of file gives 3 with all
// MAX_BYTES bytes zeroed.
TEST_F(Streams, TextLines) {
  const std::string name = dir.file("lines.txt");
  test::write_file(name, "first line\n\nA\nlast");
  open_input(name, FIO_MODE_READ_ASCII);
  const struct {
    int max_bytes;
    int retstat;
    std::string expected;  // the whole of the first MAX_BYTES bytes
  } reads[] = {
      {8, 0, std::string("first l") + '\0'},                 // cut to MAX_BYTES-1 characters
      {12, 0, std::string("ine\n") + std::string(8, '\0')},  // the rest of the line
      {12, 0, std::string(" ") + std::string(11, '\0')},     // a bare line end becomes one blank
      {12, 0, std::string("A\n") + std::string(10, '\0')},
      {12, 0, std::string("last") + std::string(8, '\0')},
      {12, 3, std::string(12, '\0')},                        // nothing left
  };
  for (const auto& r : reads) {
    std::string buffer(16, '#');
    int retstat = -1;
    FIO_ASCIIREADC(FIO_INPUT_ID, r.max_bytes, retstat, buffer);
    EXPECT_EQ(retstat, r.retstat);
    EXPECT_EQ(buffer, r.expected + std::string(16 - r.expected.size(), '#'));
  }
  std::string small(4, '#');
  int retstat = -1;
  // 5 exceeds the 4-byte string and 0 leaves no room at all, so both are refused with 1.
  FIO_ASCIIREADC(FIO_INPUT_ID, 5, retstat, small);
  EXPECT_EQ(retstat, 1);
  FIO_ASCIIREADC(FIO_INPUT_ID, 0, retstat, small);
  EXPECT_EQ(retstat, 1);
}

// The swap is applied to the caller's buffer before the open check. So the refused first call
// still turns "abcdefgh" into "dcba" plus "hgfe".
TEST_F(Streams, WritingSwapsTheCallersBufferEvenWhenRefused) {
  std::string data = "abcdefgh";
  auto buffer = std::as_writable_bytes(std::span(data));
  int retstat = -1;
  int num_done = -1;
  FIO_FILEWRITEC(FIO_OUTPUT_ID, 8, 8, 2, buffer, retstat, num_done);
  EXPECT_EQ(retstat, 1);  // never opened
  EXPECT_EQ(data, "dcbahgfe");

  FIO_FILEWRITEC(FIO_OUTPUT_ID, 4, 8, 1, buffer, retstat, num_done);
  EXPECT_EQ(retstat, 1);  // larger than MAX_BYTES: refused before swapping
  EXPECT_EQ(data, "dcbahgfe");

  const std::string name = dir.file("out.bin");
  int file_id = -1;
  FIO_FILEOPENC(name, 0, FIO_MODE_WRITE, retstat, file_id);
  ASSERT_EQ(retstat, 0);
  // Mode 1 on the first 7 bytes of "dcbahgfe" gives "cd", "ab", "gh" and a lone "f" left as is.
  // The 8th byte "e" is outside the request, and the file receives "cdabghf".
  FIO_FILEWRITEC(FIO_OUTPUT_ID, 8, 7, 1, buffer, retstat, num_done);
  EXPECT_EQ(retstat, 0);
  EXPECT_EQ(num_done, 7);
  EXPECT_EQ(data, "cdabghfe");  // the trailing part group is left

  const std::array<float, 3> reals = {1.5f, -2.0f, 1e-3f};
  // A count of 3 reals above the stated 2 is refused with 1.
  FIO_FILEWREALC(FIO_OUTPUT_ID, 2, 3, reals, retstat, num_done);
  EXPECT_EQ(retstat, 1);
  FIO_FILEWREALC(FIO_OUTPUT_ID, 3, 3, reals, retstat, num_done);
  EXPECT_EQ(retstat, 0);
  EXPECT_EQ(num_done, 3);
  FIO_FILECLOSEC(FIO_OUTPUT_ID, retstat);
  EXPECT_EQ(retstat, 0);

  std::string expected = "cdabghf";
  // The reals are written as their raw in-memory bytes, directly after the 7 bytes written before
  // them.
  expected.append(reinterpret_cast<const char*>(reals.data()), sizeof reals);
  EXPECT_EQ(test::read_file(name), expected);

  // After the close, both write calls give 2, not the 1 given before any open.
  FIO_FILEWRITEC(FIO_OUTPUT_ID, 8, 8, 0, buffer, retstat, num_done);
  EXPECT_EQ(retstat, 2);
  FIO_FILEWREALC(FIO_OUTPUT_ID, 3, 3, reals, retstat, num_done);
  EXPECT_EQ(retstat, 2);
}

TEST_F(Streams, ShortWritesReportTheSystemError) {
  int retstat = -1;
  int file_id = -1;
  // The regular-file rule applies only to input: the device opens for writing with 0. Every write
  // to it then fails.
  FIO_FILEOPENC("/dev/full", 0, FIO_MODE_WRITE, retstat, file_id);
  ASSERT_EQ(retstat, 0);
  // Larger than the stream's buffer, so the write reaches the device at once.
  std::vector<std::byte> bytes(1 << 16);
  // 1<<14 floats is also 64 KiB, so this write likewise goes past the stream's buffer.
  const std::vector<float> reals(1 << 14);
  int num_done = -1;
  {
    ConsoleCapture console;
    FIO_FILEWRITEC(FIO_OUTPUT_ID, static_cast<int>(bytes.size()), static_cast<int>(bytes.size()), 0, bytes,
                   retstat, num_done);
    EXPECT_EQ(retstat, 3);
    EXPECT_LT(num_done, static_cast<int>(bytes.size()));
    // The byte write prints only the function name and errno, while the real-number write adds an
    // "ERROR: " prefix. Both return 3 with num_done below the request.
    EXPECT_EQ(console.text(), "fio_filewritec: errno = 28\n");
  }
  {
    ConsoleCapture console;
    FIO_FILEWREALC(FIO_OUTPUT_ID, static_cast<int>(reals.size()), static_cast<int>(reals.size()), reals, retstat,
                   num_done);
    EXPECT_EQ(retstat, 3);
    EXPECT_LT(num_done, static_cast<int>(reals.size()));
    EXPECT_EQ(console.text(), "ERROR: fio_filewrealc: errno = 28\n");
  }
  FIO_FILECLOSEC(FIO_OUTPUT_ID, retstat);
}

}  // namespace
}  // namespace zef
