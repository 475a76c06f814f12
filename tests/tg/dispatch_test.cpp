// Routing of attributes, primitives and cell arrays to the drivers, range
// checks before any driver call, and the mapping of window driver errors.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "tg/core_fixture.hpp"

namespace zef {
namespace {

using test::CallLog;
using test::ConsoleCapture;
using Dispatch = test::TgCoreTest;

// One parameter of the Routing suite; calls is the exact log expected from both workstations
// together.
struct RouteCase {
  const char* what;
  std::function<void(Status&)> call;
  CallLog calls;  // window entry first, then the PostScript entry
};

// Adds the parameter interface to the core fixture so that each RouteCase runs on a freshly opened
// pair of workstations.
class Routing : public test::TgCoreTest, public testing::WithParamInterface<RouteCase> {};

// The data window 0..10 by 0..20 on viewport 0..0.5 by 0..1 makes one world unit 0.05 page in y,
// which the text height cases rely on. The log is cleared after the setup, so only the call's own
// driver entries are compared. The window's entries come first because workstation 1 precedes 2.
TEST_P(Routing, ReachesBothActiveWorkstationsInTheirForm) {
  const RouteCase& c = GetParam();
  open_both();
  TG_DATAWINDOW(0.0f, 0.0f, 10.0f, 20.0f, status);
  TG_VIEWPORT(0.0f, 0.0f, 0.5f, 1.0f, status);
  log.clear();
  c.call(status);
  EXPECT_EQ(status, STATUS_GOOD);
  EXPECT_EQ(log, c.calls);
}

// Shared points for the primitive cases; a count of 2 uses only the first two.
const float px[] = {1.0f, 2.0f, 3.0f};
const float py[] = {4.0f, 5.0f, 6.0f};
const std::int32_t indices[] = {9, 10, 11, 12, 13, 14};

// After the window opened, the fixed colours sit at 1 (black) to 8 (yellow).
INSTANTIATE_TEST_SUITE_P(
    Calls, Routing,
    testing::Values(
        RouteCase{"line style", [](Status& s) { TG_LINESTYLE(3, s); },
                  {"window line_style 3", "ps line_style 3"}},
        RouteCase{"line width", [](Status& s) { TG_LINEWIDTH(2.5f, s); },
                  {"window line_width 2.5", "ps line_width 2.5"}},
        RouteCase{"line colour", [](Status& s) { TG_LINECOLOUR(3, s); },
                  {"window line_colour 3", "ps line_colour 1 0 0"}},
        RouteCase{"fill colour", [](Status& s) { TG_FILLCOLOUR(7, s); },
                  {"window fill_colour 7", "ps fill_colour 0 1 1"}},
        RouteCase{"text font", [](Status& s) { TG_TEXTFONT(2, s); }, {"window text_font 2", "ps text_font 2"}},
        RouteCase{"text colour", [](Status& s) { TG_TEXTCOLOUR(6, s); },
                  {"window text_colour 6", "ps text_colour 1 0 1"}},
        RouteCase{"text height in page units", [](Status& s) { TG_TEXTHEIGHT(0.4f, s); },
                  {"window text_height 0.02", "ps text_height 0.02"}},
        RouteCase{"text height raised to 0.005", [](Status& s) { TG_TEXTHEIGHT(0.01f, s); },
                  {"window text_height 0.005", "ps text_height 0.005"}},
        RouteCase{"text alignment unchecked", [](Status& s) { TG_TEXTALIGNMENT(-7, 99, s); },
                  {"window text_alignment -7 99", "ps text_alignment -7 99"}},
        RouteCase{"text angle", [](Status& s) { TG_TEXTANGLE(90.0f, s); },
                  {"window text_angle 1.5708", "ps text_angle 90"}},
        RouteCase{"marker type", [](Status& s) { TG_MARKERTYPE(4, s); },
                  {"window marker_type 4", "ps marker_type 4"}},
        RouteCase{"marker scale", [](Status& s) { TG_MARKERSCALE(1.5f, s); },
                  {"window marker_scale 1.5", "ps marker_scale 1.5"}},
        RouteCase{"marker colour", [](Status& s) { TG_MARKERCOLOUR(4, s); },
                  {"window marker_colour 4", "ps marker_colour 0 1 0"}},
        RouteCase{"polyline", [](Status& s) { TG_POLYLINE(3, px, py, s); },
                  {"window polyline 3: 1,4 2,5 3,6", "ps polyline 3: 1,4 2,5 3,6"}},
        RouteCase{"polyline of the first two points", [](Status& s) { TG_POLYLINE(2, px, py, s); },
                  {"window polyline 2: 1,4 2,5", "ps polyline 2: 1,4 2,5"}},
        RouteCase{"polymarker", [](Status& s) { TG_POLYMARKER(1, px, py, s); },
                  {"window polymarker 1: 1,4", "ps polymarker 1: 1,4"}},
        RouteCase{"fill area", [](Status& s) { TG_FILLAREA(3, px, py, s); },
                  {"window fill_area 3: 1,4 2,5 3,6", "ps fill_area 3: 1,4 2,5 3,6"}},
        RouteCase{"text", [](Status& s) { TG_TEXT(1.5f, 2.5f, "Label  ", s); },
                  {"window text 1.5 2.5 [Label]", "ps text 1.5 2.5 [Label  ]"}},
        RouteCase{"clear", [](Status& s) { TG_CLEAR(s); }, {"window clear", "ps clear"}},
        RouteCase{"clip on", [](Status& s) {
                    // The clip window is stored without any driver call, and TG_CLIP(true) then
                    // sends it. Clip off, in the next case, still sends the stored clip window,
                    // there the default 0 0 0.7071 1 from open_both.
                    TG_CLIPWINDOW(1.0f, 2.0f, 3.0f, 4.0f, s);
                    TG_CLIP(true, s);
                  },
                  {"window clip on 1 2 3 4", "ps clip on 1 2 3 4"}},
        RouteCase{"clip off", [](Status& s) { TG_CLIP(false, s); },
                  {"window clip off 0 0 0.7071 1", "ps clip off 0 0 0.7071 1"}},
        RouteCase{"data window", [](Status& s) { TG_DATAWINDOW(1.0f, 2.0f, 3.0f, 4.0f, s); },
                  {"window transform 1 2 3 4 | 0 0 0.5 1", "ps transform 1 2 3 4 | 0 0 0.5 1"}},
        RouteCase{"viewport", [](Status& s) { TG_VIEWPORT(0.1f, 0.2f, 0.3f, 0.4f, s); },
                  {"window transform 0 0 10 20 | 0.1 0.2 0.3 0.4", "ps transform 0 0 10 20 | 0.1 0.2 0.3 0.4"}},
        RouteCase{"cell array", [](Status& s) { TG_CELLARRAY(0, 0, 1, 1, 3, 2, 2, 1, 2, 2, indices, s); },
                  {"window cell_array 0 0 1 1 3x2 from 2,1 shown 2x2",
                   "ps cell_array 0 0 1 1 3x2 from 2,1 shown 2x2"}},
        RouteCase{"masked real cell array", [](Status& s) {
                    // Row-major 2 x 2 values with one nonzero mask entry; the range 1..4 and the
                    // masked value 3 are passed through unchanged.
                    const float data[] = {1, 2, 3, 4};
                    const std::uint8_t mask[] = {0, 1, 0, 0};
                    // Only the window first receives a linear z scaling entry; the PostScript page
                    // gets the masked array alone.
                    TG_RMASKCELLARRAY(true, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, data, mask, 1.0f, 4.0f, 3, s);
                  },
                  {"window zscaling linear", "window masked_cell_array masked 0 0 1 1 2x2 from 1,1 shown 2x2 range 1 4 masked 3",
                   "ps masked_cell_array masked 0 0 1 1 2x2 from 1,1 shown 2x2 range 1 4 masked 3"}},
        RouteCase{"colours reload the window's colour map only",
                  [](Status& s) {
                    const std::vector<TgRgb> table(256, TgRgb{0.5f, 0.5f, 0.5f});
                    // Only the window gets the colour map, and it carries the window's own ranges
                    // 1..255 and 9..255 rather than the first and last passed.
                    TG_COLOURS(256, 9, 255, table, s);
                  },
                  {"window colour_map 1 255 9 255"}}),
    [](const testing::TestParamInfo<RouteCase>& info) { return "case" + std::to_string(info.index); });

// Workstations that are open but not activated still receive each transform change, here with the
// default viewport. They receive no attribute, primitive, clear or clip.
TEST_F(Dispatch, OpenWorkstationsGetTransformsButNoDrawing) {
  TG_OPEN_WK(1, 0, 11, status);
  TG_OPEN_WK(2, 17, 21, status);
  log.clear();
  TG_DATAWINDOW(0.0f, 0.0f, 2.0f, 2.0f, status);
  TG_LINESTYLE(2, status);
  TG_POLYLINE(2, px, py, status);
  TG_CLEAR(status);
  TG_CLIP(true, status);
  EXPECT_EQ(log, (CallLog{"window transform 0 0 2 2 | 0 0 0.7071 1", "ps transform 0 0 2 2 | 0 0 0.7071 1"}));
}

// Index 0 and -1 (inverse video) and index 256 go to the window only. The page is skipped with a
// console warning, and the call still ends with a good status.
TEST_F(Dispatch, InverseVideoAndColour256AreNotSentToPostScript) {
  open_both();
  const struct {
    std::function<void(Status&)> call;
    CallLog calls;
    const char* console;
  } cases[] = {
      {[](Status& s) { TG_LINECOLOUR(0, s); }, {"window line_colour 0"},
       "WARNING: The PostScript driver does not support inverse video\n"},
      {[](Status& s) { TG_LINECOLOUR(-1, s); }, {"window line_colour -1"},
       "WARNING: The PostScript driver does not support inverse video\n"},
      {[](Status& s) { TG_LINECOLOUR(256, s); }, {"window line_colour 256"},
       "WARNING: The PostScript driver has no colour index 256\n"},
      {[](Status& s) { TG_MARKERCOLOUR(256, s); }, {"window marker_colour 256"},
       "WARNING: The PostScript driver has no colour index 256\n"},
  };
  for (const auto& c : cases) {
    log.clear();
    ConsoleCapture console;
    c.call(status);
    EXPECT_EQ(console.text(), c.console);
    EXPECT_EQ(log, c.calls);
    EXPECT_EQ(status, STATUS_GOOD);
  }
}

// One refused call: the status it must end with and what it must print, if anything.
struct RangeCase {
  const char* what;
  std::function<void(Status&)> call;
  Status status;
  const char* console;
};

// Every case runs on freshly opened workstations and must fail before any driver sees a call.
// Limits traced from the cases: line style 0..4, line colour -1..256, fill and text colour 0..255,
// font 1..2, marker type 1..5, marker colour 1..256, text height above 0. Polylines and fill areas
// need 2 points and polymarkers 1; a count past the arrays gives 130037. Only the fill colour,
// font and text colour checks print the value.
TEST_F(Dispatch, ValuesOutOfRangeAreRefusedBeforeAnyDriverCall) {
  const float two[] = {0.0f, 1.0f};
  const std::int32_t six[] = {1, 2, 3, 4, 5, 6};
  const float six_reals[] = {1, 2, 3, 4, 5, 6};
  // Cell array arguments run: corners, dimensions, start, shown size, then the indices. xdim 0
  // gives 130001 and ydim 0 gives 130002. Nothing shown in x gives 130017, and in y 130018. A
  // start below 1, or a region past the last column (start 2 with 3 shown in 3 columns), gives
  // 130005; past the last row gives 130006. A 3 x 3 array over six indices gives 130037. A masked
  // array with an empty mask gives 130038.
  const RangeCase cases[] = {
      {"line style -1", [](Status& s) { TG_LINESTYLE(-1, s); }, 130017, ""},
      {"line style 5", [](Status& s) { TG_LINESTYLE(5, s); }, 130017, ""},
      {"line colour -2", [](Status& s) { TG_LINECOLOUR(-2, s); }, 130017, ""},
      {"line colour 257", [](Status& s) { TG_LINECOLOUR(257, s); }, 130017, ""},
      {"fill colour -1", [](Status& s) { TG_FILLCOLOUR(-1, s); }, 130017, "Error: colour_index =         -1\n"},
      {"fill colour 256", [](Status& s) { TG_FILLCOLOUR(256, s); }, 130017, "Error: colour_index =        256\n"},
      {"text font 0", [](Status& s) { TG_TEXTFONT(0, s); }, 130017, "font_index =      0\n"},
      {"text font 3", [](Status& s) { TG_TEXTFONT(3, s); }, 130017, "font_index =      3\n"},
      {"text colour -1", [](Status& s) { TG_TEXTCOLOUR(-1, s); }, 130017, "colour_index =     -1\n"},
      {"text colour 256", [](Status& s) { TG_TEXTCOLOUR(256, s); }, 130017, "colour_index =    256\n"},
      {"text height 0", [](Status& s) { TG_TEXTHEIGHT(0.0f, s); }, 130021, ""},
      {"text height -1", [](Status& s) { TG_TEXTHEIGHT(-1.0f, s); }, 130021, ""},
      {"marker type 0", [](Status& s) { TG_MARKERTYPE(0, s); }, 130017, ""},
      {"marker type 6", [](Status& s) { TG_MARKERTYPE(6, s); }, 130017, ""},
      {"marker colour 0", [](Status& s) { TG_MARKERCOLOUR(0, s); }, 130017, ""},
      {"marker colour 257", [](Status& s) { TG_MARKERCOLOUR(257, s); }, 130017, ""},
      {"polyline of 1 point", [&](Status& s) { TG_POLYLINE(1, two, two, s); }, 130017, ""},
      {"polyline beyond its arrays", [&](Status& s) { TG_POLYLINE(3, two, two, s); }, 130037, ""},
      {"polymarker of 0 points", [&](Status& s) { TG_POLYMARKER(0, two, two, s); }, 130017, ""},
      {"polymarker beyond its arrays", [&](Status& s) { TG_POLYMARKER(3, two, two, s); }, 130037, ""},
      {"fill area of 1 point", [&](Status& s) { TG_FILLAREA(1, two, two, s); }, 130017, ""},
      {"cell array xdim 0", [&](Status& s) { TG_CELLARRAY(0, 0, 1, 1, 0, 2, 1, 1, 1, 1, six, s); }, 130001, ""},
      {"cell array nothing shown in x", [&](Status& s) { TG_CELLARRAY(0, 0, 1, 1, 3, 2, 1, 1, 0, 1, six, s); },
       130017, ""},
      {"cell array nothing shown in y", [&](Status& s) { TG_CELLARRAY(0, 0, 1, 1, 3, 2, 1, 1, 1, 0, six, s); },
       130018, ""},
      {"cell array ydim 0", [&](Status& s) { TG_CELLARRAY(0, 0, 1, 1, 3, 0, 1, 1, 1, 1, six, s); }, 130002, ""},
      {"cell array region past x", [&](Status& s) { TG_CELLARRAY(0, 0, 1, 1, 3, 2, 2, 1, 3, 1, six, s); },
       130005, ""},
      {"cell array region before x", [&](Status& s) { TG_CELLARRAY(0, 0, 1, 1, 3, 2, 0, 1, 1, 1, six, s); },
       130005, ""},
      {"cell array region past y", [&](Status& s) { TG_CELLARRAY(0, 0, 1, 1, 3, 2, 1, 2, 1, 2, six, s); },
       130006, ""},
      {"cell array larger than its array", [&](Status& s) { TG_CELLARRAY(0, 0, 1, 1, 3, 3, 1, 1, 1, 1, six, s); },
       130037, ""},
      {"masked xdim 0",
       [&](Status& s) { TG_RMASKCELLARRAY(false, 0, 0, 1, 1, 0, 2, 1, 1, 1, 1, six_reals, {}, 0, 1, 1, s); },
       130001, ""},
      {"masked nothing shown in x",
       [&](Status& s) { TG_RMASKCELLARRAY(false, 0, 0, 1, 1, 3, 2, 1, 1, 0, 1, six_reals, {}, 0, 1, 1, s); },
       130017, ""},
      {"masked nothing shown in y",
       [&](Status& s) { TG_RMASKCELLARRAY(false, 0, 0, 1, 1, 3, 2, 1, 1, 1, 0, six_reals, {}, 0, 1, 1, s); },
       130018, ""},
      {"masked without its mask",
       [&](Status& s) { TG_RMASKCELLARRAY(true, 0, 0, 1, 1, 3, 2, 1, 1, 1, 1, six_reals, {}, 0, 1, 1, s); },
       130038, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ST_DEF_SYSTEM(status);
    open_both();
    ConsoleCapture console;
    c.call(status);
    EXPECT_EQ(console.text(), c.console);
    EXPECT_EQ(status, c.status);
    // The streamed log.front() is evaluated only when the expectation fails, so an empty log never
    // reaches it.
    EXPECT_TRUE(log.empty()) << log.front();
  }
}

// One window driver fault: the entry made to fail, a call that reaches it, and the status and
// position that result.
struct FaultCase {
  const char* entry;
  std::function<void(Status&)> call;
  Status status;
  const char* position;
};

// The window returns error 3 from one named entry. Depending on the routine, this becomes 130001,
// 139999 or, for the text angle, 131002, and the position names the routine. The window's entry
// comes before the PostScript one, so the failure must stop the walk: no log line may start with
// "ps ". Both TG_DATAWINDOW and TG_VIEWPORT reach the entry named transform.
TEST_F(Dispatch, WindowDriverErrorsBecomeStatusValuesAndStopTheWalk) {
  const float two[] = {0.0f, 1.0f};
  const std::int32_t one_index[] = {9};
  const float one_value[] = {0.5f};
  const std::vector<TgRgb> table(256);
  const FaultCase cases[] = {
      {"line_style", [](Status& s) { TG_LINESTYLE(1, s); }, 130001, "Subroutine TG_LINESTYLE V0.1"},
      {"line_width", [](Status& s) { TG_LINEWIDTH(1.0f, s); }, 130001, "Subroutine TG_LINEWIDTH V0.1"},
      {"line_colour", [](Status& s) { TG_LINECOLOUR(1, s); }, 130001, "Subroutine TG_LINECOLOUR V0.1"},
      {"fill_colour", [](Status& s) { TG_FILLCOLOUR(1, s); }, 130001, "Subroutine TG_FILLCOLOUR V0.1"},
      {"text_font", [](Status& s) { TG_TEXTFONT(1, s); }, 130001, "Subroutine TG_TEXTFONT V0.1"},
      {"text_colour", [](Status& s) { TG_TEXTCOLOUR(1, s); }, 130001, "Subroutine TG_TEXTCOLOUR V0.1"},
      {"marker_type", [](Status& s) { TG_MARKERTYPE(1, s); }, 130001, "Subroutine TG_MARKERTYPE V0.1"},
      {"marker_scale", [](Status& s) { TG_MARKERSCALE(1.0f, s); }, 130001, "Subroutine TG_MARKERSCALE V0.1"},
      {"marker_colour", [](Status& s) { TG_MARKERCOLOUR(1, s); }, 130001, "Subroutine TG_MARKERCOLOUR V0.1"},
      {"transform", [](Status& s) { TG_DATAWINDOW(0, 0, 1, 1, s); }, 130001, "Subroutine TG_DATAWINDOW V0.1"},
      {"transform", [](Status& s) { TG_VIEWPORT(0, 0, 1, 1, s); }, 130001, "Subroutine TG_VIEWPORT V0.1"},
      {"clip", [](Status& s) { TG_CLIP(true, s); }, 130001, "Subroutine TG_CLIP V0.1"},
      {"colour_map", [&](Status& s) { TG_COLOURS(256, 0, 255, table, s); }, 130001, "Subroutine TG_COLOURS V0.1"},
      {"polyline", [&](Status& s) { TG_POLYLINE(2, two, two, s); }, 130001, "Subroutine TG_POLYLINE V0.1"},
      {"polymarker", [&](Status& s) { TG_POLYMARKER(2, two, two, s); }, 130001, "Subroutine TG_POLYMARKER V0.1"},
      {"fill_area", [&](Status& s) { TG_FILLAREA(2, two, two, s); }, 130001, "Subroutine TG_FILLAREA V0.1"},
      {"text_height", [](Status& s) { TG_TEXTHEIGHT(0.1f, s); }, 139999, "Subroutine TG_TEXTHEIGHT V0.1"},
      {"text_alignment", [](Status& s) { TG_TEXTALIGNMENT(1, 1, s); }, 139999,
       "Subroutine TG_TEXTALIGNMENT V0.1"},
      {"clear", [](Status& s) { TG_CLEAR(s); }, 139999, "Subroutine TG_CLEAR V0.1"},
      {"cell_array", [&](Status& s) { TG_CELLARRAY(0, 0, 1, 1, 1, 1, 1, 1, 1, 1, one_index, s); }, 139999,
       "Subroutine TG_CELLARRAY V0.1"},
      {"masked_cell_array",
       [&](Status& s) { TG_RMASKCELLARRAY(false, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, one_value, {}, 0, 1, 1, s); },
       139999, "Subroutine TG_RMASKCELLARRAY V0.1"},
      {"text_angle", [](Status& s) { TG_TEXTANGLE(10.0f, s); }, 131002, "Subroutine TG_TEXTANGLE V0.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    ST_DEF_SYSTEM(status);
    open_both();
    window->errors = {{c.entry, 3}};
    c.call(status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(st_position(), c.position);
    // rfind with position 0 can match only at the start, so this tests for the prefix.
    for (const std::string& call : log) EXPECT_EQ(call.rfind("ps ", 0), std::string::npos) << call;
  }
}

// An error from the window's text entry leaves the status good, and the PostScript page is still
// reached.
TEST_F(Dispatch, WindowTextErrorIsNotExamined) {
  open_both();
  window->errors = {{"text", -1}};
  TG_TEXT(0.0f, 0.0f, "x", status);
  EXPECT_EQ(status, STATUS_GOOD);
  EXPECT_EQ(log, (CallLog{"window text 0 0 [x]", "ps text 0 0 [x]"}));
}

// Errors 1 and 2 from the window's masked cell array are explained on the console, while 5 prints
// nothing. All three end with 139999.
TEST_F(Dispatch, MaskedCellArrayErrorsAreExplained) {
  const struct {
    std::int32_t error;
    const char* console;
  } cases[] = {
      {1, "ERROR: Function TG_X11_RMCA failed to allocate memory for image display\n"},
      {2, "ERROR: Function TG_X11_RMCA failed because of bad data scaling range\n"},
      {5, ""},
  };
  const float value[] = {0.5f};
  for (const auto& c : cases) {
    ST_DEF_SYSTEM(status);
    open_both();
    window->errors = {{"masked_cell_array", c.error}};
    ConsoleCapture console;
    TG_RMASKCELLARRAY(false, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, value, {}, 0, 1, 1, status);
    EXPECT_EQ(console.text(), c.console);
    EXPECT_EQ(status, 139999);
  }
}

// Workstation 3 is a second window opened after the PostScript page, so its entry follows the
// page's. The capture takes whatever that open prints.
TEST_F(Dispatch, PostScriptFailureStopsTheWalk) {
  open_both();
  {
    ConsoleCapture console;
    TG_OPEN_WK(3, 0, 11, status);  // a second window entry after the PostScript one
  }
  TG_ACTIVATE_WK(3, status);
  log.clear();
  // The page's failure value comes back as the status, and workstation 3 is never called: the log
  // ends at the page.
  postscript->failures["line_width"] = 130021;
  TG_LINEWIDTH(2.0f, status);
  EXPECT_EQ(status, 130021);
  EXPECT_EQ(log, (CallLog{"window line_width 2", "ps line_width 2"}));
}

// Equal ends are widened by a tenth of the value each way (5 gives 4.5..5.5, -5 gives -5.5..-4.5),
// or by 0.1 when the value is 0. Distinct ends pass as given, even reversed, and the caller's min
// and max stay unchanged. The three log entries are the window's z scaling, then the window's and
// the page's arrays.
TEST_F(Dispatch, SingleValueRangesAreWidened) {
  const struct {
    float min, max;
    const char* range;
  } cases[] = {
      {5.0f, 5.0f, "range 4.5 5.5"},
      {0.0f, 0.0f, "range -0.1 0.1"},
      {-5.0f, -5.0f, "range -5.5 -4.5"},
      {1.0f, 2.0f, "range 1 2"},
      {2.0f, 1.0f, "range 2 1"},
  };
  const float value[] = {0.5f};
  for (const auto& c : cases) {
    open_both();
    float min = c.min;
    float max = c.max;
    TG_RMASKCELLARRAY(false, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, value, {}, min, max, 7, status);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[1].find(c.range), std::string::npos) << log[1];
    EXPECT_NE(log[2].find(c.range), std::string::npos) << log[2];
    EXPECT_EQ(min, c.min);
    EXPECT_EQ(max, c.max);
  }
}

// TG_X11_TEXT drops trailing blanks but keeps leading ones, stops at a NUL, and cuts at 260
// characters. It makes no call when nothing is left, as for all-blank or empty text.
TEST_F(Dispatch, WindowTextIsTrimmedCutAndTerminated) {
  const std::string long_text = std::string(300, 'a');
  const struct {
    std::string text;
    CallLog calls;
  } cases[] = {
      {"Axis  ", {"window text 1 2 [Axis]"}},
      {"  lead", {"window text 1 2 [  lead]"}},
      {"      ", {}},
      {"", {}},
      {std::string("nul\0", 4), {"window text 1 2 [nul]"}},
      {long_text, {"window text 1 2 [" + std::string(260, 'a') + "]"}},
  };
  for (const auto& c : cases) {
    log.clear();
    TG_X11_TEXT(1.0f, 2.0f, c.text, status);
    EXPECT_EQ(log, c.calls);
  }
}

// Workstation 2 is closed, so only the window, which cannot draw markers, takes part. The data
// window makes one world unit 1/150 page in x and y (0.7071 times 150 across a page 0.7071 wide),
// so scale 2 gives a half-size of 2 world units. The core sets line style 1, width 1 and the
// marker colour, draws each marker as polylines, then puts back the line style that was set.
TEST_F(Dispatch, CoreDrawsMarkersWhenTheDriverCannot) {
  window->draws_markers = false;
  open_both();
  TG_CLOSE_WK(2, status);
  TG_DATAWINDOW(0.0f, 0.0f, 0.7071f * 150.0f, 150.0f, status);  // one world unit = 1/150 page
  TG_LINESTYLE(3, status);
  TG_MARKERCOLOUR(5, status);
  TG_MARKERTYPE(2, status);
  TG_MARKERSCALE(2.0f, status);
  log.clear();
  const float x[] = {10.0f, 20.0f};
  const float y[] = {30.0f, 40.0f};
  TG_POLYMARKER(2, x, y, status);
  EXPECT_EQ(status, STATUS_GOOD);
  // A plus of half-size 2/150 page: 2 world units each way. The line style is
  // put back; line width and colour were never set and stay as drawn.
  EXPECT_EQ(log, (CallLog{"window line_style 1", "window line_width 1", "window line_colour 5",
                          "window polyline 2: 8,30 12,30", "window polyline 2: 10,28 10,32",
                          "window polyline 2: 18,40 22,40", "window polyline 2: 20,38 20,42",
                          "window line_style 3"}));
  log.clear();
  // With a line colour now set, the cross (type 5) is followed by the style, the width 1 and line
  // colour 7 being sent again. The cross's diagonals reach 2 x 0.707 = 1.414 from the centre each
  // way.
  TG_LINECOLOUR(7, status);
  TG_MARKERTYPE(5, status);
  TG_POLYMARKER(1, x, y, status);
  EXPECT_EQ(log, (CallLog{"window line_colour 7", "window marker_type 5", "window line_style 1",
                          "window line_width 1", "window line_colour 5", "window polyline 2: 8.586,28.586 11.414,31.414",
                          "window polyline 2: 8.586,31.414 11.414,28.586", "window line_style 3",
                          "window line_width 1", "window line_colour 7"}));
}

// The same on the PostScript page, whose colour goes as RGB (index 4 is 0 1 0). A star (type 3) is
// both diagonals, then the plus. The style 2 and width 3 set before are put back.
TEST_F(Dispatch, CoreDrawsMarkersOnThePostScriptPageWhenItsDriverCannot) {
  postscript->draws_markers = false;
  open_both();
  TG_CLOSE_WK(1, status);
  TG_DATAWINDOW(0.0f, 0.0f, 0.7071f * 150.0f, 150.0f, status);  // one world unit = 1/150 page
  TG_LINESTYLE(2, status);
  TG_LINEWIDTH(3.0f, status);
  TG_MARKERCOLOUR(4, status);
  TG_MARKERTYPE(3, status);
  TG_MARKERSCALE(2.0f, status);
  log.clear();
  const float x[] = {10.0f};
  const float y[] = {30.0f};
  TG_POLYMARKER(1, x, y, status);
  EXPECT_EQ(status, STATUS_GOOD);
  // A star of half-size 2 world units: both diagonals (0.707 of the size),
  // then the plus; the page's line style and width are put back, the colour
  // was never set and stays as drawn.
  EXPECT_EQ(log, (CallLog{"ps line_style 1", "ps line_width 1", "ps line_colour 0 1 0",
                          "ps polyline 2: 8.586,28.586 11.414,31.414", "ps polyline 2: 8.586,31.414 11.414,28.586",
                          "ps polyline 2: 8,30 12,30", "ps polyline 2: 10,28 10,32", "ps line_style 2",
                          "ps line_width 3"}));
}

// The window cannot draw masked cell arrays, so the core maps the region to image indices and
// sends a plain 2 x 2 cell array from 1,1. The region, columns 2..3 and rows 1..2 of the row-major
// 4 x 3 data, holds 0, 1, 3, 4. The 3 has a nonzero mask entry and goes as the masked value 4,
// unmapped. Value 4 gives trunc(164.67 + 0.5) + 9 = 174.
TEST_F(Dispatch, CoreMapsMaskedCellArraysWhenTheDriverCannot) {
  window->draws_masked_cell_arrays = false;
  open_both();  // image indices 9 to 255
  const float data[] = {99.0f, 0.0f, 1.0f, 2.0f, 99.0f, 3.0f, 4.0f, 5.0f, 6.0f, -1.0f, 7.0f, 99.0f};
  const std::uint8_t mask[] = {0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0};
  // The region is the middle two columns and first two rows of a 4 x 3 array.
  TG_RMASKCELLARRAY(true, 0, 0, 1, 1, 4, 3, 2, 1, 2, 2, data, mask, 0.0f, 6.0f, 4, status);
  EXPECT_EQ(status, STATUS_GOOD);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1], "window cell_array 0 0 1 1 2x2 from 1,1 shown 2x2");
  // n = 247 over a range of 6: value v maps to trunc(v * 247 / 6 + 0.5) + 9.
  const std::vector<std::int32_t> expected = {9, 9 + 41, 4, 9 + 165};
  EXPECT_EQ(window->last_indices, expected);
}

// For these ranges starting at 0, an index is trunc(value * n / max + 0.5) + first with n = last -
// first + 1, clamped to first..last. On 0..11 with 10..200, n = 191, so 7 gives trunc(121.55 +
// 0.5) + 10 = 132, and 11 gives 201, clamped to 200. Values beyond either end take that end, and
// NaN or equal ends give first.
TEST_F(Dispatch, ImageIndexMapping) {
  const struct {
    float value, min, max;
    std::int32_t first, last, index;
  } cases[] = {
      {0.0f, 0.0f, 11.0f, 10, 200, 10},       {1.0f, 0.0f, 11.0f, 10, 200, 27},
      {7.0f, 0.0f, 11.0f, 10, 200, 132},      {11.0f, 0.0f, 11.0f, 10, 200, 200},
      {-3.0f, 0.0f, 11.0f, 10, 200, 10},      {1e30f, 0.0f, 11.0f, 10, 200, 200},
      {-1e30f, 0.0f, 11.0f, 10, 200, 10},     {5.0f, 5.0f, 5.0f, 9, 255, 9},
      {0.5f, 0.0f, 1.0f, 9, 255, 9 + 124},    {std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f, 9, 255, 9},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tg_map_to_image_index(c.value, c.min, c.max, c.first, c.last), c.index) << c.value;
}

}  // namespace
}  // namespace zef
