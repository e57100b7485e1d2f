// The exact decimal digits of a value, the raw material of every number
// format.
#pragma once

#include <string>

// |value| = 0.d1 d2 ... d16 x 10^(exponent + 1): `digits` are the 16
// significant digits of the magnitude, `exponent` the power of ten of the
// first one. Zero has 16 zeros and exponent 0.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

Decimal decimal_expansion(double value);

// Rounds half up (in magnitude) to `count` significant digits; a carry out of
// the first digit raises the exponent.
Decimal round_significant(const Decimal& value, int count);
