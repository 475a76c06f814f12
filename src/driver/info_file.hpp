// The small text file beside the raw volume that gives its dimensions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/status.hpp"

namespace zef {

// The info file's name for the volume FILE_NAME: the name without trailing
// blanks followed by ".info", cut to 256 characters.
std::string zef_info_file_name(std::string_view file_name);

// Writes the info file of the volume FILE_NAME (unit 10):
//   ! ZEF_DAREZ VOLUME INFO FILE
//   NUM_X = <8 columns>
//   NUM_Y = <8 columns>
//   NUM_Z = <8 columns>
// followed by the lines of SETTINGS ("KEYWORD = value" of the filter and the
// corrections that made the volume, and comment lines that say more about
// it; none for a run without them). A file that cannot be created gives a
// warning line and leaves STATUS alone;
// a failed write is reported and makes STATUS bad.
void ZEF_OUTPUT_INFO(std::string_view file_name, std::int32_t num_x, std::int32_t num_y,
                     std::int32_t num_z, Status& status, std::span<const std::string> settings = {});

}  // namespace zef
