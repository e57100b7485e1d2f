// A netlist's node names numbered: ground and the names voltage sources
// join to it 0, names joined to each other one number.
#pragma once

#include <vector>

#include "analyser/netlist/cards.h"

void number_nodes(Netlist& netlist, const std::vector<NamePlace>& first_use);
