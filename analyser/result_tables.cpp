#include "analyser/result_tables.h"

#include <cmath>

namespace {

constexpr std::string_view frequency_mask = "##.##^^^^";
constexpr std::string_view screen_db_mask = "####.#";
constexpr std::string_view printer_db_mask = "####.##";
constexpr std::string_view phase_mask = "####.#";
constexpr std::string_view impedance_mask = "#######.#";

bool minors_nonzero(const Analyser& a) { return a.sweep.minor_out != 0 && a.sweep.minor_in != 0; }

void text(Analyser& a, Device device, std::string_view words) {
  put_item(a.console, device, words);
}

void text_line(Analyser& a, Device device, std::string_view words) {
  put_item(a.console, device, words, Separator::line_end);
}

void masked(Analyser& a, Device device, std::string_view mask, Real value) {
  put_masked(a.console, device, mask, value);
}

void wait_line(Analyser& a) {
  end_line(a.console, Device::screen);
  text_line(a, Device::screen, "**Wait for the printed results**");
}

}  // namespace

Device row_device(const Analyser& a) {
  return a.printer_copy != 0 ? Device::printer : Device::screen;
}

void gain_heading(Analyser& a) {
  end_line(a.console, Device::screen);
  text_line(a, Device::screen, "   FREQ     DB   PHASE   DELAY");
  if (a.printer_copy == 0) return;
  wait_line(a);
  end_line(a.console, Device::printer);
  text(a, Device::printer, "   FREQ         DB      ");
  text_line(a, Device::printer, "PHASE     DELAY(SEC)");
}

void impedance_heading(Analyser& a) {
  text_line(a, Device::screen, "The input impedance is");
  end_line(a.console, Device::screen);
  text(a, Device::screen, "   FREQ      REAL     IMAG");
  text_line(a, Device::screen, "     AMPL     ANGLE");
  if (a.printer_copy == 0) return;
  wait_line(a);
  text_line(a, Device::printer, "The input impedance is");
  end_line(a.console, Device::printer);
  text(a, Device::printer, "   FREQ          REAL");
  text(a, Device::printer, "        IMAG        AMPL");
  text_line(a, Device::printer, "     ANGLE");
}

void gain_row(Analyser& a, Device device) {
  const SweepState& s = a.sweep;
  const bool printer = device == Device::printer;
  masked(a, device, frequency_mask, s.row_frequency);
  if (printer) text(a, device, "   ");
  if (minors_nonzero(a)) {
    masked(a, device, printer ? printer_db_mask : screen_db_mask, s.gain_db);
  } else {
    text(a, device, "   inf");
  }
  text(a, device, printer ? "    " : " ");
  masked(a, device, phase_mask, s.phase_deg);
}

void delay_cell(Analyser& a, Device device) {
  const bool printer = device == Device::printer;
  if (a.sweep.group_delay > 0) {
    text(a, device, printer ? "     " : " ");
    masked(a, device, frequency_mask, a.sweep.group_delay);
    end_line(a.console, device);
    return;
  }
  text_line(a, device, printer ? "        NA" : "    NA");
}

Impedance impedance_from_ratio(Real transfer_ratio, Real phase_deg, Real pi) {
  Real angle = stored(double(phase_deg) + 180);
  if (angle > 180) angle = stored(double(angle) - 360);
  const Real radians = stored(divide(double(angle) * pi, 180));
  return {stored(transfer_ratio * std::cos(double(radians))),
          stored(transfer_ratio * std::sin(double(radians))), transfer_ratio,
          stored(divide(double(radians) * 180, pi))};
}

void impedance_row(Analyser& a, Device device) {
  const bool printer = device == Device::printer;
  masked(a, device, frequency_mask, a.sweep.row_frequency);
  if (!minors_nonzero(a)) {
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
  const Impedance z = impedance_from_ratio(a.sweep.transfer_ratio, a.sweep.phase_deg, a.pi);
  if (!printer) {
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
