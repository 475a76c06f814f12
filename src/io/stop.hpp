// Exit codes of the program and the one place where it stops at once.
#pragma once

#include <initializer_list>
#include <string_view>

namespace zef {

inline constexpr int ZEF_EXIT_OK = 0;             // job done, or usage printed
inline constexpr int ZEF_EXIT_PARAMETERS = 1;     // parameter file missing, unreadable or rejected
inline constexpr int ZEF_EXIT_RUN_FAILED = 2;     // the status report names an error
inline constexpr int ZEF_EXIT_FATAL = 3;          // stopped at once on a fatal error

// Writes LINES on the console and ends the process with ZEF_EXIT_FATAL.
[[noreturn]] void io_stop(std::initializer_list<std::string_view> lines);

}  // namespace zef
