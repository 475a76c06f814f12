/*
 * Holds the files opened by unit number in a table of owning pointers, created on first use and
 * indexed by the unit itself. io_attach_unit hands a stream over to the table, io_close_unit takes
 * it back out to close it and report the result, and io_read_line reads lines from it. Units
 * outside 1 to 99 have no slot; io_attach_unit closes a stream given for one.
 */
#include "io/units.hpp"

#include <array>
#include <memory>

namespace zef {
namespace {

struct FileCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using UnitStream = std::unique_ptr<std::FILE, FileCloser>;

std::array<UnitStream, IO_MAX_UNIT + 1>& units() {
  static std::array<UnitStream, IO_MAX_UNIT + 1> table;
  return table;
}

bool valid_unit(int unit) { return unit >= IO_MIN_UNIT && unit <= IO_MAX_UNIT; }

}  // namespace

std::FILE* io_unit_stream(int unit) {
  return valid_unit(unit) ? units()[static_cast<std::size_t>(unit)].get() : nullptr;
}

void io_attach_unit(int unit, std::FILE* stream) {
  if (!valid_unit(unit)) {
    if (stream != nullptr) std::fclose(stream);
    return;
  }
  io_close_unit(unit);
  units()[static_cast<std::size_t>(unit)].reset(stream);
}

bool io_close_unit(int unit) {
  if (!valid_unit(unit)) return true;
  std::FILE* stream = units()[static_cast<std::size_t>(unit)].release();
  return stream == nullptr || std::fclose(stream) == 0;
}

LineRead io_read_line(int unit, std::string& line, std::size_t max_chars) {
  std::FILE* stream = io_unit_stream(unit);
  line.clear();
  if (stream == nullptr) return LineRead::error;
  bool any = false;
  for (;;) {
    const int c = std::fgetc(stream);
    if (c == EOF) {
      if (std::ferror(stream)) return LineRead::error;
      return any ? LineRead::ok : LineRead::end_of_file;
    }
    any = true;
    if (c == '\n') return LineRead::ok;
    // Characters past MAX_CHARS are still read, so the next call starts on the next line. A last
    // line without a line feed still returns ok.
    if (line.size() < max_chars) line.push_back(static_cast<char>(c));
  }
}

}  // namespace zef
