// A SPICE netlist's linear AC subset: the text read into its elements and
// cards, its node names numbered, then stamped into the analyser's tables
// through the same stamps as a datafile's elements.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "analyser/analyser.h"
#include "analyser/netlist/spice_frequencies.h"
#include "console/command_line.h"

// What is wrong with a netlist, as "FILE:LINE: message", or "FILE: message"
// when no one line is at fault; it fails the run.
struct NetlistError : RunFailure {
  using RunFailure::RunFailure;
};

// An element that takes part in the small-signal network.
struct NetlistElement {
  char type = 0;  // 'r', 'c', 'l', 'g', 'e', 't' or 'v'
  std::string name;
  std::vector<int> nodes;  // indexes into Netlist::names, in the element's order
  double value = 0;        // ohms, farads, henrys, siemens, volts per volt; a line's Z0
  double delay = 0;        // a line's delay, seconds
  bool ac = false;         // the voltage source with an AC value
  int line = 0;
};

// v(node) or v(node, reference) on an output line.
struct OutputRequest {
  std::string node;
  std::string reference;  // empty: ground
  int line = 0;
};

struct Netlist {
  std::string file;
  // Node names in order of first appearance, as first written, and the
  // number each is given: 0 for ground and the names a voltage source joins
  // to it, equal numbers for names joined to each other.
  std::vector<std::string> names;
  std::vector<std::string> keys;  // the names in lower case
  std::vector<int> numbers;
  int node_count = 0;
  int line_count = 0;
  std::vector<NetlistElement> elements;
  int ac_source = -1;  // index into `elements`
  std::optional<AcCard> ac;
  int ac_line = 0;
  std::string other_analysis;  // the first analysis card other than .ac
  int other_analysis_line = 0;
  std::optional<OutputRequest> output;  // the first of a .print ac, .plot ac, .probe or .save
};

// Reads the netlist text of `file`; throws NetlistError on anything outside
// the supported subset.
Netlist read_netlist(std::string_view text, const std::string& file);
// The same from the file at `path` ("-": standard input), refused above
// max_input_bytes.
Netlist read_netlist_file(const std::string& path);

// The number of a node name (in any case); nullopt when the netlist has none.
std::optional<int> node_number(const Netlist& netlist, std::string_view name);

// "name number" lines, one per node name in order of first appearance.
std::string node_table(const Netlist& netlist);

// What the command line chooses: node names (empty: from the netlist), and
// whether it gives the frequency range itself, so that the .ac card only
// provides the range's defaults.
struct NetlistChoices {
  std::string input;
  std::string output;
  bool own_range = false;
};

// Sizes and creates the tables, stamps every element, and sets the input
// and output nodes and the range: the .ac card's frequencies, point for
// point, unless the command line gives its own range. A node name the
// netlist does not have, or one of ground, is a UsageError of --input or
// --output.
void load_netlist(Analyser& a, const Netlist& netlist, const NetlistChoices& choices);
