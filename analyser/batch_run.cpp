#include "analyser/batch_run.h"

#include <cmath>

#include "analyser/floating_parts.h"
#include "analyser/network.h"
#include "analyser/response_csv.h"
#include "analyser/response_plot.h"
#include "analyser/result_tables.h"
#include "analyser/run_control.h"
#include "analyser/sweep.h"
#include "console/command_line.h"
#include "plot/atomic_file.h"

namespace {

// A node is a whole number; the dialogue's tables would stop on 1.5 with an
// arithmetic fault, which says nothing of the option that caused it.
void check_node(const Analyser& a, std::string_view option, const NodeChoice& choice) {
  if (node_in_range(a, choice.node) && choice.node == std::trunc(choice.node)) return;
  throw UsageError("invalid value '" + choice.given + "' for --" + std::string(option) +
                   " (a node from 0 to " + std::to_string(a.nodes) + ")");
}

void apply_overrides(Analyser& a, const BatchRequest& r) {
  if (r.input_node) {
    check_node(a, "input", *r.input_node);
    a.input_node = r.input_node->node;
  }
  if (r.output_node) {
    check_node(a, "output", *r.output_node);
    a.output_node = r.output_node->node;
  }
  if (r.start) a.freq_start = *r.start;
  if (r.end) a.freq_end = *r.end;
  if (r.increment) a.freq_increment = *r.increment;
  if (r.no_delay) a.no_delay = *r.no_delay;
  if (r.impedance) a.impedance_mode = 1;
  if (r.quantity != RowQuantity::response) {
    a.quantity = r.quantity;
    a.impedance_mode = 0;
  }
}

void check_measure(const Analyser& a, const BatchRequest& r) {
  if (r.measure && impedance_rows(a)) {
    throw UsageError(r.file + ": --measure reads gain rows, not impedance rows");
  }
}

// The output impedance needs two output nodes that the input source does not
// hold together.
void check_output_impedance(const Analyser& a, const std::string& file) {
  if (a.quantity != RowQuantity::output_impedance) return;
  const int in = node_index(a, a.input_node);
  const auto output_side = [&](Real node) {
    const int k = node_index(a, node);
    return !a.current_input && k == in ? 0 : k;
  };
  if (output_side(a.output_node) != output_side(a.output_reference)) return;
  const bool at_input = !a.current_input && node_index(a, a.output_node) == in;
  throw UsageError(
      file + ": --output-impedance needs " +
      (at_input ? "an output node other than the input" : "two different output nodes"));
}

// A floating part changes what the circuit means; the user hears of it.
void warn_of_floating_parts(const Analyser& a, const std::string& file) {
  const std::vector<int> floating = floating_nodes(a);
  if (floating.empty() || a.console.errors == nullptr) return;
  *a.console.errors << a.console.program_name << ": " << file << ": " << node_list(a, floating)
                    << (floating.size() == 1 ? " is" : " are")
                    << " joined to neither ground nor the input: left out\n";
}

void keep_row(Analyser& a) { a.rows.push_back(a.sweep); }

void complete_row(Analyser& a) {
  a.rows.back().group_delay = a.sweep.group_delay;
  a.complete_rows = a.rows.size();
  show_progress(a.progress, double(a.complete_rows), a.sweep.frequency_count);
}

// Every row of the sweep into `a.rows`; the fault that stopped it, if any.
std::optional<Fault> sweep_into_rows(Analyser& a, const std::string& file) {
  try {
    start_frequency_list(a);
    if (a.sweep.frequency_count > max_batch_rows) {
      throw RunFailure(file + ": more than 1000000 rows, too many for a batch run");
    }
    start_progress(a.progress);
    sweep_rows(a, {keep_row, complete_row});
  } catch (const ErrorStop& stop) {
    end_progress(a.progress);
    return stop.fault;
  }
  end_progress(a.progress);
  return std::nullopt;
}

void write_row(Analyser& a, Device device) {
  if (impedance_rows(a)) return impedance_row(a, device);
  gain_row(a, device);
  if (a.no_delay != 0) return end_line(a.console, device);
  delay_cell(a, device);
}

// The nodes and range, the heading and the rows, as the dialogue shows them
// for one sweep.
void write_table(Analyser& a, Device device) {
  show_nodes_and_range(a, device);
  if (impedance_rows(a)) {
    impedance_heading_on(a, device);
  } else {
    gain_heading_on(a, device);
  }
  for (std::size_t i = 0; i < a.complete_rows; ++i) {
    a.sweep = a.rows[i];
    write_row(a, device);
  }
}

// After the element records the element entry has printed: the table, then
// the two line ends the dialogue prints once a sweep is done.
void print_copy(Analyser& a) {
  try {
    write_table(a, Device::printer);
    end_line(a.console, Device::printer);
    end_line(a.console, Device::printer);
  } catch (const ErrorStop& stop) {
    throw RunFailure(a.console.printer_path + ": " + stop_message(stop));
  }
}

// The CSV table and the plot, each into its file or onto the screen; the
// files all replaced together, or none of them.
void write_outputs(Analyser& a, const BatchRequest& request) {
  StagedOutputs files;
  std::string screen, error;
  const auto output = [&](const std::string& path, const std::function<std::string()>& content) {
    if (path.empty()) return;
    if (path == "-") {
      screen = content();
    } else if (!files.stage(path, content(), error)) {
      throw RunFailure(error);
    }
  };
  output(request.csv_path, [&] { return response_csv(a); });
  output(request.plot_path, [&] { return svg_document(response_figure(a, request.file)); });
  if (!files.commit(error)) throw RunFailure(error);
  *a.console.screen << screen;
}

}  // namespace

void run_batch(Console& console, const BatchRequest& request) {
  Analyser a(console);
  a.batch = true;
  a.printer_copy = request.print ? 1 : 0;
  a.progress = progress_on_standard_error();
  request.load(a, request.file);
  apply_overrides(a, request);
  warn_of_floating_parts(a, request.file);
  check_output_impedance(a, request.file);
  check_measure(a, request);
  const std::optional<Fault> fault = sweep_into_rows(a, request.file);
  const bool measurements_alone = request.measure && !request.csv_path.empty();
  if (request.csv_path != "-" && request.plot_path != "-" && !measurements_alone) {
    write_table(a, Device::screen);
  }
  if (request.print) print_copy(a);
  if (fault) throw RunFailure(request.file + ": " + std::string(fault_message(*fault)));
  write_outputs(a, request);
  if (request.measure) {
    const std::vector<SweepState> rows(a.rows.begin(), a.rows.begin() + long(a.complete_rows));
    *console.screen << measurement_lines(measure(rows, request.measurements));
  }
}
