// Fuzzes parameter expressions: the fuzzed bytes are read as assignments
// (name = expression ...), each evaluated in a scope that holds the ones
// before it, and then as one expression in that scope. A value is finite,
// or the evaluation says why not.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "analyser/netlist/expressions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Scope scope{nullptr, {{"one", 1}, {"zero", 0}}};
  try {
    for (const Assignment& a : read_assignments(text)) {
      scope.values[a.name] = evaluate_expression(a.expression, scope);
      if (!std::isfinite(scope.values[a.name])) std::abort();
    }
  } catch (const ExpressionError& error) {
    (void)expression_message(error, text);
  }
  try {
    if (!std::isfinite(evaluate_expression(text, scope))) std::abort();
  } catch (const ExpressionError& error) {
    (void)expression_message(error, text);
  }
  return 0;
}
