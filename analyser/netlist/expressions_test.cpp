/*
 * Checks evaluation, fault messages and the cutting of assignments through tables of texts and the
 * results they must give. Valid expressions are compared with known values, faulty ones by their
 * full message. Two further tests cover deep nesting and the places where assignments are cut
 * apart.
 */
#include "analyser/netlist/expressions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {

// Values the simulator gives the same expressions (ngspice -b, .param and
// element values printed back), and closed forms.
TEST(Expressions, ValuesPrecedenceAndFunctions) {
  Scope global{nullptr, {{"a", 2}, {"rbase", 10e3}}};
  // `a` is in both scopes and `rbase` in the outer one alone, so {A*rbase} = 3 * 10e3 checks
  // hiding, the walk outward and lower-casing at once.
  const Scope inner{&global, {{"a", 3}}};
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"{log(100)}", std::log(100.0)},  // natural, as ln
      {"{ln(100)}", std::log(100.0)},
      {"{log10(100)}", 2},
      {"{-2^2}", -4},  // the power before the sign
      {"{-2**2}", -4},
      {"{2^3^2}", 64},  // left to right
      {"{2**-1}", 0.5},
      {"{10/4/5}", 0.5},
      {"'2*-3'", -6},
      {"{1k*2}", 2000},
      {"{2.2meg/1u}", 2.2e12},
      {"{1e-3 * 1e3}", 1},
      {"{atan(1)*4}", std::numbers::pi},
      {"{pi}", std::numbers::pi},
      {"{pow(2,10)}", 1024},
      {"{min(3,4)+max(1,2)}", 5},
      {"{sqrt(16)+abs(-1)+exp(0)+sin(0)+cos(0)+tan(0)}", 7},
      {"{ (1 + 2) * {3} }", 9},
      {"{a}", 3},  // the inner scope first
      {"{A*rbase}", 30e3},
      {"{1/(2*pi*1k*rbase)}", 1 / (2 * std::numbers::pi * 1e3 * 10e3)},
      {"4.7\xC2\xB5", 4.7e-6},
      {"{+1 - -1}", 2},
  };
  for (const Case& c : cases) {
    // The tolerance is relative, a few rounding steps of a double, whether the value is 4.7e-6 or
    // 2.2e12.
    EXPECT_NEAR(evaluate_expression(c.text, inner), c.value, std::fabs(c.value) * 1e-15) << c.text;
  }
}

TEST(Expressions, FaultsNameWhatIsWrong) {
  const Scope scope{nullptr, {{"zero", 0}}};
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"{2*x}", "unknown parameter 'x' in {2*x}"},
      {"{1/zero}", "division by zero in {1/zero}"},
      {"{0/0}", "overflow in {0/0}"},
      {"{fn(2)}", "unknown function 'fn' in {fn(2)}"},
      {"{sqrt(-4)}", "illegal argument of sqrt in {sqrt(-4)}"},
      {"{log10(0)}", "illegal argument of log10 in {log10(0)}"},
      {"{(-8)^0.5}", "illegal argument of ^ in {(-8)^0.5}"},
      {"{zero^-1}", "division by zero in {zero^-1}"},
      {"{exp(1000)}", "overflow in {exp(1000)}"},
      {"{1e200*1e200}", "overflow in {1e200*1e200}"},
      {"{}", "malformed expression {}"},
      {"{2 3}", "malformed expression {2 3}"},
      {"{(2}", "malformed expression {(2}"},
      {"{2)}", "malformed expression {2)}"},
      {"{4k7}", "malformed expression {4k7}"},
      {"{min(1)}", "malformed expression {min(1)}"},
      {"{sqrt(1,2)}", "malformed expression {sqrt(1,2)}"},
      {"{2 ? 1 : 0}", "malformed expression {2 ? 1 : 0}"},
  };
  for (const Case& c : cases) {
    try {
      evaluate_expression(c.text, scope);
      // Records the miss and goes on, so the cases after it still run.
      ADD_FAILURE() << c.text << " has a value";
    } catch (const ExpressionError& error) {
      EXPECT_EQ(expression_message(error, c.text), c.message);
    }
  }
}

TEST(Expressions, NestingIsBoundedAndSignsAreNot) {
  const Scope scope;
  const auto nested = [](int depth) {
    return std::string(depth, '(') + "1" + std::string(depth, ')');
  };
  // Ninety parentheses open 91 levels of sum, under the limit of 100.
  EXPECT_EQ(evaluate_expression(nested(90), scope), 1);
  EXPECT_THROW(evaluate_expression(nested(100000), scope), ExpressionError);
  // An even number of minus signs leaves 1; they are read in a loop, so the depth limit does not
  // apply.
  EXPECT_EQ(evaluate_expression(std::string(100000, '-') + "1", scope), 1);
}

TEST(Expressions, AssignmentsEndWhereTheirExpressionsEnd) {
  // Mixes blanks, a comma and blanks around =, with blanks inside quotes and parentheses that must
  // not end an expression.
  const std::vector<Assignment> got = read_assignments("a=1 B = {2*a}, c=a*b d='x y' e=sqrt( 4 )");
  // Ends the test on a wrong count, because with more entries the loop below would index past the
  // five-entry arrays.
  ASSERT_EQ(got.size(), 5u);
  const char* names[] = {"a", "b", "c", "d", "e"};
  const char* expressions[] = {"1", "{2*a}", "a*b", "'x y'", "sqrt( 4 )"};
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].name, names[i]);
    EXPECT_EQ(got[i].expression, expressions[i]);
  }
  EXPECT_TRUE(read_assignments("  ").empty());
  // In turn: no =, no expression, no name, a second value that cannot start a name, an unclosed
  // parenthesis and an unclosed quote.
  for (const char* bad : {"a", "a=", "=1", "a=1 2", "a=(1", "a='1"}) {
    EXPECT_THROW(read_assignments(bad), ExpressionError) << bad;
  }
}

}  // namespace
