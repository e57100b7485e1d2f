/*
 * Turns numbers into the shortest exact text and joins fields into table lines, quoting just those
 * fields whose content would otherwise split the line.
 */
#include "plot/csv.h"

#include <charconv>
#include <cmath>

namespace {

template <typename Number>
std::string shortest(Number value) {
  if (!std::isfinite(value)) return "";
  // The longest result for a double takes 24 characters, as in -2.2250738585072014e-308, so 32
  // leave room.
  char text[32];
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string quoted(const std::string& field) {
  std::string text = "\"";
  for (const char c : field) {
    if (c == '"') text += '"';
    text += c;
  }
  return text + '"';
}

}  // namespace

std::string csv_field(float value) { return shortest(value); }
std::string csv_field(double value) { return shortest(value); }

std::string csv_line(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    const bool needs_quotes = fields[i].find_first_of(",\"\r\n") != std::string::npos;
    line += needs_quotes ? quoted(fields[i]) : fields[i];
  }
  return line + '\n';
}
