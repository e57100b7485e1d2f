// Run control: set-up dialogue, nodes and range, closing and rerun dialogues.
#pragma once

#include <string>

#include "analyser/analyser.h"

// Node tables beyond this size are refused: eight tables of 1001 × 1001
// reals take 32 MB, and one minor of that order costs seconds.
constexpr int max_nodes = 1000;
constexpr int max_lines = 1000;

// Only "Y" or "y" is yes.
bool is_yes(const std::string& answer);
// A header or keyboard switch: any non-zero value counts as 1.
Real as_switch(Real value);

void show_notation(Analyser& a);
void start_dialogue(Analyser& a);
// Once the sizes are known: the tables, and the constants the sweep uses.
void prepare_circuit(Analyser& a);
void ask_nodes_and_range(Analyser& a);
void show_nodes_and_range(Analyser& a, Device device);

enum class Closing { rerun, new_circuit, stop };
Closing closing_dialogue(Analyser& a);
void rerun_dialogue(Analyser& a);
