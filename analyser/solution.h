// The network at one angular frequency: the magnitude and angle of any
// minor of its nodal admittance matrix.
//
// A minor is the product of as many pivots as the network has nodes, which
// leaves the 32-bit range from a few tens of nodes on. Minors are therefore
// carried as a mantissa and a power-of-two exponent; scaling by a power of
// two is exact, so a minor inside the range keeps every bit of its value.
#pragma once

#include <span>

#include "analyser/analyser.h"

struct Complex {
  Real re = 0;
  Real im = 0;
};

// mantissa × 2^exponent
struct ScaledComplex {
  Complex mantissa;
  int exponent = 0;
};

// A modulus of magnitude × 2^exponent at an angle.
struct Polar {
  Real magnitude = 0;
  Real angle = 0;  // degrees, -180 to 180
  int exponent = 0;
};

// What evaluating a minor writes: the frequency-dependent tables, the matrix
// it factorises and the highest node its stamps reach. The analyser's own
// tables serve the calling thread; each worker of a sweep has its own, and
// the entry tables stay shared and unchanged.
struct MinorTables {
  NodeTable& freqdep_real;
  NodeTable& freqdep_negimag;
  NodeTable& work_real;
  NodeTable& work_imag;
  WorkSpans& work_spans;
  int& highest_node;
  WideTable& wide_work_real;
  WideTable& wide_work_imag;
  WorkSpans& wide_work_spans;
  WideTable& wide_line_real;
  WideTable& wide_line_negimag;
  BandTables& band;
  WideBandTables& wide_band;
};
MinorTables own_tables(Analyser& a);

// Builds the admittance matrix at w of nodes 1 to `highest_node`, or to r or
// c when one is higher, removes row r and column c (node indexes), and
// returns the determinant of the rest.
//
// A sparse minor is built from the entries other than zero alone and
// factorised over its band; the answer is the dense factorisation's, bit for
// bit.
Polar solve_minor(const Analyser& a, MinorTables t, Real w, int r, int c);
Polar solve_minor(Analyser& a, Real w, int r, int c);
// The same minor before its polar form, the form minors are added in.
ScaledComplex solve_minor_scaled(const Analyser& a, MinorTables t, Real w, int r, int c);

// A short from node `from` to node `into`, which leaves them one node.
struct Join {
  int from = 0;
  int into = 0;
};

// The determinant of the system of nodes 1 to `highest_node`, or to `reach`
// when higher, with the `grounded` nodes tied to ground: their rows and
// columns taken out. With none it is the determinant of the whole system;
// with some, a principal minor. A `join` of two nodes (neither grounded)
// adds the row and column of `from` to those of `into` and takes them out:
// the determinant of the network with the two shorted together.
ScaledComplex solve_grounded(const Analyser& a, MinorTables t, Real w, int reach,
                             std::span<const int> grounded, Join join = {});

Polar polar_of(ScaledComplex x, Real pi);
ScaledComplex negated(ScaledComplex x);
// x - y, normalised as the determinants are.
ScaledComplex difference(ScaledComplex x, ScaledComplex y);

// The speed of a wave on a line of relative permittivity 1, m/s.
constexpr Real speed_of_light = 300000000;

// Whether a stamp of the delayed FET or of a line reaches the system (one on
// ground rows and columns alone does not). Without one, the minors leave
// the frequency-dependent tables untouched.
bool has_frequency_stamps(const Analyser& a);

// The frequency-dependent stamps, into `freqdep_real` and `freqdep_negimag`.
void stamp_delayed_fet(const Analyser& a, MinorTables t, Real w);
void stamp_delayed_fet(Analyser& a, Real w);
void stamp_line(const Analyser& a, MinorTables t, const LineRow& line, Real w);
void stamp_line(Analyser& a, const LineRow& line, Real w);

// The determinant of entries [1..n][1..n] of (`work_real`, `work_imag`),
// factorised in place.
ScaledComplex complex_determinant(NodeTable& work_real, NodeTable& work_imag, int n);
ScaledComplex complex_determinant(Analyser& a, int n);

Polar to_polar(Real x, Real y, Real pi);
