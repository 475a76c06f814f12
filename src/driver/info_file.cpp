#include "driver/info_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "io/messages.hpp"
#include "io/outputs.hpp"
#include "io/platform.hpp"
#include "io/tokens.hpp"
#include "io/units.hpp"

namespace zef {
namespace {

constexpr int INFO_UNIT = 10;
constexpr std::size_t NAME_LENGTH = 256;

// "<label> = " and VALUE right-aligned in 8 columns, or eight asterisks.
std::string dimension_line(std::string_view label, std::int32_t value) {
  char field[16];
  std::snprintf(field, sizeof field, "%8d", value);
  std::string text(field);
  if (text.size() > 8) text = "********";
  return std::string(label) + " = " + text;
}

}  // namespace

std::string zef_info_file_name(std::string_view file_name) {
  const auto length = static_cast<std::size_t>(SLEN(file_name));
  return (std::string(file_name.substr(0, length)) + ".info").substr(0, NAME_LENGTH);
}

void ZEF_OUTPUT_INFO(std::string_view file_name, std::int32_t num_x, std::int32_t num_y,
                     std::int32_t num_z, Status& status, const std::vector<std::string>& notes) {
  if (!st_enter(status, "Subroutine ZEF_OUTPUT_INFO V0.1")) return;
  const std::string name = zef_info_file_name(file_name);
  // Like the volume, written beside the file it replaces and renamed when whole.
  const OutputFile info = io_output_file(name);
  io_output_begin(info);
  int return_status = 0;
  IO_OPEN_ASCIIFILE(false, "WRITE", INFO_UNIT, info.write_name, return_status, status);
  if (return_status != 0) {
    // The volume is complete without it; say so rather than end in silence.
    io_output_abandon(info);
    IO_WRITE("WARNING: Could not create the volume info file " + name, status);
    return;
  }
  IO_WRITE_FILE(INFO_UNIT, "! ZEF_DAREZ VOLUME INFO FILE", status);
  IO_WRITE_FILE(INFO_UNIT, dimension_line("NUM_X", num_x), status);
  IO_WRITE_FILE(INFO_UNIT, dimension_line("NUM_Y", num_y), status);
  IO_WRITE_FILE(INFO_UNIT, dimension_line("NUM_Z", num_z), status);
  for (const std::string& note : notes) IO_WRITE_FILE(INFO_UNIT, note, status);
  const bool closed = io_close_unit(INFO_UNIT);
  int error = 0;
  if (status == STATUS_GOOD && closed) error = io_output_commit(info);
  if (status != STATUS_GOOD || !closed || error != 0) {
    io_output_abandon(info);
    if (status == STATUS_GOOD)
      IO_WRITE("WARNING: Could not write the volume info file " + name + ": " +
                   std::strerror(error != 0 ? error : EIO),
               status);
  }
}

}  // namespace zef
