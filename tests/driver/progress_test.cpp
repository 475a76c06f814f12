// The progress line: its counts, its clock texts and the estimate of the time
// left; and the hooks that feed it during a run.
#include <gtest/gtest.h>

#include <string>

#include "driver/progress.hpp"
#include "recon/hooks.hpp"

namespace zef {
namespace {

ProgressState state(std::int64_t projections_done, std::int64_t projections_total, double projection_seconds,
                    std::int64_t slices_done, std::int64_t slices_total, double slice_seconds, double elapsed) {
  ProgressState s;
  s.pass = 2;
  s.num_passes = 4;
  s.projections_done = projections_done;
  s.projections_total = projections_total;
  s.projection_seconds = projection_seconds;
  s.slices_done = slices_done;
  s.slices_total = slices_total;
  s.slice_seconds = slice_seconds;
  s.elapsed = elapsed;
  return s;
}

TEST(Progress, LineShowsCountsElapsedTimeAndTimeLeft) {
  const struct {
    const char* name;
    ProgressState state;
    std::string text;
  } cases[] = {
      {"nothing measured yet", state(0, 2880, 0.0, 0, 64, 0.0, 0.0),
       "pass 2/4  projections 0/2880  slices 0/64  elapsed 0:00  left ?"},
      {"projections measured, slices not yet", state(120, 2880, 12.0, 0, 64, 0.0, 12.4),
       "pass 2/4  projections 120/2880  slices 0/64  elapsed 0:12  left ?"},
      // 2760 projections to go at 0.1 s each.
      {"a run without slices", state(120, 2880, 12.0, 0, 0, 0.0, 12.6),
       "pass 2/4  projections 120/2880  slices 0/0  elapsed 0:13  left ~4:36"},
      // 2160 projections at 0.1 s and 48 slices at 2 s: 216 s + 96 s.
      {"projections and slices", state(720, 2880, 72.0, 16, 64, 32.0, 104.5),
       "pass 2/4  projections 720/2880  slices 16/64  elapsed 1:45  left ~5:12"},
      {"just below an hour", state(1, 3, 1799.7, 1, 1, 1.0, 3599.4),
       "pass 2/4  projections 1/3  slices 1/1  elapsed 59:59  left ~59:59"},
      {"an hour after rounding", state(1, 3, 1799.75, 1, 1, 1.0, 3599.5),
       "pass 2/4  projections 1/3  slices 1/1  elapsed 1:00:00  left ~1:00:00"},
      // 2000 projections at 10 s: 20000 s.
      {"hours, minutes and seconds", state(1, 2001, 10.0, 3, 4, 0.0, 7384.0),
       "pass 2/4  projections 1/2001  slices 3/4  elapsed 2:03:04  left ~5:33:20"},
      {"a hundred hours", state(1, 2, 360000.0, 1, 1, 5.0, 360061.0),
       "pass 2/4  projections 1/2  slices 1/1  elapsed 100:01:01  left ~100:00:00"},
      {"all done", state(2880, 2880, 288.0, 64, 64, 128.0, 420.0),
       "pass 2/4  projections 2880/2880  slices 64/64  elapsed 7:00  left ~0:00"},
      {"a clock that went back", state(10, 20, 1.0, 1, 2, 1.0, -5.0),
       "pass 2/4  projections 10/20  slices 1/2  elapsed 0:00  left ~0:02"},
  };
  for (const auto& c : cases) EXPECT_EQ(zef_progress_text(c.state), c.text) << c.name;
}

// Forced on (standard error need not be a terminal): the hooks count
// projections and slices, the line goes to standard error only, and the end
// removes the hooks.
TEST(Progress, HooksCountWhileReportingAndAreRemovedAtTheEnd) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  zef_progress_begin(2, 3, 4, true);
  zef_progress_pass(1);
  ReconHooks& hooks = zef_recon_hooks();
  ASSERT_TRUE(hooks.projection_done);
  ASSERT_TRUE(hooks.slices_done);
  for (int i = 0; i < 3; ++i) hooks.projection_done();
  hooks.slices_done(2);
  zef_progress_end();
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err.rfind("\rpass 1/2  projections 0/6  slices 0/4  elapsed ", 0), 0u) << err;
  const std::size_t last = err.rfind('\r');
  ASSERT_NE(last, std::string::npos);
  const std::string final_line = "\rpass 1/2  projections 3/6  slices 2/4  elapsed ";
  EXPECT_EQ(err.compare(last, final_line.size(), final_line), 0) << err;
  EXPECT_EQ(err.back(), '\n');
  EXPECT_FALSE(hooks.projection_done);
  EXPECT_FALSE(hooks.slices_done);
}

}  // namespace
}  // namespace zef
