// Ring removal in the sinogram: a detector column whose gain differs from
// its neighbours', or that does not respond, draws a stripe (constant along
// the angle) through the sinogram and a ring through the slice.
//
// A sinogram here is NUM_PROJECTIONS lines of NUM_BINS values, line p at
// element p * NUM_BINS; a stripe is a column. Every routine works on one
// sinogram in place and depends on nothing else, so any split of the
// sinograms among threads or processes gives the same values.
//
// The methods are those of Vo, Atwood and Drakopoulos, "Superior techniques
// for eliminating ring artifacts in X-ray micro-tomography", Optics Express
// 26 (2018) 28396 (sorting-based, filtering-based, large and unresponsive
// stripes), and of Muench, Trtik, Marone and Stampanoni, "Stripe and ring
// artifact removal with combined wavelet-Fourier filtering", Optics Express
// 17 (2009) 8567.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace zef {

enum class RingMethod { none, sorting, filtering, wavelet_fft, all };

// The keyword value that names METHOD ("NONE", "SORTING", ...).
std::string_view zef_ring_method_name(RingMethod method);

struct RingSettings {
  RingMethod method = RingMethod::none;
  std::int32_t size = 21;        // median width across the columns for small stripes (odd)
  std::int32_t large_size = 61;  // the same for large and unresponsive stripes (odd)
  float snr = 3.0f;              // a column is a stripe when it stands out of the rest by this ratio
  float sigma = 3.0f;            // FILTERING: Gaussian width along the angle, in cycles per sinogram
  std::int32_t wavelet_levels = 4;
  float wavelet_sigma = 2.0f;    // WAVELET_FFT: damping width along the angle, in cycles per band
};

// Sorting-based removal of small partial and full stripes: every column is
// sorted along the angle, the sorted image is median-filtered across the
// columns with width SIZE and every value goes back to its place.
void zef_rings_sorting(std::span<float> sinogram, std::int32_t num_bins, std::int32_t num_projections,
                       std::int32_t size);

// Filtering-based removal: the sinogram is split along the angle into a
// smooth part (Gaussian of width SIGMA in cycles per sinogram) and the rest;
// the sorting-based removal acts on the smooth part only.
void zef_rings_filtering(std::span<float> sinogram, std::int32_t num_bins, std::int32_t num_projections,
                         float sigma, std::int32_t size);

// Large stripes: columns whose mean over the middle 90 % of their sorted
// values (every fourth rank) departs from that of the sorted image median-filtered across the
// columns (width SIZE) by more than the stripe detection allows (SNR) are
// replaced, rank by rank in the sorted image, by linear interpolation between
// the nearest good columns, and their values put back in their order.
void zef_rings_large(std::span<float> sinogram, std::int32_t num_bins, std::int32_t num_projections, float snr,
                     std::int32_t size);

// Unresponsive and fluctuating columns: those whose variation along the
// angle (sum of the differences from a running mean of 11 lines) stands out
// of the median of their neighbours (width SIZE) by the stripe detection
// (SNR) are replaced, line by line, by linear interpolation between the
// nearest good columns.
void zef_rings_dead(std::span<float> sinogram, std::int32_t num_bins, std::int32_t num_projections, float snr,
                    std::int32_t size);

// Combined wavelet-Fourier filtering: LEVELS levels of a two-dimensional
// wavelet transform, and in every level the band of details across the
// columns damped along the angle by 1 - exp(-f^2 / (2 SIGMA^2)), f in
// cycles per band length. Whatever does not change with the angle in those
// bands goes, also the object's own average profile at coarse levels: an
// object near the axis suffers from many levels.
void zef_rings_wavelet_fft(std::span<float> sinogram, std::int32_t num_bins, std::int32_t num_projections,
                           std::int32_t levels, float sigma);

// The buffers of the stages, kept from one sinogram to the next by a thread
// that corrects several: the same values as without, no new memory (nor its
// zeroing) for every sinogram. Freed with the object.
class RingWorkspace {
 public:
  RingWorkspace();
  ~RingWorkspace();
  RingWorkspace(RingWorkspace&&) noexcept;
  RingWorkspace& operator=(RingWorkspace&&) noexcept;
  struct Buffers;
  Buffers& buffers() { return *buffers_; }

 private:
  std::unique_ptr<Buffers> buffers_;
};

// The stages SETTINGS switches on, in their fixed order:
//   ALL: unresponsive, large, then small stripes (filtering-based, which
//        leaves the noise and the object's fine detail alone);
//   SORTING, FILTERING, WAVELET_FFT: that method alone.
void zef_remove_rings(const RingSettings& settings, std::span<float> sinogram, std::int32_t num_bins,
                      std::int32_t num_projections);
// The same with the buffers of WORK.
void zef_remove_rings(const RingSettings& settings, std::span<float> sinogram, std::int32_t num_bins,
                      std::int32_t num_projections, RingWorkspace& work);

namespace detail {
// The stripe detection of the methods above: for the values of one list
// (one per column), the sorted values' middle half is fitted with a
// straight line; the difference of the fit between the first and last
// position is the noise level, but at least FLOOR. When the largest
// (smallest) value lies more than SNR noise levels beyond the fit, every
// value beyond the fit by more than SNR / 2 noise levels is marked. Returns 1
// for a marked column.
std::vector<std::uint8_t> zef_detect_stripes(std::span<const double> values, double snr, double floor = 1.0e-6);

// How the running medians across the columns are taken: WINDOW keeps one
// sorted window per line and searches it; PLAIN, AVX2 and AVX512 slide 16
// lines at once in the vector units (the last two where the processor has
// them); AUTOMATIC the fastest of those the processor has. Every path gives
// the same values.
enum class MedianPath { automatic, window, plain, avx2, avx512 };
bool zef_median_path_available(MedianPath path);

// The running medians of width WIDTH (odd; the line reflected at its ends)
// of every line of LINES (ROWS lines of N values, one after the other) into
// OUT, through PATH.
void zef_running_medians(std::span<const float> lines, std::size_t rows, std::size_t n, std::int32_t width,
                         std::span<float> out, MedianPath path);
}  // namespace detail

}  // namespace zef
