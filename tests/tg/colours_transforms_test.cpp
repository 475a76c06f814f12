// The colour table, the transforms and their inquiries, and the routines that
// need the library open.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tg/core_fixture.hpp"

namespace zef {
namespace {

using test::CallLog;
using test::ConsoleCapture;
using Colours = test::TgCoreTest;
using Transforms = test::TgCoreTest;

// Compares each channel within 1e-6 and tags every failure with the table index, so a failure
// inside a loop over the table names the entry that went wrong.
void expect_rgb(const TgRgb& c, float r, float g, float b, std::int32_t index) {
  EXPECT_NEAR(c.red, r, 1e-6) << "index " << index;
  EXPECT_NEAR(c.green, g, 1e-6) << "index " << index;
  EXPECT_NEAR(c.blue, b, 1e-6) << "index " << index;
}

// With window 1 open, the table holds eight fixed colours at 1 to 8 (black, white, red, green,
// blue, magenta, cyan, yellow) and a ramp over image indices 9 to 255. In the case comments, j =
// index - 8, and F = 1 + 12 r / 246 picks the control colours C(floor F) and C(floor F + 1),
// weighted by the fraction of F. Index 255 is the white end of the ramp.
TEST_F(Colours, DefaultTableForTheWindowsRanges) {
  TG_OPEN_WK(1, 0, 11, status);  // device 1..255, image 9..255: n = 247
  const TgColourTable& t = tg_colour_state().table;
  const struct {
    std::int32_t index;
    float r, g, b;
  } cases[] = {
      {1, 0, 0, 0}, {2, 1, 1, 1}, {3, 1, 0, 0}, {4, 0, 1, 0},
      {5, 0, 0, 1}, {6, 1, 0, 1}, {7, 0, 1, 1}, {8, 1, 1, 0},
      // j = 1: r = 1, F = 1 + 12/246 = 1.04878, between C(1) black and C(2) (0, 0, 0.6).
      {9, 0.0f, 0.0f, 0.6f * (12.0f / 246.0f)},
      // j = 41: r = round(40.83) = 41, F = 3 exactly: C(3).
      {49, 0.0f, 0.0f, 1.0f},
      // j = 123 and 124: r = round(122.502) = round(123.498) = 123, F = 7: C(7) twice.
      {131, 1.0f, 1.0f, 0.475f}, {132, 1.0f, 1.0f, 0.475f},
      // j = 62: r = round(61.75) = 62, F = 4.0244, a little past C(4) towards C(5).
      {70, 0.78f + (0.545f - 0.78f) * (62.0f / 246.0f * 12.0f - 3.0f),
       0.78f + (0.87f - 0.78f) * (62.0f / 246.0f * 12.0f - 3.0f),
       1.0f + (0.219f - 1.0f) * (62.0f / 246.0f * 12.0f - 3.0f)},
      {255, 1, 1, 1},
  };
  for (const auto& c : cases) expect_rgb(t[static_cast<std::size_t>(c.index)], c.r, c.g, c.b, c.index);
}

// TG_OPEN in the fixture alone sets device indices 41 to 250 and image indices 49 to 250. So the
// eight fixed colours sit at 41 to 48, and the ramp begins at 49 with a blue just above zero, as
// at index 9 once a window is open.
TEST_F(Colours, LibraryDefaultsBeforeAnyWindow) {
  const TgColourState& c = tg_colour_state();
  EXPECT_EQ(c.first_device, 41);
  EXPECT_EQ(c.last_device, 250);
  EXPECT_EQ(c.first_image, 49);
  EXPECT_EQ(c.last_image, 250);
  EXPECT_EQ(c.colour_indices, (std::array<std::int32_t, 2>{108, 240}));
  expect_rgb(c.table[41], 0, 0, 0, 41);
  expect_rgb(c.table[42], 1, 1, 1, 42);
  expect_rgb(c.table[48], 1, 1, 0, 48);
  expect_rgb(c.table[250], 1, 1, 1, 250);
  EXPECT_LT(c.table[49].blue, 0.05f);
  EXPECT_GT(c.table[49].blue, 0.0f);
}

// Each case paints the whole table grey before the window opens, so any entry the open rewrites
// outside the fixed colours and the one white entry shows up. ranges holds the first and last
// device and image indices the window reports. One image index (200..200) is set white, an empty
// image range (200..199) fills nothing, and ranges past 255 change only entries that exist.
TEST_F(Colours, ShortImageRangesAreFilledSafely) {
  const struct {
    std::array<std::int32_t, 4> ranges;
    std::int32_t white;  // the one image index, white; -1 when none is filled
  } cases[] = {
      {{1, 255, 200, 200}, 200},
      {{1, 255, 200, 199}, -1},
      {{250, 300, 254, 400}, -1},  // reaching beyond the table: only entries 250 .. 255 change
  };
  for (const auto& c : cases) {
    TG_OPEN(0, status);
    std::vector<TgRgb> grey(256, TgRgb{0.5f, 0.5f, 0.5f});
    TG_COLOURS(256, 0, 255, grey, status);
    // Set before TG_OPEN_WK so the workstation opens with these ranges.
    window->ranges = c.ranges;
    TG_OPEN_WK(1, 0, 11, status);
    ASSERT_EQ(status, STATUS_GOOD);
    const TgColourTable& t = tg_colour_state().table;
    for (std::int32_t i = 0; i < 256; ++i) {
      // The eight fixed colours start at the first device index and are rewritten by the open, so
      // they are not checked.
      const bool fixed = i >= c.ranges[0] && i < c.ranges[0] + 8;
      if (fixed || i == c.white) continue;
      expect_rgb(t[static_cast<std::size_t>(i)], 0.5f, 0.5f, 0.5f, i);
    }
    if (c.white >= 0) expect_rgb(t[static_cast<std::size_t>(c.white)], 1, 1, 1, c.white);
  }
}

// Traced status codes: 130002 when the count is outside 1..256, 130017 when first is below 0 or
// last is below first, and 130018 when last passes 255 or the caller's count. Only a good call
// copies given[first..last] into the same table entries and reloads the active window's colour
// map. A refused call changes no entry and calls no driver.
TEST_F(Colours, SetColoursChecksAndCopies) {
  std::vector<TgRgb> table(256);
  // A red ramp gives each entry a distinct value, so an entry copied to the wrong place is caught.
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = {i / 255.0f, 0.25f, 0.75f};
  const struct {
    const char* what;
    std::int32_t num, first, last;
    std::size_t size;
    Status status;
  } cases[] = {
      {"no colours", 0, 0, 0, 256, 130002},
      {"more colours than the table holds", 257, 0, 10, 256, 130002},
      {"first below 0", 256, -1, 10, 256, 130017},
      {"last below first", 256, 10, 9, 256, 130017},
      {"last above 255", 300, 10, 256, 300, 130018},
      {"last beyond the caller's colours", 20, 10, 20, 256, 130018},
      {"a single entry", 256, 100, 100, 256, STATUS_GOOD},
      {"the whole table", 256, 0, 255, 256, STATUS_GOOD},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Resets the status for each case so that one case's error does not carry into the next.
    ST_DEF_SYSTEM(status);
    open_both();
    const TgColourTable before = tg_colour_state().table;
    std::vector<TgRgb> given(table);
    // Pads with grey up to the case's size. The 300-entry case lets the caller's count pass, so
    // last above 255 is the only thing at fault.
    given.resize(c.size, TgRgb{0.5f, 0.5f, 0.5f});
    TG_COLOURS(c.num, c.first, c.last, given, status);
    EXPECT_EQ(status, c.status);
    const TgColourTable& after = tg_colour_state().table;
    for (std::int32_t i = 0; i < 256; ++i) {
      const bool copied = c.status == STATUS_GOOD && i >= c.first && i <= c.last;
      const TgRgb& want = copied ? given[static_cast<std::size_t>(i)] : before[static_cast<std::size_t>(i)];
      expect_rgb(after[static_cast<std::size_t>(i)], want.red, want.green, want.blue, i);
    }
    // The map message carries the window's device range 1..255 and image range 9..255, not the
    // first and last that were passed.
    EXPECT_EQ(log, c.status == STATUS_GOOD ? CallLog{"window colour_map 1 255 9 255"} : CallLog{});
  }
}

// A workstation that is open but not active gets no colour map; after TG_ACTIVATE_WK the same call
// reaches it. The log is cleared after the open to drop the calls the open made.
TEST_F(Colours, ColourMapGoesToActiveWindowsOnly) {
  TG_OPEN_WK(1, 0, 11, status);
  log.clear();
  const std::vector<TgRgb> table(256);
  TG_COLOURS(256, 0, 255, table, status);
  EXPECT_TRUE(log.empty());
  TG_ACTIVATE_WK(1, status);
  TG_COLOURS(256, 0, 255, table, status);
  EXPECT_EQ(log, CallLog{"window colour_map 1 255 9 255"});
}

// The search keeps the lowest index among equal distances. So pure blue gives 5 although the ramp
// entry at 49 is also pure blue, and white gives 2 rather than 255. index starts at -5 so that an
// output left unwritten fails.
TEST_F(Colours, BestColourIsTheFirstNearestDeviceColour) {
  TG_OPEN_WK(1, 0, 11, status);
  const struct {
    float r, g, b;
    std::int32_t index;
  } cases[] = {
      {1.0f, 1.0f, 1.0f, 2},  // white at 2, not the white end of the image ramp at 255
      {0.0f, 0.0f, 0.0f, 1},  {0.9f, 0.1f, 0.1f, 3}, {0.0f, 0.0f, 1.0f, 5},  // ties with the ramp entry at 49
      {1.0f, 1.0f, 0.1f, 8},  {0.1f, 0.9f, 0.9f, 7},
  };
  for (const auto& c : cases) {
    std::int32_t index = -5;
    TG_BESTCOLOUR(c.r, c.g, c.b, index, status);
    EXPECT_EQ(index, c.index) << c.r << " " << c.g << " " << c.b;
  }
  // Only device indices count: before a window opened they are 41 .. 250.
  TG_OPEN(0, status);
  // After TG_OPEN the device range is 41..250 with red at 43, so pure red gives 43.
  std::int32_t index = -5;
  TG_BESTCOLOUR(1.0f, 0.0f, 0.0f, index, status);
  EXPECT_EQ(index, 43);
}

// Data window 0..10 by 0..20 on viewport 0.1..0.6 by 0.2..0.7 gives x page = 0.1 + 0.05 world and
// y page = 0.2 + 0.025 world. So world x 5 gives 0.35, world y 4 gives 0.3, and world x -2 gives
// 0.0, outside the viewport with no clamping. The scale factors reported are these page units per
// world unit.
TEST_F(Transforms, WorldToPageAndBack) {
  TG_DATAWINDOW(0.0f, 0.0f, 10.0f, 20.0f, status);
  TG_VIEWPORT(0.1f, 0.2f, 0.6f, 0.7f, status);
  const struct {
    bool x;
    float world, page;
  } cases[] = {
      {true, 0.0f, 0.1f}, {true, 10.0f, 0.6f}, {true, 5.0f, 0.35f}, {true, -2.0f, 0.0f},
      {false, 0.0f, 0.2f}, {false, 20.0f, 0.7f}, {false, 4.0f, 0.3f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(TG_WC2PC(c.x, c.world, status), c.page, 1e-6) << c.world;
    // The inverse gets a looser tolerance: an error in a page value grows 20 or 40 times in world
    // units.
    EXPECT_NEAR(TG_PC2WC(c.x, c.page, status), c.world, 1e-5) << c.page;
  }
  float xs = 0.0f;
  float ys = 0.0f;
  TG_INQ_SCALING(xs, ys, status);
  EXPECT_NEAR(xs, 0.05f, 1e-7);
  EXPECT_NEAR(ys, 0.025f, 1e-7);
  float r[4] = {};
  TG_INQ_DATAWINDOW(r[0], r[1], r[2], r[3], status);
  EXPECT_EQ(std::vector<float>(r, r + 4), (std::vector<float>{0.0f, 0.0f, 10.0f, 20.0f}));
  TG_INQ_VIEWPORT(r[0], r[1], r[2], r[3], status);
  EXPECT_EQ(std::vector<float>(r, r + 4), (std::vector<float>{0.1f, 0.2f, 0.6f, 0.7f}));
  EXPECT_EQ(status, STATUS_GOOD);
}

// x must rise strictly and is checked before y. Equal or reversed x gives 130013 even when y is
// also bad; then equal or reversed y gives 130014. All three rectangles keep the values open_both
// left, the page extent 0 0 0.7071 1, and no driver is called.
TEST_F(Transforms, UnorderedRectanglesAreRefusedAndLeaveTheOldOnes) {
  const struct {
    const char* what;
    std::function<void(Status&)> call;
    Status status;
  } cases[] = {
      {"data window x equal", [](Status& s) { TG_DATAWINDOW(1, 0, 1, 1, s); }, 130013},
      {"data window x reversed and y equal", [](Status& s) { TG_DATAWINDOW(2, 0, 1, 0, s); }, 130013},
      {"data window y equal", [](Status& s) { TG_DATAWINDOW(0, 1, 1, 1, s); }, 130014},
      {"viewport x reversed", [](Status& s) { TG_VIEWPORT(0.5f, 0, 0.4f, 1, s); }, 130013},
      {"viewport y reversed", [](Status& s) { TG_VIEWPORT(0, 0.5f, 0.4f, 0.1f, s); }, 130014},
      {"clip window x equal", [](Status& s) { TG_CLIPWINDOW(3, 0, 3, 1, s); }, 130013},
      {"clip window y reversed", [](Status& s) { TG_CLIPWINDOW(0, 3, 1, 2, s); }, 130014},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ST_DEF_SYSTEM(status);
    open_both();
    c.call(status);
    EXPECT_EQ(status, c.status);
    const TgTransformState& t = tg_transform_state();
    for (const TgRect* r : {&t.data_window, &t.viewport, &t.clip_window})
      EXPECT_EQ(test::format_rect(*r), "0 0 0.7071 1");
    EXPECT_TRUE(log.empty());
  }
}

// TG_CLIPWINDOW records the rectangle without any driver call; the rectangle reaches drivers only
// through TG_CLIP.
TEST_F(Transforms, ClipWindowIsOnlyStored) {
  open_both();
  TG_CLIPWINDOW(1, 2, 3, 4, status);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(test::format_rect(tg_transform_state().clip_window), "1 2 3 4");
}

// Turning unity on saves the data window and viewport and sets both to the unit square, so world
// and page coordinates agree (0.3 maps to 0.3). Turning it off restores the saved pair.
TEST_F(Transforms, UnityTransformSavesAndRestores) {
  TG_DATAWINDOW(0.0f, 0.0f, 10.0f, 10.0f, status);
  TG_VIEWPORT(0.1f, 0.1f, 0.5f, 0.5f, status);
  TG_UNITYTRANSFORM(true, status);
  EXPECT_EQ(test::format_rect(tg_transform_state().data_window), "0 0 1 1");
  EXPECT_EQ(test::format_rect(tg_transform_state().viewport), "0 0 1 1");
  EXPECT_FLOAT_EQ(TG_WC2PC(true, 0.3f, status), 0.3f);
  TG_UNITYTRANSFORM(false, status);
  EXPECT_EQ(test::format_rect(tg_transform_state().data_window), "0 0 10 10");
  EXPECT_EQ(test::format_rect(tg_transform_state().viewport), "0.1 0.1 0.5 0.5");
  EXPECT_EQ(status, STATUS_GOOD);

  // Off again with nothing saved.
  TG_UNITYTRANSFORM(false, status);
  // Off with nothing saved fails with 131007 and records the routine as the status position.
  EXPECT_EQ(status, 131007);
  EXPECT_EQ(st_position(), "Subroutine TG_UNITYTRANSFORM V0.1");

  // On twice: the second saves the identity over the first's rectangles.
  ST_DEF_SYSTEM(status);
  TG_UNITYTRANSFORM(true, status);
  // The second on saves the unit square over the first's saved rectangles, so off restores the
  // unit square, not 0..10.
  TG_UNITYTRANSFORM(true, status);
  TG_UNITYTRANSFORM(false, status);
  EXPECT_EQ(test::format_rect(tg_transform_state().data_window), "0 0 1 1");
  EXPECT_EQ(status, STATUS_GOOD);
}

// Workstation 1, opened with 12, reports a landscape extent of 1 by 0.707107, and workstation 2 a
// portrait one. An id that was never opened gets 0.7071 by 1 with no console message. The
// comparison is exact.
TEST_F(Transforms, PageExtentOfAWorkstation) {
  TG_OPEN_WK(1, 0, 12, status);
  TG_OPEN_WK(2, 17, 21, status);
  const struct {
    std::int32_t id;
    float x, y;
  } cases[] = {{1, 1.0f, 0.707107f}, {2, 0.707107f, 1.0f}, {5, 0.7071f, 1.0f}};
  for (const auto& c : cases) {
    ConsoleCapture console;
    float x = 0.0f;
    float y = 0.0f;
    TG_INQ_MAXPC(c.id, x, y, status);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(console.text(), "");
  }
}

// After TG_CLOSE, each routine only prints the error listed for it. The status stays good, no
// output argument is written (each keeps its sentinel), and the two conversions return their input
// unchanged. The data window set before the close and the default colour indices survive.
TEST_F(Transforms, RoutinesThatNeedTheLibraryOpen) {
  TG_DATAWINDOW(0.0f, 0.0f, 10.0f, 10.0f, status);
  TG_CLOSE(status);
  float a = 7.0f;
  float b = 8.0f;
  float c = 9.0f;
  float d = 10.0f;
  std::int32_t i = 11;
  std::int32_t j = 12;
  bool flag = true;
  const struct {
    std::function<void(Status&)> call;
    const char* console;
  } cases[] = {
      {[](Status& s) { TG_DATAWINDOW(0, 0, 1, 1, s); }, "ERROR: Tesk Graphics system is not open (TG_OPEN_WK)\n"},
      {[](Status& s) { TG_VIEWPORT(0, 0, 1, 1, s); }, "ERROR: Tesk Graphics system is not open (TG_OPEN_WK)\n"},
      {[](Status& s) { TG_UNITYTRANSFORM(true, s); }, "ERROR: Tesk Graphics system is not open (TG_OPEN_WK)\n"},
      {[&](Status& s) { TG_INQ_MAXPC(1, a, b, s); }, "ERROR: Tesk Graphics system is not open (TG_OPEN_WK)\n"},
      {[&](Status& s) { TG_INQ_DATAWINDOW(a, b, c, d, s); },
       "ERROR: Tesk Graphics system is not open (TG_OPEN_WK)\n"},
      {[&](Status& s) { TG_INQ_VIEWPORT(a, b, c, d, s); }, "ERROR: Tesk Graphics system is not open (TG_OPEN_WK)\n"},
      {[](Status& s) { TG_CLIPWINDOW(0, 0, 1, 1, s); }, "ERROR: Tesk Graphics system is not open (TG_CLIPWINDOW)\n"},
      {[](Status& s) { TG_SET_COLOURINDICES(1, 2, s); },
       "ERROR: Tesk Graphics system is not open (TG_SET_COLOURINDICES)\n"},
      {[&](Status& s) { TG_INQ_TEXTWIDTH(3, "abc", a, s); },
       "ERROR: Tesk Graphics system is not open (TG_INQ_TEXTWIDTH)\n"},
      {[&](Status& s) { TG_INQ_IMAGERANGE(i, j, s); },
       "ERROR: Tesk Graphics system is not open (TG_INQ_IMAGERANGE)\n"},
      {[&](Status& s) { TG_INQ_LOGZSCALING(flag, s); },
       "ERROR: Tesk Graphics system is not open (TG_INQ_LOGZSCALING)\n"},
      {[&](Status& s) { TG_INQ_SCALING(a, b, s); }, "ERROR: Tesk Graphics system is not open (TG_INQ_SCALING)\n"},
      {[&](Status& s) { EXPECT_EQ(TG_WC2PC(true, 3.5f, s), 3.5f); },
       "ERROR: Tesk Graphics system is not open (TG_WC2PC)\n"},
      {[&](Status& s) { EXPECT_EQ(TG_PC2WC(false, 0.25f, s), 0.25f); },
       "ERROR: Tesk Graphics system is not open (TG_PC2WC)\n"},
  };
  for (const auto& k : cases) {
    ConsoleCapture console;
    k.call(status);
    EXPECT_EQ(console.text(), k.console);
  }
  EXPECT_EQ(status, STATUS_GOOD);
  EXPECT_EQ(a, 7.0f);
  EXPECT_EQ(b, 8.0f);
  EXPECT_EQ(c, 9.0f);
  EXPECT_EQ(d, 10.0f);
  EXPECT_EQ(i, 11);
  EXPECT_EQ(j, 12);
  EXPECT_TRUE(flag);
  EXPECT_EQ(test::format_rect(tg_transform_state().data_window), "0 0 10 10");
  EXPECT_EQ(tg_colour_state().colour_indices, (std::array<std::int32_t, 2>{108, 240}));
}

// Window 1 opened with 11 reports image range 9..255, log z scaling starts off, and
// TG_SET_COLOURINDICES stores the pair as given.
TEST_F(Transforms, InquiriesOfTheOpenLibrary) {
  TG_OPEN_WK(1, 0, 11, status);
  std::int32_t first = 0;
  std::int32_t last = 0;
  TG_INQ_IMAGERANGE(first, last, status);
  EXPECT_EQ(first, 9);
  EXPECT_EQ(last, 255);
  bool log_scaling = true;
  TG_INQ_LOGZSCALING(log_scaling, status);
  EXPECT_FALSE(log_scaling);
  TG_SET_COLOURINDICES(16, 17, status);
  EXPECT_EQ(tg_colour_state().colour_indices, (std::array<std::int32_t, 2>{16, 17}));
}

// The driver is asked for the first count characters only, here "iiii". A count of 20 is cut to
// the ten characters given, so the width is that of all ten: 0.10, against 0.04 for four.
TEST_F(Transforms, TextWidthAsksTheWindowDriver) {
  log.clear();
  float width = -1.0f;
  TG_INQ_TEXTWIDTH(4, "iiii..MMWW", width, status);
  EXPECT_EQ(log, CallLog{"window text_width [iiii]"});
  EXPECT_FLOAT_EQ(width, 0.04f);
  TG_INQ_TEXTWIDTH(20, "iiii..MMWW", width, status);
  EXPECT_FLOAT_EQ(width, 0.10f);
  EXPECT_EQ(status, STATUS_GOOD);

  // A negative count fails with 130017.
  TG_INQ_TEXTWIDTH(-1, "abc", width, status);
  EXPECT_EQ(status, 130017);

  ST_DEF_SYSTEM(status);
  // With no window driver, the width is set to 0 and the status to 131007.
  tg_set_window_driver(nullptr);
  TG_INQ_TEXTWIDTH(3, "abc", width, status);
  EXPECT_EQ(width, 0.0f);
  EXPECT_EQ(status, 131007);
}

}  // namespace
}  // namespace zef
