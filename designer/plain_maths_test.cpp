/*
 * Compares quotient, phase, decibels, power_of_ten, plain_exp, plain_log and magnitude with the
 * standard library, mostly on 100,000 random arguments a loop, and then pins results at zeros,
 * infinities, NaN and easy values. Spread supplies arguments over many decades and ulps_apart
 * turns a difference into a count of rounding steps. Where the wanted value can lie near zero, the
 * tests use an absolute limit instead, since a relative one would be too strict there. The
 * generators have fixed seeds, so a failing argument comes up again on the next run.
 */
#include "designer/plain_maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace {

using Complex = std::complex<double>;

// How many doubles apart two values are, for values of one sign.
double ulps_apart(double a, double b) {
  // Equal values leave early: 0 against 0 would otherwise be 0 / 0, a NaN that fails every limit.
  if (a == b) return 0;
  // The unit is epsilon times |b|, one to two spacings of the doubles near b, so neighbours count
  // as 0.5 to 1: next to 1.5 it is 0.67.
  return std::abs(a - b) / (std::numeric_limits<double>::epsilon() * std::abs(b));
}

// Random numbers with magnitudes spread over many decades, both signs.
struct Spread {
  std::mt19937_64 random{20260101};
  double next(double decades) {
    const double sign = std::uniform_int_distribution<int>(0, 1)(random) ? 1 : -1;
    // The exponent is uniform, not the value, so next(30) is as likely to fall in 1E-30 to 1E-29
    // as in 1E29 to 1E30.
    return sign * std::pow(10.0, std::uniform_real_distribution<double>(-decades, decades)(random));
  }
};

TEST(PlainMaths, QuotientAgreesWithTheLibrarysWithinAFewBits) {
  Spread spread;
  for (int i = 0; i < 100000; ++i) {
    const Complex a(spread.next(30), spread.next(30));
    const Complex b(spread.next(30), spread.next(30));
    const Complex q = quotient(a, b);
    const Complex wanted = a / b;
    // The error is taken against the modulus of the whole quotient, so a tiny part beside a large
    // one may be off by more than a few of its own bits.
    ASSERT_LE(std::abs(q - wanted), 4 * std::numeric_limits<double>::epsilon() * std::abs(wanted))
        << a << " / " << b;
  }
  EXPECT_EQ(quotient({6, 8}, {0, 2}), Complex(4, -3));
  EXPECT_EQ(quotient({1, 0}, {1, 0}), Complex(1, 0));
}

TEST(PlainMaths, PhaseAgreesWithTheLibrarysWithinAFewBits) {
  Spread spread;
  for (int i = 0; i < 100000; ++i) {
    const Complex h(spread.next(20), spread.next(20));
    ASSERT_LE(ulps_apart(phase(h), std::arg(h)), 4) << h;
  }
}

TEST(PlainMaths, PhaseOnTheAxesAndDiagonals) {
  constexpr double pi = std::numbers::pi;
  const struct {
    Complex h;
    double angle;
  } cases[] = {
      {{1, 0}, 0},
      {{0, 1}, pi / 2},
      {{-1, 0}, pi},
      {{0, -1}, -pi / 2},
      {{1, 1}, pi / 4},
      {{-1, 1}, 3 * pi / 4},
      {{-1, -1}, -3 * pi / 4},
      {{1, -1}, -pi / 4},
      {{-1, -0.0}, -pi},
      {{2, std::sqrt(12.0)}, pi / 3},
  };
  // The angle 0 has to come out exactly, as any other result is infinitely many steps from it. The
  // case {-1, -0.0} needs the sign of the zero to choose -pi over pi.
  for (const auto& c : cases) EXPECT_LE(ulps_apart(phase(c.h), c.angle), 2) << c.h;
  EXPECT_TRUE(std::isnan(phase({NAN, 1})));
}

TEST(PlainMaths, DecibelsAgreeWithTheLibrarysWithinAFewBits) {
  Spread spread;
  for (int i = 0; i < 100000; ++i) {
    const Complex h(spread.next(100), spread.next(100));
    const double wanted = 20 * std::log10(std::abs(h));
    // Near 0 dB the result is small: its error is that of the logarithm's
    // argument, a few bits of 1.
    ASSERT_LE(std::abs(decibels(h) - wanted),
              8 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::abs(wanted)))
        << h;
  }
  EXPECT_EQ(decibels({0, 0}), -INFINITY);
  EXPECT_EQ(decibels({INFINITY, 1}), INFINITY);
  EXPECT_TRUE(std::isnan(decibels({NAN, 0})));
  EXPECT_LE(ulps_apart(decibels({3, 4}), 20 * std::log10(5.0)), 4);
  // The square of 1E-200 underflows to 0, so squaring without scaling would give -infinity here
  // instead of 20 * -200 = -4000.
  EXPECT_LE(std::abs(decibels({1E-200, 0}) + 4000), 1E-11);
}

TEST(PlainMaths, PowerOfTenAgreesWithTheLibrarysWithinAFewBits) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 100000; ++i) {
    const double x = std::uniform_real_distribution<double>(-30, 30)(random);
    ASSERT_LE(ulps_apart(power_of_ten(x), std::pow(10.0, x)), 16) << x;
  }
  for (int k = -20; k <= 20; ++k) {
    EXPECT_LE(ulps_apart(power_of_ten(k), std::pow(10.0, k)), 16) << k;
  }
  EXPECT_EQ(power_of_ten(0), 1);
  EXPECT_EQ(power_of_ten(1000), INFINITY);
  EXPECT_EQ(power_of_ten(-1000), 0);
}

TEST(PlainMaths, ExpLogAndMagnitudeAgreeWithTheLibrarysWithinAFewBits) {
  std::mt19937_64 random(11);
  Spread spread;
  for (int i = 0; i < 100000; ++i) {
    // exp(700) is about 1E304 and exp(-700) about 1E-304, both normal doubles, so the relative
    // limit holds over the whole range.
    const double x = std::uniform_real_distribution<double>(-700, 700)(random);
    ASSERT_LE(ulps_apart(plain_exp(x), std::exp(x)), 4) << x;
    const double y = std::abs(spread.next(300));
    ASSERT_LE(std::abs(plain_log(y) - std::log(y)),
              4 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::abs(std::log(y))))
        << y;
    // Parts up to 1E150 have squares up to 1E300, whose sum still fits in a double.
    const Complex h(spread.next(150), spread.next(150));
    ASSERT_LE(ulps_apart(magnitude(h), std::abs(h)), 2) << h;
  }
  EXPECT_EQ(plain_exp(0), 1);
  EXPECT_EQ(plain_exp(800), INFINITY);
  EXPECT_EQ(plain_exp(-800), 0);
  EXPECT_EQ(plain_log(1), 0);
  EXPECT_EQ(plain_log(0), -INFINITY);
  EXPECT_TRUE(std::isnan(plain_log(-1)));
  EXPECT_EQ(magnitude({3, 4}), 5);
  EXPECT_EQ(magnitude({0, 0}), 0);
}

}  // namespace
