#include "analyser/measurements.h"

#include <cmath>
#include <numbers>

#include "analyser/elements.h"
#include "analyser/sweep.h"
#include "analyser/test_analyser.h"

namespace {

std::vector<SweepState> swept_rows;

// The rows of `elements` from node 1 to `out` over `points` frequencies,
// START to END on a logarithmic scale.
std::vector<SweepState> sweep_of(const std::vector<std::pair<char, std::vector<Real>>>& elements,
                                 Real out, Real start, Real end, int points) {
  TestAnalyser t(3);
  for (const auto& [type, values] : elements) stamp_element(t.a, type, values);
  save_entry_tables(t.a);
  t.a.input_node = 1;
  t.a.output_node = out;
  t.a.no_delay = 1;
  t.a.freq_start = start;
  t.a.freq_end = end;
  t.a.freq_increment = -Real(points);
  swept_rows.clear();
  sweep_rows(t.a, {[](Analyser& a) { swept_rows.push_back(a.sweep); }, [](Analyser&) {}});
  return swept_rows;
}

std::optional<Real> value_of(const std::vector<Measurement>& m, const std::string& name) {
  for (const Measurement& x : m) {
    if (x.name == name) return x.value;
  }
  ADD_FAILURE() << "no " << name;
  return std::nullopt;
}

void expect_near(const std::vector<Measurement>& m, const std::string& name, double want,
                 double relative) {
  const std::optional<Real> got = value_of(m, name);
  ASSERT_TRUE(got.has_value()) << name;
  EXPECT_NEAR(*got / want, 1, relative) << name << ": " << *got << " for " << want;
}

constexpr double ohms = 1000;
constexpr double farads = 1E-6;

TEST(Measure, RcLowPassCornerAndGivenGainAndPhase) {
  // 400 frequencies over five decades: neighbours 3 % apart.
  const auto rows = sweep_of({{'R', {1, 2, Real(ohms)}}, {'C', {2, 0, 1}}}, 2, 1, 1E5f, 400);
  const auto m = measure(rows, {-20, -45});
  const double corner = 1 / (2 * std::numbers::pi * ohms * farads);
  expect_near(m, "upper_3db_frequency", corner, 1E-3);
  // |H| = 1 / 10 where wRC = sqrt(99).
  expect_near(m, "gain_frequency", std::sqrt(99.0) * corner, 1E-3);
  expect_near(m, "phase_frequency", corner, 1E-3);
  expect_near(m, "peak_frequency", 1, 1E-6);
  const auto db = [corner](double f) { return -10 * std::log10(1 + std::pow(f / corner, 2)); };
  EXPECT_NEAR(*value_of(m, "peak_gain"), db(1), 1E-5);
  EXPECT_NEAR(*value_of(m, "first_gain"), db(1), 1E-5);
  EXPECT_NEAR(*value_of(m, "last_gain"), db(1E5), 1E-3);
  for (const char* none : {"lower_3db_frequency", "bandwidth", "q"}) {
    EXPECT_FALSE(value_of(m, none).has_value()) << none;
  }
}

TEST(Measure, SeriesRlcBandPassQ) {
  // L and C in series from the input to the output, R from there to ground:
  // f0 = 1 / (2 pi sqrt(LC)), Q = sqrt(L / C) / R, and the half-power
  // frequencies f0 (sqrt(1 + 1 / 4Q^2) -+ 1 / 2Q).
  constexpr double henrys = 0.01;
  constexpr double series_ohms = 10;
  const auto rows =
      sweep_of({{'L', {1, 2, Real(henrys)}}, {'C', {2, 3, 1}}, {'R', {3, 0, Real(series_ohms)}}}, 3,
               100, 1E4f, 1000);
  const auto m = measure(rows, {});
  const double f0 = 1 / (2 * std::numbers::pi * std::sqrt(henrys * farads));
  const double q = std::sqrt(henrys / farads) / series_ohms;
  const double half = 1 / (2 * q);
  // Neighbouring rows are 0.46 % apart; the peak is the row nearest f0.
  expect_near(m, "peak_frequency", f0, 2.5E-3);
  expect_near(m, "q", q, 5E-3);
  expect_near(m, "lower_3db_frequency", f0 * (std::sqrt(1 + half * half) - half), 1E-4);
  expect_near(m, "upper_3db_frequency", f0 * (std::sqrt(1 + half * half) + half), 1E-4);
  expect_near(m, "bandwidth", f0 / q, 2E-3);
  // At most 0.23 % from f0, the gain is within 0.01 dB of 0.
  EXPECT_NEAR(*value_of(m, "peak_gain"), 0, 0.01);
}

struct Row {
  Real frequency, gain, phase;
  bool shown = true;  // false: the gain shows as "inf"
};

std::vector<SweepState> rows_of(const std::vector<Row>& rows) {
  std::vector<SweepState> states;
  for (const Row& r : rows) {
    SweepState s;
    s.row_frequency = r.frequency;
    s.gain_db = r.gain;
    s.phase_deg = r.phase;
    s.minor_out = r.shown ? 1 : 0;
    s.minor_in = 1;
    states.push_back(s);
  }
  return states;
}

TEST(Measure, EdgesOfTheList) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
    MeasureRequest request;
    std::string lines;
  };
  const Case cases[] = {
      {"no rows shown",
       {{10, 0, 0, false}},
       {},
       "peak_gain none dB\npeak_frequency none Hz\nfirst_gain none dB\nlast_gain none dB\n"
       "lower_3db_frequency none Hz\nupper_3db_frequency none Hz\nbandwidth none Hz\nq none -\n"},
      {"one row, its own gain and phase",
       {{10, -2, 30}},
       {-2, 30},
       "peak_gain -2 dB\npeak_frequency 10 Hz\nfirst_gain -2 dB\nlast_gain -2 dB\n"
       "lower_3db_frequency none Hz\nupper_3db_frequency none Hz\nbandwidth none Hz\nq none -\n"
       "gain_frequency 10 Hz\nphase_frequency 10 Hz\n"},
      // 3.0103 dB below the peak: 10^(1 - 0.30103) = 5 Hz and, a 0.50172 part of
      // the way from 10 to 1000 Hz, 10^2.00343 Hz. -3 dB is 0.7 of the way
      // from 1 to 10 Hz. The row that shows "inf" is left out, and the phase
      // passes 180 degrees the short way, halfway from 10 to 1000 Hz.
      {"interpolated in log f, across an inf row and the half turn",
       {{1, -10, 0}, {10, 0, 170}, {100, 20, 0, false}, {1000, -6, -170}},
       {-3, 180},
       "peak_gain 0 dB\npeak_frequency 10 Hz\nfirst_gain -10 dB\nlast_gain -6 dB\n"
       "lower_3db_frequency 5 Hz\nupper_3db_frequency 100.793686 Hz\n"
       "bandwidth 95.793686 Hz\nq 0.104391016 -\ngain_frequency 5.0118723 Hz\n"
       "phase_frequency 100 Hz\n"},
      // 10^(2 -+ 0.50172) Hz; -1 dB 5/6 of the way from 1000 to 100 Hz. Walking
      // the short way from 170 to -170 passes no phase of 0.
      {"a list that runs down in frequency",
       {{1000, -6, 170}, {100, 0, -170}, {10, -6, -170}},
       {-1, 0},
       "peak_gain 0 dB\npeak_frequency 100 Hz\nfirst_gain -6 dB\nlast_gain -6 dB\n"
       "lower_3db_frequency 31.498026 Hz\nupper_3db_frequency 317.48022 Hz\n"
       "bandwidth 285.98218 Hz\nq 0.34967214 -\ngain_frequency 146.77992 Hz\n"
       "phase_frequency none Hz\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(measurement_lines(measure(rows_of(c.rows), c.request)), c.lines) << c.what;
  }
}

}  // namespace
