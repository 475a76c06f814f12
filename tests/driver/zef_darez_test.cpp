// Whole console transcripts of the program, compared with golden files.
// Set ZEF_UPDATE_GOLDEN=1 to rewrite the golden files after a deliberate
// change of the program's output (and read the difference before committing).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace zef {
namespace {

namespace fs = std::filesystem;

struct RunResult {
  std::string output;
  int exit_code = -1;
};

// Runs the program in FOLDER with ARGS and captures standard output.
RunResult run_program(const fs::path& folder, const std::vector<std::string>& args) {
  std::string command = "cd '" + folder.string() + "' && '" ZEF_DAREZ_EXE "'";
  for (const auto& arg : args) command += " '" + arg + "'";
  RunResult result;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int wait_status = pclose(pipe);
  result.exit_code = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return result;
}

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

  const RunResult run = run_program(dir.path(), c.args);
  const fs::path golden = fs::path(ZEF_TEST_GOLDEN) / c.golden;
  if (std::getenv("ZEF_UPDATE_GOLDEN") != nullptr) test::write_file(golden.string(), run.output);
  EXPECT_EQ(run.output, test::read_file(golden.string())) << "golden file " << golden;
  EXPECT_EQ(run.exit_code, c.exit_code);
}

INSTANTIATE_TEST_SUITE_P(
    Program, Transcript,
    testing::Values(TranscriptCase{"no_argument.txt", {}, 0},
                    TranscriptCase{"missing_file.txt", {"no_such_file.par"}, 1},
                    TranscriptCase{"wrong_first_line.txt", {"wrong_first_line.par"}, 1},
                    TranscriptCase{"two_bad_values.txt", {"two_bad_values.par"}, 1},
                    TranscriptCase{"missing_background.txt", {"good.par", "LANDSCAPE"}, 3},
                    TranscriptCase{"no_output_file.txt", {"no_output_file.par"}, 1}),
    [](const testing::TestParamInfo<TranscriptCase>& info) {
      std::string name = info.param.golden;
      return name.substr(0, name.find('.'));
    });

}  // namespace
}  // namespace zef
