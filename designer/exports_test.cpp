#include "designer/exports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

#include "designer/batch.h"
#include "designer/test_requests.h"
#include "testing/ngspice.h"

namespace {

// Every family, orders 1, 2, 5 and 8, narrow and wide bands; the GBW is
// large, so that the filter should be the ideal band-pass up to the
// capacitors' losses. The typed poles are Butterworth's, normalised to a
// band edge of 1 rad/s, so that their 3 dB band is BW too.
const Design designs[] = {
    {"Butterworth N=1", total_gain(request(butterworth, 1, 0, 1000, 500, false, 1000), 1, {10000})},
    {"Butterworth N=2 narrow",
     total_gain(request(butterworth, 2, 0, 1000, 20, false, 1000), 10, {10000})},
    {"Chebyshev 1 dB N=5",
     total_gain(request(chebyshev_ripple_bw, 5, 1, 10000, 3000, false, 1000), 10, {2200})},
    {"Chebyshev 0.5 dB N=8 3 dB BW",
     total_gain(request(chebyshev_3db_bw, 8, 0.5F, 20000, 8000, false, 1000), 100, {1000})},
    {"Bessel N=5", total_gain(request(bessel, 5, 0, 5000, 2000, false, 1000), 5, {2200})},
    {"Butterworth N=8 wide",
     total_gain(request(butterworth, 8, 0, 2000, 3000, true, 1000), 1, {10000})},
    {"Typed poles N=3", total_gain(typed(request(typed_poles, 3, 0, 5000, 1000, false, 1000),
                                         {{1, 0}, {0.5F, 0.8660254F}}),
                                   2, {4700})},
};

double db(std::complex<double> h) { return 20 * std::log10(std::abs(h)); }

std::vector<double> gains_of(const std::vector<SpicePoint>& points) {
  std::vector<double> gains;
  for (const SpicePoint& p : points) gains.push_back(db(p.out));
  return gains;
}

// The outermost frequencies where the gain reaches `level`, coming in from
// either end of the sweep: interpolated on the logarithm of the frequency.
struct Band {
  double low = NAN, high = NAN;
};

Band band_at(const std::vector<double>& f, const std::vector<double>& gains, double level) {
  const auto between = [&](std::size_t outside, std::size_t inside) {
    const double t = (level - gains[outside]) / (gains[inside] - gains[outside]);
    return std::exp(std::log(f[outside]) + t * (std::log(f[inside]) - std::log(f[outside])));
  };
  Band band;
  for (std::size_t i = 1; i < f.size(); ++i) {
    if (gains[i] >= level) {
      band.low = between(i - 1, i);
      break;
    }
  }
  for (std::size_t i = f.size() - 1; i > 0; --i) {
    if (gains[i - 1] >= level) {
      band.high = between(i, i - 1);
      break;
    }
  }
  return band;
}

std::vector<double> frequencies_of(const std::vector<SpicePoint>& points) {
  std::vector<double> f;
  for (const SpicePoint& p : points) f.push_back(p.frequency);
  return f;
}

class Exports : public testing::Test {
 protected:
  void SetUp() override {
    if (!ngspice_installed()) GTEST_SKIP() << "ngspice is not installed";
  }
};

// The simulator, run on the netlist as written, gives the designer's own
// response from the parts: the netlist is the circuit the response models.
TEST_F(Exports, SimulatorRunsTheNetlistAsTheResponseModelsIt) {
  for (const Design& d : designs) {
    SCOPED_TRACE(d.name);
    const BatchDesign batch = make_batch_design(d.request);
    const FrequencySpan span = export_span(batch.design);
    const PartsModel model = design_model(batch.design);
    const std::vector<SpicePoint> points =
        run_ngspice(spice_netlist(d.name, batch.parts, model, span));
    // The simulator may go a few steps past the end, within a small part of
    // the last frequency; up to there its points are those of the span.
    ASSERT_GE(points.size(), std::size_t(span.points));
    EXPECT_LT(points.back().frequency, 1.002 * span.stop);
    const std::vector<double> f = span_frequencies(span);
    for (std::size_t i = 0; i < f.size(); ++i) {
      EXPECT_NEAR(points[i].frequency, f[i], 1E-8 * f[i]);
    }
    const std::vector<double> gains = gains_of(points);
    const double peak = *std::max_element(gains.begin(), gains.end());
    double worst = 0;
    for (const SpicePoint& p : points) {
      const double own = db(cascade_response(batch.parts, model, p.frequency));
      if (own > peak - 60) worst = std::max(worst, std::abs(db(p.out) - own));
    }
    EXPECT_LT(worst, 0.002);
  }
}

// The netlist is plain SPICE that any simulator reads: the title, the
// source, the parts, the op-amp's subcircuit, the sweep and the end, and no
// control block or option of one simulator.
TEST(SpiceNetlist, HoldsNoCardBeyondTheCircuitAndItsSweep) {
  const BatchDesign batch = make_batch_design(designs[2].request);
  const std::string netlist =
      spice_netlist("A title", batch.parts, design_model(batch.design), export_span(batch.design));
  std::istringstream lines(netlist);
  std::vector<std::string> dot_cards;
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "A title");
  std::getline(lines, line);
  EXPECT_EQ(line, "V1 in 0 AC 1");
  while (std::getline(lines, line)) {
    if (line.starts_with(".")) dot_cards.push_back(line.substr(0, line.find(' ')));
  }
  EXPECT_EQ(dot_cards, (std::vector<std::string>{".subckt", ".ends", ".ac", ".print", ".end"}));
}

// The table a simulator prints in batch mode: index, frequency, gain in dB
// and phase in radians, one point a line among its page headings.
struct PrintedPoint {
  double frequency = 0, db = 0, phase = 0;
};

std::vector<PrintedPoint> printed_points(const std::string& output) {
  std::vector<PrintedPoint> points;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::size_t index = 0;
    PrintedPoint p;
    std::string rest;
    if (!(fields >> index >> p.frequency >> p.db >> p.phase) || fields >> rest) continue;
    if (index == points.size()) points.push_back(p);
  }
  return points;
}

// `ngspice -b FILE` on the netlist as written prints the response: no
// control block, no other option.
TEST_F(Exports, SimulatorInBatchModePrintsTheResponse) {
  const BatchDesign batch = make_batch_design(designs[2].request);
  const FrequencySpan span = export_span(batch.design);
  const PartsModel model = design_model(batch.design);
  const TestFolder folder("print");
  folder.write("f.cir", spice_netlist("printed", batch.parts, model, span));
  const ProcessRun run = folder.run("ngspice -b -n f.cir");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::vector<PrintedPoint> points = printed_points(run.out);
  ASSERT_GE(points.size(), std::size_t(span.points)) << run.out;
  for (const PrintedPoint& p : points) {
    const std::complex<double> own = cascade_response(batch.parts, model, p.frequency);
    // The table holds six or seven digits.
    EXPECT_NEAR(p.db, db(own), 1E-3) << p.frequency;
    EXPECT_NEAR(std::remainder(p.phase - std::arg(own), 2 * std::numbers::pi), 0, 1E-4)
        << p.frequency;
  }
}

// The ideal band-pass the design aims at is the prototype's: its 3 dB band
// (for a Chebyshev design given its ripple band, the band the ripple Am
// below the peak) is BW wide about Fc, and its ripple is Am.
TEST(IdealResponse, IsTheBandPassOfThePrototype) {
  for (const Design& d : designs) {
    SCOPED_TRACE(d.name);
    const BatchDesign batch = make_batch_design(d.request);
    const FilterDesign& design = batch.design;
    // Ten times as many points as the exports, for the band edges.
    FrequencySpan span = export_span(design);
    span.per_decade *= 10;
    span.points = (span.points - 1) * 10 + 1;
    const std::vector<double> f = span_frequencies(span);
    std::vector<double> gains;
    for (const double x : f) gains.push_back(db(ideal_response(design, batch.gain_at_ff, x)));
    const double peak = *std::max_element(gains.begin(), gains.end());
    // A ripple band ends the ripple below the peak; a 3 dB band 3 dB below
    // the response at Fc, the prototype's at zero frequency.
    const bool ripple_band = design.family == chebyshev_ripple_bw;
    const double at_fc = db(ideal_response(design, batch.gain_at_ff, design.fc));
    const Band band = band_at(f, gains, ripple_band ? peak - design.ripple_db : at_fc - 3.0103);
    EXPECT_NEAR(band.high - band.low, design.bandwidth, 1E-4 * design.bandwidth);
    EXPECT_NEAR(std::sqrt(band.low * band.high), design.fc, 1E-5 * design.fc);
    EXPECT_NEAR(db(ideal_response(design, batch.gain_at_ff, design.section_freq[0])),
                20 * std::log10(double(design.total_gain)), 1E-9);
    if (ripple_band) {
      double least = INFINITY;
      for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] > band.low && f[i] < band.high) least = std::min(least, gains[i]);
      }
      EXPECT_NEAR(peak - least, design.ripple_db, 0.01);
    }
  }
}

// Simulated, the filter is that band-pass: the same 3 dB band and, inside
// it, the same gain curve, ripple included, and the gain G at Ff. The
// capacitors' losses move it: the design's correction leaves each section's
// Q about Q DF short, and the sharpest section's shortfall L = Q DF sets
// the bounds (up to 7 % for the narrow band here, a few tenths elsewhere).
TEST_F(Exports, SimulatedFilterIsTheIdealBandPass) {
  for (const Design& d : designs) {
    SCOPED_TRACE(d.name);
    const BatchDesign batch = make_batch_design(d.request);
    const FilterDesign& design = batch.design;
    const FrequencySpan span = export_span(design);
    const std::vector<SpicePoint> points =
        run_ngspice(spice_netlist(d.name, batch.parts, design_model(design), span));
    ASSERT_FALSE(points.empty());
    const std::vector<double> f = frequencies_of(points);
    const std::vector<double> simulated = gains_of(points);
    std::vector<double> ideal;
    for (const double x : f) ideal.push_back(db(ideal_response(design, batch.gain_at_ff, x)));
    const double peak = *std::max_element(ideal.begin(), ideal.end());
    const Band want = band_at(f, ideal, peak - 3.0103);
    const Band got =
        band_at(f, simulated, *std::max_element(simulated.begin(), simulated.end()) - 3.0103);
    double sharpest = 0;
    for (int s = 1; s <= design.order; ++s) {
      sharpest = std::max(sharpest, double(design.section_q[s]));
    }
    const double loss = sharpest * 0.01 * capacitor_df;
    const double edge_bound = (1.5 * loss + 0.002) * design.bandwidth;
    const double db_bound = 30 * loss + 0.03;
    EXPECT_NEAR(got.low, want.low, edge_bound);
    EXPECT_NEAR(got.high, want.high, edge_bound);

    double worst = 0;
    double least = INFINITY, most = -INFINITY;
    const bool chebyshev =
        design.family == chebyshev_ripple_bw || design.family == chebyshev_3db_bw;
    const Band ripple = band_at(f, ideal, peak - design.ripple_db - 1E-3);
    for (std::size_t i = 0; i < f.size(); ++i) {
      if (ideal[i] > peak - 3) worst = std::max(worst, std::abs(simulated[i] - ideal[i]));
      if (chebyshev && f[i] >= ripple.low && f[i] <= ripple.high) {
        least = std::min(least, simulated[i]);
        most = std::max(most, simulated[i]);
      }
    }
    EXPECT_LT(worst, db_bound);
    if (chebyshev) {
      EXPECT_NEAR(most - least, design.ripple_db, db_bound);
    }
    const double at_ff =
        db(cascade_response(batch.parts, design_model(design), design.section_freq[0]));
    EXPECT_NEAR(at_ff, 20 * std::log10(double(design.total_gain)), db_bound);
  }
}

// Each section simulated alone peaks at its designed Fs with its designed Q
// and gain As, short of them by what the design's corrections leave: the
// second capacitor's loss, about Q DF in Q and As.
TEST_F(Exports, SimulatedSectionsHaveTheirDesignedFigures) {
  const BatchDesign batch = make_batch_design(designs[2].request);
  const FilterDesign& design = batch.design;
  const FrequencySpan span = export_span(design);
  for (std::size_t k = 0; k < batch.parts.size(); ++k) {
    SCOPED_TRACE("section " + std::to_string(k + 1));
    const int s = int(k) + 1;
    const std::vector<SpicePoint> points = run_ngspice(
        spice_netlist("one section", std::span(&batch.parts[k], 1), design_model(design), span));
    ASSERT_FALSE(points.empty());
    const std::vector<double> gains = gains_of(points);
    const std::size_t top = std::max_element(gains.begin(), gains.end()) - gains.begin();
    const Band band = band_at(frequencies_of(points), gains, gains[top] - 3.0103);
    const double low = band.low, high = band.high;
    const double fs = design.section_freq[s];
    const double q = design.section_q[s];
    const double expected = 1 - q * 0.01 * capacitor_df;
    EXPECT_NEAR(std::sqrt(low * high), fs, 0.003 * fs);
    EXPECT_NEAR(std::sqrt(low * high) / (high - low), q * expected, 0.01 * q);
    EXPECT_NEAR(std::pow(10, gains[top] / 20), batch.designed[k].as * expected,
                0.01 * batch.designed[k].as);
  }
}

TEST(ExportSpan, CoversTheBandAndResolvesItsSharpestSection) {
  for (const Real bw : {100.0F, 3000.0F, 2.0F}) {
    SCOPED_TRACE("BW=" + std::to_string(bw));
    const BatchDesign batch =
        make_batch_design(total_gain(request(butterworth, 8, 0, 1000, bw, false, 10), 1, {1000}));
    const FilterDesign& design = batch.design;
    const FrequencySpan span = export_span(design);
    // A quarter of the lowest of Ff, the lower band edge and the sections'
    // centres to four times the highest of them.
    const double lower_edge = std::sqrt(1E6 + bw * bw / 4.0) - bw / 2.0;
    double low = std::min(1000.0, lower_edge), high = std::max(1000.0, lower_edge + bw);
    double q = 0;
    for (int s = 1; s <= 8; ++s) {
      low = std::min(low, double(design.section_freq[s]));
      high = std::max(high, double(design.section_freq[s]));
      q = std::max(q, double(design.section_q[s]));
    }
    EXPECT_NEAR(span.start, low / 4, 1E-6 * low);
    EXPECT_GE(span.stop, 4 * high * (1 - 1E-9));
    EXPECT_GE(span.points, 200);
    EXPECT_LE(span.points, 20001);
    // A frequency step well inside the sharpest section's 3 dB band, unless
    // that would take more than 20000 points.
    const double step = std::log(10.0) / span.per_decade;
    if (span.points < 20000) {
      EXPECT_LT(step, 0.2 / q);
    }
    const std::vector<double> f = span_frequencies(span);
    ASSERT_EQ(f.size(), std::size_t(span.points));
    EXPECT_DOUBLE_EQ(f.front(), span.start);
    EXPECT_NEAR(f.back(), span.stop, 1E-12 * span.stop);
  }
}

TEST(NumberText, ShortestTextThatReadsBackAs32Bits) {
  EXPECT_EQ(number_text(0), "0");
  EXPECT_EQ(number_text(75934.1171875), "75934.12");
  EXPECT_EQ(number_text(1E-9), "1e-09");
  EXPECT_EQ(number_text(-2.5), "-2.5");
  EXPECT_EQ(number_text(1E6), "1e+06");
  // Beyond the 32-bit range the double's own digits.
  EXPECT_EQ(number_text(1E50), "1e+50");
  EXPECT_EQ(number_text(1E-50), "1e-50");
}

// The datafile's records, in the analyser's format: a header of ten
// numbers, one element a line, each section's nodes numbered in order with
// none left out, and the E record.
TEST(AnalyserDatafile, RecordsOfEverySection) {
  BatchRequest r = total_gain(request(butterworth, 3, 0, 1000, 500, false, 1), 10, {10000});
  const BatchDesign batch = make_batch_design(r);
  const FrequencySpan span = export_span(batch.design);
  std::istringstream file(analyser_datafile(batch.parts, design_model(batch.design), span));
  std::string header;
  std::getline(file, header);
  std::vector<std::string> fields;
  std::stringstream split(header);
  for (std::string field; std::getline(split, field, ',');) fields.push_back(field);
  ASSERT_EQ(fields.size(), 10U);
  EXPECT_EQ(fields[0] + fields[1] + fields[2], "000");
  EXPECT_EQ(fields[5], "1");
  EXPECT_EQ(std::stoi(fields[9]), -span.points);
  std::vector<std::string> symbols;
  int highest = 0;
  for (std::string line; std::getline(file, line);) {
    std::stringstream record(line);
    std::string symbol;
    std::getline(record, symbol, ',');
    symbols.push_back(symbol);
    for (int i = 0; i < 2 && std::getline(record, line, ','); ++i) {
      highest = std::max(highest, std::stoi(line));
    }
  }
  EXPECT_EQ(std::to_string(highest), fields[3]);
  EXPECT_EQ(symbols.back(), "\"E\"");
  // Section 3 is the real pole's, at K = 1: no R4 and R5.
  for (const char* part :
       {"\"R1_1\"", "\"R4_1\"", "\"C2_2\"", "\"RC1_3\"", "\"A_3\"", "\"AB_3\""}) {
    EXPECT_NE(std::find(symbols.begin(), symbols.end(), part), symbols.end()) << part;
  }
  EXPECT_EQ(std::find(symbols.begin(), symbols.end(), "\"R4_3\""), symbols.end());
}

}  // namespace
