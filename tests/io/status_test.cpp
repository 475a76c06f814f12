/*
 * Tests the status report written by ST_OUT, the single kept error position, and the kind that
 * ST_ERRORCODE takes from a status value. Each ReportCase pairs a status and an optional saved
 * position with the exact text that ST_OUT must write. The first ST_SAVE after a good status is
 * kept and later ones are ignored until ST_DEF_SYSTEM clears it. st_enter combines the status
 * check with that save at the start of a routine.
 */
#include <gtest/gtest.h>

#include <limits>

#include "io/status.hpp"
#include "support/test_support.hpp"

namespace zef {
namespace {

using test::ConsoleCapture;
using test::StatusTest;

using StatusReport = StatusTest;

// One expected report. A null position means no ST_SAVE is made before ST_OUT.
struct ReportCase {
  const char* name;
  Status status;
  const char* position;  // nullptr: nothing recorded
  const char* expected;
};

// A good status with no position prints nothing, and with a position it warns about calling
// arguments. Kind 0 (10000) and STATUS_NO_VALUE print the unknown-value warning, with the value
// right-aligned in 15 columns after "=". A negative value keeps its kind (1002) but its module is
// reported as UNKNOWN.
const ReportCase report_cases[] = {
    {"good and clean", STATUS_GOOD, nullptr, ""},
    {"good with a position", STATUS_GOOD, "Subroutine IO_WRITE V0.1",
     " \n"
     "STATUS: The \"status\" value appears to be good, but an error position has\n"
     "been reported in:\n"
     "Subroutine IO_WRITE V0.1\n"
     "This is probably due to incorrect calling arguments\n"},
    {"user escape", STATUS_USER_ESCAPE, nullptr,
     " \nSTATUS: The \"status\" value is set to the user escape value\n"},
    {"allocation failure", 11002, "Subroutine IO_MALLOC V0.1",
     " \n"
     "STATUS: The error was identified in module:\n"
     "IO_ and ST_: input/output, tokens, files, platform services and status\n"
     " \n"
     "STATUS: Position where error condition was identified\n"
     "Subroutine IO_MALLOC V0.1\n"
     " \n"
     "STATUS: The error condition has been classified as:\n"
     "Bad memory allocation: Memory allocation failed\n"},
    {"graphics range", 130017, "Subroutine TG_X V0.1",
     " \n"
     "STATUS: The error was identified in module:\n"
     "TG_: Tesk Graphics, low-level workstations and drivers\n"
     " \n"
     "STATUS: Position where error condition was identified\n"
     "Subroutine TG_X V0.1\n"
     " \n"
     "STATUS: The error condition has been classified as:\n"
     "First dimension: integer value out of acceptable range\n"},
    {"kind zero", 10000, nullptr,
     " \n"
     "STATUS: The error was identified in module:\n"
     "IO_ and ST_: input/output, tokens, files, platform services and status\n"
     " \n"
     "STATUS: Position where error condition was identified\n"
     " \n"
     "WARNING: Unknown value for the status variable; value =          10000\n"
     " \n"
     "STATUS: The error condition has been classified as:\n"
     "Undefined error value\n"},
    {"negative error value", -11002, "Subroutine IO_MALLOC V0.1",
     " \n"
     "STATUS: The error was identified in module:\n"
     "UNKNOWN:\n"
     " \n"
     "STATUS: Position where error condition was identified\n"
     "Subroutine IO_MALLOC V0.1\n"
     " \n"
     "STATUS: The error condition has been classified as:\n"
     "Bad memory allocation: Memory allocation failed\n"},
    {"no value", STATUS_NO_VALUE, nullptr,
     " \n"
     "STATUS: The error was identified in module:\n"
     "UNKNOWN:\n"
     " \n"
     "STATUS: Position where error condition was identified\n"
     " \n"
     "WARNING: Unknown value for the status variable; value =    -2147483646\n"
     " \n"
     "STATUS: The error condition has been classified as:\n"
     "Undefined error value\n"},
    {"fourth of greater", 180036, "Subroutine FIO_X V0.1",
     " \n"
     "STATUS: The error was identified in module:\n"
     "FIO_: file input/output, byte streams and raw image readers\n"
     " \n"
     "STATUS: Position where error condition was identified\n"
     "Subroutine FIO_X V0.1\n"
     " \n"
     "STATUS: The error condition has been classified as:\n"
     "Fourth of greater dimension: badly defined character variable\n"},
};

TEST_F(StatusReport, WritesTheReportForEachKindOfOutcome) {
  for (const auto& c : report_cases) {
    // Resetting first gives each case no saved position, whatever the previous case left behind.
    ST_DEF_SYSTEM(status);
    if (c.position != nullptr) ST_SAVE(c.position);
    ConsoleCapture console;
    ST_OUT(c.status);
    EXPECT_EQ(console.text(), c.expected) << c.name;
  }
}

// Only the first save after a good status is kept. ST_DEF_SYSTEM clears it, so the next save is
// kept again.
TEST_F(StatusReport, FirstSavedPositionWinsUntilTheStatusIsMadeGood) {
  ST_SAVE("Subroutine FIRST V0.1");
  ST_SAVE("Subroutine SECOND V0.1");
  EXPECT_EQ(st_position(), "Subroutine FIRST V0.1");
  ST_DEF_SYSTEM(status);
  EXPECT_EQ(st_position(), "");
  ST_SAVE("Subroutine THIRD V0.1");
  EXPECT_EQ(st_position(), "Subroutine THIRD V0.1");
}

// A saved position longer than 132 characters keeps only its first 132.
TEST_F(StatusReport, PositionIsCutTo132Characters) {
  const std::string long_text(200, 'x');
  ST_SAVE(long_text);
  EXPECT_EQ(st_position(), std::string(132, 'x'));
}

// st_enter returns false while the status is bad, saves its position only the first time, and
// never changes the status. With a good status it returns true and saves nothing.
TEST_F(StatusReport, EntryRuleRecordsThePositionAndRefusesWork) {
  status = 11002;
  EXPECT_FALSE(st_enter(status, "Subroutine A V0.1"));
  EXPECT_FALSE(st_enter(status, "Subroutine B V0.1"));
  EXPECT_EQ(st_position(), "Subroutine A V0.1");
  EXPECT_EQ(status, 11002);
  ST_DEF_SYSTEM(status);
  EXPECT_TRUE(st_enter(status, "Subroutine C V0.1"));
  EXPECT_EQ(st_position(), "");
}

// For error values the kind is the last four decimal digits of the magnitude: 180033 gives 33, and
// -11002 gives 1002. The minimum int, whose magnitude 2147483648 does not fit an int, is expected
// to give 3648. STATUS_USER_ESCAPE, STATUS_GOOD and STATUS_NO_VALUE map to themselves.
TEST(StatusErrorCode, KindOfEachValue) {
  const struct {
    Status status;
    Status kind;
  } cases[] = {
      {180033, 33},
      {STATUS_USER_ESCAPE, STATUS_USER_ESCAPE},
      {STATUS_GOOD, STATUS_GOOD},
      {STATUS_NO_VALUE, STATUS_NO_VALUE},
      {-11002, 1002},
      {11000, 1000},
      {std::numeric_limits<Status>::min(), 3648},
  };
  for (const auto& c : cases) EXPECT_EQ(ST_ERRORCODE(c.status), c.kind) << c.status;
}

}  // namespace
}  // namespace zef
