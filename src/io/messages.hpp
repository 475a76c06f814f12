// Message output: whole lines on the console or on a text file open on a unit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// Which console lines a process writes (see io_console_secondary).
enum class ConsoleLines { all, errors, none };

// For a process that is not the first of a job spread over several: from now
// on its console lines go, with PREFIX in front, to the standard output it
// had, and whatever is printed straight to standard output is dropped.
void io_console_secondary(std::string_view prefix);

// Which lines reach the console: all (the default), only those that begin
// with "ERROR", or none.
void io_console_lines(ConsoleLines lines);

// The console lines and the error position of one piece of work done on a
// thread of its own, kept back so that the thread that shares out the work
// can write them in the order of the work.
struct IoHeldOutput {
  std::vector<std::string> lines;  // as they would have been written
  std::string position;            // the first position recorded; "" when none
};

// While it lives, the lines its thread writes on the console (IO_WRITE,
// io_write_always) and the positions it records (ST_SAVE) go into HELD
// instead of the console and the process-wide position record; other
// threads are not affected.
class IoHoldOutput {
 public:
  explicit IoHoldOutput(IoHeldOutput& held);
  ~IoHoldOutput();
  IoHoldOutput(const IoHoldOutput&) = delete;
  IoHoldOutput& operator=(const IoHoldOutput&) = delete;

 private:
  IoHeldOutput* previous_;
};

// Writes the lines of HELD on the console and records its position as
// ST_SAVE does (only when no position is recorded yet).
void io_release_output(const IoHeldOutput& held);

namespace detail {
// The output held on the calling thread, or nullptr.
IoHeldOutput* io_held_output();
}  // namespace detail

}  // namespace zef
