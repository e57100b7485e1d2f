/*
 * Takes a double apart into sign, digits and exponent by printing it, then rounds on the digit
 * string itself, without further binary arithmetic.
 */
#include "console/decimal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

Decimal decimal_expansion(double value) {
  char text[40];
  // "d.ddddddddddddddde+XX": correctly rounded to 16 significant digits.
  std::snprintf(text, sizeof text, "%.15e", std::fabs(value));
  Decimal result;
  // Negative zero is not below 0, so it gets no sign.
  result.negative = value < 0;
  // 12.5 prints as 1.250000000000000e+01: the point is text[1], 15 digits follow, and the exponent
  // starts at text[18], after the e.
  result.digits = std::string(1, text[0]) + std::string(text + 2, 15);
  result.exponent = std::atoi(text + 18);
  return result;
}

Decimal round_significant(const Decimal& value, int count) {
  Decimal result = value;
  if (count >= static_cast<int>(value.digits.size())) return result;
  const bool up = value.digits[count] >= '5';
  result.digits.resize(count);
  if (!up) return result;
  int i = count - 1;
  while (i >= 0 && result.digits[i] == '9') result.digits[i--] = '0';
  if (i >= 0) {
    ++result.digits[i];
    return result;
  }
  // 99.9 became 100: one more leading digit, the last one falls away.
  result.digits.insert(result.digits.begin(), '1');
  result.digits.pop_back();
  ++result.exponent;
  return result;
}
