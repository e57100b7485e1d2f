#include "designer/plain_maths.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// ln 2 in two parts: the first has its low bits clear, so that it times any
// binary exponent is exact.
constexpr double ln2_high = 6.93147180369123816490e-01;
constexpr double ln2_low = 1.90821492927058770002e-10;

// The arc tangent of t, 0 <= t <= 1: about pi/4 by atan t = pi/4 +
// atan((t - 1) / (t + 1)), then the series u - u^3/3 + u^5/5 - ..., which
// for |u| <= tan(pi/8) has fallen below the last bit after 24 terms.
double arc_tangent(double t) {
  constexpr double tan_pi_8 = 0.41421356237309503;
  const bool shifted = t > tan_pi_8;
  const double u = shifted ? (t - 1) / (t + 1) : t;
  const double u2 = u * u;
  double sum = 0;
  for (int k = 24; k >= 0; --k) sum = 1.0 / (2 * k + 1) - u2 * sum;
  return shifted ? std::numbers::pi / 4 + u * sum : u * sum;
}

// The natural logarithm of x > 0: x = m 2^e with m from sqrt(1/2) to
// sqrt(2), and ln m = 2 atanh s = 2 (s + s^3/3 + s^5/5 + ...) with
// s = (m - 1) / (m + 1), |s| < 0.172.
double natural_logarithm(double x) {
  int e = 0;
  double m = std::frexp(x, &e);
  if (m < std::numbers::sqrt2 / 2) {
    m *= 2;
    --e;
  }
  const double s = (m - 1) / (m + 1);
  const double s2 = s * s;
  double sum = 0;
  for (int k = 14; k >= 0; --k) sum = 1.0 / (2 * k + 1) + s2 * sum;
  return e * ln2_high + (e * ln2_low + 2 * s * sum);
}

// e^x for |x| <= ln(2) / 2 (a little more) by its series, which has fallen below the last
// bit after 18 terms.
double small_exponential(double x) {
  double sum = 1;
  for (int k = 18; k >= 1; --k) sum = 1 + x * sum / k;
  return sum;
}

}  // namespace

std::complex<double> quotient(std::complex<double> a, std::complex<double> b) {
  if (std::abs(b.real()) >= std::abs(b.imag())) {
    const double ratio = b.imag() / b.real();
    const double d = b.real() + b.imag() * ratio;
    return {(a.real() + a.imag() * ratio) / d, (a.imag() - a.real() * ratio) / d};
  }
  const double ratio = b.real() / b.imag();
  const double d = b.real() * ratio + b.imag();
  return {(a.real() * ratio + a.imag()) / d, (a.imag() * ratio - a.real()) / d};
}

double decibels(std::complex<double> h) {
  const double a = std::abs(h.real());
  const double b = std::abs(h.imag());
  const double larger = std::max(a, b);
  if (std::isnan(a) || std::isnan(b)) return NAN;
  if (larger == 0) return -INFINITY;
  if (std::isinf(larger)) return INFINITY;
  const double ratio = std::min(a, b) / larger;
  const double log10_e = 1 / std::numbers::ln10;
  return 20 * log10_e * natural_logarithm(larger) +
         10 * log10_e * natural_logarithm(1 + ratio * ratio);
}

double phase(std::complex<double> h) {
  const double x = h.real();
  const double y = h.imag();
  if (std::isnan(x) || std::isnan(y)) return NAN;
  if (y == 0 && !std::signbit(x)) return y;
  const double a = std::abs(y);
  const double b = std::abs(x);
  double angle = a <= b ? arc_tangent(a / b) : std::numbers::pi / 2 - arc_tangent(b / a);
  if (std::signbit(x)) angle = std::numbers::pi - angle;
  return std::copysign(angle, y);
}

double power_of_ten(double x) {
  // 10^x = 10^k 10^f with k the nearest whole number to x, 10^k exact up to
  // 10^22 and |f| <= 1/2; 10^f = 2^n e^r with n the nearest whole number to
  // f log2(10) and r = f ln(10) - n ln(2).
  if (std::isnan(x)) return x;
  if (x > 400) return INFINITY;
  if (x < -400) return 0;
  const double k = std::nearbyint(x);
  const double y = (x - k) * std::numbers::ln10;
  const double n = std::nearbyint(y / std::numbers::ln2);
  const double r = (y - n * ln2_high) - n * ln2_low;
  const double fraction = std::ldexp(small_exponential(r), int(n));
  double whole = 1;
  for (int i = 0; i < std::abs(int(k)); ++i) whole *= 10;
  return k < 0 ? fraction / whole : fraction * whole;
}

double magnitude(std::complex<double> h) {
  const double a = std::abs(h.real());
  const double b = std::abs(h.imag());
  if (std::isnan(a) || std::isnan(b)) return NAN;
  const double larger = std::max(a, b);
  if (larger == 0 || std::isinf(larger)) return larger;
  const double ratio = std::min(a, b) / larger;
  return larger * std::sqrt(1 + ratio * ratio);
}

double plain_exp(double x) {
  // e^x = 2^n e^r with n the nearest whole number to x / ln(2).
  if (std::isnan(x)) return x;
  if (x > 710) return INFINITY;
  if (x < -746) return 0;
  const double n = std::nearbyint(x / std::numbers::ln2);
  const double r = (x - n * ln2_high) - n * ln2_low;
  return std::ldexp(small_exponential(r), int(n));
}

double plain_log(double x) {
  if (std::isnan(x) || x < 0) return NAN;
  if (x == 0) return -INFINITY;
  if (std::isinf(x)) return x;
  return natural_logarithm(x);
}
