/*
 * Reads numbers with an engineering suffix and suggests plain spellings for some of them.
 * read_suffixed_number lets scan_number take the number and then looks up the whole remainder in
 * the suffix table. suffix_hint works apart from it, with a narrower scan of its own, since it has
 * to move the exponent of the text it was given. Both trim blanks first and compare in lower case.
 */
#include "console/suffixed_number.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "console/number_syntax.h"

namespace {

struct Suffix {
  std::string_view text;  // lower case
  int exponent;
};

// The micro sign is two bytes in UTF-8. None of k, meg, g and t begins another, so their order
// does not matter to the prefix test in suffix_hint.
constexpr Suffix suffixes[] = {{"f", -15}, {"p", -12}, {"n", -9}, {"u", -6}, {"\xC2\xB5", -6},
                               {"k", 3},   {"meg", 6}, {"g", 9},  {"t", 12}};

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = char(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

bool has_digit(std::string_view text) {
  for (const char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

const Suffix* suffix_named(std::string_view text) {
  for (const Suffix& suffix : suffixes) {
    if (suffix.text == text) return &suffix;
  }
  return nullptr;
}

// A sign and digits with at most one point, and no exponent: the only
// mantissas a hint can rewrite by moving its exponent.
bool simple_mantissa(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos) return all_digits(text);
  // The point may come first or last, so ".5" and "5." pass, while "1.2.3" fails on its second
  // point. A lone "." passes too, so the caller checks for a digit first.
  return (point == 0 || all_digits(text.substr(0, point))) &&
         (point + 1 == text.size() || all_digits(text.substr(point + 1)));
}

std::string hint_for(const std::string& mantissa, int exponent) {
  const double value = std::strtod(mantissa.c_str(), nullptr) * std::pow(10.0, exponent);
  char plain[32];
  std::snprintf(plain, sizeof plain, "%.9g", value);
  const std::string e_form = mantissa + "E" + std::to_string(exponent);
  // %.9g turns to an exponent from 1E9 up: 1k gives "1000" and both forms, but 2T gives "2e+12",
  // and then only the E form is offered.
  if (std::string_view(plain).find('e') != std::string_view::npos) return "(write " + e_form + ")";
  return "(write " + std::string(plain) + " or " + e_form + ")";
}

}  // namespace

SuffixedNumber read_suffixed_number(std::string_view text) {
  text = trimmed(text);
  SuffixedNumber number;
  std::size_t pos = 0;
  number.mantissa = scan_number(text, pos);
  // scan_number gives "0" when it finds no digits, so the text it passed over is checked instead;
  // this tells "k" from a real 0.
  if (!has_digit(text.substr(0, pos))) return number;
  number.value = std::strtod(number.mantissa.c_str(), nullptr);
  const std::string rest = lower(text.substr(pos));
  if (rest.empty()) {
    number.kind = SuffixKind::plain;
    return number;
  }
  if (rest == "m") {
    number.kind = SuffixKind::bare_m;
    return number;
  }
  const Suffix* suffix = suffix_named(rest);
  // The kind is still not_a_number here, as for "10kHz", although mantissa and value are already
  // filled in.
  if (suffix == nullptr) return number;
  number.kind = SuffixKind::suffixed;
  number.exponent = suffix->exponent;
  number.value *= std::pow(10.0, suffix->exponent);
  return number;
}

std::string suffix_hint(std::string_view text) {
  text = trimmed(text);
  std::size_t pos = 0;
  while (pos < text.size() && (std::isdigit(static_cast<unsigned char>(text[pos])) ||
                               text[pos] == '.' || text[pos] == '+' || text[pos] == '-')) {
    ++pos;
  }
  const std::string_view mantissa = text.substr(0, pos);
  if (!has_digit(mantissa) || !simple_mantissa(mantissa)) return "";
  const std::string rest = lower(text.substr(pos));
  for (const Suffix& suffix : suffixes) {
    // For "1m" the rest is shorter than "meg", so it gets no hint either.
    if (suffix.exponent < 0 || !rest.starts_with(suffix.text)) continue;
    const std::string_view tail = std::string_view(rest).substr(suffix.text.size());
    if (tail.empty()) return hint_for(std::string(mantissa), suffix.exponent);
    // A resistor code: the suffix stands where the point would.
    if (all_digits(tail) && mantissa.find('.') == std::string_view::npos) {
      // "4k7" has mantissa 4 and tail 7, which makes 4.7 with exponent 3.
      return hint_for(std::string(mantissa) + "." + std::string(tail), suffix.exponent);
    }
  }
  return "";
}
