// The number of threads a run uses, from the command line, the environment or
// the processors the process may use.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "io/status.hpp"

namespace zef {

// The thread count: the number after the option -THREADS (any case; "+THREADS"
// too) among the arguments (ARGS[1] on, ARGS[0] being the program), the last
// one given; else ENVIRONMENT (the value of ZEF_THREADS,
// or nullopt when it is not set); else PROCESSORS. A value that is not a whole
// number from 1 to ZEF_MAX_THREADS, or a -THREADS without a value, writes one
// "WARNING: " line and is passed over. Other arguments are left alone (the
// graphics options).
int zef_thread_count(std::span<const std::string> args, std::optional<std::string_view> environment, int processors,
                     Status& status);

// "INFO: Using N threads" ("1 thread").
std::string zef_threads_line(int threads);

}  // namespace zef
