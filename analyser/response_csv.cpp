/*
 * Writes the finished rows of a run as CSV, as impedances or as gain and phase. The header and the
 * rows are chosen by the same tests, impedance_rows and wants_delay, so the two must be changed
 * together.
 */
#include "analyser/response_csv.h"

#include "analyser/result_tables.h"
#include "plot/csv.h"

namespace {

bool wants_delay(const Analyser& a) { return a.no_delay == 0; }

std::vector<std::string> gain_fields(const Analyser& a, const SweepState& row) {
  // A row the table shows as "inf" has no phase to speak of either.
  const bool shown = minors_nonzero(row);
  std::vector<std::string> fields = {csv_field(row.row_frequency),
                                     shown ? csv_field(row.gain_db) : "",
                                     shown ? csv_field(row.phase_deg) : ""};
  // A delay that is not positive leaves its field empty but keeps the column.
  if (wants_delay(a)) fields.push_back(row.group_delay > 0 ? csv_field(row.group_delay) : "");
  return fields;
}

std::vector<std::string> impedance_fields(const Analyser& a, const SweepState& row) {
  // Four empty fields keep the row at the five columns of its header.
  if (!minors_nonzero(row)) return {csv_field(row.row_frequency), "", "", "", ""};
  const Impedance z = row_impedance(a, row);
  return {csv_field(row.row_frequency), csv_field(z.real), csv_field(z.imag),
          csv_field(z.amplitude), csv_field(z.angle)};
}

}  // namespace

std::string response_csv(const Analyser& a) {
  std::string text;
  const std::string gain = a.current_input ? "transimpedance_db" : "gain_db";
  if (impedance_rows(a)) {
    text =
        csv_line({"frequency_hz", "resistance_ohm", "reactance_ohm", "magnitude_ohm", "angle_deg"});
  } else if (wants_delay(a)) {
    text = csv_line({"frequency_hz", gain, "phase_deg", "delay_s"});
  } else {
    text = csv_line({"frequency_hz", gain, "phase_deg"});
  }
  // Stops at complete_rows, so rows beyond that count are not written.
  for (std::size_t i = 0; i < a.complete_rows; ++i) {
    const SweepState& row = a.rows[i];
    text += csv_line(impedance_rows(a) ? impedance_fields(a, row) : gain_fields(a, row));
  }
  return text;
}
