/*
 * Checks the arithmetic functions from both sides: a table of operations that must stop, each with
 * its fault, and plain calls that must return a value. Several arguments sit right at a limit, so
 * that a shifted bound or another rounding mode would show.
 */
#include "console/arithmetic.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

#include "console/test_console.h"

namespace {

TEST(Arithmetic, FaultsStopWithTheirMessages) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each operation is wrapped in a function so that fault_of can run it and report what stopped
  // it. divide(1e30, 1e-30) gives about 1e60, which a double holds, so it is `stored` that stops
  // there. Likewise 10 to the power 39 is finite as a double but beyond the 32-bit range.
  const std::pair<std::function<void()>, Fault> cases[] = {
      {[] { divide(1, 0); }, Fault::division_by_zero},
      {[] { divide(-3, 0); }, Fault::division_by_zero},
      {[] { divide(0, 0); }, Fault::overflow},
      {[] { stored(1e39); }, Fault::overflow},
      {[] { stored(-1e39); }, Fault::overflow},
      {[nan] { stored(nan); }, Fault::overflow},
      {[] { stored(divide(1e30, 1e-30)); }, Fault::overflow},
      {[] { natural_log(0); }, Fault::illegal_function_call},
      {[] { natural_log(-1); }, Fault::illegal_function_call},
      {[] { square_root(-1e-9); }, Fault::illegal_function_call},
      {[] { power(-2, 0.5); }, Fault::illegal_function_call},
      {[] { power(0, -1); }, Fault::division_by_zero},
      {[] { power(10, 39); }, Fault::overflow},
      {[] { exponential(100); }, Fault::overflow},
      {[] { stored_integer(32768); }, Fault::overflow},
      {[] { stored_integer(-32769); }, Fault::overflow},
      {[] { subscript(5, 0, 4); }, Fault::subscript_out_of_range},
      {[] { subscript(-0.6, 0, 4); }, Fault::subscript_out_of_range},
  };
  for (const auto& [operation, fault] : cases) {
    EXPECT_EQ(fault_of(operation), fault) << fault_message(fault);
  }
}

TEST(Arithmetic, ValidOperationsGiveTheirValues) {
  EXPECT_EQ(stored(0.1), 0.1f);
  EXPECT_EQ(stored(FLT_MAX), FLT_MAX);
  // Too small a value rounds to zero without a fault; only too large a one stops.
  EXPECT_EQ(stored(1e-50), 0.0f);
  EXPECT_EQ(divide(1, 4), 0.25);
  EXPECT_EQ(natural_log(1), 0.0);
  EXPECT_EQ(square_root(0), 0.0);
  EXPECT_EQ(power(-2, 3), -8.0);
  EXPECT_EQ(power(0, 0), 1.0);
  EXPECT_EQ(exponential(0), 1.0);
}

TEST(Arithmetic, IndicesRoundHalvesToEven) {
  EXPECT_EQ(subscript(2.4, 0, 4), 2);
  EXPECT_EQ(subscript(2.5, 0, 4), 2);
  EXPECT_EQ(subscript(3.5, 0, 4), 4);
  // -0.5 rounds to negative zero, which compares equal to the lower limit 0.
  EXPECT_EQ(subscript(-0.5, 0, 4), 0);
  EXPECT_EQ(stored_integer(0.5), 0);
  EXPECT_EQ(stored_integer(1.5), 2);
  EXPECT_EQ(stored_integer(-32768), -32768);
}

}  // namespace
