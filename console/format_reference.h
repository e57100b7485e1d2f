// A slow, plainly correct model of the number formats, for tests only.
//
// It starts from the exact decimal value of the float (a float is m x 2^e,
// so its value is a whole number of 10^e or 2^e units; the digits come from a
// small big integer of its own, never from the C library), and then follows
// the written rules one step at a time: the 16-digit expansion (correctly
// rounded, ties to even), then the format's own rounding, half up in
// magnitude on those 16 digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A decimal number: |value| = digits x 10^exponent. `digits` has no leading
// and no trailing zeros; zero has no digits and exponent 0.
struct DecimalNumber {
  bool negative = false;
  std::string digits;
  int exponent = 0;  // power of ten of the last digit
};

// The exact value of a finite float given by its bit pattern. Negative zero
// is not negative: it is written like zero.
DecimalNumber exact_value(std::uint32_t bits);

// The exact value correctly rounded to 16 significant digits, ties to even:
// what every format starts from.
DecimalNumber sixteen_digit_expansion(const DecimalNumber& exact);

// The formats of the 16-digit expansion.
std::string reference_free(const DecimalNumber& expansion);
std::string reference_masked(std::string_view mask, const DecimalNumber& expansion);

// The four masks that the programs use.
inline constexpr std::string_view reference_masks[] = {"####.#", "####.##", "#######.#",
                                                       "##.##^^^^"};

bool is_finite_pattern(std::uint32_t bits);

// One disagreement between the production formats and the model.
struct FormatMismatch {
  std::uint32_t bits = 0;
  std::string format;  // "free" or the mask
  std::string production;
  std::string reference;
};

// Compares the free format and every mask for one finite bit pattern and
// appends what disagrees; returns the number of disagreements.
int compare_formats(std::uint32_t bits, std::vector<FormatMismatch>& mismatches);

std::string describe(const FormatMismatch& mismatch);
