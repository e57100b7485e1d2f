/*
 * Runs the parser, the help text and the option value readers directly on arguments held in
 * memory, so no exit status or output stream is involved. The parser cases share one small option
 * table: parse runs a line against it, and usage_error turns a thrown UsageError into its message,
 * or an empty string when nothing was thrown.
 */
#include "console/command_line.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Three names begin with p, so --p is ambiguous while --pri can only be print. Their row order is
// also the order in which the ambiguity message lists them.
constexpr std::array<Option, 5> options{{
    {"input", 'i', "NODE", "the input node"},
    {"points", 0, "N", "N logarithmic points"},
    {"plot", 0, "PATH", "the response as an SVG picture"},
    {"print", 0, "", "the printer copy as well"},
    {"delay", 0, "", "with the delay column"},
}};

const ProgramInfo program{
    .name = "prog",
    .version = "1.2.3",
    .usage = "[OPTION]... FILE",
    .summary = "Does things.",
    .options = options,
    .epilogue = "",
};

CommandLine parse(std::vector<std::string> arguments) {
  return parse_command_line(program, arguments);
}

std::string usage_error(std::vector<std::string> arguments) {
  try {
    parse(arguments);
  } catch (const UsageError& error) {
    return error.what();
  }
  return "";
}

TEST(CommandLine, OptionsInEveryFormAndOperandsAnywhere) {
  // --input and -i7 both land under input, so with --points and --pri four options are counted.
  // The bare -- ends the options, which makes --delay an operand although the table has it.
  const CommandLine line =
      parse({"--input", "3", "a.cir", "--points=50", "-i7", "--pri", "--", "--delay"});
  ASSERT_EQ(line.options.size(), 4u);
  EXPECT_EQ(*line.last("input"), "7");
  EXPECT_EQ(line.all("input"), (std::vector<std::string>{"3", "7"}));
  EXPECT_EQ(*line.last("points"), "50");
  EXPECT_TRUE(line.has("print"));
  EXPECT_FALSE(line.has("delay"));
  EXPECT_EQ(line.operands, (std::vector<std::string>{"a.cir", "--delay"}));
  EXPECT_EQ(line.last("plot"), nullptr);
}

TEST(CommandLine, EmptyLine) {
  EXPECT_TRUE(parse({}).empty());
  EXPECT_FALSE(parse({"-"}).empty());
}

// --inp is reported as --input because the message takes the name from the table row (code 256 is
// row 0). The byte \x92 is negative where char is signed, and must still be reported as a short
// letter.
TEST(CommandLine, UsageErrorsSayWhatGetoptWouldSay) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--foo"}, "unrecognized option '--foo'"},
      {{"--foo=3"}, "unrecognized option '--foo'"},
      {{"-x"}, "invalid option -- 'x'"},
      {{"", "-\x92"}, "invalid option -- '\x92'"},
      {{"--input"}, "option '--input' requires an argument"},
      {{"--inp"}, "option '--input' requires an argument"},
      {{"-i"}, "option requires an argument -- 'i'"},
      {{"--delay=1"}, "option '--delay' doesn't allow an argument"},
      {{"--p", "x"}, "option '--p' is ambiguous; possibilities: '--points' '--plot' '--print'"},
      // The first fault is the one reported.
      {{"--bar", "--foo"}, "unrecognized option '--bar'"},
  };
  for (const auto& c : cases) EXPECT_EQ(usage_error(c.arguments), c.message) << c.arguments[0];
}

TEST(CommandLine, HelpAndVersionWinOverFaults) {
  // A fault is thrown only when neither option was parsed, so the scan has to go on past it to
  // find them.
  EXPECT_TRUE(parse({"--foo", "--help"}).has("help"));
  EXPECT_TRUE(parse({"--input", "-V"}).has("input"));  // "-V" is the input's value
  EXPECT_TRUE(parse({"-x", "-V"}).has("version"));
}

TEST(CommandLine, RepeatedParsesStartAfresh) {
  // This parse ends in a throw; the later ones rely on optind = 0 to restart getopt's scan.
  EXPECT_EQ(usage_error({"--foo"}), "unrecognized option '--foo'");
  EXPECT_EQ(*parse({"-i", "2"}).last("input"), "2");
  EXPECT_EQ(*parse({"-i", "5"}).last("input"), "5");
}

TEST(CommandLine, HelpTextListsEveryOptionInColumns) {
  const std::string text = help_text(program);
  EXPECT_EQ(text.substr(0, text.find('\n')), "Usage: prog [OPTION]... FILE");
  // The left part takes 18 characters, so 8 blanks bring the help to its column after 26.
  EXPECT_NE(text.find("\n  -i, --input NODE        the input node\n"), std::string::npos);
  EXPECT_NE(text.find("\n      --print             the printer copy as well\n"), std::string::npos);
  EXPECT_NE(text.find("\n  -h, --help              show this help and exit\n"), std::string::npos);
  EXPECT_NE(text.find("\n  -V, --version           show the version and exit\n"),
            std::string::npos);
}

TEST(CommandLine, NumbersReadAsTypedAnswers) {
  EXPECT_EQ(option_real("start", "1E3"), 1000.0f);
  EXPECT_EQ(option_real("start", " 2.5D1 "), 25.0f);
  EXPECT_EQ(option_real("start", "-.5"), -0.5f);
  EXPECT_EQ(option_reals("pole", "-0.5,0.866"), (std::vector<Real>{-0.5f, 0.866f}));
  EXPECT_EQ(option_integer("order", "8", 1, 8), 8);
  EXPECT_EQ(option_integer("order", "1E0", 1, 8), 1);
}

// 1k fails because option_real takes no scale factor, and 1,2 because it asks for a single number.
TEST(CommandLine, ValuesThatAreNotNumbersAreUsageErrors) {
  const struct {
    std::string value;
    std::string message;
  } cases[] = {
      {"", "invalid value '' for --start (a number)"},
      {"  ", "invalid value '  ' for --start (a number)"},
      {"1k", "invalid value '1k' for --start (a number)"},
      {"1E39", "invalid value '1E39' for --start (a number)"},
      {"1,2", "invalid value '1,2' for --start (a number)"},
      {"\"3\"", "invalid value '\"3\"' for --start (a number)"},
  };
  for (const auto& c : cases) {
    try {
      option_real("start", c.value);
      ADD_FAILURE() << c.value;
    } catch (const UsageError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
  // An empty piece between or after commas reads as no number, which refuses the whole list.
  EXPECT_THROW(option_reals("pole", "1,,2"), UsageError);
  EXPECT_THROW(option_reals("pole", "1,"), UsageError);
  EXPECT_THROW(option_integer("order", "0", 1, 8), UsageError);
  EXPECT_THROW(option_integer("order", "9", 1, 8), UsageError);
  EXPECT_THROW(option_integer("order", "2.5", 1, 8), UsageError);
}

}  // namespace
