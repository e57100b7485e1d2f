#include "analyser/solution.h"

#include <algorithm>
#include <cmath>

#include "analyser/network.h"

namespace {

// The stored constants of the line model.
constexpr Real replacement_sine = -1E-7f;
constexpr Real microsecond = 1E-6f;

void add(Real& entry, double y) { entry = stored(entry + y); }
void subtract(Real& entry, double y) { entry = stored(entry - y); }

void build_reduced_system(Analyser& a, Real w, int r, int c, int n) {
  int row_shift = 0;
  for (int i = 1; i <= n; ++i) {
    if (i == r) row_shift = 1;
    const int source_row = i + row_shift;
    const Real* g = a.conductance.row(source_row);
    const Real* g_extra = a.freqdep_real.row(source_row);
    const Real* cap = a.capacitance.row(source_row);
    const Real* inv_l = a.inv_inductance.row(source_row);
    const Real* b_extra = a.freqdep_negimag.row(source_row);
    Real* re = a.work_real.row(i);
    Real* im = a.work_imag.row(i);
    int column_shift = 0;
    for (int j = 1; j <= n; ++j) {
      if (j == c) column_shift = 1;
      const int k = j + column_shift;
      re[j] = stored(double(g[k]) + g_extra[k]);
      im[j] = stored(double(cap[k]) * w + (divide(inv_l[k], w) - b_extra[k]));
    }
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
ScaledComplex diagonal_product(Analyser& a, int n) {
  int exponent = 0;
  auto diagonal = [&](int i) {
    return normalised({a.work_real(i, i), a.work_imag(i, i)}, exponent);
  };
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

Real modulus_sum(Real re, Real im) { return stored(std::fabs(double(re)) + std::fabs(double(im))); }

// Row p of the largest |Re| + |Im| in column k, rows k to n; ties keep the
// earlier row. -1 when the whole column is zero.
int pivot_row(Analyser& a, int k, int n) {
  Real best = modulus_sum(a.work_real(k, k), a.work_imag(k, k));
  int p = k;
  for (int i = k; i <= n; ++i) {
    const Real m = modulus_sum(a.work_real(i, k), a.work_imag(i, k));
    if (m > best) {
      best = m;
      p = i;
    }
  }
  return best == 0 ? -1 : p;
}

// Exchanging two rows would turn the determinant's sign; negating the row
// that moves down keeps it.
void exchange_rows(Analyser& a, int k, int p, int n) {
  Real* re_k = a.work_real.row(k);
  Real* im_k = a.work_imag.row(k);
  Real* re_p = a.work_real.row(p);
  Real* im_p = a.work_imag.row(p);
  for (int j = 1; j <= n; ++j) {
    const Real t_re = -re_k[j];
    const Real t_im = -im_k[j];
    re_k[j] = re_p[j];
    im_k[j] = im_p[j];
    re_p[j] = t_re;
    im_p[j] = t_im;
  }
}

void divide_by_pivot(Analyser& a, int k, int n) {
  const Real pivot_re = a.work_real(k, k);
  const Real pivot_im = a.work_imag(k, k);
  const Real d = stored(double(pivot_re) * pivot_re + double(pivot_im) * pivot_im);
  for (int i = k + 1; i <= n; ++i) {
    Real& re = a.work_real(i, k);
    Real& im = a.work_imag(i, k);
    const Real new_re = stored(divide(double(re) * pivot_re + double(im) * pivot_im, d));
    const Real new_im = stored(divide(double(pivot_re) * im - double(re) * pivot_im, d));
    re = new_re;
    im = new_im;
  }
}

// A partial sum of the factorisation, rounded to 32 bits as `stored` rounds
// it. An infinite or undefined partial sum stays so through the remaining
// subtractions and products, so checking each entry's finished sum with
// `stored` stops exactly the runs that a check of every term would stop, and
// keeps the call out of the innermost loops.
Real partial(double value) { return static_cast<Real>(value); }

// Row k of the upper factor: a[k][j] -= a[k][i] × a[i][j] for i below k.
// Each entry takes its terms in increasing i; running i outside lets the
// inner loop walk rows i and k contiguously.
void update_row(Analyser& a, int k, int n) {
  Real* re_k = a.work_real.row(k);
  Real* im_k = a.work_imag.row(k);
  for (int i = 1; i < k; ++i) {
    const double l_re = re_k[i];
    const double l_im = im_k[i];
    const Real* re_i = a.work_real.row(i);
    const Real* im_i = a.work_imag.row(i);
    for (int j = k + 1; j <= n; ++j) {
      re_k[j] = partial(re_k[j] - l_re * re_i[j] + l_im * im_i[j]);
      im_k[j] = partial(im_k[j] - l_im * re_i[j] - l_re * im_i[j]);
    }
  }
  for (int j = k + 1; j <= n; ++j) {
    re_k[j] = stored(re_k[j]);
    im_k[j] = stored(im_k[j]);
  }
}

// Rows first to first + rows - 1 of column k: a[i][k] -= a[i][j] × a[j][k]
// for j below k, in increasing j. Each entry's sum is a chain of dependent
// roundings; running several rows side by side lets their chains overlap.
template <int rows>
void update_column_rows(Analyser& a, int k, int first) {
  const Real* u_re = a.column_real.data();
  const Real* u_im = a.column_imag.data();
  const Real* re_row[rows];
  const Real* im_row[rows];
  Real re[rows];
  Real im[rows];
  for (int r = 0; r < rows; ++r) {
    re_row[r] = a.work_real.row(first + r);
    im_row[r] = a.work_imag.row(first + r);
    re[r] = re_row[r][k];
    im[r] = im_row[r][k];
  }
  for (int j = 1; j < k; ++j) {
    const double upper_re = u_re[j];
    const double upper_im = u_im[j];
    for (int r = 0; r < rows; ++r) {
      const double l_re = re_row[r][j];
      const double l_im = im_row[r][j];
      re[r] = partial(re[r] - l_re * upper_re + l_im * upper_im);
      im[r] = partial(im[r] - l_im * upper_re - l_re * upper_im);
    }
  }
  for (int r = 0; r < rows; ++r) {
    a.work_real(first + r, k) = stored(re[r]);
    a.work_imag(first + r, k) = stored(im[r]);
  }
}

// Column k, rows k to n. Its upper part is gathered once so that both
// operands of the inner loop are read contiguously.
void update_column(Analyser& a, int k, int n) {
  for (int j = 1; j < k; ++j) {
    a.column_real[j] = a.work_real(j, k);
    a.column_imag[j] = a.work_imag(j, k);
  }
  constexpr int block = 4;
  int i = k;
  for (; i + block - 1 <= n; i += block) update_column_rows<block>(a, k, i);
  for (; i <= n; ++i) update_column_rows<1>(a, k, i);
}

}  // namespace

ScaledComplex complex_determinant(Analyser& a, int n) {
  // The empty minor of a network with one node or none.
  if (n <= 0) return {{1, 0}, 0};
  if (n == 1) return {{a.work_real(1, 1), a.work_imag(1, 1)}, 0};
  // Left-looking Doolittle LU with partial pivoting: when column k is
  // reached, its entries from row k down are complete.
  for (int k = 1; k < n;) {
    const int p = pivot_row(a, k, n);
    // A zero pivot column makes the minor singular, wherever it appears.
    if (p < 0) return {};
    if (p != k) exchange_rows(a, k, p, n);
    divide_by_pivot(a, k, n);
    if (k > 1) update_row(a, k, n);
    ++k;
    update_column(a, k, n);
  }
  return diagonal_product(a, n);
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

void stamp_delayed_fet(Analyser& a, Real w) {
  const DelayedFet& fet = a.delayed_fet;
  const Real x = stored(double(w) * fet.delay * microsecond);
  // gm × exp(-jx) = gr - j gi; the table of negated imaginary parts takes gi.
  const Real gr = stored(std::cos(double(x)) * fet.gm);
  const Real gi = stored(std::sin(double(x)) * fet.gm);
  const int gate = node_index(a, fet.gate);
  const int source = node_index(a, fet.source);
  const int drain = node_index(a, fet.drain);
  add_transconductance(a.freqdep_real, drain, source, gate, source, gr);
  add_transconductance(a.freqdep_negimag, drain, source, gate, source, gi);
  for (const int node : {gate, source, drain, source}) raise_highest_node(a, node);
}

// A uniform line over the reference conductor, by its exact two-port
// admittances Y11 = Y22 = coth(gl) / ZO and Y12 = Y21 = -1 / (ZO sinh(gl)).
void stamp_line(Analyser& a, const LineRow& line, Real w) {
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
    add(a.freqdep_real(in, in), double(ch) * q);
    add(a.freqdep_negimag(in, in), double(cos_bl) * p);
    if (out != 0) {
      subtract(a.freqdep_real(in, out), double(cos_bl) * q);
      subtract(a.freqdep_real(out, in), double(cos_bl) * q);
      subtract(a.freqdep_negimag(in, out), double(ch) * p);
      subtract(a.freqdep_negimag(out, in), double(ch) * p);
    }
  }
  if (in == 0 || out != 0) {
    add(a.freqdep_real(out, out), double(ch) * q);
    add(a.freqdep_negimag(out, out), double(cos_bl) * p);
  }
  raise_highest_node(a, in);
  raise_highest_node(a, out);
}

// Every stamp raises `highest_node` to its nodes, so entries beyond it were
// never written: clearing the block up to it clears the whole table.
void clear_used_block(Analyser& a, NodeTable& table) {
  const int last = std::min(a.highest_node, table.stride - 1);
  for (int i = 0; i <= last; ++i) std::fill(table.row(i), table.row(i) + last + 1, Real(0));
}

Polar solve_minor(Analyser& a, Real w, int r, int c) {
  clear_used_block(a, a.freqdep_real);
  clear_used_block(a, a.freqdep_negimag);
  stamp_delayed_fet(a, w);
  for (const LineRow& line : a.line_table) {
    if (node_index(a, line[line_in]) != node_index(a, line[line_out])) stamp_line(a, line, w);
  }
  // A row or column node above every stamped node belongs to no element: the
  // system reaches up to it, with the empty row and column of an unused node.
  const int n = std::max({a.highest_node, r, c}) - 1;
  build_reduced_system(a, w, r, c, n);
  const ScaledComplex determinant = complex_determinant(a, n);
  Polar minor = to_polar(determinant.mantissa.re, determinant.mantissa.im, a.pi);
  minor.exponent = determinant.exponent;
  return minor;
}
