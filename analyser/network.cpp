#include "analyser/network.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace {

void create(NodeTable& table, int nodes) {
  table.stride = nodes + 1;
  table.cells = decltype(table.cells)(static_cast<std::size_t>(table.stride) * table.stride);
}

// Widens row i's span to column j.
void note_entry(Analyser& a, int i, int j) {
  if (i == 0 || j == 0) return;
  RowSpan& span = a.entry_spans[std::size_t(i)];
  span = widened(span, j);
}

void add(Real& entry, Real y) { entry = stored(double(entry) + y); }
void subtract(Real& entry, Real y) { entry = stored(double(entry) - y); }
void add(double& entry, double y) { entry = stored_double(entry + y); }
void subtract(double& entry, double y) { entry = stored_double(entry - y); }

template <typename T>
void add_branch(TableOf<T>& table, int i, int j, T y) {
  if (i != 0) {
    add(table(i, i), y);
    if (j != 0) {
      subtract(table(i, j), y);
      subtract(table(j, i), y);
    }
  }
  // Both nodes 0 puts y at [0][0], which no solution reads.
  if (i == 0 || j != 0) add(table(j, j), y);
}

template <typename T>
void add_four_terms(TableOf<T>& table, int p, int q, int c, int d, T gm) {
  if (p != 0 && c != 0) add(table(p, c), gm);
  if (q != 0 && d != 0) add(table(q, d), gm);
  if (q != 0 && c != 0) subtract(table(q, c), gm);
  if (p != 0 && d != 0) subtract(table(p, d), gm);
}

// The 64-bit entry table beside a 32-bit one, when the minors are formed in
// 64 bits.
WideTable* wide_beside(Analyser& a, const NodeTable& table) {
  if (a.precision != 64) return nullptr;
  if (&table == &a.work_real) return &a.wide_work_real;
  if (&table == &a.work_imag) return &a.wide_work_imag;
  if (&table == &a.inv_l_entry) return &a.wide_inv_l_entry;
  return nullptr;
}

void create(WideTable& table, int nodes) {
  table.stride = nodes + 1;
  table.cells = decltype(table.cells)(static_cast<std::size_t>(table.stride) * table.stride);
}

bool zero_bits(Real x) { return std::bit_cast<std::uint32_t>(x) == 0; }
bool zero_bits(double x) { return std::bit_cast<std::uint64_t>(x) == 0; }

// Row i's stamped columns without the entries at either end that hold +0
// in all three tables: those read as zero from the packed tables.
template <typename T>
RowSpan held_span(const std::array<const TableOf<T>*, 3>& from, int i, RowSpan span) {
  const auto empty = [&](int j) {
    return std::all_of(from.begin(), from.end(),
                       [&](const TableOf<T>* table) { return zero_bits((*table)(i, j)); });
  };
  while (span.first <= span.last && empty(span.first)) ++span.first;
  while (span.first <= span.last && empty(span.last)) --span.last;
  return span.first <= span.last ? span : RowSpan{};
}

// Rows 1 to `highest_node` of the stamp tables, each over its held span,
// into packed tables of the same spans; unless `stamped`, every row empty.
template <typename T>
void pack_tables(const Analyser& a, std::array<PackedTableOf<T>*, 3> to,
                 std::array<const TableOf<T>*, 3> from, bool stamped) {
  const std::size_t rows = std::size_t(a.nodes) + 1;
  std::vector<RowSpan> spans(rows);
  std::vector<std::size_t> starts(rows, 0);
  std::size_t count = 0;
  for (int i = 1; stamped && i <= a.highest_node; ++i) {
    const RowSpan span = held_span(from, i, a.entry_spans[std::size_t(i)]);
    spans[std::size_t(i)] = span;
    starts[std::size_t(i)] = count;
    count += std::size_t(span.last + 1 - span.first);
  }
  for (std::size_t t = 0; t < to.size(); ++t) {
    PackedTableOf<T>& table = *to[t];
    table.spans = spans;
    table.starts = starts;
    table.cells.resize(count);
    for (int i = 1; stamped && i <= a.highest_node; ++i) {
      const RowSpan span = spans[std::size_t(i)];
      const T* row = from[t]->row(i);
      std::copy(row + span.first, row + span.last + 1,
                table.cells.begin() + std::ptrdiff_t(starts[std::size_t(i)]));
    }
  }
}

}  // namespace

int node_index(const Analyser& a, Real node) { return subscript(node, 0, a.nodes); }

bool node_in_range(const Analyser& a, Real node) {
  const double index = std::nearbyint(double(node));
  return index >= 0 && index <= a.nodes;
}

void create_tables(Analyser& a) {
  for (NodeTable* table :
       {&a.work_real, &a.freqdep_negimag, &a.work_imag, &a.inv_l_entry, &a.freqdep_real}) {
    create(*table, a.nodes);
  }
  // Lines are numbered 0 to line_count - 1: a fractional count keeps only
  // its whole lines.
  const double lines = std::max(0.0, std::floor(double(a.line_count)));
  a.line_table.assign(static_cast<std::size_t>(lines), LineRow{});
  a.delayed_fet = DelayedFet{};
  a.highest_node = 0;
  a.node_links.resize(std::size_t(a.nodes) + 1);
  for (int i = 0; i <= a.nodes; ++i) a.node_links[std::size_t(i)] = i;
  a.entry_spans.assign(std::size_t(a.nodes) + 1, RowSpan{});
  a.work_spans = {};
  for (PackedTable* table : {&a.conductance, &a.capacitance, &a.inv_inductance}) *table = {};
  for (PackedWideTable* table :
       {&a.wide_conductance, &a.wide_capacitance, &a.wide_inv_inductance}) {
    *table = {};
  }
  if (a.precision == 64) {
    for (WideTable* table : {&a.wide_work_real, &a.wide_work_imag, &a.wide_inv_l_entry}) {
      create(*table, a.nodes);
    }
  }
  a.wide_work_spans = {true, std::vector<RowSpan>(std::size_t(a.nodes) + 1)};
}

void raise_highest_node(Analyser& a, int node) { a.highest_node = std::max(a.highest_node, node); }

int part_of(const std::vector<int>& links, int node) {
  while (links[std::size_t(node)] != node) node = links[std::size_t(node)];
  return node;
}

// The part with the lower first node takes the other in.
void join_nodes(std::vector<int>& links, int i, int j) {
  const int one = part_of(links, i);
  const int other = part_of(links, j);
  links[std::size_t(std::max(one, other))] = std::min(one, other);
}

void stamp_branch(Analyser& a, NodeTable& table, Real node_a, Real node_b, Real y) {
  stamp_branch(a, table, node_a, node_b, y, y);
}

void stamp_branch(Analyser& a, NodeTable& table, Real node_a, Real node_b, Real y, double wide) {
  const int i = node_index(a, node_a);
  const int j = node_index(a, node_b);
  for (const int row : {i, j}) {
    for (const int column : {i, j}) note_entry(a, row, column);
  }
  // The 64-bit path reads only its own entry tables.
  if (WideTable* beside = wide_beside(a, table)) {
    add_branch(*beside, i, j, wide);
  } else {
    add_branch(table, i, j, y);
  }
  if (y != 0) join_nodes(a.node_links, i, j);
  raise_highest_node(a, i);
  raise_highest_node(a, j);
}

void add_transconductance(NodeTable& table, int p, int q, int c, int d, Real gm) {
  add_four_terms(table, p, q, c, d, gm);
}

void add_transconductance(Analyser& a, NodeTable& table, int p, int q, int c, int d, Real gm,
                          double wide) {
  for (const int row : {p, q}) {
    for (const int column : {c, d}) note_entry(a, row, column);
  }
  if (WideTable* beside = wide_beside(a, table)) {
    add_four_terms(*beside, p, q, c, d, wide);
  } else {
    add_four_terms(table, p, q, c, d, gm);
  }
}

void stamp_vccs(Analyser& a, Real p, Real q, Real c, Real d, Real gm) {
  stamp_vccs(a, p, q, c, d, gm, gm);
}

void stamp_vccs(Analyser& a, Real p, Real q, Real c, Real d, Real gm, double wide) {
  const int out_from = node_index(a, p);
  const int out_to = node_index(a, q);
  const int control_plus = node_index(a, c);
  const int control_minus = node_index(a, d);
  add_transconductance(a, a.work_real, out_from, out_to, control_plus, control_minus, gm, wide);
  for (const int node : {control_plus, control_minus, out_from, out_to}) {
    if (gm != 0) join_nodes(a.node_links, out_from, node);
    raise_highest_node(a, node);
  }
}

void save_entry_tables(Analyser& a) {
  // The 64-bit path's stamps are in its own tables; the 32-bit ones stay
  // zero then.
  const bool wide = a.precision == 64 && a.wide_work_real.stride == a.nodes + 1;
  pack_tables<Real>(a, {&a.conductance, &a.capacitance, &a.inv_inductance},
                    {&a.work_real, &a.work_imag, &a.inv_l_entry}, !wide);
  // The stamps in the work tables are the first entries the minors clear.
  a.work_spans = {true, wide ? std::vector<RowSpan>(a.entry_spans.size()) : a.entry_spans};
  if (!wide) return;
  pack_tables<double>(a, {&a.wide_conductance, &a.wide_capacitance, &a.wide_inv_inductance},
                      {&a.wide_work_real, &a.wide_work_imag, &a.wide_inv_l_entry}, true);
  a.wide_work_spans = {true, a.entry_spans};
}
