// Fuzzes the analyser's batch run: the first byte chooses the switches and
// outputs, the rest is the datafile. A run that ends must leave a CSV file
// and a well-formed SVG picture with no infinity or NaN in either; a run
// that fails must leave no file at all.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "analyser/batch_run.h"
#include "analyser/datafile.h"
#include "analyser/sweep.h"
#include "console/command_line.h"
#include "fuzz/fuzz_console.h"
#include "plot/test_xml.h"

namespace {

namespace fs = std::filesystem;

// Sweeps of more rows take the fuzzer's time without finding more.
constexpr double fuzzed_rows = 2000;
struct RowBudgetSpent {};

void load_within_budget(Analyser& a, const std::string& file) {
  load_datafile(a, file);
  try {
    start_frequency_list(a);
  } catch (const ErrorStop&) {
    return;  // the batch run meets the same fault and reports it
  }
  if (a.sweep.frequency_count > fuzzed_rows) throw RowBudgetSpent{};
}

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const fs::path folder = "/tmp/fuzz-batch-" + std::to_string(::getpid());
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string file = "/tmp/fuzz-batch-" + std::to_string(::getpid()) + ".cir";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::uint8_t switches = data[0];
  BatchRequest r;
  r.file = file;
  r.load = load_within_budget;
  r.impedance = (switches & 1) != 0;
  if ((switches & 6) != 0) r.no_delay = (switches & 2) != 0 ? 1 : 0;
  r.print = (switches & 8) != 0;
  r.csv_path = (folder / "rows.csv").string();
  r.plot_path = (folder / "response.svg").string();
  bool ended = false;
  try {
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
