// The console: every question, every screen and printer line, number
// formatting and text-file reading of both programs goes through here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <istream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/arithmetic.h"
#include "console/error_stop.h"

using Integer = std::int16_t;

enum class Device { screen, printer };

// What follows an output item.
enum class Separator { zone, none, line_end };

enum class ItemKind { integer, real, text };

// One value read from an answer line or a text file; only the member of
// its kind is meaningful.
struct Value {
  ItemKind kind = ItemKind::real;
  Integer integer = 0;
  Real real = 0;
  std::string text;
};

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Everything the console knows about its two devices and the keyboard.
// Programs get one of these from `system_console()`; tests build their own
// with string streams.
struct Console {
  std::istream* keyboard = nullptr;
  std::ostream* screen = nullptr;
  // When the keyboard is not a terminal nobody sees the typing, so each
  // answer line is written to the screen as a terminal would have echoed it.
  bool echo_answers = false;
  // A terminal is cleared with ANSI codes; a file or pipe gets a form feed.
  bool screen_is_terminal = false;
  int screen_column = 1;

  std::string printer_path = "LPT1.PRN";
  std::unique_ptr<std::FILE, CloseFile> printer;  // opened on first use
  int printer_column = 1;

  std::string fixed_date;  // mm-dd-yyyy; empty: ask the operating system

  // A screen that can no longer be written ends the run with one line here,
  // "PROGRAM: cause"; none when null.
  std::ostream* errors = nullptr;
  std::string program_name;
};

// The console of a real run: standard input and output, the printer named by
// the LPT1 environment variable (LPT1.PRN in the working directory if unset),
// standard error under the name the program was started by. A closed pipe
// on standard output then fails the write instead of killing the program,
// which ends it by `end_for_closed_pipe` once no file is half-written.
Console system_console();

// Standard output's reader has gone: the program ends at once and without a
// word, killed by SIGPIPE as a program that never ignored it would be (exit
// status 141 in the shell).
[[noreturn]] void end_for_closed_pipe();

// Runs a whole program on `console`: 0 when it ends normally, 1 after an
// error stop, whose message it shows on a line of its own. A screen write
// that fails ends the run at once with status 1 and its cause on `errors`.
int run_program(Console& console, const std::function<void(Console&)>& program);

// Ends the program normally from anywhere inside `run_program`.
[[noreturn]] void end_program();

// --- output -------------------------------------------------------------

constexpr int line_width = 80;
constexpr int zone_width = 14;

void clear_screen(Console& console);
void put_item(Console& console, Device device, std::string_view text,
              Separator separator = Separator::none);
void put_item(Console& console, Device device, Real value, Separator separator = Separator::none);
void put_item(Console& console, Device device, Integer value,
              Separator separator = Separator::none);
// A plain int would silently pick one of the two numeric forms.
void put_item(Console&, Device, int, Separator = Separator::none) = delete;
void put_item(Console&, Device, double, Separator = Separator::none) = delete;
void put_masked(Console& console, Device device, std::string_view mask, Real value,
                Separator separator = Separator::none);
void tab_to(Console& console, Device device, int column);
void end_line(Console& console, Device device);

// The one-character text of a character code 0 to 255.
std::string character(int code);

// --- number formats -----------------------------------------------------

std::string format_free(Real value);
std::string format_free(Integer value);
// Masks of # positions, an optional point with more # positions, and an
// optional exponent part "^^^^".
std::string format_masked(std::string_view mask, Real value);

// --- questions ----------------------------------------------------------

std::vector<Value> ask(Console& console, std::string_view prompt,
                       std::initializer_list<ItemKind> kinds);
Real ask_real(Console& console, std::string_view prompt);
Integer ask_integer(Console& console, std::string_view prompt);
std::string ask_text(Console& console, std::string_view prompt);
// `count` reals on one line.
std::vector<Real> ask_reals(Console& console, std::string_view prompt, int count);

enum class AnswerVerdict { accepted, refused, overflow };

struct ParsedAnswer {
  AnswerVerdict verdict = AnswerVerdict::refused;
  std::vector<Value> values;  // filled only when accepted
};

// How `ask` reads one typed line; exposed for tests and fuzzing.
ParsedAnswer parse_answer(std::string_view line, std::span<const ItemKind> kinds);

// --- text files ---------------------------------------------------------

struct TextFile {
  std::string text;
  std::size_t at = 0;  // the next character to read
  int line = 1;        // the line the reader stands on
  int item_line = 1;   // the line the last item read (or tried) starts on
};

// The most an input file (a datafile, a netlist) may hold, so that a device
// such as /dev/zero is refused instead of read until memory runs out.
// The fault's message, "File too large (the limit is 64 MB)", names it.
constexpr std::size_t max_input_bytes = std::size_t(64) << 20;

// The whole of an input file, or why it could not be read: `cause` is empty
// on success. Pipes, FIFOs and devices are read as files are.
struct InputFile {
  std::string text;
  std::string cause;
  bool missing = false;  // no file of that name
  bool too_large = false;
};

// Reads the file at `path`, or standard input when `path` is "-" (an operand
// of the command line).
InputFile read_input(const std::string& path);

// Opens a text file by its exact name; "File not found" when there is none,
// the cause ("Is a directory", "Permission denied") when it cannot be read,
// and "File too large" beyond max_input_bytes: each an error stop.
std::unique_ptr<TextFile> open_for_reading(const std::string& path);
// The same for an operand of the command line, where "-" is standard input.
std::unique_ptr<TextFile> open_operand(const std::string& path);
// The same reader over text held in memory, for tests and fuzzing.
std::unique_ptr<TextFile> text_in_memory(std::string content);
std::vector<Value> read_values(TextFile& file, std::initializer_list<ItemKind> kinds);
Real read_real(TextFile& file);
std::string read_text(TextFile& file);

// --- date ---------------------------------------------------------------

// mm-dd-yyyy, for example 12-31-1989.
std::string today(const Console& console);
