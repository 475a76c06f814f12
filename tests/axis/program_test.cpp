// zef_axis run on generated data sets: the printed axis, the parameter-file
// rewrite, the sweep's files and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "axis/rewrite.hpp"
#include "formats/tiff/tiff_reader.hpp"
#include "driver/dataset.hpp"

namespace zef::axis {
namespace {

using test::Dataset;
using test::RunResult;

// The shell runs the program from the data set's folder, so relative parameter and output names
// resolve there. Each argument is single-quoted, and stderr joins stdout so that ERROR lines can
// be searched in the output.
RunResult run_axis(const Dataset& d, const std::vector<std::string>& args, const std::string& params = "params.par") {
  std::string command = "cd '" + d.dir.path().string() + "' && '" ZEF_AXIS_EXE "' '" + params + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  return test::run_command(command + " 2>&1");
}

phantom::DatasetOptions options(double axis, double range_deg = 180.0, int projections = 180) {
  phantom::DatasetOptions o = test::run_options(128, 6, projections);
  o.axis = axis;
  o.angular_range_deg = range_deg;
  return o;
}

// The value of the last "ROTATION_AXIS_POSITION = " line of OUTPUT.
double printed_axis(const std::string& output) {
  // The leading newline added to the output lets a match on the very first line work. The loop
  // keeps the last value, and -1.0 means no line matched.
  static const std::regex line(R"(\nROTATION_AXIS_POSITION = (-?[0-9.]+)\n)");
  std::smatch m;
  std::string rest = "\n" + output;
  double value = -1.0;
  while (std::regex_search(rest, m, line)) {
    value = std::stod(m[1]);
    rest = m.suffix();
  }
  return value;
}

// Every case must exit 0, name its method and print an axis within 0.1 bin. The PAIR case covers
// 360 degrees with 180 projections, a step of 2 degrees.
TEST(AxisProgram, PrintsTheAxisTheMethodAndTheConfidence) {
  struct Case {
    std::vector<std::string> args;
    double axis;
    double range_deg;
    int projections;
    std::string method_line;
    std::string parameter_line = "";  // added to the parameter file
  };
  const std::vector<Case> cases = {
      {{}, 66.25, 180.0, 180, "INFO: Method VO, confidence "},
      {{"-method", "pair"}, 61.3, 360.0, 180, "INFO: Method PAIR, confidence "},
      {{"-SLICES", "3", "3", "-RANGE", "60", "70"}, 63.8, 180.0, 180, "INFO: Method VO, confidence "},
      // Zinger removal reads a row more on either side of the slices.
      {{"-SLICES", "3", "4"}, 64.5, 180.0, 180, "INFO: Method VO, confidence ", "ZINGER_THRESHOLD = 0.5\n"},
  };
  for (const Case& c : cases) {
    const Dataset d(options(c.axis, c.range_deg, c.projections));
    // The extra line is appended to the generated parameter file before the run.
    if (!c.parameter_line.empty()) test::write_file(d.params(), test::read_file(d.params()) + c.parameter_line);
    const RunResult r = run_axis(d, c.args);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find(c.method_line), std::string::npos) << r.output;
    EXPECT_TRUE(std::abs(printed_axis(r.output) - c.axis) <= 0.1) << r.output;
  }
}

// The expected overlap of 29.2 bins is twice the axis's distance of 14.6 bins from bin 0.
TEST(AxisProgram, FullTurnWithTheAxisNearAnEdgeIsReportedAsHalfAcquisition) {
  phantom::DatasetOptions o = options(14.6, 360.0, 360);
  // The object reaches far beyond the opposite projections' overlap.
  o.phantom = {{14.6 + 20.0, 14.6 - 10.0, 60.0, 45.0, 10.0, 0.0, 6.0, 8.0},
               {14.6 - 25.0, 14.6 + 15.0, 20.0, 20.0, 0.0, 0.0, 6.0, 4.0}};
  const Dataset d(o);
  const RunResult r = run_axis(d, {});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(std::abs(printed_axis(r.output) - 14.6) <= 0.1) << r.output;
  EXPECT_NE(r.output.find("INFO: The axis lies near the first bin of the line: opposite projections overlap over "
                          "29.2 bins; reconstruct with HALF_ACQUISITION = YES"),
            std::string::npos)
      << r.output;
}

// The projections of a scan file (INPUT_FILE) are read as a run reads them:
// both layouts give the axis of the numbered files; angles of their own (a
// missing projection) are refused.
TEST(AxisProgram, ReadsScanFiles) {
  phantom::DatasetOptions o = options(61.3, 180.0, 120);
  // The data set also holds the projections in scan files besides the numbered files.
  o.hdf5 = true;
  const Dataset d(o);
  const RunResult numbered = run_axis(d, {});
  ASSERT_EQ(numbered.exit_code, 0) << numbered.output;
  // Only the scan files are left to read.
  for (const std::string& f : d.info.projection_files) std::filesystem::remove(d.file(f));
  // Each scan-file layout must give exactly the numbered files' axis, not just one within
  // tolerance.
  for (const std::string& params : {d.info.dxchange_params, d.info.nxtomo_params}) {
    const RunResult r = run_axis(d, {}, params);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(printed_axis(r.output), printed_axis(numbered.output)) << r.output;
    EXPECT_TRUE(std::abs(printed_axis(r.output) - 61.3) <= 0.1) << r.output;
  }
  phantom::DatasetOptions gap = options(61.3, 180.0, 120);
  gap.hdf5 = true;
  // Projection 40 is dropped from the scan files, so their angles no longer match a regular
  // sequence. The run must stop with exit 1 and print no axis.
  gap.hdf5_drop = {40};
  const Dataset g(gap);
  const RunResult r = run_axis(g, {}, g.info.dxchange_params);
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_NE(r.output.find("ERROR: the projections of scan_dxchange.h5 lie at angles of their own"), std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("ROTATION_AXIS_POSITION = "), std::string::npos) << r.output;
}

// The exit codes in the table split the refusals. Those also raised by the finder exit 2, while
// bad arguments and the sweep's range exit 1. The sweep's range must lie within 1 to 127, not 0 to
// 128.
TEST(AxisProgram, RefusesBadInputWithOneClearLine) {
  struct Case {
    std::vector<std::string> args;
    double range_deg;
    int exit_code;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{}, 150.0, 2, "ERROR: the projections cover 150.00 degrees: finding the axis needs at least 180\n"},
      {{"-METHOD", "PAIR"}, 180.0, 2,
       "ERROR: no projection lies 180 degrees (within half an angle step) after another: PAIR needs a scan of more "
       "than 180 degrees\n"},
      {{"-RANGE", "100", "140"}, 180.0, 2,
       "ERROR: the search range 100.00 to 140.00 does not lie inside the line of 128 bins (0 to 128)\n"},
      {{"-RANGE", "40", "55"}, 180.0, 2,
       "ERROR: the best axis position 55.00 lies at the edge of the search range 40.00 to 55.00: the axis may lie "
       "outside it; search a wider range (-RANGE a b)\n"},
      {{"-METHOD", "SWEEP", "-RANGE", "0", "140"}, 180.0, 1,
       "ERROR: the sweep range 0.00 to 140.00 does not lie inside the line of 128 bins (1 to 127)\n"},
      {{"-SLICES", "4", "9"}, 180.0, 1, "ERROR: -SLICES 4 9 lies outside the slices 1 to 6\n"},
      {{"-METHOD", "FAST"}, 180.0, 1, "ERROR: -METHOD needs VO, PAIR or SWEEP, not FAST\n"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh data set, so the check that the parameter file is
    // byte-for-byte unchanged is per refusal.
    const Dataset d(options(64.0, c.range_deg, 60));
    const std::string before = test::read_file(d.params());
    const RunResult r = run_axis(d, c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
    EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("ROTATION_AXIS_POSITION = "), std::string::npos) << r.output;
    EXPECT_EQ(test::read_file(d.params()), before);
  }
}

// The expected file is the old one with every axis line set to the printed value at three
// decimals. No .partial file may remain after a successful write.
TEST(AxisProgram, WriteReplacesOnlyTheAxisLine) {
  const Dataset d(options(65.3));
  const std::string before = test::read_file(d.params());
  const RunResult r = run_axis(d, {"-WRITE"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::string after = test::read_file(d.params());
  const double value = printed_axis(r.output);
  char line[64];
  std::snprintf(line, sizeof line, "ROTATION_AXIS_POSITION = %.3f", value);
  const std::regex axis_line("ROTATION_AXIS_POSITION = [^\n]*");
  EXPECT_EQ(after, std::regex_replace(before, axis_line, line));
  EXPECT_NE(before, after);
  EXPECT_FALSE(std::filesystem::exists(d.file("params.par.partial")));
}

// Writing fails while params.par.partial is a directory. The run must exit 2, name both files and
// leave params.par as it was.
TEST(AxisProgram, AnInterruptedWriteLeavesTheOldFile) {
  const Dataset d(options(65.3));
  const std::string before = test::read_file(d.params());
  // The partial file cannot be written: a folder holds its name.
  std::filesystem::create_directory(d.file("params.par.partial"));
  const RunResult r = run_axis(d, {"-WRITE"});
  EXPECT_EQ(r.exit_code, 2) << r.output;
  EXPECT_NE(r.output.find("ERROR: cannot write params.par.partial"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("params.par is unchanged"), std::string::npos) << r.output;
  EXPECT_EQ(test::read_file(d.params()), before);
}

// A range of 63.7 to 65.7 with a step of 0.5 gives five trials. Each raw slice is 128 x 128 floats
// of 4 bytes, and the sharpest must be exactly 64.7.
TEST(AxisProgram, SweepWritesEachTrialSliceAndPicksTheSharpest) {
  const Dataset d(options(64.7));
  const RunResult r = run_axis(d, {"-METHOD", "SWEEP", "-RANGE", "63.7", "65.7", "-STEP", "0.5", "-OUTPUT", "trials"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(printed_axis(r.output), 64.7) << r.output;
  for (const std::string name : {"63.700", "64.200", "64.700", "65.200", "65.700"}) {
    const auto raw = d.file("trials/axis_" + name + ".raw");
    ASSERT_TRUE(std::filesystem::exists(raw)) << name;
    EXPECT_EQ(std::filesystem::file_size(raw), 128u * 128u * 4u);
    EXPECT_TRUE(std::filesystem::exists(d.file("trials/axis_" + name + ".raw.info")));
    EXPECT_NE(r.output.find("INFO: Axis       " + name + "   sharpness "), std::string::npos) << r.output;
  }
  // -TIFF: the same slices as 32-bit real TIFF files.
  const RunResult t = run_axis(d, {"-METHOD", "SWEEP", "-RANGE", "63.7", "65.7", "-STEP", "0.5", "-OUTPUT",
                                   "trials_tiff", "-TIFF"});
  ASSERT_EQ(t.exit_code, 0) << t.output;
  // Each TIFF slice is compared byte for byte with the raw slice of the first run, and no raw file
  // may appear beside the TIFF files.
  for (const std::string name : {"63.700", "64.200", "64.700", "65.200", "65.700"}) {
    std::vector<float> pixels(128 * 128);
    std::string error;
    ASSERT_TRUE(zef_read_tiff_region(d.file("trials_tiff/axis_" + name + ".tif").string(), 0, 1, 1, 128, 128, pixels,
                                     128, error))
        << error;
    const std::string raw = test::read_file(d.file("trials/axis_" + name + ".raw").string());
    ASSERT_EQ(raw.size(), pixels.size() * sizeof(float));
    EXPECT_EQ(std::memcmp(raw.data(), pixels.data(), raw.size()), 0) << name;
    EXPECT_FALSE(std::filesystem::exists(d.file("trials_tiff/axis_" + name + ".raw"))) << name;
  }
  // -TIFF without -OUTPUT is refused with exit 1.
  const RunResult refused = run_axis(d, {"-METHOD", "SWEEP", "-TIFF"});
  EXPECT_EQ(refused.exit_code, 1) << refused.output;
  EXPECT_NE(refused.output.find("-TIFF is for -OUTPUT folder"), std::string::npos) << refused.output;
}

// The cases show what with_axis_line must do. It keeps CRLF endings and turns tabs and leading
// blanks into the plain form. It appends a missing line with a newline, even after text without
// one. A longer keyword is not matched, and a line with a comma after the keyword is replaced too.
TEST(AxisLine, IsReplacedAndEveryOtherByteKept) {
  struct Case {
    std::string name, text, expected;
  };
  const std::vector<Case> cases = {
      {"plain", "! F\nA = 1\nROTATION_AXIS_POSITION = 3.0\nB = 2\n",
       "! F\nA = 1\nROTATION_AXIS_POSITION = 7.250\nB = 2\n"},
      {"crlf_and_blanks", "! F\r\n  ROTATION_AXIS_POSITION\t=\t3.0\r\nB = 2",
       "! F\r\nROTATION_AXIS_POSITION = 7.250\r\nB = 2"},
      {"missing_line_added", "! F\nA = 1", "! F\nA = 1\nROTATION_AXIS_POSITION = 7.250\n"},
      {"longer_keyword_kept", "ROTATION_AXIS_POSITION_2 = 1\n",
       "ROTATION_AXIS_POSITION_2 = 1\nROTATION_AXIS_POSITION = 7.250\n"},
      {"every_axis_line", "ROTATION_AXIS_POSITION = 1\nROTATION_AXIS_POSITION,2\n",
       "ROTATION_AXIS_POSITION = 7.250\nROTATION_AXIS_POSITION = 7.250\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(with_axis_line(c.text, "7.250"), c.expected) << c.name;
}

}  // namespace
}  // namespace zef::axis
