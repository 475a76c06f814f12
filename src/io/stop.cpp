/*
 * Ends the process after reporting a fatal error, or throws IoStopped with the joined lines when
 * an IoStopThrows lives on the calling thread; in that case nothing is written. Otherwise the hook
 * runs, the lines go to the console of every process, partial outputs are abandoned and the placed
 * and kept files are listed, all before exit.
 */
#include "io/stop.hpp"

#include <cstdio>
#include <cstdlib>

#include "io/messages.hpp"
#include "io/outputs.hpp"

namespace zef {
namespace {

void (*g_stop_hook)() = nullptr;
// Per thread, so a throwing scope on one thread does not change how a stop on another thread ends.
thread_local bool t_stop_throws = false;

}  // namespace

void io_set_stop_hook(void (*hook)()) { g_stop_hook = hook; }

IoStopThrows::IoStopThrows() : previous_(t_stop_throws) { t_stop_throws = true; }

IoStopThrows::~IoStopThrows() { t_stop_throws = previous_; }

void io_stop_with(int exit_code, std::initializer_list<std::string_view> lines, bool skip_exit_handlers) {
  if (t_stop_throws) {
    std::string text;
    for (std::string_view line : lines) text.append(text.empty() ? "" : "\n").append(line);
    throw IoStopped(exit_code, text);
  }
  if (g_stop_hook != nullptr) g_stop_hook();
  io_console_lines(ConsoleLines::all);  // a stop is reported whole, by every process of a job
  for (std::string_view line : lines) io_write_always(line);
  io_output_abandon_all();
  for (const std::string& line : io_output_placed_lines()) io_write_always(line);
  for (const std::string& line : io_output_kept_lines()) io_write_always(line);
  std::fflush(stdout);
  if (skip_exit_handlers) {
    std::fflush(stderr);
    std::_Exit(exit_code);
  }
  std::exit(exit_code);
}

void io_stop(std::initializer_list<std::string_view> lines) { io_stop_with(ZEF_EXIT_FATAL, lines); }

}  // namespace zef
