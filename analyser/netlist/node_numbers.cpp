/*
 * Gives each node name a number, shared by the names that are one node for the small signal. Joins
 * keeps the groups as a union-find forest, join_nodes merges them across voltage sources and
 * refuses sources and lines that do not fit the result, and number_nodes hands out the numbers.
 * Merging must be complete before numbering, because a join changes roots.
 */
#include "analyser/netlist/node_numbers.h"

#include <numeric>

#include "analyser/run_control.h"

namespace {

// Names joined by voltage sources share one root; the ground names share the
// root `ground`, one past the last name.
struct Joins {
  std::vector<int> parent;
  int ground;

  explicit Joins(const Netlist& n) : parent(n.names.size() + 1), ground(int(n.names.size())) {
    std::iota(parent.begin(), parent.end(), 0);
    for (std::size_t i = 0; i < n.keys.size(); ++i) {
      if (is_ground(n.keys[i])) parent[i] = ground;
    }
  }

  // Each step points an entry at its grandparent, which shortens the path for later lookups.
  int root(int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  }

  // Ground stays the root of its set.
  void join(int a, int b) {
    a = root(a);
    b = root(b);
    if (a == b) return;
    if (a == ground) std::swap(a, b);
    parent[a] = b;
  }
};

[[noreturn]] void fail_at(const Netlist& n, const NetlistElement& e, const std::string& message) {
  fail(n.files[e.file], e.line, message);
}

// Every voltage source but the AC source is a short for the small signal:
// its two nodes become one.
void join_nodes(const Netlist& n, Joins& joins) {
  const NetlistElement* source = n.ac_source >= 0 ? &n.elements[n.ac_source] : nullptr;
  const bool voltage_input = source != nullptr && source->type == 'v';
  const auto input_grounded = [&] {
    return voltage_input && joins.root(source->nodes[0]) == joins.ground;
  };
  if (input_grounded()) fail_at(n, *source, "AC source " + source->name + " drives ground");
  for (const NetlistElement& e : n.elements) {
    if (e.type != 'v' || e.ac) continue;
    joins.join(e.nodes[0], e.nodes[1]);
    // Tested after each join, so the message names the source whose join grounded the input, not
    // the AC source.
    if (input_grounded()) fail_at(n, e, e.name + " shorts the AC source " + source->name);
  }
  // Waits until all joins are made, because another source may tie the negative node to ground.
  if (voltage_input && joins.root(source->nodes[1]) != joins.ground) {
    fail_at(
        n, *source,
        "unsupported AC source " + source->name + " off ground (its negative node must be ground)");
  }
  if (source != nullptr && source->type == 'i') {
    const bool first = joins.root(source->nodes[0]) == joins.ground;
    const bool second = joins.root(source->nodes[1]) == joins.ground;
    // Equal means that both nodes are ground or neither is.
    if (first == second) {
      fail_at(
          n, *source,
          "unsupported AC current source " + source->name +
              (first ? " between two nodes of ground" : " off ground (one node must be ground)"));
    }
  }
  for (const NetlistElement& e : n.elements) {
    if (e.type != 't') continue;
    if (joins.root(e.nodes[1]) != joins.ground || joins.root(e.nodes[3]) != joins.ground) {
      fail_at(n, e,
              "unsupported line " + e.name +
                  " off ground (its second and fourth nodes must be ground)");
    }
  }
}

}  // namespace

void number_nodes(Netlist& n, const std::vector<NamePlace>& first_use) {
  Joins joins(n);
  join_nodes(n, joins);
  std::vector<int> group_number(n.names.size() + 1, -1);
  group_number[joins.ground] = 0;
  n.numbers.clear();
  for (std::size_t i = 0; i < n.names.size(); ++i) {
    // A reference, so the number given to a group's first name is found by its later ones. With
    // node_count at 0, the names in, 0, vcc, out, where a source ties vcc to ground, get 1, 0, 0,
    // 2.
    int& number = group_number[joins.root(int(i))];
    if (number < 0) {
      number = ++n.node_count;
      if (number > max_nodes) {
        fail(n.files[first_use[i].file], first_use[i].line,
             "more than " + std::to_string(max_nodes) + " nodes");
      }
    }
    n.numbers.push_back(number);
  }
}
