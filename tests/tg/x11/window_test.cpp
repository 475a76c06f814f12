// The window driver on a real X server (a private Xvfb): the window, its
// repainting, the same pixels as the off-screen workstation, the failure to
// reach a display, and the interactive routines driven by synthetic input.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

#include "support/test_support.hpp"
#include "tg/x11/png_support.hpp"
#include "tg/x11/x11_driver.hpp"
#include "tg/x11/x_support.hpp"

namespace zef {
namespace {

using test::ConsoleCapture;
using test::TempDir;
using test::XClient;

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;

// A page with every primitive: line styles and widths, markers, a filled
// polygon, text at three angles and in both fonts, a clipped line, a masked
// real image and an integer image.
void draw_test_page() {
  int e = 0;
  TgColourTable table{};
  table[0] = {1, 1, 1};
  table[2] = {1, 0, 0};
  table[3] = {0, 0.6f, 0};
  table[4] = {0, 0, 1};
  table[5] = {1, 0.5f, 0};
  for (int k = 9; k <= 255; ++k) {
    const float t = static_cast<float>(k - 9) / 246.0f;
    table[static_cast<std::size_t>(k)] = {t, 0.3f + 0.4f * t, 1.0f - t};
  }
  TG_X11_COLOURMAP(0, 1, 255, table, 9, 255, e);
  TG_X11_TRANSFORM(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, e);

  for (int style = 1; style <= 4; ++style) {
    TG_X11_LINESTYLE(style, e);
    TG_X11_LINEWIDTH(static_cast<float>(style), e);
    TG_X11_LINECOLOUR(1 + style % 4, e);
    const float y = 0.97f - 0.02f * style;
    const float x[3] = {0.03f, 0.35f, 0.68f};
    const float yy[3] = {y, y - 0.01f, y};
    TG_X11_PL(3, x, yy, e);
  }
  TG_X11_LINESTYLE(1, e);
  TG_X11_LINEWIDTH(1.0f, e);
  TG_X11_LINECOLOUR(1, e);
  std::vector<float> sx(300), sy(300);
  for (int i = 0; i < 300; ++i) {
    sx[static_cast<std::size_t>(i)] = 0.03f + 0.65f * static_cast<float>(i) / 299.0f;
    sy[static_cast<std::size_t>(i)] = 0.8f + 0.04f * static_cast<float>(std::sin(i / 15.0));
  }
  TG_X11_PL(300, sx, sy, e);
  for (int type = 1; type <= 5; ++type) {
    TG_X11_MARKERTYPE(type, e);
    TG_X11_MARKERCOLOUR(type % 5 + 1, e);
    TG_X11_MARKERSCALE(1.5f, e);
    const float x[2] = {0.05f * static_cast<float>(type), 0.05f * static_cast<float>(type)};
    const float y[2] = {0.7f, 0.67f};
    TG_X11_PM(2, x, y, e);
  }
  TG_X11_FILLCOLOUR(5, e);
  const float fx[5] = {0.4f, 0.6f, 0.65f, 0.5f, 0.42f};
  const float fy[5] = {0.6f, 0.62f, 0.72f, 0.74f, 0.68f};
  TG_X11_FA(5, fx, fy, e);
  TG_X11_TEXTCOLOUR(1, e);
  TG_X11_TEXTHEIGHT(0.03f, e);
  TG_X11_TEXTC(0.05f, 0.55f, e, "Tesk Graphics");
  TG_X11_TEXTFONT(2, e);
  TG_X11_TEXTALIGNMENT(2, 3, e);
  TG_X11_TEXTANGLE(static_cast<float>(std::numbers::pi / 2), e);
  TG_X11_TEXTC(0.66f, 0.35f, e, "Projections");
  TG_X11_TEXTFONT(1, e);
  TG_X11_TEXTANGLE(-0.4f, e);
  TG_X11_TEXTC(0.35f, 0.5f, e, "tilted");
  TG_X11_TEXTANGLE(0.0f, e);
  TG_X11_TEXTALIGNMENT(0, 0, e);

  std::vector<float> data(64 * 48);
  std::vector<std::uint8_t> mask(data.size());
  for (int j = 0; j < 48; ++j) {
    for (int i = 0; i < 64; ++i) {
      data[static_cast<std::size_t>(j * 64 + i)] = static_cast<float>(std::hypot(i - 32, j - 24));
      mask[static_cast<std::size_t>(j * 64 + i)] = (i + j) % 17 == 0;
    }
  }
  TG_X11_RMCA(true, 0.05f, 0.05f, 0.45f, 0.35f, 64, 48, 1, 1, 64, 48, data, mask, 0.0f, 40.0f, 2, e);
  std::vector<std::int32_t> indices(16);
  for (int k = 0; k < 16; ++k) indices[static_cast<std::size_t>(k)] = 9 + 16 * k;
  TG_X11_CA(0.5f, 0.05f, 0.6f, 0.2f, 4, 4, 1, 1, 4, 4, indices, e);

  TG_X11_CLIP(true, 0.45f, 0.4f, 0.65f, 0.5f, e);
  TG_X11_LINEWIDTH(3.0f, e);
  TG_X11_LINECOLOUR(4, e);
  const float cx[2] = {0.4f, 0.7f};
  const float cy[2] = {0.3f, 0.6f};
  TG_X11_PL(2, cx, cy, e);
  TG_X11_CLIP(false, 0, 0, 0, 0, e);
}

std::vector<std::uint32_t> page_pixels() {
  const tg_x11::Page* page = tg_x11_page();
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < page->height(); ++y) {
    for (int x = 0; x < page->width(); ++x) pixels.push_back(page->pixel(x, y));
  }
  return pixels;
}

long count_differences(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.size() != b.size()) return -1;
  long n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

long count_not_white(const std::vector<std::uint32_t>& a) {
  long n = 0;
  for (const std::uint32_t p : a) n += p != kWhite;
  return n;
}

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!test::private_x_server(why)) GTEST_SKIP() << "No X server for the window tests: " << why;
    tg_x11_set_png_folder("");
    client = std::make_unique<XClient>();
    ASSERT_TRUE(client->connected());
  }
  void TearDown() override { TG_X11_CLOSE(); }

  void open(int format = 1) {
    int error = -9;
    TG_X11_OPEN(format, 108, 210, format == 1 ? 500 : 707, format == 1 ? 707 : 500, error);
    ASSERT_EQ(error, 0);
    ASSERT_NE(tg_x11_window_id(), 0UL);
  }

  std::vector<std::uint32_t> window_pixels() {
    const tg_x11::Page* page = tg_x11_page();
    return client->capture(tg_x11_window_id(), page->width(), page->height());
  }

  std::unique_ptr<XClient> client;
};

TEST_F(WindowTest, OpensAWindowOfThePageSizeWithItsTitle) {
  struct Case {
    int format, width, height;
  };
  for (const Case& c : std::vector<Case>{{1, 500, 707}, {2, 707, 500}}) {
    SCOPED_TRACE(c.format);
    open(c.format);
    int x = -1, y = -1, width = 0, height = 0;
    client->geometry(tg_x11_window_id(), x, y, width, height);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(client->title(tg_x11_window_id()), "Tesk Graphics Window");
    int inq_width = 0, inq_height = 0;
    TG_X11_INQ_SIZE(inq_width, inq_height);
    EXPECT_EQ(inq_width, c.width);
    EXPECT_EQ(inq_height, c.height);
    // Shown and white from the start.
    const std::vector<std::uint32_t> shown = window_pixels();
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(c.width) * c.height);
    EXPECT_EQ(count_not_white(shown), 0);
    TG_X11_CLOSE();
  }
  int width = -1, height = -1;
  TG_X11_INQ_SIZE(width, height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
}

TEST_F(WindowTest, TheWindowShowsThePageFromTheUpdateOn) {
  open();
  draw_test_page();
  EXPECT_EQ(count_not_white(window_pixels()), 0);
  TG_X11_UPDATE();
  const std::vector<std::uint32_t> page = page_pixels();
  EXPECT_GT(count_not_white(page), 10000);
  EXPECT_EQ(count_differences(window_pixels(), page), 0);
}

// The page is the window's background on the X server: what a covering
// window leaves is repainted by the server while the program is busy (it
// makes no call here), and each update brings the newest page.
TEST_F(WindowTest, ACoveredWindowIsRepaintedWithoutTheProgram) {
  open();
  draw_test_page();
  TG_X11_UPDATE();
  const std::vector<std::uint32_t> first = page_pixels();
  ASSERT_GT(count_not_white(first), 10000);
  client->cover(0, 0, 400, 600);
  client->uncover();
  EXPECT_EQ(count_differences(window_pixels(), first), 0);

  // A second page, then covered again: the server shows the second page.
  int e = 0;
  TG_X11_CLEAR(e);
  TG_X11_FILLCOLOUR(3, e);
  const float fx[4] = {0.05f, 0.6f, 0.6f, 0.05f};
  const float fy[4] = {0.05f, 0.05f, 0.9f, 0.9f};
  TG_X11_FA(4, fx, fy, e);
  TG_X11_UPDATE();
  const std::vector<std::uint32_t> second = page_pixels();
  ASSERT_GT(count_differences(first, second), 10000);
  client->cover(50, 50, 300, 500);
  client->uncover();
  EXPECT_EQ(count_differences(window_pixels(), second), 0);
  // An update without anything new leaves it as it is.
  TG_X11_UPDATE();
  EXPECT_EQ(count_differences(window_pixels(), second), 0);
}

TEST_F(WindowTest, TheOffscreenWorkstationDrawsTheSamePixels) {
  open();
  draw_test_page();
  TG_X11_UPDATE();
  const std::vector<std::uint32_t> window = window_pixels();
  TG_X11_CLOSE();

  TempDir dir;
  tg_x11_set_png_folder(dir.path().string());
  int error = -9;
  TG_X11_OPEN(1, 108, 210, 500, 707, error);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(tg_x11_window_id(), 0UL);
  draw_test_page();
  TG_X11_UPDATE();
  tg_x11_set_png_folder("");
  const test::PngImage png = test::read_png(tg_x11_last_png());
  ASSERT_TRUE(png.ok());
  EXPECT_GT(count_not_white(png.pixels), 10000);
  EXPECT_EQ(count_differences(png.pixels, window), 0);
}

TEST_F(WindowTest, TheTitleCanBeChanged) {
  open();
  int error = -9;
  TG_X11_TITLE("Slice     5", error);
  EXPECT_EQ(error, 0);
  client->sync();
  EXPECT_EQ(client->title(tg_x11_window_id()), "Slice     5");
}

TEST(WindowOpening, AMissingDisplayIsReportedWithTheWayToPngFiles) {
  const char* saved = std::getenv("DISPLAY");
  const std::string previous = saved != nullptr ? saved : "";
  test::point_display_at_nothing();
  const std::string display = std::getenv("DISPLAY");
  tg_x11_set_png_folder("");
  int error = -9;
  ConsoleCapture console;
  TG_X11_OPEN(1, 108, 210, 500, 707, error);
  const std::string out = console.text();
  if (saved != nullptr) {
    setenv("DISPLAY", previous.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
  EXPECT_EQ(error, 1);
  EXPECT_EQ(out, "ERROR: Cannot open the graphics window: cannot connect to the X display \"" + display +
                     "\"\n"
                     "       To have the graphics written as PNG files instead, add -PNG <folder> to the command "
                     "line\n");
  EXPECT_EQ(tg_x11_page(), nullptr);
}

// Interactive input: the test plays the user through XTEST. The window lies at
// the screen's top-left corner, so window and screen pixels coincide.
class InteractiveTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped()) return;
    open();
  }
  struct Event {
    int error = -9, type = 0, button = -1;
    float x = -1, y = -1;
    std::string text;
  };
  Event wait(int mode, std::string_view prompt = "") {
    Event e;
    TG_X11_EVENT(mode, prompt, e.type, e.x, e.y, e.button, e.text, e.error);
    return e;
  }
  static float page_x(int c) { return static_cast<float>(c) / 707.0f; }
  static float page_y(int r) { return static_cast<float>(707 - r) / 707.0f; }
};

TEST_F(InteractiveTest, AKeyReturnsItsCharacterAndThePointer) {
  client->move_pointer(100, 200);
  client->press_key("Shift_L");  // a modifier on its own does not end the wait
  client->press_key("a");
  const Event e = wait(TG_X11_WANT_KEY);
  EXPECT_EQ(e.error, 0);
  EXPECT_EQ(e.type, TG_X11_KEY_EVENT);
  EXPECT_EQ(e.text, "a");
  EXPECT_FLOAT_EQ(e.x, page_x(100));
  EXPECT_FLOAT_EQ(e.y, page_y(200));

  client->press_key("Left");  // a key that types nothing: its name
  EXPECT_EQ(wait(TG_X11_WANT_KEY).text, "Left");
}

TEST_F(InteractiveTest, ALineIsEditedAndRemembered) {
  client->move_pointer(250, 300);
  client->type("ab");
  client->press_key("BackSpace");
  client->type("c");
  client->press_key("Return");
  Event e = wait(TG_X11_WANT_LINE, "Name: ");
  EXPECT_EQ(e.error, 0);
  EXPECT_EQ(e.type, TG_X11_LINE_EVENT);
  EXPECT_EQ(e.text, "ac");

  client->type("xyz");
  client->press_key("Return");
  EXPECT_EQ(wait(TG_X11_WANT_LINE).text, "xyz");

  // Up twice recalls the line before the last; Down comes back one. A line
  // entered again right after itself is remembered once.
  client->press_key("Up");
  client->press_key("Up");
  client->press_key("Down");
  client->press_key("Return");
  EXPECT_EQ(wait(TG_X11_WANT_LINE).text, "xyz");
  client->press_key("Up");
  client->press_key("Up");
  client->press_key("Return");
  EXPECT_EQ(wait(TG_X11_WANT_LINE).text, "ac");
  client->press_key("Up");
  client->press_key("Up");
  client->press_key("Return");
  EXPECT_EQ(wait(TG_X11_WANT_LINE).text, "xyz");
  // Down past the newest line gives an empty line to type into.
  client->press_key("Up");
  client->press_key("Down");
  client->type("q");
  client->press_key("Return");
  EXPECT_EQ(wait(TG_X11_WANT_LINE).text, "q");
}

TEST_F(InteractiveTest, AButtonReturnsItsNumberAndPagePosition) {
  client->move_pointer(123, 456);
  client->press_key("q");  // not asked for: ignored
  client->click(2);
  const Event e = wait(TG_X11_WANT_BUTTON);
  EXPECT_EQ(e.error, 0);
  EXPECT_EQ(e.type, TG_X11_BUTTON_EVENT);
  EXPECT_EQ(e.button, 2);
  EXPECT_FLOAT_EQ(e.x, page_x(123));
  EXPECT_FLOAT_EQ(e.y, page_y(456));

  EXPECT_EQ(wait(0).error, 3);
}

TEST_F(InteractiveTest, CoordinateTakesAButtonOrAKey) {
  client->move_pointer(40, 650);
  client->click(3);
  float x = 0, y = 0;
  int button = -1, error = -9;
  TG_X11_COORDINATE(x, y, button, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(button, 3);
  EXPECT_FLOAT_EQ(x, page_x(40));
  EXPECT_FLOAT_EQ(y, page_y(650));

  client->move_pointer(300, 10);
  client->press_key("k");
  TG_X11_COORDINATE(x, y, button, error);
  EXPECT_EQ(button, 0);
  EXPECT_FLOAT_EQ(x, page_x(300));
  EXPECT_FLOAT_EQ(y, page_y(10));
}

// Captures the window from another thread while the driver waits, until
// READY holds for the capture (or 10 seconds pass), then clicks.
std::vector<std::uint32_t> capture_while_waiting(int width, int height, unsigned long window,
                                                 const std::function<bool(const std::vector<std::uint32_t>&)>& ready,
                                                 const std::function<void(XClient&)>& act,
                                                 const std::function<void()>& wait_in_driver) {
  std::vector<std::uint32_t> captured;
  std::thread user([&] {
    XClient x;
    act(x);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      captured = x.capture(window, width, height);
      if (ready(captured)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    x.click(1);
  });
  wait_in_driver();
  user.join();
  return captured;
}

TEST_F(InteractiveTest, RubberBandAndCrossHairInvertThePageWhileWaiting) {
  int error = -9;
  TG_X11_RUBBERBAND(1, page_x(100), page_y(100), error);
  ASSERT_EQ(error, 0);
  auto at = [](const std::vector<std::uint32_t>& p, int x, int y) {
    return p[static_cast<std::size_t>(y) * 500 + static_cast<std::size_t>(x)];
  };
  Event e;
  const std::vector<std::uint32_t> during = capture_while_waiting(
      500, 707, tg_x11_window_id(),
      [&](const std::vector<std::uint32_t>& p) { return p.size() == 500u * 707u && at(p, 200, 150) == kBlack; },
      [](XClient& x) { x.move_pointer(300, 200); },
      [&] { e = wait(TG_X11_WANT_BUTTON | TG_X11_SHOW_CROSSHAIR); });
  ASSERT_EQ(during.size(), 500u * 707u);
  EXPECT_EQ(e.button, 1);
  EXPECT_EQ(at(during, 200, 150), kBlack);  // the band from (100, 100) to (300, 200)
  EXPECT_EQ(at(during, 100, 100), kBlack);
  EXPECT_EQ(at(during, 20, 200), kBlack);   // the cross-hair's row
  EXPECT_EQ(at(during, 300, 600), kBlack);  // and column
  EXPECT_EQ(at(during, 300, 200), kBlack);  // the pointer: inverted once, where band and cross-hair meet
  EXPECT_EQ(at(during, 400, 400), kWhite);
  // Afterwards the window shows the page alone.
  EXPECT_EQ(count_not_white(window_pixels()), 0);

  // Clearing forgets the rubber band.
  TG_X11_CLEAR(error);
  const std::vector<std::uint32_t> cleared = capture_while_waiting(
      500, 707, tg_x11_window_id(),
      [&](const std::vector<std::uint32_t>& p) { return p.size() == 500u * 707u && at(p, 20, 200) == kBlack; },
      [](XClient& x) { x.move_pointer(300, 200); },
      [&] { e = wait(TG_X11_WANT_BUTTON | TG_X11_SHOW_CROSSHAIR); });
  ASSERT_EQ(cleared.size(), 500u * 707u);
  EXPECT_EQ(at(cleared, 20, 200), kBlack);
  EXPECT_EQ(at(cleared, 200, 150), kWhite);
}

TEST_F(InteractiveTest, SpyglassMagnifiesAndNamesTheElementUnderThePointer) {
  // 10 x 10 elements in columns 200 .. 299 and rows 300 .. 399.
  std::vector<float> data(100);
  for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<float>(k);
  TgColourTable table{};
  for (int k = 0; k < 256; ++k) table[static_cast<std::size_t>(k)] = {k / 256.0f, 0.5f, 1.0f - k / 256.0f};
  int error = -9;
  TG_X11_COLOURMAP(0, 1, 255, table, 9, 255, error);
  TG_X11_TRANSFORM(0.0f, 0.0f, 707.0f, 707.0f, 0.0f, 0.0f, 1.0f, 1.0f, error);
  TG_X11_RMCA(false, 200.5f, 306.25f, 299.5f, 407.25f, 10, 10, 1, 1, 10, 10, data, {}, 0.0f, 99.0f, 2, error);
  ASSERT_EQ(error, 0);
  TG_X11_UPDATE();
  const std::uint32_t under = tg_x11_page()->pixel(235, 372);
  ASSERT_NE(under, kWhite);

  // Magnification 4: 15 pixels either side, a glass of 31 x 4 = 124 pixels in
  // the top-right corner (the pointer is in the left half), so the pixel under
  // the pointer fills (432 .. 435, 64 .. 67).
  int button = -1, xelm = -1, yelm = -1;
  const std::vector<std::uint32_t> during = capture_while_waiting(
      500, 707, tg_x11_window_id(),
      [&](const std::vector<std::uint32_t>& p) { return p.size() == 500u * 707u && p[65 * 500 + 433] == under; },
      [](XClient& x) { x.move_pointer(235, 372); },
      [&] {
        TG_X11_SPYGLASS(200.5f, 306.25f, 299.5f, 407.25f, 10, 10, 1, 1, 10, 10, data, 4, button, xelm, yelm, error);
      });
  EXPECT_EQ(error, 0);
  EXPECT_EQ(button, 1);
  // Column 35 of the image shows element 1 + trunc(35.5 / 10) = 4; image row
  // 399 - 372 = 27 from the bottom shows element 1 + trunc(27.5 / 10) = 3.
  EXPECT_EQ(xelm, 4);
  EXPECT_EQ(yelm, 3);
  ASSERT_EQ(during.size(), 500u * 707u);
  for (int y = 64; y < 68; ++y) {
    for (int x = 432; x < 436; ++x) EXPECT_EQ(during[static_cast<std::size_t>(y) * 500 + static_cast<std::size_t>(x)], under);
  }
  EXPECT_EQ(count_differences(window_pixels(), page_pixels()), 0);
}

}  // namespace
}  // namespace zef
