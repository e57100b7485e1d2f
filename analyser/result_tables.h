// The result tables: headings and rows, on the screen or the printer.
#pragma once

#include "analyser/analyser.h"

// The device that takes the rows: the printer when a printed copy is wanted.
Device row_device(const Analyser& a);

// Whether the rows are impedances, in the impedance table's layout.
bool impedance_rows(const Analyser& a);

// False where a row shows "inf": a minor was zero and no ratio was formed.
bool minors_nonzero(const SweepState& s);

// The headings on the screen, and on the printer when a printed copy is wanted.
void gain_heading(Analyser& a);
void impedance_heading(Analyser& a);
// The heading on one device.
void gain_heading_on(Analyser& a, Device device);
void impedance_heading_on(Analyser& a, Device device);

// Frequency, dB and phase; the row stays open for its delay cell.
void gain_row(Analyser& a, Device device);
// Ends a gain row with its delay, or "NA" when the delay is not positive.
void delay_cell(Analyser& a, Device device);
void impedance_row(Analyser& a, Device device);

// The input impedance is minus the voltage ratio.
struct Impedance {
  Real real = 0;
  Real imag = 0;
  Real amplitude = 0;
  Real angle = 0;  // degrees
};
Impedance impedance_from_ratio(Real transfer_ratio, Real phase_deg, Real pi);
// The impedance of a row of impedance rows: minus the ratio in the classic
// format, else the quotient of the minors itself.
Impedance row_impedance(const Analyser& a, const SweepState& row);
