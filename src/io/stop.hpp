// Exit codes of the program and the one place where it stops at once.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <new>
#include <stdexcept>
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
[[noreturn]] void io_stop_with(int exit_code, std::initializer_list<std::string_view> lines);

// A function run before the lines of a stop are written (the progress line
// on standard error ends its line there); nullptr for none.
void io_set_stop_hook(void (*hook)());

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
