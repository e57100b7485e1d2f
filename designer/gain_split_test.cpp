#include "designer/gain_split.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "designer/batch.h"
#include "designer/exports.h"
#include "designer/test_requests.h"
#include "testing/ngspice.h"

namespace {

// Designs whose default split leaves R2 negative, and one it builds.
const Design designs[] = {
    {"Butterworth N=2, gain 100",
     total_gain(request(butterworth, 2, 0, 1000, 100, false, 1), 100, {10000})},
    {"Bessel N=3, gain 10", total_gain(request(bessel, 3, 0, 1000, 500, false, 1), 10, {10000})},
    {"Chebyshev 1 dB N=5, gain 1000",
     total_gain(request(chebyshev_ripple_bw, 5, 1, 10000, 1000, false, 100), 1000, {2200})},
    {"Butterworth N=8 wide, gain 0.5",
     total_gain(request(butterworth, 8, 0, 2000, 3000, true, 10), 0.5F, {10000})},
    {"Chebyshev 0.5 dB N=4 3 dB band, gain 4",
     total_gain(request(chebyshev_3db_bw, 4, 0.5F, 20000, 4000, true, 10), 4, {1000})},
};

BatchRequest with_split(BatchRequest r, GainSplit split) {
  r.gain_split = split;
  return r;
}

std::vector<Real> gains_of(const BatchDesign& batch) {
  std::vector<Real> a0;
  for (const SectionComponents& section : batch.designed) a0.push_back(section.a0);
  return a0;
}

// The band edges about Fc, BW apart.
struct Band {
  double low, high;
};

Band band_of(const FilterDesign& design) {
  const double half = design.bandwidth / 2.0;
  const double low = std::sqrt(double(design.fc) * design.fc + half * half) - half;
  return {low, low + design.bandwidth};
}

// Each op-amp output's highest gain in the band over the filter output's,
// in dB, for gains A0 at Ff: the response of the cascade up to each output,
// the sections designed for those gains, at `points` frequencies.
std::vector<double> output_peaks_db(const FilterDesign& design, const std::vector<Real>& c1,
                                    const std::vector<Real>& a0, int points) {
  FilterDesign each_stage = design;
  each_stage.gain_mode = 2;
  std::vector<SectionParts> parts;
  for (int s = 1; s <= design.order; ++s) {
    const Real c = c1.size() == 1 ? c1[0] : c1[std::size_t(s - 1)];
    parts.push_back(
        section_parts(design, design_section(each_stage, s, c, a0[std::size_t(s - 1)])));
  }
  const Band band = band_of(design);
  std::vector<double> peaks(a0.size(), -INFINITY);
  for (int i = 0; i <= points; ++i) {
    const double f = band.low * std::pow(band.high / band.low, double(i) / points);
    for (std::size_t k = 0; k < a0.size(); ++k) {
      const std::complex<double> h =
          cascade_response(std::span(parts.data(), k + 1), design_model(design), f);
      peaks[k] = std::max(peaks[k], 20 * std::log10(std::abs(h)));
    }
  }
  for (double& p : peaks) p -= peaks.back();
  return peaks;
}

double worst_before_last(const std::vector<double>& peaks) {
  return *std::max_element(peaks.begin(), peaks.end() - 1);
}

TEST(GainSplit, NamesReadBack) {
  for (const GainSplit split : {GainSplit::first, GainSplit::equal, GainSplit::automatic}) {
    EXPECT_EQ(gain_split_named(gain_split_name(split)), split);
  }
  EXPECT_EQ(gain_split_name(GainSplit::automatic), "auto");
  EXPECT_FALSE(gain_split_named("Equal"));
  EXPECT_FALSE(gain_split_named(""));
}

// Just below its largest gain a section's R2 is large and positive, just
// above it negative.
TEST(GainSplit, LargestStageGainIsWhereR2TurnsNegative) {
  for (const Design& d : designs) {
    SCOPED_TRACE(d.name);
    FilterDesign design = make_batch_design(d.request).design;
    design.gain_mode = 2;
    for (int s = 1; s <= design.order; ++s) {
      const double most = largest_stage_gain(design, s, d.request.c1[0]);
      const SectionComponents below =
          design_section(design, s, d.request.c1[0], Real(0.999 * most));
      const SectionComponents above =
          design_section(design, s, d.request.c1[0], Real(1.001 * most));
      EXPECT_GT(below.r[2], 100 * below.r[1]) << "section " << s;
      EXPECT_LT(above.r[2], 0) << "section " << s;
    }
  }
}

TEST(GainSplit, EqualGivesEverySectionTheSameGainAtFf) {
  for (const Design& d : designs) {
    SCOPED_TRACE(d.name);
    const BatchDesign batch = make_batch_design(with_split(d.request, GainSplit::equal));
    const double g = d.request.total_gain;
    const int n = d.request.order;
    double product = 1;
    for (const SectionComponents& section : batch.designed) {
      EXPECT_NEAR(section.a0, std::pow(g, 1.0 / n), 1E-5 * std::pow(g, 1.0 / n));
      EXPECT_FLOAT_EQ(section.as, section.a0 * batch.design.detuning[section.section][0]);
      product *= section.a0;
    }
    EXPECT_NEAR(product, g, 1E-6 * g);
    EXPECT_EQ(batch.gain_at_ff, d.request.total_gain);
  }
}

// The automatic split builds every design, keeps the total gain, and no
// split within the same bounds (each section within 90 % of its largest
// gain, or nearer when the total gain needs it) keeps its worst op-amp
// output lower against the filter's output: none at all when it is at or
// below the output, and none of thousands of random splits otherwise.
TEST(GainSplit, AutoBuildsAndKeepsTheOpAmpOutputsLowest) {
  std::mt19937 random(19);
  for (const Design& d : designs) {
    SCOPED_TRACE(d.name);
    const BatchDesign batch = make_batch_design(with_split(d.request, GainSplit::automatic));
    EXPECT_TRUE(every_resistor_positive(batch));
    const FilterDesign& design = batch.design;
    const std::vector<Real> a0 = gains_of(batch);
    double product = 1;
    for (const Real g : a0) product *= g;
    const double g = d.request.total_gain;
    EXPECT_NEAR(product, g, 1E-5 * g);

    const std::vector<double> peaks = output_peaks_db(design, d.request.c1, a0, 1000);
    const std::vector<double> own = output_peaks(design, d.request.c1, a0);
    for (std::size_t k = 0; k < peaks.size(); ++k) {
      EXPECT_NEAR(20 * std::log10(own[k]), peaks[k], 0.01) << "section " << k + 1;
    }
    const double worst = worst_before_last(peaks);
    if (worst <= 0.01) continue;

    // Every split within the bounds: each section's shortfall below its
    // bound, in logarithms, a point of the simplex their sum must be.
    const int n = design.order;
    const double share =
        std::max(0.9, std::pow(g / largest_total_gain(design, d.request.c1), 0.5 / n));
    std::vector<double> most;
    double room = -std::log(g);
    for (int s = 1; s <= n; ++s) {
      most.push_back(share * largest_stage_gain(design, s, d.request.c1[0]));
      room += std::log(most.back());
    }
    ASSERT_GT(room, 0);
    std::uniform_real_distribution<double> uniform(1E-12, 1);
    for (int trial = 0; trial < 100; ++trial) {
      const double spread = trial % 2 == 0 ? 1 : 4;
      std::vector<double> shortfall;
      double sum = 0;
      for (int s = 0; s < n; ++s) {
        shortfall.push_back(std::pow(-std::log(uniform(random)), spread));
        sum += shortfall.back();
      }
      std::vector<Real> other;
      for (int s = 0; s < n; ++s)
        other.push_back(Real(most[s] * std::exp(-room * shortfall[s] / sum)));
      EXPECT_GE(worst_before_last(output_peaks_db(design, d.request.c1, other, 200)), worst - 0.02);
    }
  }
}

// Where the equal split already keeps every op-amp output at or below the
// filter's and builds, the automatic split is the equal one.
TEST(GainSplit, AutoIsEqualWhereEqualServes) {
  const BatchRequest r = designs[0].request;
  const BatchDesign equal = make_batch_design(with_split(r, GainSplit::equal));
  ASSERT_TRUE(every_resistor_positive(equal));
  ASSERT_LE(worst_before_last(output_peaks_db(equal.design, r.c1, gains_of(equal), 1000)), 0);
  const BatchDesign automatic = make_batch_design(with_split(r, GainSplit::automatic));
  EXPECT_EQ(gains_of(automatic), gains_of(equal));
}

// A total gain beyond what the sections give together has no split that
// builds: each section then goes past its largest gain by the same factor.
TEST(GainSplit, NoSplitBuildsAGainBeyondTheLargest) {
  BatchRequest r = designs[3].request;
  r.total_gain = 1;
  const FilterDesign design = make_batch_design(r).design;
  const double most = largest_total_gain(design, r.c1);
  ASSERT_LT(most, 1);
  const AutomaticSplit split = automatic_split(design, r.c1);
  EXPECT_FALSE(split.builds);
  const double factor = std::pow(1 / most, 1.0 / r.order);
  for (int s = 1; s <= r.order; ++s) {
    const double largest = largest_stage_gain(design, s, r.c1[0]);
    EXPECT_NEAR(split.a0[std::size_t(s - 1)], factor * largest, 1E-5 * factor * largest);
  }
}

// The op-amp outputs of the parts, simulated: each output's peak in the
// band against the filter output's is what the split was chosen by.
TEST(GainSplit, SimulatedOpAmpOutputsPeakAsChosen) {
  if (!ngspice_installed()) GTEST_SKIP() << "ngspice is not installed";
  for (const Design& d : {designs[1], designs[2], designs[4]}) {
    SCOPED_TRACE(d.name);
    const BatchDesign batch = make_batch_design(with_split(d.request, GainSplit::automatic));
    const FilterDesign& design = batch.design;
    const std::string netlist =
        spice_netlist("outputs", batch.parts, design_model(design), export_span(design));
    std::string vectors;
    for (int s = 1; s < design.order; ++s) vectors += " v(o" + std::to_string(s) + ")";
    const std::vector<NumberRows> tables = run_ngspice(
        netlist,
        "ac dec 2000 " + std::to_string(band_of(design).low) + " " +
            std::to_string(band_of(design).high) + "\nwrdata out0.txt" + vectors + " v(out)",
        1);
    ASSERT_FALSE(tables[0].empty());
    std::vector<double> peaks(std::size_t(design.order), -INFINITY);
    for (const std::vector<double>& row : tables[0]) {
      ASSERT_EQ(row.size(), 1 + 2 * peaks.size());
      for (std::size_t k = 0; k < peaks.size(); ++k) {
        const double db = 20 * std::log10(std::hypot(row[1 + 2 * k], row[2 + 2 * k]));
        peaks[k] = std::max(peaks[k], db);
      }
    }
    const std::vector<double> chosen = output_peaks(design, d.request.c1, gains_of(batch));
    for (std::size_t k = 0; k < peaks.size(); ++k) {
      EXPECT_NEAR(peaks[k] - peaks.back(), 20 * std::log10(chosen[k]), 0.01) << "section " << k + 1;
    }
  }
}

}  // namespace
