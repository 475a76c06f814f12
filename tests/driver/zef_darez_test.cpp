// Whole console transcripts of the program, compared with golden files.
// Set ZEF_UPDATE_GOLDEN=1 to rewrite the golden files after a deliberate
// change of the program's output (and read the difference before committing);
// the rewritten cases are reported as skipped, not as passed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/run_program.hpp"
#include "support/test_support.hpp"

namespace zef {
namespace {

namespace fs = std::filesystem;

struct TranscriptCase {
  const char* golden;
  std::vector<std::string> args;
  int exit_code;
  const char* name = nullptr;  // when several cases share a golden file
};

class Transcript : public testing::TestWithParam<TranscriptCase> {};

TEST_P(Transcript, MatchesGoldenOutputAndExitCode) {
  const TranscriptCase& c = GetParam();
  test::TempDir dir;
  for (const auto& entry : fs::directory_iterator(ZEF_TEST_FIXTURES))
    fs::copy_file(entry.path(), dir.path() / entry.path().filename());

  const test::RunResult run = test::run_program(dir.path(), c.args);
  const fs::path golden = fs::path(ZEF_TEST_GOLDEN) / c.golden;
  const std::string transcript = test::mask_timing(run.output);
  EXPECT_EQ(run.exit_code, c.exit_code);
  if (std::getenv("ZEF_UPDATE_GOLDEN") != nullptr) {
    // A file compared with the text it was just written from cannot differ.
    test::write_file(golden.string(), transcript);
    GTEST_SKIP() << "ZEF_UPDATE_GOLDEN is set: rewrote " << golden << " without comparing";
  }
  EXPECT_EQ(transcript, test::read_file(golden.string())) << "golden file " << golden;
}

INSTANTIATE_TEST_SUITE_P(
    Program, Transcript,
    testing::Values(TranscriptCase{"no_argument.txt", {}, 0},
                    TranscriptCase{"missing_file.txt", {"no_such_file.par"}, 1},
                    TranscriptCase{"wrong_first_line.txt", {"wrong_first_line.par"}, 1},
                    TranscriptCase{"two_bad_values.txt", {"two_bad_values.par"}, 1},
                    TranscriptCase{"missing_background.txt", {"good.par", "LANDSCAPE"}, 3},
                    TranscriptCase{"no_output_file.txt", {"no_output_file.par"}, 1},
                    TranscriptCase{"help.txt", {"--help"}, 0},
                    TranscriptCase{"help.txt", {"good.par", "-h"}, 0, "help_after_the_file"},
                    TranscriptCase{"version.txt", {"--version"}, 0},
                    // An unknown option is named and passed over; an option
                    // in front is never taken for the parameter file.
                    TranscriptCase{"unknown_option.txt", {"-foo", "LAND", "wrong_first_line.par", "--bar=1"}, 1},
                    TranscriptCase{"options_only.txt", {"-PNG", "pages", "-landscape"}, 1},
                    TranscriptCase{"pictures_without_display.txt", {"wrong_first_line.par", "-PS", "run.ps"}, 1},
                    TranscriptCase{"bad_thread_count.txt", {"good.par", "-THREADS", "lots", "LANDSCAPE"}, 3},
                    TranscriptCase{"threads_before_the_file.txt", {"-THREADS", "2", "wrong_first_line.par"}, 1},
                    // A file name taken for the count is named as a bad count.
                    TranscriptCase{"threads_take_the_file.txt", {"-THREADS", "good.par"}, 1},
                    // Values the program would cut are refused before the
                    // parameter file is read.
                    TranscriptCase{"overlong_values.txt",
                                   {"good.par", "-PNG", std::string(257, 'p'), "-PS=" + std::string(300, 's') + ".ps"},
                                   1}),
    [](const testing::TestParamInfo<TranscriptCase>& info) {
      if (info.param.name != nullptr) return std::string(info.param.name);
      std::string name = info.param.golden;
      return name.substr(0, name.find('.'));
    });

}  // namespace
}  // namespace zef
