/*
 * Keeps a process-wide error position beside the integer status and turns a status into readable
 * lines. ST_SAVE records the first position text reported since ST_DEF_SYSTEM last reset it, or
 * hands that text to held output when io_held_output returns one; st_position and st_failed read
 * it back. A status value splits into a module base, the multiple of 10000 that integer division
 * gives, and a kind, its absolute value modulo 10000. ST_OUT looks up both in the two tables and
 * writes the result with io_write_always.
 */
#include "io/status.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "io/messages.hpp"
#include "io/platform.hpp"
#include "io/tokens.hpp"

namespace zef {
namespace {

// The error position: the first position text recorded since the status was
// last made good, blank-padded to 132 characters.
std::string g_position(ST_POSITION_LENGTH, ' ');
// True until the first ST_DEF_SYSTEM, which is the only call that also sets the platform defaults.
bool g_first_call = true;

struct KindMessage {
  Status kind;
  const char* text;
};

// Messages keyed by the kind part of a status; a kind absent here makes ST_OUT report an unknown
// value. Kinds 1 to 40 come in groups of four, one per array dimension.
constexpr std::array kind_messages = {
    KindMessage{1, "First array dimension illegally defined"},
    KindMessage{2, "Second array dimension illegally defined"},
    KindMessage{3, "Third array dimension illegally defined"},
    KindMessage{4, "Fourth or greater array dimension illegally defined"},
    KindMessage{5, "First dimension data region illegally defined"},
    KindMessage{6, "Second dimension data region illegally defined"},
    KindMessage{7, "Third dimension data region illegally defined"},
    KindMessage{8, "Fourth or greater dimension data region illegally defined"},
    KindMessage{9, "First dimension internal array limit exceeded"},
    KindMessage{10, "Second dimension internal array limit exceeded"},
    KindMessage{11, "Third dimension internal array limit exceeded"},
    KindMessage{12, "Fourth or greater dimension internal array limit exceeded"},
    KindMessage{13, "First dimension: illegal relationship between two variables"},
    KindMessage{14, "Second dimension: illegal relationship between two variables"},
    KindMessage{15, "Third dimension: illegal relationship between two variables"},
    KindMessage{16, "Fourth of greater dimension: illegal relationship between two variables"},
    KindMessage{17, "First dimension: integer value out of acceptable range"},
    KindMessage{18, "Second dimension: integer value out of acceptable range"},
    KindMessage{19, "Third dimension: integer value out of acceptable range"},
    KindMessage{20, "Fourth or greater dimension: integer value out of acceptable range"},
    KindMessage{21, "First dimension: real value out of acceptable range"},
    KindMessage{22, "Second dimension: real value out of acceptable range"},
    KindMessage{23, "Third dimension: real value out of acceptable range"},
    KindMessage{24, "Fourth or greater dimension: real value out of acceptable range"},
    KindMessage{25, "First dimension: number of elements is not a power of two"},
    KindMessage{26, "Second dimension: number of elements is not a power of two"},
    KindMessage{27, "Third dimension: number of elements is not a power of two"},
    KindMessage{28, "Fourth of greater dimension: number of elements is not a power of two"},
    KindMessage{29, "First dimension: a value which must be even is not"},
    KindMessage{30, "Second dimension: a value which must be even is not"},
    KindMessage{31, "Third dimension: a value which must be even is not"},
    KindMessage{32, "Fourth of greater dimension: a value which must be even is not"},
    KindMessage{33, "First dimension: badly defined character variable"},
    KindMessage{34, "Second dimension: badly defined character variable"},
    KindMessage{35, "Third dimension: badly defined character variable"},
    KindMessage{36, "Fourth of greater dimension: badly defined character variable"},
    KindMessage{37, "First dimension external array limit exceeded"},
    KindMessage{38, "Second dimension external array limit exceeded"},
    KindMessage{39, "Third dimension external array limit exceeded"},
    KindMessage{40, "Fourth or greater dimension external array limit exceeded"},
    KindMessage{1000, "Failed to open file: (file not found or bad file name ?)"},
    KindMessage{1001, "Bad input: End of file found"},
    KindMessage{1002, "Bad memory allocation: Memory allocation failed"},
    KindMessage{1003, "Divide by zero encountered: result set to -1.7014117e38"},
    KindMessage{1004, "Logarithm of zero or a negative number: result set to -38.0"},
    KindMessage{1005, "Bad data in file input"},
    KindMessage{1006, "Inversion (or similar) failed owing to singular or ill-conditioned matrix"},
    KindMessage{1007, "Operation not possible owing to bad internal state (internal data-base)"},
    KindMessage{1008, "Bad input: Error during READ statement"},
    KindMessage{1009, "Unknown operating system/compiler characteristics (edit and re-compile)"},
    KindMessage{1010, "Write to output file failed"},
    KindMessage{1011, "Read from file failed (but not EOF)"},
    KindMessage{1012, "Array element values not in required order"},
    KindMessage{1013, "Syntax error from an input macro"},
    KindMessage{1014, "Bad data has caused problem with algorithm"},
    KindMessage{1015, "String of insufficient length for assignment"},
    KindMessage{2001, "Failed to open X-11 window (use \"xhost+\" on X-server ?)"},
    KindMessage{2002, "Illegal graphics workstation number access attempted"},
    KindMessage{9999, "Other, undefined error (doesn't fit normal categories)"},
};

// A module base value and the description ST_OUT prints for it.
struct ModuleRow {
  Status base;
  const char* text;
};

// One line per library that can raise an error value. The bases between
// 30000 and 170000 that are not this system's belong to companion libraries
// that share the status convention.
constexpr std::array module_rows = {
    ModuleRow{10000, "IO_ and ST_: input/output, tokens, files, platform services and status"},
    ModuleRow{20000, "MA_: mathematics, value ranges and statistics"},
    ModuleRow{30000, "IN_: interactive input, macros and help texts"},
    ModuleRow{40000, "MF_: model fitting"},
    ModuleRow{50000, "TR_: coordinate and geometric transforms"},
    ModuleRow{60000, "IM_: image processing"},
    ModuleRow{70000, "DI_: diffraction geometry"},
    ModuleRow{80000, "LG_: plotting of graphs"},
    ModuleRow{90000, "SF_: scientific file formats"},
    ModuleRow{100000, "PH_: physical constants and functions"},
    ModuleRow{110000, "DB_: internal data-base"},
    ModuleRow{120000, "GU_: graphical user interface"},
    ModuleRow{130000, "TG_: Tesk Graphics, low-level workstations and drivers"},
    ModuleRow{140000, "GS_: graphics system, images and graphs on a page"},
    ModuleRow{150000, "CR_: crystallography"},
    ModuleRow{160000, "NW_: network input/output"},
    ModuleRow{180000, "FIO_: file input/output, byte streams and raw image readers"},
    ModuleRow{9980000, "SYSTEM: the operating system or run-time library"},
    ModuleRow{9990000, "ZEF_: the reconstruction program"},
};

// Linear search; returns null for a kind with no message.
const char* kind_message(Status kind) {
  for (const auto& row : kind_messages)
    if (row.kind == kind) return row.text;
  return nullptr;
}

// Linear search; a base missing from the table, which includes every negative one, gives
// "UNKNOWN:".
const char* module_description(Status module) {
  for (const auto& row : module_rows)
    if (row.base == module) return row.text;
  return "UNKNOWN:";
}

}  // namespace

void ST_DEF_SYSTEM(Status& status) {
  // The status and the position are reset before IO_DEF_SYSTEM runs, so it starts from a good
  // status.
  status = STATUS_GOOD;
  g_position.assign(ST_POSITION_LENGTH, ' ');
  if (std::exchange(g_first_call, false)) IO_DEF_SYSTEM(status);
}

// Called with the position text of the routine that found an error; the text is cut to
// ST_POSITION_LENGTH characters.
void ST_SAVE(std::string_view message) {
  // While output is held, the position goes to the held record instead, and again only the first
  // one is kept; the global position is left untouched.
  if (IoHeldOutput* held = detail::io_held_output(); held != nullptr) {
    if (held->position.empty()) held->position.assign(message.substr(0, ST_POSITION_LENGTH));
    return;
  }
  // Only the first position since the last reset is kept; any later call returns here.
  if (SLEN(g_position) != 0) return;
  g_position.assign(message.substr(0, ST_POSITION_LENGTH));
  // Padded back to full length, so the stored text always has ST_POSITION_LENGTH characters,
  // whether the message was shorter or was cut.
  g_position.resize(ST_POSITION_LENGTH, ' ');
}

// The recorded position without its blank padding; empty when none has been recorded.
std::string st_position() { return g_position.substr(0, static_cast<std::size_t>(SLEN(g_position))); }

// A recorded position alone counts as a failure, even when the status is good.
bool st_failed(Status status) { return status != STATUS_GOOD || SLEN(g_position) != 0; }

Status ST_ERRORCODE(Status status) {
  // The no-value, good and user-escape values come back unchanged. Any other value loses its
  // module part and its sign: 10017 and -10017 both give 17.
  if (status == STATUS_NO_VALUE || status == STATUS_GOOD || status == STATUS_USER_ESCAPE) return status;
  return static_cast<Status>(std::llabs(static_cast<long long>(status)) % 10000);
}

// Writes the module, the position and then the classification, each block after a blank line. A
// good status writes only a warning about a stray position, and a user escape writes a single
// line.
void ST_OUT(Status status) {
  const std::string position = st_position();
  if (status == STATUS_GOOD) {
    // A good status with no recorded position writes nothing.
    if (position.empty()) return;
    io_write_always(" ");
    io_write_always("STATUS: The \"status\" value appears to be good, but an error position has");
    io_write_always("been reported in:");
    io_write_always(position);
    io_write_always("This is probably due to incorrect calling arguments");
    return;
  }
  if (status == STATUS_USER_ESCAPE) {
    io_write_always(" ");
    io_write_always("STATUS: The \"status\" value is set to the user escape value");
    return;
  }
  // The kind uses the absolute value, the module does not: a negative error
  // value names no module.
  const auto kind = static_cast<Status>(std::llabs(static_cast<long long>(status)) % 10000);
  // Integer division truncates toward zero. 20021 gives module 20000 and kind 21, while -10017
  // gives module -10000, which no row matches, and kind 17.
  const Status module = (status / 10000) * 10000;
  io_write_always(" ");
  io_write_always("STATUS: The error was identified in module:");
  // A positive base outside the table, such as 170000, also prints "UNKNOWN:".
  io_write_always(module_description(module));
  io_write_always(" ");
  io_write_always("STATUS: Position where error condition was identified");
  io_write_always(position);
  const char* message = kind_message(kind);
  // An unknown kind gets a warning line with the full value, followed by the generic
  // classification line.
  if (message == nullptr) {
    // The fixed text plus the 14-character-wide number fit within 96 characters.
    char line[96];
    std::snprintf(line, sizeof line, "WARNING: Unknown value for the status variable; value = %14d",
                  static_cast<int>(status));
    io_write_always(line);
  }
  io_write_always(" ");
  io_write_always("STATUS: The error condition has been classified as:");
  io_write_always(message != nullptr ? message : "Undefined error value");
}

}  // namespace zef
