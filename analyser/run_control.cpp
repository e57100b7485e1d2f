/*
 * Runs the question-and-answer session: set up a circuit, enter its elements, sweep, then go on,
 * start anew or stop. circuit_dialogue makes a new Analyser for each circuit and run_circuit leads
 * it through; a rerun keeps the Analyser and asks only for switches, nodes and range. The node and
 * line counts, typed or from a datafile, must be known before prepare_circuit creates the tables,
 * and that comes before the elements are entered.
 */
#include "analyser/run_control.h"

#include <cmath>
#include <string_view>

#include "analyser/datafile.h"
#include "analyser/elements.h"
#include "analyser/network.h"
#include "analyser/sweep.h"
#include "plot/atomic_file.h"

namespace {

constexpr Real stored_pi = 3.1415927f;

constexpr std::string_view notation_lines[] = {
    "R     (Resistor)  from node #, to node #, ohms",
    "C     (Capacitor) from node #, to node #, ufds",
    "L     (Inductor)  from node #, to node #, hrys",
    "F     (FET)  Gate, Source, Drain, A/V, TD usec",
    "N     (NPN)   Base, Emit, Coll, Beta, B-E ohms",
    "A     (OP AMP) +In, -In, +Out, -Out, G num, RO",
    "T     (Xmission Line) Nodes, ZO, L, ER, A db/m",
    "E     (Exit)     Input node #,   Output node #",
    "For log freq use -D for number of freq wanted.",
    "In lines 2170 & 2180, use 1E-5 & 1E5 for BASIC",
    "with a 31 bit mantissa. 1E-3 & 1E3 for GWBASIC",
};

void empty_line(Analyser& a) { end_line(a.console, Device::screen); }

void screen_line(Analyser& a, std::string_view text) {
  put_item(a.console, Device::screen, text, Separator::line_end);
}

bool ask_yes(Analyser& a, std::string_view prompt) { return is_yes(ask_text(a.console, prompt)); }

// Judges the rounded count, halves going to the even number: with a limit of 1000, 1000.4 passes
// and 1000.6 does not, and -0.4 passes as zero.
bool count_in_range(Real count, int limit) {
  const double whole = std::nearbyint(double(count));
  return whole >= 0 && whole <= limit;
}

// Asks until the count is in range and returns it as typed, not rounded; prepare_circuit does the
// rounding for the nodes.
Real ask_count(Analyser& a, std::string_view prompt, int limit, std::string_view refusal) {
  for (;;) {
    const Real count = ask_real(a.console, prompt);
    if (count_in_range(count, limit)) return count;
    screen_line(a, refusal);
  }
}

// The three output switches, each question followed by an empty line.
void ask_switches(Analyser& a) {
  empty_line(a);
  a.printer_copy = ask_yes(a, "Want printed results  Y/N") ? 1 : 0;
  empty_line(a);
  // The question is put the other way round from the switch: yes stores 0.
  a.no_delay = ask_yes(a, "Want time delay list  Y/N") ? 0 : 1;
  empty_line(a);
  a.impedance_mode = ask_yes(a, "Want impedance format Y/N") ? 1 : 0;
  empty_line(a);
}

void ask_keyboard_setup(Analyser& a) {
  ask_switches(a);
  // The refusals spell out 1000, so their words have to follow any change of max_nodes or
  // max_lines.
  a.node_count =
      ask_count(a, "Enter number of nodes    ", max_nodes, "Number of nodes must be 0 to 1000");
  empty_line(a);
  a.line_count =
      ask_count(a, "No. of transmission lines", max_lines, "Number of lines must be 0 to 1000");
  empty_line(a);
}

// Both nodes are stored together or not at all, so a refused pair leaves the earlier ones in
// place.
void ask_io_nodes(Analyser& a, std::string_view prompt) {
  for (;;) {
    const std::vector<Real> nodes = ask_reals(a.console, prompt, 2);
    if (node_in_range(a, nodes[0]) && node_in_range(a, nodes[1])) {
      a.input_node = nodes[0];
      a.output_node = nodes[1];
      return;
    }
    screen_line(a, "Node number out of range");
  }
}

// Takes the three numbers as typed. A negative increment asks for a logarithmic list, its size
// being the number of frequencies.
void ask_range(Analyser& a) {
  const std::vector<Real> range = ask_reals(a.console, "Start, end, increment", 3);
  a.freq_start = range[0];
  a.freq_end = range[1];
  a.freq_increment = range[2];
}

void print_nodes_and_range(Analyser& a) {
  if (a.printer_copy != 0) show_nodes_and_range(a, Device::printer);
}

// An empty path means that no save is wanted. A failure does not end the dialogue; its message is
// left in save_error for the caller.
void save_circuit(const Analyser& a, DialogueRun& run) {
  if (run.save_path.empty()) return;
  std::string error;
  if (!write_file_atomically(run.save_path, datafile_text(a), error)) run.save_error = error;
}

// One circuit, from its set-up to the closing dialogue; true when a new
// circuit is wanted.
bool run_circuit(Analyser& a, DialogueRun& run) {
  clear_screen(a.console);
  show_notation(a);
  start_dialogue(a);
  enter_elements(a);
  // A datafile circuit only has its nodes and range shown; at the keyboard they are asked for once
  // the elements are in.
  if (a.from_datafile != 0) {
    show_nodes_and_range(a, Device::screen);
  } else {
    ask_nodes_and_range(a);
  }
  // Saved once, with nodes and range known and before the first sweep. Changes made in a rerun are
  // not written.
  save_circuit(a, run);
  print_nodes_and_range(a);
  for (;;) {
    frequency_sweep(a);
    const Closing closing = closing_dialogue(a);
    // A rerun stays in this loop with the same elements; the other two answers leave it, true for
    // a new circuit and false for a stop.
    if (closing != Closing::rerun) return closing == Closing::new_circuit;
    rerun_dialogue(a);
    show_nodes_and_range(a, Device::screen);
    print_nodes_and_range(a);
  }
}

}  // namespace

// Any other answer counts as no, an empty one or "yes" included.
bool is_yes(const std::string& answer) { return answer == "Y" || answer == "y"; }

// Brings any nonzero value to 1, so -1 and 0.5 both mean on.
Real as_switch(Real value) { return value != 0 ? 1 : 0; }

void show_notation(Analyser& a) {
  tab_to(a.console, Device::screen, 19);
  screen_line(a, "    SYMBOLIC NOTATION FOR CIRCUIT ELEMENTS");
  empty_line(a);
  for (const std::string_view line : notation_lines) {
    tab_to(a.console, Device::screen, 17);
    screen_line(a, line);
  }
}

void start_dialogue(Analyser& a) {
  empty_line(a);
  a.from_datafile = ask_yes(a, "Open input datafile   Y/N") ? 1 : 0;
  if (a.from_datafile != 0) {
    read_datafile_header(a);
    empty_line(a);
  } else {
    ask_keyboard_setup(a);
  }
  // Needed on both paths, and only now, since the tables depend on the counts just read.
  prepare_circuit(a);
}

void prepare_circuit(Analyser& a) {
  // Rounded in the same way as in count_in_range, so a count accepted there stays within the limit
  // here.
  a.nodes = static_cast<int>(std::nearbyint(double(a.node_count)));
  create_tables(a);
  a.pi = stored_pi;
  // 20 / ln 10 is about 8.686, the factor that takes a natural logarithm to decibels: ln 10 times
  // it is 20.
  a.neper_to_db = stored(divide(20, natural_log(10)));
}

void ask_nodes_and_range(Analyser& a) {
  ask_io_nodes(a, "Input & output nodes are ");
  ask_range(a);
}

void show_nodes_and_range(Analyser& a, Device device) {
  put_item(a.console, device, "Input & output nodes are");
  put_item(a.console, device, a.input_node);
  put_item(a.console, device, ",");
  put_item(a.console, device, a.output_node, Separator::line_end);
  put_item(a.console, device, "Start, end, increment");
  put_item(a.console, device, a.freq_start);
  put_item(a.console, device, ",");
  put_item(a.console, device, a.freq_end);
  put_item(a.console, device, ",");
  put_item(a.console, device, a.freq_increment, Separator::line_end);
}

// The second question is put only when the first is declined.
Closing closing_dialogue(Analyser& a) {
  if (a.printer_copy != 0) {
    end_line(a.console, Device::printer);
    end_line(a.console, Device::printer);
  }
  empty_line(a);
  if (ask_yes(a, "Want to continue  Y/N ")) return Closing::rerun;
  if (ask_yes(a, "Want to start a new pgm  Y/N")) return Closing::new_circuit;
  screen_line(a, "**Now in basic mode**");
  return Closing::stop;
}

// The switches are asked anew each time, while nodes and range keep their values unless a yes asks
// for new ones.
void rerun_dialogue(Analyser& a) {
  ask_switches(a);
  const bool new_nodes = ask_yes(a, "Want new I/O nodes    Y/N");
  empty_line(a);
  if (new_nodes) ask_io_nodes(a, "Input & output nodes are");
  const bool new_range = ask_yes(a, "Want new freq range   Y/N");
  empty_line(a);
  if (!new_range) return;
  ask_range(a);
  empty_line(a);
}

void circuit_analyser(Console& console) {
  DialogueRun run;
  circuit_dialogue(console, run);
}

void circuit_dialogue(Console& console, DialogueRun& run) {
  // The sweep's values live for the whole run, across circuits.
  SweepState kept;
  for (;;) {
    Analyser a(console);
    a.sweep = kept;
    const bool new_circuit = run_circuit(a, run);
    // Taken before this pass ends and the Analyser goes with its elements and tables. The next
    // circuit then starts from the last sweep's values; the first starts from a default
    // SweepState.
    kept = a.sweep;
    if (!new_circuit) return;
  }
}
