// A netlist stamped into the analyser's tables: the datafile elements'
// stamps, the input and output nodes, and the range.
#pragma once

#include "analyser/netlist/spice_netlist.h"
