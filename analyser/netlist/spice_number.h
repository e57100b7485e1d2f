// Numbers as netlists write them: 1.5k, 10u, 2.2meg, 1e-9, 4.7nF.
#pragma once

#include <string_view>

enum class NumberVerdict { number, not_a_number, unknown_suffix };

struct SpiceNumber {
  NumberVerdict verdict = NumberVerdict::not_a_number;
  double value = 0;
};

// A sign, digits with an optional point and exponent, an optional scale
// factor (f p n u m k meg g t mil, in any case, and the micro sign
// in UTF-8 or Latin-1 for u) and unit letters, which are
// ignored. Anything else after the digits is an unknown suffix: "4k7" is
// refused rather than read as 4k. The value is formed as the simulators form
// it, the digits as a whole number times a power of ten, so that a frequency
// list computed from it takes the same points.
SpiceNumber read_spice_number(std::string_view text);
