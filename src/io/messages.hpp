// Message output: whole lines on the console or on a text file open on a unit.
#pragma once

#include <string_view>

#include "io/status.hpp"

namespace zef {

// Writes MESSAGE up to its meaningful length (SLEN) as one line on standard
// output; an empty or all-blank message gives a line holding one blank.
void IO_WRITE(std::string_view message, Status& status);

// Writes MESSAGE as one line on the text file open on UNIT. A failed write
// (or a unit with no file) is reported on the console and gives status 11010.
void IO_WRITE_FILE(int unit, std::string_view message, Status& status);

// Writes one line on the console whatever the status: for reports that must
// appear even after a failure (the status report, fatal stops).
void io_write_always(std::string_view message);

}  // namespace zef
