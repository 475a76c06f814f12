/*
 * Builds the text of a MetaImage header for a raw volume of native-order floats. The header is
 * written beside the volume through the program's output-file steps: begin, write under the
 * temporary name, then commit, or abandon on any error.
 */
#include "formats/mhd/mhd_header.hpp"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "io/outputs.hpp"

namespace zef {

std::string zef_mhd_text(std::int32_t num_x, std::int32_t num_y, std::int32_t num_z,
                         const std::array<double, 3>& spacing_mm, const std::string& data_file) {
  // %.6g keeps six significant digits: 0.00325 prints as "0.00325" and 1.0 as "1". Three such
  // numbers fit in 96 bytes.
  char spacing[96];
  std::snprintf(spacing, sizeof spacing, "%.6g %.6g %.6g", spacing_mm[0], spacing_mm[1], spacing_mm[2]);
  return "ObjectType = Image\n"
         "NDims = 3\n"
         "BinaryData = True\n"
         "BinaryDataByteOrderMSB = " +
         std::string(std::endian::native == std::endian::big ? "True" : "False") +
         "\n"
         "CompressedData = False\n"
         "DimSize = " +
         std::to_string(num_x) + " " + std::to_string(num_y) + " " + std::to_string(num_z) +
         "\n"
         "ElementSpacing = " +
         spacing +
         "\n"
         "ElementType = MET_FLOAT\n"
         "ElementDataFile = " +
         std::filesystem::path(data_file).filename().string() + "\n";
}

int zef_write_mhd(const std::string& volume, std::int32_t num_x, std::int32_t num_y, std::int32_t num_z,
                  const std::array<double, 3>& spacing_mm) {
  const OutputFile header = io_output_file(volume + ".mhd");
  io_output_begin(header);
  const std::string text = zef_mhd_text(num_x, num_y, num_z, spacing_mm, volume);
  std::FILE* file = std::fopen(header.write_name.c_str(), "wb");
  // EIO is used when errno is 0, so a failure never returns 0.
  int error = file == nullptr ? (errno != 0 ? errno : EIO) : 0;
  if (file != nullptr) {
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) error = errno != 0 ? errno : EIO;
    // Errors from fclose count too, because buffered bytes are written at that point. Only the
    // first error is kept.
    if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  }
  // The header is committed only when written whole; otherwise the temporary is abandoned.
  if (error == 0) error = io_output_commit(header);
  if (error != 0) io_output_abandon(header);
  return error;
}

}  // namespace zef
