#include "driver/threads_option.hpp"

#include <algorithm>
#include <charconv>

#include "io/messages.hpp"
#include "io/tokens.hpp"
#include "recon/threads.hpp"

namespace zef {
namespace {

// TEXT (without trailing blanks) as a thread count, or 0.
int parse_count(std::string_view text) {
  text = text.substr(0, static_cast<std::size_t>(SLEN(text)));
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return 0;
  return value >= 1 && value <= ZEF_MAX_THREADS ? value : 0;
}

void bad_value(std::string_view where, std::string_view value, Status& status) {
  IO_WRITE("WARNING: Bad number of threads " + std::string(where) + ": \"" +
               std::string(value.substr(0, static_cast<std::size_t>(SLEN(value)))) +
               "\" (a whole number from 1 to " + std::to_string(ZEF_MAX_THREADS) + " is needed)",
           status);
}

}  // namespace

int zef_thread_count(std::span<const std::string> args, std::optional<std::string_view> environment, int processors,
                     Status& status) {
  int from_line = 0;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string word = IO_UPPER(args[i]);
    if (word != "-THREADS" && word != "+THREADS") continue;
    if (i + 1 >= args.size()) {
      IO_WRITE("WARNING: Bad number of threads after -THREADS: none given", status);
      continue;
    }
    const int count = parse_count(args[++i]);
    if (count == 0)
      bad_value("after -THREADS", args[i], status);
    else
      from_line = count;
  }
  if (from_line > 0) return from_line;
  if (environment) {
    const int count = parse_count(*environment);
    if (count > 0) return count;
    bad_value("in ZEF_THREADS", *environment, status);
  }
  return std::clamp(processors, 1, ZEF_MAX_THREADS);
}

std::string zef_threads_line(int threads) {
  return "INFO: Using " + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
}

}  // namespace zef
