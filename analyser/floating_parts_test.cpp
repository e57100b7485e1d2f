/*
 * Checks which nodes count as floating for small circuits, and how a list of nodes reads. Most
 * circuits are stamped element by element into a fresh analyser by one helper, which then sets the
 * input node and asks for the floating nodes; the line is entered in its table directly.
 */
#include "analyser/floating_parts.h"

#include "analyser/elements.h"
#include "analyser/test_analyser.h"

namespace {

struct Element {
  char type;
  std::vector<Real> values;
};

std::vector<int> floating_of(const std::vector<Element>& elements, Real input = 1) {
  TestAnalyser t(8, 1);
  for (const Element& e : elements) stamp_element(t.a, e.type, e.values);
  t.a.input_node = input;
  return floating_nodes(t.a);
}

using Nodes = std::vector<int>;

TEST(FloatingNodes, PartsJoinedToNeitherGroundNorTheInput) {
  // The divider ties input node 1 to ground through node 2, so the input's part and ground's are
  // one here, and whatever floats comes from `extra`.
  const Element divider[] = {{'R', {1, 2, 1000}}, {'R', {2, 0, 1000}}};
  const struct {
    const char* what;
    std::vector<Element> extra;
    Nodes floating;
  } cases[] = {
      {"none", {}, {}},
      {"an island of a resistor and a capacitor",
       {{'R', {3, 4, 1000}}, {'C', {4, 5, 1}}},
       {3, 4, 5}},
      {"an island below the divider's nodes", {{'R', {6, 7, 1}}}, {6, 7}},
      {"the island grounded", {{'R', {3, 4, 1000}}, {'L', {4, 0, 1}}}, {}},
      {"joined to the input only", {{'R', {1, 3, 1000}}, {'R', {3, 4, 10}}}, {}},
      {"a capacitor of 0 joins nothing", {{'R', {3, 4, 1000}}, {'C', {4, 0, 0}}}, {3, 4}},
      {"a FET's drain joins it to its gate's part",
       {{'F', {2, 0, 3, 0.01f, 0}}, {'R', {3, 4, 1}}},
       {}},
      {"an op-amp's output joins it to its inputs' part",
       {{'A', {3, 4, 5, 6, 1000, 50}}, {'R', {3, 4, 1}}},
       {3, 4, 5, 6}},
      {"a node that no element joins is not a part", {{'R', {5, 5, 1000}}}, {}},
  };
  for (const auto& c : cases) {
    std::vector<Element> elements(std::begin(divider), std::end(divider));
    elements.insert(elements.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(floating_of(elements), c.floating) << c.what;
  }
}

// With the input at 3, nodes 3 and 4 are its part and 1 and 2 are ground's, so nothing is left to
// float. The line's ends, 3 and 4, have no other element and are held by the line's joins to
// ground alone.
TEST(FloatingNodes, TheInputsOwnPartAndLinesToGroundStay) {
  // The input on an island of its own: nothing of it floats, nor the part
  // joined to ground.
  EXPECT_EQ(floating_of({{'R', {1, 2, 1}}, {'R', {2, 0, 1}}, {'R', {3, 4, 1}}}, 3), Nodes{});
  TestAnalyser t(4, 1);
  stamp_element(t.a, 'R', {1, 0, 50});
  t.a.line_table[0] = {3, 4, 50, 1, 1, 0};  // a line's second conductor is ground
  // The line bypasses `stamp_element`, so the highest node is raised by hand to bring nodes 3 and
  // 4 into the scan.
  raise_highest_node(t.a, 4);
  t.a.input_node = 1;
  EXPECT_EQ(floating_nodes(t.a), Nodes{});
}

TEST(FloatingNodes, NodeListReadsAsASentenceWithTheNamesThereAre) {
  TestAnalyser t;
  EXPECT_EQ(node_list(t.a, {7}), "node 7");
  EXPECT_EQ(node_list(t.a, {3, 4}), "nodes 3 and 4");
  EXPECT_EQ(node_list(t.a, {3, 4, 5}), "nodes 3, 4 and 5");
  // Names are indexed by node number, with ground at 0. Node 2 has an empty name and node 4 lies
  // past the end, so both fall back to their numbers.
  t.a.node_names = {"0", "in", "", "x"};
  EXPECT_EQ(node_list(t.a, {1, 2, 3, 4}), "nodes in, 2, x and 4");
}

}  // namespace
