// Parameters that would leave the run undefined are refused before anything
// is allocated or written.
#pragma once

#include <string_view>

#include "io/status.hpp"
#include "params/parameters.hpp"

namespace zef {

// Writes one "ERROR: " line, naming the keyword and its value, for every
// problem of PARAMETERS (as read from the file, before the run exchanges any
// voxel directions) and sets RETURN_STATUS to 1 when there is one.
void zef_check_parameters(const ZEF_PARAMETERS& parameters, int& return_status, Status& status);

// For parameters that passed zef_check_parameters, before anything is read or
// written: refuses (one "ERROR: " line, RETURN_STATUS 1) an output file that
// is one of the run's inputs (a projection, the background, a flat field or
// PARAMETER_FILE itself), by path or by device and inode, and output that
// does not fit into the free space of its file system. POSTSCRIPT_FILE, when
// not empty, is the PostScript file of the display (-PS), checked as an output.
// PNG_FOLDER, when not empty, is the folder of the display's pages (-PNG):
// every page name the run can write there, and its temporary name, must not
// be, or lead to, an input or another output. Two outputs must not be one file.
void zef_check_outputs(const ZEF_PARAMETERS& parameters, std::string_view parameter_file,
                       std::string_view postscript_file, std::string_view png_folder, int& return_status,
                       Status& status);

}  // namespace zef
