// A number in the console's syntax followed by an engineering suffix, as a
// netlist writes a value: 10k, 1.5u, 2.5meg. The suffixes, in any case, are
// f p n u µ k meg g t; a bare m is refused, since it means milli to a netlist
// and mega to most readers.
#pragma once

#include <string>
#include <string_view>

enum class SuffixKind {
  plain,         // a number with nothing after it
  suffixed,      // a number and one of the suffixes
  bare_m,        // a number and m or M
  not_a_number,  // no number, or other text after it
};

struct SuffixedNumber {
  SuffixKind kind = SuffixKind::not_a_number;
  std::string mantissa;  // the number as scanned, for strtod; "0" without digits
  int exponent = 0;      // the power of ten the suffix stands for
  double value = 0;      // mantissa times ten to the exponent
};

// Reads `text`, blanks before and after allowed.
SuffixedNumber read_suffixed_number(std::string_view text);

// A hint for a field that is a whole number with a suffix a reader may have
// meant, "(write 1000 or 1E3)"; empty when there is none to give. Only the
// multiplying suffixes are hinted at: what a small one means depends on the
// field's unit. A resistor code such as 2k2 is read as 2.2k.
std::string suffix_hint(std::string_view text);
