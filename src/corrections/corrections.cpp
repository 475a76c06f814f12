/*
 * Turns a parameter set into correction settings and into the lines that record them. Unset
 * numbers are recognised by a sentinel value, the ring method by its keyword, and unset median
 * widths are scaled to the length of a projection line. The sinogram stage only forwards to ring
 * removal, with or without a kept workspace. The record stays empty while every filter and
 * correction keyword is at its default.
 */
#include "corrections/corrections.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zef {
namespace {

// Sentinel for an unset value: ZINGER_THRESHOLD is compared with it directly, RING_SIZE and
// RING_LARGE_SIZE after conversion to int.
constexpr float NOT_GIVEN = -1000000.0f;

// Compares NAME with the keyword of each method; any other text, "NONE" included, gives none.
RingMethod ring_method(const std::string& name) {
  for (RingMethod m : {RingMethod::sorting, RingMethod::filtering, RingMethod::wavelet_fft, RingMethod::all})
    if (name == zef_ring_method_name(m)) return m;
  return RingMethod::none;
}

std::string real_text(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", double(value));
  return text;
}

// A median width across the columns: GIVEN, or when not given that of a line
// of 1024 bins or more (FULL), scaled down in proportion on a shorter line of
// NUM_BINS to the nearest odd number, at least 3. A window as wide on a
// short line takes the object's own features for stripes.
std::int32_t ring_width(int given, std::int32_t full, std::int32_t num_bins) {
  if (given != int(NOT_GIVEN)) return given;
  if (num_bins >= 1024) return full;
  // Example: FULL 31 on 512 bins gives lround(15.5) = 16, which becomes 17; on 64 bins it gives 2,
  // made 3 and then kept by the minimum.
  auto width = static_cast<std::int32_t>(std::lround(double(full) * double(std::max(num_bins, 0)) / 1024.0));
  if (width % 2 == 0) ++width;
  return std::max(width, 3);
}

// The bins of a line are NUM_IMAGE_1 for a vertical rotation axis, otherwise NUM_IMAGE_2.
std::int32_t line_bins(const ZEF_PARAMETERS& p) { return p.ROTATION_VERTICAL ? p.NUM_IMAGE_1 : p.NUM_IMAGE_2; }

}  // namespace

CorrectionSettings zef_correction_settings(const ZEF_PARAMETERS& p) {
  CorrectionSettings settings;
  // An unset threshold keeps 0, which zingers() reads as off.
  if (p.ZINGER_THRESHOLD != NOT_GIVEN) settings.zinger_threshold = p.ZINGER_THRESHOLD;
  settings.rings.method = ring_method(p.RING_REMOVAL);
  // The full widths come from the defaults of RingSettings.
  settings.rings.size = ring_width(p.RING_SIZE, RingSettings{}.size, line_bins(p));
  settings.rings.large_size = ring_width(p.RING_LARGE_SIZE, RingSettings{}.large_size, line_bins(p));
  settings.rings.snr = p.RING_SNR;
  settings.rings.sigma = p.RING_SIGMA;
  settings.rings.wavelet_levels = p.RING_WAVELET_LEVELS;
  settings.rings.wavelet_sigma = p.RING_WAVELET_SIGMA;
  // Any PADDING other than exactly "EDGE" means zero padding.
  settings.padding = p.PADDING == "EDGE" ? Padding::edge : Padding::zero;
  return settings;
}

void zef_correct_sinogram(const CorrectionSettings& settings, std::span<float> sinogram, std::int32_t num_bins,
                          std::int32_t num_projections) {
  zef_remove_rings(settings.rings, sinogram, num_bins, num_projections);
}

void zef_correct_sinogram(const CorrectionSettings& settings, std::span<float> sinogram, std::int32_t num_bins,
                          std::int32_t num_projections, RingWorkspace& work) {
  zef_remove_rings(settings.rings, sinogram, num_bins, num_projections, work);
}

std::vector<std::string> zef_correction_record(const ZEF_PARAMETERS& p) {
  const ZEF_PARAMETERS defaults;
  // RAMP and RAMLAK both count as the default filter.
  const bool changed = (p.FILTER_TYPE != "RAMP" && p.FILTER_TYPE != "RAMLAK") ||
                       p.FILTER_CUTOFF != defaults.FILTER_CUTOFF || p.PADDING != defaults.PADDING ||
                       p.RING_REMOVAL != defaults.RING_REMOVAL || p.ZINGER_THRESHOLD != NOT_GIVEN;
  if (!changed) return {};
  std::vector<std::string> lines = {
      "FILTER_TYPE = " + p.FILTER_TYPE,
      "FILTER_CUTOFF = " + real_text(p.FILTER_CUTOFF),
      "PADDING = " + p.PADDING,
      "RING_REMOVAL = " + p.RING_REMOVAL,
  };
  // The sizes are written as resolved, so unset widths appear already scaled to the line.
  if (p.RING_REMOVAL != "NONE") {
    const RingSettings rings = zef_correction_settings(p).rings;
    lines.push_back("RING_SIZE = " + std::to_string(rings.size));
    lines.push_back("RING_LARGE_SIZE = " + std::to_string(rings.large_size));
    lines.push_back("RING_SNR = " + real_text(p.RING_SNR));
    lines.push_back("RING_SIGMA = " + real_text(p.RING_SIGMA));
    lines.push_back("RING_WAVELET_LEVELS = " + std::to_string(p.RING_WAVELET_LEVELS));
    lines.push_back("RING_WAVELET_SIGMA = " + real_text(p.RING_WAVELET_SIGMA));
  }
  // An unset threshold is written as NONE.
  lines.push_back("ZINGER_THRESHOLD = " +
                  (p.ZINGER_THRESHOLD != NOT_GIVEN ? real_text(p.ZINGER_THRESHOLD) : std::string("NONE")));
  return lines;
}

}  // namespace zef
