// The display during whole runs: the pictures written with -PNG (which, how
// named, what they show), the pages of -PS rendered by Ghostscript, the
// window on a private X server, and the runs that cannot display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "driver/dataset.hpp"
#include "driver/run_program.hpp"
#include "phantom/phantom.hpp"
#include "support/test_support.hpp"
#include "tg/ps/ps_support.hpp"
#include "tg/x11/x_support.hpp"

namespace zef {
namespace {

namespace fs = std::filesystem;
namespace ph = zef::phantom;
using test::Dataset;

std::set<std::string> files_in(const fs::path& folder) {
  std::set<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

long count_lines(const std::string& text, const std::string& line) {
  long n = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

ph::DatasetOptions small(int slices, int first, int last) {
  ph::DatasetOptions o;
  o.bins = 64;
  o.projections = 60;
  o.slices = slices;
  o.first_slice = first;
  o.last_slice = last;
  o.write_truth = false;
  return o;
}

// Runs the data set with display on and ARGS after the parameter file.
test::RunResult run_with_display(const Dataset& data, std::vector<std::string> args) {
  data.set("DISPLAY_GRAPHICS", "YES");
  args.insert(args.begin(), data.info.params_file);
  return test::run_program(data.dir.path(), args);
}

TEST(Display, APassOfSlices5To30ShowsItsSinogramAndSlices5And25AsPngFiles) {
  const Dataset data(small(30, 5, 30));
  data.set("OUTPUT_SINOGRAMS", "YES");
  const test::RunResult run = run_with_display(data, {"-PNG", "pictures"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(count_lines(run.output, "Displaying sinogram\n"), 1);
  EXPECT_EQ(files_in(data.file("pictures")),
            (std::set<std::string>{"sinogram_pass_01.png", "slice_00005.png", "slice_00025.png"}));

  // The sinogram picture shows the sinogram of slice 5: 64 bins x 60
  // projections fill x 0.1 .. 0.607107 and y 0.408740 .. 0.884153 of the
  // page (707 pixels to a page unit), darker where the absorption is higher.
  const test::Page page = test::read_png(data.file("pictures/sinogram_pass_01.png").string());
  ASSERT_EQ(page.width, 500);
  ASSERT_EQ(page.height, 707);
  const std::string bytes = test::read_file(data.file("sino_0005.bin").string());
  ASSERT_EQ(bytes.size(), 64u * 60u * 4u);
  std::vector<float> sinogram(64u * 60u);
  std::memcpy(sinogram.data(), bytes.data(), bytes.size());
  double sv = 0, sg = 0, svv = 0, sgg = 0, svg = 0;
  const double n = 64.0 * 60.0;
  for (int j = 1; j <= 60; ++j) {
    for (int i = 1; i <= 64; ++i) {
      const double px = 0.1 + (i - 0.5) / 64.0 * 0.507107;
      const double py = 0.408740 + (j - 0.5) / 60.0 * 0.475413;
      const test::Rgb8 c = page.at(static_cast<int>(px * 707.0), 707 - static_cast<int>(py * 707.0));
      EXPECT_TRUE(c.r == c.g && c.g == c.b) << i << "," << j;
      const double v = sinogram[static_cast<std::size_t>((j - 1) * 64 + i - 1)];
      const double darkness = 255.0 - c.r;
      sv += v, sg += darkness, svv += v * v, sgg += darkness * darkness, svg += v * darkness;
    }
  }
  const double correlation = (svg - sv * sg / n) / std::sqrt((svv - sv * sv / n) * (sgg - sg * sg / n));
  EXPECT_GT(correlation, 0.995);
  // The frame around the image area and the key below it, white to black.
  const auto black = [&](int x, int y) { return page.at(x, y) == test::Rgb8{0, 0, 0}; };
  for (int y = 100; y < 400; y += 25) EXPECT_TRUE(black(70, y)) << y;    // left axis
  for (int x = 90; x < 420; x += 25) EXPECT_TRUE(black(x, 418)) << x;   // bottom axis
  EXPECT_GT(page.at(75, 508).r, 240);
  EXPECT_LT(page.at(425, 508).r, 15);
}

TEST(Display, TwoPassesShowTwoSinogramsAndThePostScriptFileHoldsEveryPicture) {
  // 64 x 60 sinograms of 15 KiB: a budget of 1 MiB holds 68 slices a pass.
  ph::DatasetOptions o = small(80, 0, 0);
  o.budget_mib = 1;
  const Dataset data(o);
  const test::RunResult run = run_with_display(data, {"-PNG=pictures", "-PS", "run.ps"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(count_lines(run.output, "Displaying sinogram\n"), 2);
  // Two passes of 40 slices: 1 .. 40 shows 1 and 21, 41 .. 80 shows 41 and 61.
  EXPECT_EQ(files_in(data.file("pictures")),
            (std::set<std::string>{"sinogram_pass_01.png", "sinogram_pass_02.png", "slice_00001.png",
                                   "slice_00021.png", "slice_00041.png", "slice_00061.png"}));
  EXPECT_FALSE(fs::exists(data.file("run.ps.partial")));
  const std::string ps = data.file("run.ps").string();
  const std::vector<std::string> records = test::records_of(test::read_file(ps));
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back(), "% End of PostScript file");
  const test::Rendering pages = test::render(ps, 36);
  EXPECT_EQ(pages.exit_code, 0) << pages.output;
  EXPECT_EQ(pages.pages.size(), 6u);
}

TEST(Display, ARejectedParameterFileOpensAndClosesTheGraphicsWithNothingDrawn) {
  const Dataset data(small(4, 0, 0));
  data.set("OVERSAMPLING_FACTOR", "-3");
  test::write_file(data.file("run.ps").string(), "the pictures of an earlier run\n");
  const test::RunResult run = run_with_display(data, {"-PNG", "pictures", "-PS", "run.ps"});
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("ERROR: "), std::string::npos);
  EXPECT_NE(run.output.find("INFO: ZEF_DAREZ V0.31 FINISHED"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(data.file("pictures")));
  EXPECT_TRUE(files_in(data.file("pictures")).empty());
  // No PostScript file is written for a refused run: the earlier one stays.
  EXPECT_EQ(test::read_file(data.file("run.ps").string()), "the pictures of an earlier run\n");
  EXPECT_FALSE(fs::exists(data.file("run.ps.partial")));
}

TEST(Display, APostScriptFileInThePlaceOfTheVolumeIsRefused) {
  const Dataset data(small(4, 0, 0));
  const std::string volume = data.info.output_file;
  const test::RunResult run = run_with_display(data, {"-PNG", "pictures", "-PS", volume});
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("ERROR: -PS " + volume + ": the same file as OUTPUT_FILE = " + volume +
                            "; pictures must not overwrite an output"),
            std::string::npos)
      << run.output;
  EXPECT_FALSE(fs::exists(data.file(volume)));
}

TEST(Display, ARunThatFailsLeavesNoPostScriptFile) {
  const Dataset data(small(4, 0, 0));
  fs::remove(data.file("proj_0030.edf"));
  test::write_file(data.file("run.ps").string(), "the pictures of an earlier run\n");
  const test::RunResult run = run_with_display(data, {"-PNG", "pictures", "-PS", "run.ps"});
  EXPECT_EQ(run.exit_code, 2) << run.output;
  EXPECT_NE(run.output.find("proj_0030.edf"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(data.file("run.ps.partial")));
  EXPECT_EQ(test::read_file(data.file("run.ps").string()), "the pictures of an earlier run\n");
}

TEST(Display, WithoutADisplayTheRunEndsWithTheStatusReportAndTheWayToPngFiles) {
  const Dataset data(small(4, 0, 0));
  const char* saved = std::getenv("DISPLAY");
  const std::string previous = saved != nullptr ? saved : "";
  unsetenv("DISPLAY");
  const test::RunResult run = run_with_display(data, {"-PS", "run.ps"});
  if (saved != nullptr) setenv("DISPLAY", previous.c_str(), 1);
  EXPECT_EQ(run.exit_code, 2) << run.output;
  EXPECT_NE(run.output.find("add -PNG <folder> to the command line"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("STATUS: Position where error condition was identified\nSubroutine TG_X11_OPEN V0.7"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("Displaying sinogram"), std::string::npos);
  EXPECT_FALSE(fs::exists(data.file("run.ps")));
  EXPECT_FALSE(fs::exists(data.file("run.ps.partial")));
}

TEST(Display, UnderAnXServerTheRunShowsItsWindowAndEndsCleanly) {
  std::string why;
  if (!test::private_x_server(why)) GTEST_SKIP() << "No X server for the window test: " << why;
  const Dataset data(small(4, 0, 0));
  test::XClient client;
  ASSERT_TRUE(client.connected());
  client.watch_new_windows();
  const test::RunResult run = run_with_display(data, {});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(count_lines(run.output, "Displaying sinogram\n"), 1);
  EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("INFO: ZEF_DAREZ V0.31 FINISHED"), std::string::npos);
  EXPECT_EQ(client.new_windows_shown(), (std::vector<std::pair<int, int>>{{500, 707}}));
}

}  // namespace
}  // namespace zef
