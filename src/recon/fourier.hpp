// Real fast Fourier transform of length N = 2^M (M = 0 ... 19), radix 8, in
// place and without allocation, with its unscaled inverse and the table of
// twiddle factors that both read.
//
// Elements are numbered from 1: element e is data[e-1].
//
// Packed spectrum (forward result with bit 0 of ORDER_FLAGS set), for
// X(k) = sum_n x(n+1) exp(-2 pi i n k / N):
//   element 1          X(0)
//   element 2          X(N/2) (real)
//   elements 2k+1,2k+2 Re X(k), -Im X(k)     k = 1 ... N/2-1
// With bit 0 clear the complex pairs are left in bit-reversed order: pair j
// (elements 2j+1, 2j+2) holds coefficient k = reversal of j over M-1 bits.
// Nothing beyond element N is read or written.
//
// Twiddle table for length N: 2N reals, elements 2k+1, 2k+2 hold cos(2 pi k/N)
// and sin(2 pi k/N), k = 0 ... N-1; built by ZEF_EXPNT(2N, 2N, step, ...).
//
// Inverse after forward with the same ORDER_FLAGS returns N times the input.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "io/status.hpp"

namespace zef {

// The passes exist in two builds with bit-identical results: an AVX-512 one,
// used when the processor has it, which takes eight angles at a time through
// the radix-8 passes whose blocks hold one element and moves whole vectors in
// the ordering passes; and the portable one. The choice is process-wide.
enum class FourierBuild {
  automatic,  // AVX-512 when the processor has it (the default)
  portable,
  avx512,
};

// Chooses BUILD; false, and the choice left as it was, when the processor
// cannot run it.
bool zef_fourier_use(FourierBuild build);

// The build the transforms run now (never automatic).
FourierBuild zef_fourier_build();

// "portable", "avx512" or "automatic".
std::string_view zef_fourier_build_name(FourierBuild build);

// Largest exponent M accepted by the transforms (N = 524288).
inline constexpr int ZEF_FFT_MAX_POWER = 19;

// Forward transform of data(1 ... nfft) in place. MAXDAT and MAXTAB are the
// declared lengths of the data array and the table (at least NFFT and 2*NFFT);
// ORDER_FLAGS bit 0 set gives the spectrum in natural order.
// Faults (status module ST_MOD_MA), data untouched:
//   1  data shorter than maxdat, table shorter than maxtab, maxdat <= 0 or maxtab <= 1
//   5  nfft > maxdat
//   13 2*nfft > maxtab
//   25 nfft is not a power of two
//   9  nfft > 2^19
void ZEF_FFA8(int maxdat, int nfft, int maxtab, std::span<const float> twiddles, int order_flags,
              std::span<float> data, Status& status);

// Inverse transform in place, unscaled; arguments and faults as ZEF_FFA8.
// With ORDER_FLAGS bit 0 clear it expects the bit-reversed spectrum.
void ZEF_FFS8(int maxdat, int nfft, int maxtab, std::span<const float> twiddles, int order_flags,
              std::span<float> data, Status& status);

// Fills twiddles(1 ... n) with the n/2 factors exp(2 pi i k/(n/2)) as
// cosine/sine pairs. Every STEP-th factor is evaluated directly, the ones in
// between by rotation from the one before; only the first quarter circle is
// computed, the rest follows by symmetry.
// Faults (status module ST_MOD_MA), table untouched:
//   1  table shorter than maxtab, or maxtab <= 0
//   5  n > maxtab, or n < 2 (no room for the first factor)
//   17 step <= 0
void ZEF_EXPNT(int maxtab, int n, int step, std::span<float> twiddles, Status& status);

// The passes of the transforms. They check nothing. Block b of a pass with
// count INT starts at data element b*INT+1.

// Radix-2 pass (its own inverse up to a factor 2) over COUNT elements.
void ZEF_R2TR(int count, float* b0, float* b1);
// Radix-4 analysis pass over COUNT elements.
void ZEF_R4TR(int count, float* b0, float* b1, float* b2, float* b3);
// Radix-4 synthesis pass: ZEF_R4SYN after ZEF_R4TR gives 4 times the input.
void ZEF_R4SYN(int count, float* b0, float* b1, float* b2, float* b3);
// Radix-8 analysis pass with count COUNT and span NN (COUNT*NN = NFFT) over
// data(1 ... NFFT); DATA points to element 1. Reads the twiddle table of NFFT.
void ZEF_FRR8(int count, int nn, float* data, std::span<const float> twiddles, int nfft);
// Radix-8 synthesis pass: ZEF_IHR8 after ZEF_FRR8 with the same arguments
// gives 8 times the input.
void ZEF_IHR8(int count, int nn, float* data, std::span<const float> twiddles, int nfft);
// First ordering pass over data(1 ... n), n = 2^m: within each octave
// LO+2 ... 2*LO (LO = 4, 8, ..., n/2) the even-numbered elements are put in
// reverse order. Its own inverse.
void ZEF_ORD1(int n, float* data);
// Bit-reversal of the complex pairs of data(1 ... n), n = 2^m; its own inverse.
void ZEF_ORD2(int n, int m, float* data);

namespace detail {

// The filtering of a zero-padded line as the reconstruction does it, in one
// call: ZEF_FFA8 with bit 0 of the order flags clear, every element of the
// spectrum multiplied by its factor in single precision, ZEF_FFS8 with the
// same flags; the same bits, fewer passes over the line: the last analysis
// pass, the multiplication and the first synthesis pass are one pass, and
// the first ordering pass before the multiplication and the one after it,
// which undo each other, are left out (the factors are taken in the order
// the elements have before them). The AVX-512 build only; see
// zef_filter_transform_ready.

// True when zef_filter_transform can filter lines of length NFFT: the
// AVX-512 build is in use and NFFT = 2^M, 3 <= M <= 19.
bool zef_filter_transform_ready(int nfft);

// FACTORS (NFFT reals: the factor of element e of ZEF_FFA8's result with
// bit 0 of the order flags clear) laid out as zef_filter_transform reads them.
std::vector<float> zef_fused_factors(int nfft, std::span<const float> factors);

// Filters DATA(1 ... NFFT) in place with the factors FUSED; TWIDDLES is the
// table of NFFT (2*NFFT reals). Checks nothing.
void zef_filter_transform(int nfft, std::span<const float> twiddles, std::span<const float> fused,
                          std::span<float> data);

}  // namespace detail
}  // namespace zef
