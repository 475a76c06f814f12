// Value ranges and statistics of a region of a two-dimensional array, for the
// colour scaling of image plots.
//
// DATA is an XMAXDAT by YMAXDAT array of 32-bit reals, first index fastest:
// element (x, y), both 1-based, is data[(y-1)*XMAXDAT + x-1]. The region is
// XSTRELM..XENDELM by YSTRELM..YENDELM, inclusive. Nothing outside the region
// is read.
//
// Every routine applies the entry rule with its position text and checks its
// arguments in this order, each failure setting the status to ST_MOD_MA plus
// the kind below and leaving every output untouched:
//   1   XMAXDAT < 1, or DATA holds fewer than XMAXDAT elements
//   2   YMAXDAT < 1, or DATA holds fewer than XMAXDAT*YMAXDAT elements
//   5   XENDELM < XSTRELM, XSTRELM < 1 or XENDELM > XMAXDAT
//   6   YENDELM < YSTRELM, YSTRELM < 1 or YENDELM > YMAXDAT
//   17  XBIN < 1 or XBIN wider than the region      (rebinning only)
//   18  YBIN < 1 or YBIN higher than the region     (rebinning only)
//
// 1.7E+38 stands for an empty range: a minimum starts there and a maximum at
// its negative. Elements that are NaN never lower a minimum or raise a
// maximum.
#pragma once

#include <span>
#include <vector>

#include "io/status.hpp"

namespace zef {

// The value that stands for "no value yet" in a minimum (and, negated, in a
// maximum).
inline constexpr float MA_EMPTY_RANGE = 1.7e38f;

// Smallest and largest block average. Blocks of XBIN by YBIN elements start at
// (XSTRELM, YSTRELM) and step by XBIN and YBIN; only whole blocks count, so
// the elements of a partial block at the right or lower edge are ignored. Each
// block is summed in extended precision and divided by XBIN*YBIN. With bins
// of 1 by 1 these are the plain minimum and maximum of the region.
void MA_REBINMINMAX(int xmaxdat, int ymaxdat, std::span<const float> data, int xstrelm, int ystrelm,
                    int xendelm, int yendelm, int xbin, int ybin, float& min, float& max, Status& status);

// Largest block average only.
void MA_REBINMAX(int xmaxdat, int ymaxdat, std::span<const float> data, int xstrelm, int ystrelm,
                 int xendelm, int yendelm, int xbin, int ybin, float& max, Status& status);

// Smallest block average only.
void MA_REBINMIN(int xmaxdat, int ymaxdat, std::span<const float> data, int xstrelm, int ystrelm,
                 int xendelm, int yendelm, int xbin, int ybin, float& min, Status& status);

// Statistics of the n elements of the region, summed in extended precision:
//   total = sum x, mean = total / n, rms = sqrt(sum x^2 / n),
//   sigma = sqrt(sum (x - mean)^2 / (n - 1))  (the sample standard deviation),
//   skewness = sum (x - mean)^3 / (n sigma^3) when sigma >= 1.0E-30, else 0.
// The deviations are summed about the mean in a second sweep, so sigma is
// never the root of a negative number however close the values lie. A region
// of one element has sigma 0 and skewness 0. The four spare results are
// always 0.
void MA_STATISTICS(int xmaxdat, int ymaxdat, std::span<const float> data, int xstrelm, int ystrelm,
                   int xendelm, int yendelm, float& maximum, float& minimum, float& mean, float& total,
                   float& rms, float& sigma, float& skewness, float& spare_1, float& spare_2, float& spare_3,
                   float& spare_4, Status& status);

// Display range chosen from sample windows of the region. For each window,
// with a = max(|skewness|, 1):
//   low  = mean - 3 sigma / a, but not below the window's minimum,
//   high = mean + 5 sigma / a, but not above the window's maximum;
// MIN is the smallest low and MAX the largest high of all windows taken.
// With NX, NY the region's size and XC = (XSTRELM + XENDELM) div 2,
// YC = (YSTRELM + YENDELM) div 2, the windows, in this order, are
//   - always the centre: XC +- max(NX div 5, 60) by YC +- max(NY div 5, 60);
//   - when NX > 240 and NY > 240: [XC-120, XC-60] x [YC-120, YC-60] and
//     [XC+60, XC+120] x [YC+60, YC+120];
//   - when NX > 999 and NY > 999: [XC-260, XC-200] x [YC+200, YC+260] and
//     [XC+200, XC+260] x [YC-260, YC-200];
//   - when NX > 90 and NY > 90: the four 60 by 60 corners of the region;
// each cut to the region. A window whose statistics are not numbers (NaN in
// its elements) is passed over; if every window is, MIN and MAX are the empty
// range, +1.7E+38 and -1.7E+38.
void MA_DIFZSCALE(int xmaxdat, int ymaxdat, std::span<const float> data, int xstrelm, int ystrelm,
                  int xendelm, int yendelm, float& min, float& max, Status& status);

namespace detail {

// An inclusive rectangle of 1-based element numbers.
struct MaWindow {
  int x1, y1, x2, y2;
  friend bool operator==(const MaWindow&, const MaWindow&) = default;
};

// The sample windows of MA_DIFZSCALE for a region, in the order they are
// taken, already cut to the region.
std::vector<MaWindow> difzscale_windows(int xstrelm, int ystrelm, int xendelm, int yendelm);

}  // namespace detail

}  // namespace zef
