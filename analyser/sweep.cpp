#include "analyser/sweep.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analyser/network.h"
#include "analyser/result_tables.h"
#include "analyser/solution.h"

namespace {

// The delay is the fall of the phase over a step of one thousandth of the
// row's frequency; the step and its scale factor are a matched pair.
constexpr Real delay_step = 1.001f;
constexpr Real delay_scale = 1000;

bool wants_delay(const Analyser& a) { return a.no_delay == 0 && a.impedance_mode == 0; }

Real wrapped(Real degrees) {
  if (degrees > 180) return stored(double(degrees) - 360);
  if (degrees < -180) return stored(double(degrees) + 360);
  return degrees;
}

// Previous phase minus this one, taken the short way round so that a phase
// passing through 180 degrees inside the step does not pass for a whole turn.
void take_phase_difference(SweepState& s) {
  s.phase_difference = wrapped(stored(double(s.previous_phase) - s.phase_deg));
  s.previous_phase = s.phase_deg;
}

void write_row_start(Analyser& a) {
  if (a.impedance_mode != 0) return impedance_row(a, row_device(a));
  gain_row(a, row_device(a));
}

void write_row_end(Analyser& a) {
  if (a.impedance_mode != 0) return;
  if (a.no_delay != 0) return end_line(a.console, row_device(a));
  delay_cell(a, row_device(a));
}

// A1 / A2 is the ratio of the mantissas times two to the difference of the
// exponents; inside the 32-bit range it is stored, and the gain taken from
// it, exactly as from the plain minors. Beyond the range the gain comes from
// the logarithms of the two factors; the ratio, kept for the impedance,
// stops as Overflow there when it is too large for 32 bits.
void take_ratio(Analyser& a) {
  SweepState& s = a.sweep;
  const double mantissas = divide(s.minor_out, s.minor_in);
  const int exponent = s.minor_out_exponent - s.minor_in_exponent;
  const double ratio = std::ldexp(mantissas, exponent);
  if (std::isnormal(static_cast<Real>(ratio))) {
    s.transfer_ratio = stored(ratio);
    s.gain_db = stored(natural_log(s.transfer_ratio) * a.neper_to_db);
    return;
  }
  s.gain_db = stored((natural_log(mantissas) + exponent * std::numbers::ln2) * a.neper_to_db);
  s.transfer_ratio = a.impedance_mode != 0 ? stored(ratio) : Real(0);
}

}  // namespace

void start_frequency_list(Analyser& a) {
  SweepState& s = a.sweep;
  if (!a.frequency_list.empty()) {
    s.frequency_count = stored(double(a.frequency_list.size()));
    s.frequency = a.frequency_list.front();
    s.row = 1;
    return;
  }
  const double start = a.freq_start;
  const double end = a.freq_end;
  const double increment = a.freq_increment;
  if (increment < 0) {
    s.frequency_count = stored(-increment);
    // Successive frequencies differ by the ratio that takes START to END in
    // count - 1 equal steps on a logarithmic scale. END / START is formed
    // before the exponent, so that 0 / 0 with a count of 1 stops as Overflow.
    const double span = divide(end, start);
    s.log_step_ratio = stored(-power(span, divide(1, -increment - 1)));
  } else {
    s.frequency_count = stored(divide(end - start, increment) + 1);
  }
  s.frequency = a.freq_start;
  s.row = 1;
}

void next_frequency(Analyser& a) {
  SweepState& s = a.sweep;
  if (!a.frequency_list.empty()) {
    // Row I + 1 takes the list's entry I; past the list's end the row
    // counter ends the sweep.
    const std::size_t next = static_cast<std::size_t>(s.row);
    if (next < a.frequency_list.size()) s.frequency = a.frequency_list[next];
  } else if (a.freq_increment >= 0) {
    s.frequency = stored(double(s.row_frequency) + a.freq_increment);
  } else {
    s.frequency = stored(-double(s.row_frequency) * s.log_step_ratio);
  }
  const Real next_row = stored(double(s.row) + 1);
  // Beyond 2^24 rows the counter no longer advances, and the sweep would
  // never end.
  if (next_row == s.row) error_stop(Fault::overflow);
  s.row = next_row;
}

void evaluate_response(Analyser& a) {
  SweepState& s = a.sweep;
  const int in = node_index(a, a.input_node);
  const int out = node_index(a, a.output_node);
  const Real w = stored(2 * double(a.pi) * s.frequency);
  Polar out_minor = solve_minor(a, w, in, out);
  // The cofactor's sign, (-1)^(IN + OUT) of the nodes as stored: a
  // fractional sum has no real power, and stops.
  if (power(-1, stored(double(a.input_node) + a.output_node)) <= 0) {
    out_minor.angle = stored(double(out_minor.angle) + 180);
    if (out_minor.angle > 180) out_minor.angle = stored(double(out_minor.angle) - 360);
  }
  // Both minors are of the system that reaches the output node. When that
  // node lies above the input node and every stamped node, it is in no
  // element, and its empty row makes the minor without the input zero.
  const bool output_above = out > std::max(a.highest_node, in);
  const Polar in_minor = output_above ? to_polar(0, 0, a.pi) : solve_minor(a, w, in, in);
  s.minor_out = out_minor.magnitude;
  s.minor_in = in_minor.magnitude;
  s.minor_out_exponent = out_minor.exponent;
  s.minor_in_exponent = in_minor.exponent;
  if (s.minor_out != 0 && s.minor_in != 0) {
    take_ratio(a);
  } else {
    s.transfer_ratio = s.minor_out;
  }
  s.phase_deg = stored(double(out_minor.angle) - in_minor.angle);
  if (s.phase_deg > 180) s.phase_deg = stored(double(s.phase_deg) - 360);
  if (s.phase_deg < -180) s.phase_deg = stored(double(s.phase_deg) + 360);
}

void sweep_rows(Analyser& a, RowWriters writers) {
  SweepState& s = a.sweep;
  for (start_frequency_list(a); s.row <= s.frequency_count; next_frequency(a)) {
    s.evaluation = 0;
    evaluate_response(a);
    s.row_frequency = s.frequency;
    writers.start(a);
    if (a.impedance_mode == 0) {
      take_phase_difference(s);
      if (wants_delay(a)) {
        s.frequency = stored(double(s.frequency) * delay_step);
        s.evaluation = 1;
        evaluate_response(a);
        take_phase_difference(s);
        s.frequency = stored(double(s.frequency) * delay_step);
        s.evaluation = 2;
        s.group_delay =
            stored(divide(s.phase_difference, double(s.row_frequency) * 360) * delay_scale);
      }
    }
    writers.end(a);
  }
}

void frequency_sweep(Analyser& a) {
  if (a.impedance_mode == 0) {
    gain_heading(a);
  } else {
    impedance_heading(a);
  }
  sweep_rows(a, {write_row_start, write_row_end});
}
