// Subcircuits and parameters: each X call replaced by the cards of its
// definition, with node names local to the instance, and every expression
// of an element evaluated in the scope of its instance.
#pragma once

#include <vector>

#include "analyser/netlist/sources.h"

// Calls nested deeper than this are refused, and so are more elements.
constexpr int max_subcircuit_depth = 50;
constexpr int max_expanded_elements = 100000;

// The cards of `deck` without .subckt definitions, .param and .global
// cards, with the cards of each instance in place of its X call: node
// names X1.n3 (X1.X2.n3 in a nested call) but for ports, ground and global
// nodes, element names X1.R1 through Card::prefix, and the expressions of
// elements and of .ac cards evaluated into Token::value.
std::vector<Card> expand_subcircuits(const Deck& deck);
