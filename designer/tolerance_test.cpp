/*
 * Runs tolerance_analysis on a two-section filter and holds it against a Monte Carlo worked out
 * here with separate draws and a separate circuit solution. The two can agree only statistically,
 * so each percentile is checked by rank within the sorted sample. Other tests need no sampling
 * margin: equal seeds must give identical runs on different thread counts, exact parts must give
 * no spread, and percentile is checked on short lists.
 */
#include "designer/tolerance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "designer/batch.h"
#include "designer/test_requests.h"
#include "designer/test_section_model.h"

namespace {

// A two-section Butterworth filter, Q about 7, and where it is measured.
ToleranceTargets two_sections() {
  ToleranceTargets t = tolerance_targets(
      make_batch_design(total_gain(request(butterworth, 2, 0, 10000, 2000, false, 10), 1, {2200})));
  // Replaces whatever frequencies the targets came with; the gain limits in the result are indexed
  // in step with this list.
  t.frequencies = {5000, 9000, 10000, 11000, 20000};
  return t;
}

// The test's own Monte Carlo: its own draws, its own circuit solution and
// its own measurement of every figure.
struct Sample {
  // Entry i of each vector comes from the same run i.
  std::vector<double> fs1, q2, gain_ff_db, low_edge, high_edge, passband_dev;
};

double gain_db(const std::vector<SectionParts>& parts, const PartsModel& m, double f) {
  return test_model::gain_db(parts, m, f);
}

// Bisects between Ff, where the gain is at least the level, and a frequency outside the band where
// it has fallen below. The outside point may lie on either side, so one routine finds both edges.
// From 10000 and 5000 the first middle is 7500, which becomes the new outer end if its gain is
// below the level. Sixty halvings take the interval down to the resolution of a double.
double edge_of(const std::vector<SectionParts>& parts, const ToleranceTargets& t, double level,
               double outside) {
  double in = t.ff, out = outside;
  for (int i = 0; i < 60; ++i) {
    const double middle = (in + out) / 2;
    (gain_db(parts, t.model, middle) < level ? out : in) = middle;
  }
  return (in + out) / 2;
}

Sample independent_sample(const ToleranceTargets& t, const ToleranceRequest& asked) {
  // A fixed seed makes the sample, and so the verdict, the same each time the test is run.
  std::mt19937 generator(20261225);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::vector<double> nominal;
  // Measured on the unchanged parts, at the same 101 points, band ends included, as the loop over
  // each run below, so that index i pairs the two gains.
  for (int i = 0; i <= 100; ++i) {
    nominal.push_back(gain_db(t.parts, t.model, t.band_low + (t.band_high - t.band_low) * i / 100));
  }
  Sample s;
  for (int run = 0; run < asked.runs; ++run) {
    std::vector<SectionParts> parts = t.parts;
    for (SectionParts& p : parts) {
      // Resistors are numbered from 1. A tolerance of 0.02 multiplies each by its own factor
      // between 0.98 and 1.02.
      for (int i = 1; i <= 5; ++i) p.r[i] *= 1 + asked.resistor * unit(generator);
      p.c1 *= 1 + asked.capacitor * unit(generator);
      p.c2 *= 1 + asked.capacitor * unit(generator);
    }
    const auto first = test_model::figures(parts[0], t.model, t.figures[0]->fs, 1.3, 3000);
    const auto second = test_model::figures(parts[1], t.model, t.figures[1]->fs, 1.3, 3000);
    s.fs1.push_back(first ? first->fs : NAN);
    s.q2.push_back(second ? second->q : NAN);
    const double at_ff = gain_db(parts, t.model, t.ff);
    s.gain_ff_db.push_back(at_ff);
    // The edges are 3 dB below this run's own gain at Ff, not the nominal one, and are sought
    // within an octave on either side.
    s.low_edge.push_back(edge_of(parts, t, at_ff - 3, t.ff / 2));
    s.high_edge.push_back(edge_of(parts, t, at_ff - 3, t.ff * 2));
    // The largest departure in either direction; a shift of the whole curve counts too, as nothing
    // is normalised to Ff.
    double gap = 0;
    for (int i = 0; i <= 100; ++i) {
      const double f = t.band_low + (t.band_high - t.band_low) * i / 100;
      gap = std::max(gap, std::abs(gain_db(parts, t.model, f) - nominal[std::size_t(i)]));
    }
    s.passband_dev.push_back(gap);
  }
  return s;
}

// Whether the program's p-point lies where the test's sample puts it: the
// sample's values at ranks n p -+ 4 sigma of the rank, sigma widened for
// the two samples' errors together.
void expect_within_sampling_error(const std::vector<double>& sample, double got, double p,
                                  const char* what) {
  std::vector<double> sorted = sample;
  std::sort(sorted.begin(), sorted.end());
  const double n = double(sorted.size());
  // The 2 adds the variances of two samples of equal size. With n = 1000 and p = 0.5 the spread is
  // 89.4 ranks, so the value must lie between sorted entries 410 and 589; at p = 0.05 it is 39
  // ranks, entries 11 to 88.
  const double spread = 4 * std::sqrt(2 * n * p * (1 - p));
  const auto at = [&](double rank) { return sorted[std::size_t(std::clamp(rank, 0.0, n - 1))]; };
  EXPECT_GE(got, at(n * p - spread)) << what << " at " << p;
  EXPECT_LE(got, at(n * p + spread)) << what << " at " << p;
}

TEST(Tolerance, StatisticsAgreeWithAnIndependentMonteCarlo) {
  const ToleranceTargets t = two_sections();
  const ToleranceRequest asked{0.02, 0.05, 1000, 7, 1};
  const ToleranceResult result = tolerance_analysis(t, asked);
  const Sample sample = independent_sample(t, asked);
  const struct {
    const char* what;
    const std::vector<double>& values;
    Spread spread;
  } rows[] = {
      {"Fs of section 1", sample.fs1, result.sections[0][0]},
      {"Q of section 2", sample.q2, result.sections[1][1]},
      {"gain at Ff", sample.gain_ff_db, result.gain_ff_db},
      {"lower edge", sample.low_edge, result.low_edge_hz},
      {"upper edge", sample.high_edge, result.high_edge_hz},
      {"pass-band deviation", sample.passband_dev, result.passband_dev_db},
  };
  for (const auto& row : rows) {
    expect_within_sampling_error(row.values, row.spread.median, 0.5, row.what);
    expect_within_sampling_error(row.values, row.spread.low, 0.05, row.what);
    expect_within_sampling_error(row.values, row.spread.high, 0.95, row.what);
  }
  // The yield is a share: its sampling error is sqrt(y (1 - y) / n).
  double within = 0;
  // Each comparison adds 1 or 0, so this counts the runs within the limit.
  for (const double d : sample.passband_dev) within += d <= asked.yield_db;
  const double y = within / asked.runs;
  // The 1E-9 keeps the margin above zero when y is exactly 0 or 1.
  EXPECT_NEAR(result.yield, y, 4 * std::sqrt(2 * y * (1 - y) / asked.runs) + 1E-9);
  // A yield near 0 or 1 would make the comparison above say little, so the tolerances must leave
  // some runs inside the limit and some outside.
  EXPECT_GT(result.yield, 0.05);
  EXPECT_LT(result.yield, 0.95);
}

// Compares with exact equality on purpose: a change in the order of draws or sums between threads
// would show in the last bits.
bool same_runs(const ToleranceResult& a, const ToleranceResult& b) {
  if (a.runs.size() != b.runs.size()) return false;
  for (std::size_t i = 0; i < a.runs.size(); ++i) {
    const RunFigures& x = a.runs[i];
    const RunFigures& y = b.runs[i];
    if (x.gain_ff_db != y.gain_ff_db || x.low_edge_hz != y.low_edge_hz ||
        x.high_edge_hz != y.high_edge_hz || x.passband_dev_db != y.passband_dev_db) {
      return false;
    }
    for (std::size_t k = 0; k < x.sections.size(); ++k) {
      if (x.sections[k]->q != y.sections[k]->q) return false;
    }
  }
  return a.gain_low_db == b.gain_low_db && a.gain_high_db == b.gain_high_db;
}

TEST(Tolerance, ResultsDependOnTheSeedAloneNotOnTheThreads) {
  const ToleranceTargets t = two_sections();
  const ToleranceRequest asked{0.01, 0.01, 200, 3, 1};
  const ToleranceResult one = tolerance_analysis(t, asked, 1);
  EXPECT_TRUE(same_runs(one, tolerance_analysis(t, asked, 0)));
  // 200 runs do not divide evenly by 7, so the threads cannot all have equal shares.
  EXPECT_TRUE(same_runs(one, tolerance_analysis(t, asked, 7)));
  ToleranceRequest other = asked;
  other.seed = 4;
  // Another seed must change the runs, which also shows that same_runs can tell results apart.
  EXPECT_FALSE(same_runs(one, tolerance_analysis(t, other, 0)));
}

// Exact parts: every run is the listed filter itself.
TEST(Tolerance, NoToleranceNoSpread) {
  const ToleranceTargets t = two_sections();
  const ToleranceResult result = tolerance_analysis(t, {0, 0, 20, 1, 1});
  EXPECT_DOUBLE_EQ(result.gain_ff_db.low, result.nominal.gain_ff_db);
  EXPECT_DOUBLE_EQ(result.gain_ff_db.high, result.nominal.gain_ff_db);
  EXPECT_NEAR(result.sections[1][1].median, t.figures[1]->q, 1E-6 * t.figures[1]->q);
  EXPECT_EQ(result.passband_dev_db.worst, 0);
  EXPECT_EQ(result.yield, 1);
  ASSERT_EQ(result.gain_low_db.size(), t.frequencies.size());
  for (std::size_t i = 0; i < t.frequencies.size(); ++i) {
    EXPECT_NEAR(result.gain_low_db[i], gain_db(t.parts, t.model, t.frequencies[i]), 1E-5);
  }
}

TEST(Tolerance, Percentiles) {
  // NAN is dropped, then the position is p (n - 1) in the sorted rest: 0.5 of 4 is entry 2, the
  // value 3. Between entries the value is interpolated, so four values give position 1.5 and 2.5.
  EXPECT_EQ(percentile({3, 1, 2, NAN, 5, 4}, 0.5), 3);
  EXPECT_DOUBLE_EQ(percentile({1, 2, 3, 4}, 0.5), 2.5);
  EXPECT_DOUBLE_EQ(percentile({0, 10}, 0.05), 0.5);
  EXPECT_EQ(percentile({7}, 0.95), 7);
  EXPECT_TRUE(std::isnan(percentile({NAN}, 0.5)));
}

}  // namespace
