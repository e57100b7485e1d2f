// Fuzzes subcircuit expansion: the fuzzed bytes are the cards after a fixed
// title, source and library of definitions, so that most inputs call,
// nest and parameterise subcircuits; the expanded netlist is then numbered
// and listed. Included files are the library, whatever their name.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analyser/netlist/spice_netlist.h"

namespace {

const char* const definitions =
    ".param g=2 r={1k*g}\n"
    ".subckt amp in out params: gain=1 rin={r}\n"
    "Rin in 0 {rin}\n"
    "E1 out 0 in 0 {gain}\n"
    ".ends amp\n"
    ".subckt pair a b params: k=1\n"
    ".subckt half p q\n"
    "R1 p q {k*1k}\n"
    ".ends half\n"
    "X1 a m half\n"
    "X2 m b half\n"
    "Xa m n amp gain={k}\n"
    ".ends pair\n";

std::optional<std::string> library(const std::string&, std::string&) {
  return std::string(definitions);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = std::string("fuzzed subcircuits\nV1 in 0 AC 1\n") + definitions +
                           std::string(reinterpret_cast<const char*>(data), size);
  try {
    const Netlist netlist = read_netlist(text, "fuzz.cir", library);
    (void)node_table(netlist);
  } catch (const NetlistError&) {
  }
  return 0;
}
