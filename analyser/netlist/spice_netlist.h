// A SPICE netlist's linear AC subset: the text (and the files it includes)
// read into its elements and cards, subcircuits expanded, its node names
// numbered, then stamped into the analyser's tables through the same stamps
// as a datafile's elements.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analyser/analyser.h"
#include "analyser/netlist/lexer.h"
#include "analyser/netlist/sources.h"
#include "analyser/netlist/spice_frequencies.h"

// An element that takes part in the small-signal network.
struct NetlistElement {
  char type = 0;  // 'r', 'c', 'l', 'g', 'e', 't', 'v' or 'i'
  std::string name;
  std::vector<int> nodes;  // indexes into Netlist::names, in the element's order
  double value = 0;        // ohms (in AC), farads, henrys, siemens, volts per volt; a line's Z0
  double delay = 0;        // a line's delay, seconds
  bool ac = false;         // the source with an AC value
  int line = 0;
  int file = 0;  // index into Netlist::files
};

// K: the coupling of two inductors, named as elements (lower case).
struct Coupling {
  std::string name;
  std::string first, second;
  double k = 0;
  int line = 0;
  int file = 0;
};

// v(node) or v(node, reference) on an output line.
struct OutputRequest {
  std::string node;
  std::string reference;  // empty: ground
  int line = 0;
  int file = 0;
};

struct Netlist {
  std::string file;
  std::vector<std::string> files;  // the netlist's own first, then those it includes
  // Node names in order of first appearance, as first written, and the
  // number each is given: 0 for ground and the names a voltage source joins
  // to it, equal numbers for names joined to each other.
  std::vector<std::string> names;
  std::vector<std::string> keys;  // the names in lower case
  std::vector<int> numbers;
  int node_count = 0;
  int line_count = 0;
  std::vector<NetlistElement> elements;
  std::vector<Coupling> couplings;
  int ac_source = -1;  // index into `elements`
  std::optional<AcCard> ac;
  int ac_line = 0;
  int ac_file = 0;
  std::string other_analysis;  // the first analysis card other than .ac
  int other_analysis_line = 0;
  int other_analysis_file = 0;
  // The first voltage of a .print or .plot (untyped or ac), .probe or .save;
  // failing those, of a print, plot or wrdata command of a .control block.
  std::optional<OutputRequest> output;
  // What the user is told on standard error: control commands left alone.
  std::vector<std::string> warnings;
};

// Reads the netlist text of `file`, and the files it includes from `files`;
// throws NetlistError on anything outside the supported subset.
Netlist read_netlist(std::string_view text, const std::string& file,
                     const FileSource& files = file_from_disk);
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
