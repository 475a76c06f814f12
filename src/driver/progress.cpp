#include "driver/progress.hpp"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "io/stop.hpp"
#include "recon/hooks.hpp"

namespace zef {
namespace {

using Clock = std::chrono::steady_clock;

struct Reporter {
  bool active = false;
  ProgressState state;
  Clock::time_point start, last_event, last_print;
  std::size_t printed_width = 0;

  double since(Clock::time_point from, Clock::time_point to) const {
    return std::chrono::duration<double>(to - from).count();
  }
  void print(bool now) {
    const auto time = Clock::now();
    if (!now && since(last_print, time) < 0.2) return;
    last_print = time;
    state.elapsed = since(start, time);
    const std::string text = zef_progress_text(state);
    std::fprintf(stderr, "\r%s%*s", text.c_str(),
                 int(printed_width > text.size() ? printed_width - text.size() : 0), "");
    std::fflush(stderr);
    printed_width = text.size();
  }
  // Adds the time since the last event to the projections or the slices.
  void event(bool projection, std::int64_t count) {
    const auto time = Clock::now();
    (projection ? state.projection_seconds : state.slice_seconds) += since(last_event, time);
    last_event = time;
    (projection ? state.projections_done : state.slices_done) += count;
    print(false);
  }
};

Reporter& reporter() {
  static Reporter instance;
  return instance;
}

std::string clock_text(double seconds) {
  const auto total = static_cast<long long>(std::llround(std::max(seconds, 0.0)));
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  return text;
}

}  // namespace

std::string zef_progress_text(const ProgressState& s) {
  char text[160];
  std::snprintf(text, sizeof text, "pass %d/%d  projections %lld/%lld  slices %lld/%lld  elapsed %s  left ",
                s.pass, s.num_passes, static_cast<long long>(s.projections_done),
                static_cast<long long>(s.projections_total), static_cast<long long>(s.slices_done),
                static_cast<long long>(s.slices_total), clock_text(s.elapsed).c_str());
  std::string line = text;
  const bool slices_known = s.slices_total == 0 || s.slices_done > 0;
  if (s.projections_done == 0 || !slices_known) return line + "?";
  double left = double(s.projections_total - s.projections_done) * s.projection_seconds / double(s.projections_done);
  if (s.slices_total > 0)
    left += double(s.slices_total - s.slices_done) * s.slice_seconds / double(s.slices_done);
  return line + "~" + clock_text(left);
}

void zef_progress_begin(std::int32_t num_passes, std::int64_t projections_per_pass, std::int64_t slices_total,
                        bool force) {
  Reporter& r = reporter();
  r = Reporter{};
  if (!force && !isatty(STDERR_FILENO)) return;
  r.active = true;
  r.state.num_passes = num_passes;
  r.state.projections_total = projections_per_pass * num_passes;
  r.state.slices_total = slices_total;
  r.start = r.last_event = r.last_print = Clock::now();
  ReconHooks& hooks = zef_recon_hooks();
  io_set_stop_hook(zef_progress_end);  // a stop ends the progress line before its own lines
  hooks.projection_done = [] { reporter().event(true, 1); };
  hooks.slices_done = [](std::int32_t slices) { reporter().event(false, slices); };
}

void zef_progress_pass(std::int32_t pass) {
  Reporter& r = reporter();
  if (!r.active) return;
  r.state.pass = pass;
  r.last_event = Clock::now();  // the time between passes (set-up) counts for neither
  r.print(true);
}

void zef_progress_end() {
  Reporter& r = reporter();
  if (!r.active) return;
  r.print(true);
  std::fprintf(stderr, "\n");
  std::fflush(stderr);
  r.active = false;
  io_set_stop_hook(nullptr);
  ReconHooks& hooks = zef_recon_hooks();
  hooks.projection_done = nullptr;
  hooks.slices_done = nullptr;
}

}  // namespace zef
