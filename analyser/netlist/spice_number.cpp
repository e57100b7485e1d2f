#include "analyser/netlist/spice_number.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// Beyond this the value is out of any range anyway; the bound keeps the
// exponent's arithmetic from overflowing.
constexpr int exponent_limit = 10000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool starts_with_word(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower(text[i]) != word[i]) return false;
  }
  return true;
}

struct Scale {
  std::string_view word;
  int power;  // of ten
};

constexpr Scale scales[] = {{"meg", 6}, {"f", -15}, {"p", -12}, {"n", -9}, {"u", -6},
                            {"m", -3},  {"k", 3},   {"g", 9},   {"t", 12}};
constexpr double mil = 25.4e-6;

// Reads an exponent "e[+-]digits" at `text`; false, consuming nothing, when
// the e is not followed by digits (it is then a unit letter).
bool read_exponent(std::string_view text, std::size_t& at, int& exponent) {
  std::size_t i = at;
  if (i >= text.size() || lower(text[i]) != 'e') return false;
  ++i;
  int sign = 1;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) sign = text[i++] == '-' ? -1 : 1;
  if (i >= text.size() || !is_digit(text[i])) return false;
  int value = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    value = std::min(exponent_limit, value * 10 + (text[i] - '0'));
  }
  exponent += sign * value;
  at = i;
  return true;
}

// The micro sign in UTF-8 or in Latin-1; 0 when `text` does not start with it.
std::size_t micro_sign_length(std::string_view text) {
  if (text.starts_with("\xC2\xB5")) return 2;
  return text.starts_with("\xB5") ? 1 : 0;
}

}  // namespace

SpiceNumber read_spice_number(std::string_view text) {
  std::size_t i = 0;
  double sign = 1;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) sign = text[i++] == '-' ? -1 : 1;
  double mantissa = 0;
  int exponent = 0;
  int digits = 0;
  for (; i < text.size() && is_digit(text[i]); ++i, ++digits)
    mantissa = mantissa * 10 + (text[i] - '0');
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && is_digit(text[i]); ++i, ++digits) {
      mantissa = mantissa * 10 + (text[i] - '0');
      exponent = std::max(-exponent_limit, exponent - 1);
    }
  }
  if (digits == 0) return {};
  read_exponent(text, i, exponent);
  double factor = 1;
  const std::string_view rest = text.substr(i);
  if (starts_with_word(rest, "mil")) {
    factor = mil;
    i += 3;
  } else if (const std::size_t length = micro_sign_length(rest)) {
    exponent -= 6;
    i += length;
  } else {
    for (const Scale& scale : scales) {
      if (!starts_with_word(rest, scale.word)) continue;
      exponent += scale.power;
      i += scale.word.size();
      break;
    }
  }
  if (!std::all_of(text.begin() + i, text.end(), is_letter)) {
    return {NumberVerdict::unknown_suffix, 0};
  }
  return {NumberVerdict::number, sign * mantissa * std::pow(10.0, exponent) * factor};
}
