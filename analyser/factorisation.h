// LU factorisation with partial pivoting of a complex matrix in 32-bit
// parts, in place: the unit lower factor below the diagonal, the upper factor
// on and above it. Exchanging two rows negates the row that moves down, so
// that the determinant is the product of the diagonal.
//
// Every entry of the factors is the same sequence of roundings on every
// path: the terms a(i, t) × a(t, j) for t below both indexes, in increasing
// t, from the entry as it stands after the exchanges before its own row or
// column is reached. The paths differ only in the order in which different
// entries are computed, and a run that faults stops with the fault the plain
// path meets first.
#pragma once

#include <vector>

#include "analyser/elimination_kernels.h"

enum class Elimination {
  plain,    // one step at a time, each entry completed when reached
  blocked,  // panels of columns, the terms applied a tile at a time
  avx2,     // the same with the AVX2 kernel
  avx512,   // and with the AVX-512 one
};

// Whether the processor runs it; the best it runs.
bool available(Elimination how);
Elimination fastest_elimination();

// Factorises entries [1..n][1..n]; false when a pivot column is zero, which
// makes the determinant zero. Stops as `stored` and `divide` stop.
bool factorise(SplitMatrix m, int n, Elimination how);

// The columns of one row that may hold entries other than zero: first to
// last, none when first > last.
struct RowSpan {
  int first = 1;
  int last = 0;
};

// The span widened to take column j.
inline RowSpan widened(RowSpan span, int j) {
  if (span.first > span.last) return {j, j};
  return {span.first < j ? span.first : j, span.last > j ? span.last : j};
}

// The same factorisation for a matrix whose entries outside `rows[1..n]` are
// zero (of either sign). It runs over the band that the spans, the row
// exchanges and the fill-in reach, and widens `rows` as it writes, so that
// they cover every entry left other than zero even when it stops.
//
// Skipping a term with a zero factor leaves every value other than zero as
// it is, so the factors, the answer and the fault it stops on are the plain
// path's, except that a zero entry may have the other sign. A zero term
// changes only a negative zero, though: without one on entry (outside the
// spans too), without exchanges and without a partial sum rounded to a
// negative zero, every entry in the spans is the plain path's bit for bit.
//
// Where only the determinant is wanted, an exchange may leave the
// multipliers of the steps before it in place: they are never read again,
// and the rows then keep within the columns i - kl to i + kl + ku of their
// position i (kl and ku the widths below and above the diagonal on entry),
// as band tables with row exchanges need.
struct SparseFactors {
  bool regular = true;  // false: a pivot column is zero
  bool zero_signs_kept = true;
};
enum class Multipliers { exchanged, left };
SparseFactors factorise_sparse(SplitMatrix m, int n, std::vector<RowSpan>& rows,
                               Multipliers multipliers = Multipliers::exchanged);
// The 64-bit path's factorisation: the same elimination in double, each
// entry checked as `stored_double` checks it.
SparseFactors factorise_sparse(SplitMatrixOf<double> m, int n, std::vector<RowSpan>& rows,
                               Multipliers multipliers = Multipliers::exchanged);

// Whether the sparse factorisation of a matrix with these spans costs less
// than the dense tile kernels, as a rough count of terms before fill-in.
bool sparse_pays(const std::vector<RowSpan>& rows, int n);
// The least terms a factorisation of such a matrix applies, on the faster
// path, counting the dense path's in the sparse one's time.
double elimination_terms(const std::vector<RowSpan>& rows, int n);
