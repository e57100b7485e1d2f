/*
 * Scans a number out of a text, copies it in a form strtod can read and leaves the caller's
 * position behind it. The helper predicates check the bounds themselves, so a position at the end
 * of the text simply answers no. The copy differs from the source only in the exponent.
 */
#include "console/number_syntax.h"

#include <cctype>

namespace {

bool is_digit(std::string_view text, std::size_t pos) {
  // The cast matters: isdigit is undefined for negative values, which a plain char can hold.
  return pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]));
}

std::size_t skip_digits(std::string_view text, std::size_t pos) {
  while (is_digit(text, pos)) ++pos;
  return pos;
}

bool is_sign(std::string_view text, std::size_t pos) {
  return pos < text.size() && (text[pos] == '+' || text[pos] == '-');
}

bool is_exponent_letter(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return false;
  const char c = text[pos];
  return c == 'E' || c == 'e' || c == 'D' || c == 'd';
}

}  // namespace

std::string scan_number(std::string_view text, std::size_t& pos) {
  std::size_t end = pos;
  if (is_sign(text, end)) ++end;
  const std::size_t mantissa = end;
  end = skip_digits(text, end);
  bool digits = end > mantissa;
  if (end < text.size() && text[end] == '.') {
    const std::size_t fraction = end + 1;
    end = skip_digits(text, fraction);
    digits = digits || end > fraction;
  }
  std::string number(text.substr(pos, end - pos));
  if (digits && is_exponent_letter(text, end)) {
    std::size_t exponent = end + 1;
    if (is_sign(text, exponent)) ++exponent;
    const std::size_t exponent_end = skip_digits(text, exponent);
    // strtod knows no D exponent, so the letter is rewritten: "1d2" gives "1E2".
    number += 'E';
    number += text.substr(end + 1, exponent_end - end - 1);
    end = exponent_end;
  }
  // The position moves even without digits: "-" is passed over and gives "0".
  pos = end;
  if (!digits) return "0";
  // An exponent letter with no digits behind it counts as exponent 0.
  if (!is_digit(number, number.size() - 1) && number.back() != '.') number += '0';
  return number;
}
