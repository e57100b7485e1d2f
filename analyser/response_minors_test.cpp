#include "analyser/response_minors.h"

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>

#include "analyser/elements.h"
#include "analyser/sweep.h"
#include "analyser/test_analyser.h"

namespace {

using Phasor = std::complex<double>;

std::vector<SweepState> swept_rows;

// The rows of a sweep over `frequencies`, without the delay column.
std::vector<SweepState> sweep_at(Analyser& a, const std::vector<Real>& frequencies) {
  a.frequency_list = frequencies;
  a.no_delay = 1;
  swept_rows.clear();
  sweep_rows(a, {[](Analyser& a) { swept_rows.push_back(a.sweep); }, [](Analyser&) {}});
  return swept_rows;
}

// The row's quotient of minors as a phasor: from the gain for a response,
// from the magnitude for an impedance.
Phasor row_value(const Analyser& a, const SweepState& row) {
  const double magnitude = a.quantity == RowQuantity::response
                               ? std::pow(10.0, double(row.gain_db) / 20)
                               : double(row.transfer_ratio);
  return std::polar(magnitude, double(row.phase_deg) * std::numbers::pi / 180);
}

struct Element {
  char type;
  std::vector<Real> values;
};

constexpr double ohms = 1000;
constexpr double farads = 1E-6;
constexpr double henrys = 0.01;
constexpr double series_ohms = 50;

// R from 1 to 2, C from 2 to ground.
const std::vector<Element> rc = {{'R', {1, 2, Real(ohms)}}, {'C', {2, 0, 1}}};
// R from 1 to 2, L from 2 to 3, C from 3 to ground.
const std::vector<Element> rlc = {
    {'R', {1, 2, Real(series_ohms)}}, {'L', {2, 3, Real(henrys)}}, {'C', {3, 0, 1}}};

struct Case {
  const char* name;
  const std::vector<Element>* network;
  RowQuantity quantity;
  bool current_input;
  Real in, out, reference;
  std::function<Phasor(Phasor s)> expected;  // of s = jw
};

Phasor capacitor(Phasor s) { return 1.0 / (s * farads); }
Phasor parallel(Phasor x, Phasor y) { return x * y / (x + y); }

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
    {"series resonant voltage across the inductor", &rlc, RowQuantity::response, false, 1, 2, 3,
     [](Phasor s) { return s * henrys / (series_ohms + s * henrys + capacitor(s)); }},
};

TEST(RowMinor, QuantitiesOfSmallNetworksEqualTheirClosedForms) {
  // Around the corner of the RC (159 Hz) and the resonance of the RLC (1592 Hz);
  // further off the 32-bit minors of the RLC lose their digits.
  const std::vector<Real> frequencies = {100, 159.15494f, 1000, 1500, 20000};
  for (const Case& c : cases) {
    TestAnalyser t(3);
    for (const Element& e : *c.network) stamp_element(t.a, e.type, e.values);
    save_entry_tables(t.a);
    t.a.input_node = c.in;
    t.a.output_node = c.out;
    t.a.output_reference = c.reference;
    t.a.current_input = c.current_input;
    t.a.quantity = c.quantity;
    const std::vector<SweepState> rows = sweep_at(t.a, frequencies);
    ASSERT_EQ(rows.size(), frequencies.size()) << c.name;
    for (const SweepState& row : rows) {
      const Phasor expected = c.expected(Phasor(0, 2 * std::numbers::pi * row.row_frequency));
      const Phasor got = row_value(t.a, row);
      EXPECT_NEAR(std::abs(got / expected), 1, 1E-4) << c.name << " at " << row.row_frequency;
      EXPECT_NEAR(std::arg(got / expected) * 180 / std::numbers::pi, 0, 0.01)
          << c.name << " at " << row.row_frequency;
    }
  }
}

}  // namespace
