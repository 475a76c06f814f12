// Small numerical helpers for axis numbering and for drawing smooth curves:
// the power of ten of a number, slopes between points, and the cubic through
// two points with given slopes.
//
// Each works in at least double precision and rounds its result to its type
// once.
// 1.7E+38 (MA_EMPTY_RANGE) stands for an infinite slope.
#pragma once

#include "io/status.hpp"

namespace zef {

// The power of ten 10^k with 10^k <= |X| < 10^(k+1), the powers being the
// doubles nearest to them: 0.05 gives 0.01, 250 gives 100, -2500 gives 1000,
// 9.99 gives 1, 0.001 gives 0.001. Zero, infinities and NaN have no power of
// ten; they give 1, a factor that leaves a number as it is. A value below
// 1.0E-323, where the power is no longer a double, gives the smallest
// positive double, never 0.
double MA_DMULTIPLIER(double x);

// Slope of the line from (X1, Y1) to (X2, Y2). When |X2 - X1| <= 1.0E-30 the
// line is taken as vertical: +1.7E+38 when Y2 > Y1, -1.7E+38 when Y2 < Y1, and
// X2 - X1 itself (at most 1.0E-30 in size) when Y2 = Y1. Slopes steeper than
// 1.7E+38 are given as +-1.7E+38, never as an infinity.
float MA_GRAD(float x1, float y1, float x2, float y2);

// Slope at the middle one of three points. With L1 the distance from point 1
// to point 2 and L2 from point 2 to point 3, both above 1.0E-30: the slope of
// the chord from point 1 to the point Q on the way from point 2 to point 3 at
// the distance L1 from point 2. When only L1 is above 1.0E-30 the slope from
// point 1 to point 2, when only L2 is, the slope from point 2 to point 3. Three
// coincident points have no slope: the result is 0.
float MA_DIFFER(float x1, float y1, float x2, float y2, float x3, float y3);

// The cubic y = A x^3 + B x^2 + C x + D through (X1, Y1) and (X2, Y2) with
// slope G1 at X1 and G2 at X2, found by elimination in extended precision.
// |X1 - X2| < 1.0E-30 sets the status to ST_MOD_MA + 13 with every output
// untouched. When the elimination meets a divisor below 1.0E-30 in size (the
// points lie closer than about 1.0E-15), or a coefficient does not fit in a
// 32-bit real or is not a number, OK is false and A, B, C and D are
// untouched; otherwise OK is true.
void MA_CUBSPLINE(float x1, float y1, float g1, float x2, float y2, float g2, bool& ok, float& a, float& b,
                  float& c, float& d, Status& status);

// A x^3 + B x^2 + C x + D, the terms of B and A added only when they are not
// 0, so that a missing term never turns an infinite X into NaN.
float MA_CUBIC(float a, float b, float c, float d, float x);

}  // namespace zef
