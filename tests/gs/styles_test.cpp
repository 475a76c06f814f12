// Style items: defaults, refusals that keep the stored value, the drawing
// family's attributes, the graphics colours and colour tables, and the
// graphics options of the command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gs/gs.hpp"
#include "gs/gs_state.hpp"
#include "io/platform.hpp"
#include "support/test_support.hpp"
#include "tg/core_fixture.hpp"
#include "tg/tg.hpp"
#include "tg/tg_state.hpp"

namespace zef {
namespace {

using test::ConsoleCapture;

// Formats with %g, six significant digits, so 1.0f prints as "1" and 0.1f as "0.1". The defaults
// strings below are written in this form and compared as exact text.
std::string g(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}
// T and F are the letters the defaults strings use for true and false.
std::string b(bool v) { return v ? "T" : "F"; }
std::string i(std::int32_t v) { return std::to_string(v); }
// Joins with single spaces and no leading or trailing one, so {"T", "2"} gives "T 2". An empty
// list gives an empty string.
std::string join(std::initializer_list<std::string> parts) {
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : " ") + p;
  return s;
}

// Each item's inquiry, as one line of text.
struct Item {
  // RefusedValuesKeepTheStoredItem matches this against Refusal::item, and the first test compares
  // it to skip MASKCOLOUR.
  const char* name;
  // Calls one or more GS_INQ_ routines with the given status and returns their outputs, formatted
  // and joined into one line.
  std::function<std::string(Status&)> inquire;
  // The exact text the inquiry must give right after GS_DEF_GRAPHICS.
  const char* defaults;
};

// Builds the table anew on each call, and the lambdas hold no state, so every test's copy behaves
// alike. Several entries gather more than one inquiry into a line, so one refusal can be checked
// against every value its setter might touch.
std::vector<Item> items() {
  return {
      {"BACKGROUND", [](Status& s) { bool f; std::int32_t c; GS_INQ_BACKGROUND(f, c, s); return join({b(f), i(c)}); },
       "T 2"},
      {"GPP", [](Status& s) { float a, c, d, e; GS_INQ_GPP(a, c, d, e, s); return join({g(a), g(c), g(d), g(e)}); },
       "0.1 0.392893 0.607107 0.9"},
      {"GRAPHLAYOUT",
       [](Status& s) { float a, c, d, e, f; GS_INQ_GRAPHLAYOUT(a, c, d, e, f, s); return join({g(a), g(c), g(d), g(e), g(f)}); },
       "0.015 0.015 0.05 0.05 0.05"},
      {"DDR", [](Status& s) { float a, c, d, e; GS_INQ_DDR(a, c, d, e, s); return join({g(a), g(c), g(d), g(e)}); },
       "0 0 1 1"},
      {"AUTODDR", [](Status& s) { bool a, c, d, e; GS_INQ_AUTODDR(a, c, d, e, s); return join({b(a), b(c), b(d), b(e)}); },
       "T T T T"},
      {"DDDR", [](Status& s) { float a, c, d, e; GS_INQ_DDDR(a, c, d, e, s); return join({g(a), g(c), g(d), g(e)}); },
       "0 0 1 1"},
      {"IDR", [](Status& s) { float a, c, d, e; GS_INQ_IDR(a, c, d, e, s); return join({g(a), g(c), g(d), g(e)}); },
       "0 0 1 1"},
      {"IASPECT", [](Status& s) { bool a; GS_INQ_IASPECT(a, s); return b(a); }, "T"},
      {"IMAGESCALE", [](Status& s) { std::int32_t m; float a, c; GS_INQ_IMAGESCALE(m, a, c, s); return join({i(m), g(a), g(c)}); },
       "0 0 1"},
      {"LUT", [](Status& s) { bool a; std::int32_t v; GS_INQ_LUT(a, v, s); return join({b(a), i(v)}); }, "T 0"},
      {"MASKCOLOUR", [](Status& s) { std::int32_t c; GS_INQ_MASKCOLOUR(c, s); return i(c); }, "3"},
      {"DATALOGLIN", [](Status& s) { bool a, c; GS_INQ_DATALOGLIN(a, c, s); return join({b(a), b(c)}); }, "T T"},
      {"AXESLOGLIN", [](Status& s) { bool a, c; GS_INQ_AXESLOGLIN(a, c, s); return join({b(a), b(c)}); }, "T T"},
      {"AXESSTYLE", [](Status& s) { std::int32_t a, c; GS_INQ_AXESSTYLE(a, c, s); return join({i(a), i(c)}); }, "0 0"},
      {"FRAMESTYLE", [](Status& s) { bool a, c, d, e; GS_INQ_FRAMESTYLE(a, c, d, e, s); return join({b(a), b(c), b(d), b(e)}); },
       "F T F T"},
      {"HAXESSTYLE",
       [](Status& s) {
         std::int32_t t, c, n;
         float w, ma, mi;
         GS_INQ_HAXESSTYLE(t, w, c, ma, mi, n, s);
         return join({i(t), g(w), i(c), g(ma), g(mi), i(n)});
       },
       "1 1 1 0.01 0.005 9"},
      {"VAXESSTYLE",
       [](Status& s) {
         std::int32_t t, c, n;
         float w, ma, mi;
         GS_INQ_VAXESSTYLE(t, w, c, ma, mi, n, s);
         return join({i(t), g(w), i(c), g(ma), g(mi), i(n)});
       },
       "1 1 1 0.01 0.005 9"},
      {"XLTICKS", [](Status& s) { bool a; float f, st; std::int32_t n; GS_INQ_XLTICKS(a, f, st, n, s); return join({b(a), g(f), g(st), i(n)}); },
       "T 0 1 10"},
      {"YLTICKS", [](Status& s) { bool a; float f, st; std::int32_t n; GS_INQ_YLTICKS(a, f, st, n, s); return join({b(a), g(f), g(st), i(n)}); },
       "T 0 1 10"},
      {"XAXISENUM",
       [](Status& s) {
         GsEnumStyle e;
         GS_INQ_XAXISENUM(e, s);
         // Ten fields, in the order the defaults string lists them; the 5 and 2 there are
         // max_chars and decimals.
         return join({b(e.on), i(e.font), i(e.colour), g(e.size), g(e.size_2), i(e.value), i(e.max_chars), i(e.decimals),
                      b(e.automatic_field), b(e.automatic_decimals)});
       },
       "T 1 1 1 1 0 5 2 T T"},
      {"YAXISENUM",
       [](Status& s) {
         GsEnumStyle e;
         GS_INQ_YAXISENUM(e, s);
         return join({b(e.on), i(e.font), i(e.colour), g(e.size), g(e.size_2), i(e.value), i(e.max_chars), i(e.decimals),
                      b(e.automatic_field), b(e.automatic_decimals)});
       },
       "T 1 1 1 1 0 5 2 T T"},
      {"TITLESTYLE",
       [](Status& s) { GsTextStyle t; GS_INQ_TITLESTYLE(t, s); return join({b(t.on), i(t.font), i(t.colour), g(t.size), g(t.size_2), i(t.value)}); },
       "T 1 1 1 1 0"},
      {"XLABELSTYLE",
       [](Status& s) { GsTextStyle t; GS_INQ_XLABELSTYLE(t, s); return join({b(t.on), i(t.font), i(t.colour), g(t.size), g(t.size_2), i(t.value)}); },
       "T 1 1 1 1 0"},
      {"YLABELSTYLE",
       [](Status& s) { GsTextStyle t; GS_INQ_YLABELSTYLE(t, s); return join({b(t.on), i(t.font), i(t.colour), g(t.size), g(t.size_2), i(t.value)}); },
       "T 1 1 1 1 0"},
      {"YLABELORIENTATION", [](Status& s) { std::int32_t o; GS_INQ_YLABELORIENTATION(o, s); return i(o); }, "1"},
      {"GRID", [](Status& s) { bool a, c, d, e; GS_INQ_GRID(a, c, d, e, s); return join({b(a), b(c), b(d), b(e)}); },
       "F F F F"},
      {"GRIDLINES",
       [](Status& s) {
         // Each grid inquiry gives a type, a width and a colour. The defaults read type 4 for both
         // coarse grids and type 3 for both fine ones.
         std::int32_t t1, c1, t2, c2, t3, c3, t4, c4;
         float w1, w2, w3, w4;
         GS_INQ_HCOARSEGRID(t1, w1, c1, s);
         GS_INQ_VCOARSEGRID(t2, w2, c2, s);
         GS_INQ_HFINEGRID(t3, w3, c3, s);
         GS_INQ_VFINEGRID(t4, w4, c4, s);
         return join({i(t1), g(w1), i(c1), i(t2), g(w2), i(c2), i(t3), g(w3), i(c3), i(t4), g(w4), i(c4)});
       },
       "4 1 1 4 1 1 3 1 1 3 1 1"},
      {"KEY",
       [](Status& s) {
         bool d, f;
         float a, c, e, h;
         GS_INQ_KEY(d, a, c, e, h, f, s);
         // Printed in the inquiry's own argument order, so the defaults show the drawn flag F
         // first and the final flag T last.
         return join({b(d), g(a), g(c), g(e), g(h), b(f)});
       },
       "F 0.1 0.05 0.607107 0.292893 T"},
      {"KEYSTYLE",
       [](Status& s) {
         GsKeyStyle k;
         GS_INQ_KEYSTYLE(k, s);
         // Eight values. The defaults show size_3 as 1, the field the KEYSTYLE refusal sets to 0.
         return join({i(k.font), i(k.colour), g(k.size), g(k.size_2), i(k.value_1), i(k.value_2), g(k.size_3), i(k.value_3)});
       },
       "1 1 1 1 0 1 1 1"},
      {"ERRORBARS", [](Status& s) { bool a, c; GS_INQ_ERRORBARS(a, c, s); return join({b(a), b(c)}); }, "T T"},
      {"CURVES 1, 2, 12, 13, 40",
       [](Status& s) {
         std::string text;
         // Five slots, with 1 and 40 at the ends. set_everything_else changes slots 1, 2 and 13,
         // and the refusals aim at slots 0 and 41, just outside these ends.
         for (std::int32_t slot : {1, 2, 12, 13, 40}) {
           bool l, m, e, closed;
           std::int32_t lt, lc, mode, mt, mc;
           float lw, ms;
           GS_INQ_CURVESTYLE(slot, l, m, e, s);
           GS_INQ_CURVELINE(slot, lt, lc, lw, closed, mode, s);
           GS_INQ_CURVEMARKERS(slot, mt, mc, ms, s);
           // Every slot adds its eleven values and "; ", the last slot too, so the defaults string
           // ends in "; ". In the defaults only the ninth value, the marker type, differs by slot:
           // 1, 2, 12, 1 and 4.
           text += join({b(l), b(m), b(e), i(lt), i(lc), g(lw), b(closed), i(mode), i(mt), i(mc), g(ms)}) + "; ";
         }
         return text;
       },
       "T T T 1 1 1 F 0 1 1 1; T T T 1 1 1 F 0 2 1 1; T T T 1 1 1 F 0 12 1 1; T T T 1 1 1 F 0 1 1 1; "
       "T T T 1 1 1 F 0 4 1 1; "},
      {"ATEXTSTYLE",
       [](Status& s) {
         GsAnnotationStyle a;
         std::int32_t texts, labels, arrows;
         // The counts of annotation texts, labels and arrows are gathered here too. They are the
         // last three zeros of the defaults.
         GS_INQ_ATEXTSTYLE(a, s);
         GS_INQ_ATEXT(texts, s);
         GS_INQ_ALABEL(labels, s);
         GS_INQ_ARROW(arrows, s);
         return join({b(a.on), g(a.x), g(a.y), i(a.font), i(a.colour), g(a.size), g(a.size_2), i(a.value), g(a.spacing),
                      i(texts), i(labels), i(arrows)});
       },
       "T 0.1 0.292893 1 1 1 1 0 1.8 0 0 0"},
      {"3D",
       [](Status& s) {
         std::int32_t a, c, d, e, f, h, k, l;
         float r;
         bool f1, f2;
         // Three inquiries make one line of eleven values, in the order the calls give them.
         GS_INQ_3DSTYLE(a, c, r, f1, f2, d, s);
         GS_INQ_3DSIMAGE(e, f, s);
         GS_INQ_3DAXES(h, k, l, s);
         return join({i(a), i(c), g(r), b(f1), b(f2), i(d), i(e), i(f), i(h), i(k), i(l)});
       },
       "0 5 1 T T 1 0 0 0 0 0"},
      {"WINDOWFORMAT PSFILE", [](Status& s) { std::int32_t f; bool p; GS_INQ_WINDOWFORMAT(f, s); GS_INQ_PSFILE(p, s); return join({i(f), b(p)}); },
       "0 F"},
  };
}

// Gives every item a value that is not its default.
void set_everything_else(Status& s) {
  // Each value differs from its item's default, which the EXPECT_NE loop of the first test checks
  // item by item. The calls go on after a refusal, and ABadStatusLeavesEveryItemAlone runs them
  // all under a bad status.
  GS_SET_BACKGROUND(false, 5, s);
  GS_SET_GPP(0.2f, 0.2f, 0.3f, 0.3f, s);
  GS_SET_GRAPHLAYOUT(1, 2, 3, 4, 5, s);
  GS_SET_DDR(-1, -1, 2, 2, s);
  GS_SET_AUTODDR(false, false, true, false, s);
  GS_SET_DDDR(-1, -1, 2, 2, s);
  GS_SET_IDR(-1, -1, 2, 2, s);
  GS_SET_IASPECT(false, s);
  GS_SET_IMAGESCALE(3, 1, 2, s);
  GS_SET_LUT(false, 4, s);
  GS_SET_DATALOGLIN(false, false, s);
  GS_SET_AXESLOGLIN(false, false, s);
  GS_SET_AXESSTYLE(1, 2, s);
  GS_SET_FRAMESTYLE(true, false, true, false, s);
  GS_SET_HAXESSTYLE(2, 2, 3, 0.1f, 0.2f, 4, s);
  GS_SET_VAXESSTYLE(3, 3, 4, 0.1f, 0.2f, 5, s);
  GS_SET_XLTICKS(false, 1, 2, 3, s);
  GS_SET_YLTICKS(false, 1, 2, 3, s);
  // Default-constructed styles with one or two fields changed are enough to differ from the
  // defaults. The other fields keep the struct's own initial values.
  GsEnumStyle e;
  e.on = false;
  e.decimals = 1;
  GS_SET_XAXISENUM(e, s);
  GS_SET_YAXISENUM(e, s);
  GsTextStyle t;
  t.size = 2.0f;
  GS_SET_TITLESTYLE(t, s);
  GS_SET_XLABELSTYLE(t, s);
  GS_SET_YLABELSTYLE(t, s);
  GS_SET_YLABELORIENTATION(0, s);
  GS_SET_GRID(true, true, true, true, s);
  GS_SET_HCOARSEGRID(1, 2, 3, s);
  GS_SET_VCOARSEGRID(1, 2, 3, s);
  GS_SET_HFINEGRID(1, 2, 3, s);
  GS_SET_VFINEGRID(1, 2, 3, s);
  GS_SET_KEY(true, 0, 0, 1, 1, false, s);
  GsKeyStyle k;
  k.size = 3.0f;
  GS_SET_KEYSTYLE(k, s);
  GS_SET_ERRORBARS(false, false, s);
  // Slots 1, 2 and 13 are each among those the CURVES item samples, so each of these three calls
  // shows in its text.
  GS_SET_CURVESTYLE(1, false, false, false, s);
  GS_SET_CURVELINE(2, 3, 4, 2.0f, true, 1, s);
  GS_SET_CURVEMARKERS(13, 5, 6, 2.0f, s);
  GsAnnotationStyle a;
  a.spacing = 3.0f;
  GS_SET_ATEXTSTYLE(a, s);
  GS_SET_3DSTYLE(1, 2, 3, false, false, 4, s);
  GS_SET_3DSIMAGE(1, 2, s);
  GS_SET_3DAXES(1, 2, 3, s);
  GS_SET_WINDOWFORMAT(1, s);
  GS_SET_PSFILE(true, s);
}

// StatusTest supplies the status variable the tests pass to every routine.
class Styles : public test::StatusTest {};

TEST_F(Styles, EveryInquiryReturnsItsDefaultAfterGsDefGraphics) {
  // Stops here if any setter refused, because a refused setting leaves its default in place. The
  // next loop would then fail for a reason other than the one it tests.
  set_everything_else(status);
  ASSERT_EQ(status, STATUS_GOOD);
  // The masked colour has no setting routine.
  for (const Item& item : items()) {
    if (std::string(item.name) == "MASKCOLOUR") continue;
    // This proves every item moved, so the equality after GS_DEF_GRAPHICS shows a reset and not
    // values that never changed.
    EXPECT_NE(item.inquire(status), item.defaults) << item.name;
  }
  GS_DEF_GRAPHICS(status);
  // Checks every item, MASKCOLOUR too, whose default 3 no setter can change.
  for (const Item& item : items()) EXPECT_EQ(item.inquire(status), item.defaults) << item.name;
  EXPECT_EQ(status, STATUS_GOOD);
}

// One setting that must be refused with the given status, while the item named in item keeps its
// default.
struct Refusal {
  const char* name;
  std::function<void(Status&)> set;
  Status status;
  const char* item;  // the item whose value must stay
};

TEST_F(Styles, RefusedValuesKeepTheStoredItem) {
  // Unordered bounds give 140013: GPP (0.1, 0.5, 0.6, 0.5) has equal second and fourth values, and
  // KEY's 0.5 exceeds its later 0.4. Choices out of range give 140017, as with AXESSTYLE 3 and
  // curve slots 0 and 41. Sizes and widths of zero or below give 140021.
  const std::vector<Refusal> refusals = {
      {"AXESSTYLE(3, 0)", [](Status& s) { GS_SET_AXESSTYLE(3, 0, s); }, 140017, "AXESSTYLE"},
      {"AXESSTYLE(0, -1)", [](Status& s) { GS_SET_AXESSTYLE(0, -1, s); }, 140017, "AXESSTYLE"},
      {"HAXESSTYLE width 0", [](Status& s) { GS_SET_HAXESSTYLE(1, 0.0f, 1, 0.01f, 0.005f, 9, s); }, 140021, "HAXESSTYLE"},
      {"VAXESSTYLE type 5", [](Status& s) { GS_SET_VAXESSTYLE(5, 1.0f, 1, 0.01f, 0.005f, 9, s); }, 140017, "VAXESSTYLE"},
      {"IMAGESCALE(1, 5, 2)", [](Status& s) { GS_SET_IMAGESCALE(1, 5.0f, 2.0f, s); }, 140013, "IMAGESCALE"},
      {"IMAGESCALE mode 5", [](Status& s) { GS_SET_IMAGESCALE(5, 0.0f, 1.0f, s); }, 140017, "IMAGESCALE"},
      {"IMAGESCALE mode -1", [](Status& s) { GS_SET_IMAGESCALE(-1, 0.0f, 1.0f, s); }, 140017, "IMAGESCALE"},
      {"GPP flat", [](Status& s) { GS_SET_GPP(0.1f, 0.5f, 0.6f, 0.5f, s); }, 140013, "GPP"},
      {"GPP reversed", [](Status& s) { GS_SET_GPP(0.6f, 0.1f, 0.1f, 0.5f, s); }, 140013, "GPP"},
      {"DDR", [](Status& s) { GS_SET_DDR(1, 0, 1, 1, s); }, 140013, "DDR"},
      {"DDDR", [](Status& s) { GS_SET_DDDR(0, 2, 1, 1, s); }, 140013, "DDDR"},
      {"KEY", [](Status& s) { GS_SET_KEY(true, 0.5f, 0, 0.4f, 1, true, s); }, 140013, "KEY"},
      {"XAXISENUM size 0", [](Status& s) { GsEnumStyle e; e.size = 0.0f; GS_SET_XAXISENUM(e, s); }, 140021, "XAXISENUM"},
      {"YAXISENUM no digits", [](Status& s) { GsEnumStyle e; e.max_chars = 0; e.decimals = -1; GS_SET_YAXISENUM(e, s); }, 140017, "YAXISENUM"},
      {"XAXISENUM decimals 5 of 5", [](Status& s) { GsEnumStyle e; e.decimals = 5; GS_SET_XAXISENUM(e, s); }, 140013, "XAXISENUM"},
      {"TITLESTYLE size -1", [](Status& s) { GsTextStyle t; t.size = -1.0f; GS_SET_TITLESTYLE(t, s); }, 140021, "TITLESTYLE"},
      {"YLABELSTYLE second size 0", [](Status& s) { GsTextStyle t; t.size_2 = 0.0f; GS_SET_YLABELSTYLE(t, s); }, 140021, "YLABELSTYLE"},
      {"KEYSTYLE size 0", [](Status& s) { GsKeyStyle k; k.size_3 = 0.0f; GS_SET_KEYSTYLE(k, s); }, 140021, "KEYSTYLE"},
      {"CURVESTYLE slot 41", [](Status& s) { GS_SET_CURVESTYLE(41, false, false, false, s); }, 140017, "CURVES 1, 2, 12, 13, 40"},
      {"CURVELINE slot 0", [](Status& s) { GS_SET_CURVELINE(0, 2, 2, 1.0f, false, 0, s); }, 140017, "CURVES 1, 2, 12, 13, 40"},
      {"CURVEMARKERS size 0", [](Status& s) { GS_SET_CURVEMARKERS(1, 2, 2, 0.0f, s); }, 140021, "CURVES 1, 2, 12, 13, 40"},
      {"ATEXTSTYLE size 0", [](Status& s) { GsAnnotationStyle a; a.size = 0.0f; GS_SET_ATEXTSTYLE(a, s); }, 140021, "ATEXTSTYLE"},
  };
  const std::vector<Item> all = items();
  for (const Refusal& r : refusals) {
    // Clears the previous refusal's code before the defaults are restored. With a bad status left
    // in place, the next setter would do nothing and its expected code would not appear, as
    // ABadStatusLeavesEveryItemAlone shows.
    ST_DEF_SYSTEM(status);
    GS_DEF_GRAPHICS(status);
    // The item is looked up by name, so a misspelt Refusal::item stops the test at the ASSERT
    // below rather than checking nothing.
    const auto item = std::find_if(all.begin(), all.end(), [&](const Item& it) { return std::string(it.name) == r.item; });
    ASSERT_NE(item, all.end()) << r.item;
    r.set(status);
    EXPECT_EQ(status, r.status) << r.name;
    // A separate good status is needed because status now holds the refusal code.
    Status fresh = STATUS_GOOD;
    EXPECT_EQ(item->inquire(fresh), item->defaults) << r.name;
  }
  // Accepted: mode 2 with MIN above MAX (MIN is checked against the data later).
  ST_DEF_SYSTEM(status);
  // Mode 2 takes 5 above 2, the same pair that mode 1 refused with 140013. The state is read
  // directly to show that MIN is stored as given.
  GS_SET_IMAGESCALE(2, 5.0f, 2.0f, status);
  EXPECT_EQ(status, STATUS_GOOD);
  EXPECT_EQ(gs_state().scale_mode, 2);
  EXPECT_EQ(gs_state().scale_min, 5.0f);
}

// The message prints the four values one per line under the argument names xminidr, yminidr,
// xmaxidr and ymaxidr. Here xmin 3 exceeds xmax 2, so the status is 140013, as for the other
// unordered ranges.
TEST_F(Styles, AnUnorderedImageDataRangeIsReportedValueByValue) {
  ConsoleCapture console;
  GS_SET_IDR(3.0f, 1.0f, 2.0f, 4.0f, status);
  EXPECT_EQ(console.text(), "GS_SET_IDR: Bad image data region\nxminidr = 3\nyminidr = 1\nxmaxidr = 2\nymaxidr = 4\n");
  EXPECT_EQ(status, 140013);
}

TEST_F(Styles, ABadStatusLeavesEveryItemAlone) {
  GS_DEF_GRAPHICS(status);
  // Every setter must leave its item untouched under this code and must not overwrite it with a
  // code of its own.
  status = 140005;
  set_everything_else(status);
  // Inquiries need a good status of their own, since status stays bad.
  Status fresh = STATUS_GOOD;
  for (const Item& item : items()) EXPECT_EQ(item.inquire(fresh), item.defaults) << item.name;
  EXPECT_EQ(status, 140005);
}

// The library with recording drivers and the graphics colours resolved
// against a window with device indices 1 .. 255 and image indices 9 .. 255.
class WithDrivers : public test::TgCoreTest {
 protected:
  // Graphics defaults are set before the colours, and the log is cleared last, so each test sees
  // only the driver calls it causes.
  void SetUp() override {
    TgCoreTest::SetUp();
    open_both();
    GS_DEF_GRAPHICS(status);
    GS_DEF_COLOURS(status);
    log.clear();
  }
  // Looks for one whole logged line, exactly matched, anywhere in the log.
  bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
};

// Colours 1 to 8 map to fixed device indices, with yellow and magenta trading places: colour 6
// gives 8 and colour 8 gives 6.
TEST_F(WithDrivers, GraphicsColoursResolveToTheFixedColoursOfTheWindow) {
  const std::int32_t expected[] = {1, 2, 3, 4, 5, 8, 7, 6};  // black, white, red, green, blue, yellow, cyan, magenta
  for (std::int32_t c = 1; c <= 8; ++c)
    EXPECT_EQ(gs_device_colour(c, status), expected[c - 1]) << "colour " << c;
  // Colour 13 shares black's index, and 14 and 15 share white's.
  EXPECT_EQ(gs_device_colour(13, status), 1);
  EXPECT_EQ(gs_device_colour(14, status), 2);
  EXPECT_EQ(gs_device_colour(15, status), 2);
  // Orange, grey, brown and violet: the nearest colour of the default table,
  // which lies among the image indices.
  for (std::int32_t c = 9; c <= 12; ++c) EXPECT_GE(gs_device_colour(c, status), 9) << "colour " << c;
  EXPECT_EQ(status, STATUS_GOOD);
  // 16 is refused with 0 and status 140017, which is why the status was checked good just before.
  EXPECT_EQ(gs_device_colour(16, status), 0);
  EXPECT_EQ(status, 140017);
}

// The default choice is table 2 with 247 levels, one per image index: 255 - 9 + 1 = 247.
TEST_F(WithDrivers, ColourTablesReachTheCoreAndTheWindow) {
  GS_DEF_LUTCHOICE(status);
  std::int32_t table = 0, levels = 0;
  GS_INQ_LUTCHOICE(table, levels, status);
  EXPECT_EQ(table, 2);
  EXPECT_EQ(levels, 247);
  GS_SET_LUTCHOICE(4, 200, status);
  GS_COLOURS(status);
  ASSERT_EQ(status, STATUS_GOOD);
  // The window receives its colour map for device indices 1 to 255, with the image part from 9 to
  // 255.
  EXPECT_TRUE(logged("window colour_map 1 255 9 255"));
  EXPECT_NEAR(tg_colour_state().table[9].red, 0.99497f, 1e-5);
  EXPECT_EQ(tg_colour_state().table[255].red, 0.0f);
  EXPECT_NEAR(window->last_colour_map[9].green, 0.99497f, 1e-5);
  // Table 0 computes nothing: the table of the last call stays.
  GS_SET_LUTCHOICE(0, 10, status);
  GS_COLOURS(status);
  EXPECT_NEAR(tg_colour_state().table[9].red, 0.99497f, 1e-5);
  // A table number outside 0 .. 11 keeps the choice.
  GS_SET_LUTCHOICE(12, 100, status);
  EXPECT_EQ(status, 140017);
  Status fresh = STATUS_GOOD;
  GS_INQ_LUTCHOICE(table, levels, fresh);
  // The refused 12 left the last accepted choice in place: table 0 with 10 levels.
  EXPECT_EQ(table, 0);
  EXPECT_EQ(levels, 10);
}

// The expected angles fit atan2(-up_x, up_y) in degrees: (-1, 0) gives 90, (1, 0) gives -90, (-1,
// 1) gives 45, and the zero vector gives 0.
TEST_F(WithDrivers, TextStyleTurnsTheUpVectorIntoAnAngle) {
  struct Case {
    float up_x, up_y;
    const char* degrees;
  };
  for (const Case& c : {Case{0, 1, "0"}, Case{-1, 0, "90"}, Case{1, 0, "-90"}, Case{0, 0, "0"}, Case{-1, 1, "45"}}) {
    log.clear();
    GS_TEXTSTYLE(2, 3, 0.05f, 0, 0, 0, 2, 6, c.up_x, c.up_y, status);
    ASSERT_EQ(status, STATUS_GOOD);
    EXPECT_TRUE(logged(std::string("ps text_angle ") + c.degrees)) << c.up_x << " " << c.up_y;
    EXPECT_TRUE(logged("window text_font 2"));
    EXPECT_TRUE(logged("window text_colour 3"));
    EXPECT_TRUE(logged("window text_alignment 2 6"));
  }
  ConsoleCapture console;
  // A zero height is refused with 140021, and the offending value is printed.
  GS_TEXTSTYLE(1, 1, 0.0f, 0, 0, 0, 2, 6, 0, 1, status);
  EXPECT_EQ(console.text(), "height = 0\n");
  EXPECT_EQ(status, 140021);
}

TEST_F(WithDrivers, LineStylesAndShapes) {
  GS_LINESTYLE(2, 2.5f, 3, status);
  EXPECT_TRUE(logged("window line_style 2"));
  EXPECT_TRUE(logged("window line_width 2.5"));
  EXPECT_TRUE(logged("window line_colour 3"));
  GS_FILLSTYLE(1, 5, status);
  EXPECT_TRUE(logged("window fill_colour 5"));
  log.clear();
  // With both flags set, the fill goes before the outline, each to the window and then to ps. The
  // outline repeats the first corner to close, so 4 corners give 5 points.
  GS_RECTANGLE(1, 2, 3, 4, true, true, status);
  EXPECT_EQ(log, (test::CallLog{"window fill_area 4: 1,2 3,2 3,4 1,4", "ps fill_area 4: 1,2 3,2 3,4 1,4",
                                "window polyline 5: 1,2 3,2 3,4 1,4 1,2", "ps polyline 5: 1,2 3,2 3,4 1,4 1,2"}));
  ASSERT_EQ(status, STATUS_GOOD);
  struct Case {
    std::int32_t colour;
    float width;
    Status status;
  };
  // Width 0 gives 140021, and colours -1 and 16 give 140017. In no case does a line style reach
  // the window.
  for (const Case& c : {Case{1, 0.0f, 140021}, Case{-1, 1.0f, 140017}, Case{16, 1.0f, 140017}}) {
    // Clears the previous case's code, so each case starts from a good status.
    ST_DEF_SYSTEM(status);
    log.clear();
    GS_LINESTYLE(1, c.width, c.colour, status);
    EXPECT_EQ(status, c.status) << c.colour << " " << c.width;
    EXPECT_FALSE(logged("window line_style 1"));
  }
}

// The graphics options, read from the command line at opening.
struct OptionCase {
  // Arguments placed after the program and parameter file names.
  std::vector<std::string> args;
  // The pair that gs_state().colour_indices must hold after opening.
  std::array<std::int32_t, 2> colour_indices;
  std::int32_t window_format;
  // The exact console text opening must print, empty when no warning is expected.
  std::string console;
  std::string png_folder;
  std::string ps_file;
};

class Options : public testing::TestWithParam<OptionCase> {};

TEST_P(Options, AreAppliedOverTheDefaults) {
  const OptionCase& c = GetParam();
  // The program name and a parameter file come first. OptionMatch shows that params.par is no
  // option.
  std::vector<const char*> argv = {"zef_darez", "params.par"};
  for (const std::string& a : c.args) argv.push_back(a.c_str());
  // The command line is shared state, so the test's last line resets it and later tests do not see
  // these arguments.
  io_set_command_line(static_cast<int>(argv.size()), argv.data());
  Status status = STATUS_GOOD;
  ST_DEF_SYSTEM(status);
  ConsoleCapture console;
  // Opening is where the options are read and applied over the defaults.
  GS_OPEN_NOTERM(status);
  EXPECT_EQ(console.text(), c.console);
  EXPECT_EQ(status, STATUS_GOOD);
  const GsState& s = gs_state();
  EXPECT_EQ(s.colour_indices, c.colour_indices);
  EXPECT_EQ(s.window_format, c.window_format);
  EXPECT_EQ(s.png_folder, c.png_folder);
  EXPECT_EQ(s.ps_file, c.ps_file);
  // Landscape, format 1, gives a wide layout. GPP runs from 0.1 to 0.9 across and 0.1 to 0.6071
  // up, and the key starts at 0.7071 with top 0.6071 and is not drawn. Otherwise the portrait ymin
  // 0.392893 stays.
  if (c.window_format == 1) {
    EXPECT_FLOAT_EQ(s.gpp.xmin, 0.1f);
    EXPECT_FLOAT_EQ(s.gpp.ymin, 0.1f);
    EXPECT_FLOAT_EQ(s.gpp.xmax, 0.9f);
    EXPECT_FLOAT_EQ(s.gpp.ymax, 0.6071f);
    EXPECT_FLOAT_EQ(s.key_position.xmin, 0.7071f);
    EXPECT_FLOAT_EQ(s.key_position.ymax, 0.6071f);
    EXPECT_FALSE(s.key_drawn);
    EXPECT_FLOAT_EQ(s.message_position.xmax, 1.0f);
    EXPECT_FLOAT_EQ(s.input_region.ymax, 0.1f);
  } else {
    EXPECT_FLOAT_EQ(s.gpp.ymin, 0.392893f);
  }
  TG_CLOSE(status);
  io_set_command_line(0, nullptr);
}

// The cases show the rules. -COL or +col in either case sets the colours, raised to 16 (for 8 and
// 12) and capped at 256 (for 999 and 300). A non-number, or -COLOUR12, prints this warning and
// keeps 108 and 210. LANDSCAPES is silently no option. -PNG and -PS take the next argument or the
// text after the first =, so a=b.ps keeps its own =.
const std::string kBad = "WARNING: Bad command line option\n";

INSTANTIATE_TEST_SUITE_P(
    CommandLines, Options,
    testing::Values(OptionCase{{}, {108, 210}, 0, "", "", ""},
                    OptionCase{{"-COLOURS8"}, {16, 16}, 0, "", "", ""},
                    OptionCase{{"-COLOURS999"}, {256, 256}, 0, "", "", ""},
                    OptionCase{{"-COLOURSX"}, {108, 210}, 0, kBad, "", ""},
                    OptionCase{{"-COL12"}, {16, 16}, 0, "", "", ""},
                    OptionCase{{"-COL300"}, {256, 256}, 0, "", "", ""},
                    OptionCase{{"+col64"}, {64, 64}, 0, "", "", ""},
                    OptionCase{{"-COLOUR12"}, {108, 210}, 0, kBad, "", ""},
                    OptionCase{{"LANDSCAPES"}, {108, 210}, 0, "", "", ""},
                    OptionCase{{"-landscape"}, {108, 210}, 1, "", "", ""},
                    OptionCase{{"land"}, {108, 210}, 1, "", "", ""},
                    OptionCase{{"+LAND", "-colours100"}, {100, 100}, 1, "", "", ""},
                    OptionCase{{"-PNG", "Pages/Out"}, {108, 210}, 0, "", "Pages/Out", ""},
                    OptionCase{{"-png=Pages"}, {108, 210}, 0, "", "Pages", ""},
                    OptionCase{{"-PS", "Run.ps", "LAND"}, {108, 210}, 1, "", "", "Run.ps"},
                    OptionCase{{"-PS=a=b.ps"}, {108, 210}, 0, "", "", "a=b.ps"},
                    // The folder cannot be an option: LAND is one.
                    OptionCase{{"-PNG", "-LAND"}, {108, 210}, 1,
                               "WARNING: Bad command line option: -PNG needs a folder after it\n", "", ""},
                    OptionCase{{"-PS"}, {108, 210}, 0,
                               "WARNING: Bad command line option: -PS needs a file name after it\n", "", ""}));

// The cases fix where matching stops. -DFORMS still counts as dform and -Cold5 as colours, while
// -DFOR and -CO are too short, and -PNGX, -PSX and LANDS are no option.
TEST(OptionMatch, DocumentationFlagsAndWhatIsNoOption) {
  struct Case {
    const char* arg;
    GsOptionKind kind;
  };
  for (const Case& c : {Case{"-DFORM", GsOptionKind::dform}, Case{"+dmenu", GsOptionKind::dmenu},
                        Case{"-DFORMS", GsOptionKind::dform}, Case{"-DFOR", GsOptionKind::none},
                        Case{"params.par", GsOptionKind::none}, Case{"-PNGX", GsOptionKind::none},
                        Case{"-PSX", GsOptionKind::none}, Case{"LANDS", GsOptionKind::none},
                        Case{"-CO", GsOptionKind::none}, Case{"-Cold5", GsOptionKind::colours}}) {
    EXPECT_EQ(gs_match_option(c.arg).kind, c.kind) << c.arg;
  }
  // value_follows tells the caller to take the next argument as the value. With =, the value is
  // the rest of the word, with its case kept.
  EXPECT_TRUE(gs_match_option("-PNG").value_follows);
  EXPECT_FALSE(gs_match_option("-PNG=x").value_follows);
  EXPECT_EQ(gs_match_option("-png=Mixed/Case").value, "Mixed/Case");
}

}  // namespace
}  // namespace zef
