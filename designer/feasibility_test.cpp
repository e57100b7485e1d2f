#include "designer/feasibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "designer/exports.h"
#include "designer/test_requests.h"
#include "testing/ngspice.h"

namespace {

bool said(const Feasibility& f, const std::string& words) {
  return std::any_of(f.warnings.begin(), f.warnings.end(),
                     [&](const std::string& w) { return w.find(words) != std::string::npos; });
}

std::string all_of(const Feasibility& f) {
  std::string text;
  for (const std::string& w : f.warnings) text += w + "\n";
  return text;
}

Feasibility feasibility_of(const BatchRequest& r) {
  return check_feasibility(r, make_batch_design(r));
}

// The gains a warning names after `--stage-gain ` or inside "(A0 ...)".
std::vector<Real> named_gains(const std::string& warning, const std::string& after) {
  const std::size_t at = warning.find(after);
  if (at == std::string::npos) return {};
  std::istringstream list(warning.substr(at + after.size()));
  std::vector<Real> gains;
  for (double g; list >> g;) {
    gains.push_back(Real(g));
    if (list.peek() != ',') break;
    list.ignore(1);
  }
  return gains;
}

// The designs that went out silently with a negative R2: each negative
// resistor is a warning naming the section, the part, the largest gain it
// takes and the gains that build it; and those gains do build it.
TEST(Feasibility, NegativeResistorsCannotBeBuiltAndSayWhatWould) {
  struct Case {
    const char* name;
    BatchRequest request;
    std::string warning;  // the start of the first warning
    std::string way;      // the gains that build it follow this
  };
  const Case cases[] = {
      {"Butterworth N=2, total gain 100",
       total_gain(request(butterworth, 2, 0, 1000, 100, false, 1), 100, {10000}),
       "section 1: R2 is -32.74 kohm as designed, so the filter cannot be built: its gain "
       "A0=70.67 at Ff is above the 65.4",
       "try --gain-split auto (A0 "},
      {"Bessel N=3, total gain 10",
       total_gain(request(bessel, 3, 0, 1000, 500, false, 1), 10, {10000}),
       "section 1: R2 is -17.99 kohm as designed, so the filter cannot be built: its gain "
       "A0=7.006 at Ff is above the 5.43",
       "try --gain-split auto (A0 "},
      {"Butterworth N=2, stage gains 70.67 and 1.415",
       stage_gains(request(butterworth, 2, 0, 1000, 100, false, 1), {70.66649F, 1.415098F},
                   {10000}),
       "section 1: R2 is -32.7", "try --stage-gain "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Feasibility f = feasibility_of(c.request);
    EXPECT_FALSE(f.buildable);
    ASSERT_FALSE(f.warnings.empty());
    EXPECT_TRUE(f.warnings[0].starts_with(c.warning)) << all_of(f);
    const std::vector<Real> gains = named_gains(f.warnings[0], c.way);
    ASSERT_EQ(gains.size(), std::size_t(c.request.order)) << f.warnings[0];
    BatchRequest suggested = c.request;
    suggested.gain_mode = 2;
    suggested.stage_gains = gains;
    EXPECT_TRUE(every_resistor_positive(make_batch_design(suggested)));
    double product = 1;
    for (const Real g : gains) product *= g;
    const double total = c.request.gain_mode == 1 ? c.request.total_gain : 70.66649 * 1.415098;
    EXPECT_NEAR(product, total, 2E-3 * total);
  }
}

// A gain beyond what every section together can give has no split that
// builds: the warning says so and names that largest gain.
TEST(Feasibility, GainNoSplitBuildsIsSaid) {
  const BatchRequest r =
      stage_gains(request(butterworth, 2, 0, 10000, 9000, false, 10), {10}, {2200});
  const Feasibility f = feasibility_of(r);
  EXPECT_FALSE(f.buildable);
  EXPECT_EQ(f.warnings.size(), 2U) << all_of(f);
  EXPECT_TRUE(said(f, "section 2: R2 is -909.9 ohm as designed")) << all_of(f);
  EXPECT_TRUE(said(f,
                   "no split of the stages' total gain 100 builds every section: together "
                   "they give at most 13.46 at Ff"))
      << all_of(f);
  // Just below that largest gain the automatic split builds it.
  BatchRequest lower = total_gain(r, 13, {2200});
  lower.gain_split = GainSplit::automatic;
  EXPECT_TRUE(feasibility_of(lower).buildable);
}

// The too-slow op-amp: Q Fs / GBW above 0.05 in both sections; the GBW
// that keeps it at 0.05 is 20 Q Fs, and the Q the warning gives from the
// parts is the simulator's.
TEST(Feasibility, SlowOpAmpNamesTheGbwNeededAndTheQItGives) {
  const BatchRequest r = total_gain(request(butterworth, 2, 0, 1E6, 1E5, false, 1), 1, {100});
  const BatchDesign batch = make_batch_design(r);
  const Feasibility f = check_feasibility(r, batch);
  EXPECT_TRUE(f.buildable);
  for (int s = 1; s <= 2; ++s) {
    const double q = batch.design.section_q[s];
    const double fs = batch.design.section_freq[s];
    const std::string start = "section " + std::to_string(s) + ": Q*Fs/GBW is ";
    const auto w = std::find_if(f.warnings.begin(), f.warnings.end(),
                                [&](const std::string& x) { return x.starts_with(start); });
    ASSERT_NE(w, f.warnings.end()) << all_of(f);
    EXPECT_NEAR(std::stod(w->substr(start.size())), q * fs / 1E6, 0.01);
    const std::size_t gbw = w->find("(--gbw ");
    ASSERT_NE(gbw, std::string::npos);
    EXPECT_NEAR(std::stod(w->substr(gbw + 7)), 20 * q * fs / 1E6, 0.1);
    const std::size_t its_q = w->find("from the parts its Q is ");
    ASSERT_NE(its_q, std::string::npos);
    const double measured = std::stod(w->substr(its_q + 24));
    if (ngspice_installed()) {
      // Wider than the exports' span: so low a Q has its lower 3 dB point
      // below a quarter of Fs.
      const std::vector<NumberRows> tables =
          run_ngspice(spice_netlist("one section", std::span(&batch.parts[std::size_t(s - 1)], 1),
                                    design_model(batch.design), export_span(batch.design)),
                      "ac dec 1000 10k 100Meg\nwrdata out0.txt v(out)", 1);
      ASSERT_FALSE(tables[0].empty());
      std::vector<double> f, gain;
      for (const std::vector<double>& row : tables[0]) {
        f.push_back(row[0]);
        gain.push_back(std::hypot(row[1], row[2]));
      }
      const std::size_t top = std::max_element(gain.begin(), gain.end()) - gain.begin();
      std::size_t low = top, high = top;
      while (low > 0 && gain[low - 1] >= gain[top] / std::sqrt(2.0)) --low;
      while (high + 1 < f.size() && gain[high + 1] >= gain[top] / std::sqrt(2.0)) ++high;
      ASSERT_GT(low, 0U);
      ASSERT_LT(high + 1, f.size());
      EXPECT_NEAR(measured, f[top] / (f[high] - f[low]), 0.01 * measured);
    }
  }
  EXPECT_TRUE(said(f, "the response from the parts is ")) << all_of(f);
  EXPECT_TRUE(said(f, "a faster op-amp brings it nearer")) << all_of(f);

  // With that GBW the sections need no warning about the op-amp.
  BatchRequest faster = r;
  faster.gbw_mhz = 300;
  EXPECT_FALSE(said(feasibility_of(faster), "Q*Fs/GBW")) << all_of(feasibility_of(faster));
}

// Values too small or too large to buy or to trust, each with its part.
TEST(Feasibility, ImpracticalValuesAreNamed) {
  struct Case {
    const char* name;
    BatchRequest request;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"C1 of 10 pF at 100 Hz",
       total_gain(request(butterworth, 1, 0, 100, 50, false, 1), 1, {10}),
       {"section 1: R1 is 318.2 Mohm, above 10 Mohm: impractical; a larger C1 lowers R1 to R3 "
        "in proportion, and more gain in the section lowers R1",
        "section 1: R2 is 45.48 Mohm, above 10 Mohm"}},
      {"C1 of 1 uF at 100 kHz",
       total_gain(request(butterworth, 1, 0, 1E5, 5E4, false, 1000), 1, {1E6}),
       {"section 1: R2 is ", ", below 100 ohm: impractical; a smaller C1 raises R1 to R3"}},
      {"K near 1",
       total_gain(request(butterworth, 8, 0, 2000, 3000, true, 10), 0.5F, {10000}),
       {"section 1: R4 is 35.1 ohm, below 100 ohm: impractical; K=1.00351 sets only R4/R5, so R4 "
        "and R5 ten times as large keep it"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Feasibility f = feasibility_of(c.request);
    for (const std::string& words : c.said)
      EXPECT_TRUE(said(f, words)) << words << "\n" << all_of(f);
  }
  // The resistors the warnings name are those of the report.
  const BatchDesign batch = make_batch_design(cases[0].request);
  EXPECT_NEAR(batch.designed[0].r[1], 318.2E6, 0.05E6);
}

// The largest difference in the band between the response from the parts
// and the ideal band-pass, found again on the simulator's own frequencies.
TEST(Feasibility, PassbandErrorIsWhereTheSimulatedFilterStraysFurthest) {
  BatchRequest r = total_gain(request(butterworth, 2, 0, 10000, 1000, false, 10), 1, {2200});
  r.series = Series::e24;
  r.series_per_part = true;
  const BatchDesign batch = make_batch_design(r);
  const PassbandError error = passband_error(batch.design, batch.parts, batch.gain_at_ff);
  const Feasibility f = check_feasibility(r, batch);
  ASSERT_GT(std::abs(error.db), 1) << all_of(f);
  EXPECT_TRUE(said(f, "the response from the E24 parts is ")) << all_of(f);
  EXPECT_TRUE(said(f, "the standard values cause it")) << all_of(f);
  if (!ngspice_installed()) return;
  const double half = 500;
  const double low = std::sqrt(1E8 + half * half) - half;
  const std::vector<NumberRows> tables = run_ngspice(
      spice_netlist("E24", batch.parts, design_model(batch.design), export_span(batch.design)),
      "ac lin 4001 " + std::to_string(low) + " " + std::to_string(low + 1000) +
          "\nwrdata out0.txt v(out)",
      1);
  ASSERT_FALSE(tables[0].empty());
  double worst = 0, where = 0;
  for (const std::vector<double>& row : tables[0]) {
    const double ideal = std::abs(ideal_response(batch.design, batch.gain_at_ff, row[0]));
    const double db = 20 * std::log10(std::hypot(row[1], row[2]) / ideal);
    if (std::abs(db) > std::abs(worst)) {
      worst = db;
      where = row[0];
    }
  }
  EXPECT_NEAR(error.db, worst, 0.02);
  EXPECT_NEAR(error.frequency, where, 2);
}

// A narrow high-Q design misses the ideal band-pass by what the design's
// corrections leave: the warning names --refine, and refined parts meet it.
TEST(Feasibility, PassbandErrorOfTheCorrectionsNamesRefinement) {
  BatchRequest r =
      total_gain(request(chebyshev_ripple_bw, 4, 0.5F, 10000, 300, false, 100), 1, {10000});
  r.gain_split = GainSplit::automatic;
  const Feasibility f = feasibility_of(r);
  EXPECT_TRUE(said(f,
                   "the design's corrections for the op-amp and the capacitors' losses leave "
                   "it (--refine takes that out)"))
      << all_of(f);
  r.refine = true;
  const BatchDesign refined = make_batch_design(r);
  EXPECT_LT(std::abs(passband_error(refined.design, refined.parts, refined.gain_at_ff).db), 0.01);
  EXPECT_TRUE(check_feasibility(r, refined).warnings.empty()) << all_of(feasibility_of(r));
}

TEST(Feasibility, BuildableDesignWithinItsLimitsSaysNothing) {
  const BatchRequest r = total_gain(request(butterworth, 2, 0, 1000, 100, false, 1), 10, {10000});
  const Feasibility f = feasibility_of(r);
  EXPECT_TRUE(f.buildable);
  EXPECT_TRUE(f.warnings.empty()) << all_of(f);
}

}  // namespace
