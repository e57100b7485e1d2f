/*
 * Cuts netlist text into cards of tokens. read_cards walks the physical lines, drops comments, and
 * either starts a card or, on a leading +, adds to the last one; add_text joins the text and
 * add_tokens cuts the new part. Lines between .control and .endc go to a list of their own, with
 * the same rules for comments and continuation.
 */
#include "analyser/netlist/lexer.h"

#include <algorithm>
#include <cctype>

namespace {

bool is_blank(char c) { return static_cast<unsigned char>(c) <= ' ' || c == ','; }

// The line without its comment: from a ';', or from a '$' followed by a
// blank or the line end.
std::string_view without_comment(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ';') return line.substr(0, i);
    // A $ inside a word stays, as in n$1.
    if (line[i] == '$' && (i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == '\t')) {
      return line.substr(0, i);
    }
  }
  return line;
}

// The end of the expression that starts at `i` with '{' or a quote: past
// its closing brace (braces nest) or quote, or the text's end.
std::size_t expression_end(std::string_view text, std::size_t i) {
  if (text[i] == '\'') {
    const std::size_t close = text.find('\'', i + 1);
    return close == std::string_view::npos ? text.size() : close + 1;
  }
  int depth = 0;
  for (; i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    // For {a+{b}} the depth runs 1, 2, 1, 0, so the token ends after the second closing brace.
    if (text[i] == '}' && --depth == 0) return i + 1;
  }
  return text.size();
}

// Blanks and commas separate tokens; parentheses and '=' are tokens of
// their own; an expression in braces or quotes is one token, whatever it
// holds, and so is a word with one inside (name={...}).
void add_tokens(const std::string& text, std::size_t from, int line, std::vector<Token>& tokens) {
  std::size_t i = from;
  while (i < text.size()) {
    if (is_blank(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    if (text[i] == '{' || text[i] == '\'') {
      end = expression_end(text, i);
    } else if (!is_punctuation(text[i])) {
      while (end < text.size() && !is_blank(text[end]) && !is_punctuation(text[end])) {
        // A word ends before a brace or quote, so w{a b} gives the tokens w and {a b}.
        if (text[end] == '{' || text[end] == '\'') break;
        ++end;
      }
    }
    const std::string_view word = std::string_view(text).substr(i, end - i);
    tokens.push_back({std::string(word), lower_case(word), line, i, std::nullopt});
    i = end;
  }
}

std::string_view trimmed_start(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && static_cast<unsigned char>(line[i]) <= ' ') ++i;
  return line.substr(i);
}

bool only_blanks(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

void add_text(Card& card, std::string_view text, int line) {
  if (!card.text.empty()) card.text += ' ';
  // Cutting starts at the added text, so earlier tokens keep their own line numbers and are not
  // cut twice, while offsets count from the start of the joined text.
  const std::size_t from = card.text.size();
  card.text += text;
  add_tokens(card.text, from, line, card.tokens);
}

}  // namespace

void fail(const std::string& file, int line, const std::string& message) {
  throw NetlistError(file + ":" + std::to_string(line) + ": " + message);
}

void fail(const std::string& file, const std::string& message) {
  throw NetlistError(file + ": " + message);
}

std::string lower_case(std::string_view text) {
  std::string key(text);
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

bool is_punctuation(char c) { return c == '(' || c == ')' || c == '='; }

// Expects a lower-case key; GND would not match.
bool is_ground(std::string_view key) { return key == "0" || key == "gnd"; }

FileCards read_cards(std::string_view text, int file, const std::string& name, bool title) {
  if (title && only_blanks(text)) fail(name, "empty netlist");
  FileCards result;
  bool in_control = false;
  int line = 0;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view physical = text.substr(at, end - at);
    // On a last line without a newline this gives size + 1, which ends the loop.
    at = end + 1;
    // The count goes up before any continue, so skipped lines are numbered too.
    if (++line == 1 && title) continue;
    if (!physical.empty() && physical.back() == '\r') physical.remove_suffix(1);
    const std::string_view start = trimmed_start(physical);
    // Blank and comment lines leave the last card open, so a + line after them still continues it.
    if (start.empty() || start[0] == '*') continue;
    const bool continuation = start[0] == '+';
    const std::string_view content = without_comment(continuation ? start.substr(1) : start);
    std::vector<Card>& cards = in_control ? result.control : result.cards;
    if (continuation) {
      if (cards.empty()) fail(name, line, "continuation line with no line to continue");
      add_text(cards.back(), content, line);
      continue;
    }
    Card card;
    card.line = line;
    card.file = file;
    add_text(card, content, line);
    // A line of commas or of a comment alone gives no card, so every card returned has a first
    // token, which Card::name reads without checking.
    if (card.tokens.empty()) continue;
    const std::string& key = card.tokens[0].key;
    if (in_control) {
      if (key == ".endc") {
        in_control = false;
      } else {
        cards.push_back(std::move(card));
      }
      continue;
    }
    // Looked for outside .control blocks only; inside one, .end is kept like other lines.
    if (key == ".end") break;
    if (key == ".control") {
      in_control = true;
      continue;
    }
    cards.push_back(std::move(card));
  }
  return result;
}
