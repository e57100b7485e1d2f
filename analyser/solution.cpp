#include "analyser/solution.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analyser/elimination_kernels.h"
#include "analyser/factorisation.h"
#include "analyser/network.h"

namespace {

// The stored constants of the line model.
constexpr Real replacement_sine = -1E-7f;
constexpr Real microsecond = 1E-6f;

void add(Real& entry, double y) { entry = stored(entry + y); }
void subtract(Real& entry, double y) { entry = stored(entry - y); }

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

struct SourceRow {
  const Real *g, *g_extra, *cap, *inv_l, *b_extra;
};

void checked_row(SourceRow s, Real* re, Real* im, Real w, int c, int n) {
  int column_shift = 0;
  for (int j = 1; j <= n; ++j) {
    if (j == c) column_shift = 1;
    const int k = j + column_shift;
    re[j] = stored(double(s.g[k]) + s.g_extra[k]);
    im[j] = stored(double(s.cap[k]) * w + (divide(s.inv_l[k], w) - s.b_extra[k]));
  }
}

// Columns 1 to c - 1 come from the same columns, c to n from the next ones.
bool unchecked_row(SourceRow s, Real* re, Real* im, Real w, int c, int n) {
  const int split = c >= 1 && c <= n ? c : n + 1;
  const bool before = unchecked_run(s.g + 1, s.g_extra + 1, s.cap + 1, s.inv_l + 1, s.b_extra + 1,
                                    re + 1, im + 1, split - 1, w);
  const bool after =
      unchecked_run(s.g + split + 1, s.g_extra + split + 1, s.cap + split + 1, s.inv_l + split + 1,
                    s.b_extra + split + 1, re + split, im + split, n + 1 - split, w);
  return before && after;
}

// A row of zeros at least `length` long.
const Real* zero_row(int length) {
  thread_local std::vector<Real> zeros;
  if (int(zeros.size()) < length) zeros.assign(std::size_t(length), 0);
  return zeros.data();
}

// A row that cannot be stored (or w = 0, where every entry divides by zero)
// is formed again by the checked loop, which stops on its first fault.
// Without frequency stamps every frequency-dependent entry is zero, and a
// row of zeros gives the sums that the cleared tables would.
void build_reduced_system(const Analyser& a, MinorTables t, Real w, int r, int c, int n,
                          bool frequency_stamps) {
  const Real* zeros = zero_row(n + 2);
  int row_shift = 0;
  for (int i = 1; i <= n; ++i) {
    if (i == r) row_shift = 1;
    const int source_row = i + row_shift;
    const Real* g_extra = frequency_stamps ? t.freqdep_real.row(source_row) : zeros;
    const Real* b_extra = frequency_stamps ? t.freqdep_negimag.row(source_row) : zeros;
    const SourceRow source{a.conductance.row(source_row), g_extra, a.capacitance.row(source_row),
                           a.inv_inductance.row(source_row), b_extra};
    Real* re = t.work_real.row(i);
    Real* im = t.work_imag.row(i);
    if (w == 0 || !unchecked_row(source, re, im, w, c, n)) checked_row(source, re, im, w, c, n);
  }
}

// x × 2^-e, with e (added to `exponent`) the exponent of its larger part,
// which so lies in [0.5, 1). Scaling by a power of two rounds nothing.
Complex normalised(Complex x, int& exponent) {
  int e = 0;
  std::frexp(std::max(std::fabs(x.re), std::fabs(x.im)), &e);
  exponent += e;
  return {std::ldexp(x.re, -e), std::ldexp(x.im, -e)};
}

// The product of the diagonal, taken in pairs from the outside in. Every
// factor and partial product is normalised, its exponent carried aside, so
// that the product of any number of pivots stays inside the 32-bit range.
ScaledComplex diagonal_product(const NodeTable& work_real, const NodeTable& work_imag, int n) {
  int exponent = 0;
  auto diagonal = [&](int i) { return normalised({work_real(i, i), work_imag(i, i)}, exponent); };
  Complex product = n % 2 == 0 ? Complex{1, 0} : diagonal(n);
  const int last = n % 2 == 0 ? n : n - 1;
  for (int i = 1; i <= last / 2; ++i) {
    const Complex x = diagonal(i);
    const Complex y = diagonal(last + 1 - i);
    const Complex pair = normalised({stored(double(x.re) * y.re - double(x.im) * y.im),
                                     stored(double(x.re) * y.im + double(x.im) * y.re)},
                                    exponent);
    product = normalised({stored(double(product.re) * pair.re - double(product.im) * pair.im),
                          stored(double(pair.re) * product.im + double(product.re) * pair.im)},
                         exponent);
  }
  return {product, exponent};
}

}  // namespace

MinorTables own_tables(Analyser& a) {
  return {a.freqdep_real, a.freqdep_negimag, a.work_real, a.work_imag, a.highest_node};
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
  if (in != 0) {
    add(t.freqdep_real(in, in), double(ch) * q);
    add(t.freqdep_negimag(in, in), double(cos_bl) * p);
    if (out != 0) {
      subtract(t.freqdep_real(in, out), double(cos_bl) * q);
      subtract(t.freqdep_real(out, in), double(cos_bl) * q);
      subtract(t.freqdep_negimag(in, out), double(ch) * p);
      subtract(t.freqdep_negimag(out, in), double(ch) * p);
    }
  }
  if (in == 0 || out != 0) {
    add(t.freqdep_real(out, out), double(ch) * q);
    add(t.freqdep_negimag(out, out), double(cos_bl) * p);
  }
  raise_highest_node(t, in);
  raise_highest_node(t, out);
}

void stamp_line(Analyser& a, const LineRow& line, Real w) { stamp_line(a, own_tables(a), line, w); }

// Every stamp raises `highest_node` to its nodes, so entries beyond it were
// never written: clearing the block up to it clears the whole table.
void clear_used_block(MinorTables t, NodeTable& table) {
  const int last = std::min(t.highest_node, table.stride - 1);
  for (int i = 0; i <= last; ++i) std::fill(table.row(i), table.row(i) + last + 1, Real(0));
}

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
    clear_used_block(t, t.freqdep_real);
    clear_used_block(t, t.freqdep_negimag);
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
void tie_to_ground(MinorTables t, int k, int n) {
  for (int j = 1; j <= n; ++j) {
    t.work_real(k, j) = t.work_imag(k, j) = 0;
    t.work_real(j, k) = t.work_imag(j, k) = 0;
  }
  t.work_real(k, k) = 1;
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
void leave_out_nodes(const Analyser& a, MinorTables t, int r, int c, int n) {
  for (const int k : a.left_out) {
    const int row = k <= n + 1 ? reduced_index(k, r, n) : 0;
    const int column = k <= n + 1 ? reduced_index(k, c, n) : 0;
    for (int j = 1; j <= n; ++j) {
      if (row != 0) t.work_real(row, j) = t.work_imag(row, j) = 0;
      if (column != 0) t.work_real(j, column) = t.work_imag(j, column) = 0;
    }
    if (row != 0 && column != 0) t.work_real(row, column) = 1;
  }
}

// Row and column `join.from` added to row and column `join.into`: the
// nodal equations of the two nodes as one, in the voltages relative to it.
void join_nodes(MinorTables t, Join join, int n) {
  for (NodeTable* table : {&t.work_real, &t.work_imag}) {
    for (int j = 1; j <= n; ++j) {
      (*table)(join.into, j) = stored(double((*table)(join.into, j)) + (*table)(join.from, j));
    }
    for (int i = 1; i <= n; ++i) {
      (*table)(i, join.into) = stored(double((*table)(i, join.into)) + (*table)(i, join.from));
    }
  }
}

}  // namespace

ScaledComplex solve_minor_scaled(const Analyser& a, MinorTables t, Real w, int r, int c) {
  const bool frequency_stamps = stamp_frequency_dependent(a, t, w);
  // A row or column node above every stamped node belongs to no element: the
  // system reaches up to it, with the empty row and column of an unused node.
  const int n = std::max({t.highest_node, r, c}) - 1;
  build_reduced_system(a, t, w, r, c, n, frequency_stamps);
  leave_out_nodes(a, t, r, c, n);
  return complex_determinant(t.work_real, t.work_imag, n);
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
  build_reduced_system(a, t, w, 0, 0, n, frequency_stamps);
  leave_out_nodes(a, t, 0, 0, n);
  if (join.from >= 1 && join.into >= 1 && join.from != join.into) {
    join_nodes(t, join, n);
    tie_to_ground(t, join.from, n);
  }
  for (const int k : grounded) {
    if (k >= 1 && k <= n) tie_to_ground(t, k, n);
  }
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
