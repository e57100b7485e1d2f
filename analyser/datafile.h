// The circuit datafile: its header gives the switches, the table sizes, the
// nodes and the range; element entry reads its element records.
#pragma once

#include "analyser/analyser.h"

// Asks the file's name, opens it and reads its ten header values.
void read_datafile_header(Analyser& a);
