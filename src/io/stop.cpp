#include "io/stop.hpp"

#include <cstdio>
#include <cstdlib>

#include "io/messages.hpp"
#include "io/outputs.hpp"

namespace zef {
namespace {

void (*g_stop_hook)() = nullptr;

}  // namespace

void io_set_stop_hook(void (*hook)()) { g_stop_hook = hook; }

void io_stop_with(int exit_code, std::initializer_list<std::string_view> lines) {
  if (g_stop_hook != nullptr) g_stop_hook();
  io_console_lines(ConsoleLines::all);  // a stop is reported whole, by every process of a job
  for (std::string_view line : lines) io_write_always(line);
  io_output_abandon_all();
  for (const std::string& line : io_output_placed_lines()) io_write_always(line);
  for (const std::string& line : io_output_kept_lines()) io_write_always(line);
  std::fflush(stdout);
  std::exit(exit_code);
}

void io_stop(std::initializer_list<std::string_view> lines) { io_stop_with(ZEF_EXIT_FATAL, lines); }

}  // namespace zef
