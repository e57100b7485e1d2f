#include "designer/section_response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Complex = std::complex<double>;
constexpr double two_pi = 2 * std::numbers::pi;

// The section's transfer function solved by hand. With g = V(N) / Vout,
// which is (K - 1) / K - 1 / A for an op-amp gain A, and y1, y2 the
// capacitors' admittances:
//   Vout / Vin = G1 y2 / ([g (y2 + G3) - G3] (G1 + G2 + y1 + y2) - y1 y2 - g y2^2).
Complex closed_form(const SectionParts& p, const PartsModel& m, double f) {
  const Complex s(0, two_pi * f);
  const double loss = m.dissipation * two_pi * p.loss_frequency;
  const Complex y1 = (s + loss) * p.c1;
  const Complex y2 = (s + loss) * p.c2;
  const double g1 = 1 / p.r[1], g2 = 1 / p.r[2], g3 = 1 / p.r[3];
  const double beta = p.r[4] == 0 ? 0 : p.r[4] / (p.r[4] + p.r[5]);
  Complex inverse_gain = 0;
  if (m.gbw_hz != 0) inverse_gain = 1 / opamp_dc_gain + s / (two_pi * m.gbw_hz);
  const Complex g = beta - inverse_gain;
  return g1 * y2 / ((g * (y2 + g3) - g3) * (g1 + g2 + y1 + y2) - y1 * y2 - g * y2 * y2);
}

SectionParts parts(double r1, double r2, double r3, double r4, double r5, double c1, double c2,
                   double loss_frequency) {
  SectionParts p;
  p.r = {0, r1, r2, r3, r4, r5};
  p.c1 = c1;
  p.c2 = c2;
  p.loss_frequency = loss_frequency;
  return p;
}

const std::vector<SectionParts> sample_sections = {
    parts(75934, 1552.8, 37550, 600, 10000, 1E-9, 1E-9, 20000),
    parts(14737, 2299.9, 29528, 0, 0, 1E-9, 1E-9, 20000),
    parts(4700, 330, 8200, 150, 10000, 22E-9, 10E-9, 1500),
};

const std::vector<PartsModel> models = {{0, 0}, {1E6, 0}, {0, 0.001}, {3E5, 0.01}};

void expect_close(Complex got, Complex expected, double tolerance) {
  EXPECT_LE(std::abs(got - expected), tolerance * std::abs(expected))
      << "got " << got << ", expected " << expected;
}

TEST(SectionResponse, NodalSolutionMatchesTheTransferFunction) {
  for (const SectionParts& p : sample_sections) {
    for (const PartsModel& m : models) {
      for (const double f : {1.0, 300.0, 1500.0, 19000.0, 20000.0, 21000.0, 1E6}) {
        SCOPED_TRACE("R1=" + std::to_string(p.r[1]) + " GBW=" + std::to_string(m.gbw_hz) +
                     " f=" + std::to_string(f));
        expect_close(section_response(p, m, f), closed_form(p, m, f), 1E-10);
      }
    }
  }
}

// Each op-amp output drives the next section without being loaded, so the
// whole cascade's solution is the product of the sections' responses.
TEST(SectionResponse, CascadeIsTheProductOfItsSections) {
  const PartsModel m{1E6, 0.001};
  for (const double f : {500.0, 1500.0, 20000.0, 50000.0}) {
    Complex product = 1;
    for (const SectionParts& p : sample_sections) product *= closed_form(p, m, f);
    expect_close(cascade_response(sample_sections, m, f), product, 1E-10);
  }
  EXPECT_EQ(cascade_response({}, m, 1000), Complex(1));
}

// With an ideal op-amp and lossless capacitors the section is an exact
// second-order band-pass -H0 b s / (s^2 + b s + w0^2) with
// w0^2 = G3 (G1 + G2) / (C1 C2), b = w0 / Q = ((C1 + C2) G3 - (K - 1) C2 (G1 + G2)) / (C1 C2)
// and the centre gain H0 = K G1 / (C1 b).
struct Biquad {
  double w0, b, h0;
};

Biquad ideal_biquad(const SectionParts& p) {
  const double g12 = 1 / p.r[1] + 1 / p.r[2], g3 = 1 / p.r[3];
  const double k = p.r[4] == 0 ? 1 : 1 + p.r[4] / p.r[5];
  const double b = ((p.c1 + p.c2) * g3 - (k - 1) * p.c2 * g12) / (p.c1 * p.c2);
  return {std::sqrt(g3 * g12 / (p.c1 * p.c2)), b, k / p.r[1] / (p.c1 * b)};
}

// The delay of the biquad is b (w0^2 + w^2) / ((w0^2 - w^2)^2 + b^2 w^2).
TEST(SectionResponse, DelayOfAnIdealSection) {
  for (const SectionParts& p : sample_sections) {
    const Biquad q = ideal_biquad(p);
    for (const double ratio : {0.1, 0.9, 1.0, 1.02, 3.0}) {
      const double w = ratio * q.w0;
      const double d = (q.w0 * q.w0 - w * w);
      const double delay = q.b * (q.w0 * q.w0 + w * w) / (d * d + q.b * q.b * w * w);
      EXPECT_NEAR(cascade_delay(std::span(&p, 1), ideal_model(), w / two_pi), delay, 1E-8 * delay);
    }
  }
}

TEST(SectionResponse, MeasuredFiguresOfAnIdealSection) {
  for (const SectionParts& p : sample_sections) {
    const Biquad q = ideal_biquad(p);
    const double w0 = q.w0, bandwidth = q.b, gain = q.h0;
    const auto figures = measure_section(p, ideal_model(), 1.3 * w0 / two_pi);
    ASSERT_TRUE(figures);
    EXPECT_NEAR(figures->fs, w0 / two_pi, 1E-9 * w0);
    EXPECT_NEAR(figures->q, w0 / bandwidth, 1E-8 * w0 / bandwidth);
    EXPECT_NEAR(figures->gain, gain, 1E-9 * gain);
  }
}

TEST(SectionResponse, NoFiguresWithoutAPeakAndTwoEdges) {
  // Too much positive feedback: the poles cross into the right half-plane,
  // and the same peak in the gain is an oscillator's.
  const SectionParts oscillator = parts(75934, 1552.8, 37550, 10000, 10000, 1E-9, 1E-9, 20000);
  EXPECT_FALSE(measure_section(oscillator, ideal_model(), 20000));
  const SectionParts negative_r3 = parts(75934, 1552.8, -37550, 600, 10000, 1E-9, 1E-9, 20000);
  EXPECT_FALSE(measure_section(negative_r3, ideal_model(), 20000));
  EXPECT_FALSE(measure_section(sample_sections[0], ideal_model(), 0));
  EXPECT_FALSE(measure_section(sample_sections[0], ideal_model(), -5));
}

}  // namespace

namespace {

struct DesignCase {
  Real fs, q, c1, gbw_mhz;
};

// Sections across the useful range: low and high Q, a capped at 40 or
// set by the GBW, K of 1 and above.
const DesignCase design_cases[] = {
    {1000, 5, 10000, 1},  {20000, 10, 1000, 1},  {20000, 2, 1000, 1},
    {1000, 50, 10000, 1}, {10000, 20, 1000, 10}, {50000, 10, 100, 5},
    {5000, 30, 2200, 3},  {100000, 5, 100, 10},  {200000, 15, 100, 10},
};

FilterDesign one_section(const DesignCase& c) {
  FilterDesign design;
  design.order = 1;
  design.gain_mode = 2;
  design.gbw_mhz = c.gbw_mhz;
  design.section_freq[1] = c.fs;
  design.section_q[1] = c.q;
  design.detuning[1][0] = 1.25F;
  return design;
}

std::string name_of(const DesignCase& c) {
  return "Fs=" + std::to_string(c.fs) + " Q=" + std::to_string(c.q) +
         " GBW=" + std::to_string(c.gbw_mhz);
}

// The section formulas are exact for an ideal op-amp and lossless
// capacitors: designed for those, the parts give back Fs, Q and As.
TEST(SectionRecomputation, IdealPartsGiveBackTheDesign) {
  for (DesignCase c : design_cases) {
    SCOPED_TRACE(name_of(c));
    c.gbw_mhz = 1E9F;
    const FilterDesign design = one_section(c);
    const SectionComponents section = design_section(design, 1, c.c1, 2, 0);
    const auto figures = measure_section(section_parts(design, section), ideal_model(), c.fs);
    ASSERT_TRUE(figures);
    EXPECT_NEAR(figures->fs, c.fs, 1E-5 * c.fs);
    EXPECT_NEAR(figures->q, c.q, 1E-5 * c.q);
    EXPECT_NEAR(figures->gain, section.as, 1E-5 * section.as);
  }
}

// With the real op-amp and lossy capacitors the parts fall short of the
// design by what its corrections leave: about 5 Q (Fs/GBW)^2 in Q from the
// op-amp, and the loss of the second capacitor, Q DF, which the correction
// of R3 does not cover. As follows Q; Fs moves by a few tenths of a per cent.
TEST(SectionRecomputation, RealPartsShowWhatTheCorrectionsLeave) {
  const double df = 0.01 * capacitor_df;
  for (const DesignCase& c : design_cases) {
    SCOPED_TRACE(name_of(c));
    const FilterDesign design = one_section(c);
    const SectionComponents section = design_section(design, 1, c.c1, 2);
    const auto figures =
        measure_section(section_parts(design, section), design_model(design), c.fs);
    ASSERT_TRUE(figures);
    const double ratio = c.fs / (1E6 * c.gbw_mhz);
    const double expected = -(c.q * df + 5 * c.q * ratio * ratio);
    const double tolerance = 0.35 * std::abs(expected) + 0.002;
    EXPECT_NEAR(figures->q / c.q - 1, expected, tolerance);
    EXPECT_NEAR(figures->gain / section.as - 1, expected, tolerance);
    EXPECT_NEAR(figures->fs / c.fs - 1, -0.0025, 0.0025);
  }
}

}  // namespace
