/*
 * Checks which kind and value a suffixed text is read as, and which texts get a hint. Both tests
 * include near misses, such as a unit behind the suffix or a suffix without a number, that must be
 * turned down.
 */
#include "console/suffixed_number.h"

#include <gtest/gtest.h>

namespace {

TEST(SuffixedNumber, SuffixesInAnyCase) {
  const struct {
    std::string text;
    SuffixKind kind;
    double value;
  } cases[] = {
      {"10k", SuffixKind::suffixed, 1e4},      {"1.5K", SuffixKind::suffixed, 1500},
      {"2.5meg", SuffixKind::suffixed, 2.5e6}, {"2.5MEG", SuffixKind::suffixed, 2.5e6},
      {"3g", SuffixKind::suffixed, 3e9},       {"1T", SuffixKind::suffixed, 1e12},
      {"4.7u", SuffixKind::suffixed, 4.7e-6},  {"4.7\xC2\xB5", SuffixKind::suffixed, 4.7e-6},
      {"22n", SuffixKind::suffixed, 22e-9},    {"10P", SuffixKind::suffixed, 10e-12},
      {"1f", SuffixKind::suffixed, 1e-15},     {" 1e3k ", SuffixKind::suffixed, 1e6},
      {"100", SuffixKind::plain, 100},         {"1E5", SuffixKind::plain, 1e5},
      {"1D2", SuffixKind::plain, 100},         {"-.5", SuffixKind::plain, -0.5},
      {"1m", SuffixKind::bare_m, 1},           {"1M", SuffixKind::bare_m, 1},
      {"1mil", SuffixKind::not_a_number, 0},   {"10kHz", SuffixKind::not_a_number, 0},
      {"2k2", SuffixKind::not_a_number, 0},    {"k", SuffixKind::not_a_number, 0},
      {"", SuffixKind::not_a_number, 0},       {"-", SuffixKind::not_a_number, 0},
  };
  for (const auto& c : cases) {
    const SuffixedNumber number = read_suffixed_number(c.text);
    EXPECT_EQ(number.kind, c.kind) << c.text;
    // The value means nothing for this kind: "10kHz" leaves 10 behind while the table holds 0.
    if (c.kind == SuffixKind::not_a_number) continue;
    // Scaling by a power of ten can round, so a few units in the last place are allowed.
    EXPECT_DOUBLE_EQ(number.value, c.value) << c.text;
  }
}

TEST(SuffixedNumber, HintsOnlyAtMultiplyingSuffixes) {
  EXPECT_EQ(suffix_hint("1k"), "(write 1000 or 1E3)");
  EXPECT_EQ(suffix_hint("-1.5K"), "(write -1500 or -1.5E3)");
  EXPECT_EQ(suffix_hint("4k7"), "(write 4700 or 4.7E3)");
  EXPECT_EQ(suffix_hint("2T"), "(write 2E12)");
  // These fail for different reasons: a small suffix, an unknown one, no digits, an exponent
  // already there, or a point together with digits after the suffix.
  for (const std::string text : {"1u", "1n", "1m", "1000x", "abc", "1e3k", "1.5k5", "k"}) {
    EXPECT_EQ(suffix_hint(text), "") << text;
  }
}

}  // namespace
