/*
 * Checks the stamps, the element formulas built on them and the packing into entry tables, reading
 * the tables directly after each step. Most expected values are exact binary fractions or repeat
 * the rounding of the code, so they are compared for equality without a tolerance. Some tests
 * write entries straight into a stamp table to reach states that element stamps alone would not
 * give, such as a -0 or a value above the highest node.
 */
#include "analyser/network.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "analyser/elements.h"
#include "analyser/test_analyser.h"

namespace {

// How many entries of a stamp table hold other than zero.
int nonzero_entries(const StampTable& table) {
  int count = 0;
  for (const auto& row : table.rows) {
    // Stamps that cancelled may leave an entry holding 0, so the values are counted and not the
    // entries; a -0 counts as zero too.
    for (const auto& entry : row) count += entry.second != 0;
  }
  return count;
}

TEST(StampBranch, ParallelResistorsBetweenTwoNodes) {
  TestAnalyser t;
  stamp_branch(t.a, t.a.conductance_stamps, 1, 2, 0.25f);
  stamp_branch(t.a, t.a.conductance_stamps, 1, 2, 0.25f);
  EXPECT_EQ(t.a.conductance_stamps(1, 1), 0.5f);
  EXPECT_EQ(t.a.conductance_stamps(2, 2), 0.5f);
  EXPECT_EQ(t.a.conductance_stamps(1, 2), -0.5f);
  EXPECT_EQ(t.a.conductance_stamps(2, 1), -0.5f);
  EXPECT_EQ(t.a.highest_node, 2);
}

TEST(StampBranch, ToReferenceNodeAddsOnlyTheDiagonal) {
  // The two orders take different branches of add_branch: node 3 first is added as i, node 3
  // second as j.
  for (const auto& [a, b] : {std::pair{3.0f, 0.0f}, std::pair{0.0f, 3.0f}}) {
    TestAnalyser t;
    stamp_branch(t.a, t.a.capacitance_stamps, a, b, 2);
    for (int i = 0; i <= t.a.nodes; ++i) {
      for (int j = 0; j <= t.a.nodes; ++j) {
        EXPECT_EQ(t.a.capacitance_stamps(i, j), i == 3 && j == 3 ? 2 : 0) << a << " " << b;
      }
    }
    EXPECT_EQ(t.a.highest_node, 3);
  }
}

TEST(StampBranch, NodeToItselfCancelsButRaisesHighestNode) {
  TestAnalyser t;
  stamp_branch(t.a, t.a.conductance_stamps, 3, 3, 0.125f);
  // The two additions and two subtractions of 0.125 all fall on (3, 3).
  EXPECT_EQ(t.a.conductance_stamps(3, 3), 0);
  EXPECT_EQ(t.a.highest_node, 3);
}

TEST(StampBranch, NodeNumbersRoundToTheNearestIndexHalvesToEven) {
  TestAnalyser t;
  // 2.4 and 2.5 both become 2, so this stamp cancels itself and only the next one shows.
  stamp_branch(t.a, t.a.conductance_stamps, 2.4f, 2.5f, 1);  // nodes 2 and 2
  stamp_branch(t.a, t.a.conductance_stamps, 3.5f, 0, 1);     // node 4
  EXPECT_EQ(t.a.conductance_stamps(4, 4), 1);
  EXPECT_EQ(t.a.highest_node, 4);
  // 4.6 rounds to 5, one past the last node of the default test network.
  EXPECT_EQ(fault_of([&] { stamp_branch(t.a, t.a.conductance_stamps, 4.6f, 0, 1); }),
            Fault::subscript_out_of_range);
}

TEST(StampVccs, ControlOrOutputAtReferenceSkipsItsTerms) {
  TestAnalyser t;
  stamp_vccs(t.a, 2, 1, 3, 0, 5);  // p 2, q 1, c 3, d 0
  EXPECT_EQ(t.a.conductance_stamps(2, 3), 5);
  EXPECT_EQ(t.a.conductance_stamps(1, 3), -5);
  // With d at ground, column 0 must stay empty instead of collecting the -gm terms.
  for (int i = 0; i <= t.a.nodes; ++i) EXPECT_EQ(t.a.conductance_stamps(i, 0), 0);

  TestAnalyser outputs_grounded;
  // Every term is dropped, but the control node 4 still has to count as used.
  stamp_vccs(outputs_grounded.a, 0, 0, 4, 3, 5);
  EXPECT_EQ(nonzero_entries(outputs_grounded.a.conductance_stamps), 0);
  EXPECT_EQ(outputs_grounded.a.highest_node, 4);
}

TEST(StampVccs, AllFourTerms) {
  TestAnalyser t;
  stamp_vccs(t.a, 1, 2, 3, 4, 0.5f);
  // Plus where output and control are both first or both second of their pair, minus where they
  // cross.
  EXPECT_EQ(t.a.conductance_stamps(1, 3), 0.5f);
  EXPECT_EQ(t.a.conductance_stamps(2, 4), 0.5f);
  EXPECT_EQ(t.a.conductance_stamps(2, 3), -0.5f);
  EXPECT_EQ(t.a.conductance_stamps(1, 4), -0.5f);
}

TEST(StampElement, NpnWithEmitterAtReference) {
  TestAnalyser t;
  // With 100 and 50 as the last two values, 1/50 = 0.02 goes to (1, 1) and 100/50 = 2 to (2, 1).
  // The terms of node 0 drop out, which leaves two entries.
  stamp_element(t.a, 'N', {1, 0, 2, 100, 50});
  EXPECT_EQ(t.a.conductance_stamps(1, 1), 0.02f);
  EXPECT_EQ(t.a.conductance_stamps(2, 1), 2.0f);
  EXPECT_EQ(nonzero_entries(t.a.conductance_stamps), 2);
}

TEST(StampElement, OpAmpIsAVoltageSourceBehindItsOutputResistance) {
  TestAnalyser t;
  stamp_element(t.a, 'A', {2, 4, 3, 0, 100000, 50});  // +IN 2, -IN 4, +OUT 3, -OUT 0
  EXPECT_EQ(t.a.conductance_stamps(3, 3), 0.02f);
  // The gain multiplies the already rounded 0.02f, so the expected value repeats that product
  // instead of stating 2000. The plus input gets the minus sign because the current enters node 3.
  EXPECT_EQ(t.a.conductance_stamps(3, 2), -stored(100000 * double(0.02f)));
  EXPECT_EQ(t.a.conductance_stamps(3, 4), stored(100000 * double(0.02f)));
}

TEST(StampElement, CapacitorInMicrofaradsAndInductorAsMinusItsReciprocal) {
  TestAnalyser t;
  // 0.005 microfarads are 5E-9 farads; the inductor of 4 gives -1/4.
  stamp_element(t.a, 'C', {1, 0, 0.005f});
  stamp_element(t.a, 'L', {2, 0, 4});
  EXPECT_EQ(t.a.capacitance_stamps(1, 1), 5E-9f);
  EXPECT_EQ(t.a.inv_l_stamps(2, 2), -0.25f);
}

TEST(StampElement, ZeroResistancesAreDivisionsByZero) {
  TestAnalyser t;
  EXPECT_EQ(fault_of([&] { stamp_element(t.a, 'R', {1, 0, 0}); }), Fault::division_by_zero);
  EXPECT_EQ(fault_of([&] { stamp_element(t.a, 'L', {1, 0, 0}); }), Fault::division_by_zero);
  EXPECT_EQ(fault_of([&] { stamp_element(t.a, 'N', {1, 0, 2, 100, 0}); }), Fault::division_by_zero);
  EXPECT_EQ(fault_of([&] {
              stamp_element(t.a, 'A', {1, 0, 2, 0, 1000, 0});
            }),
            Fault::division_by_zero);
  // The fault has to come before the first write: after all four attempts neither a conductance
  // nor highest_node has changed.
  EXPECT_EQ(nonzero_entries(t.a.conductance_stamps), 0);
  EXPECT_EQ(t.a.highest_node, 0);
}

TEST(StampElement, DelayedFetFillsItsSlotOnly) {
  TestAnalyser t;
  // The values are gate, source, drain, gm and delay. Without a delay the FET is stamped like any
  // other element, gm going to row drain, column gate.
  stamp_element(t.a, 'F', {1, 0, 2, 0.5f, 0});
  EXPECT_EQ(t.a.conductance_stamps(2, 1), 0.5f);
  // Copies the rows, so that the delayed FET that follows can be shown to leave them untouched.
  const auto before = t.a.conductance_stamps.rows;

  stamp_element(t.a, 'F', {1, 3, 2, 0.25f, 5});
  EXPECT_EQ(t.a.conductance_stamps.rows, before);
  EXPECT_EQ(t.a.delayed_fet.source, 3);
  EXPECT_EQ(t.a.delayed_fet.delay, 5);

  stamp_element(t.a, 'F', {3, 0, 4, 1, 0});  // undelayed: the slot stays
  EXPECT_EQ(t.a.delayed_fet.gm, 0.25f);

  stamp_element(t.a, 'F', {4, 0, 1, 2, 2});  // a second delayed FET replaces the first
  EXPECT_EQ(t.a.delayed_fet.gate, 4);
  EXPECT_EQ(t.a.delayed_fet.source, 0);
  EXPECT_EQ(t.a.delayed_fet.drain, 1);
  EXPECT_EQ(t.a.delayed_fet.gm, 2);
  EXPECT_EQ(t.a.delayed_fet.delay, 2);
  EXPECT_EQ(t.a.highest_node, 4);
}

TEST(SaveEntryTables, CopiesUpToTheHighestNodeOnly) {
  TestAnalyser t;
  stamp_element(t.a, 'R', {1, 2, 4});
  stamp_element(t.a, 'C', {2, 0, 1});
  stamp_element(t.a, 'L', {1, 0, 2});
  // Written past stamp_branch, so highest_node stays 2 and row 3 is packed empty.
  t.a.conductance_stamps(3, 3) = 7;  // beyond the highest node, as a line's node may be
  save_entry_tables(t.a);
  EXPECT_EQ(t.a.conductance(1, 2), -0.25f);
  EXPECT_EQ(t.a.capacitance(2, 2), 1E-6f);
  EXPECT_EQ(t.a.inv_inductance(1, 1), -0.5f);
  EXPECT_EQ(t.a.conductance(3, 3), 0);
}

TEST(SaveEntryTables, CopiesEveryBitOverWhatTheTablesHeld) {
  TestAnalyser t;
  stamp_element(t.a, 'R', {1, 2, 4});
  // Lies within the columns 1 to 2 that the resistor noted for row 2; outside them it would not be
  // copied.
  t.a.conductance_stamps(2, 1) = 5;
  save_entry_tables(t.a);
  EXPECT_EQ(t.a.conductance(2, 1), 5);
  t.a.conductance_stamps(2, 1) = 0;  // saved again, over the 5
  t.a.conductance_stamps(1, 2) = -0.0f;
  // Row 2 now begins at its diagonal, so (2, 1) is outside the packed span and reads as 0 instead
  // of the old 5.
  save_entry_tables(t.a);
  EXPECT_EQ(t.a.conductance(1, 1), 0.25f);
  EXPECT_EQ(t.a.conductance(2, 1), 0);
  // EXPECT_EQ takes -0 and 0 as equal, so the sign has to be tested separately.
  EXPECT_TRUE(std::signbit(t.a.conductance(1, 2)));
}

// The entry tables keep of each row the columns between its first and last
// entry that is not +0 in any of them; a -0 at a row's end is kept.
TEST(SaveEntryTables, PackedRowsHoldTheirStampsAlone) {
  TestAnalyser t(6);
  stamp_element(t.a, 'R', {2, 5, 4});
  stamp_element(t.a, 'C', {3, 0, 1});
  stamp_element(t.a, 'L', {3, 4, 2});
  t.a.conductance_stamps(2, 5) = -0.0f;  // kept at the end of row 2
  t.a.conductance_stamps(5, 2) = 0;      // row 5 then begins at its diagonal
  save_entry_tables(t.a);
  // Row 1 has no element and row 6 lies above highest_node 5, so both stay empty. Rows 3 and 4 get
  // their width from the inductor.
  const RowSpan expected[] = {{}, {}, {2, 5}, {3, 4}, {3, 4}, {5, 5}, {}};
  for (int i = 0; i <= 6; ++i) {
    EXPECT_EQ(t.a.conductance.spans[std::size_t(i)].first, expected[i].first) << i;
    EXPECT_EQ(t.a.conductance.spans[std::size_t(i)].last, expected[i].last) << i;
  }
  EXPECT_EQ(t.a.conductance.cells.size(), 4u + 2 + 2 + 1);
  // The three tables share their spans, so even the one without an entry in a row holds cells for
  // it.
  EXPECT_EQ(t.a.inv_inductance.cells.size(), t.a.conductance.cells.size());
  for (int i = 0; i <= 6; ++i) {
    for (int j = 0; j <= 6; ++j) {
      const auto bits = [](Real x) { return std::bit_cast<std::uint32_t>(x); };
      // Compares bit patterns over every pair, row and column 0 included, so a lost -0 or a value
      // shifted into a neighbouring cell would show.
      EXPECT_EQ(bits(t.a.conductance(i, j)), bits(t.a.conductance_stamps(i, j))) << i << " " << j;
      EXPECT_EQ(bits(t.a.capacitance(i, j)), bits(t.a.capacitance_stamps(i, j))) << i << " " << j;
      EXPECT_EQ(bits(t.a.inv_inductance(i, j)), bits(t.a.inv_l_stamps(i, j))) << i << " " << j;
    }
  }
}

TEST(CreateTables, EveryTableSizedByTheNodeCountAndZero) {
  // Three nodes and two lines: with ground the work tables are 4 x 4 = 16 cells and the stamp
  // tables have 4 rows.
  TestAnalyser t(3, 2);
  stamp_element(t.a, 'R', {1, 2, 4});
  t.a.delayed_fet.gm = 1;
  create_tables(t.a);
  EXPECT_EQ(t.a.work_real.cells.size(), 16u);
  EXPECT_EQ(t.a.inv_l_stamps.rows.size(), 4u);
  EXPECT_EQ(t.a.line_table.size(), 2u);
  for (const Real cell : t.a.work_real.cells) EXPECT_EQ(cell, 0);
  EXPECT_EQ(nonzero_entries(t.a.conductance_stamps), 0);
  EXPECT_TRUE(t.a.conductance.cells.empty());
  // A packed table that was never saved has no cells, yet reading an entry must still give 0.
  EXPECT_EQ(t.a.conductance(1, 2), 0);
  EXPECT_EQ(t.a.delayed_fet.gm, 0);
  EXPECT_EQ(t.a.highest_node, 0);
}

TEST(CreateTables, FractionalLineCountKeepsItsWholeLines) {
  const std::pair<Real, std::size_t> cases[] = {{0, 0}, {0.7f, 0}, {1.5f, 1}, {2.5f, 2}, {3, 3}};
  for (const auto& [count, lines] : cases) {
    TestAnalyser t(3);
    // Set after construction, so create_tables has to run again to size the line table from it.
    t.a.line_count = count;
    create_tables(t.a);
    EXPECT_EQ(t.a.line_table.size(), lines) << count;
  }
}

}  // namespace
