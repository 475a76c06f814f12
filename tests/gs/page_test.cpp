// The graphics system on real devices: the off-screen page of -PNG, the
// PostScript file of -PS rendered by Ghostscript, the window on a private X
// server, and the opening without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gs/gs.hpp"
#include "gs/gs_state.hpp"
#include "io/platform.hpp"
#include "support/test_support.hpp"
#include "tg/ps/ps_support.hpp"
#include "tg/tg.hpp"
#include "tg/x11/x11_driver.hpp"
#include "tg/x11/x_support.hpp"

namespace zef {
namespace {

namespace fs = std::filesystem;
using test::ConsoleCapture;
using test::TempDir;

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;

std::vector<float> centres(int n) {
  std::vector<float> a(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) a[static_cast<std::size_t>(i)] = static_cast<float>(i) + 0.5f;
  return a;
}

// 64 x 32 elements, 0 in the left half and 1 in the right half: on a
// portrait page the image fills x 0.1 .. 0.607107 and y 0.519678 .. 0.773215.
constexpr int kNx = 64;
constexpr int kNy = 32;
std::vector<float> halves() {
  std::vector<float> data(static_cast<std::size_t>(kNx * kNy));
  for (int j = 0; j < kNy; ++j)
    for (int i = 0; i < kNx; ++i) data[static_cast<std::size_t>(j * kNx + i)] = i < kNx / 2 ? 0.0f : 1.0f;
  return data;
}

// Sets the command line of the test program, as main() would.
class CommandLine {
 public:
  explicit CommandLine(std::vector<std::string> args) : args_(std::move(args)) {
    args_.insert(args_.begin(), {"zef_darez", "params.par"});
    for (const std::string& a : args_) argv_.push_back(a.c_str());
    io_set_command_line(static_cast<int>(argv_.size()), argv_.data());
  }
  ~CommandLine() { io_set_command_line(0, nullptr); }

 private:
  std::vector<std::string> args_;
  std::vector<const char*> argv_;
};

class Pages : public test::StatusTest {
 protected:
  void TearDown() override {
    Status s = STATUS_GOOD;
    if (tg_find_workstation(1) != nullptr) GS_CLOSE_GRAPHICS(s);
    gs_abandon_postscript();
    tg_x11_set_png_folder("");
  }
  // Opens the graphics system as the display does, with ARGS on the command line.
  void open(std::vector<std::string> args) {
    CommandLine line(std::move(args));
    GS_OPEN_GRAPHICS(status);
    GS_SET_LUTCHOICE(4, 200, status);
    GS_COLOURS(status);
  }
  void plot(const std::vector<float>& data, int nx, int ny) {
    const std::vector<float> x = centres(nx);
    const std::vector<float> y = centres(ny);
    GS_PLOT(nx, ny, data, x, y, 1, 1, nx, ny, "First Sinogram of pass", "Bins", "Projections", "Absorption", status);
  }
  static std::uint32_t at(int x, int y) { return tg_x11_page()->pixel(x, y); }
  static int grey(std::uint32_t rgb) { return static_cast<int>(rgb & 0xFF); }

  TempDir dir;
};

TEST_F(Pages, AnImageWithAxesAndKeyOnTheOffScreenPage) {
  open({"-PNG", dir.file("pages")});
  ASSERT_EQ(status, STATUS_GOOD);
  ASSERT_NE(tg_x11_page(), nullptr);
  EXPECT_EQ(tg_x11_page()->width(), 500);
  EXPECT_EQ(tg_x11_page()->height(), 707);
  // The width of "iiii..MMWW" in the window's font, measured at opening.
  EXPECT_GT(gs_state().sample_text_width, 0.05f);
  EXPECT_LT(gs_state().sample_text_width, 0.3f);
  plot(halves(), kNx, kNy);
  ASSERT_EQ(status, STATUS_GOOD);

  // The image area: columns 70 .. 429, rows 161 .. 339. Left half nearly
  // white (level 1 of 199), right half black.
  EXPECT_EQ(at(150, 250), 0xFDFDFDu);
  EXPECT_EQ(at(350, 250), kBlack);
  int white_to_black = 0;  // where the halves meet
  for (int x = 80; x < 420; ++x)
    if (grey(at(x, 250)) > 128 && grey(at(x + 1, 250)) < 128) white_to_black = x + 1;
  EXPECT_NEAR(white_to_black, 70 + (429 - 70) / 2, 2);
  // The frame: the left axis line in column 70 and the bottom one in row 339.
  for (int y = 170; y < 330; y += 20) EXPECT_EQ(at(70, y), kBlack) << y;
  for (int x = 80; x < 200; x += 20) EXPECT_EQ(at(x, 339), kBlack) << x;
  // Ticks outside the frame: below the bottom axis at 0, 10, ..., 60 (x =
  // 70 + 5.609 per element), 7 pixels long.
  EXPECT_EQ(at(70 + 56, 343), kBlack);
  EXPECT_EQ(at(70 + 56 + 3, 343), kWhite);
  // The key: a bar in rows 500 .. 516 from white to black, left to right.
  int previous = 256;
  for (int x = 72; x < 428; x += 4) {
    const int g = grey(at(x, 508));
    EXPECT_LE(g, previous) << x;
    previous = g;
  }
  EXPECT_GT(grey(at(72, 508)), 240);
  EXPECT_LT(grey(at(427, 508)), 15);
  // Texts: the title above the graph (baseline 0.05 above it, row 125; the
  // numbers of the top axis stand below row 132), the numbers under the key.
  long title = 0, key_numbers = 0;
  for (int y = 95; y < 132; ++y)
    for (int x = 150; x < 350; ++x) title += at(x, y) == kBlack;
  for (int y = 520; y < 545; ++y)
    for (int x = 60; x < 440; ++x) key_numbers += at(x, y) == kBlack;
  EXPECT_GT(title, 100);
  EXPECT_GT(key_numbers, 100);

  gs_set_page_name("sinogram_pass_01.png");
  GS_UPDATE(status);
  ASSERT_EQ(status, STATUS_GOOD);
  const std::string file = dir.file("pages/sinogram_pass_01.png");
  ASSERT_TRUE(fs::exists(file));
  const test::Page png = test::read_png(file);
  ASSERT_EQ(png.width, 500);
  long differ = 0;
  for (int y = 0; y < 707; ++y)
    for (int x = 0; x < 500; ++x) {
      const test::Rgb8 c = png.at(x, y);
      differ += static_cast<std::uint32_t>((c.r << 16) | (c.g << 8) | c.b) != at(x, y);
    }
  EXPECT_EQ(differ, 0);
  GS_CLOSE_GRAPHICS(status);
  EXPECT_EQ(status, STATUS_GOOD);
  EXPECT_EQ(tg_x11_page(), nullptr);
  EXPECT_EQ(tg_system_state().entry_count, 0);
}

TEST_F(Pages, LandscapeOpensALandscapePage) {
  open({"-landscape", "-PNG=" + dir.file("pages")});
  ASSERT_EQ(status, STATUS_GOOD);
  EXPECT_EQ(tg_x11_page()->width(), 707);
  EXPECT_EQ(tg_x11_page()->height(), 500);
  plot(halves(), kNx, kNy);
  ASSERT_EQ(status, STATUS_GOOD);
  // Graph area 0.1 .. 0.9 by 0.2 .. 0.6071 (room for the key below): the
  // image 0.8 wide and 0.4 high centred on 0.40355.
  EXPECT_EQ(at(100, 250), 0xFDFDFDu);
  EXPECT_EQ(at(600, 250), kBlack);
  EXPECT_EQ(at(70, 250), kBlack);  // the left axis
  // The key lies on the page: 0.075 .. 0.1 above its bottom, rows 430 .. 446,
  // from white to black across 0.1 .. 0.9.
  EXPECT_GT(grey(at(75, 438)), 240);
  EXPECT_LT(grey(at(630, 438)), 15);
  EXPECT_EQ(at(70, 438), kBlack);  // the left end of the bar
}

TEST_F(Pages, EveryUpdateIsAPageOfThePostScriptFile) {
  const std::string ps = dir.file("run.ps");
  open({"-PNG", dir.file("pages"), "-PS", ps});
  ASSERT_EQ(status, STATUS_GOOD);
  bool open_flag = false;
  GS_INQ_PSFILE(open_flag, status);
  EXPECT_TRUE(open_flag);
  // Written under its temporary name until it is closed.
  EXPECT_TRUE(fs::exists(ps + ".partial"));
  EXPECT_FALSE(fs::exists(ps));
  plot(halves(), kNx, kNy);
  GS_UPDATE(status);
  std::vector<float> inverted = halves();
  for (float& v : inverted) v = 1.0f - v;
  plot(inverted, kNx, kNy);
  GS_UPDATE(status);
  GS_CLOSE_GRAPHICS(status);
  ASSERT_EQ(status, STATUS_GOOD);
  EXPECT_FALSE(fs::exists(ps + ".partial"));
  ASSERT_TRUE(fs::exists(ps));
  const std::vector<std::string> records = test::records_of(test::read_file(ps));
  ASSERT_GE(records.size(), 6u);
  // The end line, then the trailer that counts the pages for viewers.
  EXPECT_EQ(std::vector<std::string>(records.end() - 5, records.end()),
            (std::vector<std::string>{"showpage", "% End of PostScript file", "%%Trailer", "%%Pages: 2", "%%EOF"}));
  EXPECT_EQ(std::count(records.begin(), records.end(), "%%Page: 2 2"), 1);

  const test::Rendering r = test::render(ps, 72);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_EQ(r.pages.size(), 2u);
  // The image of page 1 at page point (0.25, 0.65) and (0.45, 0.65): S = 7871
  // units per page unit from (180, 230), 10 units to a point.
  const auto point = [](float px, float py) { return std::pair{180.0 + px * 7871.0, 230.0 + py * 7871.0}; };
  const auto [lx, ly] = point(0.2f, 0.65f);
  const auto [rx, ry] = point(0.5f, 0.65f);
  EXPECT_GT(r.pages[0].at_page(lx, ly, 72).r, 240);
  EXPECT_LT(r.pages[0].at_page(rx, ry, 72).r, 15);
  EXPECT_LT(r.pages[1].at_page(lx, ly, 72).r, 15);
  EXPECT_GT(r.pages[1].at_page(rx, ry, 72).r, 240);
}

TEST_F(Pages, ALandscapeWindowGetsALandscapePostScriptPage) {
  const std::string ps = dir.file("land.ps");
  open({"LAND", "-PNG", dir.file("pages"), "-PS", ps});
  plot(halves(), kNx, kNy);
  GS_UPDATE(status);
  GS_CLOSE_GRAPHICS(status);
  ASSERT_EQ(status, STATUS_GOOD);
  const std::vector<std::string> records = test::records_of(test::read_file(ps));
  // The page turned in the prologue and again after each page; the last
  // turn, starting an empty page, makes way for the end line.
  EXPECT_EQ(std::count(records.begin(), records.end(), "5871 0 translate 90 rotate"), 1);
  EXPECT_EQ(std::count(records.begin(), records.end(), "%%Orientation: Landscape"), 1);
  ASSERT_GE(records.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(records.end() - 6, records.end()),
            (std::vector<std::string>{"showpage", "0.1 0.1 scale", "% End of PostScript file", "%%Trailer",
                                      "%%Pages: 1", "%%EOF"}));
}

TEST_F(Pages, APostScriptFileWithoutPagesEndsAfterItsPrologue) {
  const std::string ps = dir.file("empty.ps");
  open({"-PNG", dir.file("pages"), "-PS=" + ps});
  GS_CLOSE_GRAPHICS(status);
  ASSERT_EQ(status, STATUS_GOOD);
  const std::vector<std::string> records = test::records_of(test::read_file(ps));
  ASSERT_GE(records.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(records.end() - 4, records.end()),
            (std::vector<std::string>{"% End of PostScript file", "%%Trailer", "%%Pages: 0", "%%EOF"}));
  EXPECT_EQ(std::count(records.begin(), records.end(), "% End of prologue"), 0);
  const test::Rendering r = test::render(ps, 36);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.pages.size(), 0u);
}

TEST_F(Pages, AFailedRunLeavesNoPostScriptFile) {
  const std::string ps = dir.file("failed.ps");
  test::write_file(ps, "the earlier file\n");
  open({"-PNG", dir.file("pages"), "-PS", ps});
  plot(halves(), kNx, kNy);
  GS_UPDATE(status);
  ASSERT_EQ(status, STATUS_GOOD);
  status = 140005;
  GS_CLOSE_GRAPHICS(status);
  gs_abandon_postscript();
  EXPECT_FALSE(fs::exists(ps + ".partial"));
  EXPECT_EQ(test::read_file(ps), "the earlier file\n");
}

TEST_F(Pages, APostScriptFileThatCannotBeOpenedStopsTheOpening) {
  const std::string ps = dir.file("no/such/folder/run.ps");
  ConsoleCapture console;
  open({"-PNG", dir.file("pages"), "-PS", ps});
  EXPECT_NE(console.text().find("ERROR: Cannot open the PostScript file " + ps + ".partial"), std::string::npos);
  EXPECT_EQ(status, 141000);
}

TEST(WindowOpening, WithoutADisplayTheStatusSaysSoAndTheWayToPngFilesIsShown) {
  const char* saved = std::getenv("DISPLAY");
  const std::string previous = saved != nullptr ? saved : "";
  unsetenv("DISPLAY");
  Status status = STATUS_GOOD;
  ST_DEF_SYSTEM(status);
  ConsoleCapture console;
  {
    std::vector<const char*> argv = {"zef_darez", "params.par"};
    io_set_command_line(2, argv.data());
    GS_OPEN_GRAPHICS(status);
    io_set_command_line(0, nullptr);
  }
  const std::string out = console.text();
  if (saved != nullptr) setenv("DISPLAY", previous.c_str(), 1);
  EXPECT_EQ(status, 132001);
  EXPECT_NE(out.find("add -PNG <folder> to the command line"), std::string::npos) << out;
  Status s = STATUS_GOOD;
  TG_CLOSE(s);
}

TEST(Window, ShowsWhatThePageHoldsAfterTheUpdate) {
  std::string why;
  if (!test::private_x_server(why)) GTEST_SKIP() << "No X server for the window tests: " << why;
  Status status = STATUS_GOOD;
  ST_DEF_SYSTEM(status);
  test::XClient client;
  ASSERT_TRUE(client.connected());
  std::vector<const char*> argv = {"zef_darez", "params.par"};
  io_set_command_line(2, argv.data());
  tg_x11_set_png_folder("");
  GS_OPEN_GRAPHICS(status);
  io_set_command_line(0, nullptr);
  GS_SET_LUTCHOICE(4, 200, status);
  GS_COLOURS(status);
  ASSERT_EQ(status, STATUS_GOOD);
  ASSERT_NE(tg_x11_window_id(), 0UL);
  const std::vector<float> data = halves();
  const std::vector<float> x = centres(kNx);
  const std::vector<float> y = centres(kNy);
  GS_PLOT(kNx, kNy, data, x, y, 1, 1, kNx, kNy, "Slice      5", "X-axis", "Y-axis", "Absorption", status);
  GS_UPDATE(status);
  ASSERT_EQ(status, STATUS_GOOD);
  const std::vector<std::uint32_t> shown = client.capture(tg_x11_window_id(), 500, 707);
  ASSERT_EQ(shown.size(), 500u * 707u);
  long differ = 0;
  long dark = 0;
  for (int r = 0; r < 707; ++r)
    for (int c = 0; c < 500; ++c) {
      differ += shown[static_cast<std::size_t>(r * 500 + c)] != tg_x11_page()->pixel(c, r);
      dark += shown[static_cast<std::size_t>(r * 500 + c)] == kBlack;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(dark, 20000);  // the black half of the image at least
  GS_CLOSE_GRAPHICS(status);
  EXPECT_EQ(status, STATUS_GOOD);
  EXPECT_EQ(tg_x11_window_id(), 0UL);
}

}  // namespace
}  // namespace zef
