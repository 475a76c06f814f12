// The window driver drawn on the off-screen workstation: exact pixels of every
// primitive, the colour map, images, and the PNG files written at each update.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <vector>

#include "support/test_support.hpp"
#include "tg/x11/png_support.hpp"
#include "tg/x11/x11_driver.hpp"

namespace zef {
namespace {

using tg_x11::Rgb;
using test::ConsoleCapture;
using test::TempDir;

constexpr Rgb kWhite = 0xFFFFFF;
constexpr Rgb kBlack = 0x000000;
constexpr Rgb kRed = 0xFF0000;
constexpr Rgb kGreen = 0x00FF00;
constexpr Rgb kBlue = 0x0000FF;
constexpr Rgb kYellow = 0xFFFF00;
constexpr Rgb kMagenta = 0xFF00FF;

// Image colour index k (9 .. 255) shows (k, 255 - k, 7k mod 256): all distinct.
Rgb image_colour(int k) {
  return (static_cast<Rgb>(k) << 16) | (static_cast<Rgb>(255 - k) << 8) | static_cast<Rgb>((7 * k) % 256);
}

// A component whose byte trunc(c * 255) is exactly B.
float exact(int b) { return (static_cast<float>(b) + 0.5f) / 255.0f; }

TgRgb rgb_entry(Rgb c) { return {exact((c >> 16) & 0xFF), exact((c >> 8) & 0xFF), exact(c & 0xFF)}; }

struct Box {
  int x0 = std::numeric_limits<int>::max(), y0 = std::numeric_limits<int>::max();
  int x1 = std::numeric_limits<int>::min(), y1 = std::numeric_limits<int>::min();  // inclusive
  long count = 0;
  bool empty() const { return count == 0; }
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};

// A window workstation drawn off-screen, with world units equal to pixels:
// the transform maps world (0, 0, M, M) onto page (0, 0, 1, 1), M the longer
// side, so x_scale = y_scale = 1. Then column = trunc(x), form A row =
// trunc(H - y) and form B row = H - trunc(y), with H the page height.
class Offscreen : public testing::Test {
 protected:
  void SetUp() override { open(500, 707); }
  void TearDown() override {
    TG_X11_CLOSE();
    tg_x11_set_png_folder("");
  }

  void open(int width, int height) {
    TG_X11_CLOSE();
    tg_x11_set_png_folder(dir.file("pages"));
    width_ = width;
    height_ = height;
    int error = -9;
    TG_X11_OPEN(width > height ? 2 : 1, 108, 210, width, height, error);
    ASSERT_EQ(error, 0);
    table.fill({0.0f, 0.0f, 0.0f});
    table[0] = rgb_entry(kWhite);
    table[1] = rgb_entry(kBlack);
    table[2] = rgb_entry(kRed);
    table[3] = rgb_entry(kGreen);
    table[4] = rgb_entry(kBlue);
    table[5] = rgb_entry(kYellow);
    table[6] = rgb_entry(kMagenta);
    for (int k = 9; k <= 255; ++k) table[static_cast<std::size_t>(k)] = rgb_entry(image_colour(k));
    load_colours();
    const auto m = static_cast<float>(std::max(width, height));
    TG_X11_TRANSFORM(0.0f, 0.0f, m, m, 0.0f, 0.0f, 1.0f, 1.0f, error);
    ASSERT_EQ(error, 0);
  }

  void load_colours() {
    int error = -9;
    TG_X11_COLOURMAP(0, 1, 255, table, 9, 255, error);
    ASSERT_EQ(error, 0);
  }

  // World coordinates of pixel column c, and of row r in form A and form B.
  static float wx(int c) { return static_cast<float>(c) + 0.5f; }
  float wy_a(int r) const { return static_cast<float>(height_ - r) - 0.5f; }
  float wy_b(int r) const { return static_cast<float>(height_ - r) + 0.25f; }

  Rgb at(int x, int y) const { return tg_x11_page()->pixel(x, y); }

  Box box_of(Rgb colour) const { return box_where([&](Rgb p) { return p == colour; }); }
  Box ink() const { return box_where([](Rgb p) { return p != kWhite; }); }
  template <typename Pred>
  Box box_where(Pred pred) const {
    Box b;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        if (!pred(at(x, y))) continue;
        b.x0 = std::min(b.x0, x);
        b.x1 = std::max(b.x1, x);
        b.y0 = std::min(b.y0, y);
        b.y1 = std::max(b.y1, y);
        ++b.count;
      }
    }
    return b;
  }

  void line(int c0, int r0, int c1, int r1) {
    const float x[2] = {wx(c0), wx(c1)};
    const float y[2] = {wy_a(r0), wy_a(r1)};
    int error = -9;
    TG_X11_PL(2, x, y, error);
    ASSERT_EQ(error, 0);
  }

  void fill_rect(int c0, int r0, int c1, int r1, int colour) {
    int error = -9;
    TG_X11_FILLCOLOUR(colour, error);
    const float x[4] = {wx(c0), wx(c1), wx(c1), wx(c0)};
    const float y[4] = {wy_a(r0), wy_a(r0), wy_a(r1), wy_a(r1)};
    TG_X11_FA(4, x, y, error);
    ASSERT_EQ(error, 0);
  }

  void marker(int type, float scale, int c, int r) {
    int error = -9;
    TG_X11_MARKERTYPE(type, error);
    TG_X11_MARKERSCALE(scale, error);
    const float x[1] = {wx(c)};
    const float y[1] = {wy_a(r)};
    TG_X11_PM(1, x, y, error);
    ASSERT_EQ(error, 0);
  }

  void text(int c, int r, std::string_view s) {
    int error = -9;
    TG_X11_TEXTC(static_cast<float>(c) + 0.25f, wy_b(r), error, s);
    ASSERT_EQ(error, 0);
  }

  TempDir dir;
  TgColourTable table{};
  int width_ = 0;
  int height_ = 0;
};

TEST_F(Offscreen, PointsTakeFormARowsAndClipCornersFormBRows) {
  // y = 100.5: form A gives row trunc(707 - 100.5) = 606, form B 707 - 100 = 607.
  int error = -9;
  TG_X11_MARKERTYPE(1, error);
  const float mx[1] = {200.5f};
  const float my[1] = {100.5f};
  TG_X11_PM(1, mx, my, error);
  EXPECT_EQ(at(200, 606), kBlack);
  EXPECT_EQ(box_of(kBlack).count, 1);

  // Clip corners (50.5, 50.5) and (150.5, 150.5): columns 50 .. 149 and rows
  // 707 - 150 = 557 .. 707 - 50 - 1 = 656 (form A would give 556 .. 655).
  TG_X11_CLIP(true, 50.5f, 50.5f, 150.5f, 150.5f, error);
  fill_rect(0, 0, 500, 707, 4);
  const Box blue = box_of(kBlue);
  EXPECT_EQ(blue.x0, 50);
  EXPECT_EQ(blue.x1, 149);
  EXPECT_EQ(blue.y0, 557);
  EXPECT_EQ(blue.y1, 656);
  EXPECT_EQ(blue.count, 100L * 100L);

  // Clipping off: the whole page again.
  TG_X11_CLIP(false, 0.0f, 0.0f, 0.0f, 0.0f, error);
  fill_rect(0, 0, 500, 707, 3);
  EXPECT_EQ(box_of(kGreen).count, 500L * 707L);
}

TEST_F(Offscreen, TransformScalesWorldOntoPagePixels) {
  // World (10, 20) .. (30, 60) onto page (0.1, 0.2) .. (0.5, 0.6): 707 pixels per
  // page unit, so x_scale = 0.4 * 707 / 20 = 14.14 and x_offset = 70.7 - 141.4;
  // the world point (20, 40) lies at column trunc(212.1) = 212 and form A row
  // trunc(707 - 282.8) = 424.
  int error = -9;
  TG_X11_TRANSFORM(10.0f, 20.0f, 30.0f, 60.0f, 0.1f, 0.2f, 0.5f, 0.6f, error);
  EXPECT_EQ(error, 0);
  TG_X11_MARKERTYPE(1, error);
  const float x[1] = {20.0f};
  const float y[1] = {40.0f};
  TG_X11_PM(1, x, y, error);
  const Box dot = box_of(kBlack);
  EXPECT_EQ(dot.count, 1);
  EXPECT_EQ(dot.x0, 212);
  EXPECT_EQ(dot.y0, 424);
}

struct SegmentCase {
  const char* name;
  int c0, r0, c1, r1;
  std::vector<std::pair<int, int>> lit;  // every pixel that must be black
};

TEST_F(Offscreen, OnePixelLinesLightTheWalkWithoutTheirEndPoint) {
  auto run = [](int c0, int r0, int dc, int dr, int n) {
    std::vector<std::pair<int, int>> v;
    for (int k = 0; k < n; ++k) v.emplace_back(c0 + k * dc, r0 + k * dr);
    return v;
  };
  const std::vector<SegmentCase> cases = {
      {"right", 10, 10, 20, 10, run(10, 10, 1, 0, 10)},
      {"left", 20, 12, 10, 12, run(20, 12, -1, 0, 10)},
      {"down", 30, 10, 30, 25, run(30, 10, 0, 1, 15)},
      {"up", 32, 25, 32, 10, run(32, 25, 0, -1, 15)},
      {"diagonal", 40, 40, 50, 50, run(40, 40, 1, 1, 10)},
      {"anti-diagonal", 60, 50, 70, 40, run(60, 50, 1, -1, 10)},
      // Slope 1/3: each column takes the row nearest the true line.
      {"shallow", 100, 100, 106, 102, {{100, 100}, {101, 100}, {102, 101}, {103, 101}, {104, 101}, {105, 102}}},
      {"zero length", 80, 80, 80, 80, {}},
  };
  for (const SegmentCase& c : cases) {
    SCOPED_TRACE(c.name);
    open(500, 707);
    line(c.c0, c.r0, c.c1, c.r1);
    for (const auto& [x, y] : c.lit) EXPECT_EQ(at(x, y), kBlack) << x << "," << y;
    EXPECT_EQ(box_of(kBlack).count, static_cast<long>(c.lit.size()));
    EXPECT_EQ(at(c.c1, c.r1), kWhite);
  }
}

TEST_F(Offscreen, PolylineOf450PointsIsUnbroken) {
  // A zigzag: point i at column 20 + i, row 300 or 306. Each segment must light
  // every row from its start row towards its end row in one of its two columns.
  constexpr int n = 450;
  std::vector<float> x(n), y(n);
  auto row = [](int i) { return i % 2 == 0 ? 300 : 306; };
  for (int i = 0; i < n; ++i) {
    x[static_cast<std::size_t>(i)] = wx(20 + i);
    y[static_cast<std::size_t>(i)] = wy_a(row(i));
  }
  int error = -9;
  TG_X11_PL(n, x, y, error);
  EXPECT_EQ(error, 0);
  for (int i = 0; i + 1 < n; ++i) {
    const int c = 20 + i, from = row(i), to = row(i + 1), step = to > from ? 1 : -1;
    for (int r = from; r != to; r += step) {
      EXPECT_TRUE(at(c, r) == kBlack || at(c + 1, r) == kBlack) << "segment " << i << " row " << r;
    }
  }
  // The last point itself is not drawn.
  EXPECT_EQ(at(20 + n - 1, row(n - 1)), kWhite);
}

TEST_F(Offscreen, PolylineNeedsTwoPoints) {
  const float x[2] = {wx(10), wx(20)};
  const float y[2] = {wy_a(10), wy_a(10)};
  for (const auto& [n, expected] : std::vector<std::pair<int, int>>{{1, 2}, {0, 2}, {-5, 2}, {2, 0}}) {
    int error = -9;
    TG_X11_PL(n, x, y, error);
    EXPECT_EQ(error, expected) << "N = " << n;
  }
  // More points than the arrays hold are refused too.
  int error = -9;
  TG_X11_PL(3, x, y, error);
  EXPECT_EQ(error, 2);
}

struct DashCase {
  int style;
  std::vector<int> pattern;  // pixels on, off, on, off, ...; empty: solid
};

TEST_F(Offscreen, LineStylesDashInPixelRuns) {
  const std::vector<DashCase> cases = {
      {0, {}}, {1, {}}, {2, {18, 6}}, {3, {3, 3}}, {4, {9, 6, 3, 6}},
  };
  for (const DashCase& c : cases) {
    SCOPED_TRACE(c.style);
    open(500, 707);
    int error = -9;
    TG_X11_LINESTYLE(c.style, error);
    TG_X11_LINEWIDTH(1.0f, error);
    line(10, 50, 210, 50);
    int period = 0;
    for (const int p : c.pattern) period += p;
    for (int k = 0; k < 200; ++k) {
      bool on = true;
      if (period > 0) {
        int phase = k % period;
        for (std::size_t i = 0; i < c.pattern.size(); ++i) {
          if (phase < c.pattern[i]) {
            on = i % 2 == 0;
            break;
          }
          phase -= c.pattern[i];
        }
      }
      EXPECT_EQ(at(10 + k, 50), on ? kBlack : kWhite) << "pixel " << k;
    }
  }
  // An unknown style keeps the last one.
  int error = -9;
  TG_X11_LINESTYLE(7, error);
  EXPECT_EQ(error, 0);
  line(10, 60, 210, 60);
  EXPECT_EQ(at(10 + 9, 60), kWhite);  // still dash-dot: pixel 9 is in the first gap
}

struct WidthCase {
  const char* name;
  bool set_width;
  float width;
  bool set_colour;
  std::vector<int> rows;  // rows lit in column 150 by a line along row 300
};

TEST_F(Offscreen, LineWidthsAreWholePixels) {
  const std::vector<WidthCase> cases = {
      {"new workstation", false, 0.0f, false, {300}},
      {"colour only: the stored width 5", false, 0.0f, true, {298, 299, 300, 301, 302}},
      {"1", true, 1.0f, false, {300}},
      {"0.4", true, 0.4f, false, {300}},
      {"2", true, 2.0f, false, {299, 300}},
      {"2.7 then colour", true, 2.7f, true, {299, 300}},
      {"3", true, 3.0f, false, {299, 300, 301}},
      {"4", true, 4.0f, false, {298, 299, 300, 301}},
  };
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(c.name);
    open(500, 707);
    int error = -9;
    if (c.set_width) TG_X11_LINEWIDTH(c.width, error);
    if (c.set_colour) TG_X11_LINECOLOUR(1, error);
    line(100, 300, 200, 300);
    std::vector<int> rows;
    for (int r = 280; r < 320; ++r) {
      if (at(150, r) == kBlack) rows.push_back(r);
    }
    EXPECT_EQ(rows, c.rows);
  }
}

struct MarkerSizeCase {
  int width, height;
  float scale;
  int reach;  // pixels from centre to tip
};

TEST_F(Offscreen, MarkerSizeFollowsTheLongerWindowSide) {
  const std::vector<MarkerSizeCase> cases = {
      {500, 707, 1.0f, 4},  // 707 / 150 = 4.71
      {707, 500, 1.0f, 4},  // landscape: the same
      {500, 707, 2.0f, 9},  // 9.43
      {500, 707, 0.5f, 2},  // 2.36
      {300, 200, 1.0f, 2},  // 300 / 150 = 2
  };
  for (const MarkerSizeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " scale " + std::to_string(c.scale));
    open(c.width, c.height);
    const int cx = 100, cy = 100, s = c.reach;
    marker(2, c.scale, cx, cy);
    EXPECT_EQ(at(cx - s, cy), kBlack);
    EXPECT_EQ(at(cx - s - 1, cy), kWhite);
    EXPECT_EQ(at(cx + s - 1, cy), kBlack);
    EXPECT_EQ(at(cx + s, cy), kWhite);  // the end point is not drawn
    EXPECT_EQ(at(cx, cy - s), kBlack);
    EXPECT_EQ(at(cx, cy - s - 1), kWhite);
    EXPECT_EQ(at(cx, cy + s - 1), kBlack);
    EXPECT_EQ(at(cx, cy + s), kWhite);
    EXPECT_EQ(box_of(kBlack).count, 4L * s - 1);
  }
}

TEST_F(Offscreen, MarkerTypesDrawTheirShapes) {
  // Scale 1 on a 707-pixel window: reach 4; the diagonals reach t = 4 * 0.707 =
  // 2.83, so from trunc(300 - 2.83) = 297 to trunc(300 + 2.83) = 302.
  const std::vector<std::pair<int, int>> diagonals = {{297, 297}, {298, 298}, {299, 299}, {300, 300}, {301, 301},
                                                      {297, 302}, {298, 301}, {299, 300}, {300, 299}, {301, 298}};
  std::vector<std::pair<int, int>> plus;
  for (int k = -4; k < 4; ++k) {
    plus.emplace_back(300 + k, 300);
    plus.emplace_back(300, 300 + k);
  }
  auto both = diagonals;
  both.insert(both.end(), plus.begin(), plus.end());
  struct Case {
    int type;
    std::vector<std::pair<int, int>> lit;
  };
  const std::vector<Case> cases = {{1, {{300, 300}}}, {2, plus}, {3, both}, {5, diagonals}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    open(500, 707);
    int error = -9;
    TG_X11_MARKERCOLOUR(2, error);
    marker(c.type, 1.0f, 300, 300);
    const std::set<std::pair<int, int>> expected(c.lit.begin(), c.lit.end());
    for (const auto& [x, y] : expected) EXPECT_EQ(at(x, y), kRed) << x << "," << y;
    EXPECT_EQ(box_of(kRed).count, static_cast<long>(expected.size()));
    EXPECT_EQ(ink().count, static_cast<long>(expected.size()));
  }

  // The circle passes through the four tips and leaves the centre alone.
  open(500, 707);
  marker(4, 1.0f, 300, 300);
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{300, 296}, {304, 300}, {300, 304}, {296, 300}}) {
    EXPECT_EQ(at(x, y), kBlack) << x << "," << y;
  }
  EXPECT_EQ(at(300, 300), kWhite);
  for (int y = 290; y <= 310; ++y) {
    for (int x = 290; x <= 310; ++x) {
      if (at(x, y) != kBlack) continue;
      const double d = std::hypot(x - 300, y - 300);
      EXPECT_TRUE(d > 3.0 && d < 5.0) << x << "," << y;
    }
  }
}

TEST_F(Offscreen, MarkersNeedOnePoint) {
  int error = -9;
  const float x[1] = {10.0f};
  TG_X11_PM(0, x, x, error);
  EXPECT_EQ(error, 2);
  TG_X11_PM(1, x, x, error);
  EXPECT_EQ(error, 0);
}

TEST_F(Offscreen, FillAreaTakesTwoTo200Points) {
  struct Case {
    int n;
    int error;
    bool filled;
  };
  for (const Case& c : std::vector<Case>{{201, 1, false}, {200, 0, true}, {3, 0, true}, {2, 0, false},
                                         {1, 2, false}, {0, 2, false}}) {
    SCOPED_TRACE(c.n);
    open(500, 707);
    std::vector<float> x, y;
    for (int i = 0; i < std::max(c.n, 1); ++i) {
      const double a = 2.0 * std::numbers::pi * i / std::max(c.n, 1);
      x.push_back(static_cast<float>(250.0 + 100.0 * std::cos(a)));
      y.push_back(static_cast<float>(350.0 + 100.0 * std::sin(a)));
    }
    int error = -9;
    TG_X11_FILLCOLOUR(4, error);
    TG_X11_FA(c.n, x, y, error);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(box_of(kBlue).empty(), !c.filled);
    if (!c.filled) {
      EXPECT_TRUE(ink().empty());
    }
  }
}

TEST_F(Offscreen, FilledPolygonCoversPixelsInsideItsCorners) {
  fill_rect(100, 200, 150, 260, 4);
  const Box blue = box_of(kBlue);
  EXPECT_EQ(blue.x0, 100);
  EXPECT_EQ(blue.x1, 149);
  EXPECT_EQ(blue.y0, 200);
  EXPECT_EQ(blue.y1, 259);
  EXPECT_EQ(blue.count, 50L * 60L);
  EXPECT_TRUE(box_of(kBlack).empty());  // no outline
}

TEST_F(Offscreen, FarAwayCornersStillFillTheirSide) {
  // A rectangle from -1e9 to 1e9 across, from y = -1e9 up to y = 300.5: the
  // rows at and below trunc(707 - 300.5) = 406 are filled, nothing above.
  int error = -9;
  TG_X11_FILLCOLOUR(4, error);
  const float x[4] = {-1e9f, 1e9f, 1e9f, -1e9f};
  const float y[4] = {-1e9f, -1e9f, 300.5f, 300.5f};
  TG_X11_FA(4, x, y, error);
  EXPECT_EQ(error, 0);
  const Box blue = box_of(kBlue);
  EXPECT_EQ(blue.x0, 0);
  EXPECT_EQ(blue.x1, 499);
  EXPECT_EQ(blue.y0, 406);
  EXPECT_EQ(blue.y1, 706);
  EXPECT_EQ(blue.count, 500L * 301L);

  // Lines through far points too.
  TG_X11_LINEWIDTH(1.0f, error);
  const float lx[2] = {-1e9f, 1e9f};
  const float ly[2] = {wy_a(100), wy_a(100)};
  TG_X11_PL(2, lx, ly, error);
  EXPECT_EQ(box_of(kBlack).count, 500);
}

TEST_F(Offscreen, ColourComponentsBecomeTruncatedBytes) {
  struct Case {
    float component;
    Rgb red_byte;
  };
  for (const Case& c : std::vector<Case>{{0.5f, 127}, {0.999f, 254}, {1.0f, 255}, {0.0f, 0}, {1.5f, 255},
                                         {-0.2f, 0}, {100.5f / 255.0f, 100}}) {
    SCOPED_TRACE(c.component);
    table[20] = {c.component, 0.0f, 0.0f};
    load_colours();
    fill_rect(10, 10, 20, 20, 20);
    EXPECT_EQ(at(15, 15), c.red_byte << 16);
  }
}

TEST_F(Offscreen, ColourMapBeyond255IsRefusedAndChangesNothing) {
  // A table longer than 256 entries: only the index limit refuses.
  const std::vector<TgRgb> green(300, rgb_entry(kGreen));
  struct Case {
    int first, last;
  };
  for (const Case& c : std::vector<Case>{{1, 256}, {0, 300}, {-1, 10}}) {
    int error = -9;
    TG_X11_COLOURMAP(0, c.first, c.last, green, 9, 255, error);
    EXPECT_EQ(error, 1) << c.first << ".." << c.last;
  }
  fill_rect(10, 10, 20, 20, 4);
  EXPECT_EQ(at(15, 15), kBlue);
  int first = 0, last = 0, first_image = 0, last_image = 0;
  TG_X11_COLOURRANGE(first, last, first_image, last_image);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 255);
  EXPECT_EQ(first_image, 9);
  EXPECT_EQ(last_image, 255);
}

TEST_F(Offscreen, PensKeepTheirColourUntilSetAgainWhileDotsTakeTheNewTable) {
  int error = -9;
  TG_X11_LINEWIDTH(1.0f, error);
  TG_X11_LINECOLOUR(2, error);
  TG_X11_MARKERCOLOUR(2, error);
  TG_X11_TEXTCOLOUR(2, error);
  TG_X11_FILLCOLOUR(2, error);
  table[2] = rgb_entry(kGreen);
  load_colours();

  line(10, 10, 50, 10);
  EXPECT_EQ(at(20, 10), kRed);
  marker(2, 1.0f, 100, 100);
  EXPECT_EQ(at(100, 100), kRed);
  marker(1, 1.0f, 120, 100);
  EXPECT_EQ(at(120, 100), kGreen);
  const float fx[4] = {wx(200), wx(210), wx(210), wx(200)};
  const float fy[4] = {wy_a(200), wy_a(200), wy_a(210), wy_a(210)};
  TG_X11_FA(4, fx, fy, error);
  EXPECT_EQ(at(205, 205), kRed);

  TG_X11_LINECOLOUR(2, error);
  line(10, 20, 50, 20);
  EXPECT_EQ(at(20, 20), kGreen);
}

TEST_F(Offscreen, ColoursOutsideTheTableInvert) {
  fill_rect(0, 0, 100, 100, 4);
  int error = -9;
  TG_X11_LINEWIDTH(1.0f, error);
  for (const int index : {-1, 256}) {
    SCOPED_TRACE(index);
    TG_X11_LINECOLOUR(index, error);
    const int r = index < 0 ? 50 : 60;
    line(50, r, 150, r);
    EXPECT_EQ(at(60, r), kYellow);  // inverse of blue
    EXPECT_EQ(at(120, r), kBlack);  // inverse of white
  }
  TG_X11_MARKERCOLOUR(256, error);
  marker(1, 1.0f, 30, 30);
  EXPECT_EQ(at(30, 30), kYellow);
  marker(2, 1.0f, 200, 200);
  EXPECT_EQ(at(197, 200), kBlack);
}

TEST_F(Offscreen, TextIsDrawnInItsColourOnly) {
  int error = -9;
  TG_X11_TEXTCOLOUR(2, error);
  TG_X11_TEXTHEIGHT(0.04f, error);
  text(100, 300, "Tesk Xg");
  const Box red = box_of(kRed);
  EXPECT_GT(red.count, 100);
  EXPECT_EQ(ink().count, red.count);  // no anti-aliased edge pixels

  // An empty text draws nothing.
  open(500, 707);
  text(100, 300, "");
  EXPECT_TRUE(ink().empty());
}

TEST_F(Offscreen, TextHeightIsTheLineHeightInPixels) {
  // With vertical alignment top (1) and bottom (5), the same text moves by one
  // line height: trunc(707 * height) pixels.
  for (const float height : {0.0166667f, 0.02f, 0.04f, 0.08f}) {
    SCOPED_TRACE(height);
    open(500, 707);
    int error = -9;
    TG_X11_TEXTHEIGHT(height, error);
    TG_X11_TEXTALIGNMENT(0, 1, error);
    text(100, 300, "HXH");
    const Box top = ink();
    open(500, 707);
    TG_X11_TEXTHEIGHT(height, error);
    TG_X11_TEXTALIGNMENT(0, 5, error);
    text(100, 300, "HXH");
    const Box bottom = ink();
    const int cell = static_cast<int>(707.0f * height);
    EXPECT_NEAR(top.y0 - bottom.y0, cell, 1);
    EXPECT_EQ(top.height(), bottom.height());
  }
}

TEST_F(Offscreen, TextAlignmentsPlaceTheReferencePoint) {
  struct Layout {
    int h, v;
    Box box;
  };
  std::vector<Layout> layouts;
  for (const auto& [h, v] : std::vector<std::pair<int, int>>{
           {0, 0}, {0, 4}, {0, 1}, {0, 2}, {0, 5}, {0, 3}, {0, 6}, {1, 0}, {2, 0}, {3, 0}, {9, 9}}) {
    open(500, 707);
    int error = -9;
    TG_X11_TEXTHEIGHT(0.04f, error);
    TG_X11_TEXTALIGNMENT(h, v, error);
    EXPECT_EQ(error, 0);
    text(250, 400, "HXH");
    layouts.push_back({h, v, ink()});
  }
  auto box = [&](int h, int v) {
    for (const Layout& l : layouts) {
      if (l.h == h && l.v == v) return l.box;
    }
    return Box{};
  };
  const Box baseline = box(0, 0), top = box(0, 1), bottom = box(0, 5), centre = box(0, 3);
  // Baseline: capitals end on the row above the reference row.
  EXPECT_EQ(baseline.y1, 399);
  EXPECT_GE(baseline.x0, 250);
  EXPECT_LE(baseline.x0, 253);
  EXPECT_EQ(box(0, 4).y0, baseline.y0);
  // Top: the text hangs below; 2 is top as well.
  EXPECT_GE(top.y0, 400);
  EXPECT_EQ(box(0, 2).y0, top.y0);
  // Bottom: the descent stays above the reference row as well.
  EXPECT_LT(bottom.y1, 399);
  // Centred: top alignment raised by half the line height (integer half),
  // the line height being the distance from top to bottom alignment.
  const int line_height = top.y0 - bottom.y0;
  EXPECT_EQ(top.y0 - centre.y0, line_height / 2);
  EXPECT_LT(centre.y0, 400);
  EXPECT_GT(centre.y1, 400);
  EXPECT_EQ(box(0, 6).y0, centre.y0);
  // Horizontal: 1 is left as 0; centre and right around column 250.
  EXPECT_EQ(box(1, 0).x0, baseline.x0);
  const Box middle = box(2, 0), right = box(3, 0);
  EXPECT_LT(middle.x0, 250);
  EXPECT_GT(middle.x1, 250);
  EXPECT_LE(std::abs((middle.x0 + middle.x1) / 2 - 250), 2);
  EXPECT_LT(right.x1, 250);
  EXPECT_EQ(right.width(), baseline.width());
  // Unknown values: left and top.
  EXPECT_EQ(box(9, 9).x0, baseline.x0);
  EXPECT_EQ(box(9, 9).y0, top.y0);
}

TEST_F(Offscreen, RotatedTextTurnsAboutItsReferencePoint) {
  int error = -9;
  TG_X11_TEXTHEIGHT(0.04f, error);
  text(250, 400, "HXHXH");
  const Box flat = ink();

  // A quarter turn counter-clockwise: the text runs upwards from the reference
  // point and its capitals lie to the left of it.
  open(500, 707);
  TG_X11_TEXTHEIGHT(0.04f, error);
  TG_X11_TEXTANGLE(static_cast<float>(std::numbers::pi / 2), error);
  text(250, 400, "HXHXH");
  const Box up = ink();
  EXPECT_NEAR(up.width(), flat.height(), 1);
  EXPECT_NEAR(up.height(), flat.width(), 1);
  EXPECT_EQ(up.x1, 249);
  EXPECT_LE(up.y1, 400);
  EXPECT_GE(up.y1, 397);

  // Centred vertically, a turned text is centred across its own baseline.
  open(500, 707);
  TG_X11_TEXTHEIGHT(0.04f, error);
  TG_X11_TEXTANGLE(static_cast<float>(std::numbers::pi / 2), error);
  TG_X11_TEXTALIGNMENT(2, 3, error);
  text(250, 400, "HXHXH");
  const Box centred = ink();
  EXPECT_LT(centred.x0, 250);
  EXPECT_GT(centred.x1, 250);
  EXPECT_LT(centred.y0, 400);
  EXPECT_GT(centred.y1, 400);

  // Thirty degrees: the last letters stand higher than the first.
  open(500, 707);
  TG_X11_TEXTHEIGHT(0.04f, error);
  TG_X11_TEXTANGLE(static_cast<float>(std::numbers::pi / 6), error);
  text(100, 400, "HHHHHHHH");
  const Box tilted = ink();
  auto mean_row = [&](int x0, int x1) {
    double sum = 0;
    long n = 0;
    for (int y = tilted.y0; y <= tilted.y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        if (at(x, y) != kWhite) {
          sum += y;
          ++n;
        }
      }
    }
    return sum / static_cast<double>(std::max(n, 1L));
  };
  const int mid = (tilted.x0 + tilted.x1) / 2;
  const double slope = (mean_row(tilted.x0, mid) - mean_row(mid + 1, tilted.x1)) / ((tilted.x1 - tilted.x0) / 2.0);
  EXPECT_NEAR(slope, std::tan(std::numbers::pi / 6), 0.1);
}

TEST_F(Offscreen, TextWidthIsMeasuredInPageUnits) {
  int error = -9;
  TG_X11_TEXTHEIGHT(0.04f, error);
  float narrow = 0, wide = 0, three = 0, three_of_six = 0, six = 0;
  TG_X11_TEXTWIDTH(4, narrow, "iiii");
  TG_X11_TEXTWIDTH(4, wide, "MMMM");
  EXPECT_LT(narrow, wide);
  TG_X11_TEXTWIDTH(3, three, "abc");
  TG_X11_TEXTWIDTH(3, three_of_six, "abcdef");
  TG_X11_TEXTWIDTH(6, six, "abcdef");
  EXPECT_EQ(three, three_of_six);
  EXPECT_LT(three, six);

  // Fixed pitch: every character is as wide as any other.
  TG_X11_TEXTFONT(2, error);
  TG_X11_TEXTWIDTH(4, narrow, "iiii");
  TG_X11_TEXTWIDTH(4, wide, "MMMM");
  EXPECT_EQ(narrow, wide);

  // The measured width matches the drawn text.
  TG_X11_TEXTFONT(1, error);
  TG_X11_TEXTWIDTH(6, six, "HHHHHH");
  text(100, 300, "HHHHHH");
  // (The ink leaves out the side bearings of the first and last letter.)
  EXPECT_LE(static_cast<float>(ink().width()), six * 707.0f);
  EXPECT_GE(static_cast<float>(ink().width()), six * 707.0f - 5.0f);

  // With no workstation open the width is still measured (a portrait page).
  TG_X11_CLOSE();
  float closed = -1.0f;
  TG_X11_TEXTWIDTH(6, closed, "HHHHHH");
  EXPECT_GT(closed, 0.0f);
  EXPECT_LT(closed, 1.0f);
}

// Indices 2048 x 2048 shown in a 400 x 400 square: column j shows element
// 1 + trunc((j + 0.5) * 5.12), every 5th or 6th.
TEST_F(Offscreen, LargeImageIsThinnedToItsPixelRectangle) {
  constexpr int n = 2048;
  constexpr int period = 241;  // columns (and rows) coded modulo a prime
  std::vector<std::int32_t> by_column(static_cast<std::size_t>(n) * n), by_row(by_column.size());
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      by_column[static_cast<std::size_t>(j) * n + static_cast<std::size_t>(i)] = 9 + i % period;
      by_row[static_cast<std::size_t>(j) * n + static_cast<std::size_t>(i)] = 9 + j % period;
    }
  }
  std::map<Rgb, int> index_of;
  for (int k = 9; k <= 255; ++k) index_of[image_colour(k)] = k;

  // Corners: columns 50 and 449 (width 400); bottom row 707 - 100 = 607 and top
  // row 707 - 501 = 206 (height 607 - 206 - 1 = 400): rows 206 .. 605.
  for (const bool columns : {true, false}) {
    SCOPED_TRACE(columns ? "columns" : "rows");
    open(500, 707);
    int error = -9;
    TG_X11_CA(50.5f, 100.5f, 449.5f, 501.5f, n, n, 1, 1, n, n, columns ? by_column : by_row, error);
    ASSERT_EQ(error, 0);
    const Box shown = box_where([](Rgb p) { return p != kWhite; });
    EXPECT_EQ(shown.x0, 50);
    EXPECT_EQ(shown.x1, 449);
    EXPECT_EQ(shown.y0, 206);
    EXPECT_EQ(shown.y1, 605);
    std::vector<int> element;  // element shown (counted from 0, modulo period) per pixel column or image row
    for (int k = 0; k < 400; ++k) {
      const Rgb p = columns ? at(50 + k, 400) : at(200, 605 - k);  // image row k counts from the bottom
      ASSERT_TRUE(index_of.count(p)) << k;
      element.push_back(index_of[p] - 9);
    }
    // Anchors: 1 + trunc(0.5 * 5.12) = 3, 1 + trunc(1.5 * 5.12) = 8,
    // 1 + trunc(2.5 * 5.12) = 13, 1 + trunc(399.5 * 5.12) = 2046.
    EXPECT_EQ(element[0], 2);
    EXPECT_EQ(element[1], 7);
    EXPECT_EQ(element[2], 12);
    EXPECT_EQ(element[399], (2046 - 1) % period);
    for (int k = 0; k < 400; ++k) {
      EXPECT_EQ(element[static_cast<std::size_t>(k)], static_cast<int>((k + 0.5) * 5.12) % period) << k;
      if (k > 0) {
        const int step = (element[static_cast<std::size_t>(k)] - element[static_cast<std::size_t>(k) - 1] + period) % period;
        EXPECT_TRUE(step == 5 || step == 6) << k;
      }
    }
  }
}

TEST_F(Offscreen, SmallImageIsReplicatedFromItsFirstElement) {
  // A 4 x 3 array, region from element (2, 2) of 3 x 2 elements, shown in 9 x 4
  // pixels: columns 100 .. 108, rows 300 .. 303. Array row 2 is the bottom.
  std::vector<std::int32_t> a(12);
  for (int j = 1; j <= 3; ++j) {
    for (int i = 1; i <= 4; ++i) a[static_cast<std::size_t>((j - 1) * 4 + (i - 1))] = 10 * j + i;
  }
  int error = -9;
  TG_X11_CA(100.5f, 402.25f, 108.5f, 407.25f, 4, 3, 2, 2, 3, 2, a, error);
  ASSERT_EQ(error, 0);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 9; ++c) {
      const int i = 2 + c / 3, j = 2 + (3 - r) / 2;
      EXPECT_EQ(at(100 + c, 300 + r), image_colour(10 * j + i)) << c << "," << r;
    }
  }
  EXPECT_EQ(ink().count, 36);
}

TEST_F(Offscreen, IntegerImageTakesTheLowByteOfEachIndex) {
  const std::vector<std::int32_t> a = {256 + 5, 512 + 2};
  int error = -9;
  TG_X11_CA(100.5f, 402.25f, 101.5f, 405.25f, 2, 1, 1, 1, 2, 1, a, error);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(at(100, 302), kYellow);
  EXPECT_EQ(at(101, 303), kRed);
}

TEST_F(Offscreen, ImagesAreClipped) {
  int error = -9;
  TG_X11_CLIP(true, 100.5f, 300.25f, 120.5f, 500.25f, error);
  const std::vector<std::int32_t> a = {4};
  TG_X11_CA(50.5f, 350.25f, 200.5f, 450.25f, 1, 1, 1, 1, 1, 1, a, error);
  ASSERT_EQ(error, 0);
  const Box blue = box_of(kBlue);
  EXPECT_EQ(blue.x0, 100);
  EXPECT_EQ(blue.x1, 119);
  EXPECT_EQ(blue.count, 20L * blue.height());
}

struct LevelCase {
  float value, min, max;
  int index;
};

TEST_F(Offscreen, RealImageValuesMapOntoTheImageIndices) {
  // 247 image indices, 9 .. 255: index = trunc((v - min) * 247 / range + 0.5) + 9.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<LevelCase> cases = {
      {0.0f, 0.0f, 1.0f, 9},    {1.0f, 0.0f, 1.0f, 255},  {0.5f, 0.0f, 1.0f, 133},  {0.25f, 0.0f, 1.0f, 71},
      {-3.0f, 0.0f, 1.0f, 9},   {2.0f, 0.0f, 10.0f, 58},  {5.25f, 5.0f, 5.0f, 71},  {nan, 0.0f, 1.0f, 9},
      {inf, 0.0f, 1.0f, 255},   {-inf, 0.0f, 1.0f, 9},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " in " + std::to_string(c.min) + ".." + std::to_string(c.max));
    const std::vector<float> data = {c.value};
    int error = -9;
    TG_X11_RMCA(false, 100.5f, 402.25f, 100.5f, 404.25f, 1, 1, 1, 1, 1, 1, data, {}, c.min, c.max, 6, error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(at(100, 303), image_colour(c.index));
  }
}

TEST_F(Offscreen, MaskedElementsShowTheMaskedColour) {
  // 2 x 2 elements in 2 x 2 pixels: columns 100, 101; rows 302 and 303 (305 - 302 - 1 = 2).
  const std::vector<float> data = {0.0f, 0.5f, 1.0f, 0.25f};
  const std::vector<std::uint8_t> mask = {0, 1, 0, 7};
  int error = -9;
  TG_X11_RMCA(true, 100.5f, 402.25f, 101.5f, 405.25f, 2, 2, 1, 1, 2, 2, data, mask, 0.0f, 1.0f, 6, error);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(at(100, 303), image_colour(9));    // element (1, 1), bottom left
  EXPECT_EQ(at(101, 303), kMagenta);           // (2, 1) masked
  EXPECT_EQ(at(100, 302), image_colour(255));  // (1, 2)
  EXPECT_EQ(at(101, 302), kMagenta);           // (2, 2) masked

  // Masking off: the mask is not looked at.
  TG_X11_RMCA(false, 100.5f, 402.25f, 101.5f, 405.25f, 2, 2, 1, 1, 2, 2, data, mask, 0.0f, 1.0f, 6, error);
  EXPECT_EQ(at(101, 303), image_colour(133));
}

TEST_F(Offscreen, ImageRectanglesBelowOnePixel) {
  // Right corner left of the left one: width 100 - 200 + 1 < 1.
  const std::vector<std::int32_t> indices = {4};
  const std::vector<float> data = {1.0f};
  int error = -9;
  {
    ConsoleCapture console;
    TG_X11_CA(200.5f, 300.25f, 100.5f, 400.25f, 1, 1, 1, 1, 1, 1, indices, error);
    EXPECT_EQ(error, 1);
    EXPECT_NE(console.text().find("ERROR: Failed to create the image"), std::string::npos);
  }
  EXPECT_TRUE(ink().empty());
  // The real image is drawn one pixel wide (and one high) instead.
  TG_X11_RMCA(false, 200.5f, 300.25f, 100.5f, 300.25f, 1, 1, 1, 1, 1, 1, data, {}, 0.0f, 1.0f, 6, error);
  EXPECT_EQ(error, 0);
  const Box shown = ink();
  EXPECT_EQ(shown.count, 1);
  EXPECT_EQ(shown.x0, 200);
  EXPECT_EQ(shown.y0, 707 - 300);
}

TEST_F(Offscreen, ImageRegionsOutsideTheArrayAreRefused) {
  struct Case {
    const char* name;
    int xdim, ydim, xstrelm, ystrelm, xnumelm, ynumelm;
    std::size_t size;
    std::size_t mask_size;
  };
  const std::vector<Case> cases = {
      {"columns beyond XDIM", 4, 4, 3, 1, 3, 1, 16, 16}, {"rows beyond YDIM", 4, 4, 1, 4, 1, 2, 16, 16},
      {"start 0", 4, 4, 0, 1, 2, 2, 16, 16},             {"no elements", 4, 4, 1, 1, 0, 2, 16, 16},
      {"array too short", 4, 4, 1, 1, 4, 4, 15, 16},     {"mask too short", 4, 4, 1, 1, 4, 4, 16, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> data(c.size, 0.5f);
    const std::vector<std::uint8_t> mask(c.mask_size, 0);
    int error = -9;
    ConsoleCapture console;
    TG_X11_RMCA(true, 100.5f, 300.25f, 200.5f, 400.25f, c.xdim, c.ydim, c.xstrelm, c.ystrelm, c.xnumelm,
                c.ynumelm, data, mask, 0.0f, 1.0f, 6, error);
    EXPECT_EQ(error, 3);
    EXPECT_NE(console.text().find("ERROR: Image region outside its array"), std::string::npos);
  }
  EXPECT_TRUE(ink().empty());
}

TEST_F(Offscreen, EachUpdateWritesTheNextPngFile) {
  fill_rect(10, 10, 60, 40, 4);
  TG_X11_UPDATE();
  const std::string first = dir.file("pages/page_00001.png");
  EXPECT_EQ(tg_x11_last_png(), first);
  fill_rect(100, 100, 150, 140, 2);
  ASSERT_TRUE(tg_x11_set_png_name("sinogram_pass_01.png"));
  TG_X11_UPDATE();
  EXPECT_EQ(tg_x11_last_png(), dir.file("pages/sinogram_pass_01.png"));
  TG_X11_UPDATE();  // the name served one update; numbering goes on
  EXPECT_EQ(tg_x11_last_png(), dir.file("pages/page_00003.png"));

  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("pages"))) {
    files.insert(entry.path().filename().string());
  }
  EXPECT_EQ(files, (std::set<std::string>{"page_00001.png", "sinogram_pass_01.png", "page_00003.png"}));

  // The first file holds the page as it was then, pixel for pixel.
  const test::PngImage png = test::read_png(first);
  ASSERT_TRUE(png.ok());
  EXPECT_EQ(png.width, 500);
  EXPECT_EQ(png.height, 707);
  EXPECT_EQ(png.at(20, 20), kBlue);
  EXPECT_EQ(png.at(120, 120), kWhite);
  const test::PngImage last = test::read_png(dir.file("pages/page_00003.png"));
  ASSERT_TRUE(last.ok());
  long differ = 0;
  for (int y = 0; y < 707; ++y) {
    for (int x = 0; x < 500; ++x) differ += last.at(x, y) != at(x, y);
  }
  EXPECT_EQ(differ, 0);
}

TEST_F(Offscreen, BadPageNamesAreRefused) {
  for (const std::string_view name : {std::string_view(""), std::string_view("a/b.png")}) {
    ConsoleCapture console;
    EXPECT_FALSE(tg_x11_set_png_name(name));
    EXPECT_NE(console.text().find("ERROR: Bad name for a graphics page file"), std::string::npos);
  }
  TG_X11_UPDATE();
  EXPECT_EQ(tg_x11_last_png(), dir.file("pages/page_00001.png"));
}

TEST_F(Offscreen, FolderIsCreatedAtOpeningOrTheOpeningFails) {
  TG_X11_CLOSE();
  const std::string nested = dir.file("a/b/c");
  tg_x11_set_png_folder(nested);
  int error = -9;
  TG_X11_OPEN(1, 108, 210, 500, 707, error);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(std::filesystem::is_directory(nested));
  TG_X11_CLOSE();

  test::write_file(dir.file("plain"), "not a folder");
  tg_x11_set_png_folder(dir.file("plain/pages"));
  ConsoleCapture console;
  TG_X11_OPEN(1, 108, 210, 500, 707, error);
  EXPECT_EQ(error, 1);
  EXPECT_NE(console.text().find("ERROR: Cannot create the folder for the graphics pages: " + dir.file("plain/pages")),
            std::string::npos);
  EXPECT_EQ(tg_x11_page(), nullptr);
}

TEST_F(Offscreen, FailedWriteIsReported) {
  std::filesystem::remove_all(dir.file("pages"));
  ConsoleCapture console;
  TG_X11_UPDATE();
  EXPECT_NE(console.text().find("ERROR: Failed to write the graphics page to " + dir.file("pages/page_00001.png")),
            std::string::npos);
  EXPECT_EQ(tg_x11_last_png(), "");
}

TEST_F(Offscreen, InteractiveRoutinesNeedAWindow) {
  int error = -9, type = 0, button = 0;
  float x = 0, y = 0;
  std::string text;
  ConsoleCapture console;
  TG_X11_EVENT(TG_X11_WANT_KEY, "?", type, x, y, button, text, error);
  EXPECT_EQ(error, 1);
  TG_X11_COORDINATE(x, y, button, error);
  EXPECT_EQ(error, 1);
  EXPECT_NE(console.text().find("ERROR: Interactive input needs a window"), std::string::npos);
  int width = 0, height = 0;
  TG_X11_INQ_SIZE(width, height);
  EXPECT_EQ(width, 500);
  EXPECT_EQ(height, 707);
  TG_X11_RUBBERBAND(3, 0.1f, 0.1f, error);
  EXPECT_EQ(error, 3);
  TG_X11_RUBBERBAND(1, 0.1f, 0.1f, error);
  EXPECT_EQ(error, 0);
}

}  // namespace
}  // namespace zef
