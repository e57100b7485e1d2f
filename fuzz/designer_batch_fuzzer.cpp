// Fuzzes the designer's batch design: the fuzzed bytes, split at NUL bytes,
// are the design options; every output goes to a temporary folder, whatever
// the options name. A design that is made must leave a netlist, a datafile,
// a CSV table, a well-formed SVG picture and, with tolerance runs, their CSV
// table, with no infinity or NaN in any of them; one that fails, or cannot be
// built, must leave no file at all.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "designer/command_line.h"
#include "designer/exports.h"
#include "fuzz/fuzz_arguments.h"
#include "plot/test_xml.h"

namespace {

namespace fs = std::filesystem;

// Longer spans and more tolerance runs take the fuzzer's time without
// finding more.
constexpr int fuzzed_points = 2000;
constexpr int fuzzed_runs = 20;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void check(bool condition) {
  if (!condition) std::abort();
}

bool finite_text(const std::string& text) {
  return text.find("inf") == std::string::npos && text.find("nan") == std::string::npos;
}

bool within_budget(const BatchRequest& request) {
  try {
    return export_span(make_batch_design(request).design).points <= fuzzed_points;
  } catch (const ErrorStop&) {
    return true;  // the batch run meets the same fault and reports it
  } catch (const RunFailure&) {
    return true;  // the same: an unreachable stopband, say
  }
}

void check_outputs(const fs::path& folder, const BatchRequest& request, const BatchOutputs& out,
                   const BatchResult& result) {
  check(!result.out.empty());
  // A design that cannot be built says so and writes nothing.
  if (result.status != 0) {
    check(!result.warnings.empty());
    check(fs::is_empty(folder));
    return;
  }
  for (const std::string* path : {&out.spice, &out.circuit, &out.plot, &out.csv}) {
    check(finite_text(contents(*path)));
  }
  check(contents(out.spice).ends_with(".end\n"));
  check(contents(out.circuit).ends_with("\"E\"\n"));
  check(contents(out.csv).starts_with("frequency_hz,gain_db,phase_deg,delay_s\n"));
  check(parse_xml(contents(out.plot)).name == "svg");
  const bool runs = request.tolerance.has_value();
  if (runs) check(finite_text(contents(out.runs_csv)));
  check(std::distance(fs::directory_iterator(folder), {}) == (runs ? 5 : 4));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> arguments = fuzzed_arguments(data, size);
  BatchRequest request;
  try {
    const CommandLine line = parse_command_line(designer_program, arguments);
    if (line.empty() || line.has("help") || line.has("version")) return 0;
    request = batch_request(line);
  } catch (const UsageError&) {
    return 0;
  }
  if (request.tolerance) request.tolerance->runs = std::min(request.tolerance->runs, fuzzed_runs);
  if (!within_budget(request)) return 0;
  const fs::path folder = "/tmp/fuzz-designer-" + std::to_string(::getpid());
  fs::remove_all(folder);
  fs::create_directories(folder);
  const BatchOutputs outputs{(folder / "f.cir").string(), (folder / "f.dat").string(),
                             (folder / "f.svg").string(), (folder / "f.csv").string(),
                             (folder / "runs.csv").string()};
  try {
    check_outputs(folder, request, outputs, run_batch(request, outputs));
  } catch (const RunFailure&) {
    check(fs::is_empty(folder));
  }
  fs::remove_all(folder);
  return 0;
}
