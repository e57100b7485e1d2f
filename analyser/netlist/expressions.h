// Parameter expressions: {2*r + 1k}, 'sqrt(l/c)', and the scopes of the
// names they use.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The values of one scope by lower-case name, and the scope around it.
struct Scope {
  const Scope* outer = nullptr;
  std::map<std::string, double, std::less<>> values;

  std::optional<double> find(std::string_view key) const;
};

enum class ExpressionFault {
  malformed,
  unknown_name,
  unknown_function,
  division_by_zero,
  illegal_argument,
  overflow,
};

// Thrown by the evaluation; `name` is the name or function at fault.
struct ExpressionError {
  ExpressionFault fault;
  std::string name;
};

// "unknown parameter 'x' in {2*x}" and the like.
std::string expression_message(const ExpressionError& error, std::string_view text);

// The value of `text`: numbers with scale factors, names of `scope`, pi,
// + - * / and ** or ^ (before unary minus, left to right), parentheses and
// braces, and the functions sqrt exp ln log (natural) log10 abs sin cos tan
// atan pow min max. Outer quotes are left out.
double evaluate_expression(std::string_view text, const Scope& scope);

// name = expression, one after another.
struct Assignment {
  std::string name;  // lower case
  std::string expression;
};

// The assignments of `text`, "a=1 b = {2*a}, c=a*b", not yet evaluated;
// throws ExpressionError when one is malformed.
std::vector<Assignment> read_assignments(std::string_view text);
