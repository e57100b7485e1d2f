#include "designer/refinement.h"

#include <gtest/gtest.h>

#include <string>

#include "designer/batch.h"
#include "designer/joint_values.h"
#include "designer/test_requests.h"
#include "designer/test_section_model.h"

namespace {

BatchRequest split_automatically(BatchRequest r) {
  r.gain_split = GainSplit::automatic;
  return r;
}

// Narrow high-Q sections, sections without R4 and R5 (K = 1), a slow
// op-amp, each stage's gain, and a gain the first split cannot build, split
// automatically, so that the refinement aims at the split's gains.
const Design designs[] = {
    {"Chebyshev 0.5 dB N=4, 10 kHz, 1 kHz wide",
     total_gain(request(chebyshev_ripple_bw, 4, 0.5F, 10000, 1000, false, 10), 1, {2200})},
    {"Bessel N=5, 2 kHz, 1 kHz wide",
     total_gain(request(bessel, 5, 0, 2000, 1000, false, 3), 1, {10000})},
    {"Butterworth N=8, 10 kHz, 1 kHz wide",
     total_gain(request(butterworth, 8, 0, 10000, 1000, false, 10), 1, {2200})},
    {"Butterworth N=3 corrected, 1 MHz op-amp, each stage's gain",
     stage_gains(request(butterworth, 3, 0, 1000, 100, true, 1), {2, 1.5, 3}, {1000, 2200, 4700})},
    {"Butterworth N=2, total gain 100 split automatically",
     split_automatically(
         total_gain(request(butterworth, 2, 0, 1000, 100, false, 1), 100, {10000}))},
};

// The refined parts, measured by the test's own model, have the design's
// figures within 1E-6; the exports are built from them.
TEST(Refinement, RefinedPartsHaveTheDesignsFigures) {
  for (const Design& d : designs) {
    SCOPED_TRACE(d.name);
    BatchRequest r = d.request;
    r.refine = true;
    const BatchDesign batch = make_batch_design(r);
    const PartsModel model = design_model(batch.design);
    for (const BuiltSection& built : batch.built) {
      const int s = built.components.section;
      SCOPED_TRACE("section " + std::to_string(s));
      ASSERT_TRUE(built.refined);
      EXPECT_EQ(built.refined->r[4] == 0, batch.designed[std::size_t(s - 1)].r[4] == 0);
      EXPECT_EQ(batch.parts[std::size_t(s - 1)].r, built.refined->r);
      const double fs = batch.design.section_freq[s];
      const std::optional<SectionFigures> got = test_model::figures(*built.refined, model, fs);
      ASSERT_TRUE(got);
      EXPECT_NEAR(got->fs, fs, 1E-6 * fs);
      EXPECT_NEAR(got->q, batch.design.section_q[s], 1E-6 * batch.design.section_q[s]);
      EXPECT_NEAR(got->gain, built.components.as, 1E-6 * built.components.as);
    }
    EXPECT_NE(batch.report.find("Refined resistors:\nR1= "), std::string::npos);
    EXPECT_NE(batch.report.find("              Design        Refined       Error %\n"),
              std::string::npos);
  }
}

// With a series, the standard values are chosen about the refined parts.
TEST(Refinement, SeriesAfterRefinement) {
  BatchRequest r = designs[0].request;
  r.refine = true;
  r.series = Series::e96;
  const BatchDesign refined_first = make_batch_design(r);
  for (const BuiltSection& built : refined_first.built) {
    ASSERT_TRUE(built.refined);
    for (int i = 1; i <= 5; ++i) {
      const double v = built.parts.r[i];
      EXPECT_NEAR(nearest_standard_value(v, Series::e96), v, 1E-9 * v);
    }
    // (G1 + G2) G3, which sets Fs, within a per cent of the refined parts',
    // and the figures within the series' limits.
    const auto fs_product = [](const SectionParts& p) {
      return (1 / p.r[1] + 1 / p.r[2]) / p.r[3];
    };
    EXPECT_NEAR(fs_product(built.parts), fs_product(*built.refined),
                0.01 * fs_product(*built.refined));
    ASSERT_TRUE(built.figures && built.refined_figures);
    EXPECT_TRUE(within_limits(*built.figures, *built.refined_figures, series_limits(Series::e96)));
  }
  const std::string& report = refined_first.report;
  EXPECT_LT(report.find("Refined resistors:"), report.find("E96 resistors:"));
}

TEST(Refinement, NothingForANegativeResistor) {
  SectionParts parts;
  parts.r = {0, 10000, -500, 20000, 500, 10000};
  parts.c1 = parts.c2 = 1E-9;
  parts.loss_frequency = 1000;
  EXPECT_FALSE(refine_section(parts, {1E7, 0.001}, {1000, 10, 1}));
}

}  // namespace
