#include "designer/batch.h"

#include <gtest/gtest.h>

#include <cmath>

#include "console/test_console.h"
#include "designer/designer.h"
#include "designer/test_requests.h"

namespace {

// The printer copy of a dialogue as plain text: no control bytes, no
// carriage returns.
std::string plain(const std::string& printed) {
  std::string text;
  for (const char c : printed) {
    if (c == '\n' || static_cast<unsigned char>(c) >= 32) text += c;
  }
  return text;
}

struct Case {
  const char* name;
  std::string typed;  // the dialogue's answers, every section printed
  BatchRequest request;
};

std::vector<Case> cases() {
  return {
      {"Butterworth, total gain", "2,0\nN\n1000,100\nN\n1\n1\n10\n1,10000\nY\n2,10000\nY\n-1,0\n",
       total_gain(request(butterworth, 2, 0, 1000, 100, false, 1), 10, {10000})},
      {"Butterworth N=3 corrected, each stage's gain",
       "3,0\nN\n1000,100\nY\n2\n2\n1,1000,2\nY\n2,2200,1.5\nY\n3,4700,3\nY\n-1,0,0\n",
       stage_gains(request(butterworth, 3, 0, 1000, 100, true, 2), {2, 1.5, 3},
                   {1000, 2200, 4700})},
      {"Chebyshev ripple band, total gain",
       "5,1\n1\nN\n10000,1000\nN\n3\n1\n10\n1,2200\nY\n2,2200\nY\n3,2200\nY\n4,2200\nY\n"
       "5,2200\nY\n-1,0\n",
       total_gain(request(chebyshev_ripple_bw, 5, 1, 10000, 1000, false, 3), 10, {2200})},
      {"Chebyshev 3 dB band, each stage's gain",
       "4,0.5\n2\nN\n20000,4000\nY\n10\n2\n1,1000,1\nY\n2,1000,1\nY\n3,1000,1\nY\n4,1000,1\nY\n"
       "-1,0,0\n",
       stage_gains(request(chebyshev_3db_bw, 4, 0.5F, 20000, 4000, true, 10), {1}, {1000})},
      {"Bessel, total gain",
       "6,-1\n1\nN\n5000,2000\nN\n3\n1\n5\n1,2200\nY\n2,2200\nY\n3,2200\nY\n4,2200\nY\n"
       "5,2200\nY\n6,2200\nY\n-1,0\n",
       total_gain(request(bessel, 6, 0, 5000, 2000, false, 3), 5, {2200})},
      {"Typed poles, each stage's gain",
       "3,-1\n2\n0.6,0\n0.3,0.95\nN\n1000,200\nN\n1\n2\n1,10000,1\nY\n2,10000,2\nY\n"
       "3,10000,1\nY\n-1,0,0\n",
       stage_gains(
           typed(request(typed_poles, 3, 0, 1000, 200, false, 1), {{0.6F, 0}, {0.3F, 0.95F}}),
           {1, 2, 1}, {10000})},
      {"Bessel corrected, each stage's gain",
       "6,-1\n1\nN\n5000,2000\nY\n3\n2\n1,2200,1.5\nY\n2,2200,1.5\nY\n3,2200,1.5\nY\n"
       "4,2200,1.5\nY\n5,2200,1.5\nY\n6,2200,1.5\nY\n-1,0,0\n",
       stage_gains(request(bessel, 6, 0, 5000, 2000, true, 3), {1.5}, {2200})},
      {"Typed poles, total gain",
       "3,-1\n2\n0.6,0\n0.3,0.95\nN\n1000,200\nN\n1\n1\n4\n1,10000\nY\n2,4700\nY\n"
       "3,2200\nY\n-1,0\n",
       total_gain(
           typed(request(typed_poles, 3, 0, 1000, 200, false, 1), {{0.6F, 0}, {0.3F, 0.95F}}), 4,
           {10000, 4700, 2200})},
  };
}

// The batch design is the dialogue's: the same answers give the same printed
// report, number for number, every family and both ways to give the gain.
TEST(BatchDesign, ReportIsTheDialoguesPrintedReport) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    TestConsole dialogue(c.typed);
    bandpass_designer(dialogue.console);
    std::string printed = plain(dialogue.printed());
    const BatchDesign batch = make_batch_design(c.request);
    const std::string first_line = batch.report.substr(0, batch.report.find('\n'));
    ASSERT_NE(printed.find(first_line), std::string::npos) << batch.report;
    printed.erase(0, printed.find(first_line));
    printed.erase(printed.find_last_not_of('\n') + 1);
    EXPECT_EQ(printed + "\n", batch.report);
  }
}

TEST(BatchDesign, SectionsAndPartsAreTheReportsOwn) {
  const Case c = cases()[1];
  const BatchDesign batch = make_batch_design(c.request);
  ASSERT_EQ(batch.designed.size(), 3U);
  ASSERT_EQ(batch.parts.size(), 3U);
  const Real c1[] = {1000, 2200, 4700};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(batch.designed[k].section, k + 1);
    EXPECT_EQ(batch.designed[k].c1, c1[k]);
    EXPECT_DOUBLE_EQ(batch.parts[k].c1, 1E-12 * c1[k]);
    EXPECT_DOUBLE_EQ(batch.parts[k].r[1], batch.designed[k].r[1]);
    EXPECT_EQ(batch.parts[k].loss_frequency, batch.design.section_freq[k + 1]);
  }
  EXPECT_FLOAT_EQ(batch.gain_at_ff, 2 * 1.5F * 3);
}

// With a series every resistor is a value of it, each section's block names
// the series, and the figures from the parts stand beside the design's;
// here each resistor rounded alone.
TEST(BatchDesign, StandardValuesAndTheFiguresTheyGive) {
  BatchRequest r = cases()[0].request;
  r.series = Series::e96;
  r.series_per_part = true;
  const BatchDesign batch = make_batch_design(r);
  const std::vector<double> decade = series_decade(Series::e96);
  for (const BuiltSection& built : batch.built) {
    ASSERT_TRUE(built.rounded);
    for (int i = 1; i <= 5; ++i) {
      const double value = built.components.r[i];
      if (value == 0) continue;
      const double mantissa = value / std::pow(10.0, std::floor(std::log10(value)));
      bool found = false;
      for (const double v : decade) found = found || std::abs(mantissa - v) < 1E-5;
      EXPECT_TRUE(found) << value;
    }
    ASSERT_TRUE(built.figures);
    EXPECT_NEAR(built.figures->q, batch.design.section_q[built.components.section],
                0.05 * batch.design.section_q[built.components.section]);
  }
  EXPECT_EQ(batch.parts[0].r[1], batch.built[0].components.r[1]);
  EXPECT_NE(batch.report.find("E96 resistors:\nR1= 24300 "), std::string::npos) << batch.report;
  EXPECT_NE(batch.report.find("              Design        E96 parts     Error %\n"
                              "Fs(Hz)         965.2482      955.98"),
            std::string::npos)
      << batch.report;
}

// A gain too high for the section makes R2 negative: the block says so and
// gives no figures from the parts, and none of the section's parts is
// rounded, so that its exports are the design's own parts.
TEST(BatchDesign, NegativeResistorIsReportedNotRounded) {
  const BatchRequest requests[] = {
      stage_gains(request(butterworth, 1, 0, 1000, 500, false, 1), {100}, {10000}),
      stage_gains(request(butterworth, 2, 0, 10000, 9000, false, 10), {10}, {2200}),
  };
  for (BatchRequest r : requests) {
    r.series = Series::e12;
    const BatchDesign batch = make_batch_design(r);
    ASSERT_LT(batch.designed[0].r[2], 0);
    EXPECT_FALSE(batch.built[0].rounded);
    EXPECT_FALSE(batch.built[0].figures);
    for (int i = 1; i <= 5; ++i) {
      EXPECT_EQ(batch.built[0].components.r[i], batch.designed[0].r[i]) << "R" << i;
      EXPECT_EQ(batch.parts[0].r[i], batch.designed[0].r[i]) << "R" << i;
    }
    EXPECT_NE(batch.report.find("E12: a resistor is negative as designed; no standard values\n"
                                "Fs, Q and As from the parts cannot be found\n"),
              std::string::npos)
        << batch.report;
  }
}

// Runs drawn about a negative resistor would be figures of no circuit: the
// tolerance block says there are none, and no runs are kept for a file.
TEST(BatchDesign, NoToleranceRunsOfAnUnbuildableDesign) {
  BatchRequest r = total_gain(request(butterworth, 2, 0, 1000, 100, false, 1), 100, {10000});
  r.tolerance = ToleranceRequest{};
  r.tolerance->resistor = 0.01;
  const BatchDesign batch = make_batch_design(r);
  ASSERT_LT(batch.designed[0].r[2], 0);
  EXPECT_FALSE(batch.tolerance);
  EXPECT_NE(batch.report.find("\nTolerance: none, a resistor is negative as designed\n"),
            std::string::npos)
      << batch.report;
  EXPECT_EQ(batch.report.find("Yield"), std::string::npos) << batch.report;
}

TEST(BatchDesign, FormulasThatFailStopAsTheDialogueDoes) {
  struct Failure {
    const char* what;
    BatchRequest request;
    Fault fault;
  };
  const Failure failures[] = {
      {"Ff below BW/2, corrected",
       total_gain(request(butterworth, 2, 0, 40, 100, true, 1), 1, {1000}),
       Fault::illegal_function_call},
      {"a real pole and a band twice Fc",
       total_gain(request(butterworth, 1, 0, 1000, 2000, false, 1), 1, {1000}), Fault::overflow},
      {"a typed real part of 0",
       total_gain(typed(request(typed_poles, 2, 0, 1000, 100, false, 1), {{0, 1}}), 1, {1000}),
       Fault::division_by_zero},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    EXPECT_EQ(fault_of([&] { make_batch_design(f.request); }), f.fault);
  }
}

TEST(BatchDesign, TitleNamesTheDesign) {
  BatchRequest r = cases()[2].request;
  r.series = Series::e24;
  EXPECT_EQ(design_title(r), "Chebyshev, N=5, 1 dB ripple, Ff=10000 Hz, BW=1000 Hz, E24 resistors");
  EXPECT_EQ(design_title(cases()[5].request), "typed poles, N=3, Ff=1000 Hz, BW=200 Hz");
  EXPECT_EQ(design_title(cases()[3].request),
            "Chebyshev, N=4, 0.5 dB ripple, Ff=20000 Hz, BW=4000 Hz");
}

// A capacitor series takes C1 (and C2) to its nearest value before the
// resistors are designed: the same design as typing that value.
TEST(BatchDesign, CapacitorSeriesDesignsForTheStandardValue) {
  BatchRequest r = cases()[1].request;  // C1 of 1000, 2200 and 4700 pF
  r.c1 = {1050, 2000, 5000};
  r.capacitor_series = Series::e12;
  const BatchDesign rounded = make_batch_design(r);
  const BatchDesign typed = make_batch_design(cases()[1].request);
  EXPECT_EQ(rounded.report, typed.report);
}

}  // namespace
