// One small page of each primitive drawn through the core onto a PostScript
// workstation: the file is compared whole with its golden copy, must run
// through Ghostscript without an error, and its rendering must show what was
// drawn. Set ZEF_UPDATE_GOLDEN=1 to rewrite the golden files after a
// deliberate change (the comparison is then skipped, and the test says so).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numeric>

#include "tg/ps/ps_support.hpp"

namespace zef {
namespace {

namespace fs = std::filesystem;
using test::Page;
using test::Rgb8;

// at_world and inked turn page units into pixels with resolution / 720, so 144 gives 0.2 pixel per
// unit; every expected pixel position in the checks below depends on this value.
constexpr int resolution = 144;  // pixels per inch: a page unit is 1/5 pixel

// Checks compare rendered pixels with == against these exact values, so each sampled point has to
// lie well inside a drawn shape, not on its edge.
const Rgb8 white{255, 255, 255};
const Rgb8 black{0, 0, 0};
const Rgb8 red{255, 0, 0};
const Rgb8 green{0, 255, 0};
const Rgb8 blue{0, 0, 255};
const Rgb8 yellow{255, 255, 0};
const Rgb8 magenta{255, 0, 255};

// The library's fixed colours before any window opened: 41 black, 42 white,
// 43 red, 44 green, 45 blue, 46 magenta, 47 cyan, 48 yellow.
constexpr std::int32_t c_black = 41, c_red = 43, c_green = 44, c_blue = 45, c_magenta = 46, c_yellow = 48;

// The pixel under world point (wx, wy) with the data window (0, 0)..(10, 10)
// over the whole page: page units 180 + 556.56 wx, 230 + 787.1 wy in portrait;
// landscape swaps the scales and turns the page (device x = 5871 - page y).
Rgb8 at_world(const Page& page, double wx, double wy, bool landscape = false) {
  // Portrait: world (5, 2) asks at_page for page point (180 + 2782.8, 230 + 1574.2) = (2962.8,
  // 1804.2), handing it the resolution for the pixel lookup.
  if (!landscape) return page.at_page(180.0 + 556.56 * wx, 230.0 + 787.1 * wy, resolution);
  // Landscape: the viewport is 1 by 0.707107, so x takes the 787.1 scale and y the 556.56 one;
  // world (2, 2) gives px 1754.2 and py 1343.12, and the turned page point is (4527.88, 1754.2).
  const double px = 180.0 + 787.1 * wx;
  const double py = 230.0 + 556.56 * wy;
  return page.at_page(5871.0 - py, px, resolution);
}

// Pixels that are not white in the world rectangle (x1, y1)..(x2, y2).
int inked(const Page& page, double x1, double y1, double x2, double y2) {
  // Unlike at_world, only the portrait mapping is used, so inked suits only portrait pages.
  const double s = resolution / 720.0;
  // Column bounds truncate toward zero: world x 1.0 gives (180 + 556.56) * 0.2 = 147.3, column
  // 147.
  const int c1 = static_cast<int>((180.0 + 556.56 * x1) * s);
  const int c2 = static_cast<int>((180.0 + 556.56 * x2) * s);
  // Image rows count down from the top while page y counts up, so the upper world edge y2 gives
  // the smaller row r1 and y1 the larger r2.
  const int r1 = page.height - 1 - static_cast<int>((230.0 + 787.1 * y2) * s);
  const int r2 = page.height - 1 - static_cast<int>((230.0 + 787.1 * y1) * s);
  // Both bounds are inclusive, and any colour other than pure white counts as ink.
  int n = 0;
  for (int r = r1; r <= r2; ++r)
    for (int c = c1; c <= c2; ++c)
      if (!(page.at(c, r) == white)) ++n;
  return n;
}

// One golden page: device_type goes to open_workstation, draw runs after the data window and
// viewport are set and before the page is ended, pages is how many pages the rendering must have,
// and check inspects them.
struct PageCase {
  const char* name;
  std::int32_t device_type;
  std::function<void(Status&)> draw;
  std::size_t pages;
  std::function<void(const std::vector<Page>&)> check;
};

// Googletest calls this to print the parameter in test output, so only the case name is shown
// instead of the struct's raw bytes.
void PrintTo(const PageCase& c, std::ostream* out) { *out << c.name; }

class GoldenPage : public test::PsTest, public testing::WithParamInterface<PageCase> {};

TEST_P(GoldenPage, MatchesGoldenRunsAndShowsWhatWasDrawn) {
  const PageCase& c = GetParam();
  open_workstation(c.device_type);
  // at_world and inked assume this 0..10 data window.
  TG_DATAWINDOW(0.0f, 0.0f, 10.0f, 10.0f, status);
  // Device types 22 and 24 are the landscape PostScript types; the viewport then swaps its sides
  // so it covers the turned page.
  const bool landscape = c.device_type == 22 || c.device_type == 24;
  TG_VIEWPORT(0.0f, 0.0f, landscape ? 1.0f : 0.707107f, landscape ? 0.707107f : 1.0f, status);
  c.draw(status);
  TG_UPDATE(2, 0, status);  // ends the page
  // Asserted before closing, so a drawing error stops the case with st_position in the message
  // instead of going on to render a broken file.
  ASSERT_EQ(status, STATUS_GOOD) << st_position();
  TG_CLOSE_WK(2, status);
  // The PostScript text of the page; it is compared with the golden copy only after the rendering
  // checks.
  const std::string text = finish();

  // Renders the file identified by the fixture's name at the resolution the pixel helpers assume.
  const test::Rendering r = test::render(name, resolution);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // Any output at all fails the case, not only a non-zero exit.
  EXPECT_EQ(r.output, "");
  // Asserted so that check can index p[0] and, for two_pages, p[1] without reading past the end.
  ASSERT_EQ(r.pages.size(), c.pages);
  c.check(r.pages);

  const fs::path golden = fs::path(ZEF_TEST_GOLDEN) / (std::string(c.name) + ".ps");
  // Any value, even an empty one, selects updating, since only the presence of the variable is
  // tested.
  if (std::getenv("ZEF_UPDATE_GOLDEN") != nullptr) {
    test::write_file(golden.string(), text);
    // GTEST_SKIP returns from the test body, so the comparison below is not reached in that run.
    GTEST_SKIP() << "ZEF_UPDATE_GOLDEN is set: rewrote " << golden << " without comparing";
  }
  // Byte-for-byte comparison of the whole file.
  EXPECT_EQ(text, test::read_file(golden.string())) << "golden file " << golden;
}

// The vectors are taken by value so brace lists can be passed directly; the count comes from x,
// and y must have the same length.
void polyline(std::vector<float> x, std::vector<float> y, Status& s) {
  TG_POLYLINE(static_cast<std::int32_t>(x.size()), x, y, s);
}

void fill(std::vector<float> x, std::vector<float> y, Status& s) {
  TG_FILLAREA(static_cast<std::int32_t>(x.size()), x, y, s);
}

INSTANTIATE_TEST_SUITE_P(
    Primitives, GoldenPage,
    testing::Values(
        PageCase{"polylines", 21,
                 [](Status& s) {
                   TG_LINECOLOUR(c_red, s);
                   TG_LINEWIDTH(3.0f, s);
                   // Horizontal line at y 2 from x 1 to 9; the check samples its middle (5, 2).
                   polyline({1, 9}, {2, 2}, s);                 // hl
                   polyline({2, 2}, {3, 8}, s);                 // vl
                   // Four points ending at the first close the triangle (3, 4), (5, 7), (7, 4);
                   // only its outline is drawn, so its inside at (5, 5) stays white.
                   polyline({3, 5, 7, 3}, {4, 7, 4, 4}, s);     // cl
                   TG_LINECOLOUR(c_blue, s);
                   TG_LINESTYLE(2, s);
                   // The blue line runs from (1, 9) down to (5, 8.5) and back up, inside the
                   // 8.4..9.1 band counted below.
                   polyline({1, 5, 9}, {9, 8.5f, 9}, s);        // dashed pl
                 },
                 1,
                 [](const std::vector<Page>& p) {
                   EXPECT_EQ(at_world(p[0], 5.0, 2.0), red);
                   EXPECT_EQ(at_world(p[0], 2.0, 5.0), red);
                   EXPECT_EQ(at_world(p[0], 5.0, 4.0), red);  // base of the triangle
                   EXPECT_EQ(at_world(p[0], 5.0, 5.0), white);
                   // 0.2 world units above the line is about 157 page units, 31 pixels, so the red
                   // line must be thinner than that.
                   EXPECT_EQ(at_world(p[0], 5.0, 2.2), white);
                   EXPECT_GT(inked(p[0], 1.0, 8.4, 9.0, 9.1), 100);
                   // Nothing above the dashed line, so it is drawn neither too high nor too wide.
                   EXPECT_EQ(inked(p[0], 1.0, 9.3, 9.0, 9.9), 0);
                 }},
        PageCase{"markers", 21,
                 [](Status& s) {
                   TG_MARKERCOLOUR(c_blue, s);
                   TG_MARKERSCALE(3.0f, s);
                   // Types 1 to 5 land at x 1.5, 3, 4.5, 6 and 7.5, one marker each, all at y 5.
                   for (std::int32_t type = 1; type <= 5; ++type) {
                     TG_MARKERTYPE(type, s);
                     const float x[] = {1.5f * static_cast<float>(type)};
                     const float y[] = {5.0f};
                     TG_POLYMARKER(1, x, y, s);
                   }
                 },
                 1,
                 [](const std::vector<Page>& p) {
                   // Half-size 3/150 of 7871 units: 157 units, 0.28 world units across.
                   EXPECT_EQ(at_world(p[0], 1.5, 5.0), blue);  // dot
                   EXPECT_EQ(at_world(p[0], 3.0, 5.0), blue);  // plus
                   // 0.2 to the right is 0.2 * 556.56 = 111 units, inside the 157-unit half-size,
                   // so it hits the horizontal arm; 5.15 and 4.85 are 0.15 * 787.1 = 118 units
                   // off, on the vertical arm.
                   EXPECT_EQ(at_world(p[0], 3.2, 5.0), blue);
                   EXPECT_EQ(at_world(p[0], 3.0, 5.15), blue);
                   EXPECT_EQ(at_world(p[0], 3.0, 4.85), blue);
                   // A diagonal offset lies between the plus's arms and must stay white.
                   EXPECT_EQ(at_world(p[0], 3.2, 5.15), white);
                   EXPECT_EQ(at_world(p[0], 4.5, 5.0), blue);  // star
                   // The circle's centre is empty while the ring around it, in the box counted
                   // next, has ink.
                   EXPECT_EQ(at_world(p[0], 6.0, 5.0), white);  // circle: empty centre
                   EXPECT_GT(inked(p[0], 5.6, 4.7, 6.4, 5.3), 50);
                   EXPECT_EQ(at_world(p[0], 7.5, 5.0), blue);  // cross
                   // The cross's arms are diagonal, so a point straight to the right of its centre
                   // stays white.
                   EXPECT_EQ(at_world(p[0], 7.7, 5.0), white);
                   // No marker reaches y 6, so the whole upper part of the page stays empty.
                   EXPECT_EQ(inked(p[0], 0.5, 6.0, 9.5, 9.5), 0);
                 }},
        PageCase{"fill_areas", 21,
                 [](Status& s) {
                   TG_FILLCOLOUR(c_green, s);
                   // Rectangle x 1..5, y 1..4; (1.05, 1.05) samples just inside its corner and
                   // (5.1, 2.5) just outside its right side.
                   fill({1, 5, 5, 1}, {1, 1, 4, 4}, s);
                   TG_FILLCOLOUR(c_magenta, s);
                   fill({6, 9, 7.5f}, {6, 6, 9}, s);
                 },
                 1,
                 [](const std::vector<Page>& p) {
                   EXPECT_EQ(at_world(p[0], 3.0, 2.5), green);
                   EXPECT_EQ(at_world(p[0], 1.05, 1.05), green);
                   EXPECT_EQ(at_world(p[0], 5.1, 2.5), white);
                   EXPECT_EQ(at_world(p[0], 7.5, 7.0), magenta);
                   // At y 8.5 the triangle's left edge is at x = 6 + 1.5 * 2.5 / 3 = 7.25, so x
                   // 6.2 is outside it.
                   EXPECT_EQ(at_world(p[0], 6.2, 8.5), white);
                 }},
        PageCase{"texts", 21,
                 [](Status& s) {
                   TG_TEXTCOLOUR(c_black, s);
                   TG_TEXTHEIGHT(0.3f, s);
                   // Alignment (0, 0) puts the text right of its point, (3, 0) left of it and (2,
                   // 3) centres it both ways, as the checks below require.
                   TG_TEXTALIGNMENT(0, 0, s);
                   // This text and the next hold parentheses and a backslash, which are special
                   // inside PostScript strings, so the golden file pins how they are written and
                   // Ghostscript has to accept them.
                   TG_TEXT(5.0f, 8.0f, "Left (0)", s);
                   TG_TEXTALIGNMENT(3, 0, s);
                   TG_TEXT(5.0f, 6.0f, "Right \\ 3", s);
                   TG_TEXTALIGNMENT(2, 3, s);
                   TG_TEXTFONT(2, s);
                   TG_TEXT(5.0f, 4.0f, "Centred", s);
                   // Font and alignment are set back before the turned text so only the angle
                   // differs for it.
                   TG_TEXTFONT(1, s);
                   TG_TEXTALIGNMENT(0, 0, s);
                   TG_TEXTANGLE(90.0f, s);
                   TG_TEXT(1.0f, 1.0f, "Upwards", s);
                 },
                 1,
                 [](const std::vector<Page>& p) {
                   // Left alignment: text to the right of its point; right alignment: to the left.
                   EXPECT_GT(inked(p[0], 5.05, 8.0, 8.0, 8.2), 50);
                   // The band left of the left-aligned point, x 2 to 4.95, must be empty.
                   EXPECT_EQ(inked(p[0], 2.0, 8.0, 4.95, 8.3), 0);
                   EXPECT_GT(inked(p[0], 2.0, 6.0, 4.95, 6.2), 50);
                   EXPECT_EQ(inked(p[0], 5.05, 6.0, 8.0, 6.3), 0);
                   // Centred both ways: ink on all four sides of the point.
                   EXPECT_GT(inked(p[0], 3.5, 4.0, 4.9, 4.1), 10);
                   EXPECT_GT(inked(p[0], 5.1, 4.0, 6.5, 4.1), 10);
                   EXPECT_GT(inked(p[0], 3.5, 3.9, 6.5, 4.0), 10);
                   // Turned by 90 degrees: above the point, to its left.
                   EXPECT_GT(inked(p[0], 0.6, 1.1, 0.99, 3.0), 50);
                   EXPECT_EQ(inked(p[0], 1.1, 1.1, 3.0, 3.0), 0);
                   // The band below the point stays empty.
                   EXPECT_EQ(inked(p[0], 0.1, 0.1, 4.0, 0.9), 0);
                 }},
        PageCase{"cell_array", 21,
                 [](Status& s) {
                   // Corners red (1, 1), green (4, 1), blue (1, 3), yellow (4, 3); image ramp inside.
                   std::vector<std::int32_t> a(12);
                   // Twelve colour indices 100..111 for the inner cells; the array runs row by
                   // row, four per row, so a[0], a[3], a[8] and a[11] are the corners.
                   std::iota(a.begin(), a.end(), 100);
                   a[0] = c_red;
                   a[3] = c_green;
                   a[8] = c_blue;
                   a[11] = c_yellow;
                   // The 4 x 3 array fills the world rectangle (2, 2)..(6, 5), one world unit per
                   // cell, with row 1 at the bottom, as the red corner at (2.1, 2.1) shows.
                   TG_CELLARRAY(2.0f, 2.0f, 6.0f, 5.0f, 4, 3, 1, 1, 4, 3, a, s);
                 },
                 1,
                 [](const std::vector<Page>& p) {
                   EXPECT_EQ(at_world(p[0], 2.1, 2.1), red);
                   EXPECT_EQ(at_world(p[0], 5.9, 2.1), green);
                   EXPECT_EQ(at_world(p[0], 2.1, 4.9), blue);
                   EXPECT_EQ(at_world(p[0], 5.9, 4.9), yellow);
                   // Points 0.1 outside each side of the rectangle stay white.
                   EXPECT_EQ(at_world(p[0], 1.9, 3.0), white);
                   EXPECT_EQ(at_world(p[0], 6.1, 3.0), white);
                   EXPECT_EQ(at_world(p[0], 4.0, 5.1), white);
                 }},
        PageCase{"masked_cell_array", 21,
                 [](Status& s) {
                   // 0 .. 5 from left to right, the top right element masked in magenta.
                   std::vector<float> data(18);
                   // Element i holds i % 6, so each of the three rows runs 0..5 from left to
                   // right.
                   for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i % 6);
                   std::vector<std::uint8_t> mask(18, 0);
                   // Element 17 is the last of the third row, the top right cell.
                   mask[17] = 1;
                   // The limits 0 and 5 match the data's range exactly; magenta is the colour
                   // shown for the masked cell.
                   TG_RMASKCELLARRAY(true, 2.0f, 2.0f, 8.0f, 5.0f, 6, 3, 1, 1, 6, 3, data, mask, 0.0f, 5.0f,
                                     c_magenta, s);
                 },
                 1,
                 [](const std::vector<Page>& p) {
                   // The first image colour is just above black, the last white (the top value).
                   const Rgb8 low = at_world(p[0], 2.1, 2.1);
                   // The lowest value maps to the first image colour, so a near-black is required,
                   // not pure black.
                   EXPECT_LT(low.r + low.g + low.b, 30) << low;
                   EXPECT_EQ(at_world(p[0], 7.9, 2.1), white);
                   EXPECT_EQ(at_world(p[0], 7.9, 4.9), magenta);
                   // The middle row's rightmost cell holds 5 and is not masked, so it is white.
                   EXPECT_EQ(at_world(p[0], 7.9, 3.5), white);
                 }},
        PageCase{"clear_after_cell_array", 21,
                 [](Status& s) {
                   const std::vector<std::int32_t> a(4, c_red);
                   // A 2 x 2 red cell array over (2, 2)..(6, 5), drawn and then cleared.
                   TG_CELLARRAY(2.0f, 2.0f, 6.0f, 5.0f, 2, 2, 1, 1, 2, 2, a, s);
                   // The clear must remove the cell array from the page without starting a new
                   // one, since this case expects a single page.
                   TG_CLEAR(s);
                   TG_FILLCOLOUR(c_blue, s);
                   fill({7, 8, 8, 7}, {7, 7, 8, 8}, s);
                 },
                 1,
                 [](const std::vector<Page>& p) {
                   // No ink anywhere around the cleared cell array.
                   EXPECT_EQ(inked(p[0], 1.5, 1.5, 6.5, 5.5), 0);
                   EXPECT_EQ(at_world(p[0], 7.5, 7.5), blue);
                 }},
        PageCase{"clip", 21,
                 [](Status& s) {
                   TG_CLIPWINDOW(2.0f, 2.0f, 6.0f, 6.0f, s);
                   // Clipped to (2, 2)..(6, 6), the red square over 1..9 shows only inside that
                   // window.
                   TG_CLIP(true, s);
                   TG_FILLCOLOUR(c_red, s);
                   fill({1, 9, 9, 1}, {1, 1, 9, 9}, s);
                   // With clipping off, the green strip at y 9.2..9.6, outside the clip window,
                   // has to appear.
                   TG_CLIP(false, s);
                   TG_FILLCOLOUR(c_green, s);
                   fill({1, 9, 9, 1}, {9.2f, 9.2f, 9.6f, 9.6f}, s);
                 },
                 1,
                 [](const std::vector<Page>& p) {
                   EXPECT_EQ(at_world(p[0], 4.0, 4.0), red);
                   // Just inside the clip window's upper left corner.
                   EXPECT_EQ(at_world(p[0], 2.05, 5.95), red);
                   EXPECT_EQ(at_world(p[0], 1.5, 4.0), white);
                   EXPECT_EQ(at_world(p[0], 6.5, 4.0), white);
                   EXPECT_EQ(at_world(p[0], 4.0, 8.0), white);
                   EXPECT_EQ(at_world(p[0], 5.0, 9.4), green);
                 }},
        PageCase{"grey_page", 23,
                 [](Status& s) {
                   // Device type 23 is the grey PostScript type, so these colours reach the page
                   // as grey levels.
                   TG_FILLCOLOUR(c_red, s);
                   fill({1, 5, 5, 1}, {1, 1, 4, 4}, s);
                   const std::vector<std::int32_t> a = {c_green, c_blue};
                   // Two cells over x 6..9: green on 6..7.5 and blue on 7.5..9, sampled at 6.5 and
                   // 8.5.
                   TG_CELLARRAY(6.0f, 6.0f, 9.0f, 9.0f, 2, 1, 1, 1, 2, 1, a, s);
                 },
                 1,
                 [](const std::vector<Page>& p) {
                   // Grey levels 0.5 (red), 0.39 (green), 0.11 (blue).
                   const Rgb8 fill = at_world(p[0], 3.0, 2.5);
                   // 0.5 * 255 = 127.5, so 128 within one.
                   EXPECT_NEAR(fill.r, 128, 1);
                   EXPECT_EQ(fill.r, fill.g);
                   EXPECT_EQ(fill.r, fill.b);
                   const Rgb8 left = at_world(p[0], 6.5, 7.5);
                   // 0.39 * 255 = 99.45.
                   EXPECT_NEAR(left.r, 99, 1);
                   EXPECT_EQ(left.r, left.b);
                   const Rgb8 right = at_world(p[0], 8.5, 7.5);
                   // 0.11 * 255 = 28.05.
                   EXPECT_NEAR(right.r, 28, 1);
                   EXPECT_EQ(right.r, right.g);
                 }},
        PageCase{"landscape", 22,
                 [](Status& s) {
                   TG_FILLCOLOUR(c_red, s);
                   // Device type 22 is landscape; the checks pass landscape = true so at_world
                   // turns the lookup with the page.
                   fill({1, 3, 3, 1}, {1, 1, 3, 3}, s);
                   TG_FILLCOLOUR(c_blue, s);
                   fill({8, 9, 9, 8}, {8, 8, 9, 9}, s);
                 },
                 1,
                 [](const std::vector<Page>& p) {
                   EXPECT_EQ(at_world(p[0], 2.0, 2.0, true), red);
                   EXPECT_EQ(at_world(p[0], 8.5, 8.5, true), blue);
                   // The page centre between the two squares stays white.
                   EXPECT_EQ(at_world(p[0], 5.0, 5.0, true), white);
                 }},
        PageCase{"two_pages", 21,
                 [](Status& s) {
                   TG_FILLCOLOUR(c_red, s);
                   fill({1, 3, 3, 1}, {1, 1, 3, 3}, s);
                   // Ends the first page inside draw; the test's own update ends the second,
                   // giving the two pages this case expects.
                   TG_UPDATE(2, 0, s);
                   TG_FILLCOLOUR(c_blue, s);
                   fill({6, 8, 8, 6}, {6, 6, 8, 8}, s);
                   TG_TEXTHEIGHT(0.3f, s);
                   TG_TEXT(1.0f, 5.0f, "Page two", s);
                 },
                 2,
                 [](const std::vector<Page>& p) {
                   EXPECT_EQ(at_world(p[0], 2.0, 2.0), red);
                   EXPECT_EQ(at_world(p[0], 7.0, 7.0), white);
                   // The second page starts blank: page one's red square is not carried over.
                   EXPECT_EQ(at_world(p[1], 2.0, 2.0), white);
                   EXPECT_EQ(at_world(p[1], 7.0, 7.0), blue);
                   // The text at (1, 5) leaves ink in the band to its right.
                   EXPECT_GT(inked(p[1], 1.0, 5.0, 4.0, 5.3), 50);
                 }}),
    [](const testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zef
