#include "recon/sinograms.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "input/dravo_reader.hpp"
#include "io/interrupts.hpp"
#include "io/messages.hpp"
#include "io/outputs.hpp"
#include "io/platform.hpp"
#include "io/records.hpp"
#include "io/stop.hpp"
#include "io/tokens.hpp"
#include "recon/hooks.hpp"

namespace zef {
namespace {

constexpr std::string_view position = "Subroutine ZEF_CREATE_SINOGRAMS V0.19";
constexpr int SINOGRAM_UNIT = 11;
constexpr float FLAT_FLOOR = 0.1f;

// The block of the image that holds the pass's slices, across the full width.
struct Region {
  std::int32_t x_first, y_first, x_last, y_last;
  std::int32_t width() const { return x_last - x_first + 1; }
  std::int32_t height() const { return y_last - y_first + 1; }
};

struct Reader {
  std::int32_t xmaxdat, ymaxdat;
  Region region;

  // Reads REGION of FILE_NAME into DATA. False when nothing usable arrived: a
  // return code, a bad status, or a header the reader gave up on, which
  // returns with a good status but delivers no region.
  bool read(const std::string& file_name, std::span<float> data, Status& status) const {
    int retstat = 0;
    int xnumdat = 0;
    int ynumdat = 0;
    ZEF_IN_DRAVO(xmaxdat, ymaxdat, region.x_first, region.y_first, region.x_last, region.y_last,
                 file_name, retstat, xnumdat, ynumdat, data, status);
    return retstat == 0 && status == STATUS_GOOD && xnumdat == region.width() &&
           ynumdat == region.height();
  }
};

// Background subtracted over the whole buffer, then every value of the read
// region below the floor raised to it.
void prepare_flat(std::span<float> flat, std::span<const float> background, const Reader& reader) {
  if (!background.empty())
    for (std::size_t i = 0; i < flat.size(); ++i) flat[i] -= background[i];
  for (std::int32_t y = 0; y < reader.region.height(); ++y) {
    float* row = flat.data() + std::size_t(y) * std::size_t(reader.xmaxdat);
    for (std::int32_t x = 0; x < reader.region.width(); ++x) row[x] = std::max(row[x], FLAT_FLOOR);
  }
}

void read_flat(const std::string& file_name, std::span<float> flat, std::span<const float> background,
               const Reader& reader, Status& status) {
  if (!reader.read(file_name, flat, status))
    io_stop({"ERROR: Problem inputting flat-field", file_name});
  prepare_flat(flat, background, reader);
}

// A numbered file name; a number too wide for a fixed-width name is an error
// (the name would otherwise stay that of the previous file).
bool numbered_name(std::string_view prefix, std::int64_t number, bool fixed_length, int length,
                   std::string_view postfix, std::string_view keyword, std::string& file_name,
                   Status& status) {
  int return_status = 0;
  if (number >= INT32_MIN && number <= INT32_MAX)
    IO_FILENAME(prefix, static_cast<int>(number), fixed_length, length, postfix, return_status,
                file_name, status);
  else
    return_status = -1;
  if (return_status == 0) return status == STATUS_GOOD;
  IO_WRITE("ERROR: File number " + std::to_string(number) + " does not fit the " +
               std::to_string(length) + " digits of " + std::string(keyword),
           status);
  st_fail(status, ST_MOD_ZEF, ST_INT_RANGE_DIM1, position);
  return false;
}

void write_sinogram_files(std::int32_t first_slice, std::int32_t num_slices, std::int32_t num_bins,
                          std::int32_t num_projections, std::span<const float> sinograms,
                          Status& status) {
  IO_WRITE("INFO: Outputting sinograms", status);
  const std::size_t line = std::size_t(num_bins);
  const std::size_t sinogram = line * std::size_t(num_projections);
  for (std::int32_t s = 1; s <= num_slices; ++s) {
    io_check_interrupt();
    // Each file is written whole under a temporary name, then renamed over
    // any earlier file of the same name.
    const OutputFile file = io_output_file(zef_sinogram_file_name(first_slice + s - 1));
    io_output_begin(file);
    if (io_open_records(SINOGRAM_UNIT, file.write_name, std::int64_t(num_bins) * 4) != 0) {
      io_output_abandon(file);
      IO_WRITE("WARNING: Problem openning " + file.write_name, status);
      continue;
    }
    int error = 0;
    for (std::int32_t p = 1; p <= num_projections && error == 0; ++p) {
      const float* values = sinograms.data() + std::size_t(s - 1) * sinogram + std::size_t(p - 1) * line;
      error = io_write_record(SINOGRAM_UNIT, p, std::as_bytes(std::span(values, line)));
    }
    const int close_error = io_close_records(SINOGRAM_UNIT);
    if (error == 0) error = close_error;
    if (error == 0) error = io_output_commit(file);
    if (error != 0) {
      io_output_abandon(file);
      IO_WRITE("ERROR: Problem writing sinogram file " + file.name + ": " + std::strerror(error), status);
      st_fail(status, ST_MOD_ZEF, ST_WRITE_FAILED, position);
      return;
    }
  }
}

}  // namespace

std::string zef_sinogram_file_name(std::int32_t slice) {
  char number[24];
  std::snprintf(number, sizeof number, "%04d", slice);
  return std::string("sino_") + number + ".bin";
}

void ZEF_CREATE_SINOGRAMS(bool display_graphics, std::int32_t first_slice, std::int32_t last_slice,
                          std::int32_t xmaxdat, std::int32_t ymaxdat, const ZEF_PARAMETERS& parameters,
                          std::int32_t num_bins, std::int32_t num_projections,
                          std::span<float> background, std::span<float> flat_field,
                          std::span<float> flat_field_2, std::span<float> projection,
                          std::span<float> sinograms, Status& status) {
  if (!st_enter(status, position)) return;
  const ZEF_PARAMETERS& p = parameters;
  const bool vertical = p.ROTATION_VERTICAL;
  const std::int32_t num_slices = last_slice - first_slice + 1;
  const double pixel_size = vertical ? p.IMAGE_PIXEL_SIZE_1 : p.IMAGE_PIXEL_SIZE_2;
  const auto scale =
      static_cast<float>(0.01 * double(1.5707963f) / (pixel_size * double(num_projections)));
  IO_WRITE("INFO: Inputting data from file", status);

  const Reader reader{xmaxdat, ymaxdat,
                      vertical ? Region{1, first_slice, p.NUM_IMAGE_1, last_slice}
                               : Region{first_slice, 1, last_slice, p.NUM_IMAGE_2}};
  if (p.SUBTRACT_BACKGROUND && !reader.read(p.BACKGROUND_FILE, background, status))
    io_stop({"ERROR: Problem inputting background", p.BACKGROUND_FILE});
  const std::span<const float> subtract =
      p.SUBTRACT_BACKGROUND ? std::span<const float>(background) : std::span<const float>();

  const bool changing = p.CORRECT_FLATFIELD && p.FLATFIELD_CHANGING;
  std::string flat_name;
  std::int64_t later_number = std::int64_t{p.FF_NUM_FIRST_IMAGE} + p.FF_FILE_INTERVAL;
  const auto flat_file = [&](std::int64_t number) {
    return numbered_name(p.FF_PREFIX, number, !p.FF_NUMBER_LENGTH_VARIES, p.FF_LENGTH_OF_NUMERICAL_PART,
                         p.FF_POSTFIX, "FF_LENGTH_OF_NUMERICAL_PART", flat_name, status);
  };
  if (p.CORRECT_FLATFIELD) {
    if (!changing) {
      flat_name = p.FLATFIELD_FILE;
    } else if (!flat_file(p.FF_NUM_FIRST_IMAGE)) {
      return;
    }
    read_flat(flat_name, flat_field, subtract, reader, status);
    if (changing) {
      if (!flat_file(later_number)) return;
      read_flat(flat_name, flat_field_2, subtract, reader, status);
    }
  }

  const std::int32_t width = reader.region.width();
  const std::int32_t height = reader.region.height();
  const std::size_t line = std::size_t(num_bins);
  const std::size_t sinogram = line * std::size_t(num_projections);
  const auto region_index = [&](std::int32_t x, std::int32_t y) {
    return std::size_t(x) + std::size_t(y) * std::size_t(xmaxdat);
  };
  const ReconHooks& hooks = zef_recon_hooks();
  std::int64_t clamped = 0;
  std::int32_t k = 0;  // projections since the flat pair last moved on
  std::string name;
  for (std::int32_t j = 0; j < num_projections; ++j) {
    io_check_interrupt();
    const std::int64_t number = std::int64_t{p.NUM_FIRST_IMAGE} + std::int64_t{j} * p.FILE_INTERVAL;
    if (!numbered_name(p.FILE_PREFIX, number, !p.NUMBER_LENGTH_VARIES, p.LENGTH_OF_NUMERICAL_PART,
                       p.FILE_POSTFIX, "LENGTH_OF_NUMERICAL_PART", name, status))
      return;
    if (j % 100 == 0) IO_WRITE("INFO: Inputting from " + name + " (and onwards)", status);

    if (changing && k == p.FF_FILE_INTERVAL) {
      for (std::int32_t y = 0; y < height; ++y)
        std::copy_n(flat_field_2.begin() + std::ptrdiff_t(region_index(0, y)), width,
                    flat_field.begin() + std::ptrdiff_t(region_index(0, y)));
      later_number = std::min<std::int64_t>(later_number + p.FF_FILE_INTERVAL, p.FF_NUM_LAST_IMAGE);
      if (!flat_file(later_number)) return;
      read_flat(flat_name, flat_field_2, subtract, reader, status);
      k = 0;
    }

    if (!reader.read(name, projection, status)) {
      // Also after a failed open, which has made the status bad: the
      // report at the end names the routine, this names the file.
      io_write_always("WARNING: Problem inputting from");
      io_write_always("         " + name);
      for (std::int32_t s = 0; s < num_slices; ++s)
        std::fill_n(sinograms.begin() + std::ptrdiff_t(std::size_t(s) * sinogram + std::size_t(j) * line),
                    line, 0.0f);
    } else {
      const double weight = changing ? double(k) / double(p.FF_FILE_INTERVAL) : 0.0;
      for (std::int32_t y = 0; y < height; ++y) {
        float* values = projection.data() + region_index(0, y);
        if (p.SUBTRACT_BACKGROUND) {
          const float* dark = background.data() + region_index(0, y);
          for (std::int32_t x = 0; x < width; ++x) values[x] -= dark[x];
        }
        if (changing) {
          const float* earlier = flat_field.data() + region_index(0, y);
          const float* later = flat_field_2.data() + region_index(0, y);
          for (std::int32_t x = 0; x < width; ++x)
            values[x] = static_cast<float>(
                double(values[x]) / ((1.0 - weight) * double(earlier[x]) + weight * double(later[x])));
        } else if (p.CORRECT_FLATFIELD) {
          const float* flat = flat_field.data() + region_index(0, y);
          for (std::int32_t x = 0; x < width; ++x) values[x] /= flat[x];
        }
      }
      for (std::int32_t s = 0; s < num_slices; ++s) {
        float* out = sinograms.data() + std::size_t(s) * sinogram + std::size_t(j) * line;
        for (std::int32_t b = 0; b < num_bins; ++b) {
          float v = vertical ? projection[region_index(b, s)] : projection[region_index(s, b)];
          if (p.TAKE_LOGARITHM) {
            if (!(v > ZEF_LOG_FLOOR) || !std::isfinite(v)) {
              v = ZEF_LOG_FLOOR;
              ++clamped;
            }
            out[b] = static_cast<float>(-std::log(double(v)) * double(scale));
          } else {
            out[b] = v * scale;
          }
        }
      }
    }
    ++k;
    if (hooks.projection_done) hooks.projection_done();
    if (status != STATUS_GOOD) return;
  }

  if (clamped > 0) {
    char floor_text[32];
    std::snprintf(floor_text, sizeof floor_text, "%.1E", double(ZEF_LOG_FLOOR));
    IO_WRITE("WARNING: " + std::to_string(clamped) +
                 " corrected values at or below " + floor_text +
                 " (or not finite) were raised to it before the logarithm",
             status);
  }
  if (display_graphics && hooks.show_sinogram)
    hooks.show_sinogram(first_slice, num_bins, num_projections, sinograms.first(sinogram), status);
  if (p.OUTPUT_SINOGRAMS)
    write_sinogram_files(first_slice, num_slices, num_bins, num_projections, sinograms, status);
}

}  // namespace zef
