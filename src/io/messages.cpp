#include "io/messages.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "io/tokens.hpp"
#include "io/units.hpp"

namespace zef {
namespace {

// The line as it is written: the meaningful text, or one blank when there is none.
std::string_view meaningful(std::string_view message) {
  const int n = SLEN(message);
  return n > 0 ? message.substr(0, static_cast<std::size_t>(n)) : std::string_view(" ");
}

thread_local IoHeldOutput* t_held = nullptr;

// Where console lines go: standard output, or for a process that is not the
// first of a job, the real standard output kept aside, with a prefix.
struct Console {
  std::FILE* out = nullptr;  // nullptr: standard output
  std::string prefix;
  ConsoleLines lines = ConsoleLines::all;
};

Console& console() {
  static Console instance;
  return instance;
}

}  // namespace

void io_console_secondary(std::string_view prefix) {
  Console& c = console();
  if (c.out != nullptr) return;
  std::fflush(stdout);
  const int kept = ::dup(STDOUT_FILENO);
  if (kept < 0) return;
  c.out = ::fdopen(kept, "w");
  if (c.out == nullptr) {
    ::close(kept);
    return;
  }
  std::setvbuf(c.out, nullptr, _IOLBF, 0);
  c.prefix = std::string(prefix);
  // Whatever is printed straight to standard output is dropped.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::clearerr(stdout);
}

void io_console_lines(ConsoleLines lines) { console().lines = lines; }

namespace detail {
IoHeldOutput* io_held_output() { return t_held; }
}  // namespace detail

IoHoldOutput::IoHoldOutput(IoHeldOutput& held) : previous_(t_held) { t_held = &held; }

IoHoldOutput::~IoHoldOutput() { t_held = previous_; }

void io_release_output(const IoHeldOutput& held) {
  for (const std::string& line : held.lines) io_write_always(line);
  if (!held.position.empty()) ST_SAVE(held.position);
}

void io_write_always(std::string_view message) {
  const std::string_view text = meaningful(message);
  if (t_held != nullptr) {
    t_held->lines.emplace_back(text);
    return;
  }
  const Console& c = console();
  if (c.lines == ConsoleLines::none || (c.lines == ConsoleLines::errors && !text.starts_with("ERROR"))) return;
  std::FILE* out = c.out != nullptr ? c.out : stdout;
  if (!c.prefix.empty()) std::fwrite(c.prefix.data(), 1, c.prefix.size(), out);
  std::fwrite(text.data(), 1, text.size(), out);
  std::fputc('\n', out);
}

void IO_WRITE(std::string_view message, Status& status) {
  if (!st_enter(status, "Subroutine IO_WRITE V0.1")) return;
  io_write_always(message);
}

void IO_WRITE_FILE(int unit, std::string_view message, Status& status) {
  constexpr std::string_view position = "Subroutine IO_WRITE_FILE V0.3";
  if (!st_enter(status, position)) return;

  std::FILE* stream = io_unit_stream(unit);
  int error = EBADF;
  if (stream != nullptr) {
    const std::string_view text = meaningful(message);
    errno = 0;
    // Flushed line by line so that a full disc is noticed on the line that hit it.
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
                         std::fputc('\n', stream) != EOF && std::fflush(stream) == 0;
    if (written) return;
    error = errno != 0 ? errno : EIO;
    std::clearerr(stream);
  }

  IO_WRITE("ERROR: Failed to output ASCII text to an output file. May be you do not", status);
  IO_WRITE("       have write permission, or the file system, or your quota, are full.", status);
  IO_WRITE(" ", status);
  char line[80];
  std::snprintf(line, sizeof line, "       System I/O status (errno) = %8d", error);
  IO_WRITE(line, status);
  IO_WRITE("       (This value is system dependent; see system documentation.)", status);
  IO_WRITE(" ", status);
  st_fail(status, ST_MOD_IO, ST_WRITE_FAILED, position);
}

}  // namespace zef
