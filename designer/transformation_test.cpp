/*
 * Checks the path from prototype poles to band-pass sections and their gains. Helpers fill a
 * FilterDesign and call the steps in the order they depend on each other: poles, band, centre,
 * sections, then detuning and gain distribution. Results are compared with worked figures, with
 * the poles of the textbook mapping computed in double precision, and with rules such as the
 * product of the gains at Ff. The last test feeds bands and poles that must stop with a given
 * fault.
 */
#include "designer/transformation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "console/test_console.h"
#include "designer/prototype_poles.h"

namespace {

struct Band {
  double ff;
  double bw;
  bool correct;
};

// Entry 0 of section_freq holds Ff, and the answer decides whether correct_centre moves fc away
// from it.
void set_band(FilterDesign& design, Band band) {
  design.section_freq[0] = static_cast<Real>(band.ff);
  design.bandwidth = static_cast<Real>(band.bw);
  design.half_bandwidth = design.bandwidth / 2;
  design.answer = band.correct ? "Y" : "N";
}

FilterDesign butterworth_design(int order, Band band) {
  FilterDesign design;
  design.order = static_cast<Integer>(order);
  // One entry for each conjugate pair and one for a real pole: orders 3 and 4 both have 2.
  design.pole_count = static_cast<Integer>((order + 1) / 2);
  butterworth_chebyshev_poles(design);
  set_band(design, band);
  // make_sections divides by the bandpass_q and scales by the fc that this call sets.
  correct_centre(design);
  make_sections(design);
  return design;
}

// Works on its own copy, so the caller's design stays as it was. Mode 1 must be set before
// make_detuning, because the distribution reads the detuning at every section's centre and not
// just at Ff.
FilterDesign with_total_gain(FilterDesign design, Real gain) {
  design.gain_mode = 1;
  design.total_gain = gain;
  make_detuning(design);
  distribute_total_gain(design);
  return design;
}

void expect_relative(double actual, double expected, double tolerance = 5E-6) {
  EXPECT_NEAR(actual, expected, tolerance * std::abs(expected));
}

TEST(Transformation, ButterworthSecondOrderNarrowBand) {
  const FilterDesign design = with_total_gain(butterworth_design(2, {1000, 100, false}), 10);
  EXPECT_EQ(design.fc, 1000.0F);
  EXPECT_EQ(design.bandpass_q, 10.0F);
  // The pole parts 0.7071 over Qb = 10 give a = b = 0.070711, e = 4.000006 and f = 0.0025. Q is
  // then sqrt(e / a^2 + 1) / 2 = 14.151, and the centres are 1000 Q (a - f) = 965.25 and 1000 Q (a
  // + f) = 1036.0.
  expect_relative(design.section_freq[1], 965.248);
  expect_relative(design.section_freq[2], 1036.00);
  expect_relative(design.section_q[1], 14.1510);
  expect_relative(design.section_q[2], 14.1510);
  expect_relative(design.detuning[1][0], 1.41510);
  expect_relative(design.detuning[2][0], 1.41510);
  EXPECT_EQ(design.section_gain[1][1], 10.0F);
  expect_relative(design.section_gain[1][0], 7.06665);
  expect_relative(design.section_gain[2][0], 1.41510);
  // Gain at Ff times detuning, 1.4151 * 1.4151.
  expect_relative(design.section_gain[2][1], 2.00250);
  expect_relative(double(design.section_gain[1][0]) * design.section_gain[2][0], 10);
  // With two sections the last one makes up the fall-off of the first.
  EXPECT_EQ(design.section_gain[2][0], design.detuning[1][0]);
}

TEST(Transformation, ButterworthThirdOrderWithAndWithoutCorrection) {
  const FilterDesign plain = with_total_gain(butterworth_design(3, {1000, 100, false}), 10);
  expect_relative(plain.section_freq[1], 957.623);
  expect_relative(plain.section_freq[2], 1044.25);
  expect_relative(plain.section_q[1], 20.0188);
  expect_relative(plain.section_q[2], 20.0188);
  EXPECT_EQ(plain.section_freq[3], 1000.0F);
  EXPECT_EQ(plain.section_q[3], 10.0F);
  // Gains at each section's own centre, then at Ff. Section 3 is centred on Ff, so its two gains
  // are equal; the three gains at Ff multiply to 10.
  const double as[] = {10, 3.61284, 1.10924};
  const double a0[] = {4.99532, 1.80473, 1.10924};
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE("section " + std::to_string(k));
    expect_relative(plain.section_gain[k][1], as[k - 1]);
    expect_relative(plain.section_gain[k][0], a0[k - 1]);
  }

  const FilterDesign corrected = butterworth_design(3, {1000, 100, true});
  // sqrt(1000^2 - 50^2) = 998.749.
  expect_relative(corrected.fc, 998.749);
  expect_relative(corrected.bandpass_q, 9.98749);
  EXPECT_EQ(corrected.section_freq[3], corrected.fc);
  FilterDesign stage = corrected;
  stage.gain_mode = 2;
  make_detuning(stage);
  // The real-pole section now sits at fc, slightly below Ff: Q (Ff/fc - fc/Ff) = 0.025, and sqrt(1
  // + 0.025^2) = 1.00031.
  expect_relative(stage.detuning[3][0], 1.00031);
}

TEST(Transformation, FirstOrderTakesTheWholeGainAtFf) {
  const FilterDesign design = with_total_gain(butterworth_design(1, {1000, 100, true}), 4);
  EXPECT_EQ(design.section_gain[1][0], 4.0F);
  EXPECT_EQ(design.section_gain[1][1], 4.0F * design.detuning[1][0]);
  // Holds because the correction moves fc off Ff; uncorrected, the only section would peak at Ff.
  EXPECT_GT(design.detuning[1][0], 1.0F);
}

TEST(Transformation, StageGainFillsOnlyTheFfColumn) {
  FilterDesign design = butterworth_design(4, {1000, 100, false});
  design.gain_mode = 3;
  // A detuning is at least 1, so -7 can survive only if make_detuning leaves this column alone.
  design.detuning[2][1] = -7;
  make_detuning(design);
  for (int k = 1; k <= 4; ++k) EXPECT_GT(design.detuning[k][0], 1.0F);
  EXPECT_EQ(design.detuning[2][1], -7.0F);

  FilterDesign total = with_total_gain(butterworth_design(4, {1000, 100, false}), 10);
  // At its own centre a section has fj = fk, so the detuning is 1.
  for (int k = 1; k <= 4; ++k) expect_relative(total.detuning[k][k], 1, 1E-6);
}

// The total gain at Ff is the product of the sections' gains there, and no
// section peaks above the total gain.
TEST(Transformation, TotalGainHoldsAtFfForEveryOrder) {
  // Starts at 2 because a single section takes another branch in distribute_total_gain.
  for (int order = 2; order <= 8; ++order) {
    SCOPED_TRACE("N=" + std::to_string(order));
    const FilterDesign design = with_total_gain(butterworth_design(order, {5000, 800, true}), 20);
    double product = 1;
    for (int k = 1; k <= order; ++k) product *= design.section_gain[k][0];
    expect_relative(product, 20, 2E-5);
  }
}

struct Section {
  double freq;
  double q;
};

// The band-pass poles of a prototype pole, from the textbook mapping
// s_lp = (s^2 + w0^2) / (s B) in double precision: each root s of
// s^2 - s_lp B s + w0^2 = 0 is a section of natural frequency |s| and
// Q = |s| / (2 |Re s|).
std::vector<Section> band_pass_sections(std::complex<double> prototype, double fc, double bw) {
  const double w0 = 2 * std::numbers::pi * fc;
  const double b = 2 * std::numbers::pi * bw;
  const std::complex<double> root = std::sqrt(prototype * prototype * b * b - 4 * w0 * w0);
  std::vector<Section> sections;
  for (const std::complex<double> s :
       {(prototype * b + root) / 2.0, (prototype * b - root) / 2.0}) {
    sections.push_back(
        {std::abs(s) / (2 * std::numbers::pi), std::abs(s) / (2 * std::abs(s.real()))});
  }
  // Callers take entry 0 as the lower section and entry 1 as the upper, the order in which
  // make_sections stores them.
  std::sort(sections.begin(), sections.end(),
            [](const Section& x, const Section& y) { return x.freq < y.freq; });
  return sections;
}

// The real part is kept positive, as in FilterDesign; an imaginary part of 0 marks a real pole.
struct ReferencePole {
  int order;
  int entry;
  double re;
  double im;
};

std::vector<ReferencePole> reference_chebyshev_poles(const std::string& family, double ripple) {
  std::ifstream file(REFERENCE_DIR "/prototype-poles.tsv");
  std::vector<ReferencePole> poles;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string name;
    double am = 0;
    ReferencePole pole{};
    fields >> name >> am >> pole.order >> pole.entry >> pole.re >> pole.im;
    // Exact comparison works for a ripple such as 0.5, which binary holds exactly.
    if (name == family && am == ripple) poles.push_back(pole);
  }
  return poles;
}

// The sections of Chebyshev designs of every order against the band-pass
// poles of the reference prototype, for a narrow and a wide band.
TEST(Transformation, SectionsAreTheBandPassPolesOfThePrototype) {
  const std::vector<ReferencePole> poles = reference_chebyshev_poles("chebyshev-3db-bw", 0.5);
  // Orders 1 to 8 have 1 + 1 + 2 + 2 + 3 + 3 + 4 + 4 = 20 entries. An unopened file yields an
  // empty list and stops here, rather than passing with nothing compared.
  ASSERT_EQ(poles.size(), 20U) << "reference table missing or short";
  for (const Band band : {Band{1000, 100, false}, Band{2000, 1500, true}}) {
    for (const ReferencePole& pole : poles) {
      SCOPED_TRACE("BW=" + std::to_string(band.bw) + " N=" + std::to_string(pole.order) +
                   " entry " + std::to_string(pole.entry));
      FilterDesign design;
      design.order = static_cast<Integer>(pole.order);
      design.pole_count = static_cast<Integer>((pole.order + 1) / 2);
      design.ripple_db = 0.5F;
      design.family = chebyshev_3db_bw;
      // Order, ripple and family must be set before the poles are made from them.
      butterworth_chebyshev_poles(design);
      set_band(design, band);
      correct_centre(design);
      make_sections(design);

      const double fc =
          band.correct ? std::sqrt(band.ff * band.ff - band.bw * band.bw / 4) : band.ff;
      // The sign is turned to put the pole in the left half-plane, where the mapping expects it.
      const std::vector<Section> expected = band_pass_sections({-pole.re, pole.im}, fc, band.bw);
      // Sections 1 and 2 come from the last entry, 3 and 4 from the one before.
      const int lower = 2 * (design.pole_count - pole.entry) + 1;
      // With order 5 there are three entries: entry 3 gives lower = 1, entry 2 gives 3 and entry
      // 1, the real pole, gives 5.
      if (pole.im == 0) {
        // The real pole of an odd order: one section at fc, the last one.
        EXPECT_EQ(lower, pole.order);
        expect_relative(design.section_freq[lower], fc, 1E-5);
        expect_relative(design.section_q[lower], expected[0].q, 1E-5);
        continue;
      }
      expect_relative(design.section_freq[lower], expected[0].freq, 1E-5);
      expect_relative(design.section_freq[lower + 1], expected[1].freq, 1E-5);
      expect_relative(design.section_q[lower], expected[0].q, 1E-5);
      expect_relative(design.section_q[lower + 1], expected[1].q, 1E-5);
    }
  }
}

// Puts a pole straight into entry 1, without the prototype routines, so that values they would not
// produce can be tried.
FilterDesign typed_design(Real re, Real im, Band band) {
  FilterDesign design;
  design.order = im == 0 ? 1 : 2;
  design.pole_count = 1;
  design.pole_re[1] = re;
  design.pole_im[1] = im;
  set_band(design, band);
  return design;
}

TEST(Transformation, BadBandsStopWithTheirFaults) {
  struct Case {
    const char* what;
    Real re;
    Real im;
    Band band;
    Fault fault;
  };
  // BW 0 fails in fc / BW. Ff = BW/2 gives fc = 0 and Qb = 0, so the pole is divided by 0; Ff
  // below BW/2 takes the root of 1600 - 2500. A zero real part makes a^2 the zero divisor. For a
  // real pole with a of 2 or more, d is 0 and c is not positive, so e = c + |c| = 0 and f becomes
  // 0 / 0, reported as overflow.
  const Case cases[] = {
      {"BW 0", 1, 0, {1000, 0, false}, Fault::division_by_zero},
      {"BW 0 corrected", 1, 0, {1000, 0, true}, Fault::division_by_zero},
      {"Ff = BW/2 corrected", 1, 1, {50, 100, true}, Fault::division_by_zero},
      {"Ff < BW/2 corrected", 1, 1, {40, 100, true}, Fault::illegal_function_call},
      {"typed real part 0", 0, 1, {1000, 100, false}, Fault::division_by_zero},
      {"real pole with a = 2", 1, 0, {1000, 2000, false}, Fault::overflow},
      {"real pole with a > 2", 1, 0, {1000, 3000, false}, Fault::overflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FilterDesign design = typed_design(c.re, c.im, c.band);
    // Both steps run inside one call because, depending on the case, either may raise the fault.
    EXPECT_EQ(fault_of([&] {
                correct_centre(design);
                make_sections(design);
              }),
              c.fault);
  }
}

}  // namespace
