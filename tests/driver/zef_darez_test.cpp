// Whole console transcripts of the program, compared with golden files.
// Set ZEF_UPDATE_GOLDEN=1 to rewrite the golden files after a deliberate
// change of the program's output (and read the difference before committing).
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
  if (std::getenv("ZEF_UPDATE_GOLDEN") != nullptr) test::write_file(golden.string(), transcript);
  EXPECT_EQ(transcript, test::read_file(golden.string())) << "golden file " << golden;
  EXPECT_EQ(run.exit_code, c.exit_code);
}

INSTANTIATE_TEST_SUITE_P(
    Program, Transcript,
    testing::Values(TranscriptCase{"no_argument.txt", {}, 0},
                    TranscriptCase{"missing_file.txt", {"no_such_file.par"}, 1},
                    TranscriptCase{"wrong_first_line.txt", {"wrong_first_line.par"}, 1},
                    TranscriptCase{"two_bad_values.txt", {"two_bad_values.par"}, 1},
                    TranscriptCase{"missing_background.txt", {"good.par", "LANDSCAPE"}, 3},
                    TranscriptCase{"bad_thread_count.txt", {"good.par", "-THREADS", "lots", "LANDSCAPE"}, 3},
                    TranscriptCase{"no_output_file.txt", {"no_output_file.par"}, 1}),
    [](const testing::TestParamInfo<TranscriptCase>& info) {
      std::string name = info.param.golden;
      return name.substr(0, name.find('.'));
    });

}  // namespace
}  // namespace zef
