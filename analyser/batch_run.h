// A batch run: the circuit from a file, options over its header, one sweep,
// and its rows as the table on standard output, a CSV file, a plot and the
// printer copy.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "analyser/analyser.h"
#include "analyser/measurements.h"

// A batch run keeps every row; past this many it stops before the sweep.
constexpr double max_batch_rows = 1000000;

// A node named on the command line, with the text it was given as.
struct NodeChoice {
  Real node = 0;
  std::string given;
};

struct BatchRequest {
  std::string file;
  // Where the circuit comes from: it fills the switches, sizes, nodes, range
  // and tables of the Analyser from `file` as the dialogue would.
  std::function<void(Analyser& a, const std::string& file)> load;

  // Overrides of the header, each applied when given.
  std::optional<NodeChoice> input_node, output_node;
  std::optional<Real> start, end, increment;
  std::optional<Real> no_delay;
  bool impedance = false;
  // The input or output impedance instead of the response.
  RowQuantity quantity = RowQuantity::response;

  // The measurements of the rows, after the table (instead of it when the
  // rows go to a CSV file).
  bool measure = false;
  MeasureRequest measurements;

  bool print = false;
  std::string csv_path, plot_path;  // empty: none; "-": standard output
};

// Runs the request on `console`, whose screen is standard output. A node the
// circuit does not have is a UsageError; a run that stops is a RunFailure
// naming the file, after the table of the rows done so far.
void run_batch(Console& console, const BatchRequest& request);
