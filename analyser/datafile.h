// The circuit datafile: its header gives the switches, the table sizes, the
// nodes and the range; element entry reads its element records. A batch run
// reads the whole circuit from one, and a dialogue can write one back.
#pragma once

#include <string>

#include "analyser/analyser.h"

// Asks the file's name, opens it and reads its ten header values.
void read_datafile_header(Analyser& a);

// The ten header values of the open datafile; sizes and nodes the tables
// cannot hold stop the run.
void read_header_values(Analyser& a);

// A fault in a datafile that the dialogue asks about at the keyboard; a
// batch run stops on it.
struct DatafileFault {
  std::string message;
};

// A batch run's circuit: the datafile at `path` ("-": standard input), header and elements, read
// as the dialogue reads them, with the printer switch left as it was. A
// fault stops the run as a RunFailure "PATH:LINE: message".
void load_datafile(Analyser& a, const std::string& path);

// The circuit as a datafile: the switches, sizes, nodes and range as its ten
// header values, then the element records as entered and "E". Each number is
// written so that it reads back as the same float.
std::string datafile_text(const Analyser& a);
