#include "analyser/response_minors.h"

#include <algorithm>
#include <vector>

#include "analyser/network.h"

namespace {

// (-1)^(IN + NODE) of the nodes as stored: a fractional sum has no real
// power, and stops.
bool cofactor_negative(const Analyser& a, Real node) {
  return power(-1, stored(double(a.input_node) + node)) <= 0;
}

// The cofactor of the input row and the column of `node`.
ScaledComplex cofactor(const Analyser& a, MinorTables t, Real w, Real node) {
  const ScaledComplex minor =
      solve_minor_scaled(a, t, w, node_index(a, a.input_node), node_index(a, node));
  return cofactor_negative(a, node) ? negated(minor) : minor;
}

// -p: its angle turned by 180 degrees.
Polar negated(Polar p) {
  p.angle = stored(double(p.angle) + 180);
  if (p.angle > 180) p.angle = stored(double(p.angle) - 360);
  return p;
}

// The numerator of the response: the cofactor of the input row and the
// output column, or, for an output over another node, the difference of
// the cofactors of both columns.
Polar response_numerator(const Analyser& a, MinorTables t, Real w) {
  if (node_index(a, a.output_reference) != 0) {
    const ScaledComplex out = cofactor(a, t, w, a.output_node);
    return polar_of(difference(out, cofactor(a, t, w, a.output_reference)), a.pi);
  }
  const Polar minor =
      solve_minor(a, t, w, node_index(a, a.input_node), node_index(a, a.output_node));
  return cofactor_negative(a, a.output_node) ? negated(minor) : minor;
}

// The minor without the input row and column, of the system that reaches
// up to `reach`. When that node lies above the input node and every stamped
// node, it is in no element, and its empty row makes the minor zero.
Polar input_minor(const Analyser& a, MinorTables t, Real w, int reach) {
  const int in = node_index(a, a.input_node);
  const bool above = reach > std::max(t.highest_node, in);
  return above ? to_polar(0, 0, a.pi) : solve_minor(a, t, w, in, in);
}

// The determinant of the whole system, up to `reach` at least.
Polar whole_determinant(const Analyser& a, MinorTables t, Real w, int reach) {
  return polar_of(solve_grounded(a, t, w, reach, {}), a.pi);
}

// The response is numerator / denominator: the output voltage over the
// input voltage, or over the input current.
Polar response_minor(const Analyser& a, MinorTables t, Real w, MinorPart part) {
  if (part == MinorPart::out) return response_numerator(a, t, w);
  const int reach = std::max(node_index(a, a.input_node), output_reach(a));
  if (!a.current_input) return input_minor(a, t, w, reach);
  const Polar whole = whole_determinant(a, t, w, reach);
  return a.current_leaves_input ? negated(whole) : whole;
}

// Z = Δ(in, in) / Δ.
Polar input_impedance_minor(const Analyser& a, MinorTables t, Real w, MinorPart part) {
  const int in = node_index(a, a.input_node);
  if (part == MinorPart::out) return input_minor(a, t, w, in);
  return whole_determinant(a, t, w, in);
}

// With a voltage source at the input, shorted: over Δ(in, in), the minor of
// the network with the input grounded and, for an output over another
// node, the two output nodes shorted together: Δ(in out, in out) for an
// output to ground. With a current source, open (or a source from ground to
// ground, which changes nothing): the same over Δ without grounding the
// input.
Polar output_impedance_minor(const Analyser& a, MinorTables t, Real w, MinorPart part) {
  const int in = node_index(a, a.input_node);
  const bool open_input = a.current_input || in == 0;
  const int reach = std::max(in, output_reach(a));
  if (part == MinorPart::in) {
    return open_input ? whole_determinant(a, t, w, reach) : input_minor(a, t, w, reach);
  }
  // A node held at ground by the input source is ground to the output.
  const auto output_side = [&](Real node) {
    const int k = node_index(a, node);
    return !open_input && k == in ? 0 : k;
  };
  const int out = output_side(a.output_node);
  const int reference = output_side(a.output_reference);
  std::vector<int> grounded;
  if (!open_input) grounded.push_back(in);
  if (out == 0 || reference == 0) {
    grounded.push_back(std::max(out, reference));
    return polar_of(solve_grounded(a, t, w, reach, grounded), a.pi);
  }
  return polar_of(solve_grounded(a, t, w, reach, grounded, Join{out, reference}), a.pi);
}

// Ground's voltage is zero: as the input, or as the output (over ground),
// its rows are those of a node that no element reaches, with both minors
// zero.
bool ground_row(const Analyser& a) {
  const bool input = node_index(a, a.input_node) == 0;
  const bool output = node_index(a, a.output_node) == 0 && node_index(a, a.output_reference) == 0;
  switch (a.quantity) {
    case RowQuantity::input_impedance: return input;
    case RowQuantity::output_impedance: return output;
    case RowQuantity::response: break;
  }
  return input || output;
}

}  // namespace

int output_reach(const Analyser& a) {
  return std::max(node_index(a, a.output_node), node_index(a, a.output_reference));
}

Polar row_minor(const Analyser& a, MinorTables t, Real frequency, MinorPart part) {
  const Real w = stored(2 * double(a.pi) * frequency);
  if (ground_row(a)) return to_polar(0, 0, a.pi);
  switch (a.quantity) {
    case RowQuantity::input_impedance: return input_impedance_minor(a, t, w, part);
    case RowQuantity::output_impedance: return output_impedance_minor(a, t, w, part);
    case RowQuantity::response: break;
  }
  return response_minor(a, t, w, part);
}
