// Whole runs with the filter windows and the corrections: off by default,
// refused when set wrongly, recorded in the info file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/dataset.hpp"
#include "driver/run_program.hpp"
#include "support/test_support.hpp"

namespace zef {
namespace {

namespace fs = std::filesystem;
namespace ph = zef::phantom;
using test::Dataset;

void append(const Dataset& data, const std::string& lines) {
  test::write_file(data.params(), test::read_file(data.params()) + lines);
}

// The new keywords at their defaults change nothing: the same volume, info
// file and console as the file without them.
TEST(CorrectionsRun, DefaultsGiveTheBytesOfAFileWithoutThem) {
  const Dataset data(test::run_options(64, 3, 90));
  const test::RunResult plain = data.run();
  ASSERT_EQ(plain.exit_code, 0) << plain.output;
  const std::string volume = data.volume();
  const std::string info = test::read_file(data.file(data.info.output_file + ".info").string());
  append(data,
         "FILTER_CUTOFF = 1\nPADDING = ZERO\nRING_REMOVAL = NONE\nRING_SIZE = 21\nRING_SNR = 3\n"
         "ZINGER_THRESHOLD = N.A.\n");
  const test::RunResult again = data.run();
  ASSERT_EQ(again.exit_code, 0) << again.output;
  EXPECT_TRUE(data.volume() == volume);
  EXPECT_EQ(test::read_file(data.file(data.info.output_file + ".info").string()), info);
  EXPECT_EQ(test::mask_timing(again.output), test::mask_timing(plain.output));
}

// The settings that made a volume follow its dimensions in the info file,
// and the run says what it removed. A median width not given is recorded as
// the line made it (61 scaled to 64 bins: 5).
TEST(CorrectionsRun, TheInfoFileRecordsTheSettings) {
  ph::DatasetOptions options = test::run_options(64, 3, 90);
  options.zingers = true;
  const Dataset data(options);
  append(data, "FILTER_TYPE = hamming\nFILTER_CUTOFF = 0.9\nRING_REMOVAL = SORTING\nRING_SIZE = 11\n"
               "ZINGER_THRESHOLD = 0.5\nPADDING = EDGE\n");
  const test::RunResult run = data.run();
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("INFO: Removing rings from the sinograms (SORTING)\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(" zingers replaced by the median of their neighbours\n"), std::string::npos);
  const std::string info = test::read_file(data.file(data.info.output_file + ".info").string());
  EXPECT_EQ(info.substr(info.find("NUM_Z")),
            "NUM_Z =        3\nFILTER_TYPE = HAMMING\nFILTER_CUTOFF = 0.9\nPADDING = EDGE\nRING_REMOVAL = SORTING\n"
            "RING_SIZE = 11\nRING_LARGE_SIZE = 5\nRING_SNR = 3\nRING_SIGMA = 3\nRING_WAVELET_LEVELS = 4\n"
            "RING_WAVELET_SIGMA = 2\nZINGER_THRESHOLD = 0.5\n");
}

// A bad value stops the run with its ERROR line before any projection is
// read, and leaves no output.
TEST(CorrectionsRun, BadValuesAreRefusedBeforeAnythingIsRead) {
  const struct {
    const char* line;
    const char* error;
  } cases[] = {
      {"FILTER_CUTOFF = 0", "ERROR: FILTER_CUTOFF = 0: must lie above 0 and at most 1"},
      {"FILTER_CUTOFF = 1.5", "ERROR: FILTER_CUTOFF = 1.5: must lie above 0 and at most 1"},
      {"ZINGER_THRESHOLD = -2", "ERROR: ZINGER_THRESHOLD = -2: must be a positive relative threshold"},
      {"RING_SNR = -1", "ERROR: RING_SNR = -1: must be positive"},
      {"FILTER_TYPE = HANNING", "ERROR: Problem interpreting value associated keyword: FILTER_TYPE"},
      {"PADDING = MIRROR", "ERROR: Problem interpreting value associated keyword: PADDING"},
      {"RING_REMOVAL = SOME", "ERROR: Problem interpreting value associated keyword: RING_REMOVAL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Dataset data(test::run_options(32, 1, 20));
    append(data, std::string(c.line) + "\n");
    const test::RunResult run = data.run();
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find(c.error), std::string::npos) << run.output;
    std::size_t errors = 0;
    for (std::size_t at = run.output.find("ERROR: "); at != std::string::npos; at = run.output.find("ERROR: ", at + 1))
      ++errors;
    EXPECT_EQ(errors, 1u) << run.output;
    EXPECT_EQ(run.output.find("Inputting"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(data.file(data.info.output_file)));
  }
}

}  // namespace
}  // namespace zef
