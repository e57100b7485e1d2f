#include "designer/passband_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "designer/test_section_model.h"

namespace {

// A section without R4/R5 at `fs` with Q `q` and gain `as` at Fs, for an
// ideal op-amp: Q = x / 2 with x = sqrt(G12 / G3), w0 = sqrt(G12 G3) / C,
// As = G1 / (2 G3).
SectionParts section(double fs, double q, double as) {
  const double c = 1E-9;
  const double w = 2 * std::numbers::pi * fs;
  const double x = 2 * q;
  const double g3 = w * c / x;
  const double g12 = w * c * x;
  const double g1 = 2 * as * g3;
  SectionParts p;
  p.r = {0, 1 / g1, 1 / (g12 - g1), 1 / g3, 0, 0};
  p.c1 = p.c2 = c;
  p.loss_frequency = fs;
  return p;
}

SectionFigures aim_of(double fs, double q, double as) { return {fs, q, as}; }

// The largest gap in dB between the cascade of the picked sets and that of
// the aimed second-order sections, worked out here.
double gap_db(const std::vector<SectionChoices>& sections, const std::vector<std::size_t>& pick,
              double low, double high) {
  double worst = 0;
  for (int i = 0; i <= 100; ++i) {
    const double f = low * std::pow(high / low, i / 100.0);
    double db = 0;
    for (std::size_t k = 0; k < sections.size(); ++k) {
      const SectionFigures& a = sections[k].aim;
      const test_model::Complex aimed =
          a.gain / test_model::Complex(1, a.q * (f / a.fs - a.fs / f));
      db += 20 * std::log10(std::abs(test_model::response(sections[k].sets[pick[k]], {}, f)) /
                            std::abs(aimed));
    }
    worst = std::max(worst, std::abs(db));
  }
  return worst;
}

struct Case {
  const char* name;
  std::vector<SectionChoices> sections;
};

// Each section's sets off its aim in As, Fs or Q, the first of each set
// off the same way, so that taking every first set adds the errors up.
std::vector<Case> cases() {
  const auto choices = [](double fs, double q, std::vector<std::array<double, 3>> offs) {
    SectionChoices c{aim_of(fs, q, 2), {}};
    for (const auto& [dfs, dq, das] : offs) {
      c.sets.push_back(section(fs * (1 + dfs), q * (1 + dq), 2 * (1 + das)));
    }
    return c;
  };
  return {
      {"As errors that cancel",
       {choices(9500, 20, {{0, 0, 0.02}, {0, 0, -0.02}, {0, 0, 0.005}}),
        choices(10500, 20, {{0, 0, 0.02}, {0, 0, -0.01}}),
        choices(10000, 10, {{0, 0, 0.015}, {0, 0, -0.015}, {0, 0, 0}})}},
      {"Fs errors of neighbouring sections",
       {choices(9700, 30, {{0.002, 0, 0}, {-0.002, 0, 0}, {0.001, 0.01, 0}}),
        choices(10300, 30, {{0.002, 0, 0}, {-0.0015, 0, 0}, {0, -0.02, 0.01}})}},
      {"Q and As mixed",
       {choices(9000, 8, {{0, 0.03, 0.01}, {0, -0.03, 0}}),
        choices(10000, 8, {{0, 0.02, 0.02}, {0.001, -0.02, -0.01}}),
        choices(11000, 8, {{0, 0.03, -0.01}, {0, 0, 0.02}, {0, -0.01, -0.02}})}},
  };
}

// The pick is the best of every combination, better than the first sets
// together.
TEST(PassbandChoice, FindsTheCombinationNearestTheAim) {
  const double low = 9000, high = 11000;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<std::size_t> pick = passband_choice(c.sections, {}, low, high);
    ASSERT_EQ(pick.size(), c.sections.size());
    double best = INFINITY;
    std::vector<std::size_t> each(c.sections.size(), 0);
    while (true) {
      best = std::min(best, gap_db(c.sections, each, low, high));
      std::size_t k = 0;
      while (k < each.size() && ++each[k] == c.sections[k].sets.size()) each[k++] = 0;
      if (k == each.size()) break;
    }
    const double got = gap_db(c.sections, pick, low, high);
    EXPECT_NEAR(got, best, 1E-9);
    EXPECT_NEAR(passband_gap_db(c.sections, pick, {}, low, high), got, 1E-9);
    const std::vector<std::size_t> firsts(c.sections.size(), 0);
    EXPECT_LT(got, gap_db(c.sections, firsts, low, high));
  }
}

// Eight sections of four sets each, too many combinations to try them
// all: no change of one section's set, or of two sections' sets, narrows
// the gap of the pick.
TEST(PassbandChoice, ManySectionsNoChangeOfOneOrTwoSetsDoesBetter) {
  std::vector<SectionChoices> sections;
  for (int k = 0; k < 8; ++k) {
    const double fs = 9000 + 250 * k;
    SectionChoices c{aim_of(fs, 25, 2), {}};
    for (const double off : {0.01, -0.012, 0.004, -0.003}) {
      c.sets.push_back(section(fs * (1 + off / 10), 25 * (1 - off), 2 * (1 + off)));
    }
    sections.push_back(c);
  }
  const double low = 9000, high = 11000;
  std::vector<std::size_t> pick = passband_choice(sections, {}, low, high);
  const double got = gap_db(sections, pick, low, high);
  EXPECT_LT(1.5 * got, gap_db(sections, std::vector<std::size_t>(8, 0), low, high));
  for (std::size_t k = 0; k < 8; ++k) {
    for (std::size_t l = k; l < 8; ++l) {
      for (std::size_t j = 0; j < 4; ++j) {
        for (std::size_t m = 0; m < 4; ++m) {
          std::vector<std::size_t> other = pick;
          other[k] = j;
          other[l] = m;
          EXPECT_GE(gap_db(sections, other, low, high), got - 1E-9);
        }
      }
    }
  }
}

// A section without sets (one that cannot be built) is left out.
TEST(PassbandChoice, SectionWithoutSetsCountsForNothing) {
  std::vector<SectionChoices> sections = cases()[0].sections;
  const std::vector<std::size_t> alone = passband_choice(sections, {}, 9000, 11000);
  sections.insert(sections.begin() + 1, SectionChoices{});
  const std::vector<std::size_t> with_empty = passband_choice(sections, {}, 9000, 11000);
  EXPECT_EQ(with_empty, (std::vector<std::size_t>{alone[0], 0, alone[1], alone[2]}));
}

}  // namespace
