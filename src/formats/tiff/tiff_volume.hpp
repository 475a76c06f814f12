// The reconstructed volume as a folder of TIFF files, one per slice, as
// Fiji, TomoPy (dxchange) and tofu read a stack: 32-bit reals, or 16-bit
// integers on one scale given by the user for every slice.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "io/outputs.hpp"

namespace zef {

// The scale of 16-bit slices: the value 0 stands for MIN and 65535 for MAX
// (cm^-1); values outside are clipped.
struct TiffRange {
  double min = 0.0;
  double max = 0.0;
};

// Reads "MIN MAX" (two finite numbers, MIN < MAX); nothing when the text is
// not such a pair.
std::optional<TiffRange> zef_parse_tiff_range(std::string_view text);

// The line that says how a 16-bit value stands for an attenuation, written in
// the info file and in each file's description.
std::string zef_tiff_range_text(const TiffRange& range);

// The name of slice SLICE (1 for the first) in the folder FOLDER_NAME (its
// last component): "<FOLDER_NAME>_00001.tif".
std::string zef_tiff_slice_name(const std::string& folder_name, std::int64_t slice);

// The 16-bit value of VALUE on RANGE, rounded to the nearest, clipped to
// 0..65535 (NaN gives 0).
std::uint16_t zef_tiff_16bit(float value, const TiffRange& range);

// Writes the raw volume RAW (NUM_Z records of NUM_X x NUM_Y 32-bit reals in
// the machine's byte order, x fastest) as NUM_Z TIFF files in the new folder
// FOLDER, named after FOLDER_NAME, with the resolution tags from SPACING_MM
// (x y z, in mm). RANGE, when given, writes 16-bit files on that scale.
// Returns false with ERROR (one line) when a file cannot be read or written;
// FOLDER is then removed.
bool zef_write_tiff_volume(const std::string& raw, const std::string& folder, const std::string& folder_name,
                           std::int32_t num_x, std::int32_t num_y, std::int32_t num_z,
                           const std::array<double, 3>& spacing_mm, const std::optional<TiffRange>& range,
                           std::string& error);

// Writes slices Z_FIRST .. Z_END - 1 (0-based) of the raw volume RAW as
// zef_write_tiff_volume does, into the existing folder FOLDER, leaving its
// other files alone: a process of a job writes its own block of slices.
// Returns false with ERROR (one line) when a file cannot be read or written.
bool zef_write_tiff_slices(const std::string& raw, const std::string& folder, const std::string& folder_name,
                           std::int32_t num_x, std::int32_t num_y, std::int32_t num_z, std::int32_t z_first,
                           std::int32_t z_end, const std::array<double, 3>& spacing_mm,
                           const std::optional<TiffRange>& range, std::string& error);

// Writes one slice SLICE (NUM_Y rows of NUM_X 32-bit reals) as the 32-bit
// real TIFF file NAME, with the resolution tags from SPACING_MM (x y) and
// DESCRIPTION; false with ERROR (one line) when it cannot be written.
bool zef_write_tiff_slice(const std::string& name, std::span<const float> slice, std::int32_t num_x,
                          std::int32_t num_y, const std::array<double, 3>& spacing_mm, const std::string& description,
                          std::string& error);

// Where the raw records of the folder NAME are written before they become
// its slices: beside the folder, under the folder's target + ".raw.partial".
OutputFile zef_tiff_records(const std::string& name);

// Whether TARGET may be replaced by a folder of slices named after
// FOLDER_NAME: nothing there, a file, or a folder that holds only such slices
// (the output of an earlier run); never a folder of anything else.
bool zef_tiff_folder_replaceable(const std::string& target, const std::string& folder_name);

}  // namespace zef
