/*
 * Checks how text is split into number and text items, which line each is said to be on, and how
 * bad input or an unusable path stops. Most cases run on text in memory through a helper that
 * turns each item into a string, so that a whole list compares at once. The order of reads
 * matters, since each one moves the same file forward. The cases on opening use real paths, one of
 * them a temporary file removed after its test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "console/test_console.h"

namespace {

// The name holds only the process number, so two of these alive at once would share one file.
struct FileFixture {
  std::filesystem::path path;
  explicit FileFixture(const std::string& content)
      : path(std::filesystem::temp_directory_path() /
             ("text-file-test-" + std::to_string(::getpid()) + ".dat")) {
    // The unnamed stream closes at the end of this statement, so the content is in the file before
    // a test opens it. Binary mode keeps CR LF as written.
    std::ofstream(path, std::ios::binary) << content;
  }
  ~FileFixture() { std::filesystem::remove(path); }
};

// Reads `count` items of alternating kinds as the analyser does: a symbol
// where `kinds` says T, numbers elsewhere.
std::vector<std::string> read_all(const std::string& content, const std::string& kinds) {
  auto text = text_in_memory(content);
  std::vector<std::string> items;
  for (const char kind : kinds) {
    if (kind == 'T') {
      // The brackets make kept blanks visible, as in "[R1 ]".
      items.push_back("[" + read_text(*text) + "]");
    } else {
      items.push_back(format_free(read_real(*text)));
    }
  }
  return items;
}

using Items = std::vector<std::string>;

TEST(ReadValues, SeparatorsAndLineEnds) {
  EXPECT_EQ(read_all("1,2,3\r\n4\r\n", "NNNN"), (Items{" 1 ", " 2 ", " 3 ", " 4 "}));
  EXPECT_EQ(read_all("1\r2\n3", "NNN"), (Items{" 1 ", " 2 ", " 3 "}));
  // Any run of blanks is one separator, unlike a run of commas.
  EXPECT_EQ(read_all("1 2   3,4", "NNNN"), (Items{" 1 ", " 2 ", " 3 ", " 4 "}));
  EXPECT_EQ(read_all("1 , 2", "NN"), (Items{" 1 ", " 2 "}));
  EXPECT_EQ(read_all("  .25,1E+07,-6", "NNN"), (Items{" .25 ", " 1E+07 ", "-6 "}));
  EXPECT_EQ(read_all("2d3,2e-1", "NN"), (Items{" 2000 ", " .2 "}));
}

TEST(ReadValues, EmptyLinesAndCommaBeforeLineEndGiveEmptyItems) {
  // The first CR LF ends the 1; the second is met at the start of an item, so that item is empty
  // and reads as 0.
  EXPECT_EQ(read_all("1\r\n\r\n2", "NNN"), (Items{" 1 ", " 0 ", " 2 "}));
  EXPECT_EQ(read_all("1,\r\n2", "NNN"), (Items{" 1 ", " 0 ", " 2 "}));
  EXPECT_EQ(read_all(",,5", "NNN"), (Items{" 0 ", " 0 ", " 5 "}));
}

// The message of the error stop that reading the first number of `content`
// ends in; empty when it reads.
std::string refusal(const std::string& content) {
  auto text = text_in_memory(content);
  try {
    read_real(*text);
  } catch (const ErrorStop& stop) {
    // Checked here, since callers compare only the message.
    EXPECT_EQ(stop.fault, Fault::not_a_number) << content;
    return stop_message(stop);
  }
  return "";
}

TEST(ReadValues, FieldThatIsNotWhollyANumberStops) {
  const struct {
    std::string content, message;
  } cases[] = {
      {"1k,2", "'1k' is not a number (write 1000 or 1E3)"},
      {"2k2\r\n", "'2k2' is not a number (write 2200 or 2.2E3)"},
      {"4.7MEG", "'4.7MEG' is not a number (write 4700000 or 4.7E6)"},
      {"1000x", "'1000x' is not a number"},
      {"abc", "'abc' is not a number"},
      {"--1", "'--1' is not a number"},
      {"1u", "'1u' is not a number"},
      {"1.2.3", "'1.2.3' is not a number"},
      {"12abc,x7,9", "'12abc' is not a number"},
  };
  // The content is added to a failure, as the loop gives no other sign of which case it was.
  for (const auto& c : cases) EXPECT_EQ(refusal(c.content), c.message) << c.content;
}

TEST(ReadValues, NumbersInTheConsoleSyntaxStillRead) {
  // An exponent mark without digits counts as none, so "1e+" is 1. The tab and comma after 7 make
  // one separator.
  EXPECT_EQ(read_all("1E,1D2,1e+,-.5 ,7\t,8\t9", "NNNNNNN"),
            (Items{" 1 ", " 100 ", " 1 ", "-.5 ", " 7 ", " 8 ", " 9 "}));
  // After "1," three items are empty: one ended by a comma, one of blanks before a comma, and one
  // ended by the CR LF.
  EXPECT_EQ(read_all("1,,  ,\r\n2", "NNNNN"), (Items{" 1 ", " 0 ", " 0 ", " 0 ", " 2 "}));
}

TEST(ReadValues, TextItems) {
  EXPECT_EQ(read_all("\"L1\",1,\"R 2\"  ,2", "TNTN"), (Items{"[L1]", " 1 ", "[R 2]", " 2 "}));
  EXPECT_EQ(read_all("R1 ,5\r\nE", "TNT"), (Items{"[R1 ]", " 5 ", "[E]"}));
  EXPECT_EQ(read_all("  C3,1", "TN"), (Items{"[C3]", " 1 "}));
  EXPECT_EQ(read_all("\"a,b\"\r\nE", "TT"), (Items{"[a,b]", "[E]"}));
  // An unclosed quote ends with its line and does not swallow the next one.
  EXPECT_EQ(read_all("\"open\r\nE", "TT"), (Items{"[open]", "[E]"}));
}

TEST(ReadValues, SameItemsHoweverSpreadOverLines) {
  const Items one_line = read_all("0,0,0,2,0,1,2,100,2350,450\r\n", "NNNNNNNNNN");
  EXPECT_EQ(read_all("0\r\n0\r\n0\r\n2\r\n0\r\n1\r\n2\r\n100\r\n2350\r\n450\r\n", "NNNNNNNNNN"),
            one_line);
  // Commas, blanks and line ends mix freely here, yet the ten values are the same.
  EXPECT_EQ(read_all("0,0,0\n2,0,1,2\n100 2350 450", "NNNNNNNNNN"), one_line);
}

TEST(ReadValues, LineOfEachItemWhateverTheLineEnds) {
  auto text = text_in_memory("1,2\r\n\"R1\" ,3\r4\n\n  5\r\n");
  std::vector<int> lines;
  for (int i = 0; i < 7; ++i) {
    // Only the reading matters and the result is dropped; to_string gives both branches a string
    // type.
    i == 2 ? read_text(*text) : std::to_string(read_real(*text));
    lines.push_back(text->item_line);
  }
  // The empty line 4 reads as one item.
  EXPECT_EQ(lines, (std::vector<int>{1, 1, 2, 2, 3, 4, 5}));
  EXPECT_EQ(fault_of([&] { read_real(*text); }), Fault::input_past_end);
  EXPECT_EQ(text->item_line, 6);
}

TEST(ReadValues, RunningOutOfItemsIsInputPastEnd) {
  auto text = text_in_memory("1,2\r\n");
  read_real(*text);
  read_real(*text);
  // The final CR LF belongs to the 2 and makes no third, empty item.
  EXPECT_EQ(fault_of([&] { read_real(*text); }), Fault::input_past_end);
}

TEST(ReadValues, NumberBeyondTheRangeIsOverflow) {
  auto text = text_in_memory("1E40");
  EXPECT_EQ(fault_of([&] { read_real(*text); }), Fault::overflow);
}

TEST(OpenForReading, OpensByTheExactName) {
  FileFixture file("\"R1\",1,0,50\r\n\"E\"");
  auto text = open_for_reading(file.path.string());
  EXPECT_EQ(read_text(*text), "R1");
  // Takes three numbers in one call and checks the last, which also leaves the file at the "E"
  // line.
  EXPECT_EQ(read_values(*text, {ItemKind::real, ItemKind::real, ItemKind::real})[2].real, 50.0f);
  EXPECT_EQ(read_text(*text), "E");
}

TEST(OpenForReading, AFolderOrAFileThatCannotBeReadSaysWhy) {
  const struct {
    std::string name, message;
  } cases[] = {{"/tmp", "Is a directory"}, {"/nonexistent/file.cir", "File not found"}};
  // A directory stops with its own cause as the message, a missing file with the fault's plain
  // one.
  for (const auto& c : cases) {
    try {
      open_for_reading(c.name);
      ADD_FAILURE() << c.name << " opened";
    } catch (const ErrorStop& stop) {
      EXPECT_EQ(stop_message(stop), c.message) << c.name;
    }
  }
}

TEST(OpenForReading, MissingFileOrFolderIsFileNotFound) {
  for (const std::string name : {"/nonexistent/file.cir", "", "/tmp"}) {
    // The fault is the same for each of these names; only the message tells them apart.
    EXPECT_EQ(fault_of([&] { open_for_reading(name); }), Fault::file_not_found) << name;
  }
}

}  // namespace
