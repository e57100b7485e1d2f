/*
 * Takes circuit elements one at a time, from the open datafile or the keyboard, until a symbol
 * starting with E. The symbol's first letter picks an ElementForm, which says how many values to
 * read and how many of them are nodes; the record is then kept in a.entered, echoed if the printer
 * copy is on, and stamped. T instead fills the whole line table and stamps nothing. The
 * from_datafile switch chooses the source, so the datafile must be open when it is set; it is
 * released only at E.
 */
#include "analyser/elements.h"

#include <algorithm>
#include <string_view>

#include "analyser/datafile.h"
#include "analyser/network.h"

namespace {

constexpr std::string_view element_symbols = "RCLFNATE";
constexpr std::string_view symbol_prompt = "Enter element symbol ";
constexpr std::string_view op_amp_instruction = "For the OP-AMP enter IN+,-,OUT+,-,Gain,ohms";
constexpr std::string_view line_label = "IN,OUT,ZO,L,ER,a";
constexpr int line_values = 6;
constexpr int line_nodes = 2;
constexpr Real microfarad = 1E-6f;

// How one element type is asked for: the first `nodes` of its values are
// node numbers.
struct ElementForm {
  char type;
  std::string_view prompt;
  int values;
  int nodes;
};

// Each form's values stand in the order in which stamp_element indexes them, so the two must
// change together. F, for example, reads five values: v[0] to v[2] are nodes, v[3] and v[4] are
// not.
constexpr ElementForm element_forms[] = {
    {'R', "Nodes & ohms are", 3, 2},      {'C', "Nodes and ufds are", 3, 2},
    {'L', "Nodes and henrys are", 3, 2},  {'F', "G,S,D,Nodes,A/V, & TD", 5, 3},
    {'N', "B,E,C,Beta & B-E ohms", 5, 3}, {'A', "", 6, 4},
};

// The fallback is the R form. Entry does not reach it: is_symbol admits only the listed letters,
// and enter_elements takes out E and T before it asks for a form.
const ElementForm& form_of(char type) {
  for (const ElementForm& form : element_forms) {
    if (form.type == type) return form;
  }
  return element_forms[0];
}

bool is_symbol(const std::string& name) {
  return !name.empty() && element_symbols.find(name[0]) != std::string_view::npos;
}

std::string element_symbol(Analyser& a) {
  std::string name =
      a.from_datafile != 0 ? read_text(*a.datafile) : ask_text(a.console, symbol_prompt);
  // Outside a batch run a bad symbol from the datafile is asked for again at the keyboard, but
  // from_datafile stays set, so the element's values still come from the file.
  while (!is_symbol(name)) {
    if (a.batch) throw DatafileFault{"'" + name + "' is not an element symbol"};
    put_item(a.console, Device::screen, "Enter symbol from list!!!!!!", Separator::line_end);
    name = ask_text(a.console, symbol_prompt);
  }
  return name;
}

bool nodes_in_range(const Analyser& a, const std::vector<Real>& values, int nodes) {
  for (int i = 0; i < nodes; ++i) {
    if (!node_in_range(a, values[i])) return false;
  }
  return true;
}

// From a datafile a node outside the tables is an error stop; at the keyboard
// the same question is asked again.
std::vector<Real> read_element_values(Analyser& a, int count, int nodes, std::string_view label,
                                      std::string_view prompt, Separator label_end) {
  if (a.from_datafile != 0) {
    std::vector<Real> values(count);
    for (Real& value : values) value = read_real(*a.datafile);
    for (int i = 0; i < nodes; ++i) node_index(a, values[i]);
    return values;
  }
  for (;;) {
    if (!label.empty()) put_item(a.console, Device::screen, label, label_end);
    std::vector<Real> values = ask_reals(a.console, prompt, count);
    if (nodes_in_range(a, values, nodes)) return values;
    put_item(a.console, Device::screen, "Node number out of range", Separator::line_end);
  }
}

std::vector<Real> element_values(Analyser& a, const ElementForm& form) {
  const std::string_view label = form.type == 'A' ? op_amp_instruction : "";
  return read_element_values(a, form.values, form.nodes, label, form.prompt, Separator::line_end);
}

void enter_lines(Analyser& a, const std::string& name) {
  a.entered.push_back({name, {}});
  // One T covers every row of the table, whose size must be set before entry. Its record grows by
  // six values a row, so two lines give one record of twelve.
  for (std::size_t i = 0; i < a.line_table.size(); ++i) {
    const std::vector<Real> values =
        read_element_values(a, line_values, line_nodes, line_label, "", Separator::none);
    std::copy(values.begin(), values.end(), a.line_table[i].begin());
    std::vector<Real>& record = a.entered.back().values;
    record.insert(record.end(), values.begin(), values.end());
    if (a.printer_copy == 0) continue;
    put_item(a.console, Device::printer, "T");
    put_item(a.console, Device::printer, Real(i + 1));
    put_item(a.console, Device::printer, " =");
    for (const Real value : values) put_item(a.console, Device::printer, value);
    end_line(a.console, Device::printer);
  }
}

Real reciprocal(Real value) { return stored(divide(1, value)); }

}  // namespace

void echo_element(Analyser& a, const std::string& name, const std::vector<Real>& values) {
  put_item(a.console, Device::printer, name);
  put_item(a.console, Device::printer, " =");
  for (const Real value : values) put_item(a.console, Device::printer, value);
  end_line(a.console, Device::printer);
}

void stamp_element(Analyser& a, char type, const std::vector<Real>& v) {
  switch (type) {
    case 'R':
      return stamp_branch(a, a.conductance_stamps, v[0], v[1], reciprocal(v[2]), divide(1, v[2]));
    case 'C':
      return stamp_branch(a, a.capacitance_stamps, v[0], v[1], stored(double(v[2]) * microfarad),
                          double(v[2]) * 1E-6);
    // An inductor's susceptance is -1/(ωL), so the table takes -1/L and leaves the frequency out:
    // 0.5 henry gives -2.
    case 'L':
      return stamp_branch(a, a.inv_l_stamps, v[0], v[1], stored(divide(-1, v[2])),
                          divide(-1, v[2]));
    case 'F':
      // gate, source, drain, gm, delay in microseconds
      if (v[4] == 0) return stamp_vccs(a, v[2], v[1], v[0], v[1], v[3]);
      // A delay turns the phase with frequency, so this FET is kept aside rather than stamped; a
      // later delayed one replaces it.
      a.delayed_fet = {v[0], v[1], v[2], v[3], v[4]};
      return;
    case 'N': {
      // base, emitter, collector, Beta, rbe: a collector current Beta V(B-E) / rbe
      const Real conductance = reciprocal(v[4]);
      stamp_branch(a, a.conductance_stamps, v[0], v[1], conductance, divide(1, v[4]));
      // With Beta 100 and 1000 ohms the conductance is 0.001 and the transconductance 0.1.
      return stamp_vccs(a, v[2], v[1], v[0], v[1], stored(double(v[3]) * conductance),
                        divide(v[3], v[4]));
    }
    case 'A': {
      // +IN, -IN, +OUT, -OUT, G, RO: G (V(+IN) - V(-IN)) behind RO
      const Real conductance = reciprocal(v[5]);
      stamp_branch(a, a.conductance_stamps, v[3], v[2], conductance, divide(1, v[5]));
      // -OUT is given first, so that a positive input drives +OUT positive. Gain 1000 behind 100
      // ohms gives a conductance of 0.01 and a transconductance of 10.
      return stamp_vccs(a, v[3], v[2], v[0], v[1], stored(double(v[4]) * conductance),
                        divide(v[4], v[5]));
    }
  }
}

void enter_elements(Analyser& a) {
  for (;;) {
    const std::string name = element_symbol(a);
    const char type = name[0];
    if (type == 'E') break;
    if (type == 'T') {
      enter_lines(a, name);
      continue;
    }
    const std::vector<Real> values = element_values(a, form_of(type));
    a.entered.push_back({name, values});
    if (a.printer_copy != 0) echo_element(a, name, values);
    stamp_element(a, type, values);
  }
  // From here load_datafile has no item line to report, so a later fault names the path alone.
  a.datafile.reset();
  save_entry_tables(a);
}
