/*
 * Subtracts elimination terms from a complex matrix held as separate real and imaginary arrays:
 * for each term t of a block, a(i, j) loses a(i, t) a(t, j), with t ascending and the result
 * rounded to 32 bits every time. The scalar, AVX2 and AVX-512 versions share one nesting, chunks
 * of terms, chunks of columns, then small tiles, and do the same arithmetic in the same order. A
 * separate AVX-512 kernel applies a single term to several band rows and reports negative zeros. A
 * vector kernel may be called only where its availability test holds; on other architectures the
 * block kernels fall back to the scalar one.
 */
#include "analyser/elimination_kernels.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Terms and columns taken in chunks, so that the factors a tile reads stay
// in the core's cache while the tiles beside it reuse them. A partial sum
// is a 32-bit value between any two terms, so where a chunk ends changes no
// rounding.
constexpr int term_chunk = 256;
// A full chunk of pivot rows is 256 × 128 entries of two 4-byte parts, 256 KiB. 128 is also a
// multiple of every tile width used here (4, 8 and 16), so only the last chunk of a row can leave
// odd columns.
constexpr int column_chunk = 128;

// One tile of `rows` × `columns` entries, every term applied to all of them
// before the next.
template <int rows, int columns>
void scalar_tile(SplitMatrix m, int i, int j, int first_term, int end_term) {
  // The tile works on local copies and writes them back after the last term, while the factors are
  // read from the matrix. The block's rows and columns must therefore lie outside its terms, or a
  // factor could be read before its own update is stored.
  Real re[rows][columns];
  Real im[rows][columns];
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      re[r][c] = m.re[m.at(i + r, j + c)];
      im[r][c] = m.im[m.at(i + r, j + c)];
    }
  }
  for (int t = first_term; t < end_term; ++t) {
    const Real* u_re = m.re + m.at(t, j);
    const Real* u_im = m.im + m.at(t, j);
    for (int r = 0; r < rows; ++r) {
      const double l_re = m.re[m.at(i + r, t)];
      const double l_im = m.im[m.at(i + r, t)];
      for (int c = 0; c < columns; ++c) {
        // The product's real part is l_re u_re - l_im u_im, hence the plus sign here. Taking
        // (1+2i)(3+4i) from 5 gives 5 - 3 + 8 = 10 and 0 - 6 - 4 = -10. The products of two 32-bit
        // values are exact in double, so the fused forms in the vector tiles round alike. The cast
        // after each term is part of the result and cannot be moved out of the loop.
        re[r][c] = static_cast<Real>(re[r][c] - l_re * u_re[c] + l_im * u_im[c]);
        im[r][c] = static_cast<Real>(im[r][c] - l_im * u_re[c] - l_re * u_im[c]);
      }
    }
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      m.re[m.at(i + r, j + c)] = re[r][c];
      m.im[m.at(i + r, j + c)] = im[r][c];
    }
  }
}

template <int rows>
void scalar_row_tiles(SplitMatrix m, int i, int first_column, int end_column, int first_term,
                      int end_term) {
  constexpr int width = 4;
  int j = first_column;
  // Ten columns make two tiles of four and then two of one.
  for (; j + width <= end_column; j += width) {
    scalar_tile<rows, width>(m, i, j, first_term, end_term);
  }
  for (; j < end_column; ++j) scalar_tile<rows, 1>(m, i, j, first_term, end_term);
}

}  // namespace

void apply_terms_scalar(SplitMatrix m, TermBlock b) {
  constexpr int height = 4;
  // All rows and columns finish one chunk of terms before the next begins, so each entry still
  // takes its terms in ascending order: 300 terms run as 256 and then 44. An empty range does
  // nothing.
  for (int t = b.first_term; t < b.end_term; t += term_chunk) {
    const int t_end = std::min(t + term_chunk, b.end_term);
    for (int j = b.first_column; j < b.end_column; j += column_chunk) {
      const int j_end = std::min(j + column_chunk, b.end_column);
      int i = b.first_row;
      for (; i + height <= b.end_row; i += height) {
        scalar_row_tiles<height>(m, i, j, j_end, t, t_end);
      }
      for (; i < b.end_row; ++i) scalar_row_tiles<1>(m, i, j, j_end, t, t_end);
    }
  }
}

#if defined(__x86_64__)

namespace {

// The factors a(i + r, t) of a tile's rows, widened to double once for all
// the tiles of a row: for each term its `rows` real parts, then its
// imaginary ones, so that a tile broadcasts them straight from memory.
template <int rows>
void widened_factors(SplitMatrix m, int i, int first_term, int end_term, double* l) {
  // Terms are counted from first_term, so with three rows the third term starts at l[12]: three
  // real parts, then three imaginary. The caller's buffer holds term_chunk terms, and the range
  // must not be longer than that.
  for (int t = first_term; t < end_term; ++t) {
    double* l_t = l + 2 * rows * (t - first_term);
    for (int r = 0; r < rows; ++r) {
      l_t[r] = m.re[m.at(i + r, t)];
      l_t[rows + r] = m.im[m.at(i + r, t)];
    }
  }
}

// The tile of `rows` × `vectors` × LANES entries in registers, as doubles
// holding 32-bit values, for one instruction set: its vector type, its lane
// count, its loads (LANES floats widened, or the first `lanes` of them) and
// stores, broadcast and rounding to 32 bits and back. With `partial` the
// last vector of each row holds `lanes` entries only.
#define VECTOR_TILES(TARGET, HEIGHT, VEC, LANES, LOAD, STORE, BROADCAST, ROUND, FMADD, FNMADD)  \
  template <int rows, int vectors, bool partial>                                                \
  TARGET void tile(SplitMatrix m, int i, int j, int lanes, int first_term, int end_term,        \
                   const double* l) {                                                           \
    auto width = [lanes](int v) { return partial && v == vectors - 1 ? lanes : LANES; };        \
    VEC re[rows][vectors];                                                                      \
    VEC im[rows][vectors];                                                                      \
    for (int r = 0; r < rows; ++r) {                                                            \
      for (int v = 0; v < vectors; ++v) {                                                       \
        re[r][v] = LOAD(m.re + m.at(i + r, j + LANES * v), width(v));                           \
        im[r][v] = LOAD(m.im + m.at(i + r, j + LANES * v), width(v));                           \
      }                                                                                         \
    }                                                                                           \
    for (int t = first_term; t < end_term; ++t) {                                               \
      VEC u_re[vectors];                                                                        \
      VEC u_im[vectors];                                                                        \
      for (int v = 0; v < vectors; ++v) {                                                       \
        u_re[v] = LOAD(m.re + m.at(t, j + LANES * v), width(v));                                \
        u_im[v] = LOAD(m.im + m.at(t, j + LANES * v), width(v));                                \
      }                                                                                         \
      const double* l_t = l + 2 * rows * (t - first_term);                                      \
      for (int r = 0; r < rows; ++r) {                                                          \
        const VEC l_re = BROADCAST(l_t[r]);                                                     \
        const VEC l_im = BROADCAST(l_t[rows + r]);                                              \
        for (int v = 0; v < vectors; ++v) {                                                     \
          re[r][v] = ROUND(FMADD(l_im, u_im[v], FNMADD(l_re, u_re[v], re[r][v])));              \
          im[r][v] = ROUND(FNMADD(l_re, u_im[v], FNMADD(l_im, u_re[v], im[r][v])));             \
        }                                                                                       \
      }                                                                                         \
    }                                                                                           \
    for (int r = 0; r < rows; ++r) {                                                            \
      for (int v = 0; v < vectors; ++v) {                                                       \
        STORE(m.re + m.at(i + r, j + LANES * v), re[r][v], width(v));                           \
        STORE(m.im + m.at(i + r, j + LANES * v), im[r][v], width(v));                           \
      }                                                                                         \
    }                                                                                           \
  }                                                                                             \
                                                                                                \
  template <int rows>                                                                           \
  TARGET void row_tiles(SplitMatrix m, int i, int first_column, int end_column, int first_term, \
                        int end_term) {                                                         \
    double l[2 * rows * term_chunk];                                                            \
    widened_factors<rows>(m, i, first_term, end_term, l);                                       \
    int j = first_column;                                                                       \
    for (; j + 2 * LANES <= end_column; j += 2 * LANES) {                                       \
      tile<rows, 2, false>(m, i, j, LANES, first_term, end_term, l);                            \
    }                                                                                           \
    const int left = end_column - j;                                                            \
    if (left > LANES) {                                                                         \
      tile<rows, 2, true>(m, i, j, left - LANES, first_term, end_term, l);                      \
    } else if (left == LANES) {                                                                 \
      tile<rows, 1, false>(m, i, j, LANES, first_term, end_term, l);                            \
    } else if (left > 0) {                                                                      \
      tile<rows, 1, true>(m, i, j, left, first_term, end_term, l);                              \
    }                                                                                           \
  }                                                                                             \
                                                                                                \
  TARGET void apply_terms(SplitMatrix m, TermBlock b) {                                         \
    constexpr int height = HEIGHT;                                                              \
    for (int t = b.first_term; t < b.end_term; t += term_chunk) {                               \
      const int t_end = std::min(t + term_chunk, b.end_term);                                   \
      for (int j = b.first_column; j < b.end_column; j += column_chunk) {                       \
        const int j_end = std::min(j + column_chunk, b.end_column);                             \
        int i = b.first_row;                                                                    \
        for (; i + height <= b.end_row; i += height) {                                          \
          row_tiles<height>(m, i, j, j_end, t, t_end);                                          \
        }                                                                                       \
        for (; i < b.end_row; ++i) row_tiles<1>(m, i, j, j_end, t, t_end);                      \
      }                                                                                         \
    }                                                                                           \
  }

namespace avx2 {
// The attribute enables these instructions for the marked functions alone, so the rest of the file
// still runs on a processor without them.
#define AVX2 __attribute__((target("avx2,fma")))
// Compares the count with 0, 1, 2, 3: a count of 3 sets all bits in the first three lanes and
// clears the last.
AVX2 inline __m128i first_lanes(int lanes) {
  return _mm_cmpgt_epi32(_mm_set1_epi32(lanes), _mm_setr_epi32(0, 1, 2, 3));
}
// Under the mask the lanes past the count are not read from memory and come out as zero, so a
// short row end cannot touch what lies beyond it.
AVX2 inline __m256d load(const Real* p, int lanes) {
  if (lanes == 4) return _mm256_cvtps_pd(_mm_loadu_ps(p));
  return _mm256_cvtps_pd(_mm_maskload_ps(p, first_lanes(lanes)));
}
// The mask leaves the entries to the right of the block as they were.
AVX2 inline void store(Real* p, __m256d x, int lanes) {
  if (lanes == 4) return _mm_storeu_ps(p, _mm256_cvtpd_ps(x));
  _mm_maskstore_ps(p, first_lanes(lanes), _mm256_cvtpd_ps(x));
}
// Narrowing and widening again gives the rounding of the scalar tile's cast, while the value stays
// a double for the next term.
AVX2 inline __m256d round32(__m256d x) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(x)); }
// Three rows of two vectors, real and imaginary, fill twelve of the sixteen registers and leave
// four for the pivot row. Of 15 columns, eight go to a full tile; the seven left take a two-vector
// tile whose last vector holds three lanes.
VECTOR_TILES(AVX2, 3, __m256d, 4, load, store, _mm256_set1_pd, round32, _mm256_fmadd_pd,
             _mm256_fnmadd_pd)
}  // namespace avx2

// g++ 12 takes the undefined source that _mm512_cvtps_pd passes for its
// unused merge operand for an uninitialised value; nothing reads it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
namespace avx512 {
// The masked 256-bit loads, stores and compares below need avx512vl as well as avx512f.
#define AVX512 __attribute__((target("avx512f,avx512vl")))
// One bit per lane: 5 gives 31, and 8 gives 255, the full mask.
AVX512 inline __mmask8 first_lanes(int lanes) { return __mmask8((1u << lanes) - 1); }
AVX512 inline __m512d load(const Real* p, int lanes) {
  if (lanes == 8) return _mm512_cvtps_pd(_mm256_loadu_ps(p));
  return _mm512_cvtps_pd(_mm256_maskz_loadu_ps(first_lanes(lanes), p));
}
AVX512 inline void store(Real* p, __m512d x, int lanes) {
  if (lanes == 8) return _mm256_storeu_ps(p, _mm512_cvtpd_ps(x));
  _mm256_mask_storeu_ps(p, first_lanes(lanes), _mm512_cvtpd_ps(x));
}
AVX512 inline __m512d round32(__m512d x) { return _mm512_cvtps_pd(_mm512_cvtpd_ps(x)); }
// With 32 registers, six rows of two vectors take 24 and the pivot row four. Rows left over after
// the sixes go one at a time.
VECTOR_TILES(AVX512, 6, __m512d, 8, load, store, _mm512_set1_pd, round32, _mm512_fmadd_pd,
             _mm512_fnmadd_pd)

// The pivot row's eight columns stay in registers while every row takes
// them; the last columns are loaded and stored under a mask.
AVX512 bool band_term(const Real* u_re, const Real* u_im, int count, const BandRow* rows,
                      int row_count) {
  // The sign bit alone is the pattern of -0. The test below compares integers because a
  // floating-point comparison would take +0 for -0 as well.
  const __m256i negative_zero = _mm256_set1_epi32(int(0x80000000u));
  __mmask8 negative = 0;
  for (int j = 0; j < count; j += 8) {
    // 19 columns go as 8, 8 and 3.
    const int lanes = std::min(8, count - j);
    const __mmask8 mask = first_lanes(lanes);
    const __m512d a = load(u_re + j, lanes);
    const __m512d b = load(u_im + j, lanes);
    for (int r = 0; r < row_count; ++r) {
      const BandRow& row = rows[r];
      const __m512d l_re = _mm512_set1_pd(row.l_re);
      const __m512d l_im = _mm512_set1_pd(row.l_im);
      // The order is that of the tiles: the pivot row's real part first, then its imaginary part,
      // in double, with one rounding to 32 bits at the end. Changing the order could change the
      // last bit and the sign of a zero.
      const __m512d x = _mm512_fnmadd_pd(l_re, a, load(row.re + j, lanes));
      const __m512d y = _mm512_fnmadd_pd(l_im, a, load(row.im + j, lanes));
      const __m256 x32 = _mm512_cvtpd_ps(_mm512_fmadd_pd(l_im, b, x));
      const __m256 y32 = _mm512_cvtpd_ps(_mm512_fnmadd_pd(l_re, b, y));
      _mm256_mask_storeu_ps(row.re + j, mask, x32);
      _mm256_mask_storeu_ps(row.im + j, mask, y32);
      // The mask keeps lanes beyond the count out of the test. Bits only accumulate, so one
      // negative zero in any row or column is remembered.
      negative |= _mm256_mask_cmpeq_epi32_mask(mask, _mm256_castps_si256(x32), negative_zero);
      negative |= _mm256_mask_cmpeq_epi32_mask(mask, _mm256_castps_si256(y32), negative_zero);
    }
  }
  // The result only reports: every row has been updated and stored by now, whichever value is
  // returned. With no columns or no rows it is false.
  return negative != 0;
}
}  // namespace avx512
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace

void apply_terms_avx2(SplitMatrix m, TermBlock b) { avx2::apply_terms(m, b); }
void apply_terms_avx512(SplitMatrix m, TermBlock b) { avx512::apply_terms(m, b); }
bool apply_band_term_avx512(const Real* u_re, const Real* u_im, int count, const BandRow* rows,
                            int row_count) {
  return avx512::band_term(u_re, u_im, count, rows, row_count);
}

// Asks the running processor, not the build, for the same features that the AVX2 attribute names;
// the two lists must stay equal, or a kernel could meet an instruction the processor lacks.
bool avx2_available() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
bool avx512_available() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
}

#else

// The scalar kernel gives the same rounding, so a caller of either name gets the same matrix here.
void apply_terms_avx2(SplitMatrix m, TermBlock block) { apply_terms_scalar(m, block); }
void apply_terms_avx512(SplitMatrix m, TermBlock block) { apply_terms_scalar(m, block); }
// Leaves the rows untouched, and its false does not mean that the term was applied. The caller
// must test avx512_available first and, as it is false here, apply the term by other means.
bool apply_band_term_avx512(const Real*, const Real*, int, const BandRow*, int) { return false; }

bool avx2_available() { return false; }
bool avx512_available() { return false; }

#endif
