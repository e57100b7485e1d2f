#include "designer/joint_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "designer/batch.h"
#include "designer/test_requests.h"
#include "designer/test_section_model.h"

namespace {

bool is_standard(double value, Series series) {
  if (value == 0) return true;
  return std::abs(nearest_standard_value(value, series) / value - 1) < 1E-6;
}

struct Misses {
  double fs = 0, q = 0, as = 0;  // the largest relative errors of the sections
  double passband_db = 0;        // the largest gap to the design's response in the band
};

// The sections built from the batch's parts, their figures and the pass
// band all worked out by the test's own model; the design's response is
// the cascade of ideal second-order sections with the design's Fs, Q, As.
Misses misses_of(const BatchDesign& batch, const BatchRequest& request) {
  const FilterDesign& d = batch.design;
  const PartsModel model = design_model(d);
  Misses m;
  for (const BuiltSection& built : batch.built) {
    const int s = built.components.section;
    const SectionParts parts = section_parts(d, built.components);
    const std::optional<SectionFigures> got = test_model::figures(parts, model, d.section_freq[s]);
    EXPECT_TRUE(got) << "section " << s;
    if (!got) continue;
    m.fs = std::max(m.fs, std::abs(got->fs / d.section_freq[s] - 1));
    m.q = std::max(m.q, std::abs(got->q / d.section_q[s] - 1));
    m.as = std::max(m.as, std::abs(got->gain / built.components.as - 1));
    // The report's figures are those of the parts it lists.
    EXPECT_TRUE(built.figures);
    if (!built.figures) continue;
    EXPECT_NEAR(built.figures->fs, got->fs, 1E-7 * got->fs);
    EXPECT_NEAR(built.figures->q, got->q, 1E-5 * got->q);
    EXPECT_NEAR(built.figures->gain, got->gain, 1E-6 * got->gain);
  }
  // The pass band spread geometrically about Fc: f1 f2 = Fc^2, f2 - f1 = BW.
  const double half = request.bandwidth / 2.0;
  const double low = std::sqrt(double(d.fc) * d.fc + half * half) - half;
  const double high = low + request.bandwidth;
  for (int i = 0; i <= 100; ++i) {
    const double f = low * std::pow(high / low, i / 100.0);
    test_model::Complex aimed = 1;
    for (const BuiltSection& built : batch.built) {
      const int s = built.components.section;
      const test_model::Complex p(0, f / d.section_freq[s] - d.section_freq[s] / f);
      aimed *= double(built.components.as) * (1 / double(d.section_q[s])) /
               (p + 1 / double(d.section_q[s]));
    }
    const double got = test_model::gain_db(batch.parts, model, f);
    m.passband_db = std::max(m.passband_db, std::abs(got - 20 * std::log10(std::abs(aimed))));
  }
  return m;
}

BatchRequest split_automatically(BatchRequest r) {
  r.gain_split = GainSplit::automatic;
  return r;
}

// Designs of every family, narrow and wide, up to 8 sections; the sections'
// Q from 1 to 161.
const Design designs[] = {
    {"Butterworth N=2, 10 kHz, 1 kHz wide",
     total_gain(request(butterworth, 2, 0, 10000, 1000, false, 10), 1, {2200})},
    {"Butterworth N=3 corrected, each stage's gain",
     stage_gains(request(butterworth, 3, 0, 1000, 100, true, 2), {2, 1.5, 3}, {1000, 2200, 4700})},
    {"Bessel N=5, 2 kHz, 1 kHz wide",
     total_gain(request(bessel, 5, 0, 2000, 1000, false, 3), 1, {10000})},
    {"Bessel N=8, 5 kHz, 2 kHz wide",
     total_gain(request(bessel, 8, 0, 5000, 2000, false, 3), 1, {2200})},
    {"Chebyshev 0.5 dB N=4, 10 kHz, 1 kHz wide",
     total_gain(request(chebyshev_ripple_bw, 4, 0.5F, 10000, 1000, false, 10), 1, {2200})},
    {"Butterworth N=8, 10 kHz, 1 kHz wide",
     total_gain(request(butterworth, 8, 0, 10000, 1000, false, 10), 1, {2200})},
    {"Chebyshev 0.5 dB 3 dB band N=8, 20 kHz, 4 kHz wide",
     total_gain(request(chebyshev_3db_bw, 8, 0.5F, 20000, 4000, false, 10), 1, {1000})},
    {"Chebyshev 1 dB N=6, 5 kHz, 500 Hz wide (Q 161)",
     split_automatically(
         total_gain(request(chebyshev_ripple_bw, 6, 1, 5000, 500, false, 100), 1, {1000}))},
    {"Chebyshev 0.5 dB N=6, 10 kHz, 1 kHz wide",
     split_automatically(
         total_gain(request(chebyshev_ripple_bw, 6, 0.5F, 10000, 1000, false, 100), 1, {1000}))},
    {"Butterworth N=1, 10 kHz, 1 kHz wide",
     split_automatically(
         total_gain(request(butterworth, 1, 0, 10000, 1000, false, 100), 1, {1000}))},
    {"Butterworth N=7, 10 kHz, 5 kHz wide",
     split_automatically(
         total_gain(request(butterworth, 7, 0, 10000, 5000, false, 100), 1, {1000}))},
    {"Typed poles N=4, 10 kHz, 1 kHz wide",
     split_automatically(
         typed(total_gain(request(typed_poles, 4, 0, 10000, 1000, false, 100), 1, {1000}),
               {{0.3F, 0.95F}, {0.7F, 0.4F}}))},
};

// The design of `d` with its resistors chosen together from `series`, made
// once for all the tests that look at it.
struct Chosen {
  BatchRequest request;
  BatchDesign batch;
};

const Chosen& chosen(const Design& d, Series series) {
  static std::map<std::pair<const Design*, Series>, Chosen> made;
  const auto key = std::make_pair(&d, series);
  if (const auto found = made.find(key); found != made.end()) return found->second;
  BatchRequest r = d.request;
  r.series = series;
  return made.emplace(key, Chosen{r, make_batch_design(r)}).first->second;
}

// Every part is a value of the series, R5 among them, and the recomputed
// figures the report shows are the parts' own.
TEST(JointStandardValues, PartsAreStandardAndTheirFiguresTrue) {
  for (const Series series : {Series::e96, Series::e24}) {
    for (const Design& d : designs) {
      SCOPED_TRACE(std::string(d.name) + " " + std::string(series_name(series)));
      const auto& [r, batch] = chosen(d, series);
      for (const BuiltSection& built : batch.built) {
        for (int i = 1; i <= 5; ++i) EXPECT_TRUE(is_standard(built.components.r[i], series));
        // A section designed without R4/R5 gets a pair only where that
        // brings it within the series' limits, which the next test checks
        // of every section.
        if (batch.designed[built.components.section - 1].k != 1) {
          EXPECT_NE(built.components.r[4], 0);
        }
      }
      misses_of(batch, r);
    }
  }
}

// Every section within the series' limits: E96 0.25 % in Fs and 2 % in Q
// and As, the pass band within 0.5 dB; E24 1 %, 5 % and 10 %.
TEST(JointStandardValues, EverySectionWithinTheLimitsOfTheSeries) {
  for (const Design& d : designs) {
    SCOPED_TRACE(d.name);
    const Chosen& e96_design = chosen(d, Series::e96);
    const Misses e96 = misses_of(e96_design.batch, e96_design.request);
    EXPECT_LT(e96.fs, 0.0025);
    EXPECT_LT(e96.q, 0.02);
    EXPECT_LT(e96.as, 0.02);
    const Chosen& e24_design = chosen(d, Series::e24);
    const Misses e24 = misses_of(e24_design.batch, e24_design.request);
    EXPECT_LT(e24.fs, 0.01);
    EXPECT_LT(e24.q, 0.05);
    EXPECT_LT(e24.as, 0.10);
  }
  // The Q 161 design among them: about its designed parts E96 values hold
  // its first section's Fs only to 0.2 %, which alone moves the pass band
  // by 2.6 dB; with R2 a fiftieth of the designed one and R3 near 10 Mohm
  // they hold it to 0.03 %. So too the 20 kHz one, though its op-amp is
  // too slow for it (as warned).
  for (const Design& d : designs) {
    SCOPED_TRACE(d.name);
    const Chosen& e96_design = chosen(d, Series::e96);
    EXPECT_LT(misses_of(e96_design.batch, e96_design.request).passband_db, 0.5);
  }
}

// A section whose Fs falls in a gap of the series' products reaches it with
// a gain a hair above 1: R4 stays at 100 ohm or more, R5 rising instead
// (up to 10 Mohm; K - 1 = 1E-5 as 100 ohm and 10 Mohm, in the Q 161
// design), and the pass band is held.
TEST(JointStandardValues, AGainNearOneTakesALargeR5NotATinyR4) {
  static const Design narrow = {
      "Chebyshev 0.5 dB N=8, 10 kHz, 1 kHz wide",
      split_automatically(
          total_gain(request(chebyshev_ripple_bw, 8, 0.5F, 10000, 1000, false, 100), 1, {1000}))};
  for (const Design* d : {&narrow, &designs[7]}) {
    SCOPED_TRACE(d->name);
    const Chosen& e96_design = chosen(*d, Series::e96);
    bool large_r5 = false;
    for (const BuiltSection& built : e96_design.batch.built) {
      const auto& r = built.components.r;
      if (r[4] == 0) continue;
      EXPECT_GE(r[4], 100) << "section " << built.components.section;
      EXPECT_LE(r[5], 10E6) << "section " << built.components.section;
      large_r5 = large_r5 || r[5] > 100E3;
    }
    EXPECT_TRUE(large_r5);
    const Misses e96 = misses_of(e96_design.batch, e96_design.request);
    EXPECT_LT(e96.fs, 0.0025);
    EXPECT_LT(e96.q, 0.02);
    EXPECT_LT(e96.as, 0.02);
    EXPECT_LT(e96.passband_db, 0.5);
  }
}

// Rounding each part alone puts the whole error on Q in the narrow designs;
// chosen together the sections come several times nearer.
TEST(JointStandardValues, NarrowDesignsFarNearerThanPartByPart) {
  for (const Design* d : {&designs[4], &designs[6], &designs[7]}) {
    SCOPED_TRACE(d->name);
    const Chosen& together = chosen(*d, Series::e96);
    const Misses joint = misses_of(together.batch, together.request);
    BatchRequest r = together.request;
    r.series_per_part = true;
    const Misses alone = misses_of(make_batch_design(r), r);
    EXPECT_LT(joint.fs, 0.004);
    EXPECT_LT(joint.q, 0.05);
    EXPECT_LT(3 * joint.q, alone.q);
    EXPECT_LT(2 * joint.passband_db, alone.passband_db);
  }
}

// The gaps between the products of two E96 values, widest first, as the
// logarithms (mod 1) of the products at their middles.
std::vector<double> middles_of_widest_product_gaps(int count) {
  std::vector<double> logs;
  for (const double a : series_decade(Series::e96)) {
    for (const double b : series_decade(Series::e96)) {
      logs.push_back(std::fmod(std::log10(a * b), 1.0));
    }
  }
  std::sort(logs.begin(), logs.end());
  logs.push_back(logs.front() + 1);
  std::vector<std::pair<double, double>> gaps;  // width, middle
  for (std::size_t i = 1; i < logs.size(); ++i) {
    gaps.push_back({logs[i] - logs[i - 1], (logs[i] + logs[i - 1]) / 2});
  }
  std::sort(gaps.rbegin(), gaps.rend());
  std::vector<double> middles;
  for (int i = 0; i < count; ++i) middles.push_back(gaps[std::size_t(i)].second);
  return middles;
}

// Sections whose R1 is so large that Fs goes with R2 R3 alone, aimed where
// no product of two E96 values comes within 0.25 % in Fs: the search
// gives the best Fs that any R2 (a decade either side of the designed
// one) and R3 reach, with Q and As within their limits, and says the set
// is not within the limits.
TEST(JointStandardValues, FsInAGapOfTheProductsIsTheBestReachable) {
  const double c = 1E-9;
  for (const double middle : middles_of_widest_product_gaps(3)) {
    SCOPED_TRACE(middle);
    const double product = std::pow(10.0, 8 + middle);  // R2 R3
    // x = sqrt(R3 / R2) = 6 and K - 1 = (2 / x - 1 / Q) / x for Q 10.
    SectionParts exact;
    exact.r = {0, 1E9, std::sqrt(product / 36), std::sqrt(product * 36), 0, 10000};
    exact.r[4] = (2.0 / 6 - 0.1) / 6 * exact.r[5];
    exact.c1 = exact.c2 = c;
    exact.loss_frequency = 1 / (2 * std::numbers::pi * c * std::sqrt(product));
    const std::optional<SectionFigures> aim =
        test_model::figures(exact, ideal_model(), exact.loss_frequency);
    ASSERT_TRUE(aim);
    EXPECT_NEAR(aim->q, 10, 1E-3);
    double reachable = INFINITY;
    for (const double r2 : standard_values_around(exact.r[2], Series::e96, 96)) {
      for (const double r3 : standard_values_around(product / r2, Series::e96, 1)) {
        reachable = std::min(reachable, std::abs(std::sqrt(product / (r2 * r3)) - 1));
      }
    }
    ASSERT_GT(reachable, 0.0025);
    const std::vector<MeasuredSet> sets =
        joint_standard_sets(exact, ideal_model(), *aim, Series::e96, 1);
    ASSERT_EQ(sets.size(), 1U);
    EXPECT_FALSE(sets[0].within);
    const std::optional<SectionFigures> got =
        test_model::figures(sets[0].parts, ideal_model(), aim->fs);
    ASSERT_TRUE(got);
    EXPECT_NEAR(std::abs(got->fs / aim->fs - 1), reachable, 1E-5);
    EXPECT_LT(std::abs(got->q / aim->q - 1), 0.02);
    EXPECT_LT(std::abs(got->gain / aim->gain - 1), 0.02);
  }
}

TEST(JointStandardValues, NothingForANegativeResistor) {
  SectionParts parts;
  parts.r = {0, 10000, -500, 20000, 500, 10000};
  parts.c1 = parts.c2 = 1E-9;
  parts.loss_frequency = 1000;
  EXPECT_FALSE(joint_standard_values(parts, {1E7, 0.001}, {1000, 10, 1}, Series::e96));
}

}  // namespace
