#include "ma/curves.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "ma/ranges.hpp"

namespace zef {
namespace {

constexpr std::string_view kCubsplinePosition = "Subroutine MA_CUBSPLINE V0.1";

constexpr double kTiny = 1.0e-30;
constexpr double kSteep = MA_EMPTY_RANGE;
constexpr double kLog10Of2 = 0.30102999566398120;

// The double nearest to 10^k, or 0 when that is not a positive double.
double power_of_ten(int k) {
  const std::string text = "1e" + std::to_string(k);
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  return error == std::errc() ? value : 0.0;
}

double slope(double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1;
  if (std::abs(dx) > kTiny) {
    const double s = (y2 - y1) / dx;
    if (s > kSteep) return kSteep;
    if (s < -kSteep) return -kSteep;
    return s;
  }
  if (y2 > y1) return kSteep;
  if (y2 < y1) return -kSteep;
  return dx;
}

bool fits_real(long double v) {
  return std::isfinite(v) && std::abs(v) <= static_cast<long double>(std::numeric_limits<float>::max());
}

}  // namespace

double MA_DMULTIPLIER(double x) {
  const double a = std::abs(x);
  if (!std::isfinite(a) || a == 0.0) return 1.0;
  // 2^(E-1) <= a < 2^E. Start from the decade of 2^(E-1), which is never
  // too high (no power of ten lies within rounding of a power of two) but can
  // be one short, and settle it by comparing with the powers themselves. A
  // power beyond the doubles reads as 0 and stops the step.
  int exponent = 0;
  (void)std::frexp(a, &exponent);
  int k = static_cast<int>(std::floor((exponent - 1) * kLog10Of2));
  while (power_of_ten(k + 1) != 0.0 && power_of_ten(k + 1) <= a) ++k;
  const double p = power_of_ten(k);
  return p > 0.0 ? p : std::numeric_limits<double>::denorm_min();
}

float MA_GRAD(float x1, float y1, float x2, float y2) {
  return static_cast<float>(slope(x1, y1, x2, y2));
}

float MA_DIFFER(float x1, float y1, float x2, float y2, float x3, float y3) {
  const double l1 = std::hypot(double{x2} - x1, double{y2} - y1);
  const double l2 = std::hypot(double{x3} - x2, double{y3} - y2);
  if (l1 > kTiny && l2 > kTiny) {
    const double qx = x2 + l1 * (double{x3} - x2) / l2;
    const double qy = y2 + l1 * (double{y3} - y2) / l2;
    return static_cast<float>(slope(x1, y1, qx, qy));
  }
  if (l1 > kTiny) return static_cast<float>(slope(x1, y1, x2, y2));
  if (l2 > kTiny) return static_cast<float>(slope(x2, y2, x3, y3));
  return 0.0f;
}

void MA_CUBSPLINE(float x1, float y1, float g1, float x2, float y2, float g2, bool& ok, float& a, float& b,
                  float& c, float& d, Status& status) {
  if (!st_enter(status, kCubsplinePosition)) return;
  if (std::abs(double{x1} - x2) < kTiny) {
    st_fail(status, ST_MOD_MA, ST_RELATION_DIM1, kCubsplinePosition);
    return;
  }
  // With y = A x^3 + B x^2 + C x + D and C taken from y'(X1) = G1:
  //   Y1 - Y2 - dx G1 = A k + B i   and   G1 - G2 = A g + B h,
  // solved for A, then B, C and D. Extended precision keeps the cancellations
  // in i = e - 2 X1 dx (= -dx^2) and j small next to the results.
  const long double X1 = x1, X2 = x2, Y1 = y1, Y2 = y2, G1 = g1, G2 = g2;
  const long double dx = X1 - X2;
  const long double e = X1 * X1 - X2 * X2;
  const long double i = e - 2.0L * X1 * dx;
  const long double h = 2.0L * dx;
  const long double g = 3.0L * e;
  const long double k = X1 * X1 * X1 - X2 * X2 * X2 - 3.0L * X1 * X1 * dx;
  const long double j = g - h * k / i;
  if (!(std::abs(j) >= kTiny) || !(std::abs(h) >= kTiny)) {
    ok = false;
    return;
  }
  const long double ca = ((G1 - G2) - h * (Y1 - Y2 - dx * G1) / i) / j;
  const long double cb = ((G1 - G2) - ca * g) / h;
  const long double cc = G1 - 3.0L * ca * X1 * X1 - 2.0L * cb * X1;
  const long double cd = Y1 - ca * X1 * X1 * X1 - cb * X1 * X1 - cc * X1;
  if (!fits_real(ca) || !fits_real(cb) || !fits_real(cc) || !fits_real(cd)) {
    ok = false;
    return;
  }
  a = static_cast<float>(ca);
  b = static_cast<float>(cb);
  c = static_cast<float>(cc);
  d = static_cast<float>(cd);
  ok = true;
}

float MA_CUBIC(float a, float b, float c, float d, float x) {
  const double X = x;
  double y = double{c} * X + d;
  if (b != 0.0f) y += double{b} * X * X;
  if (a != 0.0f) y += double{a} * X * X * X;
  return static_cast<float>(y);
}

}  // namespace zef
