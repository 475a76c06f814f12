/*
 * Runs the axis-finder program. It parses the command line, reads and checks the parameter file,
 * and reads and corrects the sinograms of a few slices. It then either passes them to find_axis
 * (VO or PAIR) or sweeps trial axes, reconstructing each slice and keeping the position whose
 * slices score best on sharpness. It prints ROTATION_AXIS_POSITION and, with -WRITE, rewrites that
 * line of the parameter file. Problems found before reading end with the parameters exit code, and
 * later failures go through the status and end with the run-failed code.
 */
#include "axis/program.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>

#include "axis/rewrite.hpp"
#include "driver/checks.hpp"
#include "driver/display.hpp"
#include "driver/info_file.hpp"
#include "driver/input_file.hpp"
#include "driver/threads_option.hpp"
#include "formats/tiff/tiff_volume.hpp"
#include "gs/gs.hpp"
#include "io/interrupts.hpp"
#include "io/messages.hpp"
#include "io/outputs.hpp"
#include "io/platform.hpp"
#include "io/status.hpp"
#include "io/stop.hpp"
#include "params/parameters.hpp"
#include "recon/filtering.hpp"
#include "recon/fourier.hpp"
#include "recon/passes.hpp"
#include "recon/sinograms.hpp"
#include "recon/threads.hpp"

namespace zef::axis {
namespace {

constexpr std::string_view version_text = "ZEF_AXIS V0.31";
// The largest number of trial positions a sweep may reconstruct; main refuses larger sweeps before
// any reading.
constexpr int MAX_SWEEP_POSITIONS = 1001;

std::string upper(std::string_view s) {
  std::string out(s);
  // Each character is cast to unsigned char, since std::toupper is undefined for negative char
  // values other than EOF.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::optional<double> real_value(std::string_view s) {
  double v = 0.0;
  // The whole text must parse as one number, so trailing characters or spaces are rejected.
  // Infinities and NaN are also refused.
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<int> whole_value(std::string_view s) {
  int v = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
  // A value that does not fit in an int sets error, so overflow is rejected rather than clamped.
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Every message of the program goes out through this one call, together with the status.
void say(const std::string& line, Status& status) { IO_WRITE(line, status); }

}  // namespace

std::vector<std::string> axis_usage_lines() {
  return {
      "Usage: zef_axis <parameter file> [options]",
      "  Finds the rotation axis from the slices of the parameter file's projections and prints",
      "  ROTATION_AXIS_POSITION = <value> (bin k centred at k - 0.5).",
      "  -METHOD VO|PAIR|SWEEP  VO: Fourier method of Vo et al. (default); PAIR: projections 180 degrees",
      "                         apart; SWEEP: reconstruct the slice at every trial position",
      "  -SLICES a b            the slices to read (default: the middle slice and two on each side;",
      "                         SWEEP: the middle slice)",
      "  -RANGE a b             the axis positions to search (VO: the middle half of the line; PAIR:",
      "                         the whole line; SWEEP: the file's axis, or the centre, +-5)",
      "  -STEP s                SWEEP: the step between trial positions (default 0.5)",
      "  -PNG folder            SWEEP: a picture of each trial slice, named by its position",
      "  -OUTPUT folder         SWEEP: each trial slice as 32-bit reals (axis_<position>.raw + .info)",
      "  -TIFF                  with -OUTPUT: each trial slice as a 32-bit real TIFF file (axis_<position>.tif)",
      "  -WRITE                 replace the axis line of the parameter file with the result",
      "  -THREADS n             threads for reading and reconstructing",
      "  -h, --help, --version",
  };
}

// Options are matched without regard to case. Problems are collected in errors rather than thrown,
// and options that belong together are checked after the loop.
AxisCommandLine read_axis_command_line(std::span<const std::string> args) {
  AxisCommandLine cl;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::string key = upper(arg);
    // Gives the k-th argument after the current one, or nothing at the end of the list.
    const auto value = [&](std::size_t k) -> std::optional<std::string> {
      if (i + k < args.size()) return args[i + k];
      return std::nullopt;
    };
    if (key == "-H" || key == "--HELP") {
      cl.help = true;
    } else if (key == "--VERSION") {
      cl.version = true;
    } else if (key == "-WRITE") {
      cl.write = true;
    } else if (key == "-METHOD") {
      const auto v = value(1);
      // A missing value gives an empty name, so the error message then has no ", not" part.
      const std::string name = v ? upper(*v) : "";
      if (name == "VO") cl.method = ProgramMethod::vo;
      else if (name == "PAIR") cl.method = ProgramMethod::pair;
      else if (name == "SWEEP") cl.method = ProgramMethod::sweep;
      else cl.errors.push_back("-METHOD needs VO, PAIR or SWEEP" + (v ? ", not " + *v : std::string()));
      // A value is consumed even when it is not a method name, so it is never taken for the
      // parameter file.
      i += v ? 1 : 0;
    } else if (key == "-SLICES" || key == "-RANGE") {
      const auto a = value(1);
      const auto b = value(2);
      if (key == "-SLICES") {
        const auto x = a ? whole_value(*a) : std::nullopt;
        const auto y = b ? whole_value(*b) : std::nullopt;
        if (!x || !y) cl.errors.push_back("-SLICES needs two whole slice numbers, the first one first");
        else if (*x > *y) cl.errors.push_back("-SLICES " + *a + " " + *b + ": the first slice lies after the last");
        else {
          cl.first_slice = *x;
          cl.last_slice = *y;
        }
      } else {
        const auto x = a ? real_value(*a) : std::nullopt;
        const auto y = b ? real_value(*b) : std::nullopt;
        if (!x || !y) cl.errors.push_back("-RANGE needs two axis positions, the lower one first");
        else cl.range = SearchRange{*x, *y};
      }
      // Up to two following words are consumed even when they do not parse. For example, "-RANGE
      // 3" as the last two words consumes only the 3.
      i += std::min<std::size_t>(2, args.size() - i - 1);
    } else if (key == "-STEP") {
      const auto v = value(1);
      const auto s = v ? real_value(*v) : std::nullopt;
      if (!s || !(*s > 0.0)) cl.errors.push_back("-STEP needs a positive step in bins");
      else cl.step = *s;
      i += v ? 1 : 0;
    } else if (key == "-TIFF") {
      cl.tiff = true;
    } else if (key == "-OUTPUT") {
      const auto v = value(1);
      if (!v) cl.errors.push_back("-OUTPUT needs a folder");
      else cl.output_folder = *v;
      i += v ? 1 : 0;
    } else if (key == "-PNG" || key == "-PS" || key == "-THREADS") {
      // The graphics system and the thread count read these themselves.
      const auto v = value(1);
      // -PNG and -PS with a value mark that pictures are wanted. -THREADS only has its value
      // skipped.
      if (v && key != "-THREADS") cl.pictures = true;
      i += v ? 1 : 0;
    } else if (key.starts_with("-PNG=") || key.starts_with("-PS=")) {
      cl.pictures = true;
    } else if (key.starts_with("-THREADS=")) {
    } else if (!arg.empty() && arg[0] == '-') {
      // Any other word beginning with '-' is refused, so a negative number is accepted only as the
      // value of an option.
      cl.errors.push_back("unknown option " + arg);
    } else if (cl.parameter_file.empty()) {
      // The first word that is not an option names the parameter file, and any later one is an
      // error.
      cl.parameter_file = arg;
    } else {
      cl.errors.push_back("a second parameter file " + arg);
    }
  }
  // These checks run after the loop, so the options may appear in any order.
  if (cl.step && cl.method != ProgramMethod::sweep) cl.errors.push_back("-STEP is for -METHOD SWEEP");
  if (!cl.output_folder.empty() && cl.method != ProgramMethod::sweep)
    cl.errors.push_back("-OUTPUT is for -METHOD SWEEP");
  if (cl.tiff && cl.output_folder.empty()) cl.errors.push_back("-TIFF is for -OUTPUT folder");
  return cl;
}

namespace {

// sinograms holds the slices one after another, each num_projections lines of num_bins values.
struct Scan {
  std::int32_t num_bins = 0;
  std::int32_t num_projections = 0;
  std::int32_t first_slice = 0;
  std::int32_t last_slice = 0;
  std::vector<float> sinograms;
};

// Reads and corrects the projections' lines of SCAN's slices, as the
// reconstruction does.
void read_sinograms(const ZEF_PARAMETERS& p, Scan& scan, Status& status) {
  // The number of slices read, counting both ends.
  const std::int32_t count = scan.last_slice - scan.first_slice + 1;
  // With zinger removal the images hold the neighbours' rows as well.
  auto [xmaxdat, ymaxdat, projection, background, flat_field, flat_field_2] =
      zef_pass_images(p, scan.num_bins, count);
  // The size is computed in 64 bits, so the product of the three 32-bit counts cannot overflow.
  scan.sinograms = io_allocate_or_stop<float>(std::int64_t{scan.num_bins} * scan.num_projections * count,
                                              "ERROR: Failed to allocate memory for storing the sinograms");
  ZEF_PARAMETERS q = p;
  q.OUTPUT_SINOGRAMS = false;
  ZEF_CREATE_SINOGRAMS(false, scan.first_slice, scan.last_slice, xmaxdat, ymaxdat, q, scan.num_bins,
                       scan.num_projections, background, flat_field, flat_field_2, projection, scan.sinograms, status);
}

// The spans point into scan.sinograms, so the scan must outlive the set and its vector must not be
// resized.
SinogramSet set_of(const ZEF_PARAMETERS& p, const Scan& scan) {
  SinogramSet set;
  set.num_bins = scan.num_bins;
  set.num_projections = scan.num_projections;
  set.start_angle = p.ANGLE_OFFSET;
  set.angle_step = p.ANGLE_BETWEEN_PROJECTIONS;
  const std::size_t size = std::size_t(scan.num_bins) * std::size_t(scan.num_projections);
  for (std::int32_t s = 0; s <= scan.last_slice - scan.first_slice; ++s)
    set.slices.push_back(std::span<const float>(scan.sinograms).subspan(std::size_t(s) * size, size));
  return set;
}

struct SweepResult {
  // The trial axis position with the highest sharpness so far.
  double best = 0.0;
  // Starts below any sharpness, which lies in [0, 1], so the first trial always becomes the best.
  double best_figure = -1.0;
};

// Writes VALUES as a file of 32-bit reals with its info file, whole or not at all.
bool write_raw_slice(const std::filesystem::path& file, std::int32_t n, std::span<const float> values,
                     Status& status) {
  const OutputFile out = io_output_file(file.string());
  io_output_begin(out);
  std::ofstream stream(out.write_name, std::ios::binary | std::ios::trunc);
  // The values are written under out.write_name, not under the final name.
  stream.write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * sizeof(float)));
  stream.close();
  // Testing the stream after close catches failures of both the write and the close. The info file
  // is written only after a successful commit.
  if (!stream || io_output_commit(out) != 0) {
    io_output_abandon(out);
    say("ERROR: Problem writing " + file.string(), status);
    return false;
  }
  ZEF_OUTPUT_INFO(file.string(), n, n, 1, status);
  return true;
}

// Writes VALUES as a 32-bit real TIFF file, whole or not at all.
bool write_tiff_slice(const ZEF_PARAMETERS& p, const std::filesystem::path& file, std::int32_t n,
                      std::span<const float> values, const std::string& description, Status& status) {
  const OutputFile out = io_output_file(file.string());
  io_output_begin(out);
  // The pixel size across the slice is chosen by the rotation orientation and scaled by 1000. The
  // same value is passed for all three axes.
  const double across = (p.ROTATION_VERTICAL ? p.IMAGE_PIXEL_SIZE_1 : p.IMAGE_PIXEL_SIZE_2) * 1000.0;
  std::string error;
  if (!zef_write_tiff_slice(out.write_name, values, n, n, {across, across, across}, description, error) ||
      io_output_commit(out) != 0) {
    io_output_abandon(out);
    // The writer's own message is used when it gives one, and a generic one otherwise.
    say(error.empty() ? "ERROR: Problem writing " + file.string() : error, status);
    return false;
  }
  return true;
}

SweepResult sweep(const ZEF_PARAMETERS& p, const Scan& scan, const SearchRange& range, double step, bool pictures,
                  const std::string& output_folder, bool tiff, Status& status) {
  const std::int32_t w = scan.num_bins;
  const std::int32_t fft_length = zef_fft_length(w);
  std::vector<float> twiddles(2 * std::size_t(fft_length));
  std::vector<float> filter(static_cast<std::size_t>(fft_length));
  std::vector<float> work(static_cast<std::size_t>(fft_length));
  // The twiddle table is sized 2 * fft_length and is built once. The filter is a RAMLAK ramp or a
  // designed ramp, depending on FILTER_TYPE.
  ZEF_EXPNT(2 * fft_length, 2 * fft_length, 8, twiddles, status);
  if (p.FILTER_TYPE == "RAMLAK")
    zef_ramlak_ramp(fft_length, twiddles, filter, status);
  else
    zef_design_ramp(fft_length, filter);
  const std::size_t sinogram_size = std::size_t(w) * std::size_t(scan.num_projections);
  std::vector<float> sinogram(sinogram_size);
  std::vector<float> slice =
      io_allocate_or_stop<float>(std::int64_t{w} * w, "ERROR: Failed to allocate memory for output slice");
  std::vector<std::int32_t> x_starts(static_cast<std::size_t>(w)), x_ends(static_cast<std::size_t>(w));
  SweepResult result;
  const std::int32_t oversampling = p.OVERSAMPLING_FACTOR == 1 ? 1 : 0;
  // For example, 10 to 20 in steps of 0.5 gives 21 positions. Unlike trials(), the upper end is
  // not added when the step misses it, so 10 to 20 in steps of 3 gives 10, 13, 16 and 19.
  const auto count = static_cast<int>(std::floor((range.high - range.low) / step + 1e-9)) + 1;
  // The sweep stops at the first trial after the status turns bad.
  for (int t = 0; t < count && status == STATUS_GOOD; ++t) {
    const double axis = range.low + t * step;
    double figure = 0.0;
    for (std::int32_t s = scan.first_slice; s <= scan.last_slice; ++s) {
      io_check_interrupt();
      const std::size_t offset = std::size_t(s - scan.first_slice) * sinogram_size;
      // Each reconstruction gets a fresh copy of the slice's stored sinogram, and scan.sinograms
      // itself is never passed on.
      std::copy_n(scan.sinograms.begin() + std::ptrdiff_t(offset), sinogram_size, sinogram.begin());
      std::int32_t y_start = 0, y_end = -1;
      // The reconstruction limits depend on the trial axis, so they are recomputed for every
      // position.
      ZEF_CALCULATE_LIMITS(w, 1, 1, w, w, float(axis), y_start, y_end, x_starts, x_ends, status);
      ZEF_RECON_1SLICE(w, scan.num_projections, oversampling, 1, 1, w, w, y_start, y_end, x_starts, x_ends,
                       p.ANGLE_OFFSET, p.ANGLE_BETWEEN_PROJECTIONS, float(axis), 2 * fft_length, twiddles,
                       fft_length, filter, sinogram, slice, work, status);
      figure += sharpness(slice);
      const std::string position = fixed(axis, 3);
      // The name is axis_ followed by the position to three decimals, plus _slice_ and the number
      // when more than one slice is read, such as axis_512.500_slice_3.
      const std::string name = "axis_" + position + (scan.first_slice == scan.last_slice
                                                         ? std::string()
                                                         : "_slice_" + std::to_string(s));
      if (pictures) {
        std::vector<float> centres(static_cast<std::size_t>(w));
        // Pixel centres at i + 0.5 follow the program's convention that bin k is centred at k -
        // 0.5.
        for (std::size_t i = 0; i < centres.size(); ++i) centres[i] = float(i) + 0.5f;
        const std::string title = "Axis " + position + "  slice " + std::to_string(s);
        GS_PLOT(w, w, slice, centres, centres, 1, 1, w, w, title, "X-axis", "Y-axis", "Absorption", status);
        gs_set_page_name(name + ".png");
        GS_UPDATE(status);
      }
      if (!output_folder.empty()) {
        // -TIFF selects the TIFF writer. Without it a raw file and its info file are written to
        // the same folder.
        if (tiff)
          write_tiff_slice(p, std::filesystem::path(output_folder) / (name + ".tif"), w, slice,
                           "zef_axis trial axis " + position + ", slice " + std::to_string(s) +
                               ", linear attenuation in cm^-1",
                           status);
        else
          write_raw_slice(std::filesystem::path(output_folder) / (name + ".raw"), w, slice, status);
      }
    }
    figure /= double(scan.last_slice - scan.first_slice + 1);
    char line[96];
    std::snprintf(line, sizeof line, "INFO: Axis %12.3f   sharpness %.6f", axis, figure);
    say(line, status);
    // The test is strictly greater, so among equal figures the earliest, lowest position is kept.
    if (figure > result.best_figure) {
      result.best_figure = figure;
      result.best = axis;
    }
  }
  return result;
}

}  // namespace

int zef_axis_main(int argc, const char* const* argv) {
  // Line buffering makes each message appear as soon as it is printed.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  io_catch_interrupts();
  Status status = STATUS_GOOD;
  ST_DEF_SYSTEM(status);
  io_set_command_line(argc, argv);
  // max(argc, 1) keeps subspan(1) valid even when argc is 0.
  std::vector<std::string> all(argv, argv + std::max(argc, 1));
  const AxisCommandLine cl = read_axis_command_line(std::span(all).subspan(1));
  // --version is answered before help, and help before any reported errors.
  if (cl.version) {
    say(std::string(version_text), status);
    return ZEF_EXIT_OK;
  }
  // With no arguments at all the usage is printed and the program exits with success.
  if (cl.help || argc <= 1) {
    for (const std::string& line : axis_usage_lines()) say(line, status);
    return ZEF_EXIT_OK;
  }
  // Every command-line error is printed before the program exits.
  for (const std::string& error : cl.errors) say("ERROR: " + error, status);
  if (!cl.errors.empty()) return ZEF_EXIT_PARAMETERS;
  if (cl.parameter_file.empty()) {
    say("ERROR: No parameter file named on the command line", status);
    for (const std::string& line : axis_usage_lines()) say(line, status);
    return ZEF_EXIT_PARAMETERS;
  }
  const char* environment = std::getenv("ZEF_THREADS");
  // The thread count is read from the full argument list and the ZEF_THREADS variable, together
  // with the processor count.
  zef_set_threads(zef_thread_count(all, environment != nullptr ? std::optional<std::string_view>(environment)
                                                               : std::nullopt,
                                   zef_processor_count(), status));

  ZEF_PARAMETERS p;
  int return_status = 0;
  ZEF_READ_PARAMETERS(cl.parameter_file, return_status, p, status);
  // Projections from a scan file, read through the same source as a run.
  std::unique_ptr<ProjectionSource> input;
  if (return_status == 0 && !p.INPUT_FILE.empty()) {
    input = zef_open_input(p, return_status, status);
    // Scan files that carry their own angle per projection are refused, since the finder uses only
    // the even angles ANGLE_OFFSET and ANGLE_BETWEEN_PROJECTIONS.
    if (return_status == 0 && input->angles) {
      say("ERROR: the projections of " + p.INPUT_FILE +
              " lie at angles of their own: the axis is found from evenly spaced angles (ANGLE_OFFSET, "
              "ANGLE_BETWEEN_PROJECTIONS)",
          status);
      return_status = 1;
    }
  }
  if (return_status == 0) {
    // The checks of a run that only reads: the axis is what is looked for.
    ZEF_PARAMETERS q = p;
    q.OUTPUT_RECONSTRUCTION = false;
    q.OUTPUT_SINOGRAMS = false;
    q.DISPLAY_GRAPHICS = false;
    zef_check_parameters(q, return_status, status);
  }
  // Besides zero and non-finite steps, the two marker values compared here are refused as not
  // given.
  if (return_status == 0 &&
      (!std::isfinite(p.ANGLE_BETWEEN_PROJECTIONS) || p.ANGLE_BETWEEN_PROJECTIONS == 0.0f ||
       p.ANGLE_BETWEEN_PROJECTIONS == -1000000.0f || p.ANGLE_BETWEEN_PROJECTIONS == -1000000.0f * 0.017453292f)) {
    say("ERROR: ANGLE_BETWEEN_PROJECTIONS is not given, zero or not finite: the angles are needed", status);
    return_status = 1;
  }
  Scan scan;
  const bool vertical = p.ROTATION_VERTICAL;
  // With a vertical axis, detector lines run along image dimension 1 and slices along dimension 2;
  // otherwise the two are swapped.
  scan.num_bins = vertical ? p.NUM_IMAGE_1 : p.NUM_IMAGE_2;
  const std::int32_t slices = vertical ? p.NUM_IMAGE_2 : p.NUM_IMAGE_1;
  if (return_status == 0) {
    // The count is computed in 64 bits. For example, images 1 to 720 give 720 projections with
    // interval 1, and 360 with interval 2, since 721/2 rounds down.
    scan.num_projections = static_cast<std::int32_t>(
        (std::int64_t{p.NUM_LAST_IMAGE} - p.NUM_FIRST_IMAGE + p.FILE_INTERVAL) / p.FILE_INTERVAL);
    // For example, 2048 slices give a middle of 1024, and 5 give 3.
    const std::int32_t middle = (slices + 1) / 2;
    const std::int32_t around = cl.method == ProgramMethod::sweep ? 0 : 2;
    // By default the middle slice and two on each side are read, kept inside the slice count, or
    // only the middle slice for a sweep. Given slices are taken as they are and checked next.
    scan.first_slice = cl.first_slice.value_or(std::max(1, middle - around));
    scan.last_slice = cl.last_slice.value_or(std::min(slices, middle + around));
    if (scan.first_slice < 1 || scan.last_slice > slices) {
      say("ERROR: -SLICES " + std::to_string(scan.first_slice) + " " + std::to_string(scan.last_slice) +
              " lies outside the slices 1 to " + std::to_string(slices),
          status);
      return_status = 1;
    }
  }
  SearchRange sweep_range;
  double sweep_step = cl.step.value_or(0.5);
  if (return_status == 0 && cl.method == ProgramMethod::sweep) {
    const double w = double(scan.num_bins);
    // The file's axis is used only when it is finite and strictly between 1 and W-1; otherwise the
    // line centre is used.
    const double centre = std::isfinite(p.ROTATION_AXIS_POSITION) && p.ROTATION_AXIS_POSITION > 1.0f &&
                                  p.ROTATION_AXIS_POSITION < w - 1.0
                              ? double(p.ROTATION_AXIS_POSITION)
                              : 0.5 * w;
    sweep_range = cl.range.value_or(SearchRange{std::max(1.0, centre - 5.0), std::min(w - 1.0, centre + 5.0)});
    // The sweep range must lie within [1, W-1], which is tighter than check_range's limits of 0 to
    // W.
    if (!(sweep_range.low < sweep_range.high) || sweep_range.low < 1.0 || sweep_range.high > w - 1.0) {
      say("ERROR: the sweep range " + fixed(sweep_range.low, 2) + " to " + fixed(sweep_range.high, 2) +
              " does not lie inside the line of " + std::to_string(scan.num_bins) + " bins (1 to " +
              std::to_string(scan.num_bins - 1) + ")",
          status);
      return_status = 1;
    } else if ((sweep_range.high - sweep_range.low) / sweep_step + 1 > MAX_SWEEP_POSITIONS) {
      say("ERROR: the sweep would reconstruct more than " + std::to_string(MAX_SWEEP_POSITIONS) +
              " positions: give a larger -STEP or a smaller -RANGE",
          status);
      return_status = 1;
    }
  }
  // Any problem found so far ends the run here, before anything is read.
  if (return_status != 0) return ZEF_EXIT_PARAMETERS;

  say("INFO: Reading slices " + std::to_string(scan.first_slice) + " to " + std::to_string(scan.last_slice) +
          " of " + std::to_string(scan.num_projections) + " projections",
      status);
  // The projection source is installed only for the reading and cleared right after. It is null
  // when no scan file is named.
  zef_set_projection_source(input.get());
  read_sinograms(p, scan, status);
  zef_set_projection_source(nullptr);
  std::string value;
  // An AxisError is printed and turned into a failed status, so value stays unprinted.
  if (status == STATUS_GOOD && cl.method != ProgramMethod::sweep) {
    const SinogramSet set = set_of(p, scan);
    try {
      const AxisEstimate e =
          find_axis(set, cl.method == ProgramMethod::pair ? Method::pair : Method::vo, cl.range);
      if (e.took_logarithm)
        say("INFO: The values look like transmission, not attenuation (TAKE_LOGARITHM = NO?): the finder took "
            "their logarithm",
            status);
      say("INFO: Method " + method_name(e.method) + ", confidence " + fixed(e.confidence, 2), status);
      if (e.full_turn) {
        say("INFO: The projections cover 360 degrees", status);
        if (e.edge != 0)
          say(std::string("INFO: The axis lies near the ") + (e.edge < 0 ? "first" : "last") +
                  " bin of the line: opposite projections overlap over " + fixed(e.overlap, 1) +
                  " bins; reconstruct with HALF_ACQUISITION = YES",
              status);
      }
      // The position is printed, and written with -WRITE, to three decimals.
      value = fixed(e.position, 3);
    } catch (const AxisError& error) {
      say("ERROR: " + std::string(error.what()), status);
      st_fail(status, ST_MOD_ZEF, ST_OTHER, "Program zef_axis");
    }
  } else if (status == STATUS_GOOD) {
    const bool pictures = cl.pictures;
    if (pictures) zef_display_open(status);
    // This create_directories overload throws if the folder cannot be made.
    if (!cl.output_folder.empty()) std::filesystem::create_directories(cl.output_folder);
    const SweepResult r = sweep(p, scan, sweep_range, sweep_step, pictures, cl.output_folder, cl.tiff, status);
    if (pictures) zef_display_close(status);
    say("INFO: Method SWEEP, sharpness " + fixed(r.best_figure, 6) + " (1 minus the share of negative values)",
        status);
    value = fixed(r.best, 3);
  }
  if (status == STATUS_GOOD) {
    // The result line appears only when every step succeeded.
    say("ROTATION_AXIS_POSITION = " + value, status);
    if (cl.write) {
      // An empty string means the rewrite succeeded; otherwise it holds the problem to report.
      const std::string problem = rewrite_axis_line(cl.parameter_file, value);
      if (problem.empty()) {
        say("INFO: The axis line of " + cl.parameter_file + " now reads ROTATION_AXIS_POSITION = " + value, status);
      } else {
        say("ERROR: " + problem, status);
        st_fail(status, ST_MOD_ZEF, ST_WRITE_FAILED, "Program zef_axis");
      }
    }
  }
  ST_OUT(status);
  // The kept output lines are written after the status report, whatever the outcome.
  for (const std::string& line : io_output_kept_lines()) io_write_always(line);
  // A failed status gives the run-failed exit code, and success gives ZEF_EXIT_OK.
  return st_failed(status) ? ZEF_EXIT_RUN_FAILED : ZEF_EXIT_OK;
}

}  // namespace zef::axis
