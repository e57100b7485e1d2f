/*
 * Finds the nodes cut off from both ground and the input by grouping linked nodes into parts, and
 * words a list of nodes as text. The grouping works on a copy of the analyser's links, so joins
 * added for the FET and the lines never reach the stored ones.
 */
#include "analyser/floating_parts.h"

#include <map>

#include "analyser/network.h"

namespace {

// The stamps made at each frequency join their nodes too; a line's second
// conductor is ground.
std::vector<int> links_with_frequency_stamps(const Analyser& a) {
  std::vector<int> links = a.node_links;
  const DelayedFet& fet = a.delayed_fet;
  if (fet.gm != 0) {
    const int source = node_index(a, fet.source);
    join_nodes(links, source, node_index(a, fet.gate));
    join_nodes(links, source, node_index(a, fet.drain));
  }
  for (const LineRow& line : a.line_table) {
    const int in = node_index(a, line[line_in]);
    const int out = node_index(a, line[line_out]);
    // A row with both ends on one node is skipped whole, so it does not ground that node either.
    if (in == out) continue;
    join_nodes(links, in, 0);
    join_nodes(links, out, 0);
  }
  return links;
}

}  // namespace

std::vector<int> floating_nodes(const Analyser& a) {
  if (a.node_links.empty()) return {};
  const std::vector<int> links = links_with_frequency_stamps(a);
  const int last = std::min(a.highest_node, a.nodes);
  std::map<int, int> sizes;
  // Ground is not counted, as the scan starts at 1; a part's size is its number of nodes up to
  // `last`.
  for (int node = 1; node <= last; ++node) ++sizes[part_of(links, node)];
  const int input = part_of(links, node_index(a, a.input_node));
  std::vector<int> floating;
  for (int node = 1; node <= last; ++node) {
    const int part = part_of(links, node);
    // Part 0 is ground's. A lone node has size 1 and is left out, while resistors 3-4 and 4-5 give
    // size 3 and list all three.
    if (part != 0 && part != input && sizes[part] > 1) floating.push_back(node);
  }
  return floating;
}

std::string node_list(const Analyser& a, const std::vector<int>& nodes) {
  std::string text = nodes.size() == 1 ? "node " : "nodes ";
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (i > 0) text += i + 1 == nodes.size() ? " and " : ", ";
    const std::size_t node = std::size_t(nodes[i]);
    // Names may be fewer than the nodes or empty; the number then stands in.
    const bool named = node < a.node_names.size() && !a.node_names[node].empty();
    text += named ? a.node_names[node] : std::to_string(node);
  }
  return text;
}
