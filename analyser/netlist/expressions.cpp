/*
 * Evaluates parameter expressions and cuts lists of assignments apart, both with one recursive
 * descent parser. evaluate_expression gives the parser a Scope, so names have values, and then
 * checks that the whole text was used. read_assignments gives it none and parses just to learn
 * where an expression stops. Precedence follows the call order sum, product, unary, power_of,
 * primary, and primary goes back to sum for anything in brackets. Faults leave as a thrown
 * ExpressionError, which expression_message turns into text.
 */
#include "analyser/netlist/expressions.h"

#include <cctype>
#include <cmath>
#include <numbers>

#include "analyser/netlist/lexer.h"
#include "analyser/netlist/spice_number.h"
#include "console/arithmetic.h"

namespace {

bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool is_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$';
}
// Any letter counts, so 4k7 is taken whole and refused by read_spice_number instead of splitting
// into 4 and k7. The two escaped bytes are the micro sign in UTF-8.
bool is_number_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '\xC2' || c == '\xB5';
}

[[noreturn]] void fault(ExpressionFault f, std::string name = "") {
  throw ExpressionError{f, name};
}

// Infinity and NaN are both reported as overflow, at the step that produced them.
double finite(double value) {
  if (!std::isfinite(value)) fault(ExpressionFault::overflow);
  return value;
}

// The checked arithmetic's stops as faults of the expression.
template <typename F>
double checked(const std::string& name, F operation) {
  try {
    return finite(operation());
  } catch (const ErrorStop& stop) {
    if (stop.fault == Fault::division_by_zero) fault(ExpressionFault::division_by_zero, name);
    if (stop.fault == Fault::illegal_function_call) fault(ExpressionFault::illegal_argument, name);
    // Whatever other fault stops the arithmetic is reported as overflow.
    fault(ExpressionFault::overflow, name);
  }
}

// Counts the calls of sum open at once, the outermost included: 99 nested parentheses around a
// number pass, the 100th is refused.
constexpr int max_expression_depth = 100;

struct Function {
  std::string_view name;
  int arguments;
  // One signature serves both arities; for a one-argument function call passes 0 as the second
  // value, which goes unused.
  double (*apply)(double, double);
};

const Function functions[] = {
    {"sqrt", 1, [](double x, double) { return square_root(x); }},
    {"exp", 1, [](double x, double) { return exponential(x); }},
    {"ln", 1, [](double x, double) { return natural_log(x); }},
    {"log", 1, [](double x, double) { return natural_log(x); }},
    {"log10", 1, [](double x, double) { return natural_log(x) / std::numbers::ln10; }},
    {"abs", 1, [](double x, double) { return std::fabs(x); }},
    {"sin", 1, [](double x, double) { return std::sin(x); }},
    {"cos", 1, [](double x, double) { return std::cos(x); }},
    {"tan", 1, [](double x, double) { return std::tan(x); }},
    {"atan", 1, [](double x, double) { return std::atan(x); }},
    {"pow", 2, [](double x, double y) { return power(x, y); }},
    {"min", 2, [](double x, double y) { return std::fmin(x, y); }},
    {"max", 2, [](double x, double y) { return std::fmax(x, y); }},
};

// A recursive descent over the text; without a scope it only finds where
// each expression ends.
struct Parser {
  std::string_view text;
  // Null while the text is only being measured: names then read as 0, and steps that could fault
  // on such a 0 are skipped.
  const Scope* scope;
  std::size_t at = 0;
  int depth = 0;  // of parentheses, braces and function calls

  void skip_blanks() {
    while (at < text.size() && static_cast<unsigned char>(text[at]) <= ' ') ++at;
  }

  // Blanks are passed even when the word does not match, so `at` may end up beyond the blanks that
  // follow an expression.
  bool next_is(std::string_view word) {
    skip_blanks();
    return text.substr(at, word.size()) == word;
  }

  bool take(std::string_view word) {
    if (!next_is(word)) return false;
    at += word.size();
    return true;
  }

  void expect(std::string_view word) {
    if (!take(word)) fault(ExpressionFault::malformed);
  }

  // Deeper nesting than any netlist needs is refused before it can
  // exhaust the stack.
  struct Nesting {
    int& depth;
    explicit Nesting(int& depth) : depth(depth) {
      if (++depth > max_expression_depth) fault(ExpressionFault::malformed);
    }
    ~Nesting() { --depth; }
  };

  double sum() {
    // The object needs a name: an unnamed one would be destroyed at the end of this statement, and
    // the count would not build up.
    const Nesting nesting(depth);
    double value = product();
    for (;;) {
      if (take("+")) {
        const double right = product();
        value = finite(value + right);
      } else if (take("-")) {
        const double right = product();
        value = finite(value - right);
      } else {
        return value;
      }
    }
  }

  double product() {
    double value = unary();
    for (;;) {
      if (next_is("**")) return value;
      if (take("*")) {
        const double right = unary();
        value = finite(value * right);
      } else if (take("/")) {
        const double right = unary();
        // Without a scope, 1/x would divide by the 0 that stands for x and fault, whatever x is
        // later.
        if (scope != nullptr) value = checked("/", [&] { return divide(value, right); });
      } else {
        return value;
      }
    }
  }

  // Signs are gathered in a loop, so a long row of them takes no stack. The sign is applied after
  // the power: -2^2 gives -(2^2) = -4.
  double unary() {
    double sign = 1;
    for (;;) {
      if (take("-")) {
        sign = -sign;
      } else if (!take("+")) {
        return sign * power_of();
      }
    }
  }

  // a ^ b ^ c is (a ^ b) ^ c; an exponent may carry a sign.
  double power_of() {
    double value = primary();
    for (;;) {
      if (!take("**") && !take("^")) return value;
      double sign = 1;
      for (;;) {
        if (take("-")) {
          sign = -sign;
        } else if (!take("+")) {
          break;
        }
      }
      // The exponent is a primary, not another power, which gives the left to right order: 2^3^2
      // becomes 8^2 = 64, not 2^9 = 512.
      const double exponent = sign * primary();
      if (scope != nullptr) value = checked("^", [&] { return power(value, exponent); });
    }
  }

  double primary() {
    skip_blanks();
    if (at >= text.size()) fault(ExpressionFault::malformed);
    if (take("(")) {
      const double value = sum();
      expect(")");
      return value;
    }
    if (take("{")) {
      const double value = sum();
      expect("}");
      return value;
    }
    const char c = text[at];
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') return number();
    if (is_name_start(c)) return name();
    fault(ExpressionFault::malformed);
  }

  // Digits, a point, an exponent and scale letters: 2.2k, 1e-9, 10meg.
  double number() {
    const std::size_t start = at;
    while (at < text.size() && is_number_char(text[at])) {
      const char c = text[at++];
      // A sign between e and a digit belongs to the number: 1e-9 is read whole, while 2k-1 stops
      // before the minus.
      if ((c == 'e' || c == 'E') && at < text.size() && (text[at] == '+' || text[at] == '-') &&
          at + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 1]))) {
        ++at;
      }
    }
    const SpiceNumber n = read_spice_number(text.substr(start, at - start));
    if (n.verdict != NumberVerdict::number) fault(ExpressionFault::malformed);
    return finite(n.value);
  }

  double name() {
    const std::size_t start = at;
    while (at < text.size() && is_name_char(text[at])) ++at;
    const std::string key = lower_case(text.substr(start, at - start));
    if (take("(")) return call(key);
    if (scope == nullptr) return 0;
    // The scope comes before the constant, so a parameter named pi replaces it.
    if (const std::optional<double> value = scope->find(key)) return *value;
    if (key == "pi") return std::numbers::pi;
    fault(ExpressionFault::unknown_name, key);
  }

  double call(const std::string& key) {
    const Function* function = nullptr;
    for (const Function& f : functions) {
      if (f.name == key) function = &f;
    }
    // Checked with or without a scope, so read_assignments also refuses an unknown function
    // outside quotes.
    if (function == nullptr) fault(ExpressionFault::unknown_function, key);
    double x = sum();
    double y = 0;
    if (function->arguments == 2) {
      // A wrong number of arguments shows as a missing comma or parenthesis: min(1) fails here,
      // sqrt(1,2) at the closing parenthesis.
      expect(",");
      y = sum();
    }
    expect(")");
    if (scope == nullptr) return 0;
    return checked(key, [&] { return function->apply(x, y); });
  }
};

// The length check keeps a lone quote from counting as both the opening and the closing one.
// Braces stay, since primary reads them.
std::string_view without_quotes(std::string_view text) {
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

}  // namespace

// Stops at the first match on the way outward, so an inner value hides an outer one. The key must
// already be in lower case.
std::optional<double> Scope::find(std::string_view key) const {
  for (const Scope* s = this; s != nullptr; s = s->outer) {
    const auto found = s->values.find(key);
    if (found != s->values.end()) return found->second;
  }
  return std::nullopt;
}

std::string expression_message(const ExpressionError& error, std::string_view text) {
  const std::string in = " in " + std::string(text);
  switch (error.fault) {
    case ExpressionFault::malformed: break;
    case ExpressionFault::unknown_name: return "unknown parameter '" + error.name + "'" + in;
    case ExpressionFault::unknown_function: return "unknown function '" + error.name + "'" + in;
    case ExpressionFault::division_by_zero: return "division by zero" + in;
    case ExpressionFault::illegal_argument: return "illegal argument of " + error.name + in;
    case ExpressionFault::overflow: return "overflow" + in;
  }
  return "malformed expression " + std::string(text);
}

double evaluate_expression(std::string_view text, const Scope& scope) {
  Parser parser{without_quotes(text), &scope};
  const double value = parser.sum();
  parser.skip_blanks();
  // sum stops without a fault at a character it cannot use, so the leftover 3 in "2 3" is caught
  // here.
  if (parser.at != parser.text.size()) fault(ExpressionFault::malformed);
  return value;
}

std::vector<Assignment> read_assignments(std::string_view text) {
  std::vector<Assignment> assignments;
  Parser parser{text, nullptr};
  for (;;) {
    while (parser.at < text.size() &&
           (static_cast<unsigned char>(text[parser.at]) <= ' ' || text[parser.at] == ',')) {
      ++parser.at;
    }
    if (parser.at == text.size()) return assignments;
    const std::size_t start = parser.at;
    if (!is_name_start(text[start])) fault(ExpressionFault::malformed);
    while (parser.at < text.size() && is_name_char(text[parser.at])) ++parser.at;
    const std::string name = lower_case(text.substr(start, parser.at - start));
    parser.expect("=");
    parser.skip_blanks();
    const std::size_t from = parser.at;
    // Quoted text is skipped to its closing quote unparsed; mistakes inside it come to light on
    // evaluation.
    if (parser.take("'")) {
      const std::size_t close = text.find('\'', parser.at);
      if (close == std::string_view::npos) fault(ExpressionFault::malformed);
      parser.at = close + 1;
    } else {
      // The value is dropped; the call serves to move `at`. In a=1 b=2 it stops at b, since no
      // operator joins 1 to b.
      parser.sum();
    }
    // Looking for a further operator has moved `at` over trailing blanks, which are cut off again
    // here.
    std::size_t end = parser.at;
    while (end > from && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    assignments.push_back({name, std::string(text.substr(from, end - from))});
  }
}
