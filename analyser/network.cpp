/*
 * Collects the admittances of the elements in sparse stamp tables and then packs them into compact
 * rows for the solver. create_tables has to run first, since it sizes the spans and links that
 * each stamp updates. A stamp resolves its node numbers, notes the columns it touches, adds its
 * terms to the 32-bit table or the 64-bit one beside it, and records connections and the highest
 * node. save_entry_tables comes last and relies on those notes: an entry outside a noted span or
 * above highest_node is not copied.
 */
#include "analyser/network.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace {

void create(NodeTable& table, int nodes) {
  // One row and column more than the nodes, for ground at index 0. The product is formed as size_t
  // so that a large table does not overflow int.
  table.stride = nodes + 1;
  table.cells = decltype(table.cells)(static_cast<std::size_t>(table.stride) * table.stride);
}

// Widens row i's span to column j.
void note_entry(Analyser& a, int i, int j) {
  // Ground gets no span, since packing starts at row 1 and ground's column has no place in a
  // packed row.
  if (i == 0 || j == 0) return;
  RowSpan& span = a.entry_spans[std::size_t(i)];
  span = widened(span, j);
}

// The sum is formed in 64 bits and goes through stored on its way back to the 32-bit entry. The
// double overloads below let the same templates serve both widths.
void add(Real& entry, Real y) { entry = stored(double(entry) + y); }
void subtract(Real& entry, Real y) { entry = stored(double(entry) - y); }
void add(double& entry, double y) { entry = stored_double(entry + y); }
void subtract(double& entry, double y) { entry = stored_double(entry - y); }

// Adds y to both diagonals and subtracts it from the two entries between them, leaving out
// ground's. With i equal to j and not 0, all four steps hit one cell and cancel: 0.125, 0, -0.125,
// 0.
template <typename T>
void add_branch(StampTableOf<T>& table, int i, int j, T y) {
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

// Rows are the output nodes p and q, columns the control nodes c and d; a term with ground on
// either side is dropped. For p 1, q 2, c 3, d 0 this leaves +gm at (1, 3) and -gm at (2, 3).
template <typename Table, typename T>
void add_four_terms(Table& table, int p, int q, int c, int d, T gm) {
  if (p != 0 && c != 0) add(table(p, c), gm);
  if (q != 0 && d != 0) add(table(q, d), gm);
  if (q != 0 && c != 0) subtract(table(q, c), gm);
  if (p != 0 && d != 0) subtract(table(p, d), gm);
}

// The 64-bit stamp table beside a 32-bit one, when the minors are formed in
// 64 bits.
WideStampTable* wide_beside(Analyser& a, const StampTable& table) {
  if (a.precision != 64) return nullptr;
  // The table is recognised by its address, so a copy of one of the three would get no 64-bit
  // partner.
  if (&table == &a.conductance_stamps) return &a.wide_conductance_stamps;
  if (&table == &a.capacitance_stamps) return &a.wide_capacitance_stamps;
  if (&table == &a.inv_l_stamps) return &a.wide_inv_l_stamps;
  return nullptr;
}

void create(WideTable& table, int nodes) {
  table.stride = nodes + 1;
  table.cells = decltype(table.cells)(static_cast<std::size_t>(table.stride) * table.stride);
}

template <typename T>
void create(StampTableOf<T>& table, int nodes) {
  // A count of -1 wraps to 0 here and leaves the table without rows, which create_tables uses for
  // the 64-bit tables when they are not wanted.
  table.rows.assign(std::size_t(nodes) + 1, {});
}

// Compares bits because -0 == 0 holds, and a -0 has to count as an entry to be kept.
bool zero_bits(Real x) { return std::bit_cast<std::uint32_t>(x) == 0; }
bool zero_bits(double x) { return std::bit_cast<std::uint64_t>(x) == 0; }

// Row i's stamped columns from the first to the last that holds other than
// +0 in any of the tables: every other entry reads as zero from the packed
// tables.
template <typename T>
RowSpan held_span(const std::array<const StampTableOf<T>*, 3>& from, int i, RowSpan stamped) {
  RowSpan held;
  for (const StampTableOf<T>* table : from) {
    for (const auto& [j, value] : table->rows[std::size_t(i)]) {
      if (j >= stamped.first && j <= stamped.last && !zero_bits(value)) held = widened(held, j);
    }
  }
  return held;
}

// Rows 1 to `highest_node` of the stamp tables, each over its held span,
// into packed tables of the same spans; unless `stamped`, every row empty.
template <typename T>
void pack_tables(const Analyser& a, std::array<PackedTableOf<T>*, 3> to,
                 std::array<const StampTableOf<T>*, 3> from, bool stamped) {
  // The first pass fixes the spans, starts and cell count that all three tables share; the second
  // copies the values. With spans 2-5, 3-4, 4-4 in rows 2 to 4, the starts are 0, 4 and 6, and
  // entry (3, 4) lands in cell 4 + (4 - 3) = 5.
  const std::size_t rows = std::size_t(a.nodes) + 1;
  std::vector<RowSpan> spans(rows);
  std::vector<std::size_t> starts(rows, 0);
  std::size_t count = 0;
  for (int i = 1; stamped && i <= a.highest_node; ++i) {
    const RowSpan span = held_span(from, i, a.entry_spans[std::size_t(i)]);
    spans[std::size_t(i)] = span;
    starts[std::size_t(i)] = count;
    // An empty span has last + 1 equal to first and so adds no cells.
    count += std::size_t(span.last + 1 - span.first);
  }
  for (std::size_t t = 0; t < to.size(); ++t) {
    PackedTableOf<T>& table = *to[t];
    table.spans = spans;
    table.starts = starts;
    // Drops what an earlier save left, and makes the gaps within a span read as +0.
    table.cells.assign(count, T(0));
    for (int i = 1; stamped && i <= a.highest_node; ++i) {
      const RowSpan span = spans[std::size_t(i)];
      for (const auto& [j, value] : from[t]->rows[std::size_t(i)]) {
        // An entry outside the span would land in the cells of a neighbouring row.
        if (j >= span.first && j <= span.last) {
          table.cells[starts[std::size_t(i)] + std::size_t(j - span.first)] = value;
        }
      }
    }
  }
}

}  // namespace

int node_index(const Analyser& a, Real node) { return subscript(node, 0, a.nodes); }

bool node_in_range(const Analyser& a, Real node) {
  // A NaN fails the comparison below and so counts as out of range.
  const double index = std::nearbyint(double(node));
  return index >= 0 && index <= a.nodes;
}

void create_tables(Analyser& a) {
  for (NodeTable* table : {&a.work_real, &a.freqdep_negimag, &a.work_imag, &a.freqdep_real}) {
    create(*table, a.nodes);
  }
  for (StampTable* table : {&a.conductance_stamps, &a.capacitance_stamps, &a.inv_l_stamps}) {
    create(*table, a.nodes);
  }
  // Lines are numbered 0 to line_count - 1: a fractional count keeps only
  // its whole lines.
  const double lines = std::max(0.0, std::floor(double(a.line_count)));
  // A negative count has become 0 above, and so has a NaN, because max keeps its first argument
  // when the comparison is false.
  a.line_table.assign(static_cast<std::size_t>(lines), LineRow{});
  a.delayed_fet = DelayedFet{};
  a.highest_node = 0;
  a.node_links.resize(std::size_t(a.nodes) + 1);
  // Each node starts as a part of its own, linked to itself, which is where part_of stops.
  for (int i = 0; i <= a.nodes; ++i) a.node_links[std::size_t(i)] = i;
  a.entry_spans.assign(std::size_t(a.nodes) + 1, RowSpan{});
  a.work_spans = {true, std::vector<RowSpan>(std::size_t(a.nodes) + 1)};
  for (PackedTable* table : {&a.conductance, &a.capacitance, &a.inv_inductance}) *table = {};
  for (PackedWideTable* table :
       {&a.wide_conductance, &a.wide_capacitance, &a.wide_inv_inductance}) {
    *table = {};
  }
  if (a.precision == 64) {
    for (WideTable* table : {&a.wide_work_real, &a.wide_work_imag}) create(*table, a.nodes);
  }
  for (WideStampTable* table :
       {&a.wide_conductance_stamps, &a.wide_capacitance_stamps, &a.wide_inv_l_stamps}) {
    // save_entry_tables tells from the number of rows whether the 64-bit tables were made.
    create(*table, a.precision == 64 ? a.nodes : -1);
  }
  a.wide_work_spans = {true, std::vector<RowSpan>(std::size_t(a.nodes) + 1)};
}

void raise_highest_node(Analyser& a, int node) { a.highest_node = std::max(a.highest_node, node); }

// Ends at a node linked to itself. join_nodes only links a higher node to a lower one, so the walk
// cannot circle.
int part_of(const std::vector<int>& links, int node) {
  while (links[std::size_t(node)] != node) node = links[std::size_t(node)];
  return node;
}

// The part with the lower first node takes the other in.
void join_nodes(std::vector<int>& links, int i, int j) {
  // Links the two first nodes, not i and j themselves, so whole parts merge. Joining 3-2 and then
  // 2-1 sets links[3] = 2 and links[2] = 1, and part_of(3) gives 1.
  const int one = part_of(links, i);
  const int other = part_of(links, j);
  links[std::size_t(std::max(one, other))] = std::min(one, other);
}

void stamp_branch(Analyser& a, StampTable& table, Real node_a, Real node_b, Real y) {
  stamp_branch(a, table, node_a, node_b, y, y);
}

void stamp_branch(Analyser& a, StampTable& table, Real node_a, Real node_b, Real y, double wide) {
  // Both numbers are checked before anything is written, so a node out of range leaves the tables
  // as they were.
  const int i = node_index(a, node_a);
  const int j = node_index(a, node_b);
  for (const int row : {i, j}) {
    for (const int column : {i, j}) note_entry(a, row, column);
  }
  // The 64-bit path reads only its own entry tables.
  if (WideStampTable* beside = wide_beside(a, table)) {
    add_branch(*beside, i, j, wide);
  } else {
    add_branch(table, i, j, y);
  }
  // A zero admittance connects nothing, yet its nodes still count towards highest_node. The 32-bit
  // y decides this on both paths.
  if (y != 0) join_nodes(a.node_links, i, j);
  raise_highest_node(a, i);
  raise_highest_node(a, j);
}

void add_transconductance(NodeTable& table, int p, int q, int c, int d, Real gm) {
  add_four_terms(table, p, q, c, d, gm);
}

// Neither joins the nodes nor raises highest_node; stamp_vccs does both for its own call, and any
// other caller has to see that the rows lie within highest_node, or they are not packed.
void add_transconductance(Analyser& a, StampTable& table, int p, int q, int c, int d, Real gm,
                          double wide) {
  for (const int row : {p, q}) {
    for (const int column : {c, d}) note_entry(a, row, column);
  }
  if (WideStampTable* beside = wide_beside(a, table)) {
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
  add_transconductance(a, a.conductance_stamps, out_from, out_to, control_plus, control_minus, gm,
                       wide);
  // The control nodes join the part of the output as well, although no current flows between them,
  // and they raise highest_node even when both outputs are ground.
  for (const int node : {control_plus, control_minus, out_from, out_to}) {
    if (gm != 0) join_nodes(a.node_links, out_from, node);
    raise_highest_node(a, node);
  }
}

void save_entry_tables(Analyser& a) {
  // The 64-bit path's stamps are in its own tables; the 32-bit ones stay
  // empty then.
  const bool wide =
      a.precision == 64 && a.wide_conductance_stamps.rows.size() == a.entry_spans.size();
  // In the 64-bit case this still runs, to replace the 32-bit packed tables by ones with empty
  // rows. If precision became 64 only after create_tables, the wide tables have no rows and the
  // 32-bit ones are packed.
  pack_tables<Real>(a, {&a.conductance, &a.capacitance, &a.inv_inductance},
                    {&a.conductance_stamps, &a.capacitance_stamps, &a.inv_l_stamps}, !wide);
  if (!wide) return;
  pack_tables<double>(
      a, {&a.wide_conductance, &a.wide_capacitance, &a.wide_inv_inductance},
      {&a.wide_conductance_stamps, &a.wide_capacitance_stamps, &a.wide_inv_l_stamps}, true);
}
