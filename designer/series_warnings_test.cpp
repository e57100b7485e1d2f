#include "designer/series_warnings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "designer/joint_values.h"
#include "designer/quantity_text.h"
#include "designer/test_requests.h"
#include "designer/test_section_model.h"

namespace {

BatchRequest narrow_chebyshev(Integer order) {
  BatchRequest r =
      total_gain(request(chebyshev_ripple_bw, order, 0.5F, 10000, 1000, false, 100), 1, {1000});
  r.gain_split = GainSplit::automatic;
  return r;
}

// Each section's figures from the test's own model against the design's.
struct Errors {
  double fs, q, as;
};

Errors errors_of(const BatchDesign& batch, const BuiltSection& built) {
  const FilterDesign& d = batch.design;
  const int s = built.components.section;
  const std::optional<SectionFigures> got =
      test_model::figures(section_parts(d, built.components), design_model(d), d.section_freq[s]);
  EXPECT_TRUE(got);
  if (!got) return {INFINITY, INFINITY, INFINITY};
  return {got->fs / d.section_freq[s] - 1, got->q / d.section_q[s] - 1,
          got->gain / built.components.as - 1};
}

bool within(const Errors& e, Series series) {
  const SeriesLimits l = series_limits(series);
  return std::abs(e.fs) <= l.fs && std::abs(e.q) <= l.q && std::abs(e.as) <= l.as;
}

std::string section_words(const BuiltSection& built) {
  return "section " + std::to_string(built.components.section) + ": ";
}

std::string said_of(const std::vector<std::string>& warnings, const std::string& start) {
  for (const std::string& w : warnings) {
    if (w.starts_with(start)) return w;
  }
  return "";
}

// Narrow Chebyshev designs whose first section no set of E24 resistors
// holds within 1 % in Fs: one warning for each section outside the limits
// (by the test's own measurement), naming the figures missed by as much
// as they miss, and the ways out; none for the others.
TEST(SeriesWarnings, EachSectionOutsideTheLimitsIsNamedWithWhatItMisses) {
  for (const Integer order : {7, 8}) {
    SCOPED_TRACE(order);
    BatchRequest r = narrow_chebyshev(order);
    r.series = Series::e24;
    const BatchDesign batch = make_batch_design(r);
    const std::vector<std::string> warnings = series_warnings(r, batch);
    int outside = 0;
    for (const BuiltSection& built : batch.built) {
      const Errors e = errors_of(batch, built);
      const std::string w = said_of(warnings, section_words(built));
      if (within(e, Series::e24)) {
        EXPECT_EQ(w, "");
        continue;
      }
      ++outside;
      EXPECT_NE(w.find("no set of E24 resistors near the design's holds it within the E24 limits"),
                std::string::npos)
          << w;
      EXPECT_EQ(w.find("Fs is ") != std::string::npos, std::abs(e.fs) > 0.01) << w;
      if (std::abs(e.fs) > 0.01) {
        EXPECT_NE(w.find("Fs is " + significant(100 * e.fs, 3) + " % off (within 1 % wanted)"),
                  std::string::npos)
            << w;
      }
      EXPECT_EQ(w.find("Q is ") != std::string::npos, std::abs(e.q) > 0.05) << w;
      EXPECT_EQ(w.find("As is ") != std::string::npos, std::abs(e.as) > 0.10) << w;
      EXPECT_NE(w.find("a finer --series (E48), another --c1, or --capacitor-series"),
                std::string::npos)
          << w;
    }
    EXPECT_GE(outside, 1);
    EXPECT_EQ(std::size_t(outside), warnings.size());
  }
}

// With --capacitor-series the sections the resistors could not hold take
// a C1 beside the nearest standard value, said for each; with it they are
// within the limits.
TEST(SeriesWarnings, AnotherStandardC1IsSaidAndHoldsTheSection) {
  BatchRequest r = narrow_chebyshev(8);
  r.series = Series::e24;
  r.capacitor_series = Series::e12;
  const BatchDesign batch = make_batch_design(r);
  const std::vector<std::string> warnings = series_warnings(r, batch);
  int moved = 0;
  for (const BuiltSection& built : batch.built) {
    const double c1 = built.components.c1;
    EXPECT_NEAR(nearest_standard_value(c1, Series::e12), c1, 1E-6 * c1);
    const std::string w = said_of(warnings, section_words(built) + "C1 is ");
    if (std::abs(c1 - 1000) < 1E-3) {
      EXPECT_EQ(w, "");
      continue;
    }
    ++moved;
    EXPECT_EQ(w, section_words(built) + "C1 is " + significant(c1) +
                     " pF, not 1000 pF (the E12 value nearest the 1000 pF asked), since with "
                     "it the E24 resistors hold the section's figures more closely");
    EXPECT_TRUE(within(errors_of(batch, built), Series::e24));
    // One of the two E12 values on either side of 1000 pF.
    EXPECT_TRUE(c1 == 680 || c1 == 820 || c1 == 1200 || c1 == 1500) << c1;
    // The section's resistors were designed for that C1.
    EXPECT_EQ(built.components.c2, built.components.c1);
  }
  EXPECT_GE(moved, 1);
  EXPECT_EQ(said_of(warnings, "section 1: no set"), "");
}

// Nothing to say where every section is within the limits, or where each
// resistor was rounded alone as asked.
TEST(SeriesWarnings, NothingWhereTheLimitsHoldOrEachPartIsRounded) {
  BatchRequest r = narrow_chebyshev(4);
  r.series = Series::e96;
  EXPECT_TRUE(series_warnings(r, make_batch_design(r)).empty());
  r.series_per_part = true;
  EXPECT_TRUE(series_warnings(r, make_batch_design(r)).empty());
}

}  // namespace
