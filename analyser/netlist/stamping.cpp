#include "analyser/netlist/stamping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>

#include "analyser/elements.h"
#include "analyser/netlist/coupled_inductors.h"
#include "analyser/network.h"
#include "analyser/run_control.h"
#include "analyser/solution.h"

namespace {

// The output resistance behind which an E source's controlled voltage is
// stamped. Against an ideal source it costs a grounded load RL the gain
// 20 log10(1 + RO / RL): 0.00087 dB at 1 kilohm. Smaller is not better in 32
// bits: at an output off ground the load's conductance is resolved against
// 1 / RO, and 0.01 ohm measured errors of a few tenths of a dB with loads of
// 10 kilohms, 0.1 ohm below 0.01 dB.
constexpr Real e_source_ohms = 0.1f;
// In 64 bits a load's conductance keeps its digits against a far larger
// 1 / RO: 0.1 milliohm resolves 1 megohm off ground to a few parts in a
// million, and costs a 50 ohm load to ground 0.000017 dB.
constexpr double wide_e_source_ohms = 1e-4;

// The controlled voltage gain × V(nc+ - nc-) behind a small output
// resistance between n+ and n-, the op-amp element's stamp.
void stamp_e_source(Analyser& a, Real p, Real n, Real cp, Real cn, double gain) {
  if (a.precision != 64) {
    return stamp_element(a, 'A', {cp, cn, p, n, stored(gain), e_source_ohms});
  }
  const double conductance = stored_double(divide(1, wide_e_source_ohms));
  stamp_branch(a, a.conductance_stamps, n, p, stored(conductance), conductance);
  const double gm = stored_double(divide(gain, wide_e_source_ohms));
  stamp_vccs(a, n, p, cp, cn, stored(gm), gm);
}

[[noreturn]] void fail_at(const Netlist& n, int file, int line, const std::string& message) {
  fail(n.files[file], line, message);
}

int named_node(const Netlist& n, const OutputRequest& request) {
  const std::optional<int> number = node_number(n, request.node);
  if (!number) fail_at(n, request.file, request.line, "no node named " + request.node);
  if (*number == 0) {
    fail_at(n, request.file, request.line, "the output node " + request.node + " is ground");
  }
  return *number;
}

int chosen_node(const Netlist& n, const std::string& name, const std::string& option) {
  const std::optional<int> number = node_number(n, name);
  const auto refuse = [&](const std::string& why) {
    throw UsageError("invalid value '" + name + "' for --" + option + " (" + why + ")");
  };
  if (!number) refuse("no node of that name in " + n.file);
  if (*number == 0) refuse("a node of ground");
  return *number;
}

// A voltage source drives its first node; a current source the node that is
// not ground (SPICE's current flows from the first node through the source
// to the second, so I 0 n AC 1 drives 1 A into n, I n 0 AC 1 draws it out).
int input_node(const Netlist& n, const NetlistChoices& choices) {
  if (!choices.input.empty()) return chosen_node(n, choices.input, "input");
  if (n.ac_source < 0) fail(n.file, "no AC voltage source to drive the input");
  const NetlistElement& source = n.elements[n.ac_source];
  const int first = n.numbers[source.nodes[0]];
  if (source.type == 'i' && first == 0) return n.numbers[source.nodes[1]];
  return first;
}

bool current_leaves_input(const Netlist& n) {
  if (n.ac_source < 0) return false;
  const NetlistElement& source = n.elements[n.ac_source];
  return source.type == 'i' && n.numbers[source.nodes[0]] != 0;
}

struct Output {
  int node = 0;
  int reference = 0;
};

// v(node) or v(node, reference) of the netlist, unless the command line
// names the output.
Output output_nodes(const Netlist& n, const NetlistChoices& choices) {
  if (!choices.output.empty()) return {chosen_node(n, choices.output, "output"), 0};
  if (!n.output) fail(n.file, "no output node: name one with --output or in a .print ac line");
  const OutputRequest& request = *n.output;
  Output output{named_node(n, request), 0};
  if (request.reference.empty()) return output;
  const std::optional<int> reference = node_number(n, request.reference);
  if (!reference) fail_at(n, request.file, request.line, "no node named " + request.reference);
  if (*reference == output.node) {
    fail_at(n, request.file, request.line,
            "v(" + request.node + "," + request.reference + ") is the same node twice");
  }
  output.reference = *reference;
  return output;
}

std::string ac_problem(AcProblem problem) {
  switch (problem) {
    case AcProblem::none: break;
    case AcProblem::start_not_positive: return ".ac start frequency must be above 0 Hz";
    case AcProblem::stop_below_start: return ".ac stop frequency below its start";
    case AcProblem::shorter_than_one_step: return ".ac range shorter than one step";
    case AcProblem::too_many_points:
      return ".ac card gives more than " + std::to_string(max_ac_points) + " frequencies";
  }
  return "";
}

std::vector<Real> frequency_list(const Netlist& n) {
  const AcPoints points = ac_points(*n.ac);
  if (points.problem != AcProblem::none) {
    fail_at(n, n.ac_file, n.ac_line, ac_problem(points.problem));
  }
  std::vector<Real> list;
  for (const double f : points.frequencies) {
    if (!(f <= std::numeric_limits<Real>::max()) || Real(f) == 0) {
      fail_at(n, n.ac_file, n.ac_line, ".ac frequencies beyond the 32-bit range");
    }
    list.push_back(stored(f));
  }
  return list;
}

// The range when the command line gives none: the .ac card's points, and
// the equivalent analyser range shown with them.
void set_range(Analyser& a, const Netlist& n, const NetlistChoices& choices) {
  a.frequency_list.clear();
  if (!n.ac) {
    if (choices.own_range) return;
    if (!n.other_analysis.empty()) {
      fail_at(n, n.other_analysis_file, n.other_analysis_line,
              "unsupported " + n.other_analysis + " analysis: only an .ac sweep is analysed");
    }
    fail(n.file, "no .ac card: give one or a range on the command line");
  }
  std::vector<Real> list = frequency_list(n);
  a.freq_start = list.front();
  a.freq_end = list.back();
  a.freq_increment = n.ac->sweep == AcSweep::linear
                         ? stored(list.size() > 1 ? double(list[1]) - list[0] : 1)
                         : -Real(list.size());
  if (!choices.own_range) a.frequency_list = std::move(list);
}

Real node(const Netlist& n, const NetlistElement& e, int i) { return Real(n.numbers[e.nodes[i]]); }

// The inductors that K cards couple, in groups, each group's inductance
// matrix inverted into the inverse-inductance table: between the node pairs
// of inductors i and j, -Γij as a transconductance (the diagonal as a branch).
struct CoupledGroups {
  std::vector<int> group_of;  // by element index; -1: not coupled
  std::vector<std::vector<int>> members;
};

int inductor_named(const Netlist& n, const Coupling& k, const std::string& key) {
  for (std::size_t i = 0; i < n.elements.size(); ++i) {
    if (n.elements[i].type == 'l' && lower_case(n.elements[i].name) == key) return int(i);
  }
  fail_at(n, k.file, k.line, k.name + " couples " + key + ", which is no inductor of the netlist");
}

CoupledGroups coupled_groups(const Netlist& n) {
  std::vector<int> parent(n.elements.size());
  std::iota(parent.begin(), parent.end(), 0);
  const auto root = [&](int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  std::vector<bool> coupled(n.elements.size(), false);
  for (const Coupling& k : n.couplings) {
    const int a = inductor_named(n, k, k.first);
    const int b = inductor_named(n, k, k.second);
    if (a == b) fail_at(n, k.file, k.line, k.name + " couples " + k.first + " with itself");
    coupled[a] = coupled[b] = true;
    parent[root(a)] = root(b);
  }
  CoupledGroups groups{std::vector<int>(n.elements.size(), -1), {}};
  std::map<int, int> group_of_root;
  for (std::size_t i = 0; i < n.elements.size(); ++i) {
    if (!coupled[i]) continue;
    const auto [place, added] = group_of_root.emplace(root(int(i)), int(groups.members.size()));
    if (added) groups.members.emplace_back();
    groups.group_of[i] = place->second;
    groups.members[place->second].push_back(int(i));
  }
  return groups;
}

void stamp_group(Analyser& a, const Netlist& n, const std::vector<int>& members) {
  const int size = int(members.size());
  std::vector<double> l(static_cast<std::size_t>(size) * size, 0);
  const auto place = [&](int element) {
    return int(std::find(members.begin(), members.end(), element) - members.begin());
  };
  for (int i = 0; i < size; ++i) l[i * size + i] = n.elements[members[i]].value;
  const Coupling* last = nullptr;
  for (const Coupling& k : n.couplings) {
    const int i = place(inductor_named(n, k, k.first));
    const int j = place(inductor_named(n, k, k.second));
    if (i == size) continue;
    if (l[i * size + j] != 0) {
      fail_at(n, k.file, k.line, k.name + " couples " + k.first + " and " + k.second + " again");
    }
    const double m = k.k * std::sqrt(l[i * size + i] * l[j * size + j]);
    l[i * size + j] = l[j * size + i] = m;
    last = &k;
  }
  for (int i = 0; i < size; ++i) {
    if (!(l[i * size + i] > 0)) {
      const NetlistElement& e = n.elements[members[i]];
      fail_at(n, e.file, e.line, "coupled inductor " + e.name + " must be above 0 H");
    }
  }
  const std::vector<double> inverse = inverse_inductances(l, size);
  if (inverse.empty()) {
    fail_at(n, last->file, last->line,
            "the couplings of " + last->name + "'s inductors leave no positive inductance");
  }
  for (int i = 0; i < size; ++i) {
    const NetlistElement& ei = n.elements[members[i]];
    for (int j = 0; j < size; ++j) {
      const NetlistElement& ej = n.elements[members[j]];
      const double wide = -inverse[i * size + j];
      const Real gamma = stored(wide);
      if (i == j) {
        stamp_branch(a, a.inv_l_stamps, node(n, ei, 0), node(n, ei, 1), gamma, wide);
        continue;
      }
      add_transconductance(a, a.inv_l_stamps, node_index(a, node(n, ei, 0)),
                           node_index(a, node(n, ei, 1)), node_index(a, node(n, ej, 0)),
                           node_index(a, node(n, ej, 1)), gamma, wide);
    }
  }
}

void stamp(Analyser& a, const Netlist& n, const NetlistElement& e, int& line) {
  const auto v = [&](int i) { return node(n, e, i); };
  switch (e.type) {
    case 'r':
      return stamp_branch(a, a.conductance_stamps, v(0), v(1), stored(divide(1, stored(e.value))),
                          stored_double(divide(1, e.value)));
    case 'c': return stamp_branch(a, a.capacitance_stamps, v(0), v(1), stored(e.value), e.value);
    case 'l':
      return stamp_branch(a, a.inv_l_stamps, v(0), v(1), stored(divide(-1, stored(e.value))),
                          stored_double(divide(-1, e.value)));
    case 'g': return stamp_vccs(a, v(0), v(1), v(2), v(3), stored(e.value), e.value);
    case 'e':
      // An ideal source has no nodal form.
      return stamp_e_source(a, v(0), v(1), v(2), v(3), e.value);
    case 't': {
      // A lossless line of the same delay: its length in air.
      const Real length = stored(e.delay * speed_of_light);
      a.line_table[line++] = {v(0), v(2), stored(e.value), length, 1, 0};
      return;
    }
  }
}

void stamp_elements(Analyser& a, const Netlist& n) {
  const CoupledGroups groups = coupled_groups(n);
  int line = 0;
  for (std::size_t i = 0; i < n.elements.size(); ++i) {
    const NetlistElement& e = n.elements[i];
    try {
      if (groups.group_of[i] < 0) {
        stamp(a, n, e, line);
      } else if (groups.members[groups.group_of[i]].front() == int(i)) {
        stamp_group(a, n, groups.members[groups.group_of[i]]);
      }
    } catch (const ErrorStop& stop) {
      fail_at(n, e.file, e.line, e.name + ": " + std::string(fault_message(stop.fault)));
    }
  }
  save_entry_tables(a);
}

}  // namespace

void load_netlist(Analyser& a, const Netlist& netlist, const NetlistChoices& choices) {
  a.node_count = Real(netlist.node_count);
  a.line_count = Real(netlist.line_count);
  prepare_circuit(a);
  stamp_elements(a, netlist);
  a.input_node = Real(input_node(netlist, choices));
  a.current_input = netlist.ac_source >= 0 && netlist.elements[netlist.ac_source].type == 'i';
  a.current_leaves_input = current_leaves_input(netlist);
  const Output output = output_nodes(netlist, choices);
  a.output_node = Real(output.node);
  a.output_reference = Real(output.reference);
  set_range(a, netlist, choices);
}
