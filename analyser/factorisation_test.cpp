#include "analyser/factorisation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// A matrix of order n in tables of stride n + 1, row and column 0 unused, as
// the analyser holds it.
struct Tables {
  int n;
  std::vector<Real> re, im;
  explicit Tables(int n)
      : n(n), re(std::size_t(n + 1) * (n + 1)), im(std::size_t(n + 1) * (n + 1)) {}
  SplitMatrix matrix() { return {re.data(), im.data(), n + 1}; }
  Real& r(int i, int j) { return re[std::size_t(i) * (n + 1) + j]; }
  Real& i(int i, int j) { return im[std::size_t(i) * (n + 1) + j]; }
};

// What a factorisation ended with: regular, singular or the fault it
// stopped on, and the tables.
struct Outcome {
  std::optional<bool> regular;
  std::optional<Fault> fault;
  Tables tables;
};

Outcome run(Tables tables, Elimination how) {
  Outcome outcome{std::nullopt, std::nullopt, tables};
  try {
    outcome.regular = factorise(outcome.tables.matrix(), tables.n, how);
  } catch (const ErrorStop& stop) {
    outcome.fault = stop.fault;
  }
  return outcome;
}

enum class Kind { dense, sparse, ties, signed_zeros, near_overflow, tiny_pivots };

// Random entries of each kind: sparse matrices exchange rows often and
// cancel to exact zeros; small integers tie in the pivot search; values near
// the 32-bit limit overflow in the updates; a column of tiny values has a
// pivot whose square is zero in 32 bits.
Tables random_matrix(int n, Kind kind, std::mt19937& random) {
  std::uniform_real_distribution<float> value(-2, 2);
  std::uniform_int_distribution<int> small(-2, 2);
  auto coin = [&](int in) { return random() % in == 0; };
  Tables t(n);
  const int special_column = 1 + int(random() % unsigned(n));
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      Real x = value(random);
      Real y = value(random);
      switch (kind) {
        case Kind::dense: break;
        case Kind::sparse:
          if (!coin(4)) x = y = 0;
          break;
        case Kind::ties:
          x = Real(small(random));
          y = coin(2) ? 0 : Real(small(random));
          break;
        case Kind::signed_zeros:
          if (!coin(3)) x = coin(2) ? 0.0f : -0.0f;
          if (!coin(3)) y = coin(2) ? 0.0f : -0.0f;
          if (coin(2)) x = Real(small(random)), y = coin(2) ? -0.0f : Real(small(random));
          break;
        case Kind::near_overflow:
          if (coin(2 * n)) x *= 1E38f;
          if (coin(n)) y *= 1E19f;
          break;
        case Kind::tiny_pivots:
          if (j == special_column) x *= 1E-24f, y *= 1E-24f;
          break;
      }
      t.r(i, j) = x;
      t.i(i, j) = y;
    }
  }
  return t;
}

void expect_same(const Outcome& plain, const Outcome& other, const std::string& what) {
  ASSERT_EQ(plain.fault, other.fault) << what;
  ASSERT_EQ(plain.regular, other.regular) << what;
  // A singular run ends early, at a step that depends on the order of work.
  if (plain.regular != true) return;
  for (std::size_t c = 0; c < plain.tables.re.size(); ++c) {
    ASSERT_EQ(std::bit_cast<std::uint32_t>(plain.tables.re[c]),
              std::bit_cast<std::uint32_t>(other.tables.re[c]))
        << what << " real cell " << c;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(plain.tables.im[c]),
              std::bit_cast<std::uint32_t>(other.tables.im[c]))
        << what << " imaginary cell " << c;
  }
}

void expect_every_path_alike(const Tables& t, const std::string& what) {
  const Outcome plain = run(t, Elimination::plain);
  expect_same(plain, run(t, Elimination::blocked), what + " blocked");
  if (available(Elimination::avx2)) expect_same(plain, run(t, Elimination::avx2), what + " AVX2");
  if (available(Elimination::avx512)) {
    expect_same(plain, run(t, Elimination::avx512), what + " AVX-512");
  }
}

// Orders around the panel width (24) and the kernel's chunks of terms (256)
// and columns (128), and a spread up to 300.
std::vector<int> orders() {
  std::vector<int> list;
  for (int n = 1; n <= 40; ++n) list.push_back(n);
  for (const int n : {47, 48, 49, 97, 130, 300}) list.push_back(n);
  return list;
}

TEST(Factorisation, EveryPathKeepsThePlainBitsAndStops) {
  std::mt19937 random(2024);
  const Kind kinds[] = {Kind::dense,        Kind::sparse,        Kind::ties,
                        Kind::signed_zeros, Kind::near_overflow, Kind::tiny_pivots};
  for (const int n : orders()) {
    for (const Kind kind : kinds) {
      // The large orders take one matrix of the kinds that exercise most:
      // the largest only the one with exchanges and signed zeros throughout.
      if (n > 40 && kind != Kind::sparse && kind != Kind::signed_zeros && kind != Kind::ties) {
        continue;
      }
      if (n > 100 && kind != Kind::signed_zeros) continue;
      expect_every_path_alike(
          random_matrix(n, kind, random),
          "order " + std::to_string(n) + " kind " + std::to_string(static_cast<int>(kind)));
    }
  }
}

TEST(Factorisation, ZeroColumnAtEveryPosition) {
  std::mt19937 random(7);
  for (const int n : {5, 30, 50}) {
    for (int zero = 1; zero <= n; ++zero) {
      Tables t = random_matrix(n, zero % 2 == 0 ? Kind::sparse : Kind::dense, random);
      for (int i = 1; i <= n; ++i) t.r(i, zero) = t.i(i, zero) = 0;
      expect_every_path_alike(
          t, "order " + std::to_string(n) + " zero column " + std::to_string(zero));
      const Outcome plain = run(t, Elimination::plain);
      EXPECT_TRUE(plain.fault || plain.regular == false || zero == n) << n << " " << zero;
    }
  }
}

TEST(Factorisation, FaultsStopAsThePlainPathStops) {
  struct Case {
    const char* what;
    Real re11, re12, re21, re22;
    Fault fault;
  };
  // 2 × 2 corners of an identity of order 40, so that the blocked path
  // meets them in its first panel and the tail of the matrix still follows.
  const Case cases[] = {
      {"update beyond the range", 1, 3E38f, 0.9f, -3E38f, Fault::overflow},
      {"pivot modulus beyond the range", 3E38f, 0, 3E38f, 0, Fault::overflow},
      {"pivot square zero in 32 bits", 1E-30f, 0, 1E-31f, 0, Fault::division_by_zero},
      {"pivot square beyond the range", 2E19f, 1, 1, 1, Fault::overflow},
  };
  for (const Case& c : cases) {
    for (const int corner : {1, 30, 33}) {
      Tables t(40);
      for (int i = 1; i <= 40; ++i) t.r(i, i) = 1;
      t.r(corner, corner) = c.re11;
      t.r(corner, corner + 1) = c.re12;
      t.r(corner + 1, corner) = c.re21;
      t.r(corner + 1, corner + 1) = c.re22;
      EXPECT_EQ(run(t, Elimination::plain).fault, c.fault) << c.what << " at " << corner;
      expect_every_path_alike(t, std::string(c.what) + " at " + std::to_string(corner));
    }
  }
}

TEST(Factorisation, EarlierOverflowBeyondThePanelWinsOverALaterDivision) {
  // Row 2 of the upper factor overflows in its last column, which the
  // blocked path reaches only after the panel; step 3 of the same panel
  // divides by a pivot whose square is zero in 32 bits.
  Tables t(40);
  for (int i = 1; i <= 40; ++i) t.r(i, i) = 1;
  t.r(1, 40) = 3E38f;
  t.r(2, 1) = 0.9f;
  t.r(2, 40) = -3E38f;
  t.r(3, 3) = 1E-30f;
  t.r(4, 3) = 1E-31f;
  EXPECT_EQ(run(t, Elimination::plain).fault, Fault::overflow);
  expect_every_path_alike(t, "overflow before the division");
  t.r(2, 40) = 0;
  EXPECT_EQ(run(t, Elimination::plain).fault, Fault::division_by_zero);
  expect_every_path_alike(t, "the division alone");
}

// --- the sparse path ------------------------------------------------------

// Per row, the first and last column other than zero.
std::vector<RowSpan> spans_of(Tables& t) {
  std::vector<RowSpan> rows(std::size_t(t.n) + 1);
  for (int i = 1; i <= t.n; ++i) {
    for (int j = 1; j <= t.n; ++j) {
      if (t.r(i, j) == 0 && t.i(i, j) == 0) continue;
      if (rows[i].first > rows[i].last) rows[i].first = j;
      rows[i].last = j;
    }
  }
  return rows;
}

// Entries beyond `lower` diagonals below and `upper` above set to zero, of
// the sign the kind gives its zeros.
Tables banded(Tables t, int lower, int upper, std::mt19937& random) {
  for (int i = 1; i <= t.n; ++i) {
    for (int j = 1; j <= t.n; ++j) {
      if (j >= i - lower && j <= i + upper) continue;
      t.r(i, j) = random() % 2 == 0 ? 0.0f : -0.0f;
      t.i(i, j) = random() % 2 == 0 ? 0.0f : -0.0f;
    }
  }
  return t;
}

bool same_bits_or_both_zero(Real x, Real y) {
  return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y) || (x == 0 && y == 0);
}

// The sparse path over the matrix's own spans against a dense one: the
// same fault, and when regular the same factors but for the sign of a zero
// (and that too inside the spans when it says so), with every entry other
// than zero inside the spans it leaves.
void expect_sparse_alike(const Tables& t, const Outcome& dense, const std::string& what) {
  Outcome sparse{std::nullopt, std::nullopt, t};
  std::vector<RowSpan> rows = spans_of(sparse.tables);
  bool signs_kept = false;
  try {
    const SparseFactors factors = factorise_sparse(sparse.tables.matrix(), t.n, rows);
    sparse.regular = factors.regular;
    signs_kept = factors.zero_signs_kept;
  } catch (const ErrorStop& stop) {
    sparse.fault = stop.fault;
  }
  ASSERT_EQ(dense.fault, sparse.fault) << what;
  ASSERT_EQ(dense.regular, sparse.regular) << what;
  Tables& s = sparse.tables;
  for (int i = 1; i <= t.n; ++i) {
    for (int j = 1; j <= t.n; ++j) {
      const bool inside = j >= rows[i].first && j <= rows[i].last;
      ASSERT_TRUE(inside || (s.r(i, j) == 0 && s.i(i, j) == 0))
          << what << " entry " << i << ", " << j << " outside its row's span";
    }
  }
  if (dense.regular != true) return;
  for (int i = 1; i <= t.n; ++i) {
    for (int j = 1; j <= t.n; ++j) {
      const std::string cell = what + " entry " + std::to_string(i) + ", " + std::to_string(j);
      const bool exact = signs_kept && j >= rows[i].first && j <= rows[i].last;
      const std::size_t c = std::size_t(i) * (t.n + 1) + j;
      for (const auto& [d, e] :
           {std::pair{dense.tables.re[c], s.re[c]}, std::pair{dense.tables.im[c], s.im[c]}}) {
        if (exact) {
          ASSERT_EQ(std::bit_cast<std::uint32_t>(d), std::bit_cast<std::uint32_t>(e)) << cell;
        } else {
          ASSERT_TRUE(same_bits_or_both_zero(d, e)) << cell;
        }
      }
    }
  }
}

// The plain path is the reference; beyond a few hundred it takes too long,
// and the fastest path, which keeps its bits, stands in for it.
Outcome dense_reference(const Tables& t) {
  return run(t, t.n <= 300 ? Elimination::plain : fastest_elimination());
}

TEST(SparseFactorisation, BandsOfEveryWidthKeepThePlainBitsAndStops) {
  std::mt19937 random(99);
  const Kind kinds[] = {Kind::dense,        Kind::sparse,        Kind::ties,
                        Kind::signed_zeros, Kind::near_overflow, Kind::tiny_pivots};
  struct Band {
    int lower, upper;
  };
  // Tridiagonal, the one-sided bands of a minor without a row and another
  // column, wider bands, and all of it.
  const Band bands[] = {{1, 1}, {0, 2}, {2, 0}, {3, 5}, {8, 2}, {1000, 1000}};
  std::vector<int> sizes;
  for (int n = 1; n <= 30; ++n) sizes.push_back(n);
  for (const int n : {61, 200}) sizes.push_back(n);
  for (const int n : sizes) {
    for (const Kind kind : kinds) {
      for (const Band band : bands) {
        if (n > 30 && (kind == Kind::dense || kind == Kind::tiny_pivots)) continue;
        const Tables t = banded(random_matrix(n, kind, random), band.lower, band.upper, random);
        expect_sparse_alike(t, dense_reference(t),
                            "order " + std::to_string(n) + " kind " +
                                std::to_string(static_cast<int>(kind)) + " band " +
                                std::to_string(band.lower) + "/" + std::to_string(band.upper));
      }
    }
  }
}

// The band kernel takes a row's columns eight at a time and the rest under
// a mask: rows of every length up to beyond four vectors, so that each
// remainder 0..15 of either width ends a row, with zeros of both signs, sums
// that round to a negative zero and values near the limit that stop.
TEST(SparseFactorisation, RowsOfEveryRemainderKeepThePlainBitsAndStops) {
  std::mt19937 random(2024);
  const Kind kinds[] = {Kind::dense, Kind::sparse, Kind::ties, Kind::signed_zeros,
                        Kind::near_overflow};
  for (int upper = 0; upper <= 35; ++upper) {
    for (const int lower : {1, 5, 18}) {
      for (const Kind kind : kinds) {
        const int n = 45;
        const Tables t = banded(random_matrix(n, kind, random), lower, upper, random);
        expect_sparse_alike(t, run(t, Elimination::plain),
                            "band " + std::to_string(lower) + "/" + std::to_string(upper) +
                                " kind " + std::to_string(static_cast<int>(kind)));
      }
    }
  }
}

// Entry (3, j) is +0 and takes term 1 with a product below the smallest
// 32-bit value, in one part only, so that it rounds to -0; term 2 has a zero
// factor, which the plain path applies and which turns the -0 into +0. The
// sparse path skips it and must say that the zeros' signs were not kept,
// wherever j falls in the band kernel's vectors or its masked remainder.
TEST(SparseFactorisation, ASumRoundedToANegativeZeroIsNoticed) {
  const int n = 41;
  for (const bool imaginary : {false, true}) {
    for (int j = 4; j < n; ++j) {
      Tables t(n);
      for (int i = 1; i <= n; ++i) t.r(i, i) = 1;
      (imaginary ? t.i(3, 1) : t.r(3, 1)) = 1E-23f;
      t.r(1, j) = 1E-23f;
      t.r(2, j) = imaginary ? -0.5f : 0.5f;
      expect_sparse_alike(
          t, run(t, Elimination::plain),
          std::string(imaginary ? "imaginary" : "real") + " part at column " + std::to_string(j));
    }
  }
}

// A small diagonal beside a larger entry below it: every step exchanges
// rows, and the row that moves up carries its band further right.
TEST(SparseFactorisation, ExchangesWidenTheBand) {
  std::mt19937 random(5);
  for (const int n : {5, 40, 1000}) {
    Tables t(n);
    for (int i = 1; i <= n; ++i) {
      t.r(i, i) = 0.01f * Real(1 + random() % 7);
      t.i(i, i) = -0.002f;
      if (i > 1) t.r(i, i - 1) = Real(1 + random() % 5), t.i(i, i - 1) = 0.5f;
      if (i < n) t.r(i, i + 1) = -0.25f;
    }
    const Outcome dense = dense_reference(t);
    ASSERT_EQ(dense.regular, true);
    expect_sparse_alike(t, dense, "order " + std::to_string(n));
  }
}

TEST(SparseFactorisation, ZeroColumnInTheBand) {
  std::mt19937 random(17);
  for (const int n : {6, 30}) {
    for (int zero = 1; zero <= n; ++zero) {
      Tables t = banded(random_matrix(n, Kind::sparse, random), 2, 3, random);
      for (int i = 1; i <= n; ++i) t.r(i, zero) = t.i(i, zero) = 0;
      expect_sparse_alike(t, run(t, Elimination::plain),
                          "order " + std::to_string(n) + " zero column " + std::to_string(zero));
    }
  }
}

TEST(SparseFactorisation, FaultsStopAsThePlainPathStops) {
  struct Case {
    const char* what;
    Real re11, re12, re21, re22;
  };
  // 2 × 2 corners apart from the rest of a tridiagonal matrix, the fourth a
  // division of zero by a pivot whose square is zero, with nothing below it
  // in the band.
  const Case cases[] = {
      {"update beyond the range", 1, 3E38f, 0.9f, -3E38f},
      {"pivot modulus beyond the range", 3E38f, 0, 3E38f, 0},
      {"pivot square zero in 32 bits", 1E-30f, 0, 1E-31f, 0},
      {"pivot square zero, nothing below", 1E-30f, 0, 0, 1},
      {"pivot square beyond the range", 2E19f, 1, 1, 1},
  };
  for (const Case& c : cases) {
    for (const int corner : {1, 30, 38}) {
      Tables t(40);
      for (int i = 1; i <= 40; ++i) {
        t.r(i, i) = 4;
        if (i < 40 && i != corner && i + 1 != corner) t.r(i, i + 1) = t.r(i + 1, i) = 0.5f;
      }
      t.r(corner, corner) = c.re11;
      t.r(corner, corner + 1) = c.re12;
      t.r(corner + 1, corner) = c.re21;
      t.r(corner + 1, corner + 1) = c.re22;
      const Outcome plain = run(t, Elimination::plain);
      EXPECT_TRUE(plain.fault) << c.what << " at " << corner;
      expect_sparse_alike(t, plain, std::string(c.what) + " at " + std::to_string(corner));
    }
  }
}

// Row c + 1 of the upper factor overflows in column c + 2, and no row below
// takes it (column c + 1 is zero below the diagonal): only the check of the
// finished row stops the run.
TEST(SparseFactorisation, AnUpperRowBeyondTheRangeStopsThoughNothingTakesIt) {
  for (const int corner : {1, 20, 37}) {
    Tables t(40);
    for (int i = 1; i <= 40; ++i) t.r(i, i) = 4;
    t.r(corner, corner) = 1;
    t.r(corner, corner + 2) = 3E38f;
    t.r(corner + 1, corner) = 1;
    t.r(corner + 1, corner + 1) = 1;
    t.r(corner + 1, corner + 2) = -3E38f;
    const Outcome plain = run(t, Elimination::plain);
    EXPECT_EQ(plain.fault, Fault::overflow) << corner;
    expect_sparse_alike(t, plain, "corner " + std::to_string(corner));
  }
}

}  // namespace
