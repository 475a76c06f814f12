// The reconstructed volume as an HDF5 file, in the DXchange layout that
// TomoPy, tomocupy and viewers with an HDF5 reader take: /exchange/data,
// slices x rows x columns of 32-bit reals, one chunk per slice.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zef {

// Writes the raw volume RAW (NUM_Z records of NUM_X x NUM_Y 32-bit reals in
// the machine's byte order, x fastest) into a new file NAME as /exchange/data
// with the attributes "axes" ("z:y:x"), "units" ("cm^-1") and "voxel_size"
// (SPACING_MM, z y x, in mm, with "voxel_size_units" "mm"), and the text of
// the parameter file that made it, PARAMETER_TEXT, as the string dataset
// /process/parameters (left out when empty). Returns false
// with ERROR (one line) when a file cannot be read or written; NAME is then
// removed.
bool zef_write_hdf5_volume(const std::string& raw, const std::string& name, std::int32_t num_x,
                           std::int32_t num_y, std::int32_t num_z, const std::array<double, 3>& spacing_mm,
                           const std::string& parameter_text, std::string& error);

}  // namespace zef
