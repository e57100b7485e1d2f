// Fuzzes the analyser's batch run: the first two bytes choose the switches
// and options, the rest is the datafile or, with --spice, the netlist. The
// request is made by the command line, as a user's would be. A run that
// ends must leave a CSV file and a well-formed SVG picture with no infinity
// or NaN in either; a run that fails must leave no file at all.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analyser/command_line.h"
#include "analyser/sweep.h"
#include "fuzz/fuzz_console.h"
#include "plot/test_xml.h"

namespace {

namespace fs = std::filesystem;

// Sweeps of more rows take the fuzzer's time without finding more.
constexpr double fuzzed_rows = 2000;
struct RowBudgetSpent {};

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void check(bool condition) {
  if (!condition) std::abort();
}

void check_outputs(const fs::path& folder, const BatchRequest& r) {
  const std::string csv = contents(r.csv_path), svg = contents(r.plot_path);
  check(csv.starts_with("frequency_hz,"));
  check(csv.find("inf") == std::string::npos && csv.find("nan") == std::string::npos);
  check(svg.find("inf") == std::string::npos && svg.find("nan") == std::string::npos);
  check(parse_xml(svg).name == "svg");
  check(std::distance(fs::directory_iterator(folder), {}) == 2);
}

// The command line the two switch bytes stand for.
std::vector<std::string> arguments(std::uint8_t first, std::uint8_t second, const fs::path& folder,
                                   const std::string& file) {
  std::vector<std::string> line;
  const auto given = [&](bool on, std::initializer_list<const char*> words) {
    if (on) line.insert(line.end(), words.begin(), words.end());
  };
  given((first & 1) != 0, {"--impedance"});
  given((first & 6) == 2, {"--no-delay"});
  given((first & 6) == 4, {"--delay"});
  given((first & 6) == 6, {"--delay", "--no-delay"});
  given((first & 8) != 0, {"--print"});
  given((first & 16) != 0, {"--input-impedance"});
  given((first & 32) != 0, {"--output-impedance"});
  given((first & 64) != 0, {"--measure"});
  given((first & 128) != 0, {"--measure-gain", "-3"});
  given((second & 1) != 0, {"--measure-phase", "-45"});
  given((second & 6) == 2, {"--precision", "32"});
  given((second & 6) == 4, {"--precision", "64"});
  given((second & 8) != 0, {"--spice"});
  given((second & 16) != 0, {"--points", "7"});
  given((second & 32) != 0, {"--frequency", "1k"});
  // With points of its own: the row budget sees only the file's range.
  given((second & 64) != 0, {"--start", "10", "--end", "100k", "--points", "5"});
  line.insert(line.end(), {"--csv", (folder / "rows.csv").string(), "--plot",
                           (folder / "response.svg").string(), file});
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string id = std::to_string(::getpid());
  const fs::path folder = "/tmp/fuzz-batch-" + id;
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string file = "/tmp/fuzz-batch-" + id + ".cir";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data + 2), size - 2);
  BatchRequest r;
  bool ended = false;
  try {
    r = batch_request(
        parse_command_line(analyser_program, arguments(data[0], data[1], folder, file)));
    const auto load = r.load;
    r.load = [load](Analyser& a, const std::string& path) {
      load(a, path);
      try {
        start_frequency_list(a);
      } catch (const ErrorStop&) {
        return;  // the batch run meets the same fault and reports it
      }
      if (a.sweep.frequency_count > fuzzed_rows) throw RowBudgetSpent{};
    };
    ended = run_fuzzed([&](Console& console) { run_batch(console, r); }, "") == 0;
  } catch (const RunFailure&) {
  } catch (const UsageError&) {
  } catch (const RowBudgetSpent&) {
  }
  if (ended) {
    check_outputs(folder, r);
  } else {
    check(fs::is_empty(folder));
  }
  fs::remove_all(folder);
  ::unlink(file.c_str());
  return 0;
}
