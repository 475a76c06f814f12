#include "io/interrupts.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "io/messages.hpp"
#include "io/outputs.hpp"
#include "io/stop.hpp"

namespace zef {
namespace {

volatile std::sig_atomic_t g_signal = 0;

extern "C" void note_signal(int signal_number) { g_signal = signal_number; }

}  // namespace

void io_catch_interrupts() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int io_interrupt_signal() { return g_signal; }

void io_note_interrupt(int signal_number) { g_signal = signal_number; }

void io_clear_interrupt() { g_signal = 0; }

void io_check_interrupt() {
  const int signal_number = g_signal;
  if (signal_number == 0) return;
  const char* name = signal_number == SIGINT ? "SIGINT" : signal_number == SIGTERM ? "SIGTERM" : "a signal";
  // Sinogram files of earlier passes are complete and already in place.
  const int committed = io_output_committed();
  const std::string replaced =
      committed == 0 ? "no earlier output file was replaced"
                     : "only the " + std::to_string(committed) + " complete output files written before it were replaced";
  io_stop_with(128 + signal_number, {"ERROR: Run stopped by " + std::string(name) + ": " + replaced});
}

}  // namespace zef
