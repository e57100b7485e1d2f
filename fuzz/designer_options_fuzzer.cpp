// Fuzzes the designer's command line: the fuzzed bytes, split at NUL bytes,
// are the arguments. They go through the shared parser and into the batch
// request and the outputs, where every bad value must be a usage error and
// every output that cannot be written a failed run.
#include <cstdint>
#include <string>
#include <vector>

#include "designer/command_line.h"
#include "fuzz/fuzz_arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> arguments = fuzzed_arguments(data, size);
  try {
    const CommandLine line = parse_command_line(designer_program, arguments);
    help_text(designer_program);
    if (line.empty()) return 0;
    batch_request(line);
    batch_outputs(line);
  } catch (const UsageError&) {
  } catch (const RunFailure&) {  // an output that cannot be written
  }
  return 0;
}
