#include "formats/tiff/tiff_volume.hpp"

#include <unistd.h>

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>
#include <vector>

namespace zef {
namespace {

namespace fs = std::filesystem;

// The last message of libtiff, kept for the error line instead of being
// printed on its own.
std::string& tiff_message() {
  thread_local std::string message;
  return message;
}

void keep_message(const char* module, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  tiff_message() = (module != nullptr && *module != '\0' ? std::string(module) + ": " : std::string()) + text;
}

void ignore_warning(const char*, const char*, va_list) {}

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};

std::string number_text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

bool write_slice(const std::string& name, std::span<const float> slice, std::int32_t num_x, std::int32_t num_y,
                 std::string description, const std::array<double, 3>& spacing_mm,
                 const std::optional<TiffRange>& range, std::string& error) {
  const std::uint16_t bits = range ? 16 : 32;
  const double bytes = double(num_x) * double(num_y) * bits / 8.0;
  tiff_message().clear();
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(name.c_str(), bytes > 3.5e9 ? "w8" : "w"));
  if (!tif) {
    error = "ERROR: Problem creating " + name + ": " + tiff_message();
    return false;
  }
  const std::uint32_t row_bytes = static_cast<std::uint32_t>(num_x) * bits / 8;
  const std::uint32_t rows_per_strip = std::max<std::uint32_t>(1, (64u * 1024u) / std::max<std::uint32_t>(row_bytes, 1));
  if (range) description += "; " + zef_tiff_range_text(*range);
  TIFF* t = tif.get();
  bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(num_x)) == 1 &&
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(num_y)) == 1 &&
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t{1}) == 1 &&
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits) == 1 &&
            TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, range ? SAMPLEFORMAT_UINT : SAMPLEFORMAT_IEEEFP) == 1 &&
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) == 1 &&
            TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
            TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == 1 &&
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows_per_strip) == 1 &&
            TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER) == 1 &&
            TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(10.0 / spacing_mm[0])) == 1 &&
            TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(10.0 / spacing_mm[1])) == 1 &&
            TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, description.c_str()) == 1 &&
            TIFFSetField(t, TIFFTAG_SOFTWARE, "zef_darez") == 1;
  std::vector<std::uint16_t> row16(range ? static_cast<std::size_t>(num_x) : 0);
  for (std::int32_t y = 0; ok && y < num_y; ++y) {
    const std::span<const float> row = slice.subspan(static_cast<std::size_t>(y) * static_cast<std::size_t>(num_x),
                                                     static_cast<std::size_t>(num_x));
    void* data = const_cast<float*>(row.data());
    if (range) {
      for (std::size_t x = 0; x < row.size(); ++x) row16[x] = zef_tiff_16bit(row[x], *range);
      data = row16.data();
    }
    ok = TIFFWriteScanline(t, data, static_cast<std::uint32_t>(y), 0) == 1;
  }
  ok = ok && TIFFFlush(t) == 1;
  if (!ok) {
    error = "ERROR: Problem writing " + name + (tiff_message().empty() ? std::string() : ": " + tiff_message());
    return false;
  }
  return true;
}

}  // namespace

bool zef_write_tiff_slice(const std::string& name, std::span<const float> slice, std::int32_t num_x,
                          std::int32_t num_y, const std::array<double, 3>& spacing_mm, const std::string& description,
                          std::string& error) {
  return write_slice(name, slice, num_x, num_y, description, spacing_mm, std::nullopt, error);
}

std::optional<TiffRange> zef_parse_tiff_range(std::string_view text) {
  const std::string copy(text);
  const char* start = copy.c_str();
  char* end = nullptr;
  errno = 0;
  const double min = std::strtod(start, &end);
  if (end == start) return std::nullopt;
  start = end;
  const double max = std::strtod(start, &end);
  if (end == start || errno != 0) return std::nullopt;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0' || !std::isfinite(min) || !std::isfinite(max) || !(min < max)) return std::nullopt;
  return TiffRange{min, max};
}

std::string zef_tiff_range_text(const TiffRange& range) {
  return "16-bit value v stands for " + number_text(range.min) + " + v * (" + number_text(range.max) + " - " +
         number_text(range.min) + ") / 65535 cm^-1";
}

std::string zef_tiff_slice_name(const std::string& folder_name, std::int64_t slice) {
  char number[32];
  std::snprintf(number, sizeof number, "%05lld", static_cast<long long>(slice));
  return folder_name + "_" + number + ".tif";
}

std::uint16_t zef_tiff_16bit(float value, const TiffRange& range) {
  const double scaled = (double(value) - range.min) / (range.max - range.min) * 65535.0;
  if (!(scaled > 0.0)) return 0;
  if (scaled >= 65535.0) return 65535;
  return static_cast<std::uint16_t>(std::lround(scaled));
}

bool zef_write_tiff_slices(const std::string& raw, const std::string& folder, const std::string& folder_name,
                           std::int32_t num_x, std::int32_t num_y, std::int32_t num_z, std::int32_t z_first,
                           std::int32_t z_end, const std::array<double, 3>& spacing_mm,
                           const std::optional<TiffRange>& range, std::string& error) {
  TIFFSetErrorHandler(keep_message);
  TIFFSetWarningHandler(ignore_warning);
  if (z_first >= z_end) return true;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(raw.c_str(), "rb"), std::fclose);
  if (!in) {
    error = "ERROR: Problem reading " + raw + ": " + std::strerror(errno);
    return false;
  }
  std::vector<float> slice(static_cast<std::size_t>(num_x) * static_cast<std::size_t>(num_y));
  const auto first_byte = static_cast<off_t>(z_first) * static_cast<off_t>(slice.size() * sizeof(float));
  if (::fseeko(in.get(), first_byte, SEEK_SET) != 0) {
    error = "ERROR: Problem reading " + raw + ": " + std::strerror(errno);
    return false;
  }
  for (std::int32_t z = z_first; z < z_end; ++z) {
    if (std::fread(slice.data(), sizeof(float), slice.size(), in.get()) != slice.size()) {
      error = "ERROR: Problem reading " + raw + ": " +
              (std::ferror(in.get()) ? std::strerror(errno) : "the file ends before slice " + std::to_string(z + 1));
      return false;
    }
    const std::string name = (fs::path(folder) / zef_tiff_slice_name(folder_name, z + 1)).string();
    if (!write_slice(name, slice, num_x, num_y,
                     "zef_darez slice " + std::to_string(z + 1) + " of " + std::to_string(num_z) +
                         ", linear attenuation in cm^-1",
                     spacing_mm, range, error))
      return false;
  }
  return true;
}

bool zef_write_tiff_volume(const std::string& raw, const std::string& folder, const std::string& folder_name,
                           std::int32_t num_x, std::int32_t num_y, std::int32_t num_z,
                           const std::array<double, 3>& spacing_mm, const std::optional<TiffRange>& range,
                           std::string& error) {
  if (::access(raw.c_str(), R_OK) != 0) {
    error = "ERROR: Problem reading " + raw + ": " + std::strerror(errno);
    return false;
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (!fs::create_directory(folder, ec)) {
    error = "ERROR: Problem creating the folder " + folder + ": " + (ec ? ec.message() : "it exists");
    return false;
  }
  const bool ok =
      zef_write_tiff_slices(raw, folder, folder_name, num_x, num_y, num_z, 0, num_z, spacing_mm, range, error);
  if (!ok) fs::remove_all(folder, ec);
  return ok;
}

OutputFile zef_tiff_records(const std::string& name) {
  OutputFile records = io_output_folder(name);
  records.write_name = records.target + ".raw" + std::string(IO_PARTIAL_SUFFIX);
  return records;
}

bool zef_tiff_folder_replaceable(const std::string& target, const std::string& folder_name) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(target, ec);
  if (!fs::exists(status) || fs::is_regular_file(status)) return true;
  if (!fs::is_directory(status)) return false;
  for (fs::directory_iterator entry(target, ec), end; !ec && entry != end; entry.increment(ec)) {
    const std::string name = entry->path().filename().string();
    const std::string prefix = folder_name + "_";
    const bool slice = name.size() == prefix.size() + 9 && name.starts_with(prefix) && name.ends_with(".tif") &&
                       std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                                   name.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
    if (!slice || !entry->is_regular_file(ec)) return false;
  }
  return !ec;
}

}  // namespace zef
