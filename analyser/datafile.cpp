#include "analyser/datafile.h"

#include "analyser/elements.h"
#include "analyser/run_control.h"
#include "console/command_line.h"
#include "plot/csv.h"

namespace {

// A symbol is written quoted, as in the example files, unless it holds a
// quote itself: then it can hold no comma either, and reads back unquoted.
std::string symbol_field(const std::string& name) {
  if (name.find('"') != std::string::npos) return name;
  return "\"" + name + "\"";
}

std::string record_line(const std::string& name, const std::vector<Real>& values) {
  std::vector<std::string> fields{symbol_field(name)};
  for (const Real value : values) fields.push_back(csv_field(value));
  std::string line;
  for (const std::string& field : fields) line += (line.empty() ? "" : ",") + field;
  return line + "\n";
}

}  // namespace

void read_datafile_header(Analyser& a) {
  end_line(a.console, Device::screen);
  const std::string name = ask_text(a.console, "Type name of datafile    ");
  a.datafile = open_for_reading(name);
  read_header_values(a);
}

void read_header_values(Analyser& a) {
  TextFile& file = *a.datafile;
  a.printer_copy = as_switch(read_real(file));
  a.no_delay = as_switch(read_real(file));
  a.impedance_mode = as_switch(read_real(file));
  a.node_count = read_real(file);
  a.line_count = read_real(file);
  a.input_node = read_real(file);
  a.output_node = read_real(file);
  a.freq_start = read_real(file);
  a.freq_end = read_real(file);
  a.freq_increment = read_real(file);
  // Sizes and nodes the tables cannot hold stop the run, as a node of an
  // element record does.
  const int nodes = subscript(a.node_count, 0, max_nodes);
  subscript(a.line_count, 0, max_lines);
  subscript(a.input_node, 0, nodes);
  subscript(a.output_node, 0, nodes);
}

void load_datafile(Analyser& a, const std::string& path) {
  try {
    a.datafile = open_operand(path);
  } catch (const ErrorStop& stop) {
    throw RunFailure(path + ": " + stop_message(stop));
  }
  const auto at_line = [&] {
    if (!a.datafile) return path + ": ";
    return path + ":" + std::to_string(a.datafile->item_line) + ": ";
  };
  try {
    const Real printer_copy = a.printer_copy;
    a.from_datafile = 1;
    read_header_values(a);
    a.printer_copy = printer_copy;
    prepare_circuit(a);
    enter_elements(a);
  } catch (const ErrorStop& stop) {
    // The printer copy of the records failed: the printer is at fault, not the line.
    if (stop.fault == Fault::device_fault || stop.fault == Fault::out_of_paper) {
      throw RunFailure(a.console.printer_path + ": " + stop_message(stop));
    }
    throw RunFailure(at_line() + stop_message(stop));
  } catch (const DatafileFault& fault) {
    throw RunFailure(at_line() + fault.message);
  }
}

std::string datafile_text(const Analyser& a) {
  std::string text;
  const Real header[] = {a.printer_copy, a.no_delay,      a.impedance_mode, a.node_count,
                         a.line_count,   a.input_node,    a.output_node,    a.freq_start,
                         a.freq_end,     a.freq_increment};
  for (const Real value : header) text += (text.empty() ? "" : ",") + csv_field(value);
  text += "\n";
  for (const ElementRecord& record : a.entered) text += record_line(record.name, record.values);
  return text + "\"E\"\n";
}
