// Replacing the axis line of a parameter file, and nothing else.
#pragma once

#include <string>
#include <string_view>

namespace zef::axis {

// TEXT with every line whose keyword is ROTATION_AXIS_POSITION replaced by
// "ROTATION_AXIS_POSITION = VALUE" (its line end kept); when there is none,
// that line is added at the end. Every other byte is kept.
std::string with_axis_line(std::string_view text, std::string_view value);

// Rewrites the parameter file FILE_NAME with its axis line set to VALUE: the
// new text is written whole as FILE_NAME.partial (beside the file a link
// leads to), flushed, and renamed over the file, keeping its permissions.
// Returns an empty string, or one line saying why the file was left as it was.
std::string rewrite_axis_line(const std::string& file_name, std::string_view value);

}  // namespace zef::axis
