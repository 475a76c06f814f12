/*
 * Checks how zef_thread_count picks a thread count from the arguments, an optional environment
 * value and a processor count, and which warnings it prints for values it rejects. Each case runs
 * in turn against the fixture's shared status, which must still be good after all of them, so a
 * rejected value only warns. zef_threads_line is checked for its singular and plural wording.
 */
#include "driver/threads_option.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "recon/threads.hpp"
#include "support/test_support.hpp"

namespace zef {
namespace {

using ThreadsOption = test::StatusTest;

// -THREADS N after the parameter file, else ZEF_THREADS, else the processors;
// a bad value is reported and passed over.
TEST_F(ThreadsOption, CommandLineThenEnvironmentThenProcessors) {
  const std::string bad_line = "WARNING: Bad number of threads after -THREADS: ";
  const std::string bad_environment = "WARNING: Bad number of threads in ZEF_THREADS: ";
  // Both warnings end with this range, so 0 and 257 fall just outside it on either side and are
  // rejected.
  const std::string needed = " (a whole number from 1 to 256 is needed)\n";
  const struct {
    const char* name;
    std::vector<std::string> args;  // after the program
    std::optional<std::string> environment;
    // A count of 0 ("no processors known") still yields one thread.
    int processors;
    int threads;
    std::string console;
  } cases[] = {
      {"processors", {"params.par"}, std::nullopt, 2, 2, ""},
      {"environment", {"params.par"}, "3", 2, 3, ""},
      {"command line over environment", {"params.par", "-THREADS", "4"}, "3", 2, 4, ""},
      {"any case, either sign", {"params.par", "+threads", "5"}, std::nullopt, 2, 5, ""},
      {"among graphics options, the last one",
       {"params.par", "LAND", "-THREADS", "2", "-COL100", "-Threads", "6"},
       "3",
       2,
       6,
       ""},
      {"the value is not an option",
       {"params.par", "-THREADS", "-THREADS"},
       std::nullopt,
       2,
       2,
       bad_line + "\"-THREADS\"" + needed},
      {"zero", {"params.par", "-THREADS", "0"}, std::nullopt, 2, 2, bad_line + "\"0\"" + needed},
      {"too many", {"params.par", "-THREADS", "257"}, "3", 2, 3, bad_line + "\"257\"" + needed},
      {"not a whole number", {"params.par", "-THREADS", "2.5"}, std::nullopt, 2, 2, bad_line + "\"2.5\"" + needed},
      {"no value",
       {"params.par", "-THREADS"},
       std::nullopt,
       2,
       2,
       "WARNING: Bad number of threads after -THREADS: none given\n"},
      {"bad environment", {"params.par"}, "many", 4, 4, bad_environment + "\"many\"" + needed},
      {"empty environment", {"params.par"}, "", 4, 4, bad_environment + "\"\"" + needed},
      {"both bad",
       {"params.par", "-THREADS", "x"},
       "y",
       1,
       1,
       bad_line + "\"x\"" + needed + bad_environment + "\"y\"" + needed},
      {"before the parameter file", {"-THREADS", "7", "params.par"}, std::nullopt, 1, 7, ""},
      {"no processors known", {"params.par"}, std::nullopt, 0, 1, ""},
  };
  for (const auto& c : cases) {
    // The program name fills the first place, so each case lists only what follows it.
    std::vector<std::string> args = {"zef_darez"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Console output is captured afresh for each case. In "both bad" the command-line warning
    // comes before the environment warning.
    test::ConsoleCapture console;
    const int threads = zef_thread_count(args, c.environment, c.processors, status);
    EXPECT_EQ(threads, c.threads) << c.name;
    EXPECT_EQ(console.text(), c.console) << c.name;
  }
  // Checked once after the loop: no case, even with two warnings, may leave the status changed.
  EXPECT_EQ(status, STATUS_GOOD);
}

TEST(ThreadsLine, SaysHowManyThreads) {
  // One thread takes the singular "thread"; three take "threads".
  EXPECT_EQ(zef_threads_line(1), "INFO: Using 1 thread");
  EXPECT_EQ(zef_threads_line(3), "INFO: Using 3 threads");
}

}  // namespace
}  // namespace zef
