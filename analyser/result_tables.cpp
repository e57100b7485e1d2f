/*
 * Writes the gain and impedance tables, one cell at a time, to the screen or the printer. A
 * heading comes first; then each row is read from a.sweep, either by gain_row followed by
 * delay_cell, which ends the line, or by impedance_row alone. The two devices share the code but
 * differ in masks and in the blanks between cells, so a change of width has to be made in the
 * heading and the rows together. row_impedance and minors_nonzero write nothing and also serve the
 * response figure.
 */
#include "analyser/result_tables.h"

#include <cmath>

namespace {

// A number takes the width of its mask: 1000 in the frequency mask gives " 1.00E+03", nine
// characters. One too wide for its mask is written in full after a "%", 12345.6 as "%12345.6", and
// pushes the rest of the line to the right.
constexpr std::string_view frequency_mask = "##.##^^^^";
constexpr std::string_view screen_db_mask = "####.#";
constexpr std::string_view printer_db_mask = "####.##";
constexpr std::string_view phase_mask = "####.#";
constexpr std::string_view impedance_mask = "#######.#";

void text(Analyser& a, Device device, std::string_view words) {
  put_item(a.console, device, words);
}

void text_line(Analyser& a, Device device, std::string_view words) {
  put_item(a.console, device, words, Separator::line_end);
}

void masked(Analyser& a, Device device, std::string_view mask, Real value) {
  put_masked(a.console, device, mask, value);
}

// The heading has already ended its line, so this line end leaves an empty line before the
// message.
void wait_line(Analyser& a) {
  end_line(a.console, Device::screen);
  text_line(a, Device::screen, "**Wait for the printed results**");
}

}  // namespace

// Impedance rows come about in two ways: by the impedance_mode switch over a response, or by an
// impedance as the quantity itself. row_impedance tells them apart by the quantity.
bool impedance_rows(const Analyser& a) {
  return a.impedance_mode != 0 || a.quantity != RowQuantity::response;
}

// A zero minor_out has no logarithm and a zero minor_in allows no quotient, so either one is
// enough.
bool minors_nonzero(const SweepState& s) { return s.minor_out != 0 && s.minor_in != 0; }

Device row_device(const Analyser& a) {
  return a.printer_copy != 0 ? Device::printer : Device::screen;
}

void gain_heading(Analyser& a) {
  gain_heading_on(a, Device::screen);
  if (a.printer_copy == 0) return;
  wait_line(a);
  gain_heading_on(a, Device::printer);
}

void impedance_heading(Analyser& a) {
  impedance_heading_on(a, Device::screen);
  if (a.printer_copy == 0) return;
  wait_line(a);
  impedance_heading_on(a, Device::printer);
}

void gain_heading_on(Analyser& a, Device device) {
  end_line(a.console, device);
  if (device == Device::screen) return text_line(a, device, "   FREQ     DB   PHASE   DELAY");
  text(a, device, "   FREQ         DB      ");
  text_line(a, device, "PHASE     DELAY(SEC)");
}

void impedance_heading_on(Analyser& a, Device device) {
  // A response shown in impedance format also gets the input wording.
  const bool output = a.quantity == RowQuantity::output_impedance;
  text_line(a, device, output ? "The output impedance is" : "The input impedance is");
  end_line(a.console, device);
  if (device == Device::screen) {
    text(a, device, "   FREQ      REAL     IMAG");
    text_line(a, device, "     AMPL     ANGLE");
    return;
  }
  text(a, device, "   FREQ          REAL");
  text(a, device, "        IMAG        AMPL");
  text_line(a, device, "     ANGLE");
}

void gain_row(Analyser& a, Device device) {
  const SweepState& s = a.sweep;
  const bool printer = device == Device::printer;
  masked(a, device, frequency_mask, s.row_frequency);
  if (printer) text(a, device, "   ");
  if (minors_nonzero(a.sweep)) {
    masked(a, device, printer ? printer_db_mask : screen_db_mask, s.gain_db);
  } else {
    // Six characters, as wide as the screen's dB mask, so the phase that still follows keeps its
    // column there.
    text(a, device, "   inf");
  }
  text(a, device, printer ? "    " : " ");
  masked(a, device, phase_mask, s.phase_deg);
}

void delay_cell(Analyser& a, Device device) {
  const bool printer = device == Device::printer;
  // Zero and negative delays both fall through to "NA".
  if (a.sweep.group_delay > 0) {
    text(a, device, printer ? "     " : " ");
    masked(a, device, frequency_mask, a.sweep.group_delay);
    end_line(a.console, device);
    return;
  }
  text_line(a, device, printer ? "        NA" : "    NA");
}

Impedance impedance_from_ratio(Real transfer_ratio, Real phase_deg, Real pi) {
  // Half a turn is the minus sign. Only a sum above 180 is folded back: 10 becomes 190 and then
  // -170, -174.3 becomes 5.7, and 0 becomes 180 and stays.
  Real angle = stored(double(phase_deg) + 180);
  if (angle > 180) angle = stored(double(angle) - 360);
  const Real radians = stored(divide(double(angle) * pi, 180));
  return {stored(transfer_ratio * std::cos(double(radians))),
          stored(transfer_ratio * std::sin(double(radians))), transfer_ratio,
          stored(divide(double(radians) * 180, pi))};
}

Impedance row_impedance(const Analyser& a, const SweepState& row) {
  if (a.quantity == RowQuantity::response) {
    return impedance_from_ratio(row.transfer_ratio, row.phase_deg, a.pi);
  }
  // Here the phase is already the impedance's own, so no half turn is added: 50 ohms at 90 degrees
  // gives an imaginary part of +50, where the branch above would give -50.
  const Real radians = stored(divide(double(row.phase_deg) * a.pi, 180));
  return {stored(row.transfer_ratio * std::cos(double(radians))),
          stored(row.transfer_ratio * std::sin(double(radians))), row.transfer_ratio,
          row.phase_deg};
}

// Ends its line on every path, unlike gain_row.
void impedance_row(Analyser& a, Device device) {
  const bool printer = device == Device::printer;
  masked(a, device, frequency_mask, a.sweep.row_frequency);
  if (!minors_nonzero(a.sweep)) {
    // The ratio is not formed when a minor is zero: nothing but "inf" can stand for it.
    if (printer) {
      text(a, device, "    ");
      text(a, device, "      inf");
      text(a, device, "   ");
      text_line(a, device, "      inf");
      return;
    }
    text_line(a, device, "      inf      inf");
    return;
  }
  const Impedance z = row_impedance(a, a.sweep);
  if (!printer) {
    // The nine-character masks leave blanks of their own, so the screen needs no filler between
    // the cells.
    for (const Real value : {z.real, z.imag, z.amplitude, z.angle}) {
      masked(a, device, impedance_mask, value);
    }
    end_line(a.console, device);
    return;
  }
  text(a, device, "    ");
  masked(a, device, impedance_mask, z.real);
  text(a, device, "   ");
  masked(a, device, impedance_mask, z.imag);
  text(a, device, "   ");
  masked(a, device, impedance_mask, z.amplitude);
  text(a, device, "   ");
  masked(a, device, phase_mask, z.angle);
  end_line(a.console, device);
}
