// The analyser's program-wide state: run settings, network tables, the
// delayed FET, the transmission lines and the values the sweep keeps.
#pragma once

#include <array>
#include <istream>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "analyser/factorisation.h"
#include "analyser/worker_pool.h"
#include "analyser/zeroed_memory.h"
#include "console/console.h"
#include "console/progress.h"

// Memory that comes zeroed from the system, whose new elements are left as
// it holds them: a table's pages are mapped only where something writes.
template <typename T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <typename U>
  explicit ZeroedAllocator(const ZeroedAllocator<U>&) {}
  T* allocate(std::size_t count) { return static_cast<T*>(zeroed_memory(count * sizeof(T))); }
  void deallocate(T* memory, std::size_t count) {
    release_zeroed_memory(memory, count * sizeof(T));
  }
  template <typename U>
  void construct(U* at) {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Arguments>
  void construct(U* at, Arguments&&... arguments) {
    ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
  }
  bool operator==(const ZeroedAllocator&) const = default;
};

// A square table indexed by node number, 0 to N in both dimensions, held
// row-major so that a row of the admittance matrix is contiguous.
template <typename T>
struct TableOf {
  int stride = 0;  // N + 1
  std::vector<T, ZeroedAllocator<T>> cells;

  std::size_t at(int row, int column) const {
    return static_cast<std::size_t>(row) * stride + column;
  }
  T& operator()(int row, int column) { return cells[at(row, column)]; }
  T operator()(int row, int column) const { return cells[at(row, column)]; }
  T* row(int row) { return cells.data() + at(row, 0); }
  const T* row(int row) const { return cells.data() + at(row, 0); }
};
using NodeTable = TableOf<Real>;
// The 64-bit path's tables.
using WideTable = TableOf<double>;

// The entries the stamps add up before they are saved: per row, each column
// written and its sum so far, in the order first written. Only the entries
// the elements reach take room; every other entry reads as zero.
template <typename T>
struct StampTableOf {
  std::vector<std::vector<std::pair<int, T>>> rows;  // rows 0 to N

  T& operator()(int row, int column) {
    std::vector<std::pair<int, T>>& entries = rows[std::size_t(row)];
    for (auto& [j, value] : entries) {
      if (j == column) return value;
    }
    return entries.emplace_back(column, T(0)).second;
  }
  T operator()(int row, int column) const {
    for (const auto& [j, value] : rows[std::size_t(row)]) {
      if (j == column) return value;
    }
    return T(0);
  }
};
using StampTable = StampTableOf<Real>;
using WideStampTable = StampTableOf<double>;

// A table that keeps of each row only the columns of its span, the rows
// packed one after another; every other entry reads as zero. The saved
// entries of a sparse network so take the room of its entries alone, and
// no page of zeros between them is ever mapped.
template <typename T>
struct PackedTableOf {
  std::vector<RowSpan> spans;       // rows 0 to N; none before the tables are saved
  std::vector<std::size_t> starts;  // where each row's first column is held
  std::vector<T> cells;

  T operator()(int row, int column) const {
    if (std::size_t(row) >= spans.size()) return T(0);
    const RowSpan span = spans[std::size_t(row)];
    if (column < span.first || column > span.last) return T(0);
    return cells[starts[std::size_t(row)] + std::size_t(column - span.first)];
  }
  // The row's entries, from the first column of its span on.
  const T* span_cells(int row) const { return cells.data() + starts[std::size_t(row)]; }
};
using PackedTable = PackedTableOf<Real>;
using PackedWideTable = PackedTableOf<double>;

// Per row of a pair of work tables, the columns that may hold entries other
// than zero; unknown until the tables are cleared.
struct WorkSpans {
  bool known = false;
  std::vector<RowSpan> rows;
};

// The work tables of a sparse minor held as a band: row i's column j at
// i × stride + j, so that a band a few columns wide takes a few entries a
// row instead of a whole row. A column beyond a row's band lands on another
// row's entry: only an elimination that keeps to the band may use them.
template <typename T>
struct BandTablesOf {
  int stride = 0;
  std::vector<T, ZeroedAllocator<T>> re, im;  // zero but where the last minor wrote
};
using BandTables = BandTablesOf<Real>;
using WideBandTables = BandTablesOf<double>;

// The frequency-dependent and work tables of one of a sweep's workers.
struct ThreadTables {
  NodeTable freqdep_real, freqdep_negimag, work_real, work_imag;
  WorkSpans work_spans;
  WideTable wide_work_real, wide_work_imag;  // sized by the first 64-bit minor
  WorkSpans wide_work_spans;
  WideTable wide_line_real, wide_line_negimag;  // the lines' stamps in 64 bits
  int highest_node = 0;
  BandTables band;
  WideBandTables wide_band;
};

// One transmission line: IN, OUT, ZO (ohms), length (m), ER, attenuation (dB/m).
using LineRow = std::array<Real, 6>;
enum LineColumn { line_in, line_out, line_zo, line_length, line_er, line_attenuation };

// The one FET entered with a non-zero delay; all zero when there is none.
struct DelayedFet {
  Real gate = 0;
  Real source = 0;
  Real drain = 0;
  Real gm = 0;     // A/V
  Real delay = 0;  // microseconds
};

// What the sweep keeps from one evaluation to the next (and between sweeps).
struct SweepState {
  Real frequency_count = 0;
  Real log_step_ratio = 0;  // minus the ratio of successive frequencies
  Real frequency = 0;       // F, the frequency being evaluated
  Real row_frequency = 0;
  Real row = 0;         // I
  Real evaluation = 0;  // K
  // A1 = minor_out × 2^minor_out_exponent, the magnitude of the minor
  // without the output column; A2 the same without the input column.
  Real minor_out = 0;
  Real minor_in = 0;
  int minor_out_exponent = 0;
  int minor_in_exponent = 0;
  Real transfer_ratio = 0;
  Real gain_db = 0;
  Real phase_deg = 0;
  Real previous_phase = 0;
  Real phase_difference = 0;
  Real group_delay = 0;
};

// One element record as entered: its symbol as typed and its values (for T,
// the values of every line in turn).
struct ElementRecord {
  std::string name;
  std::vector<Real> values;
};

// What the rows of a sweep hold: the response from the input to the output,
// or an impedance (the classic impedance format is `impedance_mode`).
enum class RowQuantity {
  response,
  input_impedance,   // at the input node, the input source taken away
  output_impedance,  // at the output node, the input source shorted
};

struct Analyser {
  explicit Analyser(Console& console) : console(console) {}

  Console& console;

  // Run settings; switches hold 0 or 1.
  Real from_datafile = 0;
  Real printer_copy = 0;
  Real no_delay = 0;  // 0: the delay column is wanted
  Real impedance_mode = 0;
  Real node_count = 0;
  Real line_count = 0;
  Real input_node = 0;
  Real output_node = 0;
  Real freq_start = 0;
  Real freq_end = 0;
  Real freq_increment = 0;  // negative: minus the number of log-spaced frequencies
  // When not empty, the frequencies swept, in order, instead of the list
  // the range gives (a netlist's .ac card takes points of its own).
  std::vector<Real> frequency_list;
  // Set by batch runs only; the dialogue keeps the defaults. The input is
  // an AC current of 1 A into the input node, and the response the output
  // voltage it makes (in dB re 1 V), instead of a voltage source's ratio.
  bool current_input = false;
  // The current leaves the input node instead (a netlist's I n 0 AC 1): the
  // response is that of -1 A.
  bool current_leaves_input = false;
  // The output is the voltage of the output node over this node (0: ground).
  Real output_reference = 0;
  RowQuantity quantity = RowQuantity::response;

  Real pi = 0;
  Real neper_to_db = 0;  // 20 / ln 10

  int nodes = 0;  // N, the highest node index the tables hold
  // The stamps add up in conductance_stamps, capacitance_stamps and
  // inv_l_stamps; saved, they are the entry tables the minors are built
  // from, packed over the same spans. The minors work in work_real and
  // work_imag, or, for a band, in the band tables of their MinorTables.
  StampTable conductance_stamps, capacitance_stamps, inv_l_stamps;
  NodeTable work_real, freqdep_negimag, work_imag;
  NodeTable freqdep_real;
  PackedTable conductance, capacitance, inv_inductance;
  std::vector<LineRow> line_table;
  DelayedFet delayed_fet;
  int highest_node = 0;  // highest node index any stamp has touched
  // Which nodes the stamps join, directly or through others: each node's
  // link towards the first node of its part (0 for ground's part).
  std::vector<int> node_links;
  // The nodes of the parts joined to neither ground nor the input, which
  // every minor leaves out; set as each sweep starts.
  std::vector<int> left_out;
  // A netlist's name for each node number, for messages; empty for a
  // datafile, whose nodes are numbers.
  std::vector<std::string> node_names;
  // Per node, the columns from 1 on that its stamps have written.
  std::vector<RowSpan> entry_spans;
  WorkSpans work_spans;  // of work_real and work_imag
  // The bits the minors are formed in: 32, as the dialogue's, or 64, when a
  // batch run asks; set before the tables are created. The 64-bit path has
  // tables of its own, as the 32-bit one: the stamps go into its stamp
  // tables instead, and are saved packed as its entry tables.
  int precision = 32;
  WideStampTable wide_conductance_stamps, wide_capacitance_stamps, wide_inv_l_stamps;
  PackedWideTable wide_conductance, wide_capacitance, wide_inv_inductance;
  WideTable wide_work_real, wide_work_imag;
  WorkSpans wide_work_spans;
  // In 64 bits the lines' stamps, added there in double, since a line near a
  // half wave has entries that would swamp another line's in 32 bits.
  WideTable wide_line_real, wide_line_negimag;
  BandTables band;
  WideBandTables wide_band;
  // The sweep workers' tables, kept from one sweep to the next: the first
  // touch of a new table's pages costs more than a small sweep's minors.
  std::vector<ThreadTables> thread_tables;
  WorkerPool sweep_threads;  // theirs, parked between sweeps

  std::unique_ptr<TextFile> datafile;  // open from its header to its E record
  SweepState sweep;

  // The element records in the order entered, so that the circuit can be
  // written back as a datafile.
  std::vector<ElementRecord> entered;

  // A batch run has no keyboard behind it: a datafile fault the dialogue
  // would ask about stops it instead.
  bool batch = false;
  // A batch run keeps the rows of its sweep for its table, CSV and plot:
  // each as its frequency was evaluated, with its delay; the first
  // `complete_rows` are whole, a last one may be cut short by an error stop.
  std::vector<SweepState> rows;
  std::size_t complete_rows = 0;
  ProgressLine progress;
};

// A dialogue that also writes each circuit to `save_path` as a datafile
// once its nodes and range are known, before its first sweep; a write that
// fails leaves its message in `save_error` and the dialogue goes on.
struct DialogueRun {
  std::string save_path;
  std::string save_error;
};

// The whole program: notation screen, circuits, sweeps, closing dialogue.
void circuit_analyser(Console& console);
// The same, saving each circuit as `run` asks.
void circuit_dialogue(Console& console, DialogueRun& run);
