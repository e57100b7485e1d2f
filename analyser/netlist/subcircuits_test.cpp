/*
 * Feeds short netlists through read_netlist and checks the expanded result, so parsing, expansion
 * and evaluation are tested together rather than expand_subcircuits alone. The accepted netlists
 * are compared by node table, element names, values and couplings. The refused ones go through
 * error_of, which turns the thrown NetlistError into text, and are compared with the whole
 * message, including the line number. Adding or removing a line in a netlist therefore shifts the
 * expected numbers.
 */
#include "analyser/netlist/subcircuits.h"

#include <gtest/gtest.h>

#include <map>

#include "analyser/netlist/spice_netlist.h"

namespace {

// Stands in for the file reader and fails on each request, so a netlist here has to be complete in
// its own text.
std::optional<std::string> no_files(const std::string&, std::string& error) {
  error = "No such file or directory";
  return std::nullopt;
}

// Elements of the same name would collapse into one entry, which the size check in the calling
// test would show.
std::map<std::string, double> values(const Netlist& n) {
  std::map<std::string, double> by_name;
  for (const NetlistElement& e : n.elements) by_name[e.name] = e.value;
  return by_name;
}

// X1 takes the defaults: twice = 200 and scaled = 2*10 = 20 give rs = 220. X2 passes g=3, so
// scaled = 30 and rs = 230, and its c={r*1n} is evaluated with the global r, giving 100e-9.
TEST(Subcircuits, InstancesHaveLocalNodesAndNamesAndTheirOwnParameters) {
  const std::string text =
      "nested\n"
      ".param r=100 twice={2*r}\n"
      "V1 in 0 AC 1\n"
      "X1 in mid stage\n"
      "X2 mid OUT stage g=3 c={r*1n}\n"
      ".subckt stage a b params: g=2 c=1n scaled={g*10}\n"
      ".global Vref\n"
      ".param rs={twice+scaled}\n"
      ".subckt follower p q\n"
      "E1 q 0 p 0 {g}\n"  // the enclosing instance's g
      "R9 q vref {r}\n"
      ".ends follower\n"
      "R1 a n {rs}\n"
      "C1 n gnd {c}\n"
      "Xf n b follower\n"
      ".ends stage\n"
      ".ac dec 1 1 10\n"
      ".print ac v(out)\n";
  const Netlist n = read_netlist(text, "t.cir", no_files);
  // Numbers follow first use in the expanded cards, each instance being expanded at its call.
  // Ports take the caller's names, so follower's q shows up as mid and OUT, while gnd is listed as
  // a second name of node 0. The global vref stays a single node for both instances.
  EXPECT_EQ(node_table(n), "in 1\n0 0\nX1.n 2\ngnd 0\nmid 3\nvref 4\nX2.n 5\nOUT 6\n");
  const std::map<std::string, double> want{
      {"V1", 0},      {"X1.R1", 220},    {"X1.C1", 1e-9}, {"X1.Xf.E1", 2},   {"X1.Xf.R9", 100},
      {"X2.R1", 230}, {"X2.C1", 100e-9}, {"X2.Xf.E1", 3}, {"X2.Xf.R9", 100},
  };
  const std::map<std::string, double> got = values(n);
  // Stops the test on a missing element, before got.at could throw for it.
  ASSERT_EQ(got.size(), want.size());
  for (const auto& [name, value] : want) EXPECT_DOUBLE_EQ(got.at(name), value) << name;
  // An instance's own node names, as the command line gives them.
  EXPECT_EQ(node_number(n, "x2.N"), 5);
}

TEST(Subcircuits, PortsMayBeGroundAndCallsMayComeBeforeTheirDefinitions) {
  const std::string text =
      "ports\n"
      "V1 in 0 AC 1\n"
      "X1 in 0 out amp\n"
      ".subckt amp inp inn out\n"
      "G1 0 x inp inn 1m\n"
      "R1 x 0 1k\n"
      "E1 out inn x 0 1\n"
      ".ends\n"
      "RL out 0 1k\n"
      ".ac dec 1 1 10\n"
      ".print ac v(out)\n";
  const Netlist n = read_netlist(text, "t.cir", no_files);
  // Port inn is bound to 0, so it adds no name of its own; only the inner x gets the instance
  // prefix.
  EXPECT_EQ(node_table(n), "in 1\n0 0\nX1.x 2\nout 3\n");
  ASSERT_EQ(n.elements.size(), 5u);
  // X1's three cards stand where its call was, between V1 and RL, so index 3 is the last of them.
  EXPECT_EQ(n.elements[3].name, "X1.E1");
  EXPECT_EQ(n.elements[3].line, 7);
}

// A K card couples the inductors of its own instance.
TEST(Subcircuits, CouplingsNameTheInstancesInductors) {
  const std::string text =
      "transformers\n"
      "V1 in 0 AC 1\n"
      "X1 in mid xfmr\n"
      "X2 mid out xfmr k=0.5\n"
      "RL out 0 1k\n"
      ".subckt xfmr p s params: k=0.9\n"
      "LP p 0 1m\n"
      "LS s 0 4m\n"
      "KPS LP LS {k}\n"
      ".ends\n"
      ".ac dec 1 1k 10k\n"
      ".print ac v(out)\n";
  const Netlist n = read_netlist(text, "t.cir", no_files);
  ASSERT_EQ(n.couplings.size(), 2u);
  // The coupling's name keeps the case of its card, while the inductor names it refers to are in
  // lower case.
  EXPECT_EQ(n.couplings[0].name, "X1.KPS");
  EXPECT_EQ(n.couplings[0].first, "x1.lp");
  EXPECT_EQ(n.couplings[0].second, "x1.ls");
  EXPECT_EQ(n.couplings[0].k, 0.9);
  EXPECT_EQ(n.couplings[1].first, "x2.lp");
  EXPECT_EQ(n.couplings[1].k, 0.5);
}

std::string error_of(const std::string& text) {
  try {
    read_netlist("t\nV1 in 0 AC 1\n" + text + ".ac dec 1 1 10\n.print ac v(in)\n", "t.cir",
                 no_files);
  } catch (const NetlistError& error) {
    return error.what();
  }
  return "";
}

TEST(Subcircuits, Refusals) {
  std::string deep;
  for (int i = 0; i <= max_subcircuit_depth; ++i) {
    deep += ".subckt s" + std::to_string(i) + " a\nX a s" + std::to_string(i + 1) + "\n.ends\n";
  }
  deep += ".subckt s" + std::to_string(max_subcircuit_depth + 1) + " a\nR a 0 1\n.ends\nX0 in s0\n";
  // Each level doubles the elements: 2^17 resistors.
  std::string wide = ".subckt w0 a\nR1 a 0 1k\nR2 a 0 1k\n.ends\n";
  for (int i = 1; i <= 17; ++i) {
    const std::string lower = "w" + std::to_string(i - 1);
    wide += ".subckt w" + std::to_string(i) + " a\nXa a " + lower + "\nXb a " + lower + "\n.ends\n";
  }
  wide += "X in w17\n";
  struct Case {
    std::string text;
    const char* message;
  };
  // Errors in an element or a nested call point at the card inside the definition and name the
  // full instance path, whereas a wrong node count or an unknown parameter points at the call.
  // With "X1 in" the last word is taken as the subcircuit name, so the message complains about
  // "in".
  const Case cases[] = {
      {".subckt loop a\nX1 a loop\n.ends\nX1 in loop\n",
       "t.cir:4: recursive call of subcircuit loop by X1.X1"},
      {".subckt p a\nX1 a q\n.ends\n.subckt q a\nX2 a p\n.ends\nX1 in p\n",
       "t.cir:7: recursive call of subcircuit p by X1.X1.X2"},
      {deep, "t.cir:151: subcircuit calls nested more than 50 deep"},
      {wide, "t.cir:5: more than 100000 elements once subcircuits are expanded"},
      {".subckt s a b\nR1 a b 1k\n.ends\nX1 in s\n",
       "t.cir:6: X1 gives 1 nodes for the 2 of subcircuit s"},
      {".subckt s a b\nR1 a b 1k\n.ends\nX1 in x y s\n",
       "t.cir:6: X1 gives 3 nodes for the 2 of subcircuit s"},
      {".subckt s a params: r=1\nR1 a 0 {r}\n.ends\nX1 in s q=2\n",
       "t.cir:6: subcircuit s has no parameter q"},
      {".subckt s a\nR1 a 0 1\n.ends\nX1 in s m=2\n",
       "t.cir:6: unsupported multiplier m= of X1 (a subcircuit's parallel copies)"},
      {".subckt s a params: r={x}\nR1 a 0 {r}\n.ends\nX1 in s\n",
       "t.cir:3: X1: unknown parameter 'x' in {x}"},
      {".subckt s a\nR1 a 0 {r}\n.ends\nX1 in s\n", "t.cir:4: X1.R1: unknown parameter 'r' in {r}"},
      {".subckt s a\n.param r={1/0}\nR1 a 0 1\n.ends\nX1 in s\n",
       "t.cir:4: X1: division by zero in {1/0}"},
      {"X1 in s r={2*}\n.subckt s a params: r=1\nR1 a 0 {r}\n.ends\n",
       "t.cir:3: X1: malformed expression r={2*}"},
      {"X1\n", "t.cir:3: X1 needs a subcircuit name"},
      {"X1 in\n", "t.cir:3: unknown subcircuit in of X1"},
      {"X1 in nowhere\n", "t.cir:3: unknown subcircuit nowhere of X1"},
      {".subckt s a\n.subckt inner b\nR1 b 0 1\n.ends inner\n.ends s\nX1 in inner\n",
       "t.cir:8: unknown subcircuit inner of X1"},
      {".subckt s a\nR1 a 0 1\n.ends t\n", "t.cir:5: .ends t closes subcircuit s"},
      {".ends\n", "t.cir:3: .ends without .subckt"},
      {".subckt\n", "t.cir:3: missing name of .subckt"},
      {".subckt s a\n.ends\n.subckt S b\n.ends\n", "t.cir:5: second definition of subcircuit s"},
      {".subckt s a\n.ac dec 1 1 10\n.ends\nX1 in s\n",
       "t.cir:4: unsupported .ac inside subcircuit s"},
      {".subckt s a params: r\n.ends\n", "t.cir:3: malformed expression r"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.text;
}

}  // namespace
