/*
 * Pins the exact characters of rows and headings on both devices, line ends included: "\n" on the
 * screen, "\r\n" on the printer. Each case takes a fresh TestAnalyser, fills a.sweep through
 * set_row or sets printer_copy, calls the table functions and compares all the text each device
 * received. One test checks the sign rule of impedance_from_ratio on numbers alone.
 */
#include "analyser/result_tables.h"

#include "analyser/test_analyser.h"

namespace {

// a1 and a2 go to minor_out and minor_in. The gain is given separately and need not agree with
// them: gain_row only asks whether they are zero.
struct RowCase {
  const char* what;
  Real frequency, gain_db, phase_deg, delay, a1, a2;
  const char* screen;   // the screen line, "\n" for its end
  const char* printer;  // the printer line, "\r\n" for its end
};

void set_row(Analyser& a, const RowCase& c) {
  a.sweep.row_frequency = c.frequency;
  a.sweep.gain_db = c.gain_db;
  a.sweep.phase_deg = c.phase_deg;
  a.sweep.group_delay = c.delay;
  a.sweep.minor_out = c.a1;
  a.sweep.minor_in = c.a2;
  // With a2 zero no quotient exists and a1 stands in. impedance_row then shows "inf" without using
  // the ratio.
  a.sweep.transfer_ratio = c.a2 != 0 ? stored(divide(c.a1, c.a2)) : c.a1;
}

// Besides plain rows, the cases cover a zero numerator, delays that are not positive, and numbers
// too wide for their masks. -9999.96 outgrows its mask only through rounding, to -10000.0, and
// -0.04 keeps its sign as "-0.0".
TEST(GainRow, ScreenAndPrinterColumns) {
  const RowCase cases[] = {
      {"with delay", 1000, -3.010274f, -44.99983f, 7.95775E-5f, 1, 2,
       " 1.00E+03  -3.0  -45.0  7.96E-05\n", " 1.00E+03     -3.01     -45.0      7.96E-05\r\n"},
      {"zero transfer", 2E8f, 0, 100.9f, 1.78E-9f, 0, 2, " 2.00E+08   inf  100.9  1.78E-09\n",
       " 2.00E+08      inf     100.9      1.78E-09\r\n"},
      {"delay zero", 1, 30.61213f, 180, 0, 1, 1, " 1.00E+00  30.6  180.0    NA\n",
       " 1.00E+00     30.61     180.0        NA\r\n"},
      {"delay negative", 5E5f, -0.5f, -0.04f, -1E-9f, 1, 1, " 5.00E+05  -0.5   -0.0    NA\n",
       " 5.00E+05     -0.50      -0.0        NA\r\n"},
      {"wide numbers", 1.5E12f, 12345.6f, -9999.96f, 2, 1, 1,
       " 1.50E+12%12345.6 %-10000.0  2.00E+00\n",
       " 1.50E+12   %12345.60    %-10000.0      2.00E+00\r\n"},
  };
  for (const RowCase& c : cases) {
    TestAnalyser t;
    set_row(t.a, c);
    gain_row(t.a, Device::screen);
    delay_cell(t.a, Device::screen);
    gain_row(t.a, Device::printer);
    delay_cell(t.a, Device::printer);
    EXPECT_EQ(t.screen.str(), c.screen) << c.what;
    EXPECT_EQ(t.printed(), c.printer) << c.what;
  }
}

// The amplitude 10049.88 is the root of 10000 squared plus 1000 squared, and -174.2894 + 180 =
// 5.7106 degrees splits it back into those two parts. The zero minor leaves two "inf" cells in
// place of four numbers.
TEST(ImpedanceRow, ScreenAndPrinterColumns) {
  const RowCase cases[] = {
      // A ratio of angle -174.3 degrees: the impedance is at +5.7.
      {"impedance", 100, 0, -174.2894f, 0, 10049.88f, 1,
       " 1.00E+02  10000.0   1000.0  10049.9      5.7\n",
       " 1.00E+02      10000.0      1000.0     10049.9      5.7\r\n"},
      {"zero minor", 100, 0, 12, 0, 5, 0, " 1.00E+02      inf      inf\n",
       " 1.00E+02          inf         inf\r\n"},
  };
  for (const RowCase& c : cases) {
    TestAnalyser t;
    set_row(t.a, c);
    impedance_row(t.a, Device::screen);
    impedance_row(t.a, Device::printer);
    EXPECT_EQ(t.screen.str(), c.screen) << c.what;
    EXPECT_EQ(t.printed(), c.printer) << c.what;
  }
}

// A phase of 0 must give +180, not -180. The imaginary part is only near zero, because the sine of
// a rounded pi is not exactly 0.
TEST(ImpedanceRow, ImpedanceIsMinusTheVoltageRatio) {
  const Impedance zero = impedance_from_ratio(2, 0, 3.1415927f);
  EXPECT_FLOAT_EQ(zero.angle, 180);
  EXPECT_FLOAT_EQ(zero.real, -2);
  EXPECT_NEAR(zero.imag, 0, 1E-6);
  const Impedance ten = impedance_from_ratio(1, 10, 3.1415927f);
  EXPECT_FLOAT_EQ(ten.angle, -170);
  EXPECT_FLOAT_EQ(ten.amplitude, 1);
}

// Without a printed copy the printer must receive nothing at all. With one, the screen still gets
// its heading, then the message to wait.
TEST(Headings, ScreenAloneAndWithThePrinter) {
  struct Case {
    void (*heading)(Analyser&);
    Real printer_copy;
    const char* screen;
    const char* printer;
  };
  const Case cases[] = {
      {gain_heading, 0, "\n   FREQ     DB   PHASE   DELAY\n", ""},
      {gain_heading, 1, "\n   FREQ     DB   PHASE   DELAY\n\n**Wait for the printed results**\n",
       "\r\n   FREQ         DB      PHASE     DELAY(SEC)\r\n"},
      {impedance_heading, 0,
       "The input impedance is\n\n   FREQ      REAL     IMAG     AMPL     ANGLE\n", ""},
      {impedance_heading, 1,
       "The input impedance is\n\n   FREQ      REAL     IMAG     AMPL     ANGLE\n"
       "\n**Wait for the printed results**\n",
       "The input impedance is\r\n\r\n   FREQ          REAL        IMAG        AMPL     ANGLE\r\n"},
  };
  for (const Case& c : cases) {
    TestAnalyser t;
    t.a.printer_copy = c.printer_copy;
    c.heading(t.a);
    EXPECT_EQ(t.screen.str(), c.screen);
    EXPECT_EQ(t.printed(), c.printer);
  }
}

}  // namespace
