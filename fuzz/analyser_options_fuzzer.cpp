// Fuzzes the analyser's command line: the fuzzed bytes, split at NUL bytes,
// are the arguments. They go through the shared parser and, with a FILE,
// into the batch request, where every bad value must be a usage error and
// every output that cannot be written a failed run.
#include <cstdint>
#include <string>
#include <vector>

#include "analyser/command_line.h"
#include "fuzz/fuzz_arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> arguments = fuzzed_arguments(data, size);
  try {
    const CommandLine line = parse_command_line(analyser_program, arguments);
    help_text(analyser_program);
    if (line.operands.size() == 1) batch_request(line);
  } catch (const UsageError&) {
  } catch (const RunFailure&) {  // an output that cannot be written
  }
  return 0;
}
