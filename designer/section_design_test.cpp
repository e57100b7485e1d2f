/*
 * Checks design_section on single-section designs built by hand. one_section fills just the
 * entries the calculation reads, and the tests compare the parts with worked figures, switch the
 * gain mode to see where A0 and As come from, and feed in impossible values to see which fault
 * stops the design.
 */
#include "designer/section_design.h"

#include <gtest/gtest.h>

#include <cmath>

#include "console/test_console.h"

namespace {

// One stage-gain section with As/A0 = 1, so that As is the typed gain.
FilterDesign one_section(Real fs, Real q, Real gbw_mhz) {
  FilterDesign design;
  design.order = 1;
  design.gain_mode = 2;
  design.gbw_mhz = gbw_mhz;
  design.section_freq[1] = fs;
  design.section_q[1] = q;
  design.detuning[1][0] = 1;
  return design;
}

// The tolerance scales with the expected value, so an expected 0, as for an absent R4, demands
// exactly 0.
void expect_relative(double actual, double expected, double tolerance) {
  EXPECT_NEAR(actual, expected, tolerance * std::abs(expected));
}

TEST(SectionDesign, WorkedComponentExamples) {
  struct Case {
    Real fs, q, c1;
    double a, k, r1, r2, r3, r4, r5;
  };
  // At 20 kHz and 1 MHz, T * w is 0.02 and a = 2 / (4 * 0.02) = 25. With Q 10, K = 1 - 0.1 / 5 + 2
  // / 25 = 1.06 and R4 = 600; with Q 2 it comes to 0.98 and is raised to 1. At 1 kHz a would be
  // 500 and is held at 40. A zero R1 skips the checks of R1 to R3.
  const Case cases[] = {
      {20000, 10, 1000, 25, 1.06, 75934, 1552.8, 37550, 600, 10000},
      {20000, 2, 1000, 25, 1, 14737, 2299.9, 29528, 0, 0},
      {1000, 5, 10000, 40, 1.018377, 0, 0, 0, 183.77, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("Fs=" + std::to_string(c.fs) + " Q=" + std::to_string(c.q));
    const SectionComponents out = design_section(one_section(c.fs, c.q, 1), 1, c.c1, 1);
    EXPECT_EQ(out.section, 1);
    EXPECT_EQ(out.c1, c.c1);
    EXPECT_EQ(out.c2, c.c1);
    expect_relative(out.a, c.a, 1E-6);
    expect_relative(out.k, c.k, 1E-6);
    if (c.r1 != 0) {
      expect_relative(out.r[1], c.r1, 5E-5);
      expect_relative(out.r[2], c.r2, 5E-5);
      expect_relative(out.r[3], c.r3, 5E-5);
    }
    expect_relative(out.r[4], c.r4, 5E-5);
    EXPECT_EQ(out.r[5], static_cast<Real>(c.r5));
  }
}

TEST(SectionDesign, GainsComeFromTheModeInForce) {
  FilterDesign stage = one_section(20000, 10, 1);
  stage.detuning[1][0] = 1.5F;
  const SectionComponents typed = design_section(stage, 1, 1000, 2);
  EXPECT_EQ(typed.a0, 2.0F);
  EXPECT_EQ(typed.as, 3.0F);

  FilterDesign total = stage;
  total.gain_mode = 1;
  total.section_gain[1][0] = 7;
  total.section_gain[1][1] = 10.5F;
  const SectionComponents given = design_section(total, 1, 1000, 2);
  EXPECT_EQ(given.a0, 7.0F);
  EXPECT_EQ(given.as, 10.5F);
  // R1 carries the section's gain: a larger As means a smaller R1.
  EXPECT_LT(given.r[1], typed.r[1]);
}

TEST(SectionDesign, ImpossibleValuesStopWithTheirFaults) {
  const FilterDesign design = one_section(20000, 10, 1);
  EXPECT_EQ(fault_of([&] { design_section(design, 1, 0, 1); }), Fault::overflow);
  // A negative gain-bandwidth product makes a negative, and the square root in K's formula refuses
  // it.
  EXPECT_EQ(fault_of([&] { design_section(one_section(20000, 10, -1), 1, 1000, 1); }),
            Fault::illegal_function_call);
  EXPECT_EQ(fault_of([&] { design_section(one_section(20000, 10, 0), 1, 1000, 1); }),
            Fault::division_by_zero);
  EXPECT_EQ(fault_of([&] { design_section(design, 9, 1000, 1); }), Fault::subscript_out_of_range);
}

}  // namespace
