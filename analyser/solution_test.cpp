#include "analyser/solution.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "analyser/elements.h"
#include "analyser/test_analyser.h"
#include "analyser/test_networks.h"

namespace {

using Dcomplex = std::complex<double>;
using Matrix = std::vector<std::vector<Dcomplex>>;

void load(Analyser& a, const Matrix& m) {
  for (std::size_t i = 0; i < m.size(); ++i) {
    for (std::size_t j = 0; j < m.size(); ++j) {
      a.work_real(i + 1, j + 1) = Real(m[i][j].real());
      a.work_imag(i + 1, j + 1) = Real(m[i][j].imag());
    }
  }
}

// The determinant's value, its exponent applied in double precision.
Dcomplex value(const ScaledComplex& det) {
  return {std::ldexp(double(det.mantissa.re), det.exponent),
          std::ldexp(double(det.mantissa.im), det.exponent)};
}

// The determinant by plain Gaussian elimination in double precision.
Dcomplex reference_determinant(Matrix m) {
  const std::size_t n = m.size();
  Dcomplex det = 1;
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t p = k;
    for (std::size_t i = k; i < n; ++i) {
      if (std::abs(m[i][k]) > std::abs(m[p][k])) p = i;
    }
    if (m[p][k] == 0.0) return 0;
    if (p != k) {
      std::swap(m[p], m[k]);
      det = -det;
    }
    det *= m[k][k];
    for (std::size_t i = k + 1; i < n; ++i) {
      const Dcomplex f = m[i][k] / m[k][k];
      for (std::size_t j = k; j < n; ++j) m[i][j] -= f * m[k][j];
    }
  }
  return det;
}

TEST(ComplexDeterminant, AgreesWithEliminationInDoublePrecision) {
  const Matrix cases[] = {
      {{{2, 1}}},
      {{0, 1}, {1, 0}},  // needs the exchange: determinant -1
      {{{1, 2}, {3, -1}, {0, 0.5}}, {{-2, 0}, {0, 4}, {1, 1}}, {{0.5, 0.5}, {2, 0}, {-1, 3}}},
      {{0, {1, 1}, 2}, {{0, 3}, 0, 1}, {1, 2, {0, -1}}},  // zero first pivot
  };
  for (const Matrix& m : cases) {
    TestAnalyser t(static_cast<int>(m.size()) + 1);
    load(t.a, m);
    const Dcomplex det = value(complex_determinant(t.a, static_cast<int>(m.size())));
    const Dcomplex expected = reference_determinant(m);
    EXPECT_NEAR(det.real(), expected.real(), 1E-5 * std::abs(expected)) << m.size();
    EXPECT_NEAR(det.imag(), expected.imag(), 1E-5 * std::abs(expected)) << m.size();
  }
}

TEST(ComplexDeterminant, EmptyMinorIsOne) {
  TestAnalyser t(1);
  for (const int n : {0, -1}) {
    const ScaledComplex det = complex_determinant(t.a, n);
    EXPECT_EQ(det.mantissa.re, 1);
    EXPECT_EQ(det.mantissa.im, 0);
    EXPECT_EQ(det.exponent, 0);
  }
}

TEST(ComplexDeterminant, SingularMinorIsZeroWhereverItsZeroPivotAppears) {
  const Matrix cases[] = {
      {{1, 1}, {1, 1}},                   // zero shows in the last pivot
      {{0, 1, 2}, {0, 3, 1}, {0, 2, 5}},  // whole first column zero
      {{2, 4, 1}, {1, 2, 3}, {4, 8, 5}},  // second column zero once the first is eliminated
  };
  for (const Matrix& m : cases) {
    TestAnalyser t(static_cast<int>(m.size()) + 1);
    load(t.a, m);
    std::optional<ScaledComplex> det;
    EXPECT_EQ(fault_of([&] { det = complex_determinant(t.a, static_cast<int>(m.size())); }),
              std::nullopt);
    ASSERT_TRUE(det);
    EXPECT_EQ(det->mantissa.re, 0);
    EXPECT_EQ(det->mantissa.im, 0);
  }
}

TEST(ComplexDeterminant, FactorBeyondTheSinglePrecisionRangeStops) {
  // a[2][2] - 0.9 × a[1][2] = -5.7E38 cannot be stored.
  for (const int n : {2, 6}) {
    TestAnalyser t(n + 1);
    for (int i = 1; i <= n; ++i) t.a.work_real(i, i) = 1;
    t.a.work_real(1, 2) = 3E38f;
    t.a.work_real(2, 1) = 0.9f;
    t.a.work_real(2, 2) = -3E38f;
    EXPECT_EQ(fault_of([&] { complex_determinant(t.a, n); }), Fault::overflow) << n;
  }
}

// The factorisation as first written down: row k updated with j outside and
// i inside, column k read straight from the table. The loop order of the
// real one differs; each entry's operations must not.
Complex straightforward_determinant(Analyser& a, int n) {
  auto re = [&](int i, int j) -> Real& { return a.work_real(i, j); };
  auto im = [&](int i, int j) -> Real& { return a.work_imag(i, j); };
  if (n <= 1) return {re(n, n), im(n, n)};
  int k = 1;
  for (;;) {
    Real best = stored(std::fabs(double(re(k, k))) + std::fabs(double(im(k, k))));
    int p = k;
    for (int i = k; i <= n; ++i) {
      const Real m = stored(std::fabs(double(re(i, k))) + std::fabs(double(im(i, k))));
      if (m > best) best = m, p = i;
    }
    if (best == 0) return {0, 0};
    if (p != k) {
      for (int j = 1; j <= n; ++j) {
        const Real tr = -re(k, j), ti = -im(k, j);
        re(k, j) = re(p, j), im(k, j) = im(p, j);
        re(p, j) = tr, im(p, j) = ti;
      }
    }
    const Real d = stored(double(re(k, k)) * re(k, k) + double(im(k, k)) * im(k, k));
    for (int i = k + 1; i <= n; ++i) {
      const Real r = stored((double(re(i, k)) * re(k, k) + double(im(i, k)) * im(k, k)) / d);
      const Real s = stored((double(re(k, k)) * im(i, k) - double(re(i, k)) * im(k, k)) / d);
      re(i, k) = r, im(i, k) = s;
    }
    if (k > 1) {
      for (int j = k + 1; j <= n; ++j) {
        for (int i = 1; i <= k - 1; ++i) {
          re(k, j) =
              stored(double(re(k, j)) - double(re(k, i)) * re(i, j) + double(im(k, i)) * im(i, j));
          im(k, j) =
              stored(double(im(k, j)) - double(im(k, i)) * re(i, j) - double(re(k, i)) * im(i, j));
        }
      }
    }
    ++k;
    for (int i = k; i <= n; ++i) {
      for (int j = 1; j <= k - 1; ++j) {
        re(i, k) =
            stored(double(re(i, k)) - double(re(i, j)) * re(j, k) + double(im(i, j)) * im(j, k));
        im(i, k) =
            stored(double(im(i, k)) - double(im(i, j)) * re(j, k) - double(re(i, j)) * im(j, k));
      }
    }
    if (k == n) break;
  }
  Complex acc = n % 2 == 0 ? Complex{1, 0} : Complex{re(n, n), im(n, n)};
  const int last = n % 2 == 0 ? n : n - 1;
  for (int i = 1; i <= last / 2; ++i) {
    const int j = last + 1 - i;
    const Complex p{stored(double(re(i, i)) * re(j, j) - double(im(i, i)) * im(j, j)),
                    stored(double(re(i, i)) * im(j, j) + double(im(i, i)) * re(j, j))};
    acc = {stored(double(acc.re) * p.re - double(acc.im) * p.im),
           stored(double(p.re) * acc.im + double(acc.re) * p.im)};
  }
  return acc;
}

// The determinant as a plain 32-bit pair, exact where it is inside the range.
Complex plain_value(const ScaledComplex& det) {
  return {std::ldexp(det.mantissa.re, det.exponent), std::ldexp(det.mantissa.im, det.exponent)};
}

bool same_bits(Complex x, Complex y) {
  return std::bit_cast<std::uint32_t>(x.re) == std::bit_cast<std::uint32_t>(y.re) &&
         std::bit_cast<std::uint32_t>(x.im) == std::bit_cast<std::uint32_t>(y.im);
}

TEST(ComplexDeterminant, LoopOrderKeepsEveryBitOfTheFactors) {
  std::mt19937 random(12345);
  std::uniform_real_distribution<float> value(-2, 2);
  for (int n = 1; n <= 40; n += (n < 8 ? 1 : 7)) {
    TestAnalyser fast(n + 1), plain(n + 1);
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        // Sparse and small diagonals, so that rows are exchanged often.
        const bool zero = random() % 3 == 0;
        fast.a.work_real(i, j) = plain.a.work_real(i, j) = zero ? 0 : value(random);
        fast.a.work_imag(i, j) = plain.a.work_imag(i, j) = zero ? 0 : value(random);
      }
    }
    const Complex det = plain_value(complex_determinant(fast.a, n));
    const Complex expected = straightforward_determinant(plain.a, n);
    EXPECT_TRUE(same_bits(det, expected)) << n;
    for (std::size_t i = 0; i < fast.a.work_real.cells.size(); ++i) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(fast.a.work_real.cells[i]),
                std::bit_cast<std::uint32_t>(plain.a.work_real.cells[i]))
          << n << " cell " << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(fast.a.work_imag.cells[i]),
                std::bit_cast<std::uint32_t>(plain.a.work_imag.cells[i]))
          << n << " cell " << i;
    }
  }
}

TEST(ComplexDeterminant, ScaledProductKeepsEveryBitInsideTheRange) {
  // Admittance-sized entries, small and large, with the plain product of the
  // pivots still inside the 32-bit range: carrying the exponent aside must
  // not change a bit of it.
  std::mt19937 random(54321);
  std::uniform_real_distribution<float> value(-2, 2);
  for (const float scale : {1E-3f, 1E3f, 1E-8f, 1E8f}) {
    const int largest = std::abs(std::log10(scale)) > 4 ? 4 : 10;
    for (int n = 2; n <= largest; ++n) {
      TestAnalyser fast(n + 1), plain(n + 1);
      for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
          const float diagonal = i == j ? 3 : 0;
          fast.a.work_real(i, j) = plain.a.work_real(i, j) = (diagonal + value(random)) * scale;
          fast.a.work_imag(i, j) = plain.a.work_imag(i, j) = value(random) * scale;
        }
      }
      const Complex det = plain_value(complex_determinant(fast.a, n));
      const Complex expected = straightforward_determinant(plain.a, n);
      ASSERT_TRUE(std::isnormal(expected.re) && std::isnormal(expected.im)) << scale << " " << n;
      EXPECT_TRUE(same_bits(det, expected)) << scale << " " << n;
    }
  }
}

TEST(ComplexDeterminant, ProductOfManyPivotsNeitherUnderflowsNorOverflows) {
  // Diagonal minors of 300 entries of 1E-3 or 1E3 S at turning angles: their
  // determinants, 1E-900 and 1E900, lie beyond even double precision, so the
  // check is on the logarithm of the modulus and on the angle.
  constexpr int n = 300;
  for (const double size : {1E-3, 1E3}) {
    TestAnalyser t(n + 1);
    double log_modulus = 0;
    double angle = 0;
    for (int i = 1; i <= n; ++i) {
      const double theta = 0.01 * (i % 7) - 0.02;
      const double modulus = size * (1 + 0.001 * (i % 5));
      t.a.work_real(i, i) = Real(modulus * std::cos(theta));
      t.a.work_imag(i, i) = Real(modulus * std::sin(theta));
      log_modulus += std::log(std::abs(Dcomplex(t.a.work_real(i, i), t.a.work_imag(i, i))));
      angle += std::arg(Dcomplex(t.a.work_real(i, i), t.a.work_imag(i, i)));
    }
    const ScaledComplex det = complex_determinant(t.a, n);
    const Dcomplex mantissa(det.mantissa.re, det.mantissa.im);
    ASSERT_NE(std::abs(mantissa), 0) << size;
    EXPECT_NEAR(std::log(std::abs(mantissa)) + det.exponent * std::numbers::ln2, log_modulus,
                std::abs(log_modulus) * 1E-6)
        << size;
    EXPECT_NEAR(std::remainder(std::arg(mantissa) - angle, 2 * std::numbers::pi), 0, 1E-5) << size;
  }
}

// Each factor and partial product of the diagonal is scaled by the power of
// two that brings its larger part into [0.5, 1); a smaller part that falls
// below the normal range rounds then, once, as std::ldexp rounds it. The
// reference takes the product of a diagonal of two as the determinant does,
// with the library's frexp and ldexp.
TEST(ComplexDeterminant, DiagonalScalingRoundsAsTheLibrary) {
  using C = std::complex<float>;
  const auto normalised = [](C x, int& exponent) {
    int e = 0;
    std::frexp(std::max(std::fabs(x.real()), std::fabs(x.imag())), &e);
    exponent += e;
    return C(std::ldexp(x.real(), -e), std::ldexp(x.imag(), -e));
  };
  const auto times = [](C x, C y) {
    return C(stored(double(x.real()) * y.real() - double(x.imag()) * y.imag()),
             stored(double(x.real()) * y.imag() + double(x.imag()) * y.real()));
  };
  // The first pivot's modulus squared must stay normal: it divides.
  const C cases[][2] = {
      {{1, 1E-38f}, {1, 0}},                 // half of 1E-38 is subnormal
      {{1, 3E-39f}, {3E38f, 1E-45f}},        // beside the largest float
      {{0.75f, -1.5E-38f}, {1E-39f, 0}},     // a subnormal factor
      {{-3, 1E-40f}, {-0.0f, 5E-40f}},       // a negative zero
      {{2E-19f, 7E-20f}, {6E-39f, 1E-44f}},  // a small pivot, a subnormal pair
      {{0.5f, 0.25f}, {0.9f, 1E-30f}},
  };
  for (const auto& c : cases) {
    TestAnalyser t(3);
    for (int i = 1; i <= 2; ++i) {
      t.a.work_real(i, i) = c[i - 1].real();
      t.a.work_imag(i, i) = c[i - 1].imag();
    }
    const ScaledComplex det = complex_determinant(t.a, 2);
    int exponent = 0;
    const C x = normalised(c[0], exponent);
    const C y = normalised(c[1], exponent);
    const C pair = normalised(times(x, y), exponent);
    const C one(1, 0);
    const C product =
        normalised(C(stored(double(one.real()) * pair.real() - double(one.imag()) * pair.imag()),
                     stored(double(pair.real()) * one.imag() + double(one.real()) * pair.imag())),
                   exponent);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(det.mantissa.re),
              std::bit_cast<std::uint32_t>(product.real()))
        << c[0] << c[1];
    EXPECT_EQ(std::bit_cast<std::uint32_t>(det.mantissa.im),
              std::bit_cast<std::uint32_t>(product.imag()))
        << c[0] << c[1];
    EXPECT_EQ(det.exponent, exponent) << c[0] << c[1];
  }
}

TEST(ToPolar, EveryQuadrantAndAxis) {
  struct Case {
    Real x, y, magnitude, angle;
  };
  const Case cases[] = {
      {0, 0, 0, -90},
      {0, 2, 2, 90},
      {0, -3, 3, -90},
      {-2, 0, 2, 180},
      {2, 0, 2, 0},
      {3, 4, 5, 53.130102f},
      {-3, 4, 5, 126.869898f},
      {-3, -4, 5, -126.869898f},
      {3, -4, 5, -53.130102f},
      {1E30f, 1E30f, 1.41421356E30f, 45},  // squaring the parts would overflow
  };
  for (const Case& c : cases) {
    const Polar p = to_polar(c.x, c.y, 3.1415927f);
    EXPECT_FLOAT_EQ(p.magnitude, c.magnitude) << c.x << "," << c.y;
    EXPECT_NEAR(p.angle, c.angle, 1E-4) << c.x << "," << c.y;
  }
}

TEST(SolveMinor, TwoResistorDividerWithOneRowLeft) {
  TestAnalyser t(2);
  stamp_element(t.a, 'R', {1, 2, 2});
  stamp_element(t.a, 'R', {2, 0, 2});
  save_entry_tables(t.a);
  const Polar out = solve_minor(t.a, 1000, 1, 2);
  EXPECT_FLOAT_EQ(out.magnitude, 0.5f);
  EXPECT_FLOAT_EQ(out.angle, 180);
  const Polar in = solve_minor(t.a, 1000, 1, 1);
  EXPECT_FLOAT_EQ(in.magnitude, 1);
  EXPECT_FLOAT_EQ(in.angle, 0);
}

TEST(SolveMinor, RowNodeZeroRemovesTheLastRow) {
  TestAnalyser t(4);
  stamp_element(t.a, 'R', {1, 2, 1});
  stamp_element(t.a, 'R', {2, 3, 0.5f});
  stamp_element(t.a, 'R', {3, 0, 0.25f});
  save_entry_tables(t.a);
  const Polar last = solve_minor(t.a, 1, 3, 3);
  const Polar zero = solve_minor(t.a, 1, 0, 3);
  EXPECT_EQ(last.magnitude, zero.magnitude);
  EXPECT_EQ(last.angle, zero.angle);
}

TEST(SolveMinor, NodeAboveEveryElementIsAnUnusedNode) {
  // Nodes 1 to 3 stamped, node 4 in none: like an unused node 2 below them
  // (the same resistors renumbered), its empty row or column makes the minor
  // singular, and the minor without both is that of the stamped nodes alone.
  TestAnalyser above(4), below(4);
  for (const auto& [a, b, ohms] : {std::tuple{1, 2, 1.0f}, {2, 3, 0.5f}, {3, 0, 0.25f}}) {
    stamp_element(above.a, 'R', {Real(a), Real(b), ohms});
    auto renumbered = [](int node) { return Real(node < 2 ? node : node + 1); };
    stamp_element(below.a, 'R', {renumbered(a), renumbered(b), ohms});
  }
  save_entry_tables(above.a);
  save_entry_tables(below.a);
  struct Case {
    int r, c;  // in the numbering of `above`; 4 is node 2 of `below`
  };
  const auto below_node = [](int node) { return node == 4 ? 2 : node < 2 ? node : node + 1; };
  for (const Case& k : {Case{1, 4}, Case{4, 1}, Case{4, 4}}) {
    const Polar up = solve_minor(above.a, 1, k.r, k.c);
    const Polar down = solve_minor(below.a, 1, below_node(k.r), below_node(k.c));
    EXPECT_EQ(std::ldexp(up.magnitude, up.exponent), std::ldexp(down.magnitude, down.exponent))
        << k.r << " " << k.c;
    EXPECT_EQ(up.angle, down.angle) << k.r << " " << k.c;
  }
  EXPECT_EQ(solve_minor(above.a, 1, 1, 4).magnitude, 0);
  EXPECT_EQ(above.a.highest_node, 3);
}

// Networks whose minors are sparse: the minors over their bands against the
// same minors built and factorised as dense matrices (saved tables without
// their spans), bit for bit, faults included.
struct SparseCase {
  const char* what;
  int nodes;
  void (*stamp)(Analyser&, std::mt19937&);
};

void rc_ladder(Analyser& a, std::mt19937&) {
  for (int k = 1; k < a.nodes; ++k) {
    stamp_element(a, 'R', {Real(k), Real(k + 1), 1000});
    stamp_element(a, 'C', {Real(k), 0, 0.01f});
  }
  stamp_element(a, 'R', {Real(a.nodes), 0, 10000});
}

// The minor without the input row and the output column has the series
// elements on its diagonal: a real product of 24 imaginary and 25 real pivots.
void rl_ladder(Analyser& a, std::mt19937&) {
  for (int k = 1; k < a.nodes; ++k) {
    stamp_element(a, k % 2 == 1 ? 'R' : 'L', {Real(k), Real(k + 1), k % 2 == 1 ? 10.0f : 1E-3f});
    stamp_element(a, 'C', {Real(k), 0, 0.01f});
  }
  stamp_element(a, 'R', {Real(a.nodes), 0, 50});
}

// Every minor real: its angle is a zero of one sign or the other.
void resistive_mesh(Analyser& a, std::mt19937& random) {
  const int side = 6;
  for (int k = 1; k <= side * side; ++k) {
    const Real ohms = Real(1 + random() % 9) * 100;
    if (k % side != 0) stamp_element(a, 'R', {Real(k), Real(k + 1), ohms});
    if (k + side <= side * side) stamp_element(a, 'R', {Real(k), Real(k + side), ohms * 2});
  }
  stamp_element(a, 'R', {1, 0, 50});
}

// Random elements between random nodes, transconductances that turn the
// pivots' order, a delayed FET and a line.
void random_network(Analyser& a, std::mt19937& random) {
  auto node = [&] { return Real(random() % unsigned(a.nodes + 1)); };
  for (int k = 1; k <= a.nodes; ++k) {
    stamp_element(a, 'R', {Real(k), k == a.nodes ? 0 : Real(k + 1), Real(1 + random() % 50)});
  }
  for (int e = 0; e < 2 * a.nodes; ++e) {
    const char type = "RCLF"[random() % 4];
    if (type == 'F') {
      stamp_element(a, 'F', {node(), node(), node(), Real(random() % 5) * 0.2f, 0});
    } else {
      stamp_element(a, type, {node(), node(), Real(1 + random() % 20) * 0.05f});
    }
  }
  stamp_element(a, 'F', {3, 0, 7, 0.05f, 0.2f});
  a.line_table.assign(1, LineRow{2, 9, 50, 3, 1, 0.1f});
}

// Resistors and transconductances between near nodes alone: real minors
// of a narrow band whose pivots exchange rows, so that zeros of both signs
// meet in the elimination.
void resistive_chain(Analyser& a, std::mt19937& random) {
  auto near = [&](int k) { return Real(std::clamp(k + int(random() % 5) - 2, 0, a.nodes)); };
  for (int k = 1; k <= a.nodes; ++k) {
    stamp_element(a, 'R', {Real(k), k == a.nodes ? 0 : Real(k + 1), Real(1 + random() % 50)});
    if (random() % 2 == 0) {
      stamp_element(a, 'F', {near(k), near(k), near(k), Real(1 + random() % 5) * 0.5f, 0});
    }
  }
}

void rc_mesh_case(Analyser& a, std::mt19937&) { rc_mesh(a); }

TEST(SolveMinor, SparseMinorsAreTheDenseOnes) {
  const SparseCase cases[] = {
      {"RC ladder", 60, rc_ladder},
      {"RL ladder", 51, rl_ladder},
      {"resistive mesh", 36, resistive_mesh},
      {"RC mesh", 64, rc_mesh_case},
      {"RC mesh", 144, rc_mesh_case},
      {"random network", 40, random_network},
      {"resistive chain", 12, resistive_chain},
      {"resistive chain", 30, resistive_chain},
      {"resistive chain", 100, resistive_chain},
  };
  std::mt19937 random(3);
  for (const SparseCase& c : cases) {
    TestAnalyser t(c.nodes, 1);
    c.stamp(t.a, random);
    save_entry_tables(t.a);
    const int n = c.nodes;
    const std::tuple<int, int> minors[] = {{1, n}, {1, 1}, {n, n}, {5, 9}, {n, 2}, {0, 0}};
    // The last frequencies put the pivots' squares beyond the 32-bit range.
    const Real frequencies[] = {1000, -1000, 1, 3E6f, 1E20f, 1E30f};
    std::vector<std::string> results[2];
    for (const bool sparse : {true, false}) {
      if (!sparse) t.a.entry_spans.clear();
      for (const Real f : frequencies) {
        for (const auto& minor : minors) {
          const int r = std::get<0>(minor), column = std::get<1>(minor);
          Polar p;
          const std::optional<Fault> fault =
              fault_of([&] { p = solve_minor(t.a, stored(2 * double(t.a.pi) * f), r, column); });
          results[sparse].push_back(std::to_string(std::bit_cast<std::uint32_t>(p.magnitude)) +
                                    " " + std::to_string(std::bit_cast<std::uint32_t>(p.angle)) +
                                    " " + std::to_string(p.exponent) + " " +
                                    std::to_string(fault ? int(*fault) : -1));
        }
      }
    }
    EXPECT_EQ(results[1], results[0]) << c.what;
  }
}

TEST(SolveMinor, InductorAtZeroFrequencyStops) {
  TestAnalyser t(2);
  stamp_element(t.a, 'R', {1, 2, 1});
  stamp_element(t.a, 'L', {2, 0, 1});
  save_entry_tables(t.a);
  EXPECT_EQ(fault_of([&] { solve_minor(t.a, 0, 1, 2); }), Fault::overflow);
}

TEST(StampLine, EqualNodesAddNothingAndDoNotRaiseTheHighestNode) {
  TestAnalyser t(3, 1);
  stamp_element(t.a, 'R', {1, 0, 1});
  save_entry_tables(t.a);
  t.a.line_table[0] = {3, 3, 50, 1, 1, 0};
  solve_minor(t.a, 1E6f, 1, 1);
  EXPECT_EQ(t.a.highest_node, 1);
  for (const Real cell : t.a.freqdep_real.cells) EXPECT_EQ(cell, 0);
}

TEST(StampLine, ZeroLengthTiesItsNodesWithALargeSusceptance) {
  TestAnalyser t(2, 1);
  t.a.line_table[0] = {1, 2, 50, 0, 1, 0};
  stamp_line(t.a, t.a.line_table[0], 1E6f);
  // S = -1E-7 stands in for sin 0: P = S / (S² ZO) = 1 / (S ZO).
  const Real p = stored(divide(-1E-7f, double(-1E-7f) * -1E-7f * 50));
  EXPECT_EQ(t.a.freqdep_negimag(1, 1), p);
  EXPECT_EQ(t.a.freqdep_negimag(1, 2), -p);
  EXPECT_EQ(t.a.freqdep_real(1, 1), 0);
  EXPECT_EQ(t.a.highest_node, 2);
}

TEST(StampLine, ShortedQuarterWaveStubIsNearlyOpen) {
  TestAnalyser t(1, 1);
  t.a.line_table[0] = {1, 0, 50, 0.25f, 1, 0};
  const Real w = stored(2 * double(t.a.pi) * 3E8);
  stamp_line(t.a, t.a.line_table[0], w);
  EXPECT_NEAR(t.a.freqdep_negimag(1, 1), 0, 1E-8);
  EXPECT_EQ(t.a.freqdep_real(1, 1), 0);
}

TEST(StampDelayedFet, TransconductanceTurnedByTheDelay) {
  TestAnalyser t(2);
  t.a.delayed_fet = {1, 0, 2, 2, 100};  // 100 us
  const Real w = 2500;                  // x = 0.25 rad
  stamp_delayed_fet(t.a, w);
  EXPECT_FLOAT_EQ(t.a.freqdep_real(2, 1), 2 * std::cos(0.25f));
  EXPECT_FLOAT_EQ(t.a.freqdep_negimag(2, 1), 2 * std::sin(0.25f));
  EXPECT_EQ(t.a.highest_node, 2);

  TestAnalyser empty(2);
  stamp_delayed_fet(empty.a, w);
  for (const Real cell : empty.a.freqdep_real.cells) EXPECT_EQ(cell, 0);
  EXPECT_EQ(empty.a.highest_node, 0);
}

}  // namespace
