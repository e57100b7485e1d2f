// The floating-point std::to_chars that the C++ library of Debian's
// emscripten (libc++ 13) still lacks, for the page's build only: every
// source file of that build includes it first. The shortest form is the
// fewest significant digits that read back as the same value, written
// fixed or scientific, whichever is shorter (fixed on a tie; a whole number
// in fixed form exactly); with a precision, printf's own correctly rounded
// digits.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>

namespace charconv_compat {

inline std::to_chars_result copied(char* first, char* last, const std::string& text) {
  if (text.size() > std::size_t(last - first)) return {last, std::errc::value_too_large};
  std::memcpy(first, text.data(), text.size());
  return {first + text.size(), std::errc{}};
}

template <typename T>
T read_back(const char* text) {
  if constexpr (sizeof(T) == sizeof(float)) {
    return std::strtof(text, nullptr);
  } else {
    return std::strtod(text, nullptr);
  }
}

// `digits` (the first before the point) times 10^exponent, as text.
inline std::string scientific_text(const std::string& digits, int exponent) {
  std::string text = digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(exponent);
  return text;
}

// The digits of `value` (> 0) rounded to `precision` + 1 significant ones,
// and the power of ten of the first: value = d.ddd x 10^exponent.
inline void rounded_digits(double value, int precision, std::string& digits, int& exponent) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*e", precision, value);
  const char* e = std::strchr(text, 'e');
  exponent = std::atoi(e + 1);
  digits.clear();
  for (const char* c = text; c != e; ++c) {
    if (*c != '.') digits += *c;
  }
}

template <typename T>
bool reads_back(const std::string& digits, int exponent, T value) {
  return read_back<T>(scientific_text(digits, exponent).c_str()) == value;
}

// The shortest digits that read back as `value` (> 0), and the power of ten
// of the first. Rounded digits that read back still do with one more digit,
// so the fewest are found by bisection; at a power of two, where the
// rounding interval is lopsided, a neighbour of the rounded digits one
// shorter can read back too.
template <typename T>
void shortest_digits(T value, std::string& digits, int& exponent) {
  int low = 0;  // precisions: the rounded digits of `high` read back
  int high = sizeof(T) == sizeof(float) ? 8 : 16;
  while (low < high) {
    const int middle = (low + high) / 2;
    rounded_digits(double(value), middle, digits, exponent);
    if (reads_back(digits, exponent, value)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  rounded_digits(double(value), high, digits, exponent);
  if (high > 0) {
    std::string shorter;
    int shorter_exponent = 0;
    rounded_digits(double(value), high - 1, shorter, shorter_exponent);
    const unsigned long long nearest = std::strtoull(shorter.c_str(), nullptr, 10);
    for (const unsigned long long neighbour : {nearest - 1, nearest + 1}) {
      const std::string candidate = std::to_string(neighbour);
      if (candidate.size() != shorter.size()) continue;
      if (!reads_back(candidate, shorter_exponent, value)) continue;
      digits = candidate;
      exponent = shorter_exponent;
      break;
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

template <typename T>
std::string shortest_text(T value) {
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  const std::string sign = value < 0 ? "-" : "";
  std::string digits;
  int exponent = 0;
  shortest_digits(value < 0 ? -value : value, digits, exponent);
  const int n = int(digits.size());

  std::string fixed;
  if (exponent < 0) {
    fixed = "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
  } else if (n <= exponent + 1) {
    char whole[400];  // an integer in fixed form is written exactly
    std::snprintf(whole, sizeof whole, "%.0f", value < 0 ? -double(value) : double(value));
    fixed = whole;
  } else {
    fixed = digits.substr(0, std::size_t(exponent + 1)) + "." +
            digits.substr(std::size_t(exponent + 1));
  }
  std::string scientific = digits.substr(0, 1);
  if (n > 1) scientific += "." + digits.substr(1);
  char power[16];
  std::snprintf(power, sizeof power, "e%c%02d", exponent < 0 ? '-' : '+',
                exponent < 0 ? -exponent : exponent);
  scientific += power;
  return sign + (fixed.size() <= scientific.size() ? fixed : scientific);
}

// `value` with `precision` decimals (at most 19), rounded half to even from
// its exact binary value as printf does, without printf: the C library's
// printf works in a software long double here and is slow. Nothing when
// `value` is too large for the integer arithmetic or not finite.
inline std::optional<std::string> fixed_text(double value, int precision) {
  if (!std::isfinite(value) || precision < 0 || precision > 19) return std::nullopt;
  int exponent = 0;
  const double fraction = std::frexp(std::abs(value), &exponent);
  // |value| = mantissa 2^(exponent - 53), the mantissa a whole number.
  const auto mantissa = static_cast<unsigned long long>(std::ldexp(fraction, 53));
  exponent -= 53;
  if (exponent > 0) return std::nullopt;
  unsigned __int128 scaled = mantissa;
  for (int i = 0; i < precision; ++i) scaled *= 10;
  unsigned __int128 whole = 0;
  const int shift = -exponent;
  if (shift < 120) {
    whole = scaled >> shift;
    const unsigned __int128 rest = scaled - (whole << shift);
    const unsigned __int128 half =
        shift == 0 ? 0 : static_cast<unsigned __int128>(1) << (shift - 1);
    if (shift > 0 && (rest > half || (rest == half && (whole & 1) != 0))) ++whole;
  }
  if (whole >> 64 != 0) return std::nullopt;
  auto digits = static_cast<unsigned long long>(whole);
  char text[64];  // written from its end: the digits, the point, a sign
  char* start = text + sizeof text;
  for (int place = 0; digits != 0 || place <= precision; ++place) {
    if (place == precision && precision > 0) *--start = '.';
    *--start = char('0' + int(digits % 10));
    digits /= 10;
  }
  if (std::signbit(value)) *--start = '-';
  return std::string(start, text + sizeof text);
}

}  // namespace charconv_compat

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000

namespace std {

inline to_chars_result to_chars(char* first, char* last, double value) {
  return charconv_compat::copied(first, last, charconv_compat::shortest_text(value));
}

inline to_chars_result to_chars(char* first, char* last, float value) {
  return charconv_compat::copied(first, last, charconv_compat::shortest_text(value));
}

inline to_chars_result to_chars(char* first, char* last, double value, chars_format format,
                                int precision) {
  if (format == chars_format::fixed) {
    if (const std::optional<std::string> text = charconv_compat::fixed_text(value, precision)) {
      return charconv_compat::copied(first, last, *text);
    }
  }
  char text[400];
  const char* conversion = format == chars_format::fixed ? "%.*f" : "%.*e";
  std::snprintf(text, sizeof text, conversion, precision, value);
  return charconv_compat::copied(first, last, text);
}

}  // namespace std

#endif
