// Fuzzes the analyser's whole keyboard dialogue: the fuzzed bytes are every
// line the user types, and the end of input ends the run.
#include <cstdint>
#include <string>

#include "analyser/analyser.h"
#include "fuzz/fuzz_console.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  run_fuzzed(circuit_analyser, std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
