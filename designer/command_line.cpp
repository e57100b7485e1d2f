/*
 * Turns the parsed options into a BatchRequest and a BatchOutputs, runs the batch design and
 * prints its result, or starts the dialogue when the command line is empty. Option values are
 * checked here, before any formula runs, and a bad one ends in a UsageError that names the option.
 * The setters fill one shared request and depend on each other's results: the order and the family
 * must be known before poles, gains and capacitors can be counted. Output paths are settled last,
 * so that clashes and unwritable targets show up before the design is computed.
 */
#include "designer/command_line.h"

#include <array>
#include <filesystem>
#include <iostream>
#include <map>

#include "designer/batch_run.h"
#include "designer/designer.h"
#include "plot/output_target.h"

namespace {

// Every run's figures and its gain at each plotted frequency are kept until
// the spread is taken, some 16 kB a run for eight sections: a hundred
// thousand runs stay within what a desktop has.
constexpr int max_tolerance_runs = 100000;

// The names are looked up as plain strings by the functions below, so a renamed entry must be
// renamed there too. An empty third field marks an option without a value, which is read with
// has() alone. The array size is written out and must grow with the table: a 29th entry would not
// compile, and a missing one would leave a blank option.
constexpr std::array<Option, 28> options{{
    {"family", 0, "NAME", "butterworth (default), chebyshev, bessel or poles"},
    {"order", 0, "N", "the number of sections N, 1 to 8 (required without --stopband)"},
    {"ripple", 0, "DB", "the pass-band ripple of a Chebyshev design, above 0"},
    {"bandwidth-type", 0, "ripple|3db", "what BW is for Chebyshev (default ripple)"},
    {"pole", 0, "SP,WP", "a prototype pole of family poles, INT((N+1)/2) times"},
    {"centre", 0, "HZ", "the centre frequency Ff (required; HZ may be 10k, 2.5meg)"},
    {"bandwidth", 0, "HZ", "the bandwidth BW (required)"},
    {"correct-centre", 0, "", "centre Ff in the 3 dB band"},
    {"gbw", 0, "MHZ", "the op-amp gain-bandwidth product (required)"},
    {"total-gain", 0, "G", "the whole filter's gain at Ff"},
    {"stage-gain", 0, "G[,G...]", "each section's gain A0 at Ff, one for all or one each"},
    {"c1", 0, "PF[,PF...]", "C1 of the sections, one for all or one each (required)"},
    {"series", 0, "NAME", "resistors from E6 ... E192, chosen together for Fs, Q, As"},
    {"spice", 0, "PATH", "the filter as a SPICE netlist"},
    {"circuit", 0, "PATH", "the filter as a circuit-analyser datafile"},
    {"plot", 0, "PATH", "the filter's response as an SVG picture"},
    {"csv", 0, "PATH", "the response as CSV"},
    {"series-per-part", 0, "", "with --series, round each resistor alone"},
    {"capacitor-series", 0, "NAME", "C1 to its nearest E6, E12 or E24 value first"},
    {"stopband", 0, "HZ,DB", "attenuate DB at HZ; without --order, the order that does"},
    {"tolerance", 0, "R%[,C%]", "tolerance runs: resistors (and capacitors) within R % (C %)"},
    {"runs", 0, "N", "the number of tolerance runs (default 1000)"},
    {"seed", 0, "S", "the seed of the tolerance runs' draws (default 1)"},
    {"yield-db", 0, "DB", "a run yields within DB of the parts' response (default 1)"},
    {"runs-csv", 0, "PATH", "the tolerance runs as CSV, one row each"},
    {"refine", 0, "", "resistors refined to each section's exact Fs, Q and As"},
    {"sensitivity", 0, "", "each section's sensitivities of Fs, Q and As to every part"},
    {"gain-split", 0, "first|equal|auto", "how the total gain is shared (default first)"},
}};

std::string option_name(std::string_view name) { return "--" + std::string(name); }

// Since this does not return, callers may use the checked value right after the test, for example
// dereference an optional. The message quotes the text as typed, not the number read from it.
[[noreturn]] void out_of_range(std::string_view option, const std::string& value,
                               std::string_view wanted) {
  throw UsageError("invalid value '" + value + "' for " + option_name(option) + " (" +
                   std::string(wanted) + ")");
}

// A value in `unit`: hertz take a scale factor (10k), the other units a
// plain number; no unit, a number as the dialogue reads it.
Real value_in(std::string_view name, const std::string& value, std::string_view unit) {
  if (unit == "Hz") return option_hertz(name, value);
  if (unit.empty()) return option_real(name, value);
  return option_in_unit(name, value, unit);
}

// A number above 0; nothing when the option is absent.
std::optional<Real> positive(const CommandLine& line, std::string_view name,
                             std::string_view wanted, std::string_view unit = "") {
  const std::string* value = line.last(name);
  if (value == nullptr) return std::nullopt;
  const Real number = value_in(name, *value, unit);
  // Written as a negated comparison so that a NaN is refused along with zero and negative numbers;
  // `number <= 0` would let it through.
  if (!(number > 0)) out_of_range(name, *value, wanted);
  return number;
}

// Absence is told apart from a bad value: positive() throws for the bad value itself, and an empty
// result can only mean that the option was not given.
Real required(const CommandLine& line, std::string_view name, std::string_view wanted,
              std::string_view unit = "") {
  const std::optional<Real> number = positive(line, name, wanted, unit);
  if (!number) throw UsageError(option_name(name) + " is required");
  return *number;
}

// One value for every section, or one for each of the N sections.
std::vector<Real> per_section_values(const CommandLine& line, std::string_view name, int order,
                                     std::string_view wanted, std::string_view unit = "") {
  // The option must be present, for the pointer is not tested: set_gains and batch_request both
  // look for it before they call this.
  const std::string& value = *line.last(name);
  const std::vector<Real> values =
      unit.empty() ? option_reals(name, value) : option_reals_in_unit(name, value, unit);
  // Order 0 means that the stopband will choose the order later, so a list cannot be matched to
  // sections yet. This test comes first because the next one would otherwise ask for "one value or
  // 0".
  if (order == 0 && values.size() != 1) {
    throw UsageError(option_name(name) + " takes one value when --stopband chooses the order");
  }
  if (values.size() != 1 && values.size() != std::size_t(order)) {
    throw UsageError(option_name(name) + " takes one value or " + std::to_string(order) +
                     " (one per section), not " + std::to_string(values.size()));
  }
  // One bad value refuses the whole list, and the message shows the list as typed: "2,0,3" is
  // quoted in full.
  for (const Real v : values) {
    if (!(v > 0)) out_of_range(name, value, wanted);
  }
  return values;
}

// An option that has no effect in the chosen design is refused instead of being ignored, so that a
// user does not believe it was applied.
void only_for(const CommandLine& line, std::string_view name, bool allowed,
              std::string_view which) {
  if (line.has(name) && !allowed) {
    throw UsageError(option_name(name) + " is only for " + std::string(which));
  }
}

// Chebyshev has two family codes but one name. The name gives the ripple-band code first, and
// --bandwidth-type 3db replaces it at the end, after the tests that compare against the
// ripple-band code.
void set_family(BatchRequest& r, const CommandLine& line) {
  static const std::map<std::string, Integer, std::less<>> families = {
      {"butterworth", butterworth},
      {"chebyshev", chebyshev_ripple_bw},
      {"bessel", bessel},
      {"poles", typed_poles}};
  if (const std::string* name = line.last("family")) {
    const auto found = families.find(*name);
    if (found == families.end()) {
      out_of_range("family", *name, "butterworth, chebyshev, bessel or poles");
    }
    r.family = found->second;
  }
  const bool chebyshev = r.family == chebyshev_ripple_bw;
  only_for(line, "ripple", chebyshev, "--family chebyshev");
  only_for(line, "bandwidth-type", chebyshev, "--family chebyshev");
  only_for(line, "pole", r.family == typed_poles, "--family poles");
  if (!chebyshev) return;
  r.ripple_db = required(line, "ripple", "a ripple in dB above 0", "dB");
  if (const std::string* type = line.last("bandwidth-type")) {
    if (*type != "ripple" && *type != "3db") out_of_range("bandwidth-type", *type, "ripple or 3db");
    if (*type == "3db") r.family = chebyshev_3db_bw;
  }
}

// Needs the final family and order in the request. Complex poles come in pairs and share an entry,
// so order 3 wants (3 + 1) / 2 = 2 entries and order 4 wants 5 / 2 = 2 as well.
void set_poles(BatchRequest& r, const CommandLine& line) {
  if (r.family != typed_poles) return;
  const std::vector<std::string> given = line.all("pole");
  const std::size_t wanted = std::size_t((r.order + 1) / 2);
  if (given.size() != wanted) {
    throw UsageError("--pole is needed " + std::to_string(wanted) + " times for --order " +
                     std::to_string(r.order) + ", not " + std::to_string(given.size()));
  }
  // Entries keep the order in which they were typed. Their sign and size are not tested here,
  // because an imaginary part of 0 is a valid real pole; a real part of 0 goes on to the formulas,
  // which stop on it.
  for (const std::string& value : given) {
    const std::vector<Real> pole = option_reals("pole", value);
    if (pole.size() != 2) out_of_range("pole", value, "SP,WP");
    r.poles.push_back({pole[0], pole[1]});
  }
}

// Exactly one way to give the gain is accepted. The order must already be set, since a list of
// stage gains is counted against it.
void set_gains(BatchRequest& r, const CommandLine& line) {
  const bool total = line.has("total-gain");
  const bool stages = line.has("stage-gain");
  if (total && stages) throw UsageError("--total-gain and --stage-gain cannot be given together");
  if (!total && !stages) throw UsageError("--total-gain or --stage-gain is required");
  only_for(line, "gain-split", total, "--total-gain");
  if (total) {
    r.gain_mode = 1;
    // The dereference relies on the presence test above: positive() returns nothing only for an
    // absent option.
    r.total_gain = *positive(line, "total-gain", "a gain above 0");
    if (const std::string* split = line.last("gain-split")) {
      const std::optional<GainSplit> named = gain_split_named(*split);
      if (!named) out_of_range("gain-split", *split, "first, equal or auto");
      r.gain_split = *named;
    }
    return;
  }
  r.gain_mode = 2;
  r.stage_gains = per_section_values(line, "stage-gain", r.order, "gains above 0");
}

void set_stopband(BatchRequest& r, const CommandLine& line) {
  for (const std::string& value : line.all("stopband")) {
    // The first comma divides the value, so "12k,40" becomes 12000 Hz and 40 dB. The frequency may
    // carry a scale factor while the attenuation is a plain number, which is why the halves are
    // read by different functions.
    const std::size_t comma = value.find(',');
    if (comma == std::string::npos) out_of_range("stopband", value, "HZ,DB");
    const Real hz = option_hertz("stopband", value.substr(0, comma));
    const Real db = option_in_unit("stopband", value.substr(comma + 1), "dB");
    if (!(hz > 0) || !(db > 0)) out_of_range("stopband", value, "HZ above 0, DB above 0");
    r.stopband.push_back({hz, db});
  }
}

// A tolerance in per cent, the sign optional: "1" or "1%".
double tolerance_fraction(const std::string& field, const std::string& value) {
  const std::string number = field.ends_with('%') ? field.substr(0, field.size() - 1) : field;
  const Real t = option_in_unit("tolerance", number, "per cent");
  // The upper limit is exclusive because a part 100 % low would have the value zero. Zero itself
  // is accepted and means an exact part. The fraction is what the request holds: 5 becomes 0.05.
  if (!(t >= 0 && t < 100)) out_of_range("tolerance", value, "per cent from 0 to below 100");
  return double(t) / 100;
}

void set_tolerance(BatchRequest& r, const CommandLine& line) {
  const std::string* value = line.last("tolerance");
  // These four options have no meaning without runs, so they are tested before the early return;
  // after it, a stray --seed would pass unnoticed.
  for (const std::string_view name : {"runs", "seed", "yield-db", "runs-csv"}) {
    only_for(line, name, value != nullptr, "--tolerance");
  }
  if (value == nullptr) return;
  ToleranceRequest asked;
  const std::size_t comma = value->find(',');
  // Without a comma the position is npos, and substr then takes the whole string. "1,5" gives 0.01
  // for resistors and 0.05 for capacitors, while "1" leaves the capacitor tolerance at the default
  // of ToleranceRequest.
  asked.resistor = tolerance_fraction(value->substr(0, comma), *value);
  if (comma != std::string::npos)
    asked.capacitor = tolerance_fraction(value->substr(comma + 1), *value);
  if (const std::string* runs = line.last("runs")) {
    asked.runs = option_integer("runs", *runs, 1, max_tolerance_runs);
  }
  if (const std::string* seed = line.last("seed")) {
    // The limit is the largest signed 32-bit integer. Zero is a valid seed, and the value cannot
    // be negative when it is widened to the unsigned type.
    asked.seed = std::uint64_t(option_integer("seed", *seed, 0, 2147483647));
  }
  if (const std::optional<Real> db = positive(line, "yield-db", "a level in dB above 0", "dB")) {
    asked.yield_db = *db;
  }
  r.tolerance = asked;
}

}  // namespace

// The order of the steps matters. The stopband is read first because it decides whether --order
// may be missing, and the order and family precede the poles, gains and C1 values that are checked
// against them. With several mistakes on one command line, the first step to meet one decides the
// message.
BatchRequest batch_request(const CommandLine& line) {
  BatchRequest r;
  set_stopband(r, line);
  set_tolerance(r, line);
  r.refine = line.has("refine");
  r.sensitivity = line.has("sensitivity");
  const std::string* order = line.last("order");
  if (order == nullptr && r.stopband.empty()) throw UsageError("--order is required");
  if (order != nullptr) {
    r.order = static_cast<Integer>(option_integer("order", *order, 1, max_section));
  }
  set_family(r, line);
  // The number of poles to type follows from the order, so the stopband cannot be left to choose
  // it for this family.
  if (r.order == 0 && r.family == typed_poles) {
    throw UsageError("--family poles needs --order, even with --stopband");
  }
  set_poles(r, line);
  r.centre = required(line, "centre", "a frequency above 0", "Hz");
  r.bandwidth = required(line, "bandwidth", "a bandwidth above 0", "Hz");
  r.correct_centre = line.has("correct-centre");
  r.gbw_mhz = required(line, "gbw", "a gain-bandwidth product above 0", "MHz");
  set_gains(r, line);
  if (!line.has("c1")) throw UsageError("--c1 is required");
  r.c1 = per_section_values(line, "c1", r.order, "capacitances above 0", "pF");
  if (const std::string* series = line.last("series")) {
    r.series = series_named(*series);
    if (!r.series) out_of_range("series", *series, "E6, E12, E24, E48, E96 or E192");
  }
  only_for(line, "series-per-part", r.series.has_value(), "--series");
  r.series_per_part = line.has("series-per-part");
  if (const std::string* series = line.last("capacitor-series")) {
    r.capacitor_series = series_named(*series);
    // An unknown name leaves the optional empty, and an empty optional equals none of the three
    // values, so unknown names and the finer series are refused by the same test.
    const bool two_digits = r.capacitor_series == Series::e6 || r.capacitor_series == Series::e12 ||
                            r.capacitor_series == Series::e24;
    if (!two_digits) out_of_range("capacitor-series", *series, "E6, E12 or E24");
  }
  return r;
}

namespace {

// Outputs often do not exist yet, and equivalent() then reports false or an error instead of
// throwing. The second comparison covers that case by spelling: "a.svg" and "out/../a.svg" become
// the same absolute path. The first one finds links to one existing file, which spelling cannot
// show.
bool same_path(const std::string& one, const std::string& other) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::equivalent(one, other, error)) return true;
  return fs::absolute(one, error).lexically_normal() ==
         fs::absolute(other, error).lexically_normal();
}

}  // namespace

// The table pairs each option with the field it fills, so the passes below treat the outputs
// alike. The first pass reduces each spelling of standard output to "-", and the later passes rely
// on that when they compare with "-" alone.
BatchOutputs batch_outputs(const CommandLine& line) {
  BatchOutputs out;
  const std::pair<std::string_view, std::string*> paths[] = {{"spice", &out.spice},
                                                             {"circuit", &out.circuit},
                                                             {"plot", &out.plot},
                                                             {"csv", &out.csv},
                                                             {"runs-csv", &out.runs_csv}};
  for (const auto& [name, path] : paths) {
    if (const std::string* value = line.last(name)) {
      if (value->empty()) throw UsageError(option_name(name) + " needs a file name");
      *path = names_standard_output(*value) ? "-" : *value;
    }
  }
  // Starting the inner index at i + 1 visits each pair once and never compares a path with itself:
  // five outputs make ten pairs.
  for (std::size_t i = 0; i < std::size(paths); ++i) {
    for (std::size_t j = i + 1; j < std::size(paths); ++j) {
      const std::string& one = *paths[i].second;
      const std::string& other = *paths[j].second;
      if (one.empty() || other.empty()) continue;
      const std::string both = option_name(paths[i].first) + " and " + option_name(paths[j].first);
      if (one == "-" && other == "-") throw UsageError(both + " cannot both be standard output");
      if (one != "-" && other != "-" && same_path(one, other)) {
        throw UsageError(both + " name the same file '" + one + "'");
      }
    }
  }
  // Every output is one that can be written, found out before the design.
  for (const auto& [name, path] : paths) {
    if (path->empty() || *path == "-") continue;
    // This is a RunFailure and not a UsageError because the command line is well formed; the help
    // text gives the two different exit statuses, 1 and 2.
    if (const std::string problem = output_problem(*path); !problem.empty()) {
      throw RunFailure(problem);
    }
  }
  return out;
}

// The help text repeats rules that the code holds elsewhere, such as the exit statuses, the 1 dB
// warning and the single output to standard output, so a change to one of them must be made here
// too.
const ProgramInfo designer_program{
    .name = "bandpass-designer",
    .version = PROGRAM_VERSION,
    .usage = "[OPTION]...",
    .summary =
        "Active band-pass filters as cascades of second-order sections, one op-amp each.\n"
        "With no arguments, the design dialogue: a Butterworth, Chebyshev or Bessel\n"
        "prototype (or typed poles), the number of sections N (the band-pass has order\n"
        "2N), the centre frequency and bandwidth, the op-amp's gain-bandwidth product\n"
        "and the gain; then every section's centre frequency, Q, gain and parts.\n"
        "With design options, a batch design: no question is asked, and the printed\n"
        "report of the design (every section, 1 to N) goes to standard output.",
    .options = options,
    .epilogue =
        "Each section, between its input IN and its output OUT:\n"
        "\n"
        "                 +------------ C1 ------------+\n"
        "                 |                            |\n"
        "   IN ---- R1 ---A---- C2 ----N---- R3 -------+---- OUT\n"
        "                 |            |               |\n"
        "                 R2           +--- (-) \\      |\n"
        "                 |                      >-----+\n"
        "                gnd          +--- (+) /       |\n"
        "                             |                |\n"
        "                             P------ R5 ------+\n"
        "                             |\n"
        "                             R4\n"
        "                             |\n"
        "                            gnd\n"
        "\n"
        "C2 equals C1. R5 (10 kohm) and R4 = (K - 1) R5 give the op-amp the gain K;\n"
        "when K is 1 they are absent and P is ground. The sections are cascaded in\n"
        "order. As is a section's gain at its own centre Fs, A0 its gain at Ff, and\n"
        "a (at most 40) the design figure that allows for the op-amp's GBW. The\n"
        "exports and the response model the op-amp with DC gain 1E6 and a pole at\n"
        "GBW/1E6, and each capacitor with a dissipation factor of 0.1 %.\n"
        "\n"
        "After the report, each problem the design has (a resistor negative or zero,\n"
        "an op-amp too slow for a section, an impractical value, a response from the\n"
        "parts more than 1 dB from the ideal inside the band) is a warning on standard\n"
        "error. A design that cannot be built writes no file.\n"
        "\n"
        "Numbers are read as the dialogue reads them. Exit status: 0 when the design\n"
        "was made, 1 when its formulas failed, it cannot be built or a file could not\n"
        "be written, 2 for a usage error.\n"
        "The printer copy goes to the file named by LPT1 (LPT1.PRN when unset).\n"
        "Each output PATH may be - (standard output, in place of the report), one at\n"
        "most. Output files replace only regular files: a link is followed, a device\n"
        "or FIFO written in place, and all of a run's files appear together or none.",
};

// Both parsing steps finish before the design starts, so a usage error prints no part of a report.
// Errors are left to the caller as exceptions; the return value carries the status of a run that
// got through.
int run_designer(const CommandLine& line) {
  if (!line.operands.empty()) throw UsageError("unexpected argument '" + line.operands[0] + "'");
  if (line.empty()) {
    Console console = system_console();
    return run_program(console, bandpass_designer);
  }
  const BatchRequest request = batch_request(line);
  const BatchOutputs outputs = batch_outputs(line);
  const BatchResult result = run_batch(request, outputs);
  std::cout << result.out;
  // The warnings follow the report wherever both go.
  if (result.warnings.empty()) return result.status;
  // Standard output is settled before the warnings are written. A nonzero status from it ends the
  // run there and takes the place of the design's own status.
  if (const int status = output_status(designer_program)) return status;
  for (const std::string& warning : result.warnings) {
    std::cerr << designer_program.name << ": " << warning << "\n";
  }
  return result.status;
}
