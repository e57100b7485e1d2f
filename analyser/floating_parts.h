// Parts of a circuit that float: joined by their elements to one another
// but to neither ground nor the input node. Their nodes make every minor
// singular, so the minors leave them out, as they do nodes above every
// element.
#pragma once

#include <string>
#include <vector>

#include "analyser/analyser.h"

// The nodes of the floating parts, in order. A node that no element joins
// to another is not among them: its empty row keeps the minors zero, and
// its rows "inf", as the dialogue has always shown them.
std::vector<int> floating_nodes(const Analyser& a);

// "nodes 3, 4 and 5", "node 7", or the nodes' names when the circuit has
// them: "nodes x, y and z".
std::string node_list(const Analyser& a, const std::vector<int>& nodes);
