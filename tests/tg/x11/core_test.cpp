// The window driver plugged into the graphics core: drawing through the TG_
// routines onto the off-screen workstation, the driver's errors as the core's
// status values, and the window that cannot be opened.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

#include "support/test_support.hpp"
#include "tg/tg.hpp"
#include "tg/tg_state.hpp"
#include "tg/x11/png_support.hpp"
#include "tg/x11/x11_adapter.hpp"
#include "tg/x11/x11_driver.hpp"

namespace zef {
namespace {

using test::ConsoleCapture;
using test::TempDir;

// The colour of a core colour table entry on the page: trunc(c * 255) bytes.
std::uint32_t page_colour(std::int32_t index) {
  // Bytes are truncated, not rounded, so 0.5 gives 127; the three bytes are packed as 0xRRGGBB,
  // the form pixel() is compared with.
  const TgRgb& c = tg_colour_state().table[static_cast<std::size_t>(index)];
  auto byte = [](float v) { return static_cast<std::uint32_t>(v * 255.0f); };
  return (byte(c.red) << 16) | (byte(c.green) << 8) | byte(c.blue);
}

// A window workstation on PNG files, opened through the core. The data window
// and viewport make world units pixels: (0, 0, 500, 707) onto (0, 0, 500/707, 1).
class CoreOnPages : public test::StatusTest {
 protected:
  // The PNG folder is set before the driver is installed; workstation type 11 is the portrait
  // window, whose page is 500 x 707 pixels.
  void SetUp() override {
    StatusTest::SetUp();
    tg_x11_set_png_folder(dir.file("pages"));
    tg_x11_install();
    TG_OPEN(0, status);
    TG_OPEN_WK(1, 0, 11, status);
    TG_ACTIVATE_WK(1, status);
    TG_DATAWINDOW(0.0f, 0.0f, 500.0f, 707.0f, status);
    TG_VIEWPORT(0.0f, 0.0f, 500.0f / 707.0f, 1.0f, status);
    ASSERT_EQ(status, STATUS_GOOD);
    ASSERT_NE(tg_x11_page(), nullptr);
  }
  void TearDown() override {
    // A status of its own, since the core ignores calls while status is not good and a failed test
    // may leave it set.
    Status s = STATUS_GOOD;
    // Closed here only if the test has not closed it already.
    if (tg_find_workstation(1) != nullptr) TG_CLOSE_WK(1, s);
    TG_CLOSE(s);
    // Removes the driver so the next test starts without it.
    tg_set_window_driver(nullptr);
    tg_x11_set_png_folder("");
  }

  std::uint32_t at(int x, int y) const { return tg_x11_page()->pixel(x, y); }
  // Counts pixels of one colour over the whole 500 x 707 page.
  long count(std::uint32_t colour) const {
    long n = 0;
    for (int y = 0; y < 707; ++y) {
      for (int x = 0; x < 500; ++x) n += at(x, y) == colour;
    }
    return n;
  }

  TempDir dir;
};

TEST_F(CoreOnPages, EveryPrimitiveReachesThePageAndTheUpdateWritesIt) {
  // The default colours start at the first device index 1: black, white, red,
  // green, blue.
  TG_LINECOLOUR(3, status);
  TG_LINEWIDTH(1.0f, status);
  const float lx[2] = {100.5f, 200.5f};
  const float ly[2] = {500.5f, 500.5f};
  TG_POLYLINE(2, lx, ly, status);
  TG_FILLCOLOUR(5, status);
  const float fx[4] = {300.5f, 350.5f, 350.5f, 300.5f};
  const float fy[4] = {600.5f, 600.5f, 650.5f, 650.5f};
  // Square corners 300.5..350.5 in x and 600.5..650.5 in y; row trunc(707 - 650.5) = 56 is its
  // top.
  TG_FILLAREA(4, fx, fy, status);
  TG_MARKERCOLOUR(4, status);
  TG_MARKERTYPE(2, status);
  TG_MARKERSCALE(1.0f, status);
  const float mx[1] = {400.5f};
  const float my[1] = {300.5f};
  // Row trunc(707 - 300.5) = 406 and column 400, the centre of the plus checked below.
  TG_POLYMARKER(1, mx, my, status);
  TG_TEXTCOLOUR(1, status);
  TG_TEXTHEIGHT(20.0f, status);
  // The trailing blanks are part of the string passed to TG_TEXT.
  TG_TEXT(50.0f, 200.0f, "Slice     5      ", status);
  ASSERT_EQ(status, STATUS_GOOD);

  EXPECT_EQ(page_colour(3), 0xFF0000u);
  // Form A rows: trunc(707 - 500.5) = 206; the line ends before column 200.
  EXPECT_EQ(at(100, 206), 0xFF0000u);
  EXPECT_EQ(at(199, 206), 0xFF0000u);
  EXPECT_EQ(at(200, 206), 0xFFFFFFu);
  // Exactly the 100 pixels of columns 100..199, so the line is one pixel thick.
  EXPECT_EQ(count(0xFF0000u), 100);
  // The polygon through corners (300, 56) .. (350, 106).
  EXPECT_EQ(count(0x0000FFu), 50L * 50L);
  EXPECT_EQ(at(300, 56), 0x0000FFu);
  // A plus of reach 4 around (400, 406).
  EXPECT_EQ(count(0x00FF00u), 15);
  EXPECT_EQ(at(396, 406), 0x00FF00u);
  // The text, without its trailing blanks, left of column 200 and above row 507.
  long ink = 0;
  for (int y = 450; y < 520; ++y) {
    for (int x = 40; x < 300; ++x) ink += at(x, y) == 0x000000u;
  }
  EXPECT_GT(ink, 100);

  // The update writes the page as a numbered PNG file in the folder set in SetUp.
  TG_UPDATE(1, 0, status);
  ASSERT_EQ(status, STATUS_GOOD);
  EXPECT_EQ(tg_x11_last_png(), dir.file("pages/page_00001.png"));
  const test::PngImage png = test::read_png(tg_x11_last_png());
  ASSERT_TRUE(png.ok());
  long differ = 0;
  for (int y = 0; y < 707; ++y) {
    // Every pixel of the written file must equal the page in memory.
    for (int x = 0; x < 500; ++x) differ += png.at(x, y) != at(x, y);
  }
  EXPECT_EQ(differ, 0);
}

TEST_F(CoreOnPages, TheCoresTransformPlacesThePixels) {
  // Data window (10, 20) .. (110, 220) onto viewport (0.1, 0.2) .. (0.6, 0.7):
  // the world point (60, 120) is the page point (0.35, 0.45), pixel column
  // trunc(0.35 * 707) = 247 and form A row trunc(707 - 0.45 * 707) = 388.
  TG_DATAWINDOW(10.0f, 20.0f, 110.0f, 220.0f, status);
  TG_VIEWPORT(0.1f, 0.2f, 0.6f, 0.7f, status);
  // TG_WC2PC converts an x coordinate with true and a y coordinate with false.
  EXPECT_FLOAT_EQ(TG_WC2PC(true, 60.0f, status), 0.35f);
  EXPECT_FLOAT_EQ(TG_WC2PC(false, 120.0f, status), 0.45f);
  TG_MARKERTYPE(1, status);
  TG_MARKERCOLOUR(1, status);
  const float x[1] = {60.0f};
  const float y[1] = {120.0f};
  TG_POLYMARKER(1, x, y, status);
  ASSERT_EQ(status, STATUS_GOOD);
  // Marker type 1 covers exactly one pixel, at the place worked out above.
  EXPECT_EQ(count(0x000000u), 1);
  EXPECT_EQ(at(247, 388), 0x000000u);
}

TEST_F(CoreOnPages, AFillAreaOf201PointsIsRefusedWithStatus130001) {
  std::vector<float> x(201), y(201);
  for (std::size_t i = 0; i < x.size(); ++i) {
    // 201 points on a circle of radius 100 around (250, 350).
    const double a = 2.0 * std::numbers::pi * static_cast<double>(i) / 201.0;
    x[i] = static_cast<float>(250.0 + 100.0 * std::cos(a));
    y[i] = static_cast<float>(350.0 + 100.0 * std::sin(a));
  }
  TG_FILLCOLOUR(5, status);
  TG_FILLAREA(201, x, y, status);
  // The refusal draws nothing: the whole page stays white.
  EXPECT_EQ(status, 130001);
  EXPECT_EQ(count(0xFFFFFFu), 500L * 707L);
  // Resets status, since the core does nothing further while 130001 is set.
  ST_DEF_SYSTEM(status);
  TG_FILLAREA(200, x, y, status);
  EXPECT_EQ(status, STATUS_GOOD);
  // The 200-point circle covers about pi * 100 * 100 = 31416 pixels, well over 20000.
  EXPECT_GT(count(page_colour(5)), 20000);
}

// The window driver, except that it leaves masked real images to the core.
class WithoutMaskedImages final : public TgWindowDriver {
 public:
  // Every method forwards to the real window driver; the one for masked real images is not
  // overridden, so the core's mapping draws them.
  void open(std::int32_t f, std::int32_t c1, std::int32_t c2, std::int32_t w, std::int32_t h,
            std::int32_t& e) override {
    inner_->open(f, c1, c2, w, h, e);
  }
  void close() override { inner_->close(); }
  void update() override { inner_->update(); }
  void clear(std::int32_t& e) override { inner_->clear(e); }
  void colour_range(std::int32_t& a, std::int32_t& b, std::int32_t& c, std::int32_t& d) override {
    inner_->colour_range(a, b, c, d);
  }
  void colour_map(std::int32_t a, std::int32_t b, const TgColourTable& t, std::int32_t c, std::int32_t d,
                  std::int32_t& e) override {
    inner_->colour_map(a, b, t, c, d, e);
  }
  void transform(const TgRect& d, const TgRect& v, std::int32_t& e) override { inner_->transform(d, v, e); }
  void clip(bool on, const TgRect& r, std::int32_t& e) override { inner_->clip(on, r, e); }
  void zscaling(bool l) override { inner_->zscaling(l); }
  void line_style(std::int32_t v, std::int32_t& e) override { inner_->line_style(v, e); }
  void line_width(float v, std::int32_t& e) override { inner_->line_width(v, e); }
  void line_colour(std::int32_t v, std::int32_t& e) override { inner_->line_colour(v, e); }
  void fill_colour(std::int32_t v, std::int32_t& e) override { inner_->fill_colour(v, e); }
  void text_font(std::int32_t v, std::int32_t& e) override { inner_->text_font(v, e); }
  void text_colour(std::int32_t v, std::int32_t& e) override { inner_->text_colour(v, e); }
  void text_height(float v, std::int32_t& e) override { inner_->text_height(v, e); }
  void text_alignment(std::int32_t h, std::int32_t v, std::int32_t& e) override { inner_->text_alignment(h, v, e); }
  void text_angle(float v, std::int32_t& e) override { inner_->text_angle(v, e); }
  void marker_type(std::int32_t v, std::int32_t& e) override { inner_->marker_type(v, e); }
  void marker_scale(float v, std::int32_t& e) override { inner_->marker_scale(v, e); }
  void marker_colour(std::int32_t v, std::int32_t& e) override { inner_->marker_colour(v, e); }
  void polyline(std::span<const float> x, std::span<const float> y, std::int32_t& e) override {
    inner_->polyline(x, y, e);
  }
  TgDrawn polymarker(std::span<const float> x, std::span<const float> y, std::int32_t& e) override {
    return inner_->polymarker(x, y, e);
  }
  void fill_area(std::span<const float> x, std::span<const float> y, std::int32_t& e) override {
    inner_->fill_area(x, y, e);
  }
  void text(float x, float y, std::string_view t, std::int32_t& e) override { inner_->text(x, y, t, e); }
  void cell_array(const TgCellRegion& r, std::span<const std::int32_t> a, std::int32_t& e) override {
    inner_->cell_array(r, a, e);
  }
  void text_width(std::string_view t, float& w) override { inner_->text_width(t, w); }

 private:
  // The wrapped real window driver, created with the wrapper.
  std::unique_ptr<TgWindowDriver> inner_ = tg_x11_driver();
};

TEST_F(CoreOnPages, TheDriversMaskedImageMatchesTheCoresMapping) {
  // 37 x 23 values over a range wider than the image colours, every 7th masked,
  // shown thinned in one place and enlarged in another.
  std::vector<float> data(37 * 23);
  std::vector<std::uint8_t> mask(data.size());
  for (std::size_t k = 0; k < data.size(); ++k) {
    // 7 * sin plus 0.01 k runs from about -7 up to about 15.5 over k = 0..850, past both limits -6
    // and 9.
    data[k] = static_cast<float>(std::sin(0.05 * static_cast<double>(k)) * 7.0 + 0.01 * static_cast<double>(k));
    mask[k] = k % 7 == 0;
  }
  auto draw = [&] {
    // The full 37 x 23 array into 25 x 20 pixels is thinned; 30 x 20 cells from column 3, row 2
    // into 400 x 550 pixels is enlarged.
    TG_RMASKCELLARRAY(true, 20.5f, 20.25f, 45.5f, 40.25f, 37, 23, 1, 1, 37, 23, data, mask, -6.0f, 9.0f, 3, status);
    TG_RMASKCELLARRAY(true, 60.5f, 100.25f, 460.5f, 650.25f, 37, 23, 3, 2, 30, 20, data, mask, -6.0f, 9.0f, 3,
                      status);
    // Equal limits: the core widens them to 4.5 .. 5.5.
    TG_RMASKCELLARRAY(false, 20.5f, 60.25f, 45.5f, 80.25f, 37, 23, 1, 1, 37, 23, data, {}, 5.0f, 5.0f, 3, status);
  };
  draw();
  ASSERT_EQ(status, STATUS_GOOD);
  // The page drawn by the driver's own route, row by row.
  std::vector<std::uint32_t> own;
  for (int y = 0; y < 707; ++y) {
    for (int x = 0; x < 500; ++x) own.push_back(at(x, y));
  }

  // The window is closed and the library reopened with the wrapper, repeating SetUp's steps so the
  // second drawing lands on the same pixels.
  TG_CLOSE_WK(1, status);
  tg_set_window_driver(std::make_unique<WithoutMaskedImages>());
  TG_OPEN(0, status);
  TG_OPEN_WK(1, 0, 11, status);
  TG_ACTIVATE_WK(1, status);
  TG_DATAWINDOW(0.0f, 0.0f, 500.0f, 707.0f, status);
  TG_VIEWPORT(0.0f, 0.0f, 500.0f / 707.0f, 1.0f, status);
  draw();
  ASSERT_EQ(status, STATUS_GOOD);
  long differ = 0, masked = 0;
  std::size_t k = 0;
  for (int y = 0; y < 707; ++y) {
    for (int x = 0; x < 500; ++x, ++k) {
      differ += own[k] != at(x, y);
      // Pixels in colour 3, the mask colour, measure how much of the mask was visible.
      masked += own[k] == page_colour(3);
    }
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(masked, 1000);
}

TEST_F(CoreOnPages, TextWidthComesFromTheWindowDriver) {
  float width = 0.0f, direct = 0.0f;
  TG_INQ_TEXTWIDTH(10, "iiii..MMWW", width, status);
  ASSERT_EQ(status, STATUS_GOOD);
  // TG_X11_TEXTWIDTH takes the width before the text, unlike TG_INQ_TEXTWIDTH.
  TG_X11_TEXTWIDTH(10, direct, "iiii..MMWW");
  EXPECT_GT(width, 0.0f);
  EXPECT_EQ(width, direct);
}

TEST_F(CoreOnPages, ClosingTheWorkstationClosesThePage) {
  TG_CLOSE_WK(1, status);
  EXPECT_EQ(status, STATUS_GOOD);
  // Closing releases the page the driver drew into.
  EXPECT_EQ(tg_x11_page(), nullptr);
}

TEST(CoreWindowOpening, LandscapeWindowsGetALandscapePage) {
  // Outside CoreOnPages, so this test installs and removes the driver itself.
  TempDir dir;
  Status status = STATUS_GOOD;
  ST_DEF_SYSTEM(status);
  tg_x11_set_png_folder(dir.path().string());
  tg_x11_install();
  TG_OPEN(0, status);
  TG_OPEN_WK(1, 0, 12, status);
  ASSERT_EQ(status, STATUS_GOOD);
  ASSERT_NE(tg_x11_page(), nullptr);
  // Type 12 gets the turned page: 707 wide, 500 high.
  EXPECT_EQ(tg_x11_page()->width(), 707);
  EXPECT_EQ(tg_x11_page()->height(), 500);
  TG_CLOSE_WK(1, status);
  tg_set_window_driver(nullptr);
  tg_x11_set_png_folder("");
}

TEST(CoreWindowOpening, AWindowWithoutADisplayGivesTheWarningStatusAndTheWayToPngFiles) {
  const char* saved = std::getenv("DISPLAY");
  const std::string previous = saved != nullptr ? saved : "";
  // With DISPLAY unset and no PNG folder, the driver has neither a display nor files to draw into.
  unsetenv("DISPLAY");
  Status status = STATUS_GOOD;
  ST_DEF_SYSTEM(status);
  tg_x11_set_png_folder("");
  tg_x11_install();
  TG_OPEN(0, status);
  ConsoleCapture console;
  TG_OPEN_WK(1, 0, 11, status);
  const std::string out = console.text();
  // DISPLAY is restored right after the open, before any expectation, so later tests see it
  // unchanged.
  if (saved != nullptr) setenv("DISPLAY", previous.c_str(), 1);
  // The same status and position as a failing window open in the core's workstation tests.
  EXPECT_EQ(status, 132001);
  EXPECT_EQ(st_position(), "Subroutine TG_X11_OPEN V0.7");
  EXPECT_EQ(out,
            "ERROR: Cannot open the graphics window: no X display is named (DISPLAY is not set)\n"
            "       To have the graphics written as PNG files instead, add -PNG <folder> to the command line\n"
            "WARNING: X-11 workstation not opened successfully (TG_OPEN_WK)\n");
  EXPECT_EQ(tg_system_state().entry_count, 0);
  // The PNG folder was already cleared before the open, so only the driver is removed.
  tg_set_window_driver(nullptr);
}

}  // namespace
}  // namespace zef
