// Checked single-precision arithmetic shared by both programs.
//
// Every named value is a 32-bit float. A formula may carry its steps in
// double, but its result is stored through `stored`, which rounds to 32 bits
// and stops the program instead of keeping an infinity or a not-a-number.
// Divisions, logarithms, square roots and powers go through the functions
// below, which stop on the operations that have no real result.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

#include "console/error_stop.h"

using Real = float;

// Whether `stored` keeps the value: not a number, or beyond the 32-bit range
// once rounded, is a fault. The hot paths of the analyser test values with
// this (and `division_fault`) before they stop, so that the decision stays
// here.
inline bool storable(double value) {
  return !std::isnan(value) && !std::isinf(static_cast<float>(value));
}

// Rounds to the nearest 32-bit float; "Overflow" when the value is beyond the
// 32-bit range or not a number.
inline Real stored(double value) {
  if (!storable(value)) error_stop(Fault::overflow);
  return static_cast<Real>(value);
}

// The same for a value kept in 64 bits: "Overflow" when it is beyond the
// 64-bit range or not a number.
inline double stored_double(double value) {
  if (!std::isfinite(value)) error_stop(Fault::overflow);
  return value;
}

// Rounds to the nearest 16-bit integer, halves to the even neighbour;
// "Overflow" outside -32768 to 32767.
std::int16_t stored_integer(double value);

// A real used as a table index: rounded to the nearest integer (halves to
// the even neighbour), "Subscript out of range" outside first..last.
int subscript(double value, int first, int last);

// The fault of numerator / denominator, if any: "Division by zero" for a
// non-zero numerator over zero, "Overflow" for 0 / 0.
inline std::optional<Fault> division_fault(double numerator, double denominator) {
  if (denominator != 0) return std::nullopt;
  return numerator == 0 ? Fault::overflow : Fault::division_by_zero;
}

// numerator / denominator, stopping on its fault.
inline double divide(double numerator, double denominator) {
  if (const std::optional<Fault> fault = division_fault(numerator, denominator)) {
    error_stop(*fault);
  }
  return numerator / denominator;
}

// "Illegal function call" for zero or a negative argument.
double natural_log(double value);

// "Illegal function call" for a negative argument.
double square_root(double value);

// "Illegal function call" for a negative base with a fractional exponent,
// "Division by zero" for zero raised to a negative power.
double power(double base, double exponent);

// The exponential; "Overflow" when the result is beyond the 32-bit range.
double exponential(double value);
