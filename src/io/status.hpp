// Status values, the error position record and the final status report.
//
// Every routine that can fail takes the status value by reference as its last
// argument. A routine entered with a status that is not good records its
// position text (if none is recorded yet) and returns with no other effect;
// a routine that detects a fault sets the status to its library's module base
// plus a kind code and records its own position text. `ST_OUT` reports the
// outcome at the end of the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zef {

using Status = std::int32_t;

inline constexpr Status STATUS_GOOD = -2147483647;       // one above INT32_MIN
inline constexpr Status STATUS_USER_ESCAPE = 2147483647;
inline constexpr Status STATUS_NO_VALUE = -2147483646;

// Module bases of this system's libraries.
inline constexpr Status ST_MOD_IO = 10000;
inline constexpr Status ST_MOD_MA = 20000;
inline constexpr Status ST_MOD_TG = 130000;
inline constexpr Status ST_MOD_GS = 140000;
inline constexpr Status ST_MOD_FIO = 180000;
inline constexpr Status ST_MOD_ZEF = 9990000;  // the reconstruction program itself

// Kind codes used by this system (the full list of messages is in status.cpp).
inline constexpr Status ST_ARRAY_DIM1 = 1;
inline constexpr Status ST_ARRAY_DIM2 = 2;
inline constexpr Status ST_REGION_DIM1 = 5;
inline constexpr Status ST_REGION_DIM2 = 6;
inline constexpr Status ST_INTERNAL_LIMIT_DIM1 = 9;
inline constexpr Status ST_RELATION_DIM1 = 13;
inline constexpr Status ST_RELATION_DIM2 = 14;
inline constexpr Status ST_INT_RANGE_DIM1 = 17;
inline constexpr Status ST_INT_RANGE_DIM2 = 18;
inline constexpr Status ST_REAL_RANGE_DIM1 = 21;
inline constexpr Status ST_BAD_CHARACTER_DIM1 = 33;
inline constexpr Status ST_EXTERNAL_LIMIT_DIM1 = 37;
inline constexpr Status ST_EXTERNAL_LIMIT_DIM2 = 38;
inline constexpr Status ST_OPEN_FAILED = 1000;
inline constexpr Status ST_EOF = 1001;
inline constexpr Status ST_ALLOCATION = 1002;
inline constexpr Status ST_BAD_FILE_DATA = 1005;
inline constexpr Status ST_BAD_STATE = 1007;
inline constexpr Status ST_UNKNOWN_SYSTEM = 1009;
inline constexpr Status ST_WRITE_FAILED = 1010;
inline constexpr Status ST_READ_FAILED = 1011;
inline constexpr Status ST_WINDOW_NOT_OPENED = 2001;
inline constexpr Status ST_NO_FREE_WORKSTATION = 2002;
inline constexpr Status ST_OTHER = 9999;

inline constexpr std::size_t ST_POSITION_LENGTH = 132;

// Sets the status good and clears the position record; on the first call of
// the process also sets the platform defaults (the token separators).
void ST_DEF_SYSTEM(Status& status);

// Records MESSAGE (cut to 132 characters) unless a position is recorded already.
void ST_SAVE(std::string_view message);

// Writes the final report for STATUS; prints nothing after a clean run.
void ST_OUT(Status status);

// The kind code of an error value (|status| mod 10000); the three distinguished
// values are returned unchanged.
Status ST_ERRORCODE(Status status);

// The position record without its trailing blanks ("" when none is recorded).
std::string st_position();

// True when ST_OUT would report a failure: a status that is not good, or a
// good status with a recorded position (a routine was entered with a bad
// status that was later made good again).
bool st_failed(Status status);

// The entry rule, written once. Returns true when the routine may do its work;
// otherwise records POSITION and returns false.
//
//   if (!st_enter(status, "Subroutine IO_WRITE V0.1")) return;
[[nodiscard]] inline bool st_enter(const Status& status, std::string_view position) {
  if (status == STATUS_GOOD) return true;
  ST_SAVE(position);
  return false;
}

// The detection rule: sets STATUS to MODULE + KIND and records POSITION.
inline void st_fail(Status& status, Status module, Status kind, std::string_view position) {
  status = module + kind;
  ST_SAVE(position);
}

}  // namespace zef
