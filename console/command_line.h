// The command line of both programs, GNU style: long options from a table
// (through getopt_long), --help and --version, and one way out for usage
// errors and failed runs.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/arithmetic.h"

// One row of a program's option table. An option with an `argument` name
// takes a value (`--start HZ` or `--start=HZ`); one without is a switch.
struct Option {
  std::string_view name;      // without the leading dashes
  char short_name = 0;        // 0: long form only
  std::string_view argument;  // shown in the help text; empty for a switch
  std::string_view help;      // one line of help text
};

// What --help and --version print, and the table the parser reads.
struct ProgramInfo {
  std::string_view name;     // "circuit-analyser"
  std::string_view version;  // from the build
  std::string_view usage;    // after the name on the "Usage:" line
  std::string_view summary;  // a paragraph after the usage line
  std::span<const Option> options;
  std::string_view epilogue;  // free text after the option list
};

struct GivenOption {
  std::string name;
  std::string value;  // empty for a switch
};

// The options in the order given, then the operands.
struct CommandLine {
  std::vector<GivenOption> options;
  std::vector<std::string> operands;

  bool has(std::string_view name) const;
  // The value of the last occurrence; nullptr when the option is absent.
  const std::string* last(std::string_view name) const;
  // Every value of a repeatable option, in order.
  std::vector<std::string> all(std::string_view name) const;
  bool empty() const { return options.empty() && operands.empty(); }
};

// Thrown by a program's run to end it as a usage error (exit status 2):
// "PROGRAM: message" and the --help hint on standard error.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Thrown to end a run that failed (exit status 1): "PROGRAM: message" on
// standard error. The message names the file (and line) at fault, if any.
struct RunFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses argv against the table and runs `run` with the result. --help and
// --version print to standard output and exit 0, whatever else is on the
// line; an unknown option or a missing value is a usage error, and nothing
// else is written. Returns the exit status: `run`'s own, 1 for a
// RunFailure or any other exception (std::bad_alloc, std::system_error),
// each reported in one line, 2 for a usage error, and 1 when standard output
// could not be written (checked, and reported, after a run that succeeded);
// a pipe whose reader has gone ends the program quietly instead, as SIGPIPE
// would.
int run_command_line(const ProgramInfo& info, int argc, char** argv,
                     int (*run)(const CommandLine&));

// Flushes standard output: 0 when everything written to it reached it;
// otherwise 1 after saying why on standard error, and a reader that has
// gone ends the program there.
int output_status(const ProgramInfo& info);

// The parse alone, for tests and fuzzing: throws UsageError.
CommandLine parse_command_line(const ProgramInfo& info, std::span<const std::string> arguments);

std::string help_text(const ProgramInfo& info);

// An option's value read as an answer typed at the dialogue reads it; a
// value that does not read as one number is a usage error naming the option.
Real option_real(std::string_view option, const std::string& value);
// A comma-separated list of such numbers (`--pole -0.5,0.86`).
std::vector<Real> option_reals(std::string_view option, const std::string& value);
// A frequency in hertz: such a number, or one with a scale factor as a
// netlist writes it (10k, 1.5K, 2.5meg; f p n u µ k meg g t in any case).
// A bare m is refused with a usage error saying to write meg or e-3.
Real option_hertz(std::string_view option, const std::string& value);
// A plain number of `unit` ("MHz", "pF"), as option_real reads it; a scale
// factor is a usage error naming the unit.
Real option_in_unit(std::string_view option, const std::string& value, std::string_view unit);
// A comma-separated list of such numbers.
std::vector<Real> option_reals_in_unit(std::string_view option, const std::string& value,
                                       std::string_view unit);
// A whole number from `first` to `last`.
int option_integer(std::string_view option, const std::string& value, int first, int last);
