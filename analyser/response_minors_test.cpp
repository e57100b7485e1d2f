/*
 * Checks the sweep's quotients of minors as complex numbers, first against closed forms of small
 * networks, then against ngspice run on the same circuit. A table entry names a network and a
 * question; set_up or load_netlist puts it into a fresh TestAnalyser, the sweep runs, and
 * row_value turns each row back into a phasor that is divided by the expected one. The rows pass
 * through one namespace variable, swept_rows, which has to be cleared before each sweep. The
 * simulator tests are skipped where ngspice is not installed.
 */
#include "analyser/response_minors.h"

#include <cmath>
#include <complex>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>

#include "analyser/elements.h"
#include "analyser/netlist/spice_netlist.h"
#include "analyser/sweep.h"
#include "analyser/test_analyser.h"
#include "testing/ngspice.h"

namespace {

using Phasor = std::complex<double>;

// The row callbacks capture nothing, so they reach their destination as a namespace variable. Rows
// left from an earlier case would be counted and compared with those of the next one.
std::vector<SweepState> swept_rows;

// The rows of a sweep over `frequencies`, without the delay column.
std::vector<SweepState> sweep_at(Analyser& a, const std::vector<Real>& frequencies) {
  a.frequency_list = frequencies;
  a.no_delay = 1;
  swept_rows.clear();
  // The sweep reports through a.sweep, so the callback appends a copy for each row. The second
  // callback has nothing to do here.
  sweep_rows(a, {[](Analyser& a) { swept_rows.push_back(a.sweep); }, [](Analyser&) {}});
  // Returned as a copy, so clearing swept_rows for the next sweep leaves the caller's rows alone.
  return swept_rows;
}

// The row's quotient of minors as a phasor: from the gain for a response,
// from the magnitude for an impedance.
Phasor row_value(const Analyser& a, const SweepState& row) {
  // A response is rebuilt from its decibels, so that the printed gain is what gets tested: 20 dB
  // gives 10, and -6.02 dB about 0.5. An impedance takes transfer_ratio as it stands.
  const double magnitude = a.quantity == RowQuantity::response
                               ? std::pow(10.0, double(row.gain_db) / 20)
                               : double(row.transfer_ratio);
  return std::polar(magnitude, double(row.phase_deg) * std::numbers::pi / 180);
}

// The values follow the order of the element notation: nodes first, then the element's value, with
// capacitors in microfarads and inductors in henrys.
struct Element {
  char type;
  std::vector<Real> values;
};

// `network` stamped into `a`, whose `quantity` is measured at `out` against
// `reference` for an input at `in`.
void set_up(Analyser& a, const std::vector<Element>& network, RowQuantity quantity,
            bool current_input, Real in, Real out, Real reference) {
  // Stamps add to what `a` already holds, so each case needs a fresh analyser. The entry tables
  // are saved after the last stamp, so that they cover the whole network.
  for (const Element& e : network) stamp_element(a, e.type, e.values);
  save_entry_tables(a);
  a.input_node = in;
  a.output_node = out;
  a.output_reference = reference;
  a.current_input = current_input;
  a.quantity = quantity;
}

// The closed forms use these constants and the networks must match them: the 1 in a 'C' element is
// 1 microfarad, the 1E-6 of `farads`. With 1000 ohms that gives a time constant of 1 ms and a
// corner at 1 / (2 pi 0.001) = 159.15 Hz; with 0.01 H, a resonance at 1 / (2 pi 1E-4) = 1591.5 Hz.
constexpr double ohms = 1000;
constexpr double farads = 1E-6;
constexpr double henrys = 0.01;
constexpr double series_ohms = 50;

// R from 1 to 2, C from 2 to ground.
const std::vector<Element> rc = {{'R', {1, 2, Real(ohms)}}, {'C', {2, 0, 1}}};
// R from 1 to 2, L from 2 to 3, C from 3 to ground.
const std::vector<Element> rlc = {
    {'R', {1, 2, Real(series_ohms)}}, {'L', {2, 3, Real(henrys)}}, {'C', {3, 0, 1}}};

// R from 1 to 2, C from 2 to 3, R from 3 to ground.
const std::vector<Element> bridge = {
    {'R', {1, 2, Real(ohms)}}, {'C', {2, 3, 1}}, {'R', {3, 0, Real(ohms)}}};

// `reference` is the node the output is measured against, 0 for ground. What `expected` returns is
// a plain ratio for a voltage response, and ohms for a current input or an impedance.
struct Case {
  const char* name;
  const std::vector<Element>* network;
  RowQuantity quantity;
  bool current_input;
  Real in, out, reference;
  std::function<Phasor(Phasor s)> expected;  // of s = jw
};

// At the RC corner s is about j1000, so the capacitor is -j1000 ohms, as large as the resistor.
Phasor capacitor(Phasor s) { return 1.0 / (s * farads); }
Phasor parallel(Phasor x, Phasor y) { return x * y / (x + y); }

// The signs and paths follow from the node order. Measured at 2 against 1, the resistor's voltage
// is negative. Across the resistor a 1 A input gives 1000 ohms at any frequency, since the whole
// current passes through it. With the bridge's input shorted, nodes 2 and 3 are joined by the
// capacitor and by both resistors through ground, 2000 ohms. An input at node 0 shorts ground to
// itself, so node 1 hangs free and node 2 sees the capacitor and the far resistor in series.
const Case cases[] = {
    {"voltage gain", &rc, RowQuantity::response, false, 1, 2, 0,
     [](Phasor s) { return capacitor(s) / (ohms + capacitor(s)); }},
    {"voltage across the resistor", &rc, RowQuantity::response, false, 1, 1, 2,
     [](Phasor s) { return ohms / (ohms + capacitor(s)); }},
    {"voltage from the output down to the input", &rc, RowQuantity::response, false, 1, 2, 1,
     [](Phasor s) { return -ohms / (ohms + capacitor(s)); }},
    {"transimpedance", &rc, RowQuantity::response, true, 1, 2, 0, capacitor},
    {"transimpedance to the input node", &rc, RowQuantity::response, true, 1, 1, 0,
     [](Phasor s) { return ohms + capacitor(s); }},
    {"transimpedance across the resistor", &rc, RowQuantity::response, true, 1, 1, 2,
     [](Phasor) { return Phasor(ohms); }},
    {"input impedance", &rc, RowQuantity::input_impedance, false, 1, 2, 0,
     [](Phasor s) { return ohms + capacitor(s); }},
    {"input impedance at the capacitor", &rc, RowQuantity::input_impedance, false, 2, 1, 0,
     capacitor},
    {"output impedance, input shorted", &rc, RowQuantity::output_impedance, false, 1, 2, 0,
     [](Phasor s) { return parallel(ohms, capacitor(s)); }},
    {"output impedance, current input open", &rc, RowQuantity::output_impedance, true, 1, 2, 0,
     capacitor},
    {"series resonant input impedance", &rlc, RowQuantity::input_impedance, false, 1, 3, 0,
     [](Phasor s) { return series_ohms + s * henrys + capacitor(s); }},
    {"series resonant output impedance", &rlc, RowQuantity::output_impedance, false, 1, 3, 0,
     [](Phasor s) { return parallel(series_ohms + s * henrys, capacitor(s)); }},
    {"series resonant inner node", &rlc, RowQuantity::output_impedance, false, 1, 2, 0,
     [](Phasor s) { return parallel(series_ohms, s * henrys + capacitor(s)); }},
    {"output impedance across two nodes, input shorted", &bridge, RowQuantity::output_impedance,
     false, 1, 2, 3, [](Phasor s) { return parallel(capacitor(s), 2 * ohms); }},
    // Node 2 has no path to ground but the capacitor's.
    {"output impedance across two nodes, current input open", &bridge,
     RowQuantity::output_impedance, true, 1, 3, 2, capacitor},
    {"output impedance from the input node, input shorted", &bridge, RowQuantity::output_impedance,
     false, 1, 3, 1, [](Phasor s) { return parallel(ohms, ohms + capacitor(s)); }},
    {"output impedance with the input at ground", &bridge, RowQuantity::output_impedance, false, 0,
     2, 0, [](Phasor s) { return capacitor(s) + ohms; }},
    {"series resonant voltage across the inductor", &rlc, RowQuantity::response, false, 1, 2, 3,
     [](Phasor s) { return s * henrys / (series_ohms + s * henrys + capacitor(s)); }},
};

// Runs every case at the same five frequencies, each on its own analyser.
TEST(RowMinor, QuantitiesOfSmallNetworksEqualTheirClosedForms) {
  // Around the corner of the RC (159 Hz) and the resonance of the RLC (1592 Hz);
  // further off the 32-bit minors of the RLC lose their digits.
  const std::vector<Real> frequencies = {100, 159.15494f, 1000, 1500, 20000};
  for (const Case& c : cases) {
    TestAnalyser t(3);
    set_up(t.a, *c.network, c.quantity, c.current_input, c.in, c.out, c.reference);
    const std::vector<SweepState> rows = sweep_at(t.a, frequencies);
    // Without this an empty sweep would pass, since the loop below would check nothing.
    ASSERT_EQ(rows.size(), frequencies.size()) << c.name;
    for (const SweepState& row : rows) {
      // Evaluated at the frequency the row reports, not the one asked for, so that a rounding of
      // the frequency does not count as an error of the quotient.
      const Phasor expected = c.expected(Phasor(0, 2 * std::numbers::pi * row.row_frequency));
      const Phasor got = row_value(t.a, row);
      // Dividing makes the limit relative, so 1E-4 means the same for a gain of 0.01 as for 1000
      // ohms. It also keeps the angle check clear of the wrap: 179.999 against -179.999 degrees
      // differs by 0.002, not by 360, while a wrong sign shows as 180.
      EXPECT_NEAR(std::abs(got / expected), 1, 1E-4) << c.name << " at " << row.row_frequency;
      EXPECT_NEAR(std::arg(got / expected) * 180 / std::numbers::pi, 0, 0.01)
          << c.name << " at " << row.row_frequency;
    }
  }
}

// A bridged network with a transconductance, so that no minor equals its
// transpose; the same network as the simulator's netlist.
const std::vector<Element> bridged = {
    {'R', {1, 2, 1000}},        {'C', {2, 0, 0.1f}}, {'R', {2, 3, 2000}}, {'C', {3, 1, 0.047f}},
    {'F', {2, 0, 3, 1E-3f, 0}}, {'R', {3, 0, 5000}}, {'L', {3, 0, 0.01f}}};
// Must stay the same circuit as `bridged`: 0.1 and 0.047 microfarads are 100n and 47n. The 'F'
// element with gate 2, source 0 and drain 3 is G1, which draws 1 mA per volt at node 2 out of node
// 3.
const std::string bridged_netlist =
    "bridged\nR1 1 2 1k\nC1 2 0 100n\nR2 2 3 2k\nC2 3 1 47n\nG1 3 0 2 0 1m\nR3 3 0 5k\n"
    "L1 3 0 10m\n";

// The first members set up the analyser, the rest the simulator, and both must pose the same
// question.
struct SimulatedCase {
  const char* name;
  RowQuantity quantity;
  bool current_input;
  Real in, out, reference;
  std::string sources;   // the simulator's sources
  std::string vectors;   // what it writes: a quotient, or one vector
  bool quotient;         // the first vector over the second
  bool negated = false;  // minus that
};

TEST(RowMinor, QuantitiesAgreeWithTheSimulator) {
  if (!ngspice_installed()) GTEST_SKIP() << "ngspice is not installed";
  // A source "I1 0 1 AC 1" drives 1 A from ground into node 1, so the voltage read is already in
  // ohms. V1 at DC 0 has no AC part and shorts the input, while the open input simply has no
  // source. The input impedance is negated because ngspice counts i(v1) as flowing into the
  // source's plus terminal, opposite to the current entering the network.
  const SimulatedCase cases[] = {
      {"voltage across two nodes", RowQuantity::response, false, 1, 3, 2, "V1 1 0 AC 1\n",
       "v(3,2) v(1)", true},
      {"transimpedance", RowQuantity::response, true, 1, 3, 0, "I1 0 1 AC 1\n", "v(3)", false},
      {"transimpedance across two nodes", RowQuantity::response, true, 1, 2, 3, "I1 0 1 AC 1\n",
       "v(2,3)", false},
      {"input impedance", RowQuantity::input_impedance, false, 1, 3, 0, "V1 1 0 AC 1\n",
       "v(1) i(v1)", true, true},
      {"output impedance, input shorted", RowQuantity::output_impedance, false, 1, 3, 0,
       "V1 1 0 DC 0\nI2 0 3 AC 1\n", "v(3)", false},
      {"output impedance, current input open", RowQuantity::output_impedance, true, 1, 3, 0,
       "I2 0 3 AC 1\n", "v(3)", false},
  };
  for (const SimulatedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<NumberRows> tables =
        run_ngspice(bridged_netlist + c.sources + ".ac dec 5 10 1meg\n",
                    "run\nwrdata out0.txt " + c.vectors, 1);
    ASSERT_EQ(tables.size(), 1u);
    std::vector<Real> frequencies;
    std::vector<Phasor> expected;
    for (const std::vector<double>& r : tables[0]) {
      // A line holds the frequency, then a real and an imaginary part for each vector: three
      // numbers for one vector, five for two.
      ASSERT_EQ(r.size(), c.quotient ? 5u : 3u);
      // The analyser is swept at the simulator's own frequencies, so that row i of one belongs to
      // row i of the other.
      frequencies.push_back(Real(r[0]));
      Phasor value(r[1], r[2]);
      if (c.quotient) value /= Phasor(r[3], r[4]);
      expected.push_back(c.negated ? -value : value);
    }
    // An empty simulator table would otherwise let the case pass with nothing compared.
    ASSERT_FALSE(frequencies.empty());
    TestAnalyser t(3);
    set_up(t.a, bridged, c.quantity, c.current_input, c.in, c.out, c.reference);
    const std::vector<SweepState> rows = sweep_at(t.a, frequencies);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Phasor ratio = row_value(t.a, rows[i]) / expected[i];
      // 0.001 dB is a relative error of about 1.15E-4 in the magnitude.
      EXPECT_NEAR(20 * std::log10(std::abs(ratio)), 0, 0.001) << "at " << frequencies[i];
      EXPECT_NEAR(std::arg(ratio) * 180 / std::numbers::pi, 0, 0.01) << "at " << frequencies[i];
    }
  }
}

// Reads in binary, so line ends arrive as they are in the file; replaced_line depends on a plain
// "\n". A file that cannot be opened yields an empty text.
std::string example_netlist(const std::string& name) {
  std::ifstream in(std::string(EXAMPLES_DIR) + "/netlists/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// `text` with its line `from` replaced by `to`.
std::string replaced_line(std::string text, const std::string& from, const std::string& to) {
  // The line end is part of the search, so "V1 in 0 AC 1" does not match the start of "V1 in 0 AC
  // 10". It is not part of what is replaced, so a replacement of two lines still ends its second
  // line.
  const std::size_t at = text.find(from + "\n");
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Here the circuit comes through the netlist reader: the analyser loads the file's text as it is,
// and the simulator gets the same text with its source line exchanged where the measurement needs
// another one.
TEST(RowMinor, ImpedancesOfNetlistsAgreeWithTheSimulator) {
  if (!ngspice_installed()) GTEST_SKIP() << "ngspice is not installed";
  struct Case {
    const char* file;
    RowQuantity quantity;
    std::string simulated_source;  // in place of the netlist's V1 line, if any
    const char* vectors;
    bool input;  // -v(in) / i(v1); else the one vector
  };
  // For an output impedance V1 becomes a short and I9 drives 1 A into the output. Across the
  // bridge I9 runs from b to a, so v(a,b) comes out as plus the impedance.
  const Case cases[] = {
      {"rc-ladder.cir", RowQuantity::input_impedance, "V1 in 0 AC 1", "v(in) i(v1)", true},
      {"lc-ladder.cir", RowQuantity::input_impedance, "V1 in 0 AC 1", "v(in) i(v1)", true},
      {"line-stub.cir", RowQuantity::input_impedance, "V1 in 0 AC 1", "v(in) i(v1)", true},
      {"lc-ladder.cir", RowQuantity::output_impedance, "V1 in 0 DC 0\nI9 0 out AC 1", "v(out)",
       false},
      {"g-amplifier.cir", RowQuantity::output_impedance, "V1 in 0 DC 0\nI9 0 out AC 1", "v(out)",
       false},
      {"twin-t.cir", RowQuantity::output_impedance, "V1 in 0 DC 0\nI9 0 out AC 1", "v(out)", false},
      {"bridge.cir", RowQuantity::output_impedance, "V1 in 0 DC 0\nI9 b a AC 1", "v(a,b)", false},
      // Its input is a current source already.
      {"current-input.cir", RowQuantity::input_impedance, "", "v(out)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.input ? " input" : " output"));
    const std::string text = example_netlist(c.file);
    const std::vector<NumberRows> tables = run_ngspice(
        c.simulated_source.empty() ? text : replaced_line(text, "V1 in 0 AC 1", c.simulated_source),
        std::string("run\nwrdata out0.txt ") + c.vectors, 1);
    ASSERT_EQ(tables.size(), 1u);
    TestAnalyser t;
    load_netlist(t.a, read_netlist(text, c.file), {});
    // Set after the netlist is loaded, so that the case's quantity is the one in force during the
    // sweep.
    t.a.quantity = c.quantity;
    t.a.no_delay = 1;
    swept_rows.clear();
    sweep_rows(t.a, {[](Analyser& a) { swept_rows.push_back(a.sweep); }, [](Analyser&) {}});
    // The rows are paired by index below, so both sweeps must have the same length.
    ASSERT_EQ(swept_rows.size(), tables[0].size());
    for (std::size_t i = 0; i < swept_rows.size(); ++i) {
      const std::vector<double>& r = tables[0][i];
      ASSERT_EQ(r.size(), c.input ? 5u : 3u);
      Phasor want(r[1], r[2]);
      // The minus turns ngspice's current through V1 into the current entering the network.
      if (c.input) want = -want / Phasor(r[3], r[4]);
      const Phasor ratio = row_value(t.a, swept_rows[i]) / want;
      EXPECT_NEAR(20 * std::log10(std::abs(ratio)), 0, 0.001) << "at " << r[0];
      EXPECT_NEAR(std::arg(ratio) * 180 / std::numbers::pi, 0, 0.01) << "at " << r[0];
    }
  }
}

}  // namespace
