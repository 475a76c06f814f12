#include "recon/windows.hpp"

#include <array>
#include <cmath>
#include <numbers>

namespace zef {
namespace {

constexpr std::array<std::pair<FilterType, std::string_view>, 7> names = {{
    {FilterType::ramp, "RAMP"},
    {FilterType::ramlak, "RAMLAK"},
    {FilterType::shepp_logan, "SHEPP_LOGAN"},
    {FilterType::cosine, "COSINE"},
    {FilterType::hamming, "HAMMING"},
    {FilterType::hann, "HANN"},
    {FilterType::parzen, "PARZEN"},
}};

}  // namespace

std::string_view zef_filter_name(FilterType type) {
  for (const auto& [each, name] : names)
    if (each == type) return name;
  return "RAMP";
}

std::optional<FilterType> zef_filter_type(std::string_view name) {
  for (const auto& [each, text] : names)
    if (text == name) return each;
  return std::nullopt;
}

double zef_filter_window(FilterType type, double cutoff, double frequency) {
  const double f = std::abs(frequency);
  if (f > cutoff) return 0.0;
  const double x = f / cutoff;
  const double pi = std::numbers::pi;
  switch (type) {
    case FilterType::ramp:
    case FilterType::ramlak:
      return 1.0;
    case FilterType::shepp_logan:
      return x == 0.0 ? 1.0 : std::sin(pi * x / 2.0) / (pi * x / 2.0);
    case FilterType::cosine:
      return std::cos(pi * x / 2.0);
    case FilterType::hamming:
      return 0.54 + 0.46 * std::cos(pi * x);
    case FilterType::hann:
      return 0.5 + 0.5 * std::cos(pi * x);
    case FilterType::parzen:
      return x <= 0.5 ? 1.0 - 6.0 * x * x * (1.0 - x) : 2.0 * (1.0 - x) * (1.0 - x) * (1.0 - x);
  }
  return 1.0;
}

void zef_apply_filter_window(FilterType type, double cutoff, std::int32_t fft_length, std::span<float> filter) {
  if ((type == FilterType::ramp || type == FilterType::ramlak) && cutoff >= 1.0) return;
  const auto length = std::size_t(fft_length);
  if (length < 2 || filter.size() < length) return;
  const auto times = [&](std::size_t e, double f) {
    filter[e] = static_cast<float>(double(filter[e]) * zef_filter_window(type, cutoff, f));
  };
  times(0, 0.0);
  times(1, 1.0);
  for (std::size_t k = 1; k < length / 2; ++k) {
    const double f = 2.0 * double(k) / double(length);
    times(2 * k, f);
    times(2 * k + 1, f);
  }
}

}  // namespace zef
