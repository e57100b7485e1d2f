#include "console/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>

#include "console/console.h"
#include "console/suffixed_number.h"

namespace {

constexpr Option help_option{"help", 'h', "", "show this help and exit"};
constexpr Option version_option{"version", 'V', "", "show the version and exit"};

std::vector<Option> full_table(const ProgramInfo& info) {
  std::vector<Option> table(info.options.begin(), info.options.end());
  table.push_back(help_option);
  table.push_back(version_option);
  return table;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// getopt_long was told to stay quiet; this says what it would have said,
// from the argument it stopped at.
std::string long_option_error(const std::vector<Option>& table, std::string_view argument) {
  if (!argument.starts_with("--")) return "unrecognized option " + quoted(argument);
  const std::string_view given = argument.substr(0, argument.find('='));
  const std::string_view name = given.substr(2);
  std::vector<std::string_view> candidates;
  for (const Option& entry : table) {
    if (entry.name == name) {
      return "option " + quoted(given) + " doesn't allow an argument";
    }
    if (entry.name.starts_with(name)) candidates.push_back(entry.name);
  }
  if (candidates.size() < 2) return "unrecognized option " + quoted(given);
  std::string message = "option " + quoted(given) + " is ambiguous; possibilities:";
  for (const std::string_view candidate : candidates)
    message += " '--" + std::string(candidate) + "'";
  return message;
}

// glibc leaves the short letter, or the long option's code (256 + its row),
// in optopt; 0 for a long option it does not know.
std::string missing_value_error(const std::vector<Option>& table, int code) {
  if (code >= 256) {
    return "option '--" + std::string(table[code - 256].name) + "' requires an argument";
  }
  return "option requires an argument -- " + quoted(std::string(1, char(code)));
}

struct GetoptTables {
  std::vector<option> longs;
  std::string shorts = ":";  // a leading colon: a missing value returns ':'
};

GetoptTables getopt_tables(const std::vector<Option>& table) {
  GetoptTables t;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Option& entry = table[i];
    const int has_value = entry.argument.empty() ? no_argument : required_argument;
    // Long options report their table index offset past the char range.
    t.longs.push_back({entry.name.data(), has_value, nullptr, int(256 + i)});
    if (entry.short_name == 0) continue;
    t.shorts += entry.short_name;
    if (has_value == required_argument) t.shorts += ':';
  }
  t.longs.push_back({nullptr, 0, nullptr, 0});
  return t;
}

// The table row of a short option letter.
const Option* by_short_name(const std::vector<Option>& table, int letter) {
  for (const Option& entry : table) {
    if (entry.short_name != 0 && entry.short_name == letter) return &entry;
  }
  return nullptr;
}

void print_usage_error(const ProgramInfo& info, std::string_view message) {
  std::cerr << info.name << ": " << message << "\nTry '" << info.name
            << " --help' for more information.\n";
}

std::optional<Real> read_number(std::string_view text) {
  if (text.find_first_not_of(' ') == std::string_view::npos) return std::nullopt;
  const ItemKind kinds[] = {ItemKind::real};
  const ParsedAnswer answer = parse_answer(text, kinds);
  if (answer.verdict != AnswerVerdict::accepted) return std::nullopt;
  return answer.values[0].real;
}

[[noreturn]] void bad_value(std::string_view option, std::string_view value,
                            std::string_view wanted) {
  throw UsageError("invalid value " + quoted(value) + " for --" + std::string(option) + " (" +
                   std::string(wanted) + ")");
}

// A value in `unit` written with a scale factor, read from `part` of it.
void refuse_scale_factor(std::string_view option, std::string_view value, std::string_view part,
                         std::string_view unit) {
  const SuffixKind kind = read_suffixed_number(part).kind;
  if (kind != SuffixKind::suffixed && kind != SuffixKind::bare_m) return;
  bad_value(option, value, "a plain number of " + std::string(unit) + ", without a scale factor");
}

}  // namespace

int output_status(const ProgramInfo& info) {
  // A write that has already failed (a long report meets a closed pipe or a
  // full disk before the end) left its cause in errno; the flush then has
  // nothing left to write and would say none.
  if (std::cout && std::ferror(stdout) == 0) errno = 0;
  std::cout.flush();
  if (std::cout && std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  const int cause = errno;
  if (cause == EPIPE) end_for_closed_pipe();
  std::cerr << info.name << ": write error on standard output";
  if (cause != 0) std::cerr << ": " << std::strerror(cause);
  std::cerr << '\n';
  return 1;
}

bool CommandLine::has(std::string_view name) const { return last(name) != nullptr; }

const std::string* CommandLine::last(std::string_view name) const {
  for (auto given = options.rbegin(); given != options.rend(); ++given) {
    if (given->name == name) return &given->value;
  }
  return nullptr;
}

std::vector<std::string> CommandLine::all(std::string_view name) const {
  std::vector<std::string> values;
  for (const GivenOption& given : options) {
    if (given.name == name) values.push_back(given.value);
  }
  return values;
}

CommandLine parse_command_line(const ProgramInfo& info, std::span<const std::string> arguments) {
  const std::vector<Option> table = full_table(info);
  const GetoptTables t = getopt_tables(table);
  std::vector<std::string> storage{std::string(info.name)};
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);

  CommandLine line;
  std::optional<std::string> first_error;
  opterr = 0;
  optind = 0;  // a full restart of getopt's scan, also between calls
  for (;;) {
    const int code =
        getopt_long(int(storage.size()), argv.data(), t.shorts.c_str(), t.longs.data(), nullptr);
    if (code == -1) break;
    if (code == '?' || code == ':') {
      if (first_error) continue;
      if (code == ':') {
        first_error = missing_value_error(table, optopt);
      } else if (optopt != 0 && optopt < 256) {  // a char: negative above 127
        first_error = "invalid option -- " + quoted(std::string(1, char(optopt)));
      } else {
        first_error = long_option_error(table, argv[optind - 1]);
      }
      continue;
    }
    const Option* entry = code >= 256 ? &table[code - 256] : by_short_name(table, code);
    line.options.push_back({std::string(entry->name), optarg != nullptr ? optarg : ""});
  }
  // getopt_long moves the operands behind the options in argv.
  for (int i = optind; i < int(storage.size()); ++i) line.operands.push_back(argv[i]);
  if (first_error && !line.has("help") && !line.has("version")) throw UsageError(*first_error);
  return line;
}

std::string help_text(const ProgramInfo& info) {
  std::string text = "Usage: " + std::string(info.name) + " " + std::string(info.usage) + "\n";
  if (!info.summary.empty()) text += std::string(info.summary) + "\n";
  text += "\nOptions:\n";
  constexpr std::size_t help_column = 26;
  for (const Option& entry : full_table(info)) {
    std::string left =
        entry.short_name != 0 ? std::string("  -") + entry.short_name + ", " : "      ";
    left += "--" + std::string(entry.name);
    if (!entry.argument.empty()) left += " " + std::string(entry.argument);
    left += left.size() + 2 <= help_column ? std::string(help_column - left.size(), ' ')
                                           : "\n" + std::string(help_column, ' ');
    text += left + std::string(entry.help) + "\n";
  }
  if (!info.epilogue.empty()) text += "\n" + std::string(info.epilogue) + "\n";
  return text;
}

int run_command_line(const ProgramInfo& info, int argc, char** argv,
                     int (*run)(const CommandLine&)) {
  // A pipe whose reader has gone fails the write: a FIFO named as an output
  // is then an error like any other, and standard output ends the program
  // quietly once no output is half-written.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  CommandLine line;
  try {
    line = parse_command_line(info, arguments);
  } catch (const UsageError& error) {
    print_usage_error(info, error.what());
    return 2;
  }
  // Whichever of the two comes first on the line wins.
  for (const GivenOption& given : line.options) {
    if (given.name == "help") {
      std::cout << help_text(info);
      return output_status(info);
    }
    if (given.name == "version") {
      std::cout << info.name << " " << info.version << "\n";
      return output_status(info);
    }
  }
  int status = 1;
  try {
    status = run(line);
  } catch (const UsageError& error) {
    print_usage_error(info, error.what());
    return 2;
  } catch (const RunFailure& failure) {
    std::cerr << info.name << ": " << failure.what() << "\n";
    status = 1;
  } catch (const std::bad_alloc&) {
    std::cerr << info.name << ": out of memory\n";
    status = 1;
  } catch (const std::exception& error) {
    // The system refused something (a thread, a file): one line, never an abort.
    std::cerr << info.name << ": " << error.what() << "\n";
    status = 1;
  }
  // A run that failed has said why; the console reports its own lost screen.
  return status != 0 ? status : output_status(info);
}

Real option_real(std::string_view option, const std::string& value) {
  const std::optional<Real> number = read_number(value);
  if (!number) bad_value(option, value, "a number");
  return *number;
}

std::vector<Real> option_reals(std::string_view option, const std::string& value) {
  std::vector<Real> numbers;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = value.find(',', start);
    const std::optional<Real> number = read_number(std::string_view(value).substr(
        start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!number) bad_value(option, value, "numbers separated by commas");
    numbers.push_back(*number);
    if (comma == std::string::npos) return numbers;
    start = comma + 1;
  }
}

Real option_hertz(std::string_view option, const std::string& value) {
  const SuffixedNumber number = read_suffixed_number(value);
  if (number.kind == SuffixKind::bare_m) {
    bad_value(option, value, "m is milli to a netlist, mega to most: write meg or e-3");
  }
  if (number.kind != SuffixKind::suffixed) return option_real(option, value);
  if (!storable(number.value)) bad_value(option, value, "a number");
  return Real(number.value);
}

Real option_in_unit(std::string_view option, const std::string& value, std::string_view unit) {
  refuse_scale_factor(option, value, value, unit);
  return option_real(option, value);
}

std::vector<Real> option_reals_in_unit(std::string_view option, const std::string& value,
                                       std::string_view unit) {
  std::size_t start = 0;
  for (std::size_t comma = 0; comma != std::string::npos; start = comma + 1) {
    comma = value.find(',', start);
    refuse_scale_factor(option, value, std::string_view(value).substr(start, comma - start), unit);
  }
  return option_reals(option, value);
}

int option_integer(std::string_view option, const std::string& value, int first, int last) {
  const std::optional<Real> number = read_number(value);
  const std::string wanted =
      "a whole number from " + std::to_string(first) + " to " + std::to_string(last);
  if (!number || *number != std::floor(*number) || *number < first || *number > last) {
    bad_value(option, value, wanted);
  }
  return int(*number);
}
