#include "designer/pole_figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "designer/test_section_model.h"

namespace {

SectionParts section(double r1, double r2, double r3, double r4, double r5, double fs) {
  SectionParts p;
  p.r = {0, r1, r2, r3, r4, r5};
  p.c1 = p.c2 = 1E-9;
  p.loss_frequency = fs;
  return p;
}

// Sections of Q 1.4 to 161, with and without R4/R5.
const SectionParts sections[] = {
    section(11254, 11254, 22508, 0, 0, 10000),
    section(15915, 837.7, 318310, 0, 0, 10000),
    section(523000, 2740, 113000, 210, 4870, 10000),
    section(4311732, 5294.781, 212201.8, 490.1803, 10000, 4757.81),
};

// With an ideal op-amp and lossless capacitors the section is
// -s K G1 C2 / (s^2 C1 C2 + s (G3 (C1 + C2) - (K - 1) G12 C2) + G3 G12), whose
// poles, and gain at |p|, are in closed form.
TEST(PoleFigures, IdealSectionHasTheQuadraticsPoles) {
  for (const SectionParts& p : sections) {
    SCOPED_TRACE(p.r[2]);
    const double g1 = 1 / p.r[1], g12 = g1 + 1 / p.r[2], g3 = 1 / p.r[3];
    const double k = p.r[4] == 0 ? 1 : 1 + p.r[4] / p.r[5];
    const double damping = g3 * (p.c1 + p.c2) - (k - 1) * g12 * p.c2;
    const double root = std::sqrt(g3 * g12 * p.c1 * p.c2);
    const std::optional<SectionFigures> got = pole_figures(p, ideal_model());
    ASSERT_TRUE(got);
    const double fs = root / (p.c1 * p.c2) / (2 * std::numbers::pi);
    EXPECT_NEAR(got->fs, fs, 1E-9 * fs);
    EXPECT_NEAR(got->q, root / damping, 1E-9 * root / damping);
    EXPECT_NEAR(got->gain, k * g1 * p.c2 / damping, 1E-9 * k * g1 * p.c2 / damping);
  }
}

// With the op-amp's pole and the capacitors' losses the pole pair stays
// close to the measured peak and 3 dB width, the closer the higher Q.
TEST(PoleFigures, NearTheMeasuredFiguresOfTheFullModel) {
  const PartsModel model{1E8, 0.001};
  for (const SectionParts& p : sections) {
    SCOPED_TRACE(p.r[2]);
    const std::optional<SectionFigures> poles = pole_figures(p, model);
    const std::optional<SectionFigures> measured = test_model::figures(p, model, p.loss_frequency);
    ASSERT_TRUE(poles && measured);
    const double within = 0.02 / (measured->q * measured->q);
    EXPECT_NEAR(poles->fs / measured->fs, 1, within);
    EXPECT_NEAR(poles->q / measured->q, 1, within);
    EXPECT_NEAR(poles->gain / measured->gain, 1, within);
  }
}

TEST(PoleFigures, NothingForAnUndampedSection) {
  SectionParts p = sections[3];
  p.r[4] = 600;
  EXPECT_FALSE(pole_figures(p, PartsModel{1E8, 0.001}));
  EXPECT_FALSE(pole_figures(p, ideal_model()));
}

}  // namespace
