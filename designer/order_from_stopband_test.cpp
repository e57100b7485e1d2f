/*
 * Checks the stopband order search end to end against attenuations worked out separately. Poles
 * read from a reference table are turned into a band-pass attenuation, which gives the expected
 * order and figures; the same stopband then goes through make_batch_design, and the design, report
 * text or failure message is compared with them. The helpers share one band, 10000 Hz wide open to
 * both routes through the same centre and bandwidth numbers.
 */
#include "designer/order_from_stopband.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/command_line.h"
#include "designer/batch.h"
#include "designer/test_requests.h"

namespace {

using Complex = std::complex<double>;

// The upper-half-plane poles of a prototype from the reference table.
std::vector<Complex> reference_poles(const std::string& family, double ripple, int order) {
  // A table that cannot be opened yields no lines and so no poles, which the callers must catch:
  // attenuation_db of an empty list is 0 dB everywhere.
  std::ifstream file(REFERENCE_DIR "/prototype-poles.tsv");
  std::vector<Complex> poles;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#' || line.starts_with("family")) continue;
    std::istringstream fields(line);
    std::string name;
    double r = 0, re = 0, im = 0;
    int n = 0, entry = 0;
    fields >> name >> r >> n >> entry >> re >> im;
    // The real part is negated, so a positive table entry becomes a pole in the left half plane.
    if (name == family && std::abs(r - ripple) < 1E-9 && n == order) poles.emplace_back(-re, im);
  }
  return poles;
}

// The ideal band-pass: the prototype at Q (f/Ff - Ff/f), each pole pair
// (a real pole alone), with the gain at Ff taken as 0 dB.
double attenuation_db(const std::vector<Complex>& poles, double ff, double bw, double f) {
  const auto gain = [&](double x) {
    // The band-pass frequency is mapped to the prototype's: with ff 10000, bw 2000 and x 15000
    // this is 5 * (1.5 - 0.667) = 4.17 on the imaginary axis, and at ff it is 0.
    const Complex p(0, ff / bw * (x / ff - ff / x));
    Complex h = 1;
    for (const Complex& pole : poles) {
      // Each factor is scaled to 1 at p = 0. The table holds only upper-half-plane poles, so the
      // conjugate is multiplied in below, except for a real pole, which would otherwise count
      // twice.
      h *= -pole / (p - pole);
      if (pole.imag() != 0) h *= -std::conj(pole) / (p - std::conj(pole));
    }
    return std::abs(h);
  };
  return -20 * std::log10(gain(f) / gain(ff));
}

struct Family {
  const char* table_name;
  Integer code;
  Real ripple;
};

// The ripple serves both the request and the table lookup, which matches within 1E-9. 0.5 and 1
// are exact in binary; 0.1F would be off by about 1.5E-9 and find no poles.
const Family families[] = {
    {"butterworth", butterworth, 0},
    {"chebyshev-ripple-bw", chebyshev_ripple_bw, 0.5F},
    {"chebyshev-3db-bw", chebyshev_3db_bw, 1},
    {"bessel", bessel, 0},
};

// The 10000 and 2000 must stay equal to the ff and bw the tests pass to attenuation_db, or the
// expected figures describe another band.
BatchRequest stopband_request(const Family& family, std::vector<std::array<Real, 2>> points) {
  BatchRequest r =
      total_gain(request(family.code, 0, family.ripple, 10000, 2000, false, 10), 1, {2200});
  r.stopband = std::move(points);
  return r;
}

// For every family the order chosen is the smallest whose ideal band-pass,
// worked out here from the reference poles, reaches every point, and the
// report shows the attenuation that order reaches.
TEST(OrderFromStopband, SmallestOrderThatReachesEveryPoint) {
  // Points lie above, below and on both sides of the centre. 20000 and 5000 Hz map to 7.5 and
  // -7.5, where the attenuation is equal, so the 45 dB point decides there; 13000 and 7500 Hz map
  // to 2.65 and -2.92, so the upper one decides.
  const std::vector<std::vector<std::array<Real, 2>>> stopbands = {
      {{15000, 30}}, {{7000, 40}}, {{13000, 25}, {7500, 25}}, {{20000, 45}, {5000, 40}}};
  for (const Family& family : families) {
    for (const auto& points : stopbands) {
      SCOPED_TRACE(std::string(family.table_name) + " " + std::to_string(points[0][0]));
      int expected = 0;
      // Counting down without stopping leaves the smallest order that meets every point in
      // expected; 0 means none did.
      for (int n = 8; n >= 1; --n) {
        const std::vector<Complex> poles = reference_poles(family.table_name, family.ripple, n);
        ASSERT_FALSE(poles.empty());
        bool met = true;
        for (const auto& [hz, db] : points)
          met = met && attenuation_db(poles, 10000, 2000, hz) >= db;
        if (met) expected = n;
      }
      ASSERT_NE(expected, 0) << "the table's stopband needs more than 8 sections";
      const BatchDesign batch = make_batch_design(stopband_request(family, points));
      EXPECT_EQ(batch.design.order, expected);
      EXPECT_NE(batch.report.find("Stopband: N= " + std::to_string(expected) +
                                  ", the smallest order that reaches it\n"),
                std::string::npos)
          << batch.report;
      const std::vector<Complex> poles =
          reference_poles(family.table_name, family.ripple, expected);
      for (const auto& [hz, db] : points) {
        const double reached = attenuation_db(poles, 10000, 2000, hz);
        EXPECT_NEAR(ideal_attenuation_db(batch.design, hz), reached, 1E-3);
        char line[96];
        std::snprintf(line, sizeof line, "At %g Hz: %.2f dB below the gain at Ff (%g dB wanted)\n",
                      double(hz), reached, double(db));
        EXPECT_NE(batch.report.find(line), std::string::npos) << line << batch.report;
      }
    }
  }
}

TEST(OrderFromStopband, AGivenOrderIsCheckedAgainstIt) {
  BatchRequest r = stopband_request(families[0], {{15000, 30}});
  // One Butterworth section gives about 12.6 dB at 15000 Hz, short of 30. A given order that falls
  // short still returns a design, with the miss told in the report and by stopband_misses, instead
  // of throwing.
  r.order = 1;
  const BatchDesign short_of_it = make_batch_design(r);
  EXPECT_NE(short_of_it.report.find("Stopband: N= 1 does not reach it\n"), std::string::npos);
  const std::vector<std::string> misses = stopband_misses(r, short_of_it);
  ASSERT_EQ(misses.size(), 1U);
  EXPECT_TRUE(misses[0].starts_with("N= 1 does not reach the stopband: ")) << misses[0];
  EXPECT_NE(misses[0].find(" at 15000 Hz, not 30 dB;"), std::string::npos) << misses[0];
  // Eight sections are far more than needed (three give about 37 dB), yet the report only says
  // that the order reaches the stopband.
  r.order = 8;
  const BatchDesign reaching = make_batch_design(r);
  EXPECT_NE(reaching.report.find("Stopband: N= 8 reaches it\n"), std::string::npos);
  EXPECT_TRUE(stopband_misses(r, reaching).empty());
}

// At the centre itself no order attenuates at all; the level reads 0.00, not
// a negative zero.
TEST(OrderFromStopband, NoAttenuationAtTheCentreReadsZero) {
  // At Ff the gain ratio is 1, and -20 * log10(1) is -0.0, which would print as -0.00. Asking for
  // 3 dB there makes every order miss, so the level appears in the failure message.
  const BatchRequest r = stopband_request(families[0], {{10000, 3}});
  try {
    make_batch_design(r);
    ADD_FAILURE() << "no failure";
  } catch (const RunFailure& failure) {
    EXPECT_NE(std::string(failure.what()).find(" give 0.00 dB at 10000 Hz"), std::string::npos)
        << failure.what();
  }
}

TEST(OrderFromStopband, BeyondEightSectionsTheRunFails) {
  // 11000 Hz maps to only 5 * (1.1 - 0.909) = 0.95 on the prototype's axis, too near the centre
  // for eight Bessel sections to give 60 dB.
  const BatchRequest r = stopband_request(families[3], {{11000, 60}});
  const std::vector<Complex> eight = reference_poles("bessel", 0, 8);
  char expected[160];
  std::snprintf(expected, sizeof expected,
                "no order up to 8 reaches the stopband; 8 sections give %.2f dB at 11000 Hz (60 "
                "dB wanted)",
                attenuation_db(eight, 10000, 2000, 11000));
  try {
    make_batch_design(r);
    ADD_FAILURE() << "no failure";
  } catch (const RunFailure& failure) {
    // The whole message is compared, so its wording and the two-decimal attenuation of the eighth
    // order must both agree.
    EXPECT_EQ(std::string(failure.what()), expected);
  }
}

}  // namespace
