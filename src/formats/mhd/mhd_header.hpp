// A MetaImage header (".mhd") beside a raw volume, so that viewers (ParaView,
// 3D Slicer, ITK-SNAP, Fiji) open the volume without asking for its size and
// type.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zef {

// The header's text for a raw volume of NUM_X x NUM_Y x NUM_Z 32-bit reals in
// the machine's byte order, x fastest, named DATA_FILE (its name alone: the
// header lies beside it), with voxel spacing SPACING_MM (six digits, as many
// as the 32-bit pixel sizes hold).
std::string zef_mhd_text(std::int32_t num_x, std::int32_t num_y, std::int32_t num_z,
                         const std::array<double, 3>& spacing_mm, const std::string& data_file);

// Writes the header for VOLUME as VOLUME + ".mhd", under a temporary name
// renamed when whole. Returns 0 or the system's error code.
int zef_write_mhd(const std::string& volume, std::int32_t num_x, std::int32_t num_y, std::int32_t num_z,
                  const std::array<double, 3>& spacing_mm);

}  // namespace zef
