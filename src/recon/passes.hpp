// What every slice of a pass shares: the transform length, the ramp filter
// and the reconstructable disc; and the reconstruction of all slices of one
// pass.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "corrections/padding.hpp"
#include "io/status.hpp"
#include "recon/windows.hpp"

namespace zef {


// Slices of up to this many voxels (850 x 850) are reconstructed two at a
// time, and a pass then holds an even number of sinograms.
inline constexpr std::int64_t ZEF_TWO_SLICE_LIMIT = 722500;

// The power-of-two transform length for lines of NUM_BINS elements: 2^m with
// m = trunc(log2(2*NUM_BINS - 1) + 0.9999), the logarithm formed as ln times
// the 32-bit 1/ln 2. NUM_BINS must be at least 1.
std::int32_t zef_fft_length(std::int32_t num_bins);

// Fills FILTER (FFT_LENGTH reals, packed-spectrum layout: element 1 the zero
// frequency, element 2 the Nyquist term, element 2k+1 coefficient k) with the
// ramp 2|k|/FFT_LENGTH divided by FFT_LENGTH, so that a forward transform,
// the product and the unscaled inverse transform apply the ramp. The even
// elements beyond 2 are 0.
void zef_design_ramp(std::int32_t fft_length, std::span<float> filter);

// Fills FILTER like zef_design_ramp with the spectrum of the spatial kernel
// h(0) = 1/4, h(n) = -1/(pi^2 n^2) for odd n, 0 for even n != 0, laid out
// symmetrically over the transform length (h(n) at element n+1 and at
// element FFT_LENGTH-n+1) and transformed with the real FFT of TWIDDLES
// (2*FFT_LENGTH reals, built by ZEF_EXPNT). Same normalisation as the design
// ramp: its value at the Nyquist frequency is about 1/FFT_LENGTH, but its
// zero-frequency term is not 0.
void zef_ramlak_ramp(std::int32_t fft_length, std::span<const float> twiddles,
                     std::span<float> filter, Status& status);

// Fills FILTER (FFT_LENGTH reals, packed-spectrum layout) with the frequency
// response of TYPE shaped by its window with cut-off CUTOFF
// (recon/windows.hpp): every reconstruction method takes its filter from here.
void zef_filter_response(FilterType type, std::int32_t fft_length, std::span<const float> twiddles,
                         std::span<float> filter, Status& status, double cutoff = 1.0);

// The reconstructable disc of a slice region: rows Y_START..Y_END and, for each
// row y of them, columns X_STARTS(y)..X_ENDS(y) (element y-1 of the spans,
// which hold NUM_Y elements). Every voxel inside projects between 0.501 and
// NUM_BINS - 0.501 at every angle. Rows outside Y_START..Y_END are not written.
void ZEF_CALCULATE_LIMITS(std::int32_t num_bins, std::int32_t start_voxel_1, std::int32_t start_voxel_2,
                          std::int32_t num_x, std::int32_t num_y, float rotation_axis_position,
                          std::int32_t& y_start, std::int32_t& y_end, std::span<std::int32_t> x_starts,
                          std::span<std::int32_t> x_ends, Status& status);

// Reconstructs slices FIRST_SLICE..LAST_SLICE of a pass from SINOGRAMS
// (NUM_BINS x NUM_PROJECTIONS each, sinogram s for slice FIRST_SLICE+s-1; room
// for an even count when TWO_SLICES) and writes each slice as record
// VOLUME_RECORD of the volume open on unit 9, advancing VOLUME_RECORD. The
// sinograms are overwritten by their filtered form unless the lines are
// oversampled (OVERSAMPLING_FACTOR >= 2). A failed allocation stops the
// program; a failed record write is reported and makes STATUS bad. The ramp
// of FILTER_TYPE is shaped by its window with cut-off CUTOFF (recon/windows.hpp)
// and every line is padded as PADDING says before it is filtered.
//
// With OTHER_METHOD the slices are made by it instead of the filtering and
// back-projection: it is called for pairs of slices (SINOGRAM_2 empty for a
// slice on its own), and leaves the sinograms unchanged.
using SliceMethod = std::function<void(std::span<const float> sinogram_1, std::span<const float> sinogram_2,
                                       std::span<float> slice_1, std::span<float> slice_2, Status& status)>;
void ZEF_RECON_SLICES(bool display_graphics, std::int32_t oversampling_factor, std::int32_t start_voxel_1,
                      std::int32_t start_voxel_2, std::int32_t num_x, std::int32_t num_y, bool two_slices,
                      float rotation_axis_position, float angle_offset, float angle_between_projections,
                      std::int32_t first_slice, std::int32_t last_slice, std::int32_t num_bins,
                      std::int32_t num_projections, std::span<float> sinograms, std::span<float> slice_1,
                      std::span<float> slice_2, std::int64_t& volume_record, Status& status,
                      FilterType filter_type = FilterType::ramp, double cutoff = 1.0,
                      Padding padding = Padding::zero, const SliceMethod* other_method = nullptr);

}  // namespace zef
