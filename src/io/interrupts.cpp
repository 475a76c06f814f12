/*
 * Keeps the last SIGINT or SIGTERM in one process-wide flag that the handler only sets, and turns
 * it into a stop where the run chooses. io_catch_interrupts installs the handler once.
 * io_check_interrupt, called between units of work and inside the FIFO waits, reads the flag and
 * ends the process through io_stop_with with 128 plus the signal number. io_open_fifo opens
 * without blocking and waits in 50 ms steps, so the flag is looked at while the other end is
 * absent.
 */
#include "io/interrupts.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// Only the store happens in the handler: naming the signal and writing lines are left to
// io_check_interrupt.
extern "C" void note_signal(int signal_number) { g_signal = signal_number; }

}  // namespace

void io_catch_interrupts() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  // With SA_RESTART, calls such as read and write resume after the signal instead of failing with
  // EINTR, so the note is acted on only at checks.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int io_interrupt_signal() { return g_signal; }

void io_note_interrupt(int signal_number) { g_signal = signal_number; }

void io_clear_interrupt() { g_signal = 0; }

void io_check_interrupt(bool skip_exit_handlers) {
  // Read once, so the name and the exit code come from the same signal even if another arrives
  // meanwhile.
  const int signal_number = g_signal;
  if (signal_number == 0) return;
  const char* name = signal_number == SIGINT ? "SIGINT" : signal_number == SIGTERM ? "SIGTERM" : "a signal";
  // Sinogram files of earlier passes are complete and already in place.
  const int committed = io_output_committed();
  const std::string replaced =
      committed == 0 ? "no earlier output file was replaced"
                     : "only the " + std::to_string(committed) + " complete output files written before it were replaced";
  // For example, SIGTERM (15) gives exit code 143.
  io_stop_with(128 + signal_number, {"ERROR: Run stopped by " + std::string(name) + ": " + replaced},
               skip_exit_handlers);
}

int io_open_fifo(const std::string& name, bool write) {
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) return -2;
  constexpr int wait_ms = 50;
  int descriptor = -1;
  if (write) {
    // Without a reader a non-blocking open fails with ENXIO: try again.
    for (;;) {
      descriptor = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (descriptor >= 0) break;
      // Any error other than ENXIO ends the wait with -1 and open's errno.
      if (errno != ENXIO) return -1;
      io_check_interrupt();
      ::poll(nullptr, 0, wait_ms);
    }
  } else {
    descriptor = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return -1;
    // Until a writer has written or closed, nothing can be read.
    for (;;) {
      pollfd wait{descriptor, POLLIN, 0};
      const int ready = ::poll(&wait, 1, wait_ms);
      // POLLHUP counts as ready: a writer that closed without writing lets the reader see end of
      // file.
      if (ready > 0 && (wait.revents & (POLLIN | POLLHUP | POLLERR)) != 0) break;
      if (ready < 0 && errno != EINTR) break;
      if (io_interrupt_signal() != 0) {
        ::close(descriptor);
        // With the flag set, io_check_interrupt does not return, so the closed descriptor is never
        // polled again.
        io_check_interrupt();
      }
    }
  }
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(descriptor);
    // errno is restored after close, so the caller sees the fcntl failure.
    errno = error;
    return -1;
  }
  return descriptor;
}

}  // namespace zef
