/*
 * Replaces the axis line in a parameter file's text line by line, then writes the result through
 * the io output helpers. The order is begin, write the whole side file, flush and close, then
 * commit; io_output_abandon runs on any failure. Failures come back as one-line strings rather
 * than exceptions, and the empty string means success.
 */
#include "axis/rewrite.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "io/outputs.hpp"

namespace zef::axis {
namespace {

constexpr std::string_view keyword = "ROTATION_AXIS_POSITION";

// The parser's separators between a keyword and its value.
bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '='; }

// Leading blanks are skipped. The keyword must be followed by the line end, a separator or '\r',
// so a longer keyword such as ROTATION_AXIS_POSITIONS does not match.
bool is_axis_line(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (line.substr(i, keyword.size()) != keyword) return false;
  i += keyword.size();
  return i == line.size() || is_separator(line[i]) || line[i] == '\r';
}

}  // namespace

std::string with_axis_line(std::string_view text, std::string_view value) {
  const std::string replacement = std::string(keyword) + " = " + std::string(value);
  std::string out;
  out.reserve(text.size() + replacement.size() + 2);
  bool found = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool has_newline = end != std::string_view::npos;
    if (!has_newline) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // A CRLF line keeps its '\r' after the replacement, so its line end survives.
    const bool carriage = !line.empty() && line.back() == '\r';
    if (is_axis_line(line)) {
      found = true;
      out += replacement;
      if (carriage) out += '\r';
    } else {
      out += line;
    }
    if (has_newline) out += '\n';
    // On a last line without '\n', end is text.size(), so start moves past the text and the loop
    // stops.
    start = end + 1;
  }
  if (!found) {
    // Example: "A = 1" with no final newline becomes "A = 1\nROTATION_AXIS_POSITION = v\n".
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += replacement + "\n";
  }
  return out;
}

std::string rewrite_axis_line(const std::string& file_name, std::string_view value) {
  std::ifstream in(file_name, std::ios::binary);
  if (!in) return "cannot read " + file_name + ": " + std::strerror(errno);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return "cannot read " + file_name;
  const std::string text = with_axis_line(buffer.str(), value);

  const OutputFile file = io_output_file(file_name);
  io_output_begin(file);
  std::FILE* out = std::fopen(file.write_name.c_str(), "wb");
  if (out == nullptr) {
    // errno is read before io_output_abandon, which may change it.
    const std::string reason = std::strerror(errno);
    io_output_abandon(file);
    return "cannot write " + file.write_name + ": " + reason + "; " + file_name + " is unchanged";
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // Flush and close are checked too, since a failed write may only show up there.
  const bool flushed = std::fflush(out) == 0;
  const bool closed = std::fclose(out) == 0;
  if (!written || !flushed || !closed) {
    io_output_abandon(file);
    return "cannot write " + file.write_name + "; " + file_name + " is unchanged";
  }
  const int error = io_output_commit(file);
  if (error != 0) {
    io_output_abandon(file);
    return "cannot rename " + file.write_name + " to " + file.target + ": " + std::strerror(error) + "; " +
           file_name + " is unchanged";
  }
  return {};
}

}  // namespace zef::axis
