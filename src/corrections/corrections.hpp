// The corrections of the data before filtering, as the parameter file
// switches them on, and the one place that fixes their order:
//   1. zingers, in every projection before its lines go into the sinograms
//      (ZINGER_THRESHOLD);
//   2. rings, in every sinogram once it is complete (RING_REMOVAL and its
//      strengths);
//   3. the padding of every line before the ramp filter (PADDING), in the
//      filtering itself.
// Everything is off when the keywords are absent.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "corrections/padding.hpp"
#include "corrections/rings.hpp"
#include "params/parameters.hpp"

namespace zef {

struct CorrectionSettings {
  float zinger_threshold = 0.0f;  // 0: off
  RingSettings rings;
  Padding padding = Padding::zero;

  bool zingers() const { return zinger_threshold > 0.0f; }
};

// The settings of a checked parameter set.
CorrectionSettings zef_correction_settings(const ZEF_PARAMETERS& parameters);

// Stage 2 on one sinogram of NUM_PROJECTIONS lines of NUM_BINS values.
void zef_correct_sinogram(const CorrectionSettings& settings, std::span<float> sinogram, std::int32_t num_bins,
                          std::int32_t num_projections);
// The same with the buffers of WORK, kept by a thread for its sinograms.
void zef_correct_sinogram(const CorrectionSettings& settings, std::span<float> sinogram, std::int32_t num_bins,
                          std::int32_t num_projections, RingWorkspace& work);

// "KEYWORD = value" lines of the filter and correction settings of P, for
// the volume info file; empty when every one of them is at its default, so
// that older parameter files give the info file they always gave.
std::vector<std::string> zef_correction_record(const ZEF_PARAMETERS& p);

}  // namespace zef
