#include "analyser/datafile.h"

#include "analyser/run_control.h"

void read_datafile_header(Analyser& a) {
  end_line(a.console, Device::screen);
  const std::string name = ask_text(a.console, "Type name of datafile    ");
  a.datafile = open_for_reading(name);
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
