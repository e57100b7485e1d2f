#include "analyser/sweep.h"

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <numbers>
#include <thread>
#include <tuple>

#include "analyser/elements.h"
#include "analyser/result_tables.h"
#include "analyser/run_control.h"
#include "analyser/test_analyser.h"
#include "analyser/test_networks.h"
#include "analyser/test_reference.h"

namespace {

std::vector<SweepState> recorded;

// Runs the sweep with writers that keep each row as it would be printed: the
// frequency, gain and phase of the first evaluation, the delay of the last.
std::vector<SweepState> sweep(Analyser& a) {
  recorded.clear();
  sweep_rows(a, {[](Analyser& a) { recorded.push_back(a.sweep); },
                 [](Analyser& a) { recorded.back().group_delay = a.sweep.group_delay; }});
  return recorded;
}

double angle_between(double a, double b) { return std::remainder(a - b, 360.0); }

void set_range(Analyser& a, Real start, Real end, Real increment) {
  a.freq_start = start;
  a.freq_end = end;
  a.freq_increment = increment;
}

// Two 1 ohm resistors in series, from input node 1 to output node 2 and on
// to ground.
void stamp_divider(Analyser& a) {
  stamp_element(a, 'R', {1, 2, 1});
  stamp_element(a, 'R', {2, 0, 1});
  save_entry_tables(a);
  a.input_node = 1;
  a.output_node = 2;
}

std::vector<Real> frequencies(Real start, Real end, Real increment) {
  TestAnalyser t(2);
  stamp_divider(t.a);
  t.a.no_delay = 1;
  set_range(t.a, start, end, increment);
  std::vector<Real> list;
  for (const SweepState& row : sweep(t.a)) list.push_back(row.row_frequency);
  return list;
}

TEST(FrequencyList, LinearAndLogarithmic) {
  EXPECT_EQ(frequencies(100, 2350, 450), (std::vector<Real>{100, 550, 1000, 1450, 1900, 2350}));
  // (10 - 1) / 2 + 1 = 5.5 rows: the last whole one is at 9 Hz.
  EXPECT_EQ(frequencies(1, 10, 2), (std::vector<Real>{1, 3, 5, 7, 9}));
  EXPECT_EQ(frequencies(500, 100, 100), std::vector<Real>{});
  const std::vector<Real> decades = frequencies(10, 1E7f, -7);
  ASSERT_EQ(decades.size(), 7u);
  for (std::size_t i = 0; i < decades.size(); ++i) {
    EXPECT_NEAR(decades[i], std::pow(10.0, i + 1), std::pow(10.0, i + 1) * 1E-6) << i;
  }
  const std::vector<Real> fractional = frequencies(1, 16, -4.5f);  // ratio 16^(1/3.5)
  ASSERT_EQ(fractional.size(), 4u);
  EXPECT_FLOAT_EQ(fractional[3], stored(std::pow(16.0, 3 / 3.5)));
}

TEST(FrequencyList, AnExplicitListReplacesTheRange) {
  TestAnalyser t(2);
  stamp_divider(t.a);
  t.a.no_delay = 0;
  set_range(t.a, 0, 0, 0);  // a range that would stop the sweep
  t.a.frequency_list = {1, 1.6f, 2.5f, 1000};
  std::vector<Real> list;
  for (const SweepState& row : sweep(t.a)) list.push_back(row.row_frequency);
  EXPECT_EQ(list, t.a.frequency_list);
}

TEST(FrequencyList, RangesThatCannotBeComputedStop) {
  struct Case {
    Real start, end, increment;
    Fault fault;
  };
  const Case cases[] = {
      {100, 200, 0, Fault::division_by_zero},
      {100, 100, 0, Fault::overflow},
      {100, 200, -1, Fault::division_by_zero},
      {0, 0, -1, Fault::overflow},  // END / START before the exponent 1 / 0
      {0, 200, -5, Fault::division_by_zero},
      {-10, 200, -4, Fault::illegal_function_call},
      {0, 200, 50, Fault::overflow},  // w = 0 divides every inductance entry by zero
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fault_of([&] { frequencies(c.start, c.end, c.increment); }), c.fault)
        << c.start << " " << c.end << " " << c.increment;
  }
}

TEST(FrequencyList, RowCounterThatCannotAdvanceStops) {
  TestAnalyser t(1);
  t.a.freq_increment = 1;
  t.a.sweep.row = 16777215;  // 2^24 - 1
  next_frequency(t.a);
  EXPECT_EQ(t.a.sweep.row, 16777216);
  EXPECT_EQ(fault_of([&] { next_frequency(t.a); }), Fault::overflow);
}

TEST(Response, EqualResistorsInSeriesHalveTheVoltage) {
  TestAnalyser t(2);
  stamp_element(t.a, 'R', {1, 2, 1000});
  stamp_element(t.a, 'R', {2, 0, 1000});
  save_entry_tables(t.a);
  t.a.input_node = 1;
  t.a.output_node = 2;
  t.a.sweep.frequency = 50;
  evaluate_response(t.a);
  EXPECT_FLOAT_EQ(t.a.sweep.transfer_ratio, 0.5f);
  EXPECT_NEAR(t.a.sweep.gain_db, -6.0206, 1E-4);
  EXPECT_EQ(t.a.sweep.phase_deg, 0);
}

TEST(Response, CofactorSignFromTheStoredNodes) {
  // Three equal resistors, 1 to 2, 2 to 3 and 3 to ground: every voltage
  // ratio is positive, whatever the parity of IN + OUT. A fractional sum
  // has no sign to take.
  struct Case {
    Real in, out;
    std::optional<Fault> fault;
  };
  const Case cases[] = {
      {1, 2, std::nullopt},
      {1, 3, std::nullopt},
      {2, 3, std::nullopt},
      {1.4f, 2, Fault::illegal_function_call},
      {1, 2.5f, Fault::illegal_function_call},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.in) + "," + std::to_string(c.out));
    TestAnalyser t(3);
    stamp_element(t.a, 'R', {1, 2, 1000});
    stamp_element(t.a, 'R', {2, 3, 1000});
    stamp_element(t.a, 'R', {3, 0, 1000});
    save_entry_tables(t.a);
    t.a.input_node = c.in;
    t.a.output_node = c.out;
    t.a.sweep.frequency = 50;
    EXPECT_EQ(fault_of([&] { evaluate_response(t.a); }), c.fault);
    if (!c.fault) {
      EXPECT_EQ(t.a.sweep.phase_deg, 0);
    }
  }
}

TEST(Response, UnusedNodeGivesAZeroMinorInsteadOfAStop) {
  TestAnalyser t(3);
  stamp_element(t.a, 'R', {1, 3, 1000});
  stamp_element(t.a, 'R', {3, 0, 1000});  // node 2 has no element
  save_entry_tables(t.a);
  t.a.input_node = 1;
  t.a.output_node = 3;
  t.a.sweep.frequency = 50;
  EXPECT_EQ(fault_of([&] { evaluate_response(t.a); }), std::nullopt);
  EXPECT_EQ(t.a.sweep.minor_out, 0);
  EXPECT_EQ(t.a.sweep.transfer_ratio, 0);
}

TEST(Response, NodeAboveEveryElementIsUnconnectedLikeAnUnusedNodeBelow) {
  // Resistors from 1 to 2, 2 to 3 and 3 to ground, node 4 in no element; the
  // same resistors through nodes 3 and 4 instead leave node 2 unused below
  // them. Node 4 above is node 2 below: the same parity, the same sign.
  struct Case {
    Real in, out;
  };
  auto below = [](Real node) { return node == 4 ? 2 : node == 1 ? node : node + 1; };
  for (const Case& c : {Case{1, 4}, Case{4, 1}, Case{4, 4}}) {
    SCOPED_TRACE(std::to_string(c.in) + "," + std::to_string(c.out));
    TestAnalyser above(4), under(4);
    for (const auto& [p, q, ohms] : {std::tuple{1, 2, 1000}, {2, 3, 500}, {3, 0, 250}}) {
      stamp_element(above.a, 'R', {Real(p), Real(q), Real(ohms)});
      stamp_element(under.a, 'R', {below(p), q == 0 ? 0 : below(q), Real(ohms)});
    }
    for (TestAnalyser* t : {&above, &under}) {
      save_entry_tables(t->a);
      t->a.sweep.frequency = 50;
    }
    above.a.input_node = c.in;
    above.a.output_node = c.out;
    under.a.input_node = below(c.in);
    under.a.output_node = below(c.out);
    evaluate_response(above.a);
    evaluate_response(under.a);
    EXPECT_EQ(above.a.sweep.minor_out == 0, under.a.sweep.minor_out == 0);
    EXPECT_EQ(above.a.sweep.minor_in == 0, under.a.sweep.minor_in == 0);
    EXPECT_EQ(above.a.sweep.transfer_ratio, under.a.sweep.transfer_ratio);
    EXPECT_EQ(above.a.sweep.phase_deg, under.a.sweep.phase_deg);
  }
}

// --- ladders of many nodes against a double-precision solve -------------

// Series resistors from node k to k + 1 and a shunt from every node after
// the first to ground; input node 1, output node N.
struct LadderCase {
  int nodes;
  Real series_ohms;
  char shunt;  // 'R' in ohms or 'C' in microfarads
  Real shunt_value;
  Real frequency;
};

struct Transfer {
  double db, degrees;
};

// V(N) / V(1), walked back from the output: each series resistor R and the
// impedance Z beyond it divide the voltage by Z / (Z + R). The logarithms of
// the factors are summed, so losses beyond the double range stay exact.
Transfer ladder_transfer(const LadderCase& c) {
  const double w = 2 * std::numbers::pi * c.frequency;
  const double r = c.series_ohms;
  const std::complex<double> shunt = c.shunt == 'R'
                                         ? std::complex<double>(c.shunt_value)
                                         : 1.0 / std::complex<double>(0, w * c.shunt_value * 1E-6);
  std::complex<double> z = shunt;
  Transfer t{0, 0};
  for (int k = c.nodes - 1; k >= 1; --k) {
    const std::complex<double> factor = z / (z + r);
    t.db += 20 * std::log10(std::abs(factor));
    t.degrees += std::arg(factor) * 180 / std::numbers::pi;
    z = 1.0 / (1.0 / shunt + 1.0 / (z + r));
  }
  return t;
}

TEST(Response, LaddersOfManyNodesAgreeWithADoublePrecisionSolve) {
  std::vector<LadderCase> cases;
  for (const int n : {12, 15, 16, 17, 20, 30, 45, 60, 200}) {
    cases.push_back({n, 1000, 'R', 1E6f, 100});
    for (const Real f : {100.0f, 1E4f, 1E6f}) cases.push_back({n, 1000, 'C', 0.01f, f});
  }
  // Milliohm resistors: admittances of 1000 S, whose product overflows.
  for (const int n : {16, 30}) cases.push_back({n, 1E-3f, 'R', 1E-3f, 100});
  // The largest table the analyser holds; one frequency keeps the suite fast.
  cases.push_back({1000, 1000, 'R', 1E6f, 100});
  for (const LadderCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.nodes) + " nodes, shunt " + c.shunt + " " +
                 std::to_string(c.shunt_value) + " at " + std::to_string(c.frequency) + " Hz");
    TestAnalyser t(c.nodes);
    for (int k = 1; k < c.nodes; ++k) {
      stamp_element(t.a, 'R', {Real(k), Real(k + 1), c.series_ohms});
      stamp_element(t.a, c.shunt, {Real(k + 1), 0, c.shunt_value});
    }
    save_entry_tables(t.a);
    t.a.input_node = 1;
    t.a.output_node = Real(c.nodes);
    t.a.sweep.frequency = c.frequency;
    ASSERT_EQ(fault_of([&] { evaluate_response(t.a); }), std::nullopt);
    const Transfer want = ladder_transfer(c);
    ASSERT_NE(t.a.sweep.minor_out, 0);
    ASSERT_NE(t.a.sweep.minor_in, 0);
    EXPECT_NEAR(t.a.sweep.gain_db, want.db, std::max(0.01, std::abs(want.db) * 1E-4));
    EXPECT_NEAR(angle_between(t.a.sweep.phase_deg, want.degrees), 0, 0.01);
  }
}

// V(out) / V(in) of the test networks' RC mesh by a nodal analysis in
// double precision: a current into the input node, solved by Gaussian
// elimination with partial pivoting.
Transfer mesh_transfer(int nodes, double frequency) {
  const int side = int(std::lround(std::sqrt(nodes)));
  const std::complex<double> g = 1E-3;
  const std::complex<double> c(0, 2 * std::numbers::pi * frequency * 0.01E-6);
  std::vector<std::vector<std::complex<double>>> y(nodes, std::vector<std::complex<double>>(nodes));
  const auto join = [&](int p, int q, std::complex<double> admittance) {
    y[p][p] += admittance;
    if (q < 0) return;
    y[q][q] += admittance;
    y[p][q] -= admittance;
    y[q][p] -= admittance;
  };
  for (int k = 0; k < nodes; ++k) {
    if ((k + 1) % side != 0) join(k, k + 1, g);
    if (k + side < nodes) join(k, k + side, g);
    join(k, -1, c);
  }
  join(nodes - 1, -1, 1E-4);
  std::vector<std::complex<double>> v(nodes);
  v[0] = 1;
  for (int k = 0; k < nodes; ++k) {
    int p = k;
    for (int i = k + 1; i < nodes; ++i) {
      if (std::abs(y[i][k]) > std::abs(y[p][k])) p = i;
    }
    std::swap(y[k], y[p]);
    std::swap(v[k], v[p]);
    for (int i = k + 1; i < nodes; ++i) {
      const std::complex<double> l = y[i][k] / y[k][k];
      for (int j = k; j < nodes; ++j) y[i][j] -= l * y[k][j];
      v[i] -= l * v[k];
    }
  }
  for (int k = nodes - 1; k >= 0; --k) {
    for (int j = k + 1; j < nodes; ++j) v[k] -= y[k][j] * v[j];
    v[k] /= y[k][k];
  }
  const std::complex<double> ratio = v[nodes - 1] / v[0];
  return {20 * std::log10(std::abs(ratio)), std::arg(ratio) * 180 / std::numbers::pi};
}

// The mesh's minor without the input row and the output column exchanges
// rows at most steps, in band tables on both paths.
TEST(Response, MeshesAgreeWithADoublePrecisionSolve) {
  for (const int precision : {32, 64}) {
    for (const int nodes : {100, 144}) {
      for (const Real frequency : {100.0f, 3000.0f, 20000.0f}) {
        SCOPED_TRACE(std::to_string(precision) + " bits, " + std::to_string(nodes) + " nodes at " +
                     std::to_string(frequency) + " Hz");
        TestAnalyser t(nodes);
        t.a.precision = precision;
        create_tables(t.a);
        rc_mesh(t.a);
        save_entry_tables(t.a);
        t.a.input_node = 1;
        t.a.output_node = Real(nodes);
        t.a.sweep.frequency = frequency;
        ASSERT_EQ(fault_of([&] { evaluate_response(t.a); }), std::nullopt);
        const Transfer want = mesh_transfer(nodes, frequency);
        const double relative = precision == 64 ? 1E-6 : 1E-4;
        EXPECT_NEAR(t.a.sweep.gain_db, want.db, std::max(relative, std::abs(want.db) * relative));
        EXPECT_NEAR(angle_between(t.a.sweep.phase_deg, want.degrees), 0,
                    precision == 64 ? 1E-3 : 0.01);
      }
    }
  }
}

// --- the examples against the independent reference --------------------

// Runs one example file through the set-up, element entry and the sweep.
std::vector<SweepState> run_example(const std::string& file) {
  TestAnalyser t(1, 0, "Y\n" EXAMPLES_DIR "/" + file + "\n");
  start_dialogue(t.a);
  enter_elements(t.a);
  return sweep(t.a);
}

TEST(Examples, AgreeWithTheReference) {
  const std::map<std::string, std::string> files = {
      {"ONE", "one.cir"}, {"TWO", "two.cir"}, {"THREE", "three.cir"},   {"RLC", "rlc.cir"},
      {"FET", "fet.cir"}, {"NPN", "npn.cir"}, {"OP-AMP", "op-amp.cir"}, {"TLINE", "tline.cir"},
  };
  const auto reference = read_reference();
  ASSERT_EQ(reference.size(), files.size());
  for (const auto& [name, file] : files) {
    const std::vector<ReferenceRow>& expected = reference.at(name);
    const std::vector<SweepState> rows = run_example(file);
    ASSERT_EQ(rows.size(), expected.size()) << name;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const SweepState& row = rows[i];
      const ReferenceRow& ref = expected[i];
      SCOPED_TRACE(name + " row " + std::to_string(i + 1));
      EXPECT_NEAR(row.row_frequency, ref.freq, ref.freq * 1E-6);
      if (ref.impedance) {
        const Impedance z = impedance_from_ratio(row.transfer_ratio, row.phase_deg, 3.1415927f);
        EXPECT_NEAR(z.real, ref.real, ref.amplitude * 2E-6);
        EXPECT_NEAR(z.imag, ref.imag, ref.amplitude * 2E-6);
        EXPECT_NEAR(z.amplitude, ref.amplitude, ref.amplitude * 2E-6);
        EXPECT_NEAR(angle_between(z.angle, ref.angle), 0, 1E-3);
        continue;
      }
      EXPECT_NEAR(row.gain_db, ref.gain_db, 1E-4);
      EXPECT_NEAR(angle_between(row.phase_deg, ref.phase_deg), 0, 1E-3);
      if (ref.delay != 0) {
        EXPECT_NEAR(row.group_delay, ref.delay, ref.delay * 0.01);
      }
    }
  }
}

// --- closed forms, derived by hand ---------------------------------------

struct ClosedForm {
  double gain_db, phase_deg, delay;
};

void expect_rows(Analyser& a, const std::function<ClosedForm(double)>& expected) {
  a.input_node = 1;
  a.output_node = 2;
  for (const SweepState& row : sweep(a)) {
    const ClosedForm want = expected(row.row_frequency);
    SCOPED_TRACE(row.row_frequency);
    EXPECT_NEAR(row.gain_db, want.gain_db, 2E-4);
    EXPECT_NEAR(angle_between(row.phase_deg, want.phase_deg), 0, 2E-3);
    EXPECT_NEAR(row.group_delay, want.delay, want.delay * 0.01);
  }
}

TEST(ClosedForms, RcLowPass) {
  // 1 kohm into 0.1 uF: H = 1 / (1 + j w RC), delay RC / (1 + (w RC)^2).
  TestAnalyser t(2);
  stamp_element(t.a, 'R', {1, 2, 1000});
  stamp_element(t.a, 'C', {2, 0, 0.1f});
  save_entry_tables(t.a);
  set_range(t.a, 100, 10000, -5);
  expect_rows(t.a, [](double f) {
    const double x = 2 * std::numbers::pi * f * 1E-4;
    return ClosedForm{-10 * std::log10(1 + x * x), -std::atan(x) * 180 / std::numbers::pi,
                      1E-4 / (1 + x * x)};
  });
}

TEST(ClosedForms, SeriesRlcBandPass) {
  // 0.1 H and 1 uF in series from the input to the output, 100 ohms to
  // ground: H = R / (R + j(wL - 1/(wC))), resonant at 503.3 Hz.
  TestAnalyser t(3);
  stamp_element(t.a, 'L', {1, 3, 0.1f});
  stamp_element(t.a, 'C', {3, 2, 1});
  stamp_element(t.a, 'R', {2, 0, 100});
  save_entry_tables(t.a);
  set_range(t.a, 100, 2500, -6);
  expect_rows(t.a, [](double f) {
    const double w = 2 * std::numbers::pi * f;
    const auto h = [](double w) {
      return 100.0 / std::complex<double>(100, w * 0.1 - 1 / (w * 1E-6));
    };
    const double dw = 1E-6 * w;
    const double delay = -(std::arg(h(w + dw)) - std::arg(h(w - dw))) / (2 * dw);
    return ClosedForm{20 * std::log10(std::abs(h(w))), std::arg(h(w)) * 180 / std::numbers::pi,
                      delay};
  });
}

TEST(ClosedForms, MatchedLossyLineDelaysAndAttenuates) {
  // A 75-ohm line of 2 m, ER 4, 0.5 dB/m, ended in 75 ohms: the output is the
  // input delayed by L sqrt(ER) / c and attenuated by a L dB.
  TestAnalyser t(2, 1);
  t.a.line_table[0] = {1, 2, 75, 2, 4, 0.5f};
  stamp_element(t.a, 'R', {2, 0, 75});
  save_entry_tables(t.a);
  set_range(t.a, 1E6f, 1E8f, -5);
  expect_rows(t.a, [](double f) {
    const double delay = 2 * 2 / 3E8;
    return ClosedForm{-1, -360 * f * delay, delay};
  });
}

TEST(ClosedForms, DelayedFetShiftsThePhaseByItsDelay) {
  // gm 0.01 into 1 kohm, delayed by 2 us: V2 / V1 = -10 exp(-j w TD).
  TestAnalyser t(2);
  stamp_element(t.a, 'F', {1, 0, 2, 0.01f, 2});
  stamp_element(t.a, 'R', {2, 0, 1000});
  stamp_element(t.a, 'R', {1, 0, 1000});
  save_entry_tables(t.a);
  set_range(t.a, 1000, 91000, 30000);
  expect_rows(t.a, [](double f) { return ClosedForm{20, 180 - 360 * f * 2E-6, 2E-6}; });
}

TEST(GroupDelay, PhasePassingThroughHalfATurnInsideTheStep) {
  // The quarter-wave lines of the TLINE example put 180 degrees right at
  // 300 MHz; the delay there is the line's 2.5 ns, not "NA".
  const std::vector<SweepState> rows = run_example("tline.cir");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_NEAR(rows[2].group_delay, 2.5E-9, 2.5E-11);
}

// --- threads ----------------------------------------------------------------

// An LC ladder: series resistors and inductors, a capacitor from every node
// to ground, a load at the far end.
void stamp_ladder(Analyser& a, int nodes) {
  for (int k = 1; k < nodes; ++k) {
    stamp_element(a, k % 2 == 1 ? 'R' : 'L', {Real(k), Real(k + 1), k % 2 == 1 ? 10.0f : 1E-3f});
    stamp_element(a, 'C', {Real(k), 0, 0.01f});
  }
  stamp_element(a, 'R', {Real(nodes), 0, 50});
  save_entry_tables(a);
  a.input_node = 1;
  a.output_node = Real(nodes);
}

// An RC mesh of side × side nodes numbered row by row, fed at a corner: a
// band of the side's width.
void stamp_mesh(Analyser& a, int side) {
  for (int k = 1; k <= side * side; ++k) {
    if (k % side != 0) stamp_element(a, 'R', {Real(k), Real(k + 1), 100});
    if (k + side <= side * side) stamp_element(a, 'R', {Real(k), Real(k + side), 220});
    stamp_element(a, 'C', {Real(k), 0, 0.001f * Real(1 + k % 3)});
  }
  stamp_element(a, 'R', {Real(side * side), 0, 1000});
  save_entry_tables(a);
  a.input_node = 1;
  a.output_node = Real(side * side);
}

struct SweepRun {
  std::string screen, printed;
  std::vector<SweepState> rows;
  std::optional<Fault> fault;
};

struct SweepCase {
  const char* what;
  Real start, end, increment;
  Real printer_copy, no_delay, impedance_mode;
  bool delayed_fet = false;  // whose stamps need each thread's frequency-dependent tables
  RowQuantity quantity = RowQuantity::response;
  bool current_input = false;
  Real output_reference = 0;
  int mesh_side = 0;  // 0: the ladder
  int precision = 32;
  bool line = false;  // a lossy line across the ladder, stamped per thread
};

// The whole sweep with its headings and rows, then the rows alone as the
// writers see them, on `threads` threads.
SweepRun run_sweep(const SweepCase& c, int threads) {
  setenv("CIRCUIT_ANALYSER_THREADS", std::to_string(threads).c_str(), 1);
  SweepRun run;
  for (const bool whole : {true, false}) {
    TestAnalyser t(c.mesh_side > 0 ? c.mesh_side * c.mesh_side : 30);
    t.a.precision = c.precision;
    create_tables(t.a);
    if (c.mesh_side > 0) {
      stamp_mesh(t.a, c.mesh_side);
    } else {
      stamp_ladder(t.a, 30);
    }
    if (c.delayed_fet) stamp_element(t.a, 'F', {2, 0, 3, 0.01f, 0.1f});
    if (c.line) t.a.line_table = {{2, 9, 75, 2, 4, 0.5f}};
    set_range(t.a, c.start, c.end, c.increment);
    t.a.printer_copy = c.printer_copy;
    t.a.no_delay = c.no_delay;
    t.a.impedance_mode = c.impedance_mode;
    t.a.quantity = c.quantity;
    t.a.current_input = c.current_input;
    t.a.output_reference = c.output_reference;
    if (whole) {
      run.fault = fault_of([&] { frequency_sweep(t.a); });
      run.screen = t.screen.str();
      run.printed = t.printed();
    } else {
      recorded.clear();
      fault_of([&] { sweep(t.a); });
      run.rows = recorded;
    }
  }
  unsetenv("CIRCUIT_ANALYSER_THREADS");
  return run;
}

TEST(SweepThreads, AnyThreadCountWritesTheSameRowsAndStopsAtTheSameRow) {
  const SweepCase cases[] = {
      {"log with delay, printed", 10, 1E6f, -40, 1, 0, 0},
      {"linear impedance", 100, 20000, 500, 0, 1, 1},
      {"log with a delayed FET", 10, 1E7f, -30, 0, 0, 0, true},
      // w = 0 at the seventh row: 0 / 0 in the first inductance entry.
      {"through zero frequency", -3000, 3000, 500, 0, 0, 0},
      // The pivots' squared moduli leave the 32-bit range from about 3E26 Hz.
      {"pivots beyond the range", 1E20f, 1E30f, -21, 1, 0, 0},
      {"input impedance", 10, 1E6f, -40, 0, 1, 0, false, RowQuantity::input_impedance},
      {"output impedance, printed", 10, 1E6f, -40, 1, 1, 0, true, RowQuantity::output_impedance},
      {"current input over another node", 10, 1E6f, -40, 0, 0, 0, true, RowQuantity::response, true,
       7},
      // Sparse minors of a few tens of microseconds.
      {"mesh, log with delay", 10, 1E6f, -40, 1, 0, 0, false, RowQuantity::response, false, 0, 16},
      {"64 bits, mesh", 10, 1E6f, -40, 0, 0, 0, false, RowQuantity::response, false, 0, 16, 64},
      {"64 bits, a delayed FET", 10, 1E7f, -30, 0, 0, 0, true, RowQuantity::response, false, 0, 0,
       64},
      {"64 bits, a line", 10, 1E9f, -40, 0, 0, 0, false, RowQuantity::response, false, 0, 0, 64,
       true},
  };
  const int all = std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
  for (const SweepCase& c : cases) {
    const SweepRun one = run_sweep(c, 1);
    EXPECT_FALSE(one.rows.empty()) << c.what;
    for (const int threads : {2, all}) {
      const SweepRun many = run_sweep(c, threads);
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(threads) + " threads");
      EXPECT_EQ(many.fault, one.fault);
      EXPECT_EQ(many.screen, one.screen);
      EXPECT_EQ(many.printed, one.printed);
      ASSERT_EQ(many.rows.size(), one.rows.size());
      for (std::size_t i = 0; i < one.rows.size(); ++i) {
        EXPECT_EQ(std::memcmp(&many.rows[i], &one.rows[i], sizeof(SweepState)), 0) << "row " << i;
      }
    }
  }
  for (const SweepCase* c : {&cases[3], &cases[4]}) {
    const SweepRun stopped = run_sweep(*c, 1);
    EXPECT_EQ(stopped.fault, Fault::overflow) << c->what;
    EXPECT_GT(stopped.rows.size(), 3u) << c->what;
  }
}

// Workers keep their work tables from one sweep to the next while the
// network keeps its size: a mesh with long links across it, whose minors
// fill in far outside the band, then the bare mesh, then the first again,
// on one analyser and every thread, write the rows a fresh analyser writes
// on one thread.
TEST(SweepThreads, TablesKeptFromAnEarlierNetworkWriteTheSameRows) {
  constexpr int side = 16;
  const auto stamp = [](Analyser& a, bool links) {
    if (links) {
      for (int k = 5; k <= side * side; k += 5) {
        stamp_element(a, 'R', {Real(k), Real(1 + k * 37 % (side * side)), 470});
      }
    }
    stamp_mesh(a, side);
    set_range(a, 10, 1E6f, -40);
  };
  const int all = std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
  TestAnalyser kept(side * side);
  for (const bool links : {true, false, true}) {
    SCOPED_TRACE(links ? "with links" : "bare mesh");
    setenv("CIRCUIT_ANALYSER_THREADS", "1", 1);
    TestAnalyser fresh(side * side);
    create_tables(fresh.a);
    stamp(fresh.a, links);
    const std::vector<SweepState> one = sweep(fresh.a);
    setenv("CIRCUIT_ANALYSER_THREADS", std::to_string(all).c_str(), 1);
    create_tables(kept.a);
    stamp(kept.a, links);
    kept.a.sweep = {};  // the tables alone are kept, not the last phase
    const std::vector<SweepState> many = sweep(kept.a);
    unsetenv("CIRCUIT_ANALYSER_THREADS");
    ASSERT_EQ(many.size(), one.size());
    for (std::size_t i = 0; i < one.size(); ++i) {
      EXPECT_EQ(std::memcmp(&many[i], &one[i], sizeof(SweepState)), 0) << "row " << i;
    }
  }
}

// Unasked, a long sweep of a mesh takes workers of its own accord before
// its first minor, as many as that minor's least time pays for and more once
// minors are timed, and writes the rows one thread writes.
TEST(SweepThreads, ALongSweepTakesWorkersUnaskedAndWritesTheSameRows) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core";
  constexpr int side = 16;
  const auto run = [](bool asked_one) {
    if (asked_one) setenv("CIRCUIT_ANALYSER_THREADS", "1", 1);
    TestAnalyser t(side * side);
    create_tables(t.a);
    stamp_mesh(t.a, side);
    set_range(t.a, 10, 1E6f, -200);
    const std::vector<SweepState> rows = sweep(t.a);
    unsetenv("CIRCUIT_ANALYSER_THREADS");
    return std::pair{rows, t.a.thread_tables.size()};
  };
  const auto [one, one_workers] = run(true);
  const auto [unasked, workers] = run(false);
  EXPECT_EQ(one_workers, 0u);
  EXPECT_GT(workers, 0u);
  ASSERT_EQ(unasked.size(), one.size());
  for (std::size_t i = 0; i < one.size(); ++i) {
    EXPECT_EQ(std::memcmp(&unasked[i], &one[i], sizeof(SweepState)), 0) << "row " << i;
  }
}

}  // namespace
