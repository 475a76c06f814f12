// A live progress line on standard error while a run reads projections and
// reconstructs slices: only when standard error is a terminal, and never on
// standard output, whose lines stay those of the run.
#pragma once

#include <cstdint>
#include <string>

namespace zef {

struct ProgressState {
  std::int32_t pass = 0, num_passes = 0;
  std::int64_t projections_done = 0, projections_total = 0;  // over all passes
  std::int64_t slices_done = 0, slices_total = 0;
  double elapsed = 0.0;           // seconds since the run started
  double projection_seconds = 0.0;  // time spent on the projections so far
  double slice_seconds = 0.0;       // time spent on the slices so far
};

// The text of the progress line, e.g.
// "pass 1/4  projections 120/2880  slices 0/64  elapsed 0:12  left ~1:40".
// The time left is estimated from the time per projection and per slice so
// far; "?" until both have been measured (or the run has no slices).
std::string zef_progress_text(const ProgressState& state);

// Starts reporting (when standard error is a terminal, or when FORCE is set):
// installs the reconstruction's progress hooks.
void zef_progress_begin(std::int32_t num_passes, std::int64_t projections_per_pass, std::int64_t slices_total,
                        bool force = false);
void zef_progress_pass(std::int32_t pass);
// Clears the line and removes the hooks.
void zef_progress_end();

}  // namespace zef
