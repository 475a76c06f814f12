// Finding the rotation axis from the sinograms of a few slices.
//
// Convention (the program's): bin k of a line (1-based) covers the detector
// interval [k-1, k] and is centred at k - 0.5; the axis position A is a
// detector position in the same units, so that a line of W bins has its
// centre at W/2. Opposite projections are mirror images about A:
//   p(theta + pi, t) = p(theta, 2A - t).
//
// Methods:
// - VO (Vo, Atwood, Drakopoulos 2014): the half turn p(theta), theta in
//   [0, pi), followed by its mirror image shifted by a trial offset forms a
//   full-turn sinogram; only at the true axis is it the sinogram of an object,
//   whose 2-D spectrum (angular harmonic k, detector frequency w) is empty
//   where |k| > 2 pi |w| R for an object within radius R of the axis. The
//   metric is the sum of the spectrum's magnitudes over that double wedge
//   (without the harmonics near k = 0); its minimum over the trial offsets is
//   the axis, found coarse to fine (fewer angles and detector frequencies
//   first) and refined to 0.01 bin. The slices are averaged first (their
//   mean is the sinogram of their mean object); a full-turn scan adds the
//   metrics of its two half turns.
// - PAIR: each projection taken about 180 degrees after another (within half
//   an angle step) is mirrored and compared with it over the bins both cover:
//   the normalised squared difference, summed over the pairs (at most 32) and
//   slices, is minimal at the axis (overlaps that hold almost none of the
//   lines' energy, such as empty background, are passed over); integer offsets
//   first, then sub-bin by golden-section search with both lines
//   interpolated half-way, so that the smoothing of the interpolation is the
//   same on both sides.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace zef::axis {

// Input the finder cannot use, or a search that found no answer: the message
// is one line, ready to print after "ERROR: ".
class AxisError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The sinograms of one or more slices of one scan: each holds NUM_PROJECTIONS
// lines of NUM_BINS values (line p is projection p+1, taken at START_ANGLE +
// p * ANGLE_STEP radians), attenuation values (after the logarithm).
struct SinogramSet {
  std::int32_t num_bins = 0;
  std::int32_t num_projections = 0;
  double start_angle = 0.0;
  double angle_step = 0.0;
  std::vector<std::span<const float>> slices;
};

// Axis positions to search, in the program's convention, inclusive.
struct SearchRange {
  double low = 0.0;
  double high = 0.0;
};

enum class Method { vo, pair };

struct AxisEstimate {
  double position = 0.0;    // ROTATION_AXIS_POSITION
  double confidence = 0.0;  // 0 (no preference) ... 1 (a sharp, deep minimum)
  Method method = Method::vo;
  bool full_turn = false;   // the scan covers 360 degrees
  // For a full turn: -1 when the axis lies in the first quarter of the line,
  // +1 in the last quarter (half acquisition), 0 otherwise.
  int edge = 0;
  double overlap = 0.0;     // bins that opposite projections share: 2 min(A, W - A)
  bool took_logarithm = false;  // the values looked like transmission
};

// How many half turns the scan covers: 1 for at least 180 degrees (within
// half an angle step), 2 for at least 360. Throws AxisError below 180 degrees
// or for a set without slices or with a zero or non-finite step.
int half_turns(const SinogramSet& set);

// The default search range of a method: the middle half of the line for VO,
// the whole line (but 2 bins at each end) for PAIR.
SearchRange default_range(const SinogramSet& set, Method method);

// Throws AxisError when RANGE does not lie inside the line (0 ... NUM_BINS)
// or is empty or inverted.
void check_range(const SinogramSet& set, const SearchRange& range);

AxisEstimate find_axis_vo(const SinogramSet& set, const SearchRange& range);
AxisEstimate find_axis_pair(const SinogramSet& set, const SearchRange& range);

// Values that look like transmission rather than attenuation (all in
// (0, 1.5], at least a twentieth of them within 0.02 of the open beam's 1):
// sinograms not taken to the logarithm.
bool looks_like_transmission(const SinogramSet& set);

// The finder's entry: METHOD over RANGE, or the method's default range. For a
// full turn without a given range VO first runs PAIR over the whole line and
// then VO around its answer when that lies in the middle half of the line
// (VO needs the mirror image to overlap most of the line); otherwise the
// PAIR answer stands. Transmission values are taken to the logarithm first
// (took_logarithm says so).
AxisEstimate find_axis(const SinogramSet& set, Method method, const std::optional<SearchRange>& range);

// As find_axis, on the values as they are.
AxisEstimate find_axis_as_given(const SinogramSet& set, Method method, const std::optional<SearchRange>& range);

// The name the command line and the output use: "VO", "PAIR".
std::string method_name(Method method);

// The sharpness figure of a reconstructed slice for a sweep over trial axes:
// 1 minus the share of negative mass, sum(max(0, -v)) / sum(|v|), over the
// voxels given. A wrong axis draws arcs whose negative lobes lower it.
double sharpness(std::span<const float> slice);

}  // namespace zef::axis
