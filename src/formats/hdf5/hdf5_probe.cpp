#include "formats/hdf5/hdf5_probe.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "io/interrupts.hpp"

namespace zef {
namespace {

// The child's exit codes: the scan opened, or the library refused it (the
// run's own open then says why). Any other end is the library's failure: a
// signal, or the exit of a sanitizer that caught the fault first.
constexpr int OPENED = 0;
constexpr int REFUSED = 2;

// Opens the scan and reads one pixel of the first and last frame of each
// kind; the exit code of the child.
int probe(const Hdf5InputOptions& options) {
  std::string error;
  const std::unique_ptr<ProjectionSource> source = zef_open_hdf5(options, error);
  if (!source) return REFUSED;
  std::vector<float> pixel(1);
  const FrameRegion region{1, 1, 1, 1};
  const std::pair<FrameKind, std::int64_t> kinds[] = {{FrameKind::projection, source->num_projections},
                                                      {FrameKind::flat, source->num_flats},
                                                      {FrameKind::dark, source->num_darks}};
  for (const auto& [kind, count] : kinds)
    if (count > 0)
      for (std::int64_t index : {std::int64_t{0}, count - 1}) source->read(kind, index, region, pixel, 1, error);
  return OPENED;
}

}  // namespace

bool zef_probe_hdf5(const Hdf5InputOptions& options, std::string& error) {
  const pid_t child = ::fork();
  if (child < 0) return true;
  if (child == 0) {
    // Only the library's work: no exit handlers or buffers of the parent.
    ::_exit(probe(options));
  }
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) return true;
    if (io_interrupt_signal() != 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      io_check_interrupt();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status) && (WEXITSTATUS(status) == OPENED || WEXITSTATUS(status) == REFUSED)) return true;
  error = "ERROR: " + options.file + ": damaged: the HDF5 library stopped on it (" +
          (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) + ", " + ::strsignal(WTERMSIG(status))
                               : "exit code " + std::to_string(WEXITSTATUS(status))) +
          ")";
  return false;
}

}  // namespace zef
