// Reading items from a text file: fields separated by commas or line ends.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "console/console.h"
#include "console/number_syntax.h"
#include "console/suffixed_number.h"

namespace {

constexpr int end_of_file = std::char_traits<char>::eof();

int peek(const TextFile& file) {
  if (file.at >= file.text.size()) return end_of_file;
  // Goes through unsigned char, so a byte 0xFF does not compare equal to the end of the file.
  return std::char_traits<char>::to_int_type(file.text[file.at]);
}

// The next character, taken; the end of the file stays there.
int get(TextFile& file) {
  const int c = peek(file);
  if (c != end_of_file) ++file.at;
  return c;
}

bool at_line_end(int c) { return c == '\r' || c == '\n'; }

void skip_blanks(TextFile& file) {
  while (peek(file) == ' ' || peek(file) == '\t') get(file);
}

// CR LF, CR alone or LF alone.
void consume_line_end(TextFile& file) {
  // CR LF counts as one line end. Were the LF left behind, it would read as an empty item and
  // count a second line.
  if (get(file) == '\r' && peek(file) == '\n') get(file);
  ++file.line;
}

// Takes one separator at most, with the blanks before it. In "1,,2" the second comma stays and
// makes the next item empty. Blanks alone also separate: in "1 2" nothing more is taken and the
// next item starts at the 2.
void consume_separator(TextFile& file) {
  skip_blanks(file);
  if (peek(file) == ',') {
    get(file);
    return;
  }
  if (at_line_end(peek(file))) consume_line_end(file);
}

// The character that stops the text is left unread for the caller.
std::string take_until(TextFile& file, bool (*stop)(int)) {
  std::string text;
  while (peek(file) != end_of_file && !stop(peek(file))) text += static_cast<char>(get(file));
  return text;
}

bool ends_number(int c) { return c == ' ' || c == '\t' || c == ',' || at_line_end(c); }
bool ends_unquoted(int c) { return c == ',' || at_line_end(c); }
bool ends_quoted(int c) { return c == '"' || at_line_end(c); }

std::string read_quoted(TextFile& file) {
  get(file);
  std::string text = take_until(file, ends_quoted);
  // The closing quote may be missing: the text then ends at the line end, which the separator step
  // takes as usual.
  if (peek(file) == '"') get(file);
  consume_separator(file);
  return text;
}

// A field read as the number it begins with would be a value the file does
// not say: 1k read as 1.
[[noreturn]] void refuse_number(const std::string& field) {
  const std::string hint = suffix_hint(field);
  error_stop(Fault::not_a_number,
             "'" + field + "' is not a number" + (hint.empty() ? "" : " " + hint));
}

Value read_item(TextFile& file, ItemKind kind) {
  skip_blanks(file);
  // Set after the blanks but before the test for the end, so a stop for running out of input also
  // has its line.
  file.item_line = file.line;
  if (peek(file) == end_of_file) error_stop(Fault::input_past_end);
  Value value;
  value.kind = kind;
  if (kind == ItemKind::text && peek(file) == '"') {
    value.text = read_quoted(file);
    return value;
  }
  if (kind == ItemKind::text) {
    value.text = take_until(file, ends_unquoted);  // trailing blanks kept
    consume_separator(file);
    return value;
  }
  // A blank ends a number but not an unquoted text, so "R 2" is one text while "1 2" is two
  // numbers.
  const std::string field = take_until(file, ends_number);
  consume_separator(file);
  std::size_t pos = 0;
  const std::string number = scan_number(field, pos);
  // The scan must use up the whole field. For "1k" it stops short and the field is refused; an
  // empty field passes, with nothing to scan, and gives 0.
  if (pos != field.size()) refuse_number(field);
  if (kind == ItemKind::real) {
    value.real = std::strtof(number.c_str(), nullptr);
    // strtof gives infinity beyond the 32-bit range, as for 1E40.
    if (std::isinf(value.real)) error_stop(Fault::overflow);
    return value;
  }
  value.integer = stored_integer(std::strtod(number.c_str(), nullptr));
  return value;
}

}  // namespace

namespace {

std::string cause_of(int error) { return error != 0 ? std::strerror(error) : "cannot be read"; }

// Reads `in` to its end or one byte past the limit.
void read_all(std::istream& in, InputFile& file) {
  char buffer[1 << 16];
  // The last, short read sets the stream's fail state and ends the loop, but its bytes are counted
  // by gcount and kept. The limit is tested after each chunk.
  while (in && !file.too_large) {
    in.read(buffer, sizeof buffer);
    file.text.append(buffer, std::size_t(in.gcount()));
    file.too_large = file.text.size() > max_input_bytes;
  }
  if (file.too_large) {
    file.text.clear();
    file.cause = fault_message(Fault::file_too_large);
  } else if (in.bad()) {
    file.cause = cause_of(errno);
  }
}

InputFile read_named(const std::string& path) {
  namespace fs = std::filesystem;
  InputFile file;
  std::error_code error;
  // Tested first because a stream may open a directory and fail only when read. The error_code
  // form keeps the test from throwing.
  if (fs::is_directory(path, error)) {
    file.cause = "Is a directory";
    return file;
  }
  // Cleared so that an earlier call's error is not taken for this one's cause.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    file.missing = errno == ENOENT || errno == ENOTDIR;
    file.cause = cause_of(errno);
    return file;
  }
  read_all(in, file);
  return file;
}

std::unique_ptr<TextFile> text_of(const InputFile& file) {
  // The order matters: a file that is too large or missing has a cause set too, and would
  // otherwise stop with the general case below.
  if (file.too_large) error_stop(Fault::file_too_large);
  if (file.missing) error_stop(Fault::file_not_found);
  if (!file.cause.empty()) error_stop(Fault::file_not_found, file.cause);
  return text_in_memory(file.text);
}

}  // namespace

InputFile read_input(const std::string& path) {
  // Only here does "-" mean standard input; open_for_reading takes it as a file name.
  if (path != "-") return read_named(path);
  InputFile file;
  read_all(std::cin, file);
  return file;
}

std::unique_ptr<TextFile> open_for_reading(const std::string& path) {
  return text_of(read_named(path));
}

std::unique_ptr<TextFile> open_operand(const std::string& path) {
  return text_of(read_input(path));
}

std::unique_ptr<TextFile> text_in_memory(std::string content) {
  return std::make_unique<TextFile>(TextFile{std::move(content)});
}

std::vector<Value> read_values(TextFile& file, std::initializer_list<ItemKind> kinds) {
  std::vector<Value> values;
  // Items are read in the order of the kinds. A stop partway loses the values so far and leaves
  // the file advanced.
  for (const ItemKind kind : kinds) values.push_back(read_item(file, kind));
  return values;
}

Real read_real(TextFile& file) { return read_item(file, ItemKind::real).real; }

std::string read_text(TextFile& file) { return read_item(file, ItemKind::text).text; }
