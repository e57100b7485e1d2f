#include "analyser/netlist/spice_netlist.h"

#include <string>

#include "analyser/solution.h"
#include "analyser/test_analyser.h"

namespace {

// The message that refuses `text` as t.cir, read and loaded; empty when it
// loads.
std::string error_of(const std::string& text, const NetlistChoices& choices = {}) {
  // Only a NetlistError becomes a string. A UsageError, raised for a bad --input or --output,
  // passes through to the caller, and CommandLineNodes relies on that.
  try {
    TestAnalyser t;
    load_netlist(t.a, read_netlist(text, "t.cir"), choices);
  } catch (const NetlistError& error) {
    return error.what();
  }
  return "";
}

// A netlist that loads, around the lines under test.
std::string around(const std::string& lines) {
  return "test\nV1 in 0 AC 1\nR1 in out 1k\n" + lines + "\n.ac dec 1 1 100\n.print ac v(out)\n";
}

TEST(NetlistErrors, UnsupportedConstructsAndMalformedLines) {
  struct Case {
    std::string text;
    const char* message;
  };
  // {1e300*1e300} overflows a double while it is evaluated, whereas {1e30*1e10} gives 1e40 and
  // only then exceeds the 32-bit limit near 3.4e38. K3's three couplings each lie between -1 and
  // 1, but 1 + 2(0.9)(0.9)(-0.9) - 3(0.81) = -2.888 is a negative determinant. V2 ties a to ground
  // and V3 ties in to a, which would leave the AC source's node at ground. The sweep dec 1 1 9 has
  // floor(log10 9) = 0 steps. A value on a continuation line is reported at that line, 6 for
  // '10%'.
  const Case cases[] = {
      {"", "t.cir: empty netlist"},
      {" \n\t\n", "t.cir: empty netlist"},
      {"title only\n", "t.cir: no AC voltage source to drive the input"},
      {"t\nR1 in 0 1k\n.ac dec 1 1 10\n.print ac v(in)\n",
       "t.cir: no AC voltage source to drive the input"},
      {around("R2 out 0"), "t.cir:4: missing resistance of R2"},
      {around("R2 out"), "t.cir:4: R2 needs 2 nodes"},
      {around("C2 out"), "t.cir:4: C2 needs 2 nodes"},
      {around("E1 out 0 in"), "t.cir:4: E1 needs 4 nodes"},
      {around("G1 out 0 in = 1"), "t.cir:4: G1 needs 4 nodes"},
      {around("G1 out 0 in 0"), "t.cir:4: missing transconductance of G1"},
      {around("R2 out 0 4k7"), "t.cir:4: unknown suffix in '4k7', the resistance of R2"},
      {around("R2 out 0\n* comment\n+ 10%"),
       "t.cir:6: unknown suffix in '10%', the resistance of R2"},
      {around("C2 out 0 big"), "t.cir:4: 'big' is not a number, the capacitance of C2"},
      {around("L2 out 0 1e39"), "t.cir:4: '1e39' is beyond the 32-bit range, the inductance of L2"},
      {around("R2 out 0 0"), "t.cir:4: R2: Division by zero"},
      {around("R2 out 0 1k temp=30"), "t.cir:4: unsupported parameter temp= of R2"},
      {around("R2 out 0 1k 2k 3k"), "t.cir:4: unsupported '3k' after the value of R2"},
      {around("R2 out 0 1k rmodel"), "t.cir:4: unsupported 'rmodel' after the value of R2"},
      {around("R2 out 0 1k ac"), "t.cir:4: unsupported 'ac' after the value of R2"},
      {around("R2 out 0 1k ac 5 2"), "t.cir:4: unsupported '2' after the value of R2"},
      {around("R2 out 0 1k m=0"), "t.cir:4: m of R2 must be above 0"},
      {around("L2 out 0 1m 2m 3m"), "t.cir:4: unsupported '3m' after the value of L2"},
      {around("E1 out 0 in 0 2 3"), "t.cir:4: unsupported '3' after the value of E1"},
      {around("G1 out 0 in 0 1m gmodel"), "t.cir:4: unsupported 'gmodel' after the value of G1"},
      {around("C2 out 0 1n ac=2"), "t.cir:4: unsupported parameter ac= of C2"},
      {around("X1 out 0 filter"), "t.cir:4: unknown subcircuit filter of X1"},
      {around(".subckt filter a b"), "t.cir:4: no .ends for subcircuit filter"},
      {around(".model npn1 npn"), "t.cir:4: unsupported .model"},
      {around("D1 out 0 dmod"),
       "t.cir:4: unsupported semiconductor device D1 (it has no linear model here: give its "
       "small-signal equivalent)"},
      {around("Q1 out in 0 npn1"),
       "t.cir:4: unsupported semiconductor device Q1 (it has no linear model here: give its "
       "small-signal equivalent)"},
      {around("M1 out in 0 0 nmos"),
       "t.cir:4: unsupported semiconductor device M1 (it has no linear model here: give its "
       "small-signal equivalent)"},
      {around("J1 out in 0 jmod"),
       "t.cir:4: unsupported semiconductor device J1 (it has no linear model here: give its "
       "small-signal equivalent)"},
      {around("F1 out 0 V1 2"),
       "t.cir:4: unsupported current-controlled source F1 (the nodal method has no branch "
       "currents)"},
      {around("H1 out 0 V1 2"),
       "t.cir:4: unsupported current-controlled source H1 (the nodal method has no branch "
       "currents)"},
      {around("B1 out 0 V=v(in)*2"), "t.cir:4: unsupported behavioural source B1"},
      {around("K1 L1 L2 0.5"), "t.cir:4: K1 couples l1, which is no inductor of the netlist"},
      {around("L1 out 0 1m\nK1 L1 L2 0.5"),
       "t.cir:5: K1 couples l2, which is no inductor of the netlist"},
      {around("L1 out 0 1m\nK1 L1 L1 0.5"), "t.cir:5: K1 couples l1 with itself"},
      {around("L1 out 0 1m\nL2 out 0 1m\nK1 L1 L2 1"),
       "t.cir:6: the coupling of K1 must be above -1 and below 1"},
      {around("L1 out 0 1m\nL2 out 0 1m\nK1 L1 L2 -1.5"),
       "t.cir:6: the coupling of K1 must be above -1 and below 1"},
      {around("L1 out 0 1m\nL2 out 0 1m\nK1 L1 L2"),
       "t.cir:6: K1 needs two inductors and a coupling"},
      {around("L1 out 0 1m\nL2 out 0 1m\nK1 L1 L2 0.5\nK2 L2 L1 0.5"),
       "t.cir:7: K2 couples l2 and l1 again"},
      {around("L1 out 0 1m\nL2 out 0 1m\nL3 out 0 1m\nK1 L1 L2 0.9\nK2 L2 L3 0.9\n"
              "K3 L1 L3 -0.9"),
       "t.cir:9: the couplings of K3's inductors leave no positive inductance"},
      {around("#1 out 0 1k"), "t.cir:4: unsupported element #1"},
      {around("E1 out 0 value={2*v(in)}"), "t.cir:4: unsupported expression in E1"},
      {around("R2 out 0 {rload}"), "t.cir:4: R2: unknown parameter 'rload' in {rload}"},
      {around("R2 out 0 {1/0}"), "t.cir:4: R2: division by zero in {1/0}"},
      {around("R2 out 0 {2*}"), "t.cir:4: R2: malformed expression {2*}"},
      {around("R2 out 0 {2k"), "t.cir:4: R2: malformed expression {2k"},
      {around("R2 out 0 '2*(1+1'"), "t.cir:4: R2: malformed expression '2*(1+1'"},
      {around("R2 out 0 {foo(1)}"), "t.cir:4: R2: unknown function 'foo' in {foo(1)}"},
      {around("R2 out 0 {sqrt(-1)}"), "t.cir:4: R2: illegal argument of sqrt in {sqrt(-1)}"},
      {around("R2 out 0 {ln(0)}"), "t.cir:4: R2: illegal argument of ln in {ln(0)}"},
      {around("R2 out 0 {1e300*1e300}"), "t.cir:4: R2: overflow in {1e300*1e300}"},
      {around("R2 out 0 {pow(2,)}"), "t.cir:4: R2: malformed expression {pow(2,)}"},
      {around("R2 out 0 {1e30*1e10}"),
       "t.cir:4: '{1e30*1e10}' is beyond the 32-bit range, the resistance of R2"},
      {around(".param a=1 b={a/(a-1)}"), "t.cir:4: division by zero in {a/(a-1)}"},
      {around(".param b={a} a=1"), "t.cir:4: unknown parameter 'a' in {a}"},
      {around(".param a=1 b"), "t.cir:4: malformed expression a=1 b"},
      {around(".param 2=1"), "t.cir:4: malformed expression 2=1"},
      {around("E1 out 0 poly(1) in 0 0 2"), "t.cir:4: unsupported behavioural source E1"},
      {around("G1 out 0 in 0 1m q=2"), "t.cir:4: unsupported parameter q= of G1"},
      {around("V2 x 0 AC 1"),
       "t.cir:4: unsupported second AC source V2 (one source drives the input)"},
      {around("I1 out 0 AC 1"),
       "t.cir:4: unsupported second AC source I1 (one source drives the input)"},
      {"t\nI1 in x AC 1\nR1 in x 1k\nR2 x 0 1k\n.ac dec 1 1 10\n.print ac v(in)\n",
       "t.cir:2: unsupported AC current source I1 off ground (one node must be ground)"},
      {"t\nI1 0 gnd AC 1\nR1 in 0 1k\n.ac dec 1 1 10\n.print ac v(in)\n",
       "t.cir:2: unsupported AC current source I1 between two nodes of ground"},
      {"t\nV1 in x AC 1\nR1 in x 1k\n.ac dec 1 1 10\n.print ac v(in)\n",
       "t.cir:2: unsupported AC source V1 off ground (its negative node must be ground)"},
      {"t\nV1 gnd in AC 1\nR1 in 0 1k\n.ac dec 1 1 10\n.print ac v(in)\n",
       "t.cir:2: AC source V1 drives ground"},
      {around("V2 a 0 5\nV3 in a 0"), "t.cir:5: V3 shorts the AC source V1"},
      {around("T1 out 0 b 0 Z0=50"), "t.cir:4: missing td (or f) of T1"},
      {around("T1 out 0 b 0 TD=1n"), "t.cir:4: missing z0 of T1"},
      {around("T1 out 0 b 0 z0 50 td=1n"), "t.cir:4: 'z0' is not a parameter of T1"},
      {around("T1 out 0 b 0 z0=50 td=0"), "t.cir:4: td of T1 must be above 0"},
      {around("T1 out 0 b 0 z0=50 td=1n loss=2"), "t.cir:4: unsupported parameter loss= of T1"},
      {around("T1 out b b 0 z0=50 td=1n"),
       "t.cir:4: unsupported line T1 off ground (its second and fourth nodes must be ground)"},
      {"t\n+ R1 in 0 1k\n", "t.cir:2: continuation line with no line to continue"},
      {around(".ac lin 3 1 10"), "t.cir:5: unsupported second .ac card"},
      {"t\nV1 in 0 AC 1\nR1 in 0 1k\n.ac dec 10 1\n",
       "t.cir:4: malformed .ac card: .ac dec|oct|lin POINTS START STOP"},
      {"t\nV1 in 0 AC 1\nR1 in 0 1k\n.ac log 10 1 10\n",
       "t.cir:4: malformed .ac card: .ac dec|oct|lin POINTS START STOP"},
      {"t\nV1 in 0 AC 1\nR1 in 0 1k\n.ac dec 2.5 1 10\n",
       "t.cir:4: the point count of .ac must be a whole number from 1 to 1000000"},
      {"t\nV1 in 0 AC 1\nR1 in 0 1k\n.ac dec 1 1 9\n.print ac v(in)\n",
       "t.cir:4: .ac range shorter than one step"},
      {"t\nV1 in 0 AC 1\nR1 in 0 1k\n.ac lin 3 0 10\n.print ac v(in)\n",
       "t.cir:4: .ac start frequency must be above 0 Hz"},
      {"t\nV1 in 0 AC 1\nR1 in 0 1k\n.ac lin 3 10 1\n.print ac v(in)\n",
       "t.cir:4: .ac stop frequency below its start"},
      {"t\nV1 in 0 AC 1\nR1 in 0 1k\n.ac lin 3 1 1e39\n.print ac v(in)\n",
       "t.cir:4: '1e39' is beyond the 32-bit range, the stop frequency of .ac"},
      {"t\nV1 in 0 AC 1\nR1 in 0 1k\n.tran 1u 1m\n.print ac v(in)\n",
       "t.cir:4: unsupported .tran analysis: only an .ac sweep is analysed"},
      {"t\nV1 in 0 AC 1\nR1 in 0 1k\n.print ac v(in)\n",
       "t.cir: no .ac card: give one or a range on the command line"},
      {"t\nV1 in 0 AC 1\nR1 in 0 1k\n.ac dec 1 1 10\n",
       "t.cir: no output node: name one with --output or in a .print ac line"},
      {"t\nV1 in 0 AC 1\nR1 in 0 1k\n.ac dec 1 1 10\n.print tran v(in)\n",
       "t.cir: no output node: name one with --output or in a .print ac line"},
      {"t\nV1 in 0 AC 1\nR1 in out 1k\n.ac dec 1 1 10\n.print ac vdb(out,nowhere)\n",
       "t.cir:5: no node named nowhere"},
      {"t\nV1 in 0 AC 1\nR1 in out 1k\n.ac dec 1 1 10\n.print ac v(out,OUT)\n",
       "t.cir:5: v(out,OUT) is the same node twice"},
      {"t\nV1 in 0 AC 1\nR1 in 0 1k\n.control\nac dec 10 1\n.endc\n.print v(in)\n",
       "t.cir:5: malformed ac card: ac dec|oct|lin POINTS START STOP"},
      {"t\nV1 in 0 AC 1\nR1 in 0 1k\n.ac dec 1 1 10\n.print ac v(nowhere)\n",
       "t.cir:5: no node named nowhere"},
      {"t\nV1 in 0 AC 1\nR1 in 0 1k\n.ac dec 1 1 10\n.print ac v(gnd)\n",
       "t.cir:5: the output node gnd is ground"},
  };
  // The whole message is compared, file and line included. A text that loads gives an empty string
  // and fails here too, as no expected message is empty.
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.text;
}

TEST(NetlistErrors, CommandLineNodes) {
  // VCC has no AC value, so it joins vcc to ground: the name exists in the netlist but its number
  // is 0. The cases below can then tell an unknown name from a name of ground.
  const std::string text = around("R2 out 0 1k\nVCC vcc 0 12");
  // Gives the message of the UsageError that error_of lets through, or an empty string when none
  // is raised.
  const auto usage_error = [&](const NetlistChoices& choices) -> std::string {
    try {
      error_of(text, choices);
    } catch (const UsageError& error) {
      return error.what();
    }
    return "";
  };
  // The choices are input, then output. An empty name leaves that choice to the netlist, so each
  // of these four refusals comes from a single name.
  EXPECT_EQ(usage_error({"", "nowhere"}),
            "invalid value 'nowhere' for --output (no node of that name in t.cir)");
  EXPECT_EQ(usage_error({"elsewhere", ""}),
            "invalid value 'elsewhere' for --input (no node of that name in t.cir)");
  EXPECT_EQ(usage_error({"vcc", ""}), "invalid value 'vcc' for --input (a node of ground)");
  EXPECT_EQ(usage_error({"", "0"}), "invalid value '0' for --output (a node of ground)");
  // Names are matched without regard to case. The two chosen here are the reverse of the netlist's
  // own, V1's node in and the .print card's out, and are still accepted.
  EXPECT_EQ(usage_error({"OUT", "In"}), "");
  // Without a source, --input names the driven node.
  EXPECT_EQ(error_of("t\nR1 a b 1k\nR2 b 0 1k\n.ac dec 1 1 10\n", {"a", "b"}), "");
  // A range of its own needs no .ac card, and any other analysis is left alone.
  EXPECT_EQ(error_of("t\nV1 in 0 AC 1\nR1 in 0 1k\n.tran 1u 1m\n.print ac v(in)\n", {"", "", true}),
            "");
}

TEST(NetlistErrors, NodeAndLineLimits) {
  std::string chain = "chain\nV1 n0 0 AC 1\n";
  for (int i = 0; i < 1001; ++i) {
    chain +=
        "R" + std::to_string(i) + " n" + std::to_string(i) + " n" + std::to_string(i + 1) + " 1\n";
  }
  // n1000 is the 1001st node, first named by R999 on line 1002.
  EXPECT_EQ(error_of(chain), "t.cir:1002: more than 1000 nodes");
  std::string lines = "lines\nV1 a 0 AC 1\n";
  for (int i = 0; i < 1001; ++i) lines += "T" + std::to_string(i) + " a 0 0 0 z0=50 td=1n\n";
  EXPECT_EQ(error_of(lines), "t.cir:1003: more than 1000 lines");
}

TEST(NetlistNodes, NumberedInOrderOfFirstAppearanceWithJoins) {
  // VCC and VSENSE have no AC value, so each joins its two nodes: Vcc takes ground's 0 and out
  // takes c's 3. V1 has one and joins nothing, so IN keeps a number of its own. A new number is
  // spent only on a name not joined to an earlier one: IN 1, b 2, c 3, e 4.
  const std::string text =
      "amplifier\n"
      "VCC Vcc 0 12\n"
      "V1 IN gnd AC 1\n"
      "R1 in b 10k\n"
      "R2 vcc b 47k\n"
      "G1 c e b e 40m\n"
      "RC VCC c 4.7k\n"
      "VSENSE c out 0\n"
      "RE e 0 1k\n"
      "RL OUT 0 10k\n";
  const Netlist n = read_netlist(text, "t.cir");
  // The table keeps the first spelling of each name, IN rather than the later in, and out rather
  // than the later OUT. Its eight names share four numbers above 0, which is the node_count
  // checked next; ground is not counted.
  EXPECT_EQ(node_table(n), "Vcc 0\n0 0\nIN 1\ngnd 0\nb 2\nc 3\ne 4\nout 3\n");
  EXPECT_EQ(n.node_count, 4);
  EXPECT_EQ(node_number(n, "OUT"), 3);
  // A name joined to ground gives 0, while an absent one gives nullopt, so callers must not treat
  // the two alike.
  EXPECT_EQ(node_number(n, "vcc"), 0);
  EXPECT_EQ(node_number(n, "GND"), 0);
  EXPECT_EQ(node_number(n, "nowhere"), std::nullopt);
}

TEST(NetlistNodes, CurrentSourcesAndWhatFollowsEndConnectNothing) {
  // Three names must stay out of the table: bias, used only by a DC current source, which is an
  // open circuit to a small signal; nowhere, used only inside .control; and after, used only past
  // .end.
  const std::string text =
      "open circuits\n"
      "V1 in 0 AC 1\n"
      "I1 in bias DC 1m\n"
      "R1 in out 1k\n"
      ".control\n"
      "R9 in nowhere 1k\n"
      ".endc\n"
      ".end\n"
      "R2 out after 1k\n"
      "anything at all\n";
  const Netlist n = read_netlist(text, "t.cir");
  EXPECT_EQ(node_table(n), "in 1\n0 0\nout 2\n");
  // V1 and R1. The DC source I1 is not kept as an element.
  EXPECT_EQ(n.elements.size(), 2u);
}

TEST(NetlistCards, ContinuationLinesCommentsAndCase) {
  const std::string text =
      "Title line: R1 x y 1 is not an element\n"
      "* a comment line\n"
      "  * an indented comment line\n"
      "V1 in 0 ; the source\n"
      "* a comment inside the statement\n"
      "+ AC 1 $ its value\n"
      "r1 IN out$1\n"
      "+\t2.2K\n"
      "Cload out$1 0 1nF ic=0\n"
      ".AC DEC 1 1 100\n"
      ".PRINT AC VDB(OUT$1) VP(OUT$1)\n";
  const Netlist n = read_netlist(text, "t.cir");
  ASSERT_EQ(n.elements.size(), 3u);
  EXPECT_TRUE(n.elements[0].ac);
  EXPECT_EQ(n.elements[1].name, "r1");
  EXPECT_EQ(n.elements[1].line, 7);
  EXPECT_DOUBLE_EQ(n.elements[1].value, 2200);
  EXPECT_DOUBLE_EQ(n.elements[2].value, 1e-9);
  EXPECT_EQ(node_table(n), "in 1\n0 0\nout$1 2\n");
  ASSERT_TRUE(n.output);
  // The request keeps the spelling of the .PRINT card, while the node table keeps the netlist's
  // first one, out$1.
  EXPECT_EQ(n.output->node, "OUT$1");
  EXPECT_EQ(n.ac_line, 10);
}

// Option, temperature and save cards change nothing here and pass quietly;
// a measurement is asked for and would not appear, so it is said, once.
TEST(NetlistCards, MeasurementCardsAreSaidOnceOthersPassQuietly) {
  const std::string text =
      "t\n.options reltol=1e-4\n.temp 27\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1n\n"
      ".ac dec 1 1 10\n.print ac vdb(out)\n.meas ac f3 WHEN vdb(out)=-3\n"
      ".MEASURE ac peak MAX vdb(out)\n";
  EXPECT_EQ(read_netlist(text, "t.cir").warnings,
            std::vector<std::string>{"t.cir:9: .meas cards are not evaluated; --measure gives the "
                                     "peak, the -3 dB frequencies, the bandwidth and Q"});
  // Cutting the text just before .meas keeps the .options and .temp cards, which shows that the
  // warning above came from the measurement alone.
  EXPECT_TRUE(read_netlist(text.substr(0, text.find(".meas")), "t.cir").warnings.empty());
}

TEST(NetlistCards, OutputIsTheFirstNodeOfAnOutputLine) {
  struct Case {
    const char* lines;
    const char* output;
  };
  // A tran print is passed over for a later ac one, and i(V1) and all are skipped until a voltage
  // is found. Between usable output lines the first wins, whichever card it is. The letters after
  // v, such as db, p or m, do not affect which node is taken, and a reference of 0 or gnd leaves
  // the first node as the output.
  const Case cases[] = {
      {".print tran v(a)\n.print ac vdb(b) v(a)\n", "b"},
      {".plot ac vp(b)\n.print ac v(a)\n", "b"},
      {".probe v(a,0)\n", "a"},
      {".save i(V1) all v(b)\n", "b"},
      {".print ac vm(a) vr(b)\n.save v(b)\n", "a"},
      {".plot ac vi(b,gnd)\n", "b"},
  };
  // The output lines go in after the resistors, so in, a and b are nodes 1, 2 and 3 in every case.
  for (const Case& c : cases) {
    const std::string text = std::string("t\nV1 in 0 AC 1\nR1 in a 1k\nR2 a b 1k\nR3 b 0 1k\n") +
                             c.lines + ".ac dec 1 1 10\n";
    TestAnalyser t;
    const Netlist n = read_netlist(text, "t.cir");
    load_netlist(t.a, n, {});
    EXPECT_EQ(t.a.output_node, *node_number(n, c.output)) << c.lines;
  }
}

TEST(NetlistLoad, StampsIntoTheAnalysersTables) {
  const std::string text =
      "every element\n"
      "V1 in 0 AC 1\n"
      "R1 in a 2\n"
      "C1 a 0 3u\n"
      "L1 a b 4m\n"
      "G1 b 0 a 0 5m\n"
      "E1 c 0 a b 10\n"
      "T1 c 0 d 0 Z0=75 TD=2n\n"
      "T2 d 0 0 0 Z0=50 F=100meg\n"
      "R2 d 0 1k\n"
      ".ac lin 3 1k 2k\n"
      ".print ac v(d)\n";
  TestAnalyser t;
  const Netlist n = read_netlist(text, "t.cir");
  load_netlist(t.a, n, {});
  Analyser& a = t.a;
  // Numbers follow first appearance: in 1, a 2, b 3, c 4, d 5. Entries below are (row, column), so
  // R1 of 2 ohms, between in and a, puts 1/2 at (1, 1) and -1/2 at (1, 2).
  EXPECT_EQ(a.nodes, 5);
  EXPECT_EQ(a.input_node, 1);
  EXPECT_EQ(a.output_node, 5);
  EXPECT_FLOAT_EQ(a.conductance(1, 1), 0.5f);
  EXPECT_FLOAT_EQ(a.conductance(1, 2), -0.5f);
  EXPECT_FLOAT_EQ(a.capacitance(2, 2), 3e-6f);
  // This table has the opposite signs of the conductances, positive off the diagonal and negative
  // on it, because 1/(jωL) = -j/(ωL) while a capacitor gives +jωC. For 4 mH the size is 1 / 0.004
  // = 250.
  EXPECT_FLOAT_EQ(a.inv_inductance(2, 3), 1 / 4e-3f);
  EXPECT_FLOAT_EQ(a.inv_inductance(3, 3), -1 / 4e-3f);
  // G: 5 mA/V × V(a) leaves b through the source.
  EXPECT_FLOAT_EQ(a.conductance(3, 2), 5e-3f);
  // E: the op-amp element, 10 × V(a - b) behind 0.1 ohm at c.
  EXPECT_FLOAT_EQ(a.conductance(4, 4), 10);
  // The current leaving c through the element is (V(c) - 10 V(a) + 10 V(b)) / 0.1, which gives 10
  // for c's own column, -100 for a's and 100 for b's.
  EXPECT_FLOAT_EQ(a.conductance(4, 2), -100);
  EXPECT_FLOAT_EQ(a.conductance(4, 3), 100);
  ASSERT_EQ(a.line_table.size(), 2u);
  // The delay is kept as a length, 2 ns times speed_of_light. Rows are compared exactly, so the
  // expected length goes through stored first.
  EXPECT_EQ(a.line_table[0], (LineRow{4, 5, 75, stored(2e-9 * speed_of_light), 1, 0}));
  // A quarter wave at 100 MHz: 2.5 ns, 0.75 m of line, shorted at the far end.
  EXPECT_EQ(a.line_table[1], (LineRow{5, 0, 50, 0.75f, 1, 0}));
  // Three linear points from 1 kHz to 2 kHz are (2000 - 1000) / (3 - 1) = 500 Hz apart, and that
  // step is also the freq_increment checked below.
  EXPECT_EQ(a.frequency_list, (std::vector<Real>{1000, 1500, 2000}));
  EXPECT_EQ(a.freq_start, 1000);
  EXPECT_EQ(a.freq_end, 2000);
  EXPECT_EQ(a.freq_increment, 500);
}

TEST(NetlistLoad, TransconductanceInEitherForm) {
  // in is node 1 and out node 2, so (2, 1) is the driven node's row and the controlling node's
  // column. R1 runs from out to ground and touches only (2, 2), which leaves the transconductance
  // alone in the entry read. There is no .print card, so the output is chosen by name.
  const auto conductance = [](const std::string& g) {
    TestAnalyser t;
    load_netlist(t.a,
                 read_netlist("t\nV1 in 0 AC 1\n" + g + "\nR1 out 0 1k\n.ac dec 1 1 10\n", "t"),
                 {"", "out"});
    return t.a.conductance(2, 1);
  };
  EXPECT_FLOAT_EQ(conductance("G1 out 0 in 0 2.5m"), 2.5e-3f);
  EXPECT_FLOAT_EQ(conductance("G1 out 0 in 0 value=2.5m"), 2.5e-3f);
  EXPECT_FLOAT_EQ(conductance("G1 out 0 in 0 VALUE = 2.5m"), 2.5e-3f);
}

// What ngspice -b takes for each element line (its AC analysis of the line
// in a divider, 39.3).
TEST(NetlistCards, ElementValuesAsTheSimulatorReadsThem) {
  struct Case {
    const char* line;
    double value;
  };
  // The last plain value wins, a named one replaces it, and a resistor's ac value replaces both. m
  // counts parallel copies, dividing R and L but multiplying C and G; scale multiplies. So 1k
  // ac=2k m=2 gives 2000 / 2 = 1000, and 1u m=2 scale=3 gives 6u. The tc1, tc2, noisy and ic
  // parameters are accepted without effect. The micro sign comes both as two UTF-8 bytes and as
  // one Latin-1 byte; that second literal is split before F, which would otherwise be read as
  // another hex digit of the escape.
  const Case cases[] = {
      {"R2 out 0 1k 2k", 2e3},
      {"R2 out 0 1k ac 5", 5},
      {"R2 out 0 1k ac=2k", 2e3},
      {"R2 out 0 ac=2k", 2e3},
      {"R2 out 0 1k 2k ac=500", 500},
      {"R2 out 0 r=500", 500},
      {"R2 out 0 1k resistance=500", 500},
      {"R2 out 0 1k m=2", 500},
      {"R2 out 0 1k ac=2k m=2", 1e3},
      {"R2 out 0 1k ac=2k scale=2", 4e3},
      {"R2 out 0 1k tc1=0.01 tc2=0 noisy=0", 1e3},
      {"C2 out 0 1u 2u", 2e-6},
      {"C2 out 0 c=2u", 2e-6},
      {"C2 out 0 1u m=2 scale=3", 6e-6},
      {"C2 out 0 1u ic=0", 1e-6},
      {"C2 out 0 4.7\xC2\xB5", 4.7e-6},
      {"C2 out 0 4.7\xB5"
       "F",
       4.7e-6},
      {"L2 out 0 1m 2m", 2e-3},
      {"L2 out 0 1m m=2", 0.5e-3},
      {"L2 out 0 1m scale=2 ic=0", 2e-3},
      {"G2 out 0 in 0 1m m=2", 2e-3},
      {"R2 out 0 {2*1k}", 2e3},
      {"R2 out 0 '1k+1k'", 2e3},
  };
  for (const Case& c : cases) {
    // V1 and R1 from around are elements 0 and 1, so the line under test is element 2.
    const Netlist n = read_netlist(around(c.line), "t.cir");
    ASSERT_EQ(n.elements.size(), 3u) << c.line;
    EXPECT_DOUBLE_EQ(n.elements[2].value, c.value) << c.line;
  }
}

// Two inductors of 1 mH and 4 mH with k = 0.5: M = 1 mH, and the inverse of
// the inductance matrix [[1m 1m] [1m 4m]] is [[4m -1m] [-1m 1m]] / 3e-6.
TEST(NetlistLoad, CoupledInductorsAsInverseInductances) {
  // The determinant is 1m × 4m - 1m × 1m = 3e-6. As for a lone inductor the table holds the
  // inverse negated, so the diagonal is about -1333 and -333 and the mutual entries are +333. K1
  // names L2 before L1, which must not swap the two diagonal entries.
  TestAnalyser t;
  load_netlist(t.a,
               read_netlist("t\nV1 a 0 AC 1\nL1 a 0 1m\nL2 b 0 4m\nK1 L2 L1 0.5\nR1 b 0 1k\n"
                            ".ac dec 1 1 10\n.print ac v(b)\n",
                            "t.cir"),
               {});
  EXPECT_FLOAT_EQ(t.a.inv_inductance(1, 1), -4e-3f / 3e-6f);
  EXPECT_FLOAT_EQ(t.a.inv_inductance(1, 2), 1e-3f / 3e-6f);
  EXPECT_FLOAT_EQ(t.a.inv_inductance(2, 1), 1e-3f / 3e-6f);
  EXPECT_FLOAT_EQ(t.a.inv_inductance(2, 2), -1e-3f / 3e-6f);
}

TEST(NetlistLoad, CurrentInputAndDifferentialOutput) {
  TestAnalyser t;
  // A SPICE current source carries its current through itself from the first node to the second.
  // I1 from 0 to a therefore feeds a, and current_leaves_input stays false. The nodes a, b and c
  // are 1, 2 and 3, so vdb(b,c) sets output 2 against reference 3.
  load_netlist(t.a,
               read_netlist("t\nI1 0 a AC 1\nR1 a b 1k\nR2 b c 1k\nR3 c 0 1k\n.ac dec 1 1 10\n"
                            ".print ac vdb(b,c)\n",
                            "t.cir"),
               {});
  EXPECT_TRUE(t.a.current_input);
  EXPECT_FALSE(t.a.current_leaves_input);
  EXPECT_EQ(t.a.input_node, 1);
  EXPECT_EQ(t.a.output_node, 2);
  EXPECT_EQ(t.a.output_reference, 3);
}

TEST(NetlistLoad, CommandLineRangeLeavesTheCardAsDefaults) {
  const std::string text = "t\nV1 in 0 AC 1\nR1 in out 1k\nR2 out 0 1k\n.ac dec 5 1 500\n";
  TestAnalyser t;
  load_netlist(t.a, read_netlist(text, "t"), {"", "out", true});
  // With own_range true no point list may be left behind, as it would hold the card's frequencies
  // instead of the command line's.
  EXPECT_TRUE(t.a.frequency_list.empty());
  EXPECT_EQ(t.a.freq_start, 1);
  EXPECT_FLOAT_EQ(t.a.freq_end, 500);
  // The card's 5 log10(500) = 13.49 gives 13 whole steps, so 14 points with the start. A decade
  // sweep leaves that count here, negated, where the linear card above left its step in Hz as a
  // positive number.
  EXPECT_EQ(t.a.freq_increment, -14);
}

}  // namespace
