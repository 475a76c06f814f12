#include "driver/input_file.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "driver/cluster.hpp"
#include "formats/hdf5/hdf5_probe.hpp"
#include "formats/hdf5/hdf5_source.hpp"
#include "formats/tiff/tiff_reader.hpp"
#include "formats/tiff/tiff_stack.hpp"
#include "io/messages.hpp"

namespace zef {
namespace {

constexpr int NOT_GIVEN = -1000000;
// Angles that lie this close (radians; about 1.1E-4 degrees, a few steps of
// a 32-bit angle near 360 degrees) to the evenly spaced ones of the
// parameter file are taken to be those.
constexpr double SAME_ANGLE = 2.0e-6;
// The chunk cache of a dataset: an eighth of the sinogram budget, at most
// 64 MiB.
constexpr std::int64_t LARGEST_CACHE = 64 * 1048576;

std::string plural(std::int64_t count, const std::string& word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace

std::unique_ptr<ProjectionSource> zef_open_input(ZEF_PARAMETERS& p, int& return_status, Status& status) {
  if (!st_enter(status, "Subroutine ZEF_OPEN_INPUT V0.1")) return nullptr;
  const auto refuse = [&](const std::string& line) {
    IO_WRITE(line, status);
    return_status = 1;
    return nullptr;
  };
  Hdf5InputOptions options;
  options.file = p.INPUT_FILE;
  options.layout = p.INPUT_LAYOUT;
  options.flats_file = p.INPUT_FLATS_FILE;
  options.darks_file = p.INPUT_DARKS_FILE;
  options.cache_bytes = std::min<std::int64_t>(std::int64_t{std::max(p.SINOGRAM_MEGABYTES, 1)} * 1048576 / 8,
                                               LARGEST_CACHE);
  std::string error;
  std::unique_ptr<ProjectionSource> source;
  // A TIFF file is told by its signature: its pages are the projections.
  if (zef_is_tiff_file(p.INPUT_FILE)) {
    if (!p.INPUT_LAYOUT.empty())
      return refuse("ERROR: INPUT_LAYOUT = " + p.INPUT_LAYOUT + " is for HDF5 scan files; " + p.INPUT_FILE +
                    " is a TIFF file");
    for (const std::string* name : {&p.INPUT_FLATS_FILE, &p.INPUT_DARKS_FILE})
      if (!name->empty() && !zef_is_tiff_file(*name))
        return refuse("ERROR: " + *name + ": not a TIFF file; the flats and darks of a multi-page TIFF (" +
                      p.INPUT_FILE + ") are multi-page TIFF files");
    source = zef_open_tiff_stack(p.INPUT_FILE, p.INPUT_FLATS_FILE, p.INPUT_DARKS_FILE, error);
  } else {
    // A file the library would crash on is refused; a probe in a child
    // process is not started within an MPI job.
    if (zef_cluster().size == 1 && !zef_probe_hdf5(options, error)) return refuse(error);
    source = zef_open_hdf5(options, error);
  }
  if (!source) return refuse(error);
  if (source->num_projections > INT32_MAX)
    return refuse("ERROR: INPUT_FILE = " + p.INPUT_FILE + ": " + plural(source->num_projections, "projection") +
                  " are more than the run can take");
  const std::pair<const char*, int*> sizes[] = {{"NUM_IMAGE_1", &p.NUM_IMAGE_1}, {"NUM_IMAGE_2", &p.NUM_IMAGE_2}};
  const std::int32_t found[] = {source->num_image_1, source->num_image_2};
  for (int d = 0; d < 2; ++d) {
    if (*sizes[d].second != NOT_GIVEN && *sizes[d].second != found[d])
      return refuse("ERROR: " + std::string(sizes[d].first) + " = " + std::to_string(*sizes[d].second) +
                    ": the projections of " + p.INPUT_FILE + " have " + std::to_string(found[d]) +
                    (d == 0 ? " columns" : " rows"));
    *sizes[d].second = found[d];
  }
  p.NUM_FIRST_IMAGE = 1;
  p.NUM_LAST_IMAGE = static_cast<int>(source->num_projections);
  p.FILE_INTERVAL = 1;
  p.NUMBER_LENGTH_VARIES = true;
  p.SUBTRACT_BACKGROUND = source->num_darks > 0;
  p.CORRECT_FLATFIELD = source->num_flats > 0;
  p.FLATFIELD_CHANGING = false;
  IO_WRITE("INFO: Input file " + p.INPUT_FILE + ": " + source->layout + " layout" +
               (p.INPUT_LAYOUT.empty() ? " (recognised)" : "") + ", " +
               plural(source->num_projections, "projection") + " of " + std::to_string(source->num_image_1) + " x " +
               std::to_string(source->num_image_2) + " pixels, " + plural(source->num_flats, "flat") + " (" +
               plural(std::int64_t(source->flat_groups.size()), "group") + "), " +
               plural(source->num_darks, "dark"),
           status);

  if (source->angles) {
    const std::vector<double>& angles = *source->angles;
    bool even = p.ANGLE_BETWEEN_PROJECTIONS != float(NOT_GIVEN);
    for (std::size_t i = 0; i < angles.size() && even; ++i)
      even = std::abs(angles[i] - (double(p.ANGLE_OFFSET) + double(i) * double(p.ANGLE_BETWEEN_PROJECTIONS))) <=
             SAME_ANGLE;
    if (even) {
      IO_WRITE("INFO: The angles of " + p.INPUT_FILE +
                   " are those of ANGLE_OFFSET and ANGLE_BETWEEN_PROJECTIONS: evenly spaced",
               status);
      source->angles.reset();
    } else {
      IO_WRITE("INFO: Every projection is back-projected at its own angle from " + p.INPUT_FILE, status);
      if (p.ANGLE_BETWEEN_PROJECTIONS == float(NOT_GIVEN)) {
        // Not used while the list is in force; any finite step passes the checks.
        const double span = angles.size() > 1 ? (angles.back() - angles.front()) / double(angles.size() - 1) : 0.0;
        p.ANGLE_BETWEEN_PROJECTIONS = span != 0.0 && std::isfinite(span) ? float(span) : 1.0f;
      }
    }
  }
  return source;
}

}  // namespace zef
