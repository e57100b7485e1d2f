/*
 * Turns a parsed command line into one of three runs: the keyboard dialogue, a batch run over a
 * FILE, or a listing of a netlist's nodes. For a batch run, batch_request fills a BatchRequest
 * from the options, and what needs the circuit itself is left to a load function stored in the
 * request and called later. Optional fields left empty let the file's own settings stand.
 * Command-line mistakes are thrown as UsageError and files that cannot be used as RunFailure, as
 * far as possible before any work starts.
 */
#include "analyser/command_line.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "analyser/analyser.h"
#include "analyser/batch_run.h"
#include "analyser/datafile.h"
#include "analyser/netlist/spice_netlist.h"
#include "console/suffixed_number.h"
#include "plot/output_target.h"

namespace {

// The functions below look options up by these names as plain strings, so a renamed row needs the
// same change there; the compiler will not notice a mismatch. An empty third field marks an option
// without a value. The size is written out and has to be raised with each row added.
constexpr std::array<Option, 22> options{{
    {"input", 0, "NODE", "the input node"},
    {"output", 0, "NODE", "the output node"},
    {"start", 0, "HZ", "the first frequency (10k, 2.5meg: HZ may take a scale factor)"},
    {"end", 0, "HZ", "the last frequency"},
    {"increment", 0, "HZ", "a linear list with this step"},
    {"points", 0, "N", "a logarithmic list of N frequencies, START to END (N from 2)"},
    {"frequency", 0, "HZ", "one row at HZ"},
    {"delay", 0, "", "with the delay column"},
    {"no-delay", 0, "", "without the delay column"},
    {"impedance", 0, "", "minus the voltage ratio: an impedance with a test-current source"},
    {"input-impedance", 0, "", "the impedance the source sees at the input node"},
    {"output-impedance", 0, "", "the impedance at the output node, the input source shorted"},
    {"measure", 0, "", "the peak, -3 dB frequencies, bandwidth and Q after the table"},
    {"measure-gain", 0, "DB", "--measure, and the first frequency of this gain"},
    {"measure-phase", 0, "DEG", "--measure, and the first frequency of this phase"},
    {"csv", 0, "PATH", "the rows as CSV into PATH; - is standard output"},
    {"plot", 0, "PATH", "the response as an SVG picture into PATH; - is standard output"},
    {"print", 0, "", "the printer copy as well"},
    {"save", 0, "PATH",
     "with no FILE: the dialogue, saving its circuit (of several, the last) to PATH"},
    {"precision", 0, "BITS",
     "the minors in 32 or 64 bits (a netlist 64, a datafile 32, as the dialogue)"},
    {"spice", 0, "", "FILE is a SPICE netlist; --input and --output take its node names"},
    {"nodes", 0, "", "with --spice: list the node names and their numbers, and stop"},
}};

// Options that choose the list of frequencies, which --frequency replaces.
constexpr std::string_view range_options[] = {"start", "end", "increment", "points"};

// A frequency or step above 0 in hertz, with a scale factor if wanted.
std::optional<Real> hertz_option(const CommandLine& line, std::string_view name,
                                 std::string_view wanted) {
  const std::string* value = line.last(name);
  if (value == nullptr) return std::nullopt;
  const Real hertz = option_hertz(name, *value);
  // Written as a negated comparison so that a NaN would be refused too. It also catches a value
  // too small to store: 1e-999 is read as 0 and ends here.
  if (!(hertz > 0)) {
    throw UsageError("invalid value '" + *value + "' for --" + std::string(name) + " (" +
                     std::string(wanted) + ")");
  }
  return hertz;
}

// Unlike hertz_option this sets no lower bound, because negative values are meaningful:
// --measure-gain -1 asks for the frequency where the gain is -1 dB.
std::optional<Real> unit_option(const CommandLine& line, std::string_view name,
                                std::string_view unit) {
  const std::string* value = line.last(name);
  if (value == nullptr) return std::nullopt;
  return option_in_unit(name, *value, unit);
}

// Keeps the text as typed beside the number. The range is not checked here, since the number of
// nodes is unknown until the circuit is loaded.
std::optional<NodeChoice> node_option(const CommandLine& line, std::string_view name) {
  const std::string* value = line.last(name);
  if (value == nullptr) return std::nullopt;
  return NodeChoice{option_real(name, *value), *value};
}

// A list of N log-spaced frequencies needs N of 2 or more.
Real point_count(const std::string& value) {
  const SuffixedNumber number = read_suffixed_number(value);
  // Only a plain 1 is caught here, to point the user to --frequency. Other bad counts, such as 0,
  // -3 or 2.5, fall through to option_integer and get its message with the permitted range.
  if (number.kind == SuffixKind::plain && number.value == 1) {
    throw UsageError("invalid value '" + value +
                     "' for --points (a list needs two points or more; --frequency gives one "
                     "row)");
  }
  return Real(option_integer("points", value, 2, int(max_batch_rows)));
}

// The message names the options in the order of the parameters, not as typed: --points 5
// --increment 10 is reported as "--increment and --points".
void refuse_together(const CommandLine& line, std::string_view one, std::string_view other) {
  if (line.has(one) && line.has(other)) {
    throw UsageError("--" + std::string(one) + " and --" + std::string(other) +
                     " cannot be given together");
  }
}

// Puts both kinds of list into the one increment field: a positive value is a linear step in
// hertz, a negative one is minus the number of logarithmic points, so --points 5 is stored as -5.
// The conflicts are refused first, so no option silently overwrites another.
void set_range(BatchRequest& r, const CommandLine& line) {
  for (const std::string_view other : range_options) refuse_together(line, "frequency", other);
  refuse_together(line, "increment", "points");
  r.start = hertz_option(line, "start", "a frequency above 0");
  r.end = hertz_option(line, "end", "a frequency above 0");
  r.increment = hertz_option(line, "increment", "a step above 0");
  if (const std::string* points = line.last("points")) r.increment = -point_count(*points);
  if (const std::optional<Real> frequency =
          hertz_option(line, "frequency", "a frequency above 0")) {
    // One row is a linear range whose ends meet: --frequency 1500 gives start 1500, end 1500, step
    // 1. Setting all three leaves nothing of the file's own range in force.
    r.start = r.end = frequency;
    r.increment = 1;
  }
}

// The later of --delay and --no-delay wins.
std::optional<Real> no_delay_switch(const CommandLine& line) {
  std::optional<Real> no_delay;
  // Walks the options in the order given, because has() cannot tell which came last: --delay
  // --no-delay ends at 1, the reverse at 0. With neither, the result stays empty and the circuit's
  // own switch holds.
  for (const GivenOption& given : line.options) {
    if (given.name == "delay") no_delay = 0;
    if (given.name == "no-delay") no_delay = 1;
  }
  return no_delay;
}

// The same file, or the same path to one that does not exist yet.
bool same_file(const std::string& one, const std::string& other) {
  namespace fs = std::filesystem;
  // With an error_code, equivalent returns false for a path that does not exist instead of
  // throwing, and the comparison of names below decides.
  std::error_code error;
  if (fs::equivalent(one, other, error)) return true;
  // Makes both paths absolute and drops the dot parts, so that x and ./x compare equal before
  // either file exists.
  return fs::absolute(one, error).lexically_normal() ==
         fs::absolute(other, error).lexically_normal();
}

// Usage errors first; then every output must be one that can be written,
// found out before any work is done.
void check_outputs(const BatchRequest& r) {
  if (r.csv_path == "-" && r.plot_path == "-") {
    throw UsageError("--csv and --plot cannot both be standard output");
  }
  if (r.measure && r.csv_path == "-") {
    throw UsageError("--csv and --measure cannot both be standard output");
  }
  if (r.measure && r.plot_path == "-") {
    throw UsageError("--plot and --measure cannot both be standard output");
  }
  // The dash is left out because it stands for standard output, not for a file of that name.
  if (!r.csv_path.empty() && r.csv_path != "-" && !r.plot_path.empty() &&
      same_file(r.csv_path, r.plot_path)) {
    throw UsageError("--csv and --plot name the same file '" + r.csv_path + "'");
  }
  // These failures are RunFailure, exit status 1, where the conflicts above are usage errors,
  // status 2. Both paths are tested before either is written, so a bad --csv path leaves no
  // picture behind.
  for (const std::string* path : {&r.csv_path, &r.plot_path}) {
    if (path->empty() || *path == "-") continue;
    if (same_file(*path, r.file)) throw RunFailure(*path + ": is the input file");
    if (const std::string problem = output_problem(*path); !problem.empty()) {
      throw RunFailure(problem);
    }
  }
}

std::string path_option(const CommandLine& line, std::string_view name) {
  const std::string* path = line.last(name);
  if (path == nullptr) return "";
  // An empty string is this function's answer for an option not given, so --csv= must be refused
  // here or it would pass as no --csv at all.
  if (path->empty()) throw UsageError("--" + std::string(name) + " needs a file name");
  // Every name for standard output becomes a dash, so the callers need to compare with that one
  // spelling only.
  return names_standard_output(*path) ? "-" : *path;
}

bool gives_range(const CommandLine& line) {
  for (const std::string_view name : range_options) {
    if (line.has(name)) return true;
  }
  // --frequency is asked for separately because range_options lists just the options it conflicts
  // with.
  return line.has("frequency");
}

// The points of a range given without a step: 50 a decade, logarithmic, as
// a netlist's ".ac dec 50" takes them, and two at least.
Real default_points(Real start, Real end) {
  constexpr double per_decade = 50;
  const double decades = std::abs(divide(natural_log(double(end) / start), natural_log(10)));
  // From 100 to 1000 Hz is one decade: 50 steps and so 51 points. The 1e-9 keeps a whole number of
  // steps from being rounded down when the logarithms come out a hair low. Equal ends would give 1
  // point, which max raises to 2.
  return stored(std::max(2.0, std::floor(decades * per_decade + 1e-9) + 1));
}

// Each node number's first name, for the messages that name nodes.
void name_nodes(Analyser& a, const Netlist& netlist) {
  // One slot for each number from 0 to a.nodes, so a.nodes must already be set by load_netlist.
  a.node_names.assign(std::size_t(a.nodes) + 1, "");
  for (std::size_t i = 0; i < netlist.names.size(); ++i) {
    const std::size_t number = std::size_t(netlist.numbers[i]);
    // A slot already filled is kept, which is how the first of several names for a node wins;
    // numbers beyond the table are skipped.
    if (number < a.node_names.size() && a.node_names[number].empty()) {
      a.node_names[number] = netlist.names[i];
    }
  }
}

// A netlist's nodes are names, which only the netlist can number; its .ac
// card gives the range the range options override.
// 32 or 64, when given.
std::optional<int> precision_option(const CommandLine& line) {
  const std::string* value = line.last("precision");
  if (value == nullptr) return std::nullopt;
  if (*value == "32") return 32;
  if (*value == "64") return 64;
  throw UsageError("invalid value '" + *value + "' for --precision (32 or 64)");
}

// An output must not replace a file the netlist reads, which only reading
// it tells; nothing has been written yet.
void refuse_included_outputs(const Netlist& netlist, const std::vector<std::string>& outputs) {
  for (const std::string& path : outputs) {
    if (path.empty() || path == "-") continue;
    // Starts at 1 because check_outputs has already compared the outputs with FILE itself.
    for (std::size_t i = 1; i < netlist.files.size(); ++i) {
      if (same_file(path, netlist.files[i])) {
        throw RunFailure(path + ": is a file the netlist includes");
      }
    }
  }
}

// Call this after the output paths and set_range, whose results it reads from the request. Node
// options are handed on as names in choices, so input_node and output_node stay empty for a
// netlist.
void load_from_netlist(BatchRequest& r, const CommandLine& line) {
  const int precision = precision_option(line).value_or(64);
  NetlistChoices choices;
  if (const std::string* input = line.last("input")) choices.input = *input;
  if (const std::string* output = line.last("output")) choices.output = *output;
  choices.own_range = gives_range(line);
  // Also true for --frequency, since set_range has then filled in both ends; its step of 1 keeps
  // the default below at 0.
  const bool whole_range = r.start && r.end;
  // Minus the count, the form of a logarithmic list: --start 100 --end 1000 gives -51. It stays 0
  // when a step or count was given, as r.increment carries that.
  const Real default_step = whole_range && !r.increment ? -default_points(*r.start, *r.end) : 0;
  const std::vector<std::string> outputs{r.csv_path, r.plot_path};
  // Everything is captured by value, because the function object outlives this call and its
  // locals.
  r.load = [choices, whole_range, default_step, precision, outputs](Analyser& a,
                                                                    const std::string& file) {
    a.precision = precision;
    const Netlist netlist = read_netlist_file(file);
    refuse_included_outputs(netlist, outputs);
    if (a.console.errors != nullptr) {
      for (const std::string& warning : netlist.warnings) {
        *a.console.errors << a.console.program_name << ": " << warning << "\n";
      }
    }
    // Reached with only part of a range, such as --start alone, and no card to supply the rest.
    if (choices.own_range && !netlist.ac && !whole_range) {
      throw UsageError(file + " has no .ac card: give --start and --end, or --frequency");
    }
    load_netlist(a, netlist, choices);
    // A netlist with an .ac card keeps the step that load_netlist has set.
    if (!netlist.ac) a.freq_increment = default_step;
    name_nodes(a, netlist);
  };
}

int run_batch_line(const CommandLine& line) {
  // Built before the console, so a bad option ends the run before anything is printed.
  const BatchRequest request = batch_request(line);
  Console console = system_console();
  // An empty stream in place of the keyboard: a read from it meets the end at once, so a batch run
  // cannot stop to wait for typing.
  std::istringstream no_keyboard;
  console.keyboard = &no_keyboard;
  return run_program(console, [&](Console& c) { run_batch(c, request); });
}

int list_nodes(const CommandLine& line) {
  if (!line.has("spice")) throw UsageError("--nodes needs --spice");
  // The list is all it gives: an output asked for beside it would be missing.
  for (const std::string_view output :
       {"csv", "plot", "print", "measure", "measure-gain", "measure-phase"}) {
    if (line.has(output)) {
      throw UsageError("--" + std::string(output) +
                       " cannot be given with --nodes, which lists the nodes and stops");
    }
  }
  const Netlist netlist = read_netlist_file(line.operands[0]);
  Console console = system_console();
  return run_program(console, [&](Console& c) { *c.screen << node_table(netlist); });
}

// Without a FILE only --save has a meaning, so any other option is refused by name. The save path
// is tried before the dialogue begins, to spare the user typing in a circuit that cannot be
// stored.
int run_dialogue(const CommandLine& line) {
  for (const GivenOption& given : line.options) {
    if (given.name != "save") throw UsageError("--" + given.name + " needs a FILE");
  }
  DialogueRun run;
  if (line.has("save")) {
    run.save_path = path_option(line, "save");
    if (run.save_path == "-") throw UsageError("--save needs a file, not standard output");
    if (const std::string problem = output_problem(run.save_path); !problem.empty()) {
      throw RunFailure(problem);
    }
  }
  Console console = system_console();
  const int status = run_program(console, [&](Console& c) { circuit_dialogue(c, run); });
  // The dialogue reports a failed save through this field; throwing after it has ended turns that
  // into a failed run, whatever status it returned.
  if (!run.save_error.empty()) throw RunFailure(run.save_error);
  return status;
}

}  // namespace

// Needs at least one operand, which run_analyser makes sure of. The steps depend on their order:
// paths and range come before load_from_netlist, which copies them, and check_outputs comes last
// because it reads the finished paths and r.measure.
BatchRequest batch_request(const CommandLine& line) {
  if (line.has("save")) throw UsageError("--save is for the dialogue: give no FILE with it");
  BatchRequest r;
  r.file = line.operands[0];
  r.csv_path = path_option(line, "csv");
  r.plot_path = path_option(line, "plot");
  set_range(r, line);
  if (line.has("spice")) {
    load_from_netlist(r, line);
  } else {
    const int precision = precision_option(line).value_or(32);
    r.load = [precision](Analyser& a, const std::string& file) {
      a.precision = precision;
      load_datafile(a, file);
    };
    r.input_node = node_option(line, "input");
    r.output_node = node_option(line, "output");
  }
  r.no_delay = no_delay_switch(line);
  r.impedance = line.has("impedance");
  // All three pairs are refused, so at most one of the impedance settings below takes effect.
  refuse_together(line, "impedance", "input-impedance");
  refuse_together(line, "impedance", "output-impedance");
  refuse_together(line, "input-impedance", "output-impedance");
  if (line.has("input-impedance")) r.quantity = RowQuantity::input_impedance;
  if (line.has("output-impedance")) r.quantity = RowQuantity::output_impedance;
  // A gain or phase to look for implies the measurements, so --measure-phase 10 --plot - meets the
  // same refusal in check_outputs as a plain --measure would.
  r.measure = line.has("measure") || line.has("measure-gain") || line.has("measure-phase");
  r.measurements.gain_db = unit_option(line, "measure-gain", "dB");
  r.measurements.phase_deg = unit_option(line, "measure-phase", "degrees");
  r.print = line.has("print");
  check_outputs(r);
  return r;
}

// The help repeats facts kept in code, such as the 50 points a decade of default_points, and has
// to be changed along with them.
const ProgramInfo analyser_program{
    .name = "circuit-analyser",
    .version = PROGRAM_VERSION,
    .usage = "[OPTION]... [FILE]",
    .summary =
        "Small-signal frequency response of a linear network by nodal analysis.\n"
        "With no arguments, the dialogue: describe the network at the keyboard or\n"
        "from a datafile, name the input and output nodes and a frequency range,\n"
        "and read the response table.\n"
        "With a circuit datafile FILE, a batch run: the circuit, nodes, range and\n"
        "switches come from its header, the options below override them, and the\n"
        "table goes to standard output; no question is asked.\n"
        "With --spice, FILE is a SPICE netlist (its linear AC subset): its AC source\n"
        "drives the input, its .ac card (or a control block's ac line) gives the\n"
        "frequencies and the first node of its .print, .plot, .probe or .save lines\n"
        "(or a control block's print, plot or wrdata) is the output, unless the\n"
        "options say otherwise.",
    .options = options,
    .epilogue =
        "Numbers are read as the dialogue reads them; frequencies in hertz may also\n"
        "take a scale factor f p n u k meg g t (in any case; write meg, not m). FILE -\n"
        "is standard input. With --spice, a netlist without .ac given only --start and\n"
        "--end takes 50 points a decade, logarithmic. Exit status: 0 when the sweep\n"
        "ran, 1 when it stopped on an error, 2 for a usage error.\n"
        "The printer copy goes to the file named by LPT1 (LPT1.PRN when unset).\n"
        "Output files replace only regular files: a link is followed, a device or\n"
        "FIFO written in place, and all of a run's files appear together or none.",
};

int run_analyser(const CommandLine& line) {
  // Tested first, so that the functions below can take operands[0] as the one FILE.
  if (line.operands.size() > 1) throw UsageError("unexpected argument '" + line.operands[1] + "'");
  if (line.operands.empty()) return run_dialogue(line);
  if (line.has("nodes")) return list_nodes(line);
  return run_batch_line(line);
}
