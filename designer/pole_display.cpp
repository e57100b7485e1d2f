// Typed prototype poles, and the pole table on the screen and the printer.
#include "designer/designer.h"

namespace {

constexpr int line_break = 13;

// Writes one line per pole entry, the columns in the order of put_pole_titles. An order 5 design
// with three entries gives three lines.
void put_pole_rows(Designer& designer, Device device) {
  const FilterDesign& design = designer.design;
  for (int k = 1; k <= design.pole_count; ++k) {
    put_item(designer.console, device, static_cast<Integer>(k), Separator::zone);
    put_item(designer.console, device, design.pole_re[k], Separator::zone);
    put_item(designer.console, device, design.pole_im[k], Separator::line_end);
  }
}

// Uses the same separators as put_pole_rows, zone, zone and line end, so that titles and numbers
// share their columns on either device; change the two together.
void put_pole_titles(Console& console, Device device) {
  put_item(console, device, "Section", Separator::zone);
  put_item(console, device, "   Re(P)", Separator::zone);
  put_item(console, device, "   Im(P)", Separator::line_end);
}

}  // namespace

// Takes the number of poles from design.pole_count, which must be set before; at 0 nothing is
// asked.
void enter_poles(Designer& designer) {
  Console& console = designer.console;
  FilterDesign& design = designer.design;
  for (int k = 1; k <= design.pole_count; ++k) {
    put_item(console, Device::screen, static_cast<Integer>(k));
    put_item(console, Device::screen, "Sp, Wp");
    const std::vector<Real> pole = ask_reals(console, "", 2);
    // Entries count from 1, as put_pole_rows reads them, while the answers in pole count from 0.
    design.pole_re[pole_entry(k)] = pole[0];
    design.pole_im[pole_entry(k)] = pole[1];
  }
}

void show_prototype_poles(Designer& designer) {
  Console& console = designer.console;
  FilterDesign& design = designer.design;
  put_item(console, Device::screen, character(line_break));
  put_item(console, Device::screen, poles_heading);
  put_item(console, Device::screen, ":", Separator::line_end);
  put_pole_titles(console, Device::screen);
  put_pole_rows(designer, Device::screen);
  end_line(console, Device::screen);
  design.answer = ask_text(console, "Print prototype poles (Y or N)");
  // Only an answer that answered_no accepts skips the printer; any other goes on to print.
  if (answered_no(design.answer)) return;

  put_item(console, Device::printer, character(line_break), Separator::line_end);
  // The printed table follows the design's header, which the screen table does without.
  print_design_header(designer);
  put_item(console, Device::printer, poles_heading);
  put_item(console, Device::printer, ":");
  put_item(console, Device::printer, character(line_break));
  put_pole_titles(console, Device::printer);
  put_pole_rows(designer, Device::printer);
}
