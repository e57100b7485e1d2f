/*
 * Pins the exact text of the yes rule and of the node, range and element echoes, by comparing
 * whole captured outputs.
 */
#include "analyser/run_control.h"

#include "analyser/elements.h"
#include "analyser/test_analyser.h"

namespace {

TEST(YesRule, OnlyACapitalOrSmallY) {
  for (const char* yes : {"Y", "y"}) EXPECT_TRUE(is_yes(yes)) << yes;
  for (const char* no : {"", "yes", "YES", "N", "n", "Yy", " "}) EXPECT_FALSE(is_yes(no)) << no;
}

TEST(NodesAndRange, SummaryLinesInFreeFormat) {
  struct Case {
    Real in, out, start, end, increment;
    const char* lines;
  };
  // A minus sign takes the place of the blank before a number: 450 follows its comma as ", 450 "
  // but -7 as ",-7 ".
  const Case cases[] = {
      {1, 2, 100, 2350, 450,
       "Input & output nodes are 1 , 2 \nStart, end, increment 100 , 2350 , 450 \n"},
      {1, 3, 10, 1E7f, -7,
       "Input & output nodes are 1 , 3 \nStart, end, increment 10 , 1E+07 ,-7 \n"},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so the screen holds that case's lines alone.
    TestAnalyser t;
    t.a.input_node = c.in;
    t.a.output_node = c.out;
    t.a.freq_start = c.start;
    t.a.freq_end = c.end;
    t.a.freq_increment = c.increment;
    show_nodes_and_range(t.a, Device::screen);
    EXPECT_EQ(t.screen.str(), c.lines);
  }
}

TEST(EchoElement, SymbolEqualsAndValuesAsEntered) {
  TestAnalyser t;
  echo_element(t.a, "R2", {2, 0, 10000});
  echo_element(t.a, "C3", {1, 0, 0.005f});
  echo_element(t.a, "R17x", {1, 2, 1.5f});
  // The echoes accumulate in call order; 0.005 loses its leading zero.
  EXPECT_EQ(t.printed(), "R2 = 2  0  10000 \r\nC3 = 1  0  .005 \r\nR17x = 1  2  1.5 \r\n");
}

}  // namespace
