// A fatal stop inside the library called from a process that goes on: while
// an IoStopThrows lives, io_stop throws the lines instead of ending the
// process, on that thread only.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "io/stop.hpp"

namespace zef {
namespace {

TEST(StopThrows, StopsBecomeExceptionsWithTheirLinesAndExitCode) {
  const IoStopThrows throws;
  try {
    io_stop({"ERROR: Problem inputting flat-field", "flat.edf"});
    FAIL() << "io_stop returned";
  } catch (const IoStopped& stopped) {
    EXPECT_EQ(std::string(stopped.what()), "ERROR: Problem inputting flat-field\nflat.edf");
    EXPECT_EQ(stopped.exit_code(), ZEF_EXIT_FATAL);
  }
  EXPECT_THROW(io_allocate_or_stop<float>(std::int64_t{1} << 62, "ERROR: Failed to allocate"), IoStopped);
  try {
    io_stop_with(130, {"ERROR: Run stopped by SIGINT"});
  } catch (const IoStopped& stopped) {
    EXPECT_EQ(stopped.exit_code(), 130);
  }
}

TEST(StopThrows, ScopesNestAndStayOnTheirThread) {
  {
    const IoStopThrows outer;
    { const IoStopThrows inner; }
    EXPECT_THROW(io_stop({"still throwing after the inner scope"}), IoStopped);
    // Another thread still stops the process.
    EXPECT_EXIT(std::thread([] { io_stop({"ERROR: on another thread"}); }).join(),
                testing::ExitedWithCode(ZEF_EXIT_FATAL), "");
  }
  EXPECT_EXIT(io_stop({"ERROR: after the scope"}), testing::ExitedWithCode(ZEF_EXIT_FATAL), "");
}

}  // namespace
}  // namespace zef
