/*
 * Exercises the transcript harness from the byte level up: the visible forms first, then reading
 * and writing transcript files, running a program against one, and checking or updating it. Tiny
 * console programs stand in for a real one, and each test that needs files builds its own
 * directory through `scratch` and `write_bytes`. Failures that `check_transcript` is meant to
 * report are collected by `check_failures`, so they can be asserted on. The custom `main`
 * registers sample transcripts before the tests start, and the last test depends on that.
 */
#include "testing/transcript.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// --- small programs to run ----------------------------------------------

void greeting_program(Console& console) {
  std::string name = ask_text(console, "Your name");
  put_item(console, Device::screen, "Hello, " + name, Separator::line_end);
  // The escape sequence has no line end, so it shares a printer line with the text after it:
  // `<ESC>EPrinted for Ada`.
  put_item(console, Device::printer, character(27) + "E");
  put_item(console, Device::printer, "Printed for " + name, Separator::line_end);
  // Ending on a bare form feed leaves the printer output without a line end, which is why the
  // fixture closes with `<FF><no line end>`.
  put_item(console, Device::printer, character(12));
}

void show_first_item(Console& console, const std::string& path) {
  std::unique_ptr<TextFile> file = open_for_reading(path);
  // The brackets make trailing blanks in the item visible in the expected screen.
  put_item(console, Device::screen, "[" + read_text(*file) + "]", Separator::line_end);
}

// The three names cover three cases: a transcript file that replaces an example, a plain example,
// and a file that must be absent. The last open has to end the program with status 1, so the final
// line must never show on the screen.
void file_program(Console& console) {
  show_first_item(console, "DATA.TXT");
  show_first_item(console, "EXAMPLE.TXT");
  show_first_item(console, "MISSING.TXT");
  put_item(console, Device::screen, "not reached", Separator::line_end);
}

// Programs are passed as plain function pointers and cannot capture, so the directory seen during
// the run is handed back through this global.
fs::path cwd_during_run;

void cwd_program(Console&) { cwd_during_run = fs::current_path(); }

void throwing_program(Console&) { throw std::logic_error("program fault"); }

// --- helpers ------------------------------------------------------------

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators skip no white space, and binary mode keeps CR bytes, so comparisons
  // are byte for byte. A file that cannot be opened gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // caller reads the file.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Empties and recreates the directory, so each test needs a name of its own; reusing one would
// delete the other's files. The path hangs on the current directory, so a run that failed to
// restore it would shift later scratch directories.
fs::path scratch(const std::string& name) {
  fs::path dir = fs::current_path() / "transcript-test-scratch" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Must stay exactly as `write_transcript` lays a file out, because the update test compares the
// rewritten file with it byte for byte.
constexpr std::string_view greeting_fixture =
    "# Asks a name and greets on both devices.\n"
    "== date 12-22-2026\n"
    "== keyboard\n"
    "Ada\n"
    "== screen\n"
    "Your name? Ada\n"
    "Hello, Ada\n"
    "== printer\n"
    "<ESC>EPrinted for Ada\n"
    "<FF><no line end>\n"
    "== exit 0\n";

// Failures that `check_transcript` reports, caught instead of failing this test.
std::vector<std::string> check_failures(const fs::path& file, void (*program)(Console&)) {
  testing::TestPartResultArray results;
  {
    // Interception lasts as long as this object, so the inner scope ends before the results are
    // read and later assertions reach the real reporter.
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    check_transcript(file, "", file.parent_path() / "work", program);
  }
  std::vector<std::string> messages;
  for (int i = 0; i < results.size(); ++i)
    messages.push_back(results.GetTestPartResult(i).message());
  return messages;
}

// --- visible forms ------------------------------------------------------

struct VisibleCase {
  std::string raw;
  std::string visible;
};

TEST(VisibleForm, Screen) {
  // Literals are split after some hex escapes because `\x1bE` would be read as one longer escape.
  // The case holding a NUL passes its length, 7, since a plain literal would stop at the first
  // byte.
  const VisibleCase cases[] = {
      {"", ""},
      {"Gain\n", "Gain\n"},
      {"\n\n", "\n\n"},
      {"Value? ", "Value? <no line end>\n"},
      {"  trailing  \n", "  trailing  \n"},
      {"\x0c"
       "Title\n",
       "<FF>Title\n"},
      {"\x1b"
       "E\x1b"
       "@bold\n",
       "<ESC>E<ESC>@bold\n"},
      {"line\r\n", "line<CR>\n"},
      {std::string("\0\x08\x09\x0e\x7f\xff\n", 7), "<NUL><BS><TAB><SO><0x7F><0xFF>\n"},
      {"\x8e\n", "<0x8E>\n"},
      {"\x01", "<0x01><no line end>\n"},
  };
  for (const VisibleCase& c : cases) {
    EXPECT_EQ(visible_screen(c.raw), c.visible) << c.visible;
    EXPECT_EQ(raw_from_visible(c.visible), c.raw) << c.visible;
  }
}

// Checked in one direction only: CR LF and a plain newline in the visible text cannot be told
// apart on the way back, so `Row\n` would not return its CR. A CR counts as part of a line end
// only directly before LF, hence `\r\r\n` gives `<CR>` and a newline.
TEST(VisibleForm, Printer) {
  const VisibleCase cases[] = {
      {"", ""},
      {"Row\r\n", "Row\n"},
      {"a\rb\r\n", "a<CR>b\n"},
      {"a\nb\r\n", "a<LF>b\n"},
      {"\r\r\n", "<CR>\n"},
      {"\r\n\n", "\n<LF><no line end>\n"},
      {"open\r", "open<CR><no line end>\n"},
      {"\x1b@\x1b"
       "E\x0eTitle\r\n\x0c",
       "<ESC>@<ESC>E<SO>Title\n<FF><no line end>\n"},
      {"C1 = 100 pF\x8e\r\n", "C1 = 100 pF<0x8E>\n"},
  };
  for (const VisibleCase& c : cases) EXPECT_EQ(visible_printer(c.raw), c.visible) << c.visible;
}

TEST(VisibleForm, EveryByteComesBack) {
  std::string raw;
  // The counter is an int because an unsigned char would wrap before reaching 256. The last byte
  // is 0xFF, so the first check covers text without a line end and the second covers text with
  // one.
  for (int byte = 0; byte < 256; ++byte) raw += static_cast<char>(byte);
  EXPECT_EQ(raw_from_visible(visible_screen(raw)), raw);
  EXPECT_EQ(raw_from_visible(visible_screen(raw + "\n")), raw + "\n");
}

// These forms are read but not all are what the writer produces: hex digits may be lower case, and
// `<LF><no line end>` yields the same byte as a newline. The end marker counts only at the very
// end of the text.
TEST(VisibleForm, FileSectionEscapes) {
  const VisibleCase cases[] = {
      {"1,2\r\n3\r\n", "1,2<CR>\n3<CR>\n"},
      {"1,2\r\n", "1,2<CR><LF><no line end>\n"},
      {"\x1a", "<0x1a><no line end>\n"},
      // Text that only looks like an escape stays as it is.
      {"a<b> <CR <0xZZ> <no line end> x\n", "a<b> <CR <0xZZ> <no line end> x\n"},
      {"<no line end>\nx\n", "<no line end>\nx\n"},
  };
  for (const VisibleCase& c : cases) EXPECT_EQ(raw_from_visible(c.visible), c.raw) << c.visible;
}

// --- the transcript file ------------------------------------------------

TEST(TranscriptFile, ReadsEverySectionAndWritesItBackUnchanged) {
  const std::string text =
      "# A comment line.\n"
      "#\n"
      "\n"
      "== date 03-04-1990\n"
      "== file CIRCUIT.DAT\n"
      "0,0,0<CR>\n"
      "\n"
      "== file EMPTY.DAT\n"
      "== keyboard\n"
      "  spaced  \n"
      "\n"
      "== screen\n"
      "Question? <no line end>\n"
      "== printer\n"
      "== exit 1\n";
  fs::path dir = scratch("round-trip");
  write_bytes(dir / "in.txt", text);

  Transcript t = read_transcript(dir / "in.txt");
  EXPECT_EQ(t.comments, (std::vector<std::string>{"# A comment line.", "#", ""}));
  EXPECT_EQ(t.date, "03-04-1990");
  ASSERT_EQ(t.files.size(), 2u);
  // File contents stay in visible form after reading; `<CR>` is still four characters here, which
  // lets the file be written back unchanged.
  EXPECT_EQ(t.files[0], (std::pair<std::string, std::string>{"CIRCUIT.DAT", "0,0,0<CR>\n\n"}));
  EXPECT_EQ(t.files[1], (std::pair<std::string, std::string>{"EMPTY.DAT", ""}));
  EXPECT_EQ(t.keyboard, "  spaced  \n\n");
  EXPECT_EQ(t.screen, "Question? <no line end>\n");
  EXPECT_EQ(t.printer, "");
  EXPECT_EQ(t.exit_status, 1);

  write_transcript(dir / "out.txt", t);
  EXPECT_EQ(read_bytes(dir / "out.txt"), text);
}

TEST(TranscriptFile, MissingSectionsTakeDefaults) {
  fs::path dir = scratch("defaults");
  write_bytes(dir / "in.txt", "== keyboard\n1\n");
  Transcript t = read_transcript(dir / "in.txt");
  EXPECT_EQ(t.date, "01-01-2000");
  EXPECT_EQ(t.keyboard, "1\n");
  EXPECT_EQ(t.screen, "");
  EXPECT_EQ(t.exit_status, 0);
}

TEST(TranscriptFile, RefusesMalformedFiles) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Line numbers in the messages count from 1 over the whole file. The last case refuses a name
  // that would lead out of the working directory.
  const Case cases[] = {
      {"stray text\n== keyboard\n", "in.txt:1: text before a section"},
      {"== keyboard\n== answers\n", "in.txt:2: unknown section \"== answers\""},
      {"== exit one\n", "in.txt:1: bad exit status \"one\""},
      {"== exit 0\nleft over\n", "in.txt:2: text after a section without content"},
      {"== file ../escape.dat\n", "in.txt:1: bad file name \"../escape.dat\""},
  };
  fs::path dir = scratch("malformed");
  for (const Case& c : cases) {
    write_bytes(dir / "in.txt", c.text);
    try {
      read_transcript(dir / "in.txt");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.message));
    }
  }
  EXPECT_THROW(read_transcript(dir / "absent.txt"), std::runtime_error);
}

TEST(TranscriptFile, RefusesToWriteALineThatReadsAsAMarker) {
  Transcript t;
  // Written out, the second line would be read back as an exit section and change the meaning of
  // the file.
  t.screen = "fine\n== exit 3\n";
  EXPECT_THROW(write_transcript(scratch("marker") / "out.txt", t), std::runtime_error);
}

// --- running ------------------------------------------------------------

TEST(RunTranscript, GivesScreenPrinterAndExitStatus) {
  fs::path dir = scratch("greeting");
  write_bytes(dir / "greeting.txt", greeting_fixture);
  Transcript t = read_transcript(dir / "greeting.txt");
  TranscriptRun run = run_transcript(t, greeting_program, "", dir / "work");
  EXPECT_EQ(run.screen, t.screen);
  EXPECT_EQ(run.printer, t.printer);
  EXPECT_EQ(run.exit_status, 0);
}

TEST(RunTranscript, WorkDirHoldsExamplesAndTranscriptFiles) {
  fs::path dir = scratch("files");
  write_bytes(dir / "examples" / "EXAMPLE.TXT", "from examples\r\n");
  write_bytes(dir / "examples" / "DATA.TXT", "replaced by the transcript's file\r\n");
  fs::create_directories(dir / "examples" / "subdir");
  // A leftover from an earlier run must be cleared before the program starts; otherwise the third
  // open would succeed and the status would not be 1.
  write_bytes(dir / "work" / "MISSING.TXT", "left by an earlier run\r\n");
  Transcript t;
  t.files = {{"DATA.TXT", "from the transcript  <CR>\n"}};

  TranscriptRun run = run_transcript(t, file_program, dir / "examples", dir / "work");
  EXPECT_EQ(run.screen, "[from the transcript  ]\n[from examples]\nFile not found\n");
  EXPECT_EQ(run.printer, "");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_FALSE(fs::exists(dir / "work" / "subdir"));
}

TEST(RunTranscript, RunsInsideTheWorkDirAndComesBack) {
  const fs::path before = fs::current_path();
  fs::path dir = scratch("cwd");
  run_transcript(Transcript{}, cwd_program, dir / "no-examples", dir / "work");
  // `canonical` needs an existing path, so the work directory must outlast the run; it also
  // resolves symbolic links, as the reported current directory may.
  EXPECT_EQ(cwd_during_run, fs::canonical(dir / "work"));
  EXPECT_EQ(fs::current_path(), before);

  // A program's own exception passes through to the caller, and the previous directory must be
  // restored on that path too.
  EXPECT_THROW(run_transcript(Transcript{}, throwing_program, "", dir / "work"), std::logic_error);
  EXPECT_EQ(fs::current_path(), before);
}

// --- checking and updating ----------------------------------------------

TEST(CheckTranscript, PassesOnMatchingOutput) {
  fs::path dir = scratch("check-pass");
  write_bytes(dir / "greeting.txt", greeting_fixture);
  EXPECT_THAT(check_failures(dir / "greeting.txt", greeting_program), testing::IsEmpty());
}

TEST(CheckTranscript, ShowsTheFirstDifferingLine) {
  fs::path dir = scratch("check-fail");
  std::string text(greeting_fixture);
  // The lengths 10 and 9 match the replaced texts exactly. The printer section is left correct, so
  // exactly two failures are expected, the screen's before the exit status's.
  text.replace(text.find("Hello, Ada"), 10, "Hello, Bob");
  text.replace(text.find("== exit 0"), 9, "== exit 1");
  write_bytes(dir / "greeting.txt", text);

  std::vector<std::string> failures = check_failures(dir / "greeting.txt", greeting_program);
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_THAT(failures[0], HasSubstr("screen differs at line 2:\n"
                                     "  expected: \"Hello, Bob\"\n"
                                     "  actual:   \"Hello, Ada\"\n"));
  EXPECT_THAT(failures[0], HasSubstr("actual screen:\nYour name? Ada\nHello, Ada\n"));
  EXPECT_THAT(failures[1], HasSubstr("exit status"));
}

TEST(CheckTranscript, UpdateRewritesOnlyTheOutputSections) {
  fs::path dir = scratch("update");
  std::string stale(greeting_fixture);
  // Cuts everything from the screen section on, so the update must also recreate the missing
  // printer section.
  stale.replace(stale.find("== screen"), std::string::npos, "== screen\nold\n== exit 7\n");
  write_bytes(dir / "greeting.txt", stale);

  setenv("UPDATE_TRANSCRIPTS", "1", 1);
  // The failures are stored first so that the variable is unset before any assertion, and later
  // tests do not run in update mode.
  std::vector<std::string> failures = check_failures(dir / "greeting.txt", greeting_program);
  unsetenv("UPDATE_TRANSCRIPTS");
  EXPECT_THAT(failures, testing::IsEmpty());
  EXPECT_EQ(read_bytes(dir / "greeting.txt"), greeting_fixture);
}

TEST(RegisterTranscriptTests, NamesOneTestPerFixture) {
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  std::vector<std::string> names;
  // The total counts include tests that a command-line filter leaves out, so filtering does not
  // change the names found here.
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const testing::TestSuite& suite = *unit.GetTestSuite(i);
    if (std::string_view(suite.name()) != "FakeTranscripts") continue;
    for (int j = 0; j < suite.total_test_count(); ++j)
      names.push_back(suite.GetTestInfo(j)->name());
  }
  // In file name order: the blank sorts before the point.
  EXPECT_EQ(names, (std::vector<std::string>{"greeting_2nd_copy", "greeting"}));
}

}  // namespace

// The registered transcripts run with the other tests; the check above sees their names.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // This directory must survive until the registered cases have run, so no test may call `scratch`
  // with the same name.
  fs::path dir = scratch("registered");
  write_bytes(dir / "greeting.txt", greeting_fixture);
  write_bytes(dir / "greeting 2nd-copy.txt", greeting_fixture);
  // Only `.txt` files become cases; this one would add a third name if the extension were ignored.
  write_bytes(dir / "notes.md", "not a transcript");
  register_transcript_tests("FakeTranscripts", dir, "", greeting_program);
  return RUN_ALL_TESTS();
}
