// Fuzzes the designer's whole dialogue: the fuzzed bytes are every line the
// user types, and the end of input ends the run.
#include <cstdint>
#include <string>

#include "designer/designer.h"
#include "fuzz/fuzz_console.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  run_fuzzed(bandpass_designer, std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
