// Free format and output masks.
#include <cmath>
#include <string>

#include "console/console.h"
#include "console/decimal.h"

namespace {

std::string exponent_text(int exponent) {
  std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
  if (digits.size() < 2) digits.insert(0, "0");
  return std::string("E") + (exponent < 0 ? "-" : "+") + digits;
}

bool is_zero(const Decimal& value) {
  return value.digits.find_first_not_of('0') == std::string::npos;
}

// The digits of a free-format real, without sign position or trailing blank.
std::string free_digits(const Decimal& exact) {
  if (is_zero(exact)) return "0";
  const Decimal rounded = round_significant(exact, 7);
  std::string digits = rounded.digits;
  digits.erase(digits.find_last_not_of('0') + 1);
  const int n = static_cast<int>(digits.size());
  const int e = rounded.exponent - (n - 1);  // power of ten of the last digit
  if (e > 7 || e < -7 || n + e > 7) {
    std::string text = digits.substr(0, 1);
    if (n > 1) text += "." + digits.substr(1);
    return text + exponent_text(rounded.exponent);
  }
  if (e >= 0) return digits + std::string(e, '0');
  const int whole = n + e;  // digits before the point
  if (whole > 0) return digits.substr(0, whole) + "." + digits.substr(whole);
  return "." + std::string(-whole, '0') + digits;
}

struct Mask {
  int whole = 0;     // # positions before the point, the sign's included
  int decimals = 0;  // # positions after the point
  bool point = false;
  bool exponent = false;
};

Mask parse_mask(std::string_view text) {
  Mask mask;
  for (const char c : text) {
    if (c == '.') mask.point = true;
    if (c == '#') ++(mask.point ? mask.decimals : mask.whole);
  }
  mask.exponent = text.find("^^^^") != std::string_view::npos;
  return mask;
}

std::string point_and_decimals(const Mask& mask, const std::string& decimals) {
  return mask.point ? "." + decimals : std::string();
}

// One position of the integer part holds the sign; the mantissa keeps the
// rest, and its first digit is never 0 unless the value is.
std::string exponent_field(const Mask& mask, const Decimal& exact) {
  const int whole_digits = mask.whole > 1 ? mask.whole - 1 : 1;
  const Decimal rounded = round_significant(exact, whole_digits + mask.decimals);
  std::string digits = rounded.digits;
  digits.resize(whole_digits + mask.decimals, '0');
  const bool zero = is_zero(rounded);
  std::string whole = zero ? "0" : digits.substr(0, whole_digits);
  const int exponent = zero ? 0 : rounded.exponent - (whole_digits - 1);
  const std::string sign = exact.negative ? "-" : "";
  const int pad = mask.whole - static_cast<int>(sign.size() + whole.size());
  return std::string(pad > 0 ? pad : 0, ' ') + sign + whole +
         point_and_decimals(mask, digits.substr(whole_digits)) + exponent_text(exponent);
}

// The magnitude rounded half up to `decimals` places, as integer digits
// (no leading zeros, empty for 0) and exactly `decimals` fraction digits.
std::pair<std::string, std::string> fixed_digits(const Decimal& exact, int decimals) {
  std::string whole;
  std::string fraction;
  if (exact.exponent >= 0) {
    std::string digits = exact.digits;
    const int count = exact.exponent + 1;
    digits.resize(std::max<size_t>(digits.size(), count), '0');
    whole = digits.substr(0, count);
    fraction = digits.substr(count);
  } else {
    fraction = std::string(-exact.exponent - 1, '0') + exact.digits;
  }
  const bool up = static_cast<int>(fraction.size()) > decimals && fraction[decimals] >= '5';
  fraction.resize(decimals, '0');
  std::string all = "0" + whole + fraction;
  for (int i = static_cast<int>(all.size()) - 1; up && i >= 0; --i) {
    if (all[i] != '9') {
      ++all[i];
      break;
    }
    all[i] = '0';
  }
  whole = all.substr(0, all.size() - decimals);
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  return {whole, all.substr(all.size() - decimals)};
}

std::string fixed_field(const Mask& mask, const Decimal& exact) {
  auto [whole, fraction] = fixed_digits(exact, mask.decimals);
  const std::string sign = exact.negative ? "-" : "";
  if (whole.empty() && static_cast<int>(sign.size()) < mask.whole) whole = "0";
  const int missing = static_cast<int>(sign.size() + whole.size()) - mask.whole;
  const std::string tail = point_and_decimals(mask, fraction);
  if (missing <= 0) return std::string(-missing, ' ') + sign + whole + tail;
  if (missing <= 4) return "%" + sign + whole + tail;
  return "%" + exponent_field(mask, exact);
}

// The arithmetic never keeps an infinity or a not-a-number; should one reach
// the output all the same, it is the overflow it stands for, never "inf".
void check_finite(Real value) {
  if (!std::isfinite(value)) error_stop(Fault::overflow);
}

}  // namespace

std::string format_free(Real value) {
  check_finite(value);
  const Decimal exact = decimal_expansion(value);
  return (exact.negative ? "-" : " ") + free_digits(exact) + " ";
}

std::string format_free(Integer value) {
  const int magnitude = value < 0 ? -value : value;
  return (value < 0 ? "-" : " ") + std::to_string(magnitude) + " ";
}

std::string format_masked(std::string_view mask_text, Real value) {
  check_finite(value);
  const Mask mask = parse_mask(mask_text);
  const Decimal exact = decimal_expansion(value);
  return mask.exponent ? exponent_field(mask, exact) : fixed_field(mask, exact);
}
