#include "analyser/solution.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "analyser/elimination_kernels.h"
#include "analyser/factorisation.h"
#include "analyser/network.h"

namespace {

// The stored constants of the line model.
constexpr Real replacement_sine = -1E-7f;
constexpr Real microsecond = 1E-6f;

void add(Real& entry, double y) { entry = stored(entry + y); }

// Whether the minors are taken in 64 bits: asked for, and the 64-bit entry
// tables made.
bool wide_path(const Analyser& a) {
  return a.precision == 64 && a.wide_conductance.spans.size() == std::size_t(a.nodes) + 1;
}

void raise_highest_node(MinorTables t, int node) {
  t.highest_node = std::max(t.highest_node, node);
}

// The entries of one run of a row, from contiguous source columns, as the
// checked loop below forms them but without its checks, so that the
// compiler can vectorise it; false when an entry cannot be stored.
[[gnu::always_inline]] inline bool unchecked_run_loop(
    const Real* __restrict g, const Real* __restrict g_extra, const Real* __restrict cap,
    const Real* __restrict inv_l, const Real* __restrict b_extra, Real* __restrict re,
    Real* __restrict im, int count, double w) {
  constexpr Real largest = std::numeric_limits<Real>::max();
  int unstorable = 0;
  for (int j = 0; j < count; ++j) {
    re[j] = static_cast<Real>(double(g[j]) + g_extra[j]);
    im[j] = static_cast<Real>(double(cap[j]) * w + (inv_l[j] / w - b_extra[j]));
    unstorable |= !(std::fabs(re[j]) <= largest);
    unstorable |= !(std::fabs(im[j]) <= largest);
  }
  return unstorable == 0;
}
VECTOR_CLONES(bool, unchecked_run,
              (const Real* g, const Real* g_extra, const Real* cap, const Real* inv_l,
               const Real* b_extra, Real* re, Real* im, int count, double w),
              (g, g_extra, cap, inv_l, b_extra, re, im, count, w))

// The source column of column j of a minor without column c.
int source_column(int j, int c) { return c >= 1 && j >= c ? j + 1 : j; }

// The source row of row i of a minor without row r.
int source_row(int i, int r) { return r >= 1 && i >= r ? i + 1 : i; }

// A row of zeros at least `length` long.
template <typename T>
const T* zero_row(int length) {
  thread_local std::vector<T> zeros;
  if (int(zeros.size()) < length) zeros.assign(std::size_t(length), T(0));
  return zeros.data();
}

// Columns `first` to `last` of a row of the minor without column c, in runs
// of contiguous source columns that lie either all inside the span of the
// packed source row or all outside it: visit(column, source column, count,
// inside).
template <typename Visit>
void for_each_run(RowSpan packed, int c, int first, int last, Visit visit) {
  if (first > last) return;
  const int split = c >= 1 ? std::clamp(c, first, last + 1) : last + 1;
  const auto pieces = [&](int from, int to, int shift) {
    const int k0 = from + shift;
    const int k1 = to + shift;
    const int inside_from = std::max(k0, packed.first);
    const int inside_to = std::min(k1, packed.last);
    if (inside_from > inside_to) {
      if (k0 <= k1) visit(from, k0, k1 + 1 - k0, false);
      return;
    }
    if (k0 < inside_from) visit(from, k0, inside_from - k0, false);
    visit(inside_from - shift, inside_from, inside_to + 1 - inside_from, true);
    if (inside_to < k1) visit(inside_to + 1 - shift, inside_to + 1, k1 - inside_to, false);
  };
  pieces(first, split - 1, 0);
  pieces(split, last, 1);
}

// The saved entries of source row s and its frequency-dependent stamps
// (rows of zeros without them).
template <typename T, typename Extra>
struct SourceRowOf {
  const PackedTableOf<T>& g;
  const PackedTableOf<T>& cap;
  const PackedTableOf<T>& inv_l;
  int s;
  const Extra* g_extra;
  const Extra* b_extra;

  RowSpan packed() const { return g.spans[std::size_t(s)]; }
  // The entries' pointers at source column k of a run, inside the packed
  // span or outside it.
  const T* at(const PackedTableOf<T>& table, int k, int count, bool inside) const {
    return inside ? table.span_cells(s) + (k - packed().first) : zero_row<T>(k + count) + k;
  }
};
using SourceRow = SourceRowOf<Real, Real>;

// Columns first to last of a row of the minor.
void checked_columns(const SourceRow& s, Real* re, Real* im, Real w, int c, int first, int last) {
  for (int j = first; j <= last; ++j) {
    const int k = source_column(j, c);
    re[j] = stored(double(s.g(s.s, k)) + s.g_extra[k]);
    im[j] = stored(double(s.cap(s.s, k)) * w + (divide(s.inv_l(s.s, k), w) - s.b_extra[k]));
  }
}

// A run that cannot be stored (or w = 0, where every entry divides by zero)
// is formed again by the checked loop, which stops on its first fault. A
// short run, as a sparse row's, costs less in the plain loop than a call.
void build_columns(const SourceRow& s, Real* re, Real* im, Real w, int c, int first, int last) {
  bool storable = w != 0;
  if (storable) {
    for_each_run(s.packed(), c, first, last, [&](int j, int k, int count, bool inside) {
      const Real* g = s.at(s.g, k, count, inside);
      const Real* cap = s.at(s.cap, k, count, inside);
      const Real* inv_l = s.at(s.inv_l, k, count, inside);
      constexpr int short_run = 8;
      storable = storable &&
                 (count < short_run ? unchecked_run_loop(g, s.g_extra + k, cap, inv_l,
                                                         s.b_extra + k, re + j, im + j, count, w)
                                    : unchecked_run(g, s.g_extra + k, cap, inv_l, s.b_extra + k,
                                                    re + j, im + j, count, w));
    });
  }
  if (!storable) checked_columns(s, re, im, w, c, first, last);
}

// Without frequency stamps every frequency-dependent entry is zero, and a
// row of zeros gives the sums that the cleared tables would.
SourceRow source(const Analyser& a, MinorTables t, int i, bool frequency_stamps, int length) {
  const Real* zeros = zero_row<Real>(length);
  const Real* g_extra = frequency_stamps ? t.freqdep_real.row(i) : zeros;
  const Real* b_extra = frequency_stamps ? t.freqdep_negimag.row(i) : zeros;
  return {a.conductance, a.capacitance, a.inv_inductance, i, g_extra, b_extra};
}

// Rows 1 to n of the minor, each over its span, into `m`.
void build_reduced_system(const Analyser& a, MinorTables t, Real w, int r, int c, int n,
                          bool frequency_stamps, const std::vector<RowSpan>& spans, SplitMatrix m) {
  for (int i = 1; i <= n; ++i) {
    const SourceRow row = source(a, t, source_row(i, r), frequency_stamps, n + 2);
    build_columns(row, m.re + m.at(i, 0), m.im + m.at(i, 0), w, c, spans[i].first, spans[i].last);
  }
}

template <typename T>
SplitMatrixOf<T> whole(TableOf<T>& re, TableOf<T>& im) {
  return {re.cells.data(), im.cells.data(), re.stride};
}

// Clears what the last minor may have left in a pair of work tables.
template <typename T>
void clear_tables(TableOf<T>& work_real, TableOf<T>& work_imag, WorkSpans& spans) {
  const std::size_t rows = std::size_t(work_real.stride);
  if (!spans.known || spans.rows.size() != rows) {
    for (TableOf<T>* table : {&work_real, &work_imag}) {
      std::fill(table->cells.begin(), table->cells.end(), T(0));
    }
    spans = {true, std::vector<RowSpan>(rows)};
    return;
  }
  for (std::size_t i = 0; i < rows; ++i) {
    RowSpan& span = spans.rows[i];
    if (span.first > span.last) continue;
    for (TableOf<T>* table : {&work_real, &work_imag}) {
      T* row = table->row(int(i));
      std::fill(row + span.first, row + span.last + 1, T(0));
    }
    span = {};
  }
}

void clear_work_tables(MinorTables t) { clear_tables(t.work_real, t.work_imag, t.work_spans); }

// The nodes of each element with frequency-dependent stamps: the delayed
// FET's and every line's.
template <typename Visit>
void for_each_frequency_element(const Analyser& a, Visit visit) {
  const DelayedFet& fet = a.delayed_fet;
  visit({node_index(a, fet.gate), node_index(a, fet.source), node_index(a, fet.drain)});
  for (const LineRow& line : a.line_table) {
    visit({node_index(a, line[line_in]), node_index(a, line[line_out])});
  }
}

// Per node, the columns of its saved entries and of the frequency-dependent
// stamps (every pair of an element's nodes).
const std::vector<RowSpan>& source_spans(const Analyser& a, bool frequency_stamps) {
  if (!frequency_stamps) return a.entry_spans;
  thread_local std::vector<RowSpan> spans;
  spans = a.entry_spans;
  for_each_frequency_element(a, [](std::initializer_list<int> nodes) {
    for (const int p : nodes) {
      for (const int q : nodes) {
        if (p != 0 && q != 0) spans[std::size_t(p)] = widened(spans[std::size_t(p)], q);
      }
    }
  });
  return spans;
}

// The spans of rows 1 to n of the minor without row r and column c.
const std::vector<RowSpan>& minor_spans(const Analyser& a, int r, int c, int n,
                                        bool frequency_stamps) {
  const std::vector<RowSpan>& from = source_spans(a, frequency_stamps);
  thread_local std::vector<RowSpan> spans;
  spans.assign(std::size_t(n) + 1, RowSpan{});
  for (int i = 1; i <= n; ++i) {
    const RowSpan span = from[std::size_t(source_row(i, r))];
    if (span.first > span.last) continue;
    const int first = c >= 1 && span.first > c ? span.first - 1 : span.first;
    const int last = c >= 1 && span.last >= c ? span.last - 1 : span.last;
    spans[std::size_t(i)] = {std::max(first, 1), std::min(last, n)};
  }
  return spans;
}

template <typename T>
struct ComplexOf {
  T re = 0;
  T im = 0;
};

// The exponent e of frexp(x), x in [0.5, 1) × 2^e, read from the bits of
// a normal |x|; `not_normal` for a zero, a subnormal or a value near either
// end of the range, which frexp itself then takes.
constexpr int not_normal = std::numeric_limits<int>::min();
int normal_exponent(float magnitude) {
  const int biased = int(std::bit_cast<std::uint32_t>(magnitude) >> 23);
  return biased == 0 || biased == 255 ? not_normal : biased - 126;
}
int normal_exponent(double magnitude) {
  const int biased = int(std::bit_cast<std::uint64_t>(magnitude) >> 52);
  return biased < 2 || biased > 2044 ? not_normal : biased - 1022;
}

// x × 2^-e rounded once to T, as ldexp rounds it: the product in double is
// exact for a float, and a double's scale 2^-e is itself a double.
template <typename T>
T scaled_down(T x, int e) {
  return static_cast<T>(double(x) * std::bit_cast<double>(std::uint64_t(1023 - e) << 52));
}

// x × 2^-e, with e (added to `exponent`) the exponent of its larger part,
// which so lies in [0.5, 1). Scaling by a power of two rounds nothing but a
// part that falls below the normal range, once, as ldexp does.
template <typename T>
[[gnu::always_inline]] inline ComplexOf<T> normalised(ComplexOf<T> x, int& exponent) {
  const T larger = std::max(std::fabs(x.re), std::fabs(x.im));
  if (const int e = normal_exponent(larger); e != not_normal) {
    exponent += e;
    return {scaled_down(x.re, e), scaled_down(x.im, e)};
  }
  int e = 0;
  std::frexp(larger, &e);
  exponent += e;
  return {std::ldexp(x.re, -e), std::ldexp(x.im, -e)};
}

// Stored as the path keeps its values: 32 bits, or 64.
Real kept(Real, double value) { return stored(value); }
double kept(double, double value) { return stored_double(value); }

// The product of the diagonal, taken in pairs from the outside in. Every
// factor and partial product is normalised, its exponent carried aside, so
// that the product of any number of pivots stays inside the range. The
// 64-bit path's product is rounded to 32 bits at the end, as a mantissa.
template <typename T>
ScaledComplex diagonal_product(SplitMatrixOf<T> m, int n) {
  using C = ComplexOf<T>;
  int exponent = 0;
  auto diagonal = [&](int i) {
    return normalised(C{m.re[m.at(i, i)], m.im[m.at(i, i)]}, exponent);
  };
  C product = n % 2 == 0 ? C{1, 0} : diagonal(n);
  const int last = n % 2 == 0 ? n : n - 1;
  for (int i = 1; i <= last / 2; ++i) {
    const C x = diagonal(i);
    const C y = diagonal(last + 1 - i);
    const C pair = normalised(C{kept(T(), double(x.re) * y.re - double(x.im) * y.im),
                                kept(T(), double(x.re) * y.im + double(x.im) * y.re)},
                              exponent);
    product = normalised(C{kept(T(), double(product.re) * pair.re - double(product.im) * pair.im),
                           kept(T(), double(pair.re) * product.im + double(product.re) * pair.im)},
                         exponent);
  }
  return {{static_cast<Real>(product.re), static_cast<Real>(product.im)}, exponent};
}

template <typename T>
ScaledComplex diagonal_product(TableOf<T>& work_real, TableOf<T>& work_imag, int n) {
  return diagonal_product(
      SplitMatrixOf<T>{work_real.cells.data(), work_imag.cells.data(), work_real.stride}, n);
}

}  // namespace

MinorTables own_tables(Analyser& a) {
  return {a.freqdep_real,    a.freqdep_negimag, a.work_real,         a.work_imag,
          a.work_spans,      a.highest_node,    a.wide_work_real,    a.wide_work_imag,
          a.wide_work_spans, a.wide_line_real,  a.wide_line_negimag, a.band,
          a.wide_band};
}

ScaledComplex complex_determinant(NodeTable& work_real, NodeTable& work_imag, int n) {
  // The empty minor of a network with one node or none.
  if (n <= 0) return {{1, 0}, 0};
  if (n == 1) return {{work_real(1, 1), work_imag(1, 1)}, 0};
  const SplitMatrix m{work_real.cells.data(), work_imag.cells.data(), work_real.stride};
  // A zero pivot column makes the minor singular, wherever it appears.
  if (!factorise(m, n, fastest_elimination())) return {};
  return diagonal_product(work_real, work_imag, n);
}

ScaledComplex complex_determinant(Analyser& a, int n) {
  return complex_determinant(a.work_real, a.work_imag, n);
}

Polar to_polar(Real x, Real y, Real pi) {
  if (x == 0) return {std::fabs(y), Real(y > 0 ? 90 : -90)};
  if (x < 0 && y == 0) return {std::fabs(x), 180};
  // Half-angle form of atan(t): the modulus never squares x or y directly.
  const Real t = stored(divide(y, x));
  const Real s = stored(square_root(double(t) * t + 1));
  const Real magnitude = stored(std::fabs(double(x)) * s);
  Real angle = stored(divide(std::atan(divide(t, 1 + double(s))) * 360, pi));
  if (x < 0 && t < 0) {
    angle = stored(double(angle) + 180);
  } else if (x < 0 && t > 0) {
    angle = stored(double(angle) - 180);
  }
  return {magnitude, angle};
}

namespace {

// gm × exp(-jx) = gr - j gi, as {gr, gi}.
Complex delayed_fet_admittance(const DelayedFet& fet, Real w) {
  const Real x = stored(double(w) * fet.delay * microsecond);
  return {stored(std::cos(double(x)) * fet.gm), stored(std::sin(double(x)) * fet.gm)};
}

}  // namespace

void stamp_delayed_fet(const Analyser& a, MinorTables t, Real w) {
  const DelayedFet& fet = a.delayed_fet;
  // The table of negated imaginary parts takes gi.
  const auto [gr, gi] = delayed_fet_admittance(fet, w);
  const int gate = node_index(a, fet.gate);
  const int source = node_index(a, fet.source);
  const int drain = node_index(a, fet.drain);
  add_transconductance(t.freqdep_real, drain, source, gate, source, gr);
  add_transconductance(t.freqdep_negimag, drain, source, gate, source, gi);
  for (const int node : {gate, source, drain, source}) raise_highest_node(t, node);
}

void stamp_delayed_fet(Analyser& a, Real w) { stamp_delayed_fet(a, own_tables(a), w); }

// A uniform line over the reference conductor, by its exact two-port
// admittances Y11 = Y22 = coth(gl) / ZO and Y12 = Y21 = -1 / (ZO sinh(gl)).
void stamp_line(const Analyser& a, MinorTables t, const LineRow& line, Real w) {
  const Real length = line[line_length];
  const Real zo = line[line_zo];
  const Real bl = stored(divide(square_root(line[line_er]) * w * length, speed_of_light));
  const Real cos_bl = stored(std::cos(double(bl)));
  Real sin_bl = stored(std::sin(double(bl)));
  // A lossless line whose sine vanishes would divide by zero below; a line
  // of zero length becomes a near short between its nodes.
  const Real two_pi = stored(2 * double(a.pi));
  if (bl == 0 || bl == a.pi || bl == two_pi) sin_bl = replacement_sine;
  const Real al = stored(divide(double(line[line_attenuation]) * length, a.neper_to_db));
  const Real ch = stored((exponential(al) + exponential(-double(al))) * 0.5);
  const Real sh = stored((exponential(al) - exponential(-double(al))) * 0.5);
  const double denominator = (double(sh) * sh + double(sin_bl) * sin_bl) * zo;
  const Real p = stored(divide(sin_bl, denominator));
  const Real q = stored(divide(sh, denominator));
  const int in = node_index(a, line[line_in]);
  const int out = node_index(a, line[line_out]);
  // In 64 bits the entries are added in double.
  const bool wide = wide_path(a);
  const auto put = [&](int p, int q, bool imaginary, double y) {
    if (wide) {
      (imaginary ? t.wide_line_negimag : t.wide_line_real)(p, q) += y;
    } else {
      add((imaginary ? t.freqdep_negimag : t.freqdep_real)(p, q), y);
    }
  };
  if (in != 0) {
    put(in, in, false, double(ch) * q);
    put(in, in, true, double(cos_bl) * p);
    if (out != 0) {
      put(in, out, false, -(double(cos_bl) * q));
      put(out, in, false, -(double(cos_bl) * q));
      put(in, out, true, -(double(ch) * p));
      put(out, in, true, -(double(ch) * p));
    }
  }
  if (in == 0 || out != 0) {
    put(out, out, false, double(ch) * q);
    put(out, out, true, double(cos_bl) * p);
  }
  raise_highest_node(t, in);
  raise_highest_node(t, out);
}

void stamp_line(Analyser& a, const LineRow& line, Real w) { stamp_line(a, own_tables(a), line, w); }

namespace {

// The frequency-dependent stamps write only between the nodes of their
// elements: clearing those entries clears the whole table.
void clear_frequency_stamps(const Analyser& a, MinorTables t) {
  for_each_frequency_element(a, [&t](std::initializer_list<int> nodes) {
    for (const int p : nodes) {
      for (const int q : nodes) t.freqdep_real(p, q) = t.freqdep_negimag(p, q) = 0;
    }
  });
}

// The 64-bit line tables, as large as the work tables and cleared, made when
// first wanted; afterwards cleared at the lines' nodes.
void clear_wide_line_stamps(const Analyser& a, MinorTables t) {
  const int stride = t.work_real.stride;
  if (t.wide_line_real.stride != stride) {
    for (WideTable* table : {&t.wide_line_real, &t.wide_line_negimag}) {
      table->stride = stride;
      table->cells = decltype(table->cells)(std::size_t(stride) * stride);
    }
    return;
  }
  for (const LineRow& line : a.line_table) {
    for (const int p : {node_index(a, line[line_in]), node_index(a, line[line_out])}) {
      for (const int q : {node_index(a, line[line_in]), node_index(a, line[line_out])}) {
        t.wide_line_real(p, q) = t.wide_line_negimag(p, q) = 0;
      }
    }
  }
}

}  // namespace

namespace {

// A line from a node to itself adds nothing and is not stamped.
bool stamped(const Analyser& a, const LineRow& line) {
  return node_index(a, line[line_in]) != node_index(a, line[line_out]);
}

}  // namespace

bool has_frequency_stamps(const Analyser& a) {
  const DelayedFet& fet = a.delayed_fet;
  if (node_index(a, fet.gate) != 0 || node_index(a, fet.source) != 0 ||
      node_index(a, fet.drain) != 0) {
    return true;
  }
  return std::any_of(a.line_table.begin(), a.line_table.end(),
                     [&a](const LineRow& line) { return stamped(a, line); });
}

namespace {

// The frequency-dependent tables at w; whether any stamp reaches them.
bool stamp_frequency_dependent(const Analyser& a, MinorTables t, Real w) {
  const bool frequency_stamps = has_frequency_stamps(a);
  if (frequency_stamps) {
    clear_frequency_stamps(a, t);
    if (wide_path(a)) clear_wide_line_stamps(a, t);
    stamp_delayed_fet(a, t, w);
    for (const LineRow& line : a.line_table) {
      if (stamped(a, line)) stamp_line(a, t, line, w);
    }
  } else {
    // Its admittance is formed all the same: a fault there stops the row.
    delayed_fet_admittance(a.delayed_fet, w);
  }
  return frequency_stamps;
}

// Row and column k of the work tables made those of the identity: the
// determinant becomes that of the system without node k.
template <typename T>
void tie_to_ground(TableOf<T>& work_real, TableOf<T>& work_imag, int k, int n) {
  for (int j = 1; j <= n; ++j) {
    work_real(k, j) = work_imag(k, j) = 0;
    work_real(j, k) = work_imag(j, k) = 0;
  }
  work_real(k, k) = 1;
}

// The index of node k in a reduced system of order n without `removed`
// (which, outside 1 to n, removes node n + 1); 0 for the removed node.
int reduced_index(int k, int removed, int n) {
  const int gone = removed >= 1 && removed <= n ? removed : n + 1;
  return k < gone ? k : k == gone ? 0 : k - 1;
}

// The nodes the network leaves out get the rows and columns of the
// identity, as tie_to_ground gives them, placed where row r and column c
// were removed: the minor is then that of the network without them, with
// the same cofactor signs.
template <typename T>
void leave_out_nodes(const Analyser& a, TableOf<T>& work_real, TableOf<T>& work_imag, int r, int c,
                     int n) {
  for (const int k : a.left_out) {
    const int row = k <= n + 1 ? reduced_index(k, r, n) : 0;
    const int column = k <= n + 1 ? reduced_index(k, c, n) : 0;
    for (int j = 1; j <= n; ++j) {
      if (row != 0) work_real(row, j) = work_imag(row, j) = 0;
      if (column != 0) work_real(j, column) = work_imag(j, column) = 0;
    }
    if (row != 0 && column != 0) work_real(row, column) = 1;
  }
}

void leave_out_nodes(const Analyser& a, MinorTables t, int r, int c, int n) {
  leave_out_nodes(a, t.work_real, t.work_imag, r, c, n);
}

// Row and column `join.from` added to row and column `join.into`: the
// nodal equations of the two nodes as one, in the voltages relative to it.
template <typename T>
void join_nodes(TableOf<T>& work_real, TableOf<T>& work_imag, Join join, int n) {
  for (TableOf<T>* table : {&work_real, &work_imag}) {
    for (int j = 1; j <= n; ++j) {
      (*table)(join.into, j) = kept(T(), double((*table)(join.into, j)) + (*table)(join.from, j));
    }
    for (int i = 1; i <= n; ++i) {
      (*table)(i, join.into) = kept(T(), double((*table)(i, join.into)) + (*table)(i, join.from));
    }
  }
}

// The nodes the network leaves out, the join and the grounded nodes, in
// that order, into the system of order n.
template <typename T>
void ground_and_join(const Analyser& a, TableOf<T>& work_real, TableOf<T>& work_imag, int n,
                     std::span<const int> grounded, Join join) {
  leave_out_nodes(a, work_real, work_imag, 0, 0, n);
  if (join.from >= 1 && join.into >= 1 && join.from != join.into) {
    join_nodes(work_real, work_imag, join, n);
    tie_to_ground(work_real, work_imag, join.from, n);
  }
  for (const int k : grounded) {
    if (k >= 1 && k <= n) tie_to_ground(work_real, work_imag, k, n);
  }
}

// The minor without row r and column c built as a dense matrix.
void build_dense(const Analyser& a, MinorTables t, Real w, int r, int c, int n,
                 bool frequency_stamps) {
  clear_work_tables(t);
  std::fill(t.work_spans.rows.begin() + 1, t.work_spans.rows.begin() + n + 1, RowSpan{1, n});
  build_reduced_system(a, t, w, r, c, n, frequency_stamps, t.work_spans.rows,
                       whole(t.work_real, t.work_imag));
}

ScaledComplex dense_determinant(const Analyser& a, MinorTables t, Real w, int r, int c, int n,
                                bool frequency_stamps) {
  build_dense(a, t, w, r, c, n, frequency_stamps);
  leave_out_nodes(a, t, r, c, n);
  return complex_determinant(t.work_real, t.work_imag, n);
}

bool has_zero_part(const ScaledComplex& x) { return x.mantissa.re == 0 || x.mantissa.im == 0; }

// The stride of band tables that hold rows 1 to n of `spans` with a column
// to spare on either side: with kl and ku the widths below and above the
// diagonal, an elimination that exchanges rows and leaves the multipliers in
// place keeps row i within columns i - kl to i + kl + ku, so no entry it
// reads or writes lands on another row's. 0 when that is no narrower than a
// whole row.
int band_stride(const std::vector<RowSpan>& spans, int n) {
  int below = 0;
  int above = 0;
  for (int i = 1; i <= n; ++i) {
    if (spans[i].first > spans[i].last) continue;
    below = std::max(below, i - spans[i].first);
    above = std::max(above, spans[i].last - i);
  }
  const int stride = 2 * below + above + 3;
  return stride < n + 1 ? stride : 0;
}

// Band tables of `stride` for rows and columns 0 to n, cleared of what the
// last minor wrote.
template <typename T>
SplitMatrixOf<T> band_matrix(BandTablesOf<T>& band, int stride, int n) {
  const std::size_t cells = std::size_t(n + 2) * std::size_t(stride) + std::size_t(n) + 2;
  for (auto* part : {&band.re, &band.im}) {
    std::fill(part->begin(), part->begin() + std::ptrdiff_t(std::min(cells, part->size())), T(0));
    if (part->size() < cells) part->resize(cells);
  }
  band.stride = stride;
  return {band.re.data(), band.im.data(), stride};
}

// A sparse minor's determinant from its band.
struct BandDeterminant {
  ScaledComplex value;
  bool zero_signs_kept = true;  // as the whole tables would give it
};

// A sparse minor factorised over its band in band tables, when they are
// narrower than whole rows. The elimination there is the whole tables' own,
// and so is the fault it stops on.
template <typename T, typename Build>
std::optional<BandDeterminant> band_determinant(BandTablesOf<T>& band,
                                                const std::vector<RowSpan>& spans, int n,
                                                Build build) {
  const int stride = band_stride(spans, n);
  if (stride == 0) return std::nullopt;
  const SplitMatrixOf<T> m = band_matrix(band, stride, n);
  build(m);
  thread_local std::vector<RowSpan> rows;
  rows = spans;
  const SparseFactors factors = factorise_sparse(m, n, rows, Multipliers::left);
  if (!factors.regular) return BandDeterminant{};
  return BandDeterminant{diagonal_product(m, n), factors.zero_signs_kept};
}

// A sparse minor over its band. Its determinant is the dense one's but for
// the sign of a zero part, which it keeps too unless rows were exchanged or
// a negative zero met the elimination; then a determinant with a zero part
// is made again as a dense one.
ScaledComplex determinant(const Analyser& a, MinorTables t, Real w, int r, int c, int n,
                          bool frequency_stamps) {
  // Saved tables without their spans were written some other way; nodes
  // left out make rows of the identity across the band.
  const bool spans_known = a.entry_spans.size() == std::size_t(a.nodes) + 1;
  if (n < 2 || w == 0 || !spans_known || !a.left_out.empty()) {
    return dense_determinant(a, t, w, r, c, n, frequency_stamps);
  }
  const std::vector<RowSpan>& spans = minor_spans(a, r, c, n, frequency_stamps);
  if (!sparse_pays(spans, n)) return dense_determinant(a, t, w, r, c, n, frequency_stamps);
  // Below zero frequency every empty entry is a negative zero in the dense
  // matrix and a positive one in the band.
  const auto kept = [w](const ScaledComplex& x, bool zero_signs_kept) {
    return (zero_signs_kept && w > 0) || !has_zero_part(x);
  };
  if (w > 0) {
    const auto banded = band_determinant(t.band, spans, n, [&](SplitMatrix m) {
      build_reduced_system(a, t, w, r, c, n, frequency_stamps, spans, m);
    });
    if (banded) {
      if (kept(banded->value, banded->zero_signs_kept)) return banded->value;
      return dense_determinant(a, t, w, r, c, n, frequency_stamps);
    }
  }
  clear_work_tables(t);
  std::copy(spans.begin() + 1, spans.end(), t.work_spans.rows.begin() + 1);
  const SplitMatrix m = whole(t.work_real, t.work_imag);
  build_reduced_system(a, t, w, r, c, n, frequency_stamps, spans, m);
  const SparseFactors factors = factorise_sparse(m, n, t.work_spans.rows);
  if (!factors.regular) return {};
  const ScaledComplex sparse = diagonal_product(m, n);
  if (kept(sparse, factors.zero_signs_kept)) return sparse;
  return dense_determinant(a, t, w, r, c, n, frequency_stamps);
}

// --- the 64-bit path ----------------------------------------------------------

// Its work tables, as large as the 32-bit ones, made when first wanted.
void size_wide_tables(MinorTables t) {
  const int stride = t.work_real.stride;
  if (t.wide_work_real.stride == stride) return;
  for (WideTable* table : {&t.wide_work_real, &t.wide_work_imag}) {
    table->stride = stride;
    table->cells = decltype(table->cells)(std::size_t(stride) * stride);
  }
  t.wide_work_spans = {true, std::vector<RowSpan>(std::size_t(stride))};
}

// The rows of the minor over their spans from the 64-bit entry tables (a
// delayed FET's stamps are the 32-bit ones, the lines' their own 64-bit
// ones). At w = 0 the first entry divides by zero, as the 32-bit path's does.
void build_wide_system(const Analyser& a, MinorTables t, double w, int r, int c, int n,
                       bool frequency_stamps, const std::vector<RowSpan>& spans,
                       SplitMatrixOf<double> m) {
  if (w == 0) divide(a.wide_inv_inductance(source_row(1, r), source_column(1, c)), w);
  const Real* zeros = zero_row<Real>(n + 2);
  const double* wide_zeros = zero_row<double>(n + 2);
  for (int i = 1; i <= n; ++i) {
    const int s = source_row(i, r);
    const SourceRowOf<double, Real> row{a.wide_conductance,
                                        a.wide_capacitance,
                                        a.wide_inv_inductance,
                                        s,
                                        frequency_stamps ? t.freqdep_real.row(s) : zeros,
                                        frequency_stamps ? t.freqdep_negimag.row(s) : zeros};
    const double* g_line = frequency_stamps ? t.wide_line_real.row(s) : wide_zeros;
    const double* b_line = frequency_stamps ? t.wide_line_negimag.row(s) : wide_zeros;
    double* re = m.re + m.at(i, 0);
    double* im = m.im + m.at(i, 0);
    for_each_run(
        row.packed(), c, spans[i].first, spans[i].last, [&](int j, int k, int count, bool inside) {
          const double* g = row.at(row.g, k, count, inside);
          const double* cap = row.at(row.cap, k, count, inside);
          const double* inv_l = row.at(row.inv_l, k, count, inside);
          for (int x = 0; x < count; ++x) {
            const int e = k + x;  // the extras' source column
            re[j + x] = stored_double(g[x] + (row.g_extra[e] + g_line[e]));
            im[j + x] = stored_double(cap[x] * w + (inv_l[x] / w - (row.b_extra[e] + b_line[e])));
          }
        });
  }
}

// The same minor in 64 bits: every minor over its band (a dense one's band
// is the whole matrix), so that its answer is one on every path and thread.
ScaledComplex wide_determinant(const Analyser& a, MinorTables t, Real w, int r, int c, int n,
                               bool frequency_stamps) {
  if (n <= 0) return {{1, 0}, 0};
  size_wide_tables(t);
  std::vector<RowSpan> spans = minor_spans(a, r, c, n, frequency_stamps);
  // Nodes left out make rows of the identity across the band.
  if (!a.left_out.empty()) std::fill(spans.begin() + 1, spans.end(), RowSpan{1, n});
  if (a.left_out.empty() && w != 0) {
    const auto banded = band_determinant(t.wide_band, spans, n, [&](SplitMatrixOf<double> m) {
      build_wide_system(a, t, w, r, c, n, frequency_stamps, spans, m);
    });
    if (banded) return banded->value;
  }
  clear_tables(t.wide_work_real, t.wide_work_imag, t.wide_work_spans);
  std::copy(spans.begin() + 1, spans.end(), t.wide_work_spans.rows.begin() + 1);
  const SplitMatrixOf<double> m = whole(t.wide_work_real, t.wide_work_imag);
  build_wide_system(a, t, w, r, c, n, frequency_stamps, spans, m);
  leave_out_nodes(a, t.wide_work_real, t.wide_work_imag, r, c, n);
  if (!factorise_sparse(m, n, t.wide_work_spans.rows).regular) return {};
  return diagonal_product(m, n);
}

// The whole system in 64 bits, over the band of every row (the joins and
// ties reach across it), with nodes grounded and joined.
ScaledComplex wide_grounded(const Analyser& a, MinorTables t, Real w, int n, bool frequency_stamps,
                            std::span<const int> grounded, Join join) {
  if (n <= 0) return {{1, 0}, 0};
  size_wide_tables(t);
  const std::vector<RowSpan> spans(std::size_t(n) + 1, RowSpan{1, n});
  clear_tables(t.wide_work_real, t.wide_work_imag, t.wide_work_spans);
  std::copy(spans.begin() + 1, spans.end(), t.wide_work_spans.rows.begin() + 1);
  const SplitMatrixOf<double> m = whole(t.wide_work_real, t.wide_work_imag);
  build_wide_system(a, t, w, 0, 0, n, frequency_stamps, spans, m);
  ground_and_join(a, t.wide_work_real, t.wide_work_imag, n, grounded, join);
  if (!factorise_sparse(m, n, t.wide_work_spans.rows).regular) return {};
  return diagonal_product(m, n);
}

}  // namespace

ScaledComplex solve_minor_scaled(const Analyser& a, MinorTables t, Real w, int r, int c) {
  const bool frequency_stamps = stamp_frequency_dependent(a, t, w);
  // A row or column node above every stamped node belongs to no element: the
  // system reaches up to it, with the empty row and column of an unused node.
  const int n = std::max({t.highest_node, r, c}) - 1;
  if (wide_path(a)) return wide_determinant(a, t, w, r, c, n, frequency_stamps);
  return determinant(a, t, w, r, c, n, frequency_stamps);
}

Polar solve_minor(const Analyser& a, MinorTables t, Real w, int r, int c) {
  return polar_of(solve_minor_scaled(a, t, w, r, c), a.pi);
}

Polar solve_minor(Analyser& a, Real w, int r, int c) {
  return solve_minor(a, own_tables(a), w, r, c);
}

ScaledComplex solve_grounded(const Analyser& a, MinorTables t, Real w, int reach,
                             std::span<const int> grounded, Join join) {
  const bool frequency_stamps = stamp_frequency_dependent(a, t, w);
  const int n = std::max({t.highest_node, reach, join.from, join.into});
  if (wide_path(a)) {
    return wide_grounded(a, t, w, n, frequency_stamps, grounded, join);
  }
  build_dense(a, t, w, 0, 0, n, frequency_stamps);
  ground_and_join(a, t.work_real, t.work_imag, n, grounded, join);
  return complex_determinant(t.work_real, t.work_imag, n);
}

Polar polar_of(ScaledComplex x, Real pi) {
  Polar p = to_polar(x.mantissa.re, x.mantissa.im, pi);
  p.exponent = x.exponent;
  return p;
}

ScaledComplex negated(ScaledComplex x) {
  return {{stored(-double(x.mantissa.re)), stored(-double(x.mantissa.im))}, x.exponent};
}

// Both brought to the larger exponent, which may round away the low bits of
// the smaller; a zero operand has no exponent of its own.
ScaledComplex difference(ScaledComplex x, ScaledComplex y) {
  const auto zero = [](ScaledComplex z) { return z.mantissa.re == 0 && z.mantissa.im == 0; };
  if (zero(y)) return x;
  if (zero(x)) return negated(y);
  const int exponent = std::max(x.exponent, y.exponent);
  const auto part = [exponent](Real value, int own) {
    return std::ldexp(double(value), own - exponent);
  };
  const double re = part(x.mantissa.re, x.exponent) - part(y.mantissa.re, y.exponent);
  const double im = part(x.mantissa.im, x.exponent) - part(y.mantissa.im, y.exponent);
  if (re == 0 && im == 0) return {};
  int shift = 0;
  std::frexp(std::max(std::fabs(re), std::fabs(im)), &shift);
  return {{stored(std::ldexp(re, -shift)), stored(std::ldexp(im, -shift))}, exponent + shift};
}
