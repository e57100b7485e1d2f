// The design dialogue: the questions in their order, every way back
// to an earlier one, the printer heading and the end of the run.
#include "designer/designer.h"
#include "designer/transformation.h"

namespace {

// Codes sent to the printer as commands; `backspace` serves below only as the number 8 inside one.
constexpr int escape = 27;
constexpr int shift_out = 14;  // double width on the printer
constexpr int backspace = 8;
constexpr int line_break = 13;
constexpr int form_feed = 12;

// The typed number is compared with the enumerator itself, so the menu numbers depend on the value
// of chebyshev_3db_bw. Anything below it means ripple bandwidth and anything else 3 dB; no answer
// is refused.
void ask_chebyshev_bandwidth(Designer& designer) {
  const Integer answer = ask_integer(designer.console, "Specify:  1. Ripple BW,  2. 3 dB BW");
  designer.design.family = answer < chebyshev_3db_bw ? chebyshev_ripple_bw : chebyshev_3db_bw;
}

// The Bessel table or typed poles: every answer of 1 or less is the table.
void ask_bessel_or_other(Designer& designer) {
  Console& console = designer.console;
  put_item(console, Device::screen, "1. ");
  put_item(console, Device::screen, family_names[bessel]);
  put_item(console, Device::screen, "  2. ");
  put_item(console, Device::screen, "Other");
  const Integer answer = ask_integer(console, "");
  // Answer 2 becomes family 4. The 2.0 makes this a floating-point sum, so a large answer cannot
  // overflow an integer addition before stored_integer converts it.
  designer.design.family = answer <= 1 ? bessel : stored_integer(answer + 2.0);
}

// The sign of the ripple picks the family: 0 keeps the Butterworth that new_design must have set
// before, above 0 leads to the Chebyshev question, and below 0 offers Bessel or typed poles.
void make_prototype(Designer& designer) {
  FilterDesign& design = designer.design;
  if (design.ripple_db == 0) return butterworth_chebyshev_poles(design);
  if (design.ripple_db > 0) {
    ask_chebyshev_bandwidth(designer);
    return butterworth_chebyshev_poles(design);
  }
  ask_bessel_or_other(designer);
  if (design.family == bessel) return bessel_poles(design, designer.bessel_data);
  enter_poles(designer);
}

void print_run_title(Designer& designer) {
  Console& console = designer.console;
  const Device printer = Device::printer;
  // 12 characters per inch, skip 8 lines over the perforation.
  put_item(console, printer, character(escape) + "M" + character(10));
  put_item(console, printer, character(escape) + "N" + character(backspace));
  put_item(console, printer, character(line_break));
  put_item(console, printer, character(shift_out));
  put_item(console, printer, title_text);
  put_item(console, printer, character(line_break));
  // Sent again after the line break, so that the date's line asks for double width too.
  put_item(console, printer, character(shift_out));
  tab_to(console, printer, 7);
  put_item(console, printer, today(console), Separator::line_end);
}

}  // namespace

// Each step returns where to go next, so going back is a loop turn and not a nested call. One
// Designer lives through the whole run, which is how printer_used outlasts a single design.
void bandpass_designer(Console& console) {
  Designer designer{console, FilterDesign{}, bessel_table(), SectionRequest{}, SectionComponents{}};
  Next next = Next::new_design;
  while (next != Next::finish_run) {
    next = next == Next::new_design ? new_design(designer) : ask_band(designer);
  }
  finish_run(designer);
}

Next new_design(Designer& designer) {
  Console& console = designer.console;
  FilterDesign& design = designer.design;
  clear_screen(console);
  put_item(console, Device::screen, title_text);
  tab_to(console, Device::screen, 2 * tab_unit);
  put_item(console, Device::screen, today(console), Separator::line_end);

  const std::vector<Value> answers = ask(console, "N, Am(dB)", {ItemKind::integer, ItemKind::real});
  design.order = answers[0].integer;
  design.ripple_db = answers[1].real;
  if (design.order < 1) return Next::finish_run;

  // Half the order, rounded up: order 4 gives 2 and order 5 gives 3.
  design.pole_count = static_cast<Integer>((design.order + 1) / 2);
  design.family = butterworth;
  design.design_heading_printed = 0;
  make_prototype(designer);
  show_prototype_poles(designer);
  return Next::ask_band;
}

Next ask_band(Designer& designer) {
  Console& console = designer.console;
  FilterDesign& design = designer.design;
  end_line(console, Device::screen);
  const std::vector<Value> band = ask(console, "Ff, BW (Hz)", {ItemKind::real, ItemKind::real});
  design.section_freq[0] = band[0].real;
  design.bandwidth = band[1].real;
  // Negative ends the run and 0 starts a new design; both leave before any calculation, so the
  // code below has a centre above 0.
  if (design.section_freq[0] < 0) return Next::finish_run;
  if (design.section_freq[0] == 0) return Next::new_design;

  design.half_bandwidth = stored(divide(design.bandwidth, 2));
  // Cleared so that a total from an earlier band does not remain when stage gains are chosen.
  design.total_gain = 0;
  design.design_heading_printed = 0;
  design.answer = ask_text(console, "Correct Ff to center it in 3 dB BW (Y or N)");
  // Receives only the design, so the reply must already be in design.answer.
  correct_centre(design);
  design.gbw_mhz = ask_real(console, "GBW (MHz)");
  make_sections(design);

  design.gain_mode = ask_integer(console, "Specify:  1. Total filter gain  2. Gain of each stage");
  if (design.gain_mode < 1) return Next::new_design;
  if (design.gain_mode == 1) design.total_gain = ask_real(console, "Total gain");
  make_detuning(design);
  if (design.gain_mode == 1) distribute_total_gain(design);
  return results_loop(designer);
}

void finish_run(Designer& designer) {
  if (!designer.design.printer_used) return;
  put_item(designer.console, Device::printer, character(form_feed), Separator::line_end);
}

void print_design_header(Designer& designer) {
  Console& console = designer.console;
  FilterDesign& design = designer.design;
  const Device printer = Device::printer;
  // Neither a new design nor a new band clears the flag, so the run title is printed once and
  // finish_run knows a page needs ejecting.
  if (!design.printer_used) {
    design.printer_used = 1;
    print_run_title(designer);
  }
  put_item(console, printer, character(line_break), Separator::line_end);

  // Typed poles have no family name, so their line starts with N=.
  if (design.family < typed_poles) {
    const int name = subscript(design.family, 0, typed_poles);
    put_item(console, printer, family_names[name], Separator::zone);
  }
  put_item(console, printer, "N=");
  put_item(console, printer, design.order, Separator::zone);
  // Only Chebyshev has a ripple to print; for Bessel and typed poles ripple_db is just the
  // negative number that led to their menu.
  if (design.family == chebyshev_ripple_bw || design.family == chebyshev_3db_bw) {
    put_item(console, printer, "Am=");
    put_item(console, printer, design.ripple_db);
    put_item(console, printer, "dB", Separator::zone);
    put_item(console, printer, design.family == chebyshev_ripple_bw ? "Ripple BW" : "3 dB BW",
             Separator::zone);
  }
  end_line(console, printer);
}
