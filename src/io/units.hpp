// The table of open files addressed by unit number (1 to 99). Unit 6 is the
// console and is never in the table.
#pragma once

#include <cstdio>
#include <string>

namespace zef {

inline constexpr int IO_MIN_UNIT = 1;
inline constexpr int IO_MAX_UNIT = 99;
inline constexpr int IO_CONSOLE_UNIT = 6;

// The stream open on UNIT, or nullptr.
std::FILE* io_unit_stream(int unit);

// Records STREAM (owned from now on) on UNIT, closing what was open there.
void io_attach_unit(int unit, std::FILE* stream);

// Closes the file on UNIT; false when the close reported an error (buffered
// data could not be written). Closing a unit with no file is not an error.
bool io_close_unit(int unit);

enum class LineRead { ok, end_of_file, error };

// Reads the next line of the text file on UNIT into LINE, without its line
// end, keeping at most MAX_CHARS characters (the rest of the line is skipped).
LineRead io_read_line(int unit, std::string& line, std::size_t max_chars);

}  // namespace zef
