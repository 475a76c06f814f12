/*
 * Checks the core's workstation table as workstations are opened, activated, updated and closed
 * against the fixture's fake drivers, whose calls are recorded in log and whose open can be made
 * to fail. Each test looks at the table entries, at the window_devices and postscript_devices
 * counters and at the warnings on the console. A second window workstation draws into the first
 * window and further PostScript workstations share the one open file, so a device opens with the
 * first workstation on it and closes with the last. Calls need TG_OPEN first, and a call made
 * while status is not good does nothing.
 */
#include <gtest/gtest.h>

#include "io/messages.hpp"
#include "tg/core_fixture.hpp"

namespace zef {
namespace {

using test::CallLog;
using test::ConsoleCapture;
using Workstations = test::TgCoreTest;

// One device type: the driver calls its opening must log, and the class and page size stored in
// the new entry.
struct OpenCase {
  std::int32_t device_type;
  CallLog calls;
  std::int32_t device_class;
  float page_xmax;
  float page_ymax;
};

class OpenWorkstation : public test::TgCoreTest, public testing::WithParamInterface<OpenCase> {};

TEST_P(OpenWorkstation, OpensTheDeviceOfItsClassAndFillsTheEntry) {
  const OpenCase& c = GetParam();
  // The two indices set here reach the window driver's open call, as the expected log lines show.
  TG_SET_COLOURINDICES(108, 210, status);
  ConsoleCapture console;
  // Workstation 7 on connection 17; a PostScript open logs the connection, 0 or 1 for the
  // orientation, and colour or grey.
  TG_OPEN_WK(7, 17, c.device_type, status);
  EXPECT_EQ(console.text(), "");
  EXPECT_EQ(status, STATUS_GOOD);
  EXPECT_EQ(log, c.calls);
  const TgSystemState& s = tg_system_state();
  ASSERT_EQ(s.entry_count, 1);
  const TgWorkstation& ws = s.table[0];
  EXPECT_EQ(ws.id, 7);
  EXPECT_EQ(ws.connection, 17);
  EXPECT_EQ(ws.device_type, c.device_type);
  EXPECT_EQ(ws.device_class, c.device_class);
  EXPECT_EQ(ws.state, TG_WK_OPEN);
  EXPECT_EQ(ws.page_xmax, c.page_xmax);
  EXPECT_EQ(ws.page_ymax, c.page_ymax);
}

// Every case, landscape included, expects this initial transform of (0, 0)..(0.7071, 1) onto
// itself.
const char* const window_transform = "window transform 0 0 0.7071 1 | 0 0 0.7071 1";
const char* const ps_transform = "ps transform 0 0 0.7071 1 | 0 0 0.7071 1";

INSTANTIATE_TEST_SUITE_P(
    DeviceTypes, OpenWorkstation,
    testing::Values(
        OpenCase{11,
                 {"window open 1 108 210 500 707", "window colour_range", "window colour_map 1 255 9 255",
                  window_transform},
                 10, 0.707107f, 1.0f},
        OpenCase{12,
                 {"window open 2 108 210 707 500", "window colour_range", "window colour_map 1 255 9 255",
                  window_transform},
                 10, 1.0f, 0.707107f},
        OpenCase{21, {"ps open 17 0 0 colour", ps_transform}, 20, 0.707107f, 1.0f},
        OpenCase{22, {"ps open 17 0 1 colour", ps_transform}, 20, 1.0f, 0.707107f},
        OpenCase{23, {"ps open 17 0 0 grey", ps_transform}, 20, 0.707107f, 1.0f},
        OpenCase{24, {"ps open 17 0 1 grey", ps_transform}, 20, 1.0f, 0.707107f}));

TEST_F(Workstations, WindowOpenTakesTheDriversColourRanges) {
  TG_OPEN_WK(1, 0, 11, status);
  const TgColourState& c = tg_colour_state();
  // The fake window driver reports device colours 1..255 and image colours 9..255, and the core
  // stores them as its ranges.
  EXPECT_EQ(c.first_device, 1);
  EXPECT_EQ(c.last_device, 255);
  EXPECT_EQ(c.first_image, 9);
  EXPECT_EQ(c.last_image, 255);
  // The colour map handed over is the default table for these ranges.
  EXPECT_EQ(window->last_colour_map[2].red, 1.0f);  // white at first device index + 1
  EXPECT_EQ(window->last_colour_map[255].green, 1.0f);
}

TEST_F(Workstations, WindowThatCannotBeOpenedIsNotRegistered) {
  // Both failure paths must end alike: a warning, status 132001, no entry and no window device
  // counted.
  for (const bool no_driver : {false, true}) {
    SCOPED_TRACE(no_driver ? "no window driver installed" : "driver open fails");
    ST_DEF_SYSTEM(status);
    TG_OPEN(0, status);
    if (no_driver) tg_set_window_driver(nullptr);
    else window->errors["open"] = 1;
    ConsoleCapture console;
    TG_OPEN_WK(1, 0, 11, status);
    EXPECT_EQ(console.text(), "WARNING: X-11 workstation not opened successfully (TG_OPEN_WK)\n");
    EXPECT_EQ(status, 132001);
    EXPECT_EQ(st_position(), "Subroutine TG_X11_OPEN V0.7");
    EXPECT_EQ(tg_system_state().entry_count, 0);
    EXPECT_EQ(tg_system_state().window_devices, 0);
  }
}

TEST_F(Workstations, PostScriptWithoutADriverIsRefused) {
  tg_set_postscript_driver(nullptr);
  ConsoleCapture console;
  TG_OPEN_WK(2, 17, 21, status);
  EXPECT_EQ(console.text(),
            "WARNING: PostScript workstation not opened: no PostScript driver is installed (TG_OPEN_WK)\n");
  // A refused PostScript open has its own status, 131007, unlike the window's 132001.
  EXPECT_EQ(status, 131007);
  EXPECT_EQ(tg_system_state().entry_count, 0);
}

TEST_F(Workstations, PostScriptOpenFailureLeavesNoEntry) {
  postscript->failures["open"] = 11010;
  TG_OPEN_WK(2, 17, 21, status);
  // The driver's failure status comes back unchanged.
  EXPECT_EQ(status, 11010);
  EXPECT_EQ(tg_system_state().entry_count, 0);
  EXPECT_EQ(tg_system_state().postscript_devices, 0);
}

TEST_F(Workstations, RefusedRequestsLeaveTheTableAlone) {
  const struct {
    const char* what;
    std::function<void(Status&)> call;
    const char* console;
    Status status;
  } cases[] = {
      {"open id 0", [](Status& s) { TG_OPEN_WK(0, 0, 11, s); }, "", 130017},
      {"open id -3", [](Status& s) { TG_OPEN_WK(-3, 0, 21, s); }, "", 130017},
      {"activate id 0", [](Status& s) { TG_ACTIVATE_WK(0, s); }, "", 130017},
      {"close id 0", [](Status& s) { TG_CLOSE_WK(0, s); }, "", 130017},
      {"unknown device type", [](Status& s) { TG_OPEN_WK(3, 0, 13, s); },
       "WARNING: Unknown graphics device type (TG_OPEN_WK)\n", STATUS_GOOD},
      {"device type 20", [](Status& s) { TG_OPEN_WK(3, 0, 20, s); },
       "WARNING: Unknown graphics device type (TG_OPEN_WK)\n", STATUS_GOOD},
      {"same id again", [](Status& s) { TG_OPEN_WK(1, 5, 21, s); },
       "WARNING: Workstation already open (TG_OPEN_WK)\n", STATUS_GOOD},
      {"activate unknown", [](Status& s) { TG_ACTIVATE_WK(9, s); },
       "ERROR: Workstation ID is unknown (TG_ACTIVATE_WK)\n", STATUS_GOOD},
      {"activate twice", [](Status& s) { TG_ACTIVATE_WK(1, s); },
       "WARNING: Workstation is already active (TG_ACTIVATE_WK)\n", STATUS_GOOD},
      {"close unknown", [](Status& s) { TG_CLOSE_WK(9, s); }, "ERROR: Workstation ID is unknown (TG_CLOSE_WK)\n",
       STATUS_GOOD},
      {"update unknown", [](Status& s) { TG_UPDATE(9, 0, s); }, "ERROR: Workstation ID is unknown (TG_UPDATE)\n",
       STATUS_GOOD},
  };
  // Each case starts from a reopened library with window workstation 1 open and active, so every
  // request meets the same one-entry table.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ST_DEF_SYSTEM(status);
    TG_OPEN(0, status);
    TG_OPEN_WK(1, 0, 11, status);
    TG_ACTIVATE_WK(1, status);
    const TgWorkstation before = tg_system_state().table[0];
    // Only calls made by the refused request are left in the log.
    log.clear();
    ConsoleCapture console;
    c.call(status);
    EXPECT_EQ(console.text(), c.console);
    // Ids of 0 or below set status 130017 without a message; the other refusals only print and
    // leave status good.
    EXPECT_EQ(status, c.status);
    // Googletest evaluates the message only when the expectation fails, so log.front() is not
    // reached on an empty log.
    EXPECT_TRUE(log.empty()) << log.front();
    ASSERT_EQ(tg_system_state().entry_count, 1);
    const TgWorkstation& after = tg_system_state().table[0];
    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(after.connection, before.connection);
    EXPECT_EQ(after.device_type, before.device_type);
    // The entry must still be active, not merely present.
    EXPECT_EQ(after.state, TG_WK_ACTIVE);
  }
}

TEST_F(Workstations, OpenNeedsTheLibraryOpen) {
  TG_CLOSE(status);
  ConsoleCapture console;
  // Without an open library the request warns, keeps status good and reaches no driver.
  TG_OPEN_WK(1, 0, 11, status);
  EXPECT_EQ(console.text(), "WARNING: Tesk Graphics system is not open (TG_OPEN_WK)\n");
  EXPECT_EQ(status, STATUS_GOOD);
  EXPECT_TRUE(log.empty());
}

TEST_F(Workstations, EleventhWorkstationIsRefused) {
  TG_OPEN_WK(1, 0, 11, status);
  {
    ConsoleCapture console;
    // Ids 2..10 are PostScript workstations on connection 17, so with the window they fill all ten
    // entries.
    for (std::int32_t id = 2; id <= 10; ++id) TG_OPEN_WK(id, 17, 21, status);
    // The first PostScript workstation opens the device; the next eight share it.
    std::string expected;
    // Nine PostScript opens, of which the first opens the file: eight warnings.
    for (int k = 0; k < 8; ++k)
      expected += "WARNING: Maximum number of PostScript workstations are already open (TG_OPEN_WK)\n";
    EXPECT_EQ(console.text(), expected);
  }
  ASSERT_EQ(status, STATUS_GOOD);
  ASSERT_EQ(tg_system_state().entry_count, 10);
  ConsoleCapture console;
  TG_OPEN_WK(11, 17, 21, status);
  EXPECT_EQ(console.text(), "WARNING: Maximum number of workstations are already open (TG_OPEN_WK)\n");
  // The eleventh entry is refused with status 132002 and the table keeps ten.
  EXPECT_EQ(status, 132002);
  EXPECT_EQ(tg_system_state().entry_count, 10);
}

TEST_F(Workstations, SecondWindowSharesTheFirstWindow) {
  TG_OPEN_WK(1, 0, 11, status);
  TG_ACTIVATE_WK(1, status);
  log.clear();
  {
    ConsoleCapture console;
    // A landscape window type opened while a portrait window exists warns and makes no driver
    // call.
    TG_OPEN_WK(3, 0, 12, status);
    EXPECT_EQ(console.text(), "WARNING: Maximum number of X-11 workstations are already open (TG_OPEN_WK)\n");
  }
  EXPECT_TRUE(log.empty()) << "no second window is opened";
  ASSERT_EQ(tg_system_state().entry_count, 2);
  // It takes the page of the window it draws into, not that of its own type.
  EXPECT_EQ(tg_system_state().table[1].page_xmax, 0.707107f);
  EXPECT_EQ(tg_system_state().table[1].page_ymax, 1.0f);
  TG_ACTIVATE_WK(3, status);
  const float x[] = {0.1f, 0.2f};
  const float y[] = {0.3f, 0.4f};
  // With both window workstations active, the one polyline reaches the shared window twice, once
  // per workstation.
  TG_POLYLINE(2, x, y, status);
  EXPECT_EQ(log, (CallLog{"window polyline 2: 0.1,0.3 0.2,0.4", "window polyline 2: 0.1,0.3 0.2,0.4"}));
}

TEST_F(Workstations, ClosingMovesLaterEntriesDown) {
  TG_OPEN_WK(1, 0, 12, status);
  TG_OPEN_WK(2, 17, 23, status);
  TG_ACTIVATE_WK(2, status);
  log.clear();
  // Closing the only window workstation closes the window.
  TG_CLOSE_WK(1, status);
  EXPECT_EQ(status, STATUS_GOOD);
  EXPECT_EQ(log, CallLog{"window close"});
  const TgSystemState& s = tg_system_state();
  ASSERT_EQ(s.entry_count, 1);
  // The PostScript entry moves from slot 1 to slot 0 with every field kept, and slot 1 is marked
  // closed.
  const TgWorkstation& moved = s.table[0];
  EXPECT_EQ(moved.id, 2);
  EXPECT_EQ(moved.connection, 17);
  EXPECT_EQ(moved.device_type, 23);
  EXPECT_EQ(moved.device_class, 20);
  EXPECT_EQ(moved.state, TG_WK_ACTIVE);
  EXPECT_EQ(moved.page_xmax, 0.707107f);
  EXPECT_EQ(moved.page_ymax, 1.0f);
  EXPECT_EQ(s.table[1].state, TG_WK_CLOSED);
  EXPECT_EQ(s.window_devices, 0);
  EXPECT_EQ(s.postscript_devices, 1);
}

TEST_F(Workstations, DeviceClosesWithTheLastWorkstationDrawingIntoIt) {
  {
    ConsoleCapture console;
    TG_OPEN_WK(1, 0, 11, status);
    TG_OPEN_WK(2, 0, 11, status);
    TG_OPEN_WK(3, 17, 21, status);
    TG_OPEN_WK(4, 17, 21, status);
  }
  log.clear();
  // Workstations 2 and 4 share devices still used by 1 and 3, so closing them makes no driver call
  // and the counts stay at one each.
  TG_CLOSE_WK(2, status);
  TG_CLOSE_WK(4, status);
  EXPECT_TRUE(log.empty()) << log.front();
  EXPECT_EQ(tg_system_state().window_devices, 1);
  EXPECT_EQ(tg_system_state().postscript_devices, 1);
  // A PostScript workstation opened now shares the open file instead of writing a new prologue into it.
  {
    ConsoleCapture console;
    TG_OPEN_WK(5, 17, 21, status);
    EXPECT_EQ(console.text(),
              "WARNING: Maximum number of PostScript workstations are already open (TG_OPEN_WK)\n");
  }
  // Workstation 1 is the last one drawing into the window, so its close closes it.
  TG_CLOSE_WK(1, status);
  EXPECT_EQ(log, CallLog{"window close"});
  TG_CLOSE_WK(3, status);
  TG_CLOSE_WK(5, status);
  // After 3 and 5 close, no device is counted and the table is empty.
  EXPECT_EQ(tg_system_state().window_devices, 0);
  EXPECT_EQ(tg_system_state().postscript_devices, 0);
  EXPECT_EQ(tg_system_state().entry_count, 0);
}

TEST_F(Workstations, OpeningTheLibraryAgainForgetsTheWorkstations) {
  open_both();
  // Opening the library while it is open drops every entry and counter; the log stays empty
  // through the polyline below, so no driver was called.
  TG_OPEN(0, status);
  EXPECT_EQ(tg_system_state().entry_count, 0);
  EXPECT_EQ(tg_system_state().window_devices, 0);
  EXPECT_EQ(tg_system_state().postscript_devices, 0);
  const float x[] = {0.1f, 0.2f};
  TG_POLYLINE(2, x, x, status);
  EXPECT_TRUE(log.empty());
}

TEST_F(Workstations, OpenWithReservedValueIsRefused) {
  TG_CLOSE(status);
  // TG_OPEN takes 0; 1 is refused with status 130017 and the library stays closed.
  TG_OPEN(1, status);
  EXPECT_EQ(status, 130017);
  EXPECT_EQ(st_position(), "Subroutine TG_OPEN V0.1");
  EXPECT_FALSE(tg_system_state().open);
}

TEST_F(Workstations, CloseTwiceWarns) {
  ConsoleCapture console;
  TG_CLOSE(status);
  // Only the second close warns, and status stays good.
  TG_CLOSE(status);
  EXPECT_EQ(console.text(), "WARNING: Tesk Graphics system is already closed ! (TG_CLOSE)\n");
  EXPECT_FALSE(tg_system_state().open);
  EXPECT_EQ(status, STATUS_GOOD);
}

TEST_F(Workstations, UpdateReachesTheNamedWorkstationOnly) {
  open_both();
  // Workstation 2 is the PostScript one and 1 the window, as the log order shows.
  TG_UPDATE(2, 0, status);
  TG_UPDATE(1, 0, status);
  EXPECT_EQ(log, (CallLog{"ps update", "window update"}));
}

TEST_F(Workstations, BadStatusOnEntryDoesNothing) {
  open_both();
  // A status already set before the calls: each of them must return at once, leaving log, table
  // and status as they were.
  status = 11010;
  TG_OPEN_WK(3, 0, 21, status);
  TG_CLOSE_WK(1, status);
  TG_POLYLINE(2, std::vector<float>{0, 1}, std::vector<float>{0, 1}, status);
  TG_CLEAR(status);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(tg_system_state().entry_count, 2);
  EXPECT_EQ(st_position(), "Subroutine TG_OPEN_WK V0.1");
  EXPECT_EQ(status, 11010);
}

}  // namespace
}  // namespace zef
