// The expanded cards read into a netlist's elements, couplings, analysis and
// output, and what a .control block says of them.
#pragma once

#include <vector>

#include "analyser/netlist/spice_netlist.h"

// Where a node name is first used.
struct NamePlace {
  int file = 0;
  int line = 0;
};

// The netlist of `cards` (from expand_subcircuits of `deck`), its node
// names not yet numbered; `first_use` gets the place of each name.
Netlist read_elements(const Deck& deck, const std::vector<Card>& cards,
                      std::vector<NamePlace>& first_use);
