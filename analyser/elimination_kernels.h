// The inner loops of the factorisation: terms of the elimination applied to
// a block of entries, a tile of entries at a time.
#pragma once

#include <cstddef>

#include "console/arithmetic.h"

// A complex matrix held as two row-major tables of its real and imaginary
// parts, of 32 bits (or of 64 on the 64-bit path).
template <typename T>
struct SplitMatrixOf {
  T* re = nullptr;
  T* im = nullptr;
  int stride = 0;

  std::size_t at(int row, int column) const {
    return static_cast<std::size_t>(row) * stride + column;
  }
};
using SplitMatrix = SplitMatrixOf<Real>;

// Rows [first_row, end_row) and columns [first_column, end_column) of a
// matrix take the terms t in [first_term, end_term), in increasing t:
// a(i, j) -= a(i, t) × a(t, j). Each term is formed in double, the real part
// as (re - l.re u.re) + l.im u.im and the imaginary part as
// (im - l.im u.re) - l.re u.im, and the entry rounded to 32 bits after each
// term. The factors lie outside the block: end_term <= first_row and
// end_term <= first_column.
struct TermBlock {
  int first_row, end_row;
  int first_column, end_column;
  int first_term, end_term;
};

void apply_terms_scalar(SplitMatrix m, TermBlock block);

// The same with vectors of doubles, four (AVX2) or eight (AVX-512) entries
// at a time, and fused multiply-adds: every product of two 32-bit values is
// exact in double, so fma(-l, u, acc) rounds exactly as acc - l × u does.
// Only where the processor has the instructions.
void apply_terms_avx2(SplitMatrix m, TermBlock block);
void apply_terms_avx512(SplitMatrix m, TermBlock block);

// One row of the band elimination that takes a term: `count` entries from
// re, im, and the row's factor l widened to double.
struct BandRow {
  Real* re;
  Real* im;
  double l_re, l_im;
};

// Every row takes the term l × u over `count` columns, each entry rounded
// as a term of apply_terms rounds it, eight columns at a time and the last
// ones under a mask. Returns whether an entry came to a negative zero. Only
// where the processor has AVX-512.
bool apply_band_term_avx512(const Real* u_re, const Real* u_im, int count, const BandRow* rows,
                            int row_count);

bool avx2_available();  // with FMA
bool avx512_available();

// Plain loops that the compiler vectorises, compiled for AVX-512, for AVX2
// and for the baseline; every call takes the widest copy the processor
// runs. `name` calls `name##_loop`, which must be always_inline so that it
// is compiled inside each copy.
#if defined(__x86_64__)
#define VECTOR_CLONES(result, name, parameters, arguments)                                        \
  __attribute__((target("avx512f,avx512vl"))) result name##_avx512 parameters {                   \
    return name##_loop arguments;                                                                 \
  }                                                                                               \
  __attribute__((target("avx2"))) result name##_avx2 parameters { return name##_loop arguments; } \
  result name parameters {                                                                        \
    static const bool wide = avx512_available();                                                  \
    static const bool narrow = avx2_available();                                                  \
    if (wide) return name##_avx512 arguments;                                                     \
    if (narrow) return name##_avx2 arguments;                                                     \
    return name##_loop arguments;                                                                 \
  }
#else
#define VECTOR_CLONES(result, name, parameters, arguments) \
  result name parameters { return name##_loop arguments; }
#endif
