#include "designer/sensitivity.h"

#include <gtest/gtest.h>

#include <cmath>

#include "designer/batch.h"
#include "designer/test_requests.h"
#include "designer/test_section_model.h"

namespace {

SectionParts parts(double r1, double r2, double r3, double r4, double r5) {
  SectionParts p;
  p.r = {0, r1, r2, r3, r4, r5};
  p.c1 = p.c2 = 2.2E-9;
  p.loss_frequency = 10000;
  return p;
}

// With an ideal op-amp and lossless capacitors Fs goes as 1/(R C) and Q and
// As have no dimension: scaling every resistor (or every capacitor) scales
// Fs inversely and leaves Q and As, so the sensitivities to the resistors
// sum to -1, 0 and 0, and so do those to the capacitors.
TEST(Sensitivity, DimensionsOfAnIdealSection) {
  for (const SectionParts& p :
       {parts(45000, 1200, 48000, 470, 10000), parts(14737, 2299.9, 29528, 0, 0)}) {
    const std::optional<SectionFigures> at = measure_section(p, ideal_model(), 10000);
    ASSERT_TRUE(at);
    const std::vector<PartSensitivity> rows = section_sensitivities(p, ideal_model(), *at);
    ASSERT_EQ(rows.size(), p.r[4] > 0 ? 7U : 5U);
    double fs_r = 0, q_r = 0, as_r = 0, fs_c = 0, q_c = 0, as_c = 0;
    for (const PartSensitivity& row : rows) {
      const bool capacitor = row.part[0] == 'C';
      (capacitor ? fs_c : fs_r) += row.fs;
      (capacitor ? q_c : q_r) += row.q;
      (capacitor ? as_c : as_r) += row.as;
    }
    EXPECT_NEAR(fs_r, -1, 1E-4);
    EXPECT_NEAR(fs_c, -1, 1E-4);
    EXPECT_NEAR(q_r, 0, 1E-4);
    EXPECT_NEAR(q_c, 0, 1E-4);
    EXPECT_NEAR(as_r, 0, 1E-4);
    EXPECT_NEAR(as_c, 0, 1E-4);
  }
}

// With the full model, each sensitivity against the test's own solution and
// measurement of the section moved by 0.1 % either way.
TEST(Sensitivity, FullModelAgainstTheTestsOwnDifferences) {
  const SectionParts p = parts(452285, 1202.96, 48134, 472.31, 10000);  // Q about 55
  const PartsModel model{1E7, 0.001};
  const std::optional<SectionFigures> at = measure_section(p, model, 9500);
  ASSERT_TRUE(at);
  const std::vector<PartSensitivity> rows = section_sensitivities(p, model, *at);
  ASSERT_EQ(rows.size(), 7U);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SectionParts up = p, down = p;
    double* u = i < 5 ? &up.r[i + 1] : i == 5 ? &up.c1 : &up.c2;
    double* d = i < 5 ? &down.r[i + 1] : i == 5 ? &down.c1 : &down.c2;
    *u *= 1.001;
    *d /= 1.001;
    const auto a = test_model::figures(up, model, at->fs, 1.1);
    const auto b = test_model::figures(down, model, at->fs, 1.1);
    ASSERT_TRUE(a && b);
    const double span = 2 * std::log(1.001);
    SCOPED_TRACE(rows[i].part);
    EXPECT_NEAR(rows[i].fs, std::log(a->fs / b->fs) / span, 1E-3);
    EXPECT_NEAR(rows[i].q, std::log(a->q / b->q) / span, 2E-3 * std::abs(rows[i].q) + 1E-3);
    EXPECT_NEAR(rows[i].as, std::log(a->gain / b->gain) / span, 2E-3 * std::abs(rows[i].as) + 1E-3);
  }
  // Q of such a section moves by tens of per cent for 1 % in R4 or R5.
  EXPECT_GT(std::abs(rows[3].q), 10);
}

TEST(Sensitivity, ReportBlockAfterEachSection) {
  BatchRequest r = total_gain(request(butterworth, 2, 0, 10000, 1000, false, 10), 1, {2200});
  r.sensitivity = true;
  const std::string report = make_batch_design(r).report;
  EXPECT_NE(report.find("Sensitivities (dX/X)/(dP/P):\n"
                        "                     Fs             Q            As\n"
                        "R1            "),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\nC2            "), std::string::npos);
}

}  // namespace
