// Element entry: the circuit, element by element, from the keyboard or the
// open datafile, until the symbol E.
#pragma once

#include <string>
#include <vector>

#include "analyser/analyser.h"

void enter_elements(Analyser& a);

// Stamps (or stores) one element of type R, C, L, F, N or A from its values
// as entered.
void stamp_element(Analyser& a, char type, const std::vector<Real>& values);

// The printer line of one element: its symbol, " =" and its values.
void echo_element(Analyser& a, const std::string& name, const std::vector<Real>& values);
