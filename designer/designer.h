// The band-pass designer: the dialogue over one design record.
#pragma once

#include "console/console.h"
#include "designer/filter_design.h"
#include "designer/prototype_poles.h"
#include "designer/section_design.h"

// The section question's answers; the typed gain stays until the next
// answer replaces it.
struct SectionRequest {
  Integer section = 0;
  Real c1 = 0;
  Real a0 = 0;
};

struct Designer {
  Console& console;
  FilterDesign design;
  DataReader bessel_data = bessel_table();
  SectionRequest request;
  SectionComponents components;  // the section designed last
};

// Where the dialogue goes next.
enum class Next { new_design, ask_band, finish_run };

// The whole program.
void bandpass_designer(Console& console);

Next new_design(Designer& designer);
Next ask_band(Designer& designer);
void finish_run(Designer& designer);
void print_design_header(Designer& designer);

// The prototype poles typed by the user, and the pole table with its
// printout.
void enter_poles(Designer& designer);
void show_prototype_poles(Designer& designer);

// The results screen, the section question and the section report; returns
// when the user leaves for a new design or the end of the run.
Next results_loop(Designer& designer);

// The printed report of a design: its lines (after `print_design_header`),
// then the block of the section in `components`.
void print_design_lines(Designer& designer);
void print_section(Designer& designer);
