#include "analyser/factorisation.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

template <typename T>
T& re(SplitMatrixOf<T> m, int i, int j) {
  return m.re[m.at(i, j)];
}
template <typename T>
T& im(SplitMatrixOf<T> m, int i, int j) {
  return m.im[m.at(i, j)];
}

// |Re| + |Im| as the pivot search compares it.
template <typename T>
double modulus_sum(T x, T y) {
  return std::fabs(double(x)) + std::fabs(double(y));
}

// The pivot's |Re|^2 + |Im|^2 and the two numerators of entry i's quotient.
template <typename T>
double squared_modulus(T x, T y) {
  return double(x) * x + double(y) * y;
}
template <typename T>
double quotient_re(T x, T y, T p_re, T p_im) {
  return double(x) * p_re + double(y) * p_im;
}
template <typename T>
double quotient_im(T x, T y, T p_re, T p_im) {
  return double(p_re) * y - double(x) * p_im;
}

// Exchanging two rows would turn the determinant's sign; negating the row
// that moves down keeps it.
void exchange_rows(SplitMatrix m, int k, int p, int n) {
  for (int j = 1; j <= n; ++j) {
    const Real t_re = -re(m, k, j);
    const Real t_im = -im(m, k, j);
    re(m, k, j) = re(m, p, j);
    im(m, k, j) = im(m, p, j);
    re(m, p, j) = t_re;
    im(m, p, j) = t_im;
  }
}

// --- plain: a left-looking step at a time --------------------------------

// Row p of the largest |Re| + |Im| in column k, rows k to n; ties keep the
// earlier row. -1 when the whole column is zero.
int pivot_row(SplitMatrix m, int k, int n) {
  Real best = stored(modulus_sum(re(m, k, k), im(m, k, k)));
  int p = k;
  for (int i = k; i <= n; ++i) {
    const Real modulus = stored(modulus_sum(re(m, i, k), im(m, i, k)));
    if (modulus > best) {
      best = modulus;
      p = i;
    }
  }
  return best == 0 ? -1 : p;
}

void divide_by_pivot(SplitMatrix m, int k, int n) {
  const Real p_re = re(m, k, k);
  const Real p_im = im(m, k, k);
  const Real d = stored(squared_modulus(p_re, p_im));
  for (int i = k + 1; i <= n; ++i) {
    const Real x = re(m, i, k);
    const Real y = im(m, i, k);
    re(m, i, k) = stored(divide(quotient_re(x, y, p_re, p_im), d));
    im(m, i, k) = stored(divide(quotient_im(x, y, p_re, p_im), d));
  }
}

// A partial sum of the factorisation, rounded to 32 bits as `stored` rounds
// it. An infinite or undefined partial sum stays so through the remaining
// subtractions and products, so checking each entry's finished sum with
// `stored` stops exactly the runs that a check of every term would stop.
Real partial(double value) { return static_cast<Real>(value); }

// Row k of the upper factor: a[k][j] -= a[k][i] × a[i][j] for i below k.
void update_row(SplitMatrix m, int k, int n) {
  for (int j = k + 1; j <= n; ++j) {
    Real x = re(m, k, j);
    Real y = im(m, k, j);
    for (int i = 1; i < k; ++i) {
      const double l_re = re(m, k, i);
      const double l_im = im(m, k, i);
      x = partial(x - l_re * re(m, i, j) + l_im * im(m, i, j));
      y = partial(y - l_im * re(m, i, j) - l_re * im(m, i, j));
    }
    re(m, k, j) = stored(x);
    im(m, k, j) = stored(y);
  }
}

// Column k, rows k to n: a[i][k] -= a[i][j] × a[j][k] for j below k.
void update_column(SplitMatrix m, int k, int n) {
  for (int i = k; i <= n; ++i) {
    Real x = re(m, i, k);
    Real y = im(m, i, k);
    for (int j = 1; j < k; ++j) {
      const double l_re = re(m, i, j);
      const double l_im = im(m, i, j);
      x = partial(x - l_re * re(m, j, k) + l_im * im(m, j, k));
      y = partial(y - l_im * re(m, j, k) - l_re * im(m, j, k));
    }
    re(m, i, k) = stored(x);
    im(m, i, k) = stored(y);
  }
}

// Left-looking Doolittle LU: when column k is reached, its entries from row
// k down are complete.
bool factorise_plain(SplitMatrix m, int n) {
  for (int k = 1; k < n;) {
    const int p = pivot_row(m, k, n);
    if (p < 0) return false;
    if (p != k) exchange_rows(m, k, p, n);
    divide_by_pivot(m, k, n);
    if (k > 1) update_row(m, k, n);
    ++k;
    update_column(m, k, n);
  }
  return true;
}

// --- blocked: panels of columns --------------------------------------------

// Loops over contiguous values of a row or a gathered column, each
// reporting whether every value it formed can be stored.
bool finite_part(Real x) { return std::fabs(x) <= std::numeric_limits<Real>::max(); }

[[gnu::always_inline]] inline bool all_storable_loop(const Real* __restrict x,
                                                     const Real* __restrict y, int count) {
  int unstorable = 0;
  for (int i = 0; i < count; ++i) {
    unstorable |= !finite_part(x[i]);
    unstorable |= !finite_part(y[i]);
  }
  return unstorable == 0;
}
VECTOR_CLONES(bool, all_storable, (const Real* x, const Real* y, int count), (x, y, count))

[[gnu::always_inline]] inline bool moduli_loop(const Real* __restrict x, const Real* __restrict y,
                                               Real* __restrict sums, int count) {
  int unstorable = 0;
  for (int i = 0; i < count; ++i) {
    sums[i] = static_cast<Real>(modulus_sum(x[i], y[i]));
    unstorable |= !finite_part(sums[i]);
  }
  return unstorable == 0;
}
VECTOR_CLONES(bool, moduli, (const Real* x, const Real* y, Real* sums, int count),
              (x, y, sums, count))

[[gnu::always_inline]] inline bool divide_all_loop(Real* __restrict x, Real* __restrict y,
                                                   int count, Real p_re, Real p_im, Real d) {
  int unstorable = 0;
  for (int i = 0; i < count; ++i) {
    const Real q_re = static_cast<Real>(quotient_re(x[i], y[i], p_re, p_im) / d);
    const Real q_im = static_cast<Real>(quotient_im(x[i], y[i], p_re, p_im) / d);
    x[i] = q_re;
    y[i] = q_im;
    unstorable |= !finite_part(q_re);
    unstorable |= !finite_part(q_im);
  }
  return unstorable == 0;
}
VECTOR_CLONES(bool, divide_all, (Real * x, Real* y, int count, Real p_re, Real p_im, Real d),
              (x, y, count, p_re, p_im, d))

// Where the plain path checks a value: in step k, the pivot search, the
// pivot's squared modulus, the quotients, row k of the upper factor, then
// column k + 1.
enum Check { pivot_search, pivot_square, quotients, upper_row, next_column };

// The first fault in the plain path's order among those met so far. The
// blocked path reaches some checks later than the plain one; it carries on
// past a fault (the values after it are never used) and stops once every
// earlier check has been made.
struct FirstFault {
  long position = LONG_MAX;
  Fault fault = Fault::overflow;

  void note(int step, Check check, Fault f) {
    const long at = long(step) * 8 + check;
    if (at < position) {
      position = at;
      fault = f;
    }
  }
  // Entries `first` to `end` - 1 of row i, as the plain path checks them
  // once they are complete.
  void check_row(SplitMatrix m, int step, Check check, int i, int first, int end) {
    if (end <= first) return;
    if (!all_storable(&re(m, i, first), &im(m, i, first), end - first)) {
      note(step, check, Fault::overflow);
    }
  }
  void stop_if_any() const {
    if (position != LONG_MAX) error_stop(fault);
  }
};

constexpr int panel_width = 24;

struct Blocked {
  SplitMatrix m;
  int n;
  void (*apply)(SplitMatrix, TermBlock);
  FirstFault faults;
  // The panel's columns of rows k0 to n as they stood before any term
  // reached them, kept in step with the exchanges.
  std::vector<Real> raw_re, raw_im;
  int k0 = 0, k1 = 0;

  Real& raw(std::vector<Real>& table, int i, int j) {
    return table[std::size_t(i - k0) * panel_width + (j - k0)];
  }

  // Column k from row k down, gathered so that its checks, moduli and
  // quotients run over contiguous values; indexed by row.
  std::vector<Real> column_re, column_im, sums;

  void gather_column(int k) {
    for (int i = k; i <= n; ++i) {
      column_re[i] = re(m, i, k);
      column_im[i] = im(m, i, k);
    }
  }

  int pivot_row(int k) {
    const int count = n + 1 - k;
    if (!moduli(&column_re[k], &column_im[k], &sums[k], count)) {
      faults.note(k, pivot_search, Fault::overflow);
    }
    Real best = sums[k];
    int p = k;
    for (int i = k; i <= n; ++i) {
      if (sums[i] > best) {
        best = sums[i];
        p = i;
      }
    }
    return best == 0 ? -1 : p;
  }

  // The row that moved down took its panel terms before its sign turned;
  // recomputing them from its raw entries gives the plain path's zeros their
  // signs.
  void exchange(int k, int p) {
    exchange_rows(m, k, p, n);
    std::swap(column_re[k], column_re[p]);
    std::swap(column_im[k], column_im[p]);
    column_re[p] = -column_re[p];
    column_im[p] = -column_im[p];
    for (int j = k0; j < k1; ++j) {
      std::swap(raw(raw_re, k, j), raw(raw_re, p, j));
      std::swap(raw(raw_im, k, j), raw(raw_im, p, j));
      raw(raw_re, p, j) = -raw(raw_re, p, j);
      raw(raw_im, p, j) = -raw(raw_im, p, j);
    }
    for (int j = k + 1; j < k1; ++j) {
      re(m, p, j) = raw(raw_re, p, j);
      im(m, p, j) = raw(raw_im, p, j);
    }
    apply(m, {p, p + 1, k + 1, k1, 1, k});
  }

  void divide_by_pivot(int k) {
    const Real p_re = column_re[k];
    const Real p_im = column_im[k];
    const double square = squared_modulus(p_re, p_im);
    if (!storable(square)) faults.note(k, pivot_square, Fault::overflow);
    const Real d = static_cast<Real>(square);
    const double first = quotient_re(column_re[k + 1], column_im[k + 1], p_re, p_im);
    if (const auto fault = division_fault(first, d)) faults.note(k, quotients, *fault);
    if (!divide_all(&column_re[k + 1], &column_im[k + 1], n - k, p_re, p_im, d)) {
      faults.note(k, quotients, Fault::overflow);
    }
    for (int i = k + 1; i <= n; ++i) {
      re(m, i, k) = column_re[i];
      im(m, i, k) = column_im[i];
    }
  }

  // Rows k0 to last - 1 of the upper factor beyond the panel. A row takes
  // the terms of the rows above it, which must be complete first: a band of
  // rows takes those of the rows above the band together, then those inside
  // the band one row after another.
  void finish_rows(int last) {
    constexpr int band = 6;
    for (int first = k0; first < last; first += band) {
      const int end = std::min(first + band, last);
      apply(m, {first, end, k1, n + 1, 1, first});
      for (int k = first + 1; k < end; ++k) apply(m, {k, k + 1, k1, n + 1, first, k});
      for (int k = first; k < end; ++k) {
        faults.check_row(m, k, upper_row, k, k1, n + 1);
      }
    }
  }

  // Columns k0 to k1 - 1 and their rows of the upper factor; false when a
  // pivot column is zero.
  bool panel() {
    for (int i = k0; i <= n; ++i) {
      std::copy(&re(m, i, k0), &re(m, i, k0) + (k1 - k0), &raw(raw_re, i, k0));
      std::copy(&im(m, i, k0), &im(m, i, k0) + (k1 - k0), &raw(raw_im, i, k0));
    }
    apply(m, {k0, n + 1, k0, k1, 1, k0});
    for (int k = k0; k < k1; ++k) {
      gather_column(k);
      const int count = n + 1 - k;
      if (k > 1 && !all_storable(&column_re[k], &column_im[k], count)) {
        faults.note(k - 1, next_column, Fault::overflow);
      }
      if (k == n) break;
      const int p = pivot_row(k);
      if (p < 0) {
        finish_rows(k);
        return false;
      }
      if (p != k) exchange(k, p);
      divide_by_pivot(k);
      faults.check_row(m, k, upper_row, k, k + 1, k1);
      apply(m, {k + 1, n + 1, k + 1, k1, k, k + 1});
    }
    finish_rows(std::min(k1, n));
    return true;
  }

  bool run() {
    raw_re.resize(std::size_t(n) * panel_width);
    raw_im.resize(std::size_t(n) * panel_width);
    for (std::vector<Real>* column : {&column_re, &column_im, &sums}) column->resize(n + 1);
    for (k0 = 1; k0 <= n; k0 += panel_width) {
      k1 = std::min(k0 + panel_width, n + 1);
      const bool regular = panel();
      faults.stop_if_any();
      if (!regular) return false;
    }
    return true;
  }
};

// --- sparse: right-looking over the band -------------------------------------

// The 32-bit path rounds every partial sum and checks every entry as
// `stored` does; the 64-bit one keeps them in double and checks them as
// `stored_double` does.
template <typename T>
T checked(double value);
template <>
Real checked<Real>(double value) {
  return stored(value);
}
template <>
double checked<double>(double value) {
  return stored_double(value);
}

bool negative_zero(Real x) { return std::bit_cast<std::uint32_t>(x) == 0x80000000u; }
bool negative_zero(double x) { return std::bit_cast<std::uint64_t>(x) == 0x8000000000000000u; }

// Term k into rows k + 1 to `end_row` whose factor is not zero, over
// columns k + 1 to `last`: the same roundings as the plain path's for that
// term. Each row it reaches is widened to `last`; returns the last of them
// (0 for none), negated when a sum came to a negative zero.
// One row's entries take the term: the same roundings as the plain path's.
template <typename T>
[[gnu::always_inline]] inline int term_row(T* __restrict x, T* __restrict y,
                                           const T* __restrict u_re, const T* __restrict u_im,
                                           int count, double l_re, double l_im) {
  int negative_zeros = 0;
  for (int j = 0; j < count; ++j) {
    x[j] = static_cast<T>(x[j] - l_re * u_re[j] + l_im * u_im[j]);
    y[j] = static_cast<T>(y[j] - l_im * u_re[j] - l_re * u_im[j]);
    negative_zeros |= int(negative_zero(x[j])) | int(negative_zero(y[j]));
  }
  return negative_zeros;
}

// Two rows at once, each entry as above, the pivot row's values read once.
template <typename T>
[[gnu::always_inline]] inline int term_two_rows(T* __restrict x, T* __restrict y, T* __restrict x2,
                                                T* __restrict y2, const T* __restrict u_re,
                                                const T* __restrict u_im, int count, double l_re,
                                                double l_im, double l2_re, double l2_im) {
  int negative_zeros = 0;
  for (int j = 0; j < count; ++j) {
    const double a = u_re[j];
    const double b = u_im[j];
    x[j] = static_cast<T>(x[j] - l_re * a + l_im * b);
    y[j] = static_cast<T>(y[j] - l_im * a - l_re * b);
    x2[j] = static_cast<T>(x2[j] - l2_re * a + l2_im * b);
    y2[j] = static_cast<T>(y2[j] - l2_im * a - l2_re * b);
    negative_zeros |= int(negative_zero(x[j])) | int(negative_zero(y[j])) |
                      int(negative_zero(x2[j])) | int(negative_zero(y2[j]));
  }
  return negative_zeros;
}

// Term k into rows k + 1 to `end_row` whose factor is not zero, over
// columns k + 1 to `last`, two rows at a time. Each row it reaches is
// widened to `last`; returns the last of them (0 for none), negated when a
// sum came to a negative zero.
template <typename T>
[[gnu::always_inline]] inline int term_rows(SplitMatrixOf<T> m, RowSpan* rows, int k, int end_row,
                                            int last) {
  const int count = last - k;
  const T* u_re = &re(m, k, k + 1);
  const T* u_im = &im(m, k, k + 1);
  int lowest = 0;
  int negative_zeros = 0;
  int waiting = 0;  // a row with its factor, not yet updated
  for (int i = k + 1; i <= end_row; ++i) {
    if (re(m, i, k) == 0 && im(m, i, k) == 0) continue;
    rows[i].last = std::max(rows[i].last, last);
    lowest = i;
    if (waiting == 0) {
      waiting = i;
      continue;
    }
    negative_zeros |= term_two_rows(&re(m, waiting, k + 1), &im(m, waiting, k + 1),
                                    &re(m, i, k + 1), &im(m, i, k + 1), u_re, u_im, count,
                                    re(m, waiting, k), im(m, waiting, k), re(m, i, k), im(m, i, k));
    waiting = 0;
  }
  if (waiting != 0) {
    negative_zeros |= term_row(&re(m, waiting, k + 1), &im(m, waiting, k + 1), u_re, u_im, count,
                               re(m, waiting, k), im(m, waiting, k));
  }
  return negative_zeros != 0 ? -lowest : lowest;
}

[[gnu::always_inline]] inline int apply_term_rows_loop(SplitMatrix m, RowSpan* rows, int k,
                                                       int end_row, int last) {
  return term_rows(m, rows, k, end_row, last);
}
[[gnu::always_inline]] inline int apply_wide_term_rows_loop(SplitMatrixOf<double> m, RowSpan* rows,
                                                            int k, int end_row, int last) {
  return term_rows(m, rows, k, end_row, last);
}
VECTOR_CLONES(int, apply_term_rows, (SplitMatrix m, RowSpan* rows, int k, int end_row, int last),
              (m, rows, k, end_row, last))
VECTOR_CLONES(int, apply_wide_term_rows,
              (SplitMatrixOf<double> m, RowSpan* rows, int k, int end_row, int last),
              (m, rows, k, end_row, last))

// The same with the AVX-512 kernel, the rows that take the term listed
// first.
int term_rows_avx512(SplitMatrix m, RowSpan* rows, int k, int end_row, int last,
                     std::vector<BandRow>& taking) {
  taking.clear();
  int lowest = 0;
  for (int i = k + 1; i <= end_row; ++i) {
    const Real l_re = re(m, i, k);
    const Real l_im = im(m, i, k);
    if (l_re == 0 && l_im == 0) continue;
    rows[i].last = std::max(rows[i].last, last);
    lowest = i;
    taking.push_back({&re(m, i, k + 1), &im(m, i, k + 1), l_re, l_im});
  }
  if (taking.empty()) return 0;
  const bool negative_zeros = apply_band_term_avx512(&re(m, k, k + 1), &im(m, k, k + 1), last - k,
                                                     taking.data(), int(taking.size()));
  return negative_zeros ? -lowest : lowest;
}

int term_rows_of(SplitMatrix m, RowSpan* rows, int k, int end_row, int last,
                 std::vector<BandRow>& taking) {
  static const bool wide = avx512_available();
  if (wide) return term_rows_avx512(m, rows, k, end_row, last, taking);
  return apply_term_rows(m, rows, k, end_row, last);
}
int term_rows_of(SplitMatrixOf<double> m, RowSpan* rows, int k, int end_row, int last,
                 std::vector<BandRow>&) {
  return apply_wide_term_rows(m, rows, k, end_row, last);
}

// Each entry takes its terms in increasing t, as on the plain path, but step
// k applies term k to every entry below and to the right at once. An entry
// is checked when it is complete, at the point of the plain path's order
// where that path checks it, so that the first fault is the same.
template <typename T>
struct Sparse {
  SplitMatrixOf<T> m;
  int n;
  std::vector<RowSpan>& rows;
  Multipliers multipliers;
  std::vector<int> bottom;  // per column, the last row that may be other than zero
  bool zero_signs_kept = true;
  std::vector<BandRow> taking;  // the rows that take a term

  // The 32-bit path's column k from row k down to its bottom, gathered so
  // that its checks, moduli and quotients run over contiguous values;
  // indexed by row.
  static constexpr bool gathered = std::is_same_v<T, Real>;
  std::vector<Real> column_re, column_im, sums;

  static bool any_negative_zero(const T* x, int count) {
    int found = 0;
    for (int j = 0; j < count; ++j) found |= int(negative_zero(x[j]));
    return found != 0;
  }

  void find_bottoms() {
    bottom.assign(std::size_t(n) + 1, 0);
    for (int i = 1; i <= n; ++i) {
      const int first = rows[i].first;
      const int count = rows[i].last + 1 - first;
      if (count <= 0) continue;
      std::fill_n(&bottom[first], count, i);
      if (any_negative_zero(&re(m, i, first), count) ||
          any_negative_zero(&im(m, i, first), count)) {
        zero_signs_kept = false;
      }
    }
    if constexpr (gathered) {
      for (std::vector<Real>* column : {&column_re, &column_im, &sums}) column->resize(n + 1);
    }
  }

  // The same checks and comparisons over the gathered column: every check
  // of the step up to the division stops as Overflow, so that making them
  // together keeps the first fault.
  int gathered_pivot_row(int k) {
    const int count = bottom[k] + 1 - k;
    for (int i = k; i <= bottom[k]; ++i) {
      column_re[i] = re(m, i, k);
      column_im[i] = im(m, i, k);
    }
    // A sum |Re| + |Im| beyond the range or not a number is so exactly
    // when an entry is or when the sum itself overflows.
    if (!moduli(&column_re[k], &column_im[k], &sums[k], count)) error_stop(Fault::overflow);
    Real best = 0;
    int p = k;
    for (int i = k; i <= bottom[k]; ++i) {
      if (sums[i] > best) {
        best = sums[i];
        p = i;
      }
    }
    return best == 0 ? -1 : p;
  }

  // Column k is complete from row k down: each entry is checked, as the
  // plain path checks it at the end of the step before, and then compared.
  // Both checks stop as Overflow, so that taking them together keeps the
  // first fault.
  int pivot_row(int k) {
    if constexpr (gathered) return gathered_pivot_row(k);
    double best = 0;
    int p = k;
    for (int i = k; i <= bottom[k]; ++i) {
      const T x = checked<T>(re(m, i, k));
      const T y = checked<T>(im(m, i, k));
      const double modulus = checked<T>(modulus_sum(x, y));
      if (modulus > best) {
        best = modulus;
        p = i;
      }
    }
    return best == 0 ? -1 : p;
  }

  // The rows take their spans along; the one that moves down reaches row p
  // in every column it spans.
  void exchange(int k, int p) {
    const int spanned = std::min(rows[k].first, rows[p].first);
    const int first = multipliers == Multipliers::left ? std::max(spanned, k) : spanned;
    const int last = std::max(rows[k].last, rows[p].last);
    for (int j = first; j <= last; ++j) {
      const T t_re = -re(m, k, j);
      const T t_im = -im(m, k, j);
      re(m, k, j) = re(m, p, j);
      im(m, k, j) = im(m, p, j);
      re(m, p, j) = t_re;
      im(m, p, j) = t_im;
    }
    std::swap(rows[k], rows[p]);
    if constexpr (gathered) {
      std::swap(column_re[k], column_re[p]);
      std::swap(column_im[k], column_im[p]);
      column_re[p] = -column_re[p];
      column_im[p] = -column_im[p];
    }
    zero_signs_kept = false;
    for (int j = k + 1; j <= rows[p].last; ++j) bottom[j] = std::max(bottom[j], p);
  }

  // The first quotient decides a division by zero, as on the plain path.
  void divide_by_pivot(int k) {
    const T p_re = re(m, k, k);
    const T p_im = im(m, k, k);
    const T d = checked<T>(squared_modulus(p_re, p_im));
    if (const auto fault =
            division_fault(quotient_re(re(m, k + 1, k), im(m, k + 1, k), p_re, p_im), d)) {
      error_stop(*fault);
    }
    if constexpr (gathered) {
      const int count = bottom[k] - k;
      if (count <= 0) return;
      if (!divide_all(&column_re[k + 1], &column_im[k + 1], count, p_re, p_im, d)) {
        error_stop(Fault::overflow);
      }
      for (int i = k + 1; i <= bottom[k]; ++i) {
        re(m, i, k) = column_re[i];
        im(m, i, k) = column_im[i];
      }
      return;
    }
    for (int i = k + 1; i <= bottom[k]; ++i) {
      const T x = re(m, i, k);
      const T y = im(m, i, k);
      re(m, i, k) = checked<T>(quotient_re(x, y, p_re, p_im) / d);
      im(m, i, k) = checked<T>(quotient_im(x, y, p_re, p_im) / d);
    }
  }

  void check_row(int k) {
    if constexpr (gathered) {
      const int count = rows[k].last - k;
      if (count > 0 && !all_storable(&re(m, k, k + 1), &im(m, k, k + 1), count)) {
        error_stop(Fault::overflow);
      }
      return;
    }
    for (int j = k + 1; j <= rows[k].last; ++j) {
      checked<T>(re(m, k, j));
      checked<T>(im(m, k, j));
    }
  }

  // The fill-in widens the rows that take term k to row k's last column,
  // and that column's rows down to the last of them.
  void apply_term(int k) {
    const int last = rows[k].last;
    if (last <= k) return;
    int lowest = term_rows_of(m, rows.data(), k, bottom[k], last, taking);
    if (lowest < 0) {
      zero_signs_kept = false;
      lowest = -lowest;
    }
    for (int j = k + 1; j <= last; ++j) bottom[j] = std::max(bottom[j], lowest);
  }

  bool run() {
    find_bottoms();
    for (int k = 1; k < n; ++k) {
      const int p = pivot_row(k);
      if (p < 0) return false;
      if (p != k) exchange(k, p);
      divide_by_pivot(k);
      if (k > 1) check_row(k);
      apply_term(k);
    }
    if (n > 1) {
      checked<T>(re(m, n, n));
      checked<T>(im(m, n, n));
    }
    return true;
  }
};

template <typename T>
SparseFactors sparse_factors(SplitMatrixOf<T> m, int n, std::vector<RowSpan>& rows,
                             Multipliers multipliers) {
  Sparse<T> sparse{m, n, rows, multipliers, {}, true, {}, {}, {}, {}};
  const bool regular = sparse.run();
  return {regular, sparse.zero_signs_kept};
}

}  // namespace

SparseFactors factorise_sparse(SplitMatrix m, int n, std::vector<RowSpan>& rows,
                               Multipliers multipliers) {
  return sparse_factors(m, n, rows, multipliers);
}

SparseFactors factorise_sparse(SplitMatrixOf<double> m, int n, std::vector<RowSpan>& rows,
                               Multipliers multipliers) {
  return sparse_factors(m, n, rows, multipliers);
}

namespace {

// The terms of a sparse factorisation before fill-in, as the elimination's
// column lengths (the last row whose span starts at or before each column)
// times the row lengths right of the diagonal.
double sparse_terms(const std::vector<RowSpan>& rows, int n) {
  std::vector<int> lowest(std::size_t(n) + 2, 0);
  for (int i = 1; i <= n; ++i) {
    const int first = std::clamp(rows[i].first, 1, n + 1);
    lowest[first] = std::max(lowest[first], i);
  }
  double terms = 0;
  int bottom = 0;
  for (int k = 1; k <= n; ++k) {
    bottom = std::max(bottom, lowest[k]);
    terms += double(std::max(0, bottom - k)) * std::max(0, rows[k].last - k);
  }
  return terms;
}

// The dense factorisation's terms, in the time the tile kernels take,
// which apply a term to an entry several times faster.
double dense_terms(int n) {
  constexpr double tile_speed = 4;
  return double(n) * n * n / 3 / tile_speed;
}

}  // namespace

bool sparse_pays(const std::vector<RowSpan>& rows, int n) {
  return sparse_terms(rows, n) < dense_terms(n);
}

double elimination_terms(const std::vector<RowSpan>& rows, int n) {
  return std::min(sparse_terms(rows, n), dense_terms(n));
}

bool available(Elimination how) {
  if (how == Elimination::avx2) return avx2_available();
  if (how == Elimination::avx512) return avx512_available();
  return true;
}

Elimination fastest_elimination() {
  static const Elimination fastest = available(Elimination::avx512) ? Elimination::avx512
                                     : available(Elimination::avx2) ? Elimination::avx2
                                                                    : Elimination::blocked;
  return fastest;
}

bool factorise(SplitMatrix m, int n, Elimination how) {
  if (how == Elimination::plain) return factorise_plain(m, n);
  auto* apply = how == Elimination::avx512 ? apply_terms_avx512
                : how == Elimination::avx2 ? apply_terms_avx2
                                           : apply_terms_scalar;
  Blocked blocked{m, n, apply, {}, {}, {}, 0, 0, {}, {}, {}};
  return blocked.run();
}
