// The results loop: the section table, the section question, one designed
// section on the screen and the printed report.
#include "designer/designer.h"

namespace {

constexpr int line_break = 13;

// Total gain is shown only in gain mode 1; in the other mode each section's gain is typed later,
// in ask_section, so there is no overall figure to show here.
void show_section_table(Designer& designer) {
  Console& console = designer.console;
  const FilterDesign& design = designer.design;
  const Device screen = Device::screen;
  clear_screen(console);
  put_item(console, screen, title_text);
  tab_to(console, screen, 2 * tab_unit);
  put_item(console, screen, today(console));
  put_item(console, screen, character(line_break));
  put_item(console, screen, "Fc=");
  if (design.gain_mode == 1) {
    put_item(console, screen, design.fc);
    tab_to(console, screen, 2 * tab_unit);
    put_item(console, screen, "Total gain=");
    put_item(console, screen, design.total_gain, Separator::line_end);
  } else {
    put_item(console, screen, design.fc, Separator::line_end);
  }
  put_item(console, screen, "     ", Separator::zone);
  put_item(console, screen, "   Fs", Separator::zone);
  put_item(console, screen, "    Q", Separator::zone);
  put_item(console, screen, "  As/A0", Separator::line_end);
  // Sections count from 1. Entry 0 of section_freq is not a section: print_design_lines prints it
  // as Ff.
  for (int s = 1; s <= design.order; ++s) {
    put_item(console, screen, static_cast<Integer>(s), Separator::zone);
    put_item(console, screen, design.section_freq[s], Separator::zone);
    put_item(console, screen, design.section_q[s], Separator::zone);
    // This ratio is what design_section multiplies a typed A0 by to get As when the gain mode is
    // not 1.
    put_item(console, screen, design.detuning[s][0], Separator::line_end);
  }
  end_line(console, screen);
}

// In gain mode 1 the request's a0 keeps its earlier value, which has no effect because
// design_section then takes both gains from section_gain. The item kinds must stay in the order of
// the prompt, since the answers are read back by position.
void ask_section(Designer& designer) {
  Console& console = designer.console;
  SectionRequest& request = designer.request;
  if (designer.design.gain_mode == 1) {
    const std::vector<Value> answers =
        ask(console, "Section, C1(pF)", {ItemKind::integer, ItemKind::real});
    request.section = answers[0].integer;
    request.c1 = answers[1].real;
    return;
  }
  const std::vector<Value> answers =
      ask(console, "Section, C1(pF), Gain", {ItemKind::integer, ItemKind::real, ItemKind::real});
  request.section = answers[0].integer;
  request.c1 = answers[1].real;
  request.a0 = answers[2].real;
}

// A section the current design does not have is refused, and the message
// stays on the screen above the question asked again.
void ask_existing_section(Designer& designer) {
  for (;;) {
    ask_section(designer);
    // Only the upper limit is checked, because results_loop gives zero and negative numbers
    // meanings of their own. With order 5, a 6 is refused while 5, 0 and -1 are passed on.
    if (designer.request.section <= designer.design.order) return;
    put_item(designer.console, Device::screen, "Section number out of range", Separator::line_end);
  }
}

// R1 to R5 and K in slots of `tab_unit` columns, three to a line; absent
// resistors take no slot. A K at column 1 leaves its line open.
void put_resistors(Designer& designer, Device device) {
  Console& console = designer.console;
  const SectionComponents& section = designer.components;
  int slot = 0;
  for (int r = 1; r <= 5; ++r) {
    // design_section leaves R4 and R5 at 0 when K is 1.
    if (section.r[r] == 0) continue;
    tab_to(console, device, slot);
    put_item(console, device, resistor_labels[r]);
    put_item(console, device, section.r[r]);
    slot += tab_unit;
    // The slot runs through 0, tab_unit and 2 * tab_unit, then wraps. With all five resistors, R1
    // to R3 fill one line, R4 and R5 start the next and K takes its third slot. With R4 and R5
    // absent, the slot is back at 0 and K starts a line of its own.
    if (slot > 2 * tab_unit) {
      end_line(console, device);
      slot = 0;
    }
  }
  tab_to(console, device, slot);
  put_item(console, device, " K=");
  put_item(console, device, section.k);
  if (slot != 0) end_line(console, device);
}

// The last item ends the line, so put_resistors, called next for either device, starts at the
// first column.
void put_capacitors(Designer& designer, Device device) {
  Console& console = designer.console;
  const SectionComponents& section = designer.components;
  put_item(console, device, "C1=");
  put_item(console, device, section.c1);
  put_item(console, device, "pF");
  tab_to(console, device, tab_unit);
  put_item(console, device, "C2=");
  put_item(console, device, section.c2);
  put_item(console, device, "pF");
  tab_to(console, device, 2 * tab_unit);
  put_item(console, device, " a=");
  put_item(console, device, section.a, Separator::line_end);
}

void show_section(Designer& designer) {
  Console& console = designer.console;
  const SectionComponents& section = designer.components;
  put_item(console, Device::screen, "As=");
  put_item(console, Device::screen, section.as);
  tab_to(console, Device::screen, tab_unit);
  put_item(console, Device::screen, "A0=");
  put_item(console, Device::screen, section.a0, Separator::line_end);
  put_capacitors(designer, Device::screen);
  put_resistors(designer, Device::screen);
  // Ends the K line if put_resistors left it open; otherwise it adds an empty line before the
  // print question.
  end_line(console, Device::screen);
}

}  // namespace

void print_design_lines(Designer& designer) {
  Console& console = designer.console;
  const FilterDesign& design = designer.design;
  const Device printer = Device::printer;
  put_item(console, printer, "Op-amp gain BW=");
  put_item(console, printer, design.gbw_mhz);
  put_item(console, printer, "MHz", Separator::zone);
  put_item(console, printer, "Capacitor DF=");
  // The same constant is design_section's default dissipation factor, and results_loop passes no
  // other, so the printed figure is the one the resistors were designed for.
  put_item(console, printer, capacitor_df);
  put_item(console, printer, "%", Separator::line_end);
  if (design.gain_mode == 1) {
    put_item(console, printer, "Total gain=");
    put_item(console, printer, design.total_gain, Separator::line_end);
  }
  put_item(console, printer, "Ff=");
  put_item(console, printer, design.section_freq[0]);
  put_item(console, printer, "Hz");
  tab_to(console, printer, tab_unit);
  put_item(console, printer, "Fc=");
  put_item(console, printer, design.fc);
  put_item(console, printer, "Hz", Separator::zone);
  put_item(console, printer, "BW=");
  put_item(console, printer, design.bandwidth);
  put_item(console, printer, "Hz", Separator::line_end);
}

// Prints from designer.components, so a section must have been designed first. Its number also
// picks the Fs, Q and As/A0 entries, which keeps them matched to the printed parts.
void print_section(Designer& designer) {
  Console& console = designer.console;
  const FilterDesign& design = designer.design;
  const SectionComponents& section = designer.components;
  const Device printer = Device::printer;
  const int s = section.section;
  put_item(console, printer, character(line_break));
  put_item(console, printer, "Section");
  put_item(console, printer, section.section, Separator::line_end);

  put_item(console, printer, "Fs=");
  put_item(console, printer, design.section_freq[s]);
  put_item(console, printer, "Hz");
  // One column further than the other tabs, so that the equals sign of the shorter label stands
  // above those of A0 and C2.
  tab_to(console, printer, tab_unit + 1);
  put_item(console, printer, "Q=");
  put_item(console, printer, design.section_q[s], Separator::line_end);

  put_item(console, printer, "As=");
  put_item(console, printer, section.as);
  tab_to(console, printer, tab_unit);
  put_item(console, printer, "A0=");
  put_item(console, printer, section.a0);
  tab_to(console, printer, 2 * tab_unit);
  put_item(console, printer, "As/A0=");
  put_item(console, printer, design.detuning[s][0], Separator::line_end);

  put_capacitors(designer, printer);
  // An open K line is ended by the line break that starts the next printout.
  put_resistors(designer, printer);
}

// Each round shows the table, asks for a section, designs it, shows it and prints it if wanted.
// The loop is left only through the section number: negative finishes the run, and zero goes back
// to the band question or to a new design, depending on the sign of the ripple.
Next results_loop(Designer& designer) {
  FilterDesign& design = designer.design;
  for (;;) {
    show_section_table(designer);
    ask_existing_section(designer);
    const SectionRequest& request = designer.request;
    if (request.section < 0) return Next::finish_run;
    if (request.section == 0) return design.ripple_db < 0 ? Next::ask_band : Next::new_design;

    // Stored in the designer because show_section and print_section read the parts from there, not
    // from an argument.
    designer.components = design_section(design, request.section, request.c1, request.a0);
    show_section(designer);
    design.answer = ask_text(designer.console, "Print results (Y or N)");
    // Whatever answered_no does not take as a no leads to printing.
    if (answered_no(design.answer)) continue;
    // The flag is kept in the design, so the heading lines come before the first section printed
    // for it and are not repeated for later ones.
    if (!design.design_heading_printed) {
      design.design_heading_printed = 1;
      print_design_header(designer);
      print_design_lines(designer);
    }
    print_section(designer);
  }
}
