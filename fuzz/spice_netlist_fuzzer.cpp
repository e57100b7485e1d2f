// Fuzzes the netlist reader: the fuzzed bytes are a netlist, read, loaded
// into the analyser's tables and swept for a few rows, once as the netlist
// says and once between its first and last node names. What it includes
// is the one library below, whatever the name, so that no file is read.
#include <cstdint>
#include <optional>
#include <sstream>
#include <string_view>

#include "analyser/netlist/spice_netlist.h"
#include "analyser/sweep.h"

namespace {

// A netlist may ask for a million frequencies; a few rows reach every stamp.
struct RowBudgetSpent {};
int rows_left = 0;

void count_row(Analyser&) {
  if (--rows_left < 0) throw RowBudgetSpent{};
}
void end_row(Analyser&) {}

void load_and_sweep(const Netlist& netlist, const NetlistChoices& choices) {
  std::istringstream keyboard;
  std::ostringstream screen;
  Console console;
  console.keyboard = &keyboard;
  console.screen = &screen;
  Analyser a(console);
  try {
    load_netlist(a, netlist, choices);
    rows_left = 4;
    sweep_rows(a, {count_row, end_row});
  } catch (const RunFailure&) {
  } catch (const UsageError&) {
  } catch (const ErrorStop&) {
  } catch (const RowBudgetSpent&) {
  }
}

std::optional<std::string> library(const std::string&, std::string&) {
  return std::string(
      ".subckt amp in out params: g=2\nE1 out 0 in 0 {g}\nR1 out 0 1k\n.ends\n"
      ".lib typical\n.param r=1k\n.endl\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Netlist netlist;
  try {
    netlist = read_netlist(text, "fuzz.cir", library);
  } catch (const NetlistError&) {
    return 0;
  }
  (void)node_table(netlist);
  load_and_sweep(netlist, {});
  if (!netlist.names.empty()) {
    load_and_sweep(netlist, {netlist.names.front(), netlist.names.back(), true});
  }
  return 0;
}
