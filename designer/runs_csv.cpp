/*
 * Turns the tolerance runs into CSV text in their stored order, heading first; with no runs, the
 * heading alone is returned.
 */
#include "designer/runs_csv.h"

#include "plot/csv.h"

std::string runs_csv(const ToleranceResult& result) {
  std::string text =
      csv_line({"run", "gain_ff_db", "low_edge_hz", "high_edge_hz", "passband_dev_db"});
  for (std::size_t i = 0; i < result.runs.size(); ++i) {
    const RunFigures& run = result.runs[i];
    text += csv_line({std::to_string(i + 1), csv_field(run.gain_ff_db), csv_field(run.low_edge_hz),
                      csv_field(run.high_edge_hz), csv_field(run.passband_dev_db)});
  }
  return text;
}
