#include "designer/joint_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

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
  for (int i = 0; i <= 100; ++i) {
    const double f = request.centre + request.bandwidth * (i / 100.0 - 0.5);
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

// Designs of every family, narrow and wide, up to 8 sections.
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
        EXPECT_EQ(built.components.r[4] == 0, batch.designed[built.components.section - 1].k == 1);
      }
      misses_of(batch, r);
    }
  }
}

// Where the figures can be held: E96 within 0.25 % in Fs and 2 % in Q and
// As, the pass band within 0.5 dB; E24 within 1 %, 5 % and 10 %.
TEST(JointStandardValues, GoalsOnModerateDesigns) {
  for (const Design* d : {&designs[0], &designs[1], &designs[2], &designs[5]}) {
    SCOPED_TRACE(d->name);
    const Chosen& e96_design = chosen(*d, Series::e96);
    const Misses e96 = misses_of(e96_design.batch, e96_design.request);
    EXPECT_LT(e96.fs, 0.0025);
    EXPECT_LT(e96.q, 0.02);
    EXPECT_LT(e96.as, 0.02);
    EXPECT_LT(e96.passband_db, 0.5);
  }
  const Chosen& e24_design = chosen(designs[0], Series::e24);
  const Misses e24 = misses_of(e24_design.batch, e24_design.request);
  EXPECT_LT(e24.fs, 0.01);
  EXPECT_LT(e24.q, 0.05);
  EXPECT_LT(e24.as, 0.10);
}

// Rounding each part alone puts the whole error on Q in the narrow designs;
// chosen together the sections come several times nearer.
TEST(JointStandardValues, NarrowDesignsFarNearerThanPartByPart) {
  for (const Design* d : {&designs[4], &designs[6]}) {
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

TEST(JointStandardValues, NothingForANegativeResistor) {
  SectionParts parts;
  parts.r = {0, 10000, -500, 20000, 500, 10000};
  parts.c1 = parts.c2 = 1E-9;
  parts.loss_frequency = 1000;
  EXPECT_FALSE(joint_standard_values(parts, {1E7, 0.001}, {1000, 10, 1}, Series::e96));
}

}  // namespace
