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
