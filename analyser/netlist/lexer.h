// The text of a netlist as statements: each line with its continuation
// lines, comments left out, cut into tokens.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/command_line.h"

// What is wrong with a netlist, as "FILE:LINE: message", or "FILE: message"
// when no one line is at fault; it fails the run.
struct NetlistError : RunFailure {
  using RunFailure::RunFailure;
};

[[noreturn]] void fail(const std::string& file, int line, const std::string& message);
[[noreturn]] void fail(const std::string& file, const std::string& message);

std::string lower_case(std::string_view text);

// Parentheses and '=' are tokens of their own.
bool is_punctuation(char c);
bool is_ground(std::string_view key);

struct Token {
  std::string text;
  std::string key;  // lower case
  int line = 0;
  std::size_t offset = 0;       // of its first character in the card's text
  std::optional<double> value;  // an expression's value, once evaluated
};

// One statement.
struct Card {
  std::vector<Token> tokens;
  std::string text;  // its lines joined by blanks, comments left out
  int line = 0;
  int file = 0;  // index into the deck's file names
  // The instance path of an element of a subcircuit, "X1.X2.", and its
  // element name with it.
  std::string prefix;

  std::string name() const { return prefix + tokens[0].text; }
};

// The cards of one file: the statements up to .end (or the file's end),
// and apart from them the lines of its .control blocks.
struct FileCards {
  std::vector<Card> cards;
  std::vector<Card> control;
};

// Cuts `text` into cards, numbering lines from 1; the first line is a title
// when `title` is set. `file` is the index the cards carry, `name` the file
// name that messages give.
FileCards read_cards(std::string_view text, int file, const std::string& name, bool title);
