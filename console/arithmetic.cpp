/*
 * Argument checks come before the library call and range checks after it, and each failure ends in
 * error_stop. power and exponential call `stored` only for its check and return the unrounded
 * double.
 */
#include "console/arithmetic.h"

#include <cmath>

#include "console/error_stop.h"

std::int16_t stored_integer(double value) {
  // A NaN fails both range comparisons below and would reach the cast, so it is tested on its own.
  if (std::isnan(value)) error_stop(Fault::overflow);
  const double whole = std::nearbyint(value);  // the default mode rounds halves to even
  if (whole < -32768.0 || whole > 32767.0) error_stop(Fault::overflow);
  return static_cast<std::int16_t>(whole);
}

int subscript(double value, int first, int last) {
  if (std::isnan(value)) error_stop(Fault::subscript_out_of_range);
  const double whole = std::nearbyint(value);
  // The limits apply after rounding: with first 0, -0.5 becomes a zero and passes, while -0.6
  // becomes -1 and stops.
  if (whole < first || whole > last) error_stop(Fault::subscript_out_of_range);
  return static_cast<int>(whole);
}

double natural_log(double value) {
  // The negated comparison also catches a NaN.
  if (!(value > 0)) error_stop(Fault::illegal_function_call);
  return std::log(value);
}

double square_root(double value) {
  if (value < 0 || std::isnan(value)) error_stop(Fault::illegal_function_call);
  return std::sqrt(value);
}

double power(double base, double exponent) {
  if (base < 0 && exponent != std::trunc(exponent)) {
    error_stop(Fault::illegal_function_call);
  }
  if (base == 0 && exponent < 0) error_stop(Fault::division_by_zero);
  const double result = std::pow(base, exponent);
  stored(result);
  return result;
}

double exponential(double value) {
  const double result = std::exp(value);
  stored(result);
  return result;
}
