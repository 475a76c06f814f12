// The ramp filters and the windows that shape them.
//
// Every filter is a ramp times a window W(f), f the frequency as a fraction
// of the Nyquist frequency (0 .. 1), with a cut-off c (0 < c <= 1): W(f) = 0
// above c, and the window is stretched to end there (x = f / c below):
//   RAMP, RAMLAK  1                          (the ramp alone)
//   SHEPP_LOGAN   sin(pi x / 2) / (pi x / 2)
//   COSINE        cos(pi x / 2)
//   HAMMING       0.54 + 0.46 cos(pi x)
//   HANN          0.5 + 0.5 cos(pi x)
//   PARZEN        1 - 6 x^2 (1 - x) for x <= 1/2, 2 (1 - x)^3 above
// RAMP is the design ramp 2|k|/L; every other type multiplies the spectrum of
// the band-limited spatial ramp kernel (RAMLAK), which is |f| but for the
// zero-frequency term, so a method that needs the filter at any frequency
// takes |f| * zef_filter_window(type, cutoff, f).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zef {

enum class FilterType {
  ramp,    // "RAMP": 2|k|/L on coefficient k, zero at zero frequency
  ramlak,  // "RAMLAK": the transform of the band-limited spatial ramp kernel
  shepp_logan,
  cosine,
  hamming,
  hann,
  parzen,
};

// The keyword value that names TYPE ("RAMP", "RAMLAK", "SHEPP_LOGAN", ...).
std::string_view zef_filter_name(FilterType type);

// The type that NAME (upper case) names; none for another word.
std::optional<FilterType> zef_filter_type(std::string_view name);

// W(f) of TYPE with cut-off CUTOFF at FREQUENCY (fractions of the Nyquist
// frequency); 0 above the cut-off, 1 at zero frequency.
double zef_filter_window(FilterType type, double cutoff, double frequency);

// Multiplies FILTER (FFT_LENGTH reals, the packed-spectrum layout of
// zef_design_ramp: element 1 zero frequency, element 2 Nyquist, element 2k+1
// coefficient k at f = 2k / FFT_LENGTH) by the window, rounding each product
// once. Leaves FILTER untouched for RAMP and RAMLAK with a cut-off of 1.
void zef_apply_filter_window(FilterType type, double cutoff, std::int32_t fft_length, std::span<float> filter);

}  // namespace zef
