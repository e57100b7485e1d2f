// Which minors make a row: the numerator and denominator of the response
// from the input to the output, or of an impedance, as `quantity`,
// `current_input` and `output_reference` ask.
#pragma once

#include "analyser/solution.h"
#include "analyser/sweep_workers.h"

// The highest node the output names.
int output_reach(const Analyser& a);

// The numerator (`MinorPart::out`) or denominator (`MinorPart::in`) of the
// row at `frequency`:
// - a response over a voltage input: the cofactor of the input row and the
//   output column over the minor without the input row and column (for an
//   output over another node, the difference of the two nodes' cofactors);
// - over a current input of 1 A: the same cofactors over the determinant of
//   the whole system, volts per ampere;
// - the input impedance: the minor without the input row and column over the
//   whole determinant;
// - the output impedance with the input source shorted: the minor without
//   the input's and the output's rows and columns over the minor without the
//   input's; with a current source, open: the minor without the output's
//   over the whole determinant.
Polar row_minor(const Analyser& a, MinorTables t, Real frequency, MinorPart part);
