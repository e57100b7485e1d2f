// Questions: the prompt, one typed line, and the values read from it.
#include <cmath>
#include <cstdlib>
#include <istream>
#include <ostream>

#include "console/console.h"
#include "console/device_output.h"
#include "console/number_syntax.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Moves `pos` past blanks and tabs, and past line feeds too when `line_feeds` is set, stopping at
// the end of the line at the latest.
void skip_blanks(std::string_view line, std::size_t& pos, bool line_feeds) {
  while (pos < line.size() && (is_blank(line[pos]) || (line_feeds && line[pos] == '\n'))) ++pos;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// A quoted text keeps its commas and outer blanks, and a missing closing quote means it runs to
// the end of the line. An unquoted one runs to the next comma and is trimmed. `pos` ends after the
// closing quote or on the comma, which is left for parse_answer to check.
std::string text_field(std::string_view line, std::size_t& pos) {
  if (pos < line.size() && line[pos] == '"') {
    const auto close = line.find('"', pos + 1);
    const auto end = close == std::string_view::npos ? line.size() : close;
    std::string text(line.substr(pos + 1, end - pos - 1));
    pos = close == std::string_view::npos ? end : close + 1;
    return text;
  }
  const auto comma = line.find(',', pos);
  const auto end = comma == std::string_view::npos ? line.size() : comma;
  std::string text = trimmed(line.substr(pos, end - pos));
  pos = end;
  return text;
}

// Reads one field of `kind`; false when its number is beyond its range.
bool read_field(std::string_view line, std::size_t& pos, ItemKind kind, Value& value) {
  value.kind = kind;
  if (kind == ItemKind::text) {
    value.text = text_field(line, pos);
    return true;
  }
  const std::string number = scan_number(line, pos);
  if (kind == ItemKind::real) {
    // strtof gives an infinity beyond the float range, as for 1E39, while 1e-50 becomes 0 and is
    // accepted.
    value.real = std::strtof(number.c_str(), nullptr);
    return !std::isinf(value.real);
  }
  // Rounding comes before the range test, halves going to the even neighbour: 2.5 gives 2, but
  // 32767.5 gives 32768 and is out of range.
  const double whole = std::nearbyint(std::strtod(number.c_str(), nullptr));
  if (!(whole >= -32768.0 && whole <= 32767.0)) return false;
  value.integer = static_cast<Integer>(whole);
  return true;
}

std::string read_answer_line(Console& console) {
  // The prompt has no line end, so it is flushed before the program blocks on the keyboard.
  flush_screen(console);
  std::string line;
  // An empty line is a valid answer, and so is a last line without a line end; the fault comes
  // only when nothing could be read.
  if (!std::getline(*console.keyboard, line) && line.empty()) error_stop(Fault::input_past_end);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (console.echo_answers) {
    put_chars(console, Device::screen, line);
    end_line(console, Device::screen);
  } else {
    console.screen_column = 1;  // the terminal's own echo ended the line
  }
  return line;
}

void refuse(Console& console, AnswerVerdict verdict) {
  if (verdict == AnswerVerdict::overflow) {
    // After an echoed answer the column is already 1, so "Overflow" follows directly on the next
    // line. The line end further down then leaves one empty line before "Redo from start".
    if (console.screen_column != 1) end_line(console, Device::screen);
    put_chars(console, Device::screen, "Overflow");
    end_line(console, Device::screen);
  }
  end_line(console, Device::screen);
  put_chars(console, Device::screen, "Redo from start");
  end_line(console, Device::screen);
}

}  // namespace

// Reads one field for each kind from left to right and returns at the first problem, so with an
// integer and a real, 99999,x is an overflow but x,99999 is a refusal. The values move into the
// answer only once the whole line has passed. With no kinds, any line is accepted.
ParsedAnswer parse_answer(std::string_view line, std::span<const ItemKind> kinds) {
  ParsedAnswer answer;
  std::vector<Value> values(kinds.size());
  std::size_t pos = 0;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    skip_blanks(line, pos, true);
    if (!read_field(line, pos, kinds[i], values[i])) {
      answer.verdict = AnswerVerdict::overflow;
      return answer;
    }
    skip_blanks(line, pos, false);
    const bool last = i + 1 == kinds.size();
    // A comma must follow each field but the last, which must reach the end of the line. For two
    // reals, 1,2,3 fails at the second comma and 5 at the missing one, while 5, passes with an
    // empty second field.
    if (last ? pos != line.size() : pos >= line.size() || line[pos] != ',') return answer;
    // Steps over the comma; after the last field it moves past the end, where `pos` is no longer
    // used.
    ++pos;
  }
  answer.verdict = AnswerVerdict::accepted;
  answer.values = std::move(values);
  return answer;
}

namespace {

// The question is asked until its whole line is accepted; nothing is
// assigned from a refused line.
std::vector<Value> ask_for(Console& console, std::string_view prompt,
                           std::span<const ItemKind> kinds) {
  for (;;) {
    put_chars(console, Device::screen, prompt);
    put_chars(console, Device::screen, "? ");
    ParsedAnswer answer = parse_answer(read_answer_line(console), kinds);
    // The move is explicit because a returned member of a local object would otherwise be copied.
    if (answer.verdict == AnswerVerdict::accepted) return std::move(answer.values);
    refuse(console, answer.verdict);
  }
}

}  // namespace

std::vector<Value> ask(Console& console, std::string_view prompt,
                       std::initializer_list<ItemKind> kinds) {
  return ask_for(console, prompt, std::span<const ItemKind>(kinds.begin(), kinds.size()));
}

Real ask_real(Console& console, std::string_view prompt) {
  // An accepted answer holds one value for each kind, so element 0 exists.
  return ask(console, prompt, {ItemKind::real})[0].real;
}

Integer ask_integer(Console& console, std::string_view prompt) {
  return ask(console, prompt, {ItemKind::integer})[0].integer;
}

std::string ask_text(Console& console, std::string_view prompt) {
  return ask(console, prompt, {ItemKind::text})[0].text;
}

// `count` must not be negative, since it becomes the size of a vector.
std::vector<Real> ask_reals(Console& console, std::string_view prompt, int count) {
  const std::vector<ItemKind> wanted(count, ItemKind::real);
  std::vector<Real> reals;
  for (const Value& value : ask_for(console, prompt, wanted)) reals.push_back(value.real);
  return reals;
}
