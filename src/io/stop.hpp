// Exit codes of the program and the one place where it stops at once.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zef {

inline constexpr int ZEF_EXIT_OK = 0;             // job done, or usage printed
inline constexpr int ZEF_EXIT_PARAMETERS = 1;     // parameter file missing, unreadable or rejected
inline constexpr int ZEF_EXIT_RUN_FAILED = 2;     // the status report names an error
inline constexpr int ZEF_EXIT_FATAL = 3;          // stopped at once on a fatal error

// Writes LINES on the console, removes the partial output files and says
// which earlier files were kept (see io/outputs.hpp), and ends the process
// with ZEF_EXIT_FATAL, or with EXIT_CODE.
[[noreturn]] void io_stop(std::initializer_list<std::string_view> lines);
// With SKIP_EXIT_HANDLERS the process ends without running the handlers and
// static destructors of its libraries (after the console is flushed): for a
// stop while another thread is still inside a library call that cannot be
// abandoned (the connection to an X server).
[[noreturn]] void io_stop_with(int exit_code, std::initializer_list<std::string_view> lines,
                               bool skip_exit_handlers = false);

// A function run before the lines of a stop are written (the progress line
// on standard error ends its line there); nullptr for none.
void io_set_stop_hook(void (*hook)());

// What io_stop throws, instead of ending the process, on a thread where an
// IoStopThrows lives: for the library called inside a process that must go
// on (the Python module), which reports LINES (joined by newlines) itself.
// Nothing is written on the console and no output file is touched.
class IoStopped : public std::runtime_error {
 public:
  IoStopped(int exit_code, const std::string& lines) : std::runtime_error(lines), exit_code_(exit_code) {}
  int exit_code() const { return exit_code_; }

 private:
  int exit_code_;
};

// While it lives, io_stop on its thread throws IoStopped. Objects nest.
class IoStopThrows {
 public:
  IoStopThrows();
  ~IoStopThrows();
  IoStopThrows(const IoStopThrows&) = delete;
  IoStopThrows& operator=(const IoStopThrows&) = delete;

 private:
  bool previous_;
};

// A buffer of COUNT value-initialised (zero) elements; when the memory cannot
// be had, writes MESSAGE and stops.
template <typename T>
std::vector<T> io_allocate_or_stop(std::int64_t count, std::string_view message) {
  try {
    return std::vector<T>(static_cast<std::size_t>(count < 0 ? 0 : count));
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  io_stop({message});
}

}  // namespace zef
