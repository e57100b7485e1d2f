/*
 * Tests typed answers at two levels. The ParseAnswer tests run parse_answer over tables of lines
 * and compare the verdict, and the values where a line is accepted. The Ask tests give a
 * TestConsole its keyboard input as a string, call the ask functions, and check what they return,
 * the exact screen text, or both. The screen text includes the echo of the answer unless a test
 * turns it off.
 */
#include <gtest/gtest.h>

#include "console/test_console.h"

namespace {

constexpr ItemKind I = ItemKind::integer;
constexpr ItemKind R = ItemKind::real;
constexpr ItemKind T = ItemKind::text;

// A line, the kinds asked of it, and the values expected, in order.
struct AcceptCase {
  const char* line;
  std::vector<ItemKind> kinds;
  std::vector<std::string> values;  // reals and integers in free format, texts in brackets
};

// Turns a value into text so that mixed kinds compare in one vector of strings. The brackets make
// blanks kept or trimmed in a text visible, as in "[ padded ]".
std::string shown(const Value& value) {
  if (value.kind == ItemKind::text) return "[" + value.text + "]";
  if (value.kind == ItemKind::integer) return format_free(value.integer);
  return format_free(value.real);
}

TEST(ParseAnswer, AcceptsWellFormedLines) {
  // Free format puts a blank before a non-negative number and one after every number, hence " 12 "
  // but "-.5 ". Empty number fields count as 0, and the integer cases 2.5 and 3.5 show halves
  // going to the even neighbour, 2 and 4.
  const AcceptCase cases[] = {
      {"12", {R}, {" 12 "}},
      {"", {R}, {" 0 "}},
      {"   ", {R}, {" 0 "}},
      {" 1 , 2 ", {R, R}, {" 1 ", " 2 "}},
      {"\t1,\t2", {R, R}, {" 1 ", " 2 "}},
      {"5,", {R, R}, {" 5 ", " 0 "}},
      {",", {R, R}, {" 0 ", " 0 "}},
      {"-.5", {R}, {"-.5 "}},
      {"+3.", {R}, {" 3 "}},
      {"1E7", {R}, {" 1E+07 "}},
      {"1e-3", {R}, {" .001 "}},
      {"2D2", {R}, {" 200 "}},
      {"2d+2", {R}, {" 200 "}},
      {"1E", {R}, {" 1 "}},
      {"-", {R}, {" 0 "}},
      {"0.1", {R}, {" .1 "}},
      {"2.5", {I}, {" 2 "}},
      {"3.5", {I}, {" 4 "}},
      {"-2.5", {I}, {"-2 "}},
      {"32767", {I}, {" 32767 "}},
      {"-32768", {I}, {"-32768 "}},
      {"3,-1", {I, R}, {" 3 ", "-1 "}},
      {"   hello", {T}, {"[hello]"}},
      {"  two words  ", {T}, {"[two words]"}},
      {"\"a, b\"", {T}, {"[a, b]"}},
      {"\" padded \"  ", {T}, {"[ padded ]"}},
      {"\"open", {T}, {"[open]"}},
      {"", {T}, {"[]"}},
      {"R1,2", {T, R}, {"[R1]", " 2 "}},
      {"1e-50", {R}, {" 0 "}},
  };
  for (const auto& c : cases) {
    const ParsedAnswer answer = parse_answer(c.line, c.kinds);
    ASSERT_EQ(answer.verdict, AnswerVerdict::accepted) << "[" << c.line << "]";
    std::vector<std::string> got;
    for (const Value& value : answer.values) got.push_back(shown(value));
    EXPECT_EQ(got, c.values) << "[" << c.line << "]";
  }
}

TEST(ParseAnswer, RefusesMalformedLines) {
  // The lines fail by having too many or too few fields, by characters left after a field, or by
  // no number where one is expected. "1," asks for one real, so its comma is already too much, and
  // "a,b" holds two texts where one is wanted.
  const std::pair<const char*, std::vector<ItemKind>> cases[] = {
      {"1,2,3", {R, R}}, {"x", {R}},       {"12abc", {R}}, {"5", {R, R}}, {"1 2", {R, R}},
      {"1.2.3", {R}},    {"\"a\" b", {T}}, {"a,b", {T}},   {"1,", {R}},   {"E5", {R}},
  };
  for (const auto& [line, kinds] : cases) {
    EXPECT_EQ(parse_answer(line, kinds).verdict, AnswerVerdict::refused) << "[" << line << "]";
  }
}

TEST(ParseAnswer, NumbersBeyondTheirRangeAreOverflow) {
  // 32767.5 is within half a unit of the limit but rounds to 32768. In the last case the first
  // field is good and the second alone decides the verdict.
  const std::pair<const char*, std::vector<ItemKind>> cases[] = {
      {"99999", {I}}, {"-32769", {I}}, {"32767.5", {I}},
      {"1E39", {R}},  {"-4E38", {R}},  {"1,1E999", {R, R}},
  };
  for (const auto& [line, kinds] : cases) {
    EXPECT_EQ(parse_answer(line, kinds).verdict, AnswerVerdict::overflow) << "[" << line << "]";
  }
}

TEST(Ask, ShowsPromptAndEchoesTheAnswer) {
  TestConsole t("42\n");
  EXPECT_EQ(ask_real(t.console, "Enter number of nodes    "), 42.0f);
  EXPECT_EQ(t.screen.str(), "Enter number of nodes    ? 42\n");
  // The echo ended the line, so the next output starts in the first column.
  EXPECT_EQ(t.console.screen_column, 1);
}

TEST(Ask, EmptyPromptShowsOnlyTheQuestionMark) {
  TestConsole t("x\n");
  // Puts the text on the screen beforehand, without a line end, so the question mark must follow
  // it on the same line.
  put_item(t.console, Device::screen, "IN,OUT,ZO,L,ER,a");
  EXPECT_EQ(ask_text(t.console, ""), "x");
  EXPECT_EQ(t.screen.str(), "IN,OUT,ZO,L,ER,a? x\n");
}

TEST(Ask, RefusedLineIsAskedAgain) {
  // Three lines are refused in turn: one value too many, no number, one value too few. Nothing
  // from them may show up in the result, which is the 4 and 5 of the fourth line.
  TestConsole t("1,2,3\nx,1\n7\n4,5\n");
  const std::vector<Real> values = ask_reals(t.console, "Input & output nodes are ", 2);
  EXPECT_EQ(values, (std::vector<Real>{4, 5}));
  EXPECT_EQ(t.screen.str(),
            "Input & output nodes are ? 1,2,3\n\nRedo from start\n"
            "Input & output nodes are ? x,1\n\nRedo from start\n"
            "Input & output nodes are ? 7\n\nRedo from start\n"
            "Input & output nodes are ? 4,5\n");
}

TEST(Ask, OverflowIsShownBeforeRedo) {
  // 99999 is beyond the integer range, and the whole question is then asked again, not just the
  // first field.
  TestConsole t("99999\n3,-1.5\n");
  const std::vector<Value> values = ask(t.console, "N, Am(dB)", {I, R});
  EXPECT_EQ(values[0].integer, 3);
  EXPECT_EQ(values[1].real, -1.5f);
  EXPECT_EQ(t.screen.str(), "N, Am(dB)? 99999\nOverflow\n\nRedo from start\nN, Am(dB)? 3,-1.5\n");
}

TEST(Ask, CarriageReturnBeforeTheLineFeedIsPartOfTheLineEnd) {
  // Trimming removes only blanks and tabs, so the answer would be "Y\r" if the carriage return
  // were not dropped on reading.
  TestConsole t("Y\r\n");
  EXPECT_EQ(ask_text(t.console, "Want printed results  Y/N"), "Y");
}

TEST(Ask, LongAnswerIsReadWholeAndWrapsOnTheScreen) {
  const std::string answer(100, '1');
  TestConsole t(answer + "\n");
  ask_text(t.console, "");
  // The question mark and its blank take two columns, so 78 digits fill an 80-column line and the
  // other 22 go to the next.
  EXPECT_EQ(t.screen.str(), "? " + answer.substr(0, 78) + "\n" + answer.substr(78) + "\n");
}

TEST(Ask, LastLineWithoutLineEndIsStillAnAnswer) {
  TestConsole t("5");
  EXPECT_EQ(ask_real(t.console, ""), 5.0f);
}

TEST(Ask, ClosedKeyboardIsInputPastEnd) {
  TestConsole t("");
  EXPECT_EQ(fault_of([&] { ask_real(t.console, "GBW (MHz)"); }), Fault::input_past_end);
}

TEST(Ask, TerminalKeyboardIsNotEchoed) {
  TestConsole t("3\n");
  // The answer is not put on the screen, yet the column must return to 1, as the terminal itself
  // would have ended the line.
  t.console.echo_answers = false;
  ask_real(t.console, "GBW (MHz)");
  EXPECT_EQ(t.screen.str(), "GBW (MHz)? ");
  EXPECT_EQ(t.console.screen_column, 1);
}

}  // namespace
