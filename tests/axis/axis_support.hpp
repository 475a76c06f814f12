// Synthetic sinograms with a known axis for the finder's tests: the exact
// bin-averaged line integrals of a few ellipses, optionally through Poisson
// counting or left as transmission (no logarithm).
#pragma once

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "phantom/phantom.hpp"

namespace zef::axis::testing {

enum class Values { attenuation, noisy, transmission };

struct Scan {
  int bins = 128;
  int projections = 180;
  double range_deg = 180.0;
  double axis = 64.0;
  Values values = Values::attenuation;
  // Objects relative to the axis, in pixels: centre offset and radius of a
  // body, with two inserts; WIDE makes the body wider than the line.
  double object_u = 0.0;
  double object_v = 0.0;
  double radius = 40.0;
};

inline std::vector<phantom::Ellipse> scan_objects(const Scan& s) {
  const double u = s.axis + s.object_u;
  const double v = s.axis + s.object_v;
  const double r = s.radius;
  return {
      {u, v, 0.9 * r, 0.7 * r, 20.0, 0.0, 4.0, 4.0},
      {u - 0.35 * r, v + 0.1 * r, 0.25 * r, 0.2 * r, -30.0, 0.0, 4.0, 6.0},
      {u + 0.4 * r, v - 0.2 * r, 0.12 * r, 0.12 * r, 0.0, 0.0, 4.0, -3.0},
  };
}

// NUM_PROJECTIONS lines of NUM_BINS values, line p at p * range / projections.
inline std::vector<float> make_sinogram(const Scan& s, unsigned seed = 7) {
  const auto objects = scan_objects(s);
  std::vector<float> out;
  out.reserve(std::size_t(s.bins) * std::size_t(s.projections));
  std::mt19937_64 random(seed);
  const double step = s.range_deg / s.projections * std::numbers::pi / 180.0;
  const double flat = 5000.0;
  for (int p = 0; p < s.projections; ++p) {
    const auto line = phantom::projection_line(objects, s.bins, s.axis, 7.5, p * step, 2);
    for (double value : line) {
      switch (s.values) {
        case Values::attenuation: out.push_back(float(value)); break;
        case Values::transmission: out.push_back(float(std::exp(-value))); break;
        case Values::noisy: {
          std::poisson_distribution<long> counts(flat * std::exp(-value));
          const double c = std::max<double>(1.0, double(counts(random)));
          out.push_back(float(-std::log(c / flat)));
          break;
        }
      }
    }
  }
  return out;
}

}  // namespace zef::axis::testing
