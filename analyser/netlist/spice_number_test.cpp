/*
 * Runs read_spice_number over tables of texts: accepted ones with their values, refused ones with
 * their verdicts, and digit strings far beyond a double's range. Each table row streams its text
 * into the failure message, so a failing row can be told apart.
 */
#include "analyser/netlist/spice_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(SpiceNumber, SuffixesAndUnits) {
  struct Case {
    const char* text;
    double value;
  };
  // The values the simulator reads from the same texts (its digits times a
  // power of ten: 2.3 is 23 × 0.1, one unit in the last place above 2.3).
  const Case cases[] = {
      {"1", 1},
      {"-6", -6},
      {"+3", 3},
      {".5", 0.5},
      {"5.", 5},
      {"2.3", 2.3000000000000003},
      {"0.7", 0.70000000000000007},
      {"1.5k", 1500},
      {"2.2meg", 2.2e6},
      {"2.2MEG", 2.2e6},
      {"1e-9", 1e-9},
      {"1E+2", 100},
      {"1e2k", 1e5},
      {"10u", 10e-6},
      {"4.7n", 4.7e-9},
      {"100p", 100e-12},
      {"3f", 3e-15},
      {"1m", 1e-3},
      {"5g", 5e9},
      {"7t", 7e12},
      {"1mil", 25.4e-6},
      {"10kOhm", 1e4},
      {"1uF", 1e-6},
      {"4.7nF", 4.7e-9},
      {"3kHz", 3000},
      {"1F", 1e-15},  // F is femto, not farad
      {"2.5Hz", 2.5},
      {"1e", 1},  // an e without digits is a unit letter
      {"1a", 1},  // there is no atto
  };
  for (const Case& c : cases) {
    const SpiceNumber n = read_spice_number(c.text);
    EXPECT_EQ(n.verdict, NumberVerdict::number) << c.text;
    EXPECT_DOUBLE_EQ(n.value, c.value) << c.text;
  }
  // EXPECT_DOUBLE_EQ accepts a difference of four units in the last place, so the table cannot
  // tell 2.3 from 23 × 0.1. This exact comparison can.
  EXPECT_EQ(read_spice_number("2.3").value, 23 * 0.1);
}

TEST(SpiceNumber, RefusedTexts) {
  struct Case {
    const char* text;
    NumberVerdict verdict;
  };
  // Without a digit the verdict is not_a_number, whatever follows. In "1e+" the exponent is not
  // consumed, and the plus then fails the letters-only check.
  const Case cases[] = {
      {"", NumberVerdict::not_a_number},         {"k", NumberVerdict::not_a_number},
      {".", NumberVerdict::not_a_number},        {"-", NumberVerdict::not_a_number},
      {"out", NumberVerdict::not_a_number},      {"4k7", NumberVerdict::unknown_suffix},
      {"10%", NumberVerdict::unknown_suffix},    {"1.5.2", NumberVerdict::unknown_suffix},
      {"1e+", NumberVerdict::unknown_suffix},    {"2_k", NumberVerdict::unknown_suffix},
      {"1megx2", NumberVerdict::unknown_suffix},
  };
  for (const Case& c : cases) EXPECT_EQ(read_spice_number(c.text).verdict, c.verdict) << c.text;
}

TEST(SpiceNumber, HugeExponentsStayBounded) {
  // The exponent is capped at 10000, where the power of ten is infinite, or zero when negative.
  // The 400 nines overflow the mantissa itself.
  EXPECT_FALSE(std::isfinite(read_spice_number("1e99999999999999999999").value));
  EXPECT_EQ(read_spice_number("1e-99999999999999999999").value, 0);
  EXPECT_FALSE(std::isfinite(read_spice_number(std::string(400, '9')).value));
}

}  // namespace
