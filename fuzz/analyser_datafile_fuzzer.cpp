// Fuzzes the analyser's datafile path: the fuzzed bytes are the datafile, read
// up to its E record and swept; every keyboard question is answered "E", which
// also ends entry after a bad symbol and says no to every closing question.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "analyser/analyser.h"
#include "fuzz/fuzz_console.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = "/tmp/fuzz-circuit-" + std::to_string(::getpid()) + ".cir";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), size);
  std::string typed = "Y\n" + path + "\n";
  for (int i = 0; i < 8; ++i) typed += "E\n";
  run_fuzzed(circuit_analyser, typed);
  ::unlink(path.c_str());
  return 0;
}
