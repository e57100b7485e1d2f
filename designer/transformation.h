// The low-pass to band-pass transformation: centre, sections, detuning and
// the distribution of a total gain over the sections.
#pragma once

#include "designer/filter_design.h"

void correct_centre(FilterDesign& design);
void make_sections(FilterDesign& design);
void make_detuning(FilterDesign& design);
void distribute_total_gain(FilterDesign& design);
