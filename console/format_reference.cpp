/*
 * Computes the expected text of a float from its bit pattern using only integer and string
 * operations, and compares it with the production formats. The bits become an exact digit string
 * through a small big integer, which is rounded to 16 digits; the free format or a mask then
 * rounds that expansion again and lays out the digits. Numbers pass between the steps in
 * normalized form, without outer zeros, so each layout step has to put back the zeros it needs.
 * The only shared state is two tables of powers, built on first use and constant afterwards.
 */
#include "console/format_reference.h"

#include <cstring>

#include "console/console.h"

namespace {

// A whole number in base 10^9, least significant limb first.
using BigNumber = std::vector<std::uint32_t>;
// A power of ten as base lets each limb be printed on its own as nine digits. A limb times any
// 32-bit factor plus the carry stays below 2^64.
constexpr std::uint32_t limb_base = 1000000000;

// Schoolbook multiplication by a single factor. A factor of 0 leaves limbs of zero, which
// normalized strips later.
BigNumber times(const BigNumber& number, std::uint32_t factor) {
  BigNumber product;
  std::uint64_t carry = 0;
  for (const std::uint32_t limb : number) {
    const std::uint64_t part = std::uint64_t{limb} * factor + carry;
    product.push_back(static_cast<std::uint32_t>(part % limb_base));
    carry = part / limb_base;
  }
  // The last carry can be as large as the factor, which may exceed one limb: 4294967295 becomes
  // the limbs 294967295 and 4.
  for (; carry != 0; carry /= limb_base)
    product.push_back(static_cast<std::uint32_t>(carry % limb_base));
  return product;
}

// Nine digits per limb, most significant limb first; leading zeros kept.
std::string decimal_digits(const BigNumber& number) {
  std::string text;
  for (auto limb = number.rbegin(); limb != number.rend(); ++limb) {
    std::uint32_t rest = *limb;
    char nine[9];
    // Filled from the right so that short limbs keep their zeros: 42 gives 000000042. Without them
    // the limbs after the first would shift the digits.
    for (int i = 8; i >= 0; --i, rest /= 10) nine[i] = static_cast<char>('0' + rest % 10);
    text.append(nine, 9);
  }
  return text;
}

// table[k] = base^k, by repeated multiplication.
std::vector<BigNumber> powers(std::uint32_t base, int count) {
  // The table holds exponents 0 to count - 1, so count must be one more than the largest exponent
  // looked up.
  std::vector<BigNumber> table{BigNumber{1}};
  while (static_cast<int>(table.size()) < count) table.push_back(times(table.back(), base));
  return table;
}

// A float is m x 2^e with -149 <= e <= 104.
const std::vector<BigNumber>& powers_of_two() {
  // A static local is initialized once even when several threads arrive together, as the workers
  // of the exhaustive run do.
  static const std::vector<BigNumber> table = powers(2, 105);
  return table;
}

const std::vector<BigNumber>& powers_of_five() {
  // The largest exponent needed is 149, from the smallest floats.
  static const std::vector<BigNumber> table = powers(5, 150);
  return table;
}

// Callers pass plain differences; a negative one means that no padding is needed.
std::string zeros(int count) { return std::string(count > 0 ? count : 0, '0'); }
std::string blanks(int count) { return std::string(count > 0 ? count : 0, ' '); }

// Strips outer zeros and moves the trailing ones into the exponent: "1500" with exponent -2
// becomes "15" with exponent 0. A number without nonzero digits becomes the default value, so zero
// loses its sign here.
DecimalNumber normalized(bool negative, std::string digits, int exponent) {
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return {};
  digits.erase(0, first);
  const size_t last = digits.find_last_not_of('0');
  exponent += static_cast<int>(digits.size() - 1 - last);
  digits.erase(last + 1);
  return {negative, digits, exponent};
}

bool is_zero(const DecimalNumber& number) { return number.digits.empty(); }

// The power of ten of the first digit.
int leading_power(const DecimalNumber& number) {
  return number.exponent + static_cast<int>(number.digits.size()) - 1;
}

enum class Ties { to_even, up };

// Whether dropping `rest` from behind `kept` rounds the magnitude up.
bool rounds_up(const std::string& kept, const std::string& rest, Ties ties) {
  // `rest` must not be empty; round_at ensures this by dropping at least one digit. Its first
  // digit settles every case except a 5 under to_even.
  if (rest[0] != '5') return rest[0] > '5';
  if (ties == Ties::up) return true;
  if (rest.find_first_not_of('0', 1) != std::string::npos) return true;  // above the half
  // With nothing kept, the neighbour below is 0, which is even, so an exact half goes down to it.
  const int last_kept = kept.empty() ? 0 : kept.back() - '0';
  return last_kept % 2 == 1;
}

// Adds one to a digit string, which may grow: "199" gives "200", "99" gives "100", and an empty
// string gives "1".
std::string plus_one(std::string digits) {
  int i = static_cast<int>(digits.size()) - 1;
  for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
  if (i < 0) return "1" + digits;
  ++digits[i];
  return digits;
}

// The number rounded to a whole multiple of 10^place.
DecimalNumber round_at(const DecimalNumber& number, int place, Ties ties) {
  // Example: 9.96 is "996" with exponent -2. At place -1 one digit is dropped, "99" and "6" round
  // up to "100", and normalized returns "1" with exponent 1, which is 10.
  if (is_zero(number) || number.exponent >= place) return number;
  const int dropped = place - number.exponent;
  // Zeros in front make the string at least as long as the dropped part. For .004 at place -1 it
  // is "04": nothing is kept and the result is zero.
  std::string digits = zeros(dropped - static_cast<int>(number.digits.size())) + number.digits;
  std::string kept = digits.substr(0, digits.size() - dropped);
  const std::string rest = digits.substr(digits.size() - dropped);
  if (rounds_up(kept, rest, ties)) kept = plus_one(kept);
  return normalized(number.negative, kept, place);
}

// The place comes from the leading digit before rounding. A carry, as in 9.996 to three digits,
// gives 10 as the single digit "1", so the result may hold fewer than `count` digits.
DecimalNumber round_significant(const DecimalNumber& number, int count, Ties ties) {
  if (is_zero(number)) return number;
  return round_at(number, leading_power(number) - count + 1, ties);
}

std::string exponent_text(int power) {
  const std::string digits = std::to_string(power < 0 ? -power : power);
  return std::string("E") + (power < 0 ? '-' : '+') + zeros(2 - static_cast<int>(digits.size())) +
         digits;
}

// The digits with the point placed by e = the power of ten of the last one.
std::string fixed_point(const std::string& digits, int e) {
  if (e >= 0) return digits + zeros(e);
  // "15" with e = -1 has one digit before the point and gives "1.5"; "25" with e = -3 has -1,
  // which means one zero after the point: ".025".
  const int before_point = static_cast<int>(digits.size()) + e;
  if (before_point > 0) return digits.substr(0, before_point) + "." + digits.substr(before_point);
  return "." + zeros(-before_point) + digits;
}

std::string free_body(const DecimalNumber& expansion) {
  if (is_zero(expansion)) return "0";
  const DecimalNumber seven = round_significant(expansion, 7, Ties::up);
  const std::string& digits = seven.digits;  // trailing zeros already dropped
  const int n = static_cast<int>(digits.size());
  const int e = seven.exponent;
  // The limits apply after rounding. 1234567 has n = 7 and e = 0 and stays fixed; 10000000 has n =
  // 1 and e = 7, so n + e = 8 gives "1E+07".
  if (e >= -7 && e <= 7 && n + e <= 7) return fixed_point(digits, e);
  std::string text = digits.substr(0, 1);
  if (n > 1) text += "." + digits.substr(1);
  return text + exponent_text(leading_power(seven));
}

struct MaskShape {
  int before = 0;  // # before the point
  int after = 0;   // # after the point
  bool point = false;
  bool exponent = false;
};

MaskShape shape_of(std::string_view mask) {
  MaskShape shape;
  int carets = 0;
  for (const char c : mask) {
    if (c == '.') shape.point = true;
    if (c == '#') ++(shape.point ? shape.after : shape.before);
    if (c == '^') ++carets;
  }
  shape.exponent = carets == 4;
  return shape;
}

// Example for ##.##^^^^ and 1234.5: one whole digit and two decimals make count 3, rounding leaves
// "123", and the power is 3 - 0, giving " 1.23E+03". With ####.# three whole digits are shown, so
// 123456789 has power 8 - 2 = 6: " 123.5E+06".
std::string exponent_mask(const MaskShape& mask, const DecimalNumber& expansion) {
  const int whole_digits = mask.before - 1;  // one position is the sign's
  const int count = whole_digits + mask.after;
  const DecimalNumber rounded = round_significant(expansion, count, Ties::up);
  std::string mantissa = "0" + zeros(mask.after);
  int power = 0;
  if (!is_zero(rounded)) {
    // Rounding strips trailing zeros, so the mantissa is filled up to `count` digits again before
    // it is split at the point.
    mantissa = rounded.digits + zeros(count - static_cast<int>(rounded.digits.size()));
    power = leading_power(rounded) - (whole_digits - 1);
  }
  const size_t point_at = mantissa.size() - mask.after;
  const std::string sign = expansion.negative ? "-" : "";
  const std::string whole = sign + mantissa.substr(0, point_at);
  const std::string fraction = mask.point ? "." + mantissa.substr(point_at) : "";
  return blanks(mask.before - static_cast<int>(whole.size())) + whole + fraction +
         exponent_text(power);
}

std::string fixed_mask(const MaskShape& mask, const DecimalNumber& expansion) {
  const DecimalNumber rounded = round_at(expansion, -mask.after, Ties::up);
  // The rounded magnitude as a whole number of 10^-F units, at least F + 1 digits.
  std::string units = rounded.digits + zeros(rounded.exponent + mask.after);
  // Keeps at least one digit before the split: .25 rounds to 3 tenths, "3" becomes "03", and the
  // parts are "0" and "3".
  units = zeros(mask.after + 1 - static_cast<int>(units.size())) + units;
  std::string whole = units.substr(0, units.size() - mask.after);
  const std::string fraction = mask.point ? "." + units.substr(whole.size()) : "";
  // An integer part 0 has no digits yet; the sign was decided before rounding.
  whole.erase(0, whole.find_first_not_of('0'));
  // Taken from the expansion, because a value rounded to zero has lost its sign: -0.01 in ####.#
  // must give "  -0.0".
  const std::string sign = expansion.negative ? "-" : "";
  if (whole.empty() && static_cast<int>(sign.size()) < mask.before) whole = "0";
  // The sign takes a position too. In ####.#, 99999992 is 4 positions short and only gets a "%",
  // while 1e8 is 5 short and turns to the exponent form, which rounds the expansion afresh.
  const int missing = static_cast<int>(sign.size() + whole.size()) - mask.before;
  if (missing <= 0) return blanks(-missing) + sign + whole + fraction;
  if (missing <= 4) return "%" + sign + whole + fraction;
  return "%" + exponent_mask(mask, expansion);
}

}  // namespace

// `bits` must be finite: a biased exponent of 255 would give e = 105, one past the end of the
// table of powers of two.
DecimalNumber exact_value(std::uint32_t bits) {
  const bool sign = (bits >> 31) != 0;
  const int biased = static_cast<int>((bits >> 23) & 0xff);
  const std::uint32_t fraction = bits & 0x7fffff;
  // Normal floats have an implicit leading bit; subnormals lack it and share the exponent -149.
  // For .5 the biased exponent is 126, so m = 2^23 and e = -24.
  const std::uint32_t m = biased == 0 ? fraction : fraction | 0x800000;
  const int e = biased == 0 ? -149 : biased - 150;
  // m x 2^e; for e < 0 that is m x 5^-e units of 10^e.
  if (e >= 0) return normalized(sign, decimal_digits(times(powers_of_two()[e], m)), 0);
  return normalized(sign, decimal_digits(times(powers_of_five()[-e], m)), e);
}

DecimalNumber sixteen_digit_expansion(const DecimalNumber& exact) {
  return round_significant(exact, 16, Ties::to_even);
}

std::string reference_free(const DecimalNumber& expansion) {
  return (expansion.negative ? "-" : " ") + free_body(expansion) + " ";
}

std::string reference_masked(std::string_view mask, const DecimalNumber& expansion) {
  const MaskShape shape = shape_of(mask);
  return shape.exponent ? exponent_mask(shape, expansion) : fixed_mask(shape, expansion);
}

bool is_finite_pattern(std::uint32_t bits) { return ((bits >> 23) & 0xff) != 0xff; }

// `bits` must be finite, since the production formats throw otherwise. One expansion serves all
// the reference texts, while production starts from the float itself each time.
int compare_formats(std::uint32_t bits, std::vector<FormatMismatch>& mismatches) {
  Real value;
  std::memcpy(&value, &bits, sizeof value);
  const DecimalNumber expansion = sixteen_digit_expansion(exact_value(bits));
  int count = 0;
  auto check = [&](std::string_view format, std::string production, std::string reference) {
    if (production == reference) return;
    mismatches.push_back({bits, std::string(format), std::move(production), std::move(reference)});
    ++count;
  };
  check("free", format_free(value), reference_free(expansion));
  for (const std::string_view mask : reference_masks) {
    check(mask, format_masked(mask, value), reference_masked(mask, expansion));
  }
  return count;
}

std::string describe(const FormatMismatch& mismatch) {
  static const char hex[] = "0123456789abcdef";
  std::string bits = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) bits += hex[(mismatch.bits >> shift) & 0xf];
  const DecimalNumber exact = exact_value(mismatch.bits);
  std::string value = exact.negative ? "-" : "";
  // Shows at most 21 significant digits, cut off rather than rounded; a value with a single digit
  // reads like "1.E+00".
  value += is_zero(exact) ? "0"
                          : exact.digits.substr(0, 1) + "." + exact.digits.substr(1, 20) +
                                exponent_text(leading_power(exact));
  return bits + " (" + value + ") " + mismatch.format + ": production \"" + mismatch.production +
         "\", reference \"" + mismatch.reference + "\"";
}
