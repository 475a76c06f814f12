// The display during whole runs: the pictures written with -PNG (which, how
// named, what they show), the pages of -PS rendered by Ghostscript, the
// window on a private X server, and the runs that cannot display.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cmath>
#include <functional>
#include <map>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "driver/child_process.hpp"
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
  ASSERT_GE(records.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(records.end() - 4, records.end()),
            (std::vector<std::string>{"% End of PostScript file", "%%Trailer", "%%Pages: 6", "%%EOF"}));
  const test::Rendering pages = test::render(ps, 36);
  EXPECT_EQ(pages.exit_code, 0) << pages.output;
  EXPECT_EQ(pages.pages.size(), 6u);
}

TEST(Display, ARejectedParameterFileOpensNoGraphicsAndCreatesNothing) {
  const Dataset data(small(4, 0, 0));
  data.set("OVERSAMPLING_FACTOR", "-3");
  test::write_file(data.file("run.ps").string(), "the pictures of an earlier run\n");
  const test::RunResult run = run_with_display(data, {"-PNG", "pictures", "-PS", "run.ps"});
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("ERROR: "), std::string::npos);
  EXPECT_NE(run.output.find("INFO: ZEF_DAREZ V0.31 FINISHED"), std::string::npos);
  EXPECT_FALSE(fs::exists(data.file("pictures")));
  // No PostScript file is written for a refused run: the earlier one stays.
  EXPECT_EQ(test::read_file(data.file("run.ps").string()), "the pictures of an earlier run\n");
  EXPECT_FALSE(fs::exists(data.file("run.ps.partial")));

  // Nor does it try to reach a window: without a display it is still refused
  // (exit 1), not a failed run.
  const char* saved = std::getenv("DISPLAY");
  const std::string previous = saved != nullptr ? saved : "";
  unsetenv("DISPLAY");
  const test::RunResult windowless = run_with_display(data, {});
  if (saved != nullptr) setenv("DISPLAY", previous.c_str(), 1);
  EXPECT_EQ(windowless.exit_code, 1) << windowless.output;
  EXPECT_EQ(windowless.output.find("Cannot open the graphics window"), std::string::npos) << windowless.output;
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

// Every file of a folder (not below it) with its bytes; links as "-> target".
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink())
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file())
      files[name] = test::read_file(entry.path().string());
    else
      files[name] = "(not a file)";
  }
  return files;
}

// Pages that would take the place of an input or of another output: refused
// before anything is read, with one "ERROR: " line, and nothing touched.
struct PageCase {
  const char* name;
  std::function<void(const Dataset&)> change;
  std::vector<std::string> args;
  const char* line;
};

class PagesRefused : public testing::TestWithParam<PageCase> {};

TEST_P(PagesRefused, BeforeReadingWithOneErrorLine) {
  const PageCase& c = GetParam();
  const Dataset data(small(4, 0, 0));
  data.set("DISPLAY_GRAPHICS", "YES");
  c.change(data);
  const auto before = snapshot(data.dir.path());
  const test::RunResult run = run_with_display(data, c.args);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  const auto at = run.output.find(std::string("\nERROR: ") + c.line + "\n");
  EXPECT_NE(at, std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("ERROR: ", at + 2), std::string::npos) << "one line only:\n" << run.output;
  EXPECT_EQ(run.output.find("Inputting"), std::string::npos) << run.output;
  EXPECT_TRUE(snapshot(data.dir.path()) == before) << "a file of the folder changed, or one was added";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PagesRefused,
    testing::Values(
        PageCase{"volume_named_like_a_sinogram_page", [](const Dataset& d) { d.set("OUTPUT_FILE", "sinogram_pass_01.png"); },
                 {"-PNG", "."},
                 "-PNG .: the page sinogram_pass_01.png is the same file as OUTPUT_FILE = sinogram_pass_01.png; "
                 "pictures must not overwrite an output"},
        PageCase{"volume_named_like_a_page_through_dot",
                 [](const Dataset& d) { d.set("OUTPUT_FILE", "pictures/slice_00003.png"); },
                 {"-PNG", "pictures/."},
                 "-PNG pictures/.: the page slice_00003.png is the same file as OUTPUT_FILE = pictures/slice_00003.png; "
                 "pictures must not overwrite an output"},
        PageCase{"postscript_file_named_like_a_temporary_page", [](const Dataset&) {},
                 {"-PNG", "pictures", "-PS", "pictures/.slice_00002.png.part"},
                 "-PNG pictures: the page .slice_00002.png.part is the same file as -PS "
                 "pictures/.slice_00002.png.part; pictures must not overwrite an output"},
        PageCase{"page_is_a_link_to_a_projection",
                 [](const Dataset& d) {
                   fs::create_directory(d.file("pictures"));
                   fs::create_symlink("../proj_0003.edf", d.file("pictures/slice_00004.png"));
                 },
                 {"-PNG", "pictures"},
                 "-PNG pictures: the page slice_00004.png is the same file as the projection file proj_0003.edf; "
                 "pictures must not overwrite an input"},
        PageCase{"projections_named_like_pages",
                 [](const Dataset& d) {
                   for (int i = 0; i < 60; ++i) {
                     char from[32], to[32];
                     std::snprintf(from, sizeof from, "proj_%04d.edf", i);
                     std::snprintf(to, sizeof to, "slice_%05d.png", i + 1);
                     fs::rename(d.file(from), d.file(to));
                   }
                   d.set("FILE_PREFIX", "slice_");
                   d.set("LENGTH_OF_NUMERICAL_PART", "5");
                   d.set("FILE_POSTFIX", ".png");
                   d.set("NUM_FIRST_IMAGE", "1");
                   d.set("NUM_LAST_IMAGE", "60");
                 },
                 {"-PNG", "."},
                 "-PNG .: the page slice_00001.png is the same file as the projection file slice_00001.png; "
                 "pictures must not overwrite an input"}),
    [](const testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// A page that cannot be written fails the run (exit 2, never FINISHED) and is
// named; the outputs that were complete are in place and the last lines say so.
TEST(Display, APageThatCannotBeWrittenFailsTheRunAndIsNamed) {
  const Dataset data(small(4, 0, 0));
  // A folder in the place of the page: its file cannot be renamed there.
  fs::create_directories(data.file("pictures/slice_00001.png"));
  const test::RunResult run = run_with_display(data, {"-PNG", "pictures", "-PS", "run.ps"});
  EXPECT_EQ(run.exit_code, 2) << run.output;
  EXPECT_NE(run.output.find("\nERROR: 1 picture could not be written into pictures: slice_00001.png\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("FINISHED"), std::string::npos) << run.output;
  EXPECT_TRUE(fs::exists(data.file("pictures/sinogram_pass_01.png")));
  EXPECT_TRUE(fs::exists(data.file(data.info.output_file)));
  EXPECT_TRUE(fs::exists(data.file("run.ps")));
  const std::string tail = "INFO: " + data.info.output_file + " was created complete\nINFO: " +
                           data.info.output_file + ".info was created complete\nINFO: run.ps was created complete\n";
  EXPECT_TRUE(run.output.ends_with(tail)) << run.output;
}

// A device or a FIFO as -PS is written in place, as OUTPUT_FILE is, and
// ends with the end line; writing to the null device is a success.
TEST(Display, ADeviceOrAFifoAsPostScriptFileIsWrittenInPlace) {
  const Dataset data(small(4, 0, 0));
  const test::RunResult file = run_with_display(data, {"-PNG", "pictures", "-PS", "run.ps"});
  ASSERT_EQ(file.exit_code, 0) << file.output;
  const std::string pages = test::read_file(data.file("run.ps").string());

  // The null device's numbers, made in the test's own folder.
  if (::mknod(data.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    const test::RunResult run = run_with_display(data, {"-PNG", "pictures", "-PS", "null"});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("INFO: ZEF_DAREZ V0.31 FINISHED"), std::string::npos) << run.output;
    struct stat info {};
    ASSERT_EQ(::lstat(data.file("null").c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_FALSE(fs::exists(data.file("null.partial")));
  } else {
    std::printf("Skipping the character device: mknod failed (%s)\n", std::strerror(errno));
  }

  ASSERT_EQ(::mkfifo(data.file("fifo").c_str(), 0666), 0);
  std::string received;
  std::thread reader([&] { received = test::read_file(data.file("fifo").string()); });
  const test::RunResult run = run_with_display(data, {"-PNG", "pictures", "-PS", "fifo"});
  reader.join();
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::vector<std::string> records = test::records_of(received);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back(), "%%EOF");
  const std::vector<std::string> file_records = test::records_of(pages);
  ASSERT_GE(records.size(), 2u);
  ASSERT_GE(file_records.size(), 2u);
  EXPECT_EQ(records[records.size() - 2], file_records[file_records.size() - 2]);  // the page count
  // The pages are those of the regular file; only its last, empty page start
  // cannot be taken back on a FIFO.
  const std::string body = pages.substr(0, pages.rfind("% End of PostScript file"));
  EXPECT_EQ(received.substr(0, body.size()), body);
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

// The window killed in the middle of the run (as xkill does): the run ends
// through its own path, with the status report, exit code 2, no partial file
// and the earlier volume kept.
TEST(Display, AWindowKilledDuringTheRunEndsItAsAFailedRun) {
  std::string why;
  if (!test::private_x_server(why)) GTEST_SKIP() << "No X server for the window test: " << why;
  // Three passes of two slices, each reading 1100 projections.
  ph::DatasetOptions o = test::run_options(128, 6, 1100, 1);
  const Dataset data(o);
  data.set("DISPLAY_GRAPHICS", "YES");
  test::write_file(data.file(data.info.output_file).string(), "an earlier volume");
  test::XClient client;
  ASSERT_TRUE(client.connected());
  client.watch_new_windows();
  test::Child run(data.dir.path(), {data.info.params_file});
  ASSERT_TRUE(run.wait_for("Displaying sinogram")) << run.output();
  EXPECT_EQ(client.kill_new_windows(), 1);
  EXPECT_EQ(run.wait(), 2) << run.output();
  const std::string& output = run.output();
  EXPECT_NE(output.find("\nERROR: The connection to the X server was lost (the server ended or the window was "
                        "killed)\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("STATUS: The error was identified in module:"), std::string::npos) << output;
  EXPECT_TRUE(output.ends_with("INFO: " + data.info.output_file +
                               " was not replaced: the earlier file is kept unchanged\n"))
      << output;
  EXPECT_EQ(test::read_file(data.file(data.info.output_file).string()), "an earlier volume");
  EXPECT_FALSE(fs::exists(data.file(data.info.output_file + ".partial")));
}

// A display whose server accepts the connection and never answers: the run
// waits for it (at most 10 s), and SIGTERM ends that wait at once.
TEST(Display, AServerThatNeverAnswersHoldsNoRunAgainstASignal) {
  const Dataset data(small(4, 0, 0));
  data.set("DISPLAY_GRAPHICS", "YES");
  // A listening socket in the place of display :N that accepts nothing.
  fs::create_directories("/tmp/.X11-unix");
  int number = 90;
  while (number < 100 && fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
  ASSERT_LT(number, 100) << "no free display number";
  const std::string socket_name = "/tmp/.X11-unix/X" + std::to_string(number);
  const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_name.c_str());
  ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  ASSERT_EQ(::listen(server, 4), 0);

  const char* saved = std::getenv("DISPLAY");
  const std::string previous = saved != nullptr ? saved : "";
  setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
  test::Child run(data.dir.path(), {data.info.params_file});
  if (saved != nullptr) setenv("DISPLAY", previous.c_str(), 1);
  else unsetenv("DISPLAY");
  ASSERT_TRUE(run.wait_for("INFO: Output file: ")) << run.output();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(run.running()) << run.output();
  const auto sent = std::chrono::steady_clock::now();
  run.signal(SIGTERM);
  EXPECT_EQ(run.wait(), 143) << run.output();
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(2));
  EXPECT_NE(run.output().find("ERROR: Run stopped by SIGTERM"), std::string::npos) << run.output();
  ::close(server);
  fs::remove(socket_name);
}

}  // namespace
}  // namespace zef
