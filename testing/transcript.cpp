/*
 * Replays recorded console sessions as GoogleTest tests. Each transcript is a text file with the
 * typed input, files to create, and the expected screen, printer output and exit status.
 * Registration makes one test per file; the test parses it, runs the program in a freshly filled
 * folder, and then compares the results or, on request, writes them back into the transcript.
 * Screen and printer bytes are turned into a visible form first, so both the files and the
 * comparison work on readable text. A run changes the current directory of the whole process, so
 * runs must not overlap.
 */
#include "testing/transcript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Marks text whose last line was not ended. Lines read from a transcript always get a line end, so
// without the mark that difference would be lost. Its own line end keeps the next section marker
// on a fresh line.
constexpr std::string_view no_line_end = "<no line end>\n";

// --- visible forms ------------------------------------------------------

struct ByteName {
  unsigned char byte;
  std::string_view name;
};

// Used in both directions, by visible_byte and read_escape. <LF> comes up only in printer text,
// for a line feed without a carriage return before it; on the screen a line feed is a line end.
constexpr ByteName byte_names[] = {
    {0, "<NUL>"}, {8, "<BS>"},  {9, "<TAB>"}, {10, "<LF>"},
    {12, "<FF>"}, {13, "<CR>"}, {14, "<SO>"}, {27, "<ESC>"},
};

// One byte as it appears in a visible form; line ends are handled by the callers.
std::string visible_byte(unsigned char byte) {
  if (byte >= 32 && byte < 127) return std::string(1, static_cast<char>(byte));
  for (const ByteName& named : byte_names) {
    if (named.byte == byte) return std::string(named.name);
  }
  constexpr char hex[] = "0123456789ABCDEF";
  // The high four bits give the first digit and the low four the second: 155 is 9 * 16 + 11 and
  // becomes <0x9B>.
  return std::string("<0x") + hex[byte >> 4] + hex[byte & 15] + ">";
}

// The escape at the start of `text`, if there is one: its byte and its length.
bool read_escape(std::string_view text, unsigned char& byte, size_t& length) {
  // On false the caller must ignore byte and length, and takes the "<" as an ordinary character.
  for (const ByteName& named : byte_names) {
    if (text.starts_with(named.name)) {
      byte = named.byte;
      length = named.name.size();
      return true;
    }
  }
  // The length is checked first because text[5] is read straight after. The form is exactly six
  // characters, as in <0x9B>.
  if (text.size() < 6 || !text.starts_with("<0x") || text[5] != '>') return false;
  const char* first = text.data() + 3;
  auto [end, error] = std::from_chars(first, first + 2, byte, 16);
  // from_chars stops quietly at the first character that is no hex digit, so "<0x9G>" parses one
  // digit, and only the check of end rejects it.
  if (error != std::errc() || end != first + 2) return false;
  length = 6;
  return true;
}

// Empty text stays empty, so a run without output matches an empty section.
std::string finish_visible(std::string visible, bool ends_with_line_end) {
  if (!visible.empty() && !ends_with_line_end) visible += no_line_end;
  return visible;
}

// --- the transcript file ------------------------------------------------

[[noreturn]] void fail_at(const fs::path& path, size_t line_number, const std::string& what) {
  // Gives "path:line: what". The callers pass line numbers counted from 1.
  throw std::runtime_error(path.string() + ":" + std::to_string(line_number) + ": " + what);
}

// getline drops the line feed, so a last line with or without one reads the same. A carriage
// return stays part of its line.
std::vector<std::string> read_lines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int parse_exit_status(std::string_view text, const fs::path& path, size_t line_number) {
  int status = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), status);
  // The whole text has to be the number: "1x" stops early and is refused, while "-1" is accepted.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    fail_at(path, line_number, "bad exit status \"" + std::string(text) + "\"");
  }
  return status;
}

// Where the lines after a section marker go; null for markers without content.
std::string* open_section(Transcript& transcript, std::string_view marker, const fs::path& path,
                          size_t line_number) {
  if (marker.starts_with("date ")) {
    transcript.date = marker.substr(5);
    return nullptr;
  }
  if (marker.starts_with("exit ")) {
    transcript.exit_status = parse_exit_status(marker.substr(5), path, line_number);
    return nullptr;
  }
  if (marker.starts_with("file ")) {
    std::string name(marker.substr(5));
    // Files are made inside the run's working directory and nowhere else.
    if (name.empty() || fs::path(name).filename() != name) {
      fail_at(path, line_number, "bad file name \"" + name + "\"");
    }
    // The pointer leads into the new entry of files. Files grows only at a marker, where
    // read_transcript replaces its pointer at once, so no pointer from before the growth is used
    // again.
    return &transcript.files.emplace_back(name, "").second;
  }
  // A second marker of the same name leads to the same string, so its lines are added to the first
  // ones.
  if (marker == "keyboard") return &transcript.keyboard;
  if (marker == "screen") return &transcript.screen;
  if (marker == "printer") return &transcript.printer;
  fail_at(path, line_number, "unknown section \"== " + std::string(marker) + "\"");
}

void write_section(std::ostream& out, const std::string& marker, const std::string& content) {
  // Such a line would read back as a section marker.
  if (content.starts_with("== ") || content.find("\n== ") != std::string::npos) {
    throw std::runtime_error("a line of section \"" + marker + "\" starts with \"== \"");
  }
  out << "== " << marker << '\n' << content;
  // Content without a final line end gets one here, so that the next marker starts a line; it
  // reads back with that line end.
  if (!content.empty() && !content.ends_with('\n')) out << '\n';
}

// --- running ------------------------------------------------------------

// Runs in another directory and comes back, however the run ends.
struct WorkingDirectory {
  // Initialised before the constructor body runs, so it holds the directory from before the
  // change.
  fs::path previous = fs::current_path();
  explicit WorkingDirectory(const fs::path& dir) { fs::current_path(dir); }
  ~WorkingDirectory() { fs::current_path(previous); }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;
};

void write_file(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // A stream that failed to open stays failed through the write, so this one check covers both.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
  // A run that never created a printer file thus compares as one with empty printer output.
  if (!fs::exists(path)) return "";
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void prepare_work_dir(const Transcript& transcript, const fs::path& examples_dir,
                      const fs::path& work_dir) {
  // Files left by an earlier run would otherwise be visible to the program and could change its
  // result.
  fs::remove_all(work_dir);
  fs::create_directories(work_dir);
  if (fs::is_directory(examples_dir)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(examples_dir)) {
      // Only the plain files directly in the examples folder are copied; subfolders are left out.
      if (entry.is_regular_file()) fs::copy_file(entry.path(), work_dir / entry.path().filename());
    }
  }
  for (const auto& [name, content] : transcript.files) {
    // Written after the examples, so a transcript's file replaces an example of the same name.
    // Decoding lets a transcript give control bytes, such as <ESC>, in a file.
    write_file(work_dir / name, raw_from_visible(content));
  }
}

// --- comparing ----------------------------------------------------------

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // Without a further line feed find returns npos, and min cuts that down to the rest of the
    // text. "a\nb\n" gives "a" and "b", with no empty line after them.
    size_t end = std::min(text.find('\n'), text.size());
    lines.push_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// Empty when the texts agree; otherwise the first differing line and the whole actual text.
std::string difference(std::string_view what, std::string_view expected, std::string_view actual) {
  if (expected == actual) return "";
  std::vector<std::string_view> want = split_lines(expected);
  std::vector<std::string_view> got = split_lines(actual);
  size_t line = 0;
  while (line < want.size() && line < got.size() && want[line] == got[line]) ++line;
  auto shown = [](const std::vector<std::string_view>& lines, size_t at) {
    return at < lines.size() ? "\"" + std::string(lines[at]) + "\"" : std::string("(no line)");
  };
  std::ostringstream message;
  message << what << " differs at line " << line + 1 << ":\n"
          << "  expected: " << shown(want, line) << "\n"
          << "  actual:   " << shown(got, line) << "\n"
          << "actual " << what << ":\n"
          << actual;
  return message.str();
}

bool update_requested() {
  const char* update = std::getenv("UPDATE_TRANSCRIPTS");
  // Only the exact value "1" counts, so UPDATE_TRANSCRIPTS=0 or an empty value still compares.
  return update != nullptr && std::string_view(update) == "1";
}

// A registered test: runs one transcript file.
class TranscriptTest : public testing::Test {
 public:
  explicit TranscriptTest(std::function<void()> body) : body_(std::move(body)) {}
  void TestBody() override { body_(); }

 private:
  std::function<void()> body_;
};

std::string test_name(const fs::path& file) {
  std::string name = file.stem().string();
  for (char& c : name) {
    // The cast is needed because isalnum is undefined for negative values, which a plain char may
    // hold.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

}  // namespace

std::string visible_screen(std::string_view raw) {
  std::string visible;
  // Only the line feed counts as a line end on the screen, so "A\r\n" becomes "A<CR>" and a line
  // end.
  for (char c : raw) visible += c == '\n' ? "\n" : visible_byte(static_cast<unsigned char>(c));
  return finish_visible(visible, raw.ends_with('\n'));
}

std::string visible_printer(std::string_view raw) {
  std::string visible;
  for (size_t i = 0; i < raw.size(); ++i) {
    // On the printer the pair is the line end, and the extra ++i skips its second byte. "A\r\nB"
    // becomes "A", a line end, then "B<no line end>". A carriage return or line feed alone is
    // shown by its name.
    if (raw.substr(i).starts_with("\r\n")) {
      visible += '\n';
      ++i;
      continue;
    }
    visible += visible_byte(static_cast<unsigned char>(raw[i]));
  }
  return finish_visible(visible, raw.ends_with("\r\n"));
}

std::string raw_from_visible(std::string_view visible) {
  // The mark is not an escape, so it has to go before the loop, which would copy it as text. A
  // line end in the visible text becomes a bare line feed; a file with carriage returns has to
  // spell them as <CR>.
  if (visible.ends_with(no_line_end)) visible.remove_suffix(no_line_end.size());
  std::string raw;
  for (size_t i = 0; i < visible.size();) {
    unsigned char byte = 0;
    size_t length = 0;
    if (visible[i] == '<' && read_escape(visible.substr(i), byte, length)) {
      raw += static_cast<char>(byte);
      i += length;
      continue;
    }
    raw += visible[i++];
  }
  return raw;
}

Transcript read_transcript(const fs::path& path) {
  Transcript transcript;
  std::string* section = nullptr;
  bool in_header = true;
  std::vector<std::string> lines = read_lines(path);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.starts_with("== ")) {
      in_header = false;
      section = open_section(transcript, std::string_view(line).substr(3), path, i + 1);
      continue;
    }
    if (in_header) {
      // Before the first marker only empty lines and lines starting with # may stand. They are
      // kept so that write_transcript can put them back.
      if (!line.empty() && !line.starts_with('#')) fail_at(path, i + 1, "text before a section");
      transcript.comments.push_back(line);
      continue;
    }
    // After a date or exit marker section is null, and even an empty line is refused until the
    // next marker.
    if (section == nullptr) fail_at(path, i + 1, "text after a section without content");
    *section += line + '\n';
  }
  return transcript;
}

void write_transcript(const fs::path& path, const Transcript& transcript) {
  // The text is put together in memory first: if write_section throws, the transcript on disk has
  // not been opened and keeps its old content.
  std::ostringstream out;
  for (const std::string& comment : transcript.comments) out << comment << '\n';
  out << "== date " << transcript.date << '\n';
  for (const auto& [name, content] : transcript.files) write_section(out, "file " + name, content);
  write_section(out, "keyboard", transcript.keyboard);
  write_section(out, "screen", transcript.screen);
  write_section(out, "printer", transcript.printer);
  out << "== exit " << transcript.exit_status << '\n';
  write_file(path, out.str());
}

TranscriptRun run_transcript(const Transcript& transcript, void (*program)(Console&),
                             const fs::path& examples_dir, const fs::path& work_dir) {
  // Made absolute before the directory changes; a relative printer path would otherwise be looked
  // up from inside the work folder during the run.
  const fs::path dir = fs::absolute(work_dir);
  prepare_work_dir(transcript, examples_dir, dir);
  // The keyboard text goes in as it stands: unlike the file sections, it is not passed through
  // raw_from_visible.
  std::istringstream keyboard(transcript.keyboard);
  std::ostringstream screen;
  Console console;
  console.keyboard = &keyboard;
  console.screen = &screen;
  console.echo_answers = true;
  console.screen_is_terminal = false;
  console.printer_path = (dir / "LPT1.PRN").string();
  console.fixed_date = transcript.date;

  TranscriptRun run;
  {
    // The block ends the change of directory right after the run, also when the program throws, so
    // relative paths of the caller, such as the transcript's own, hold again.
    WorkingDirectory inside(dir);
    run.exit_status = run_program(console, program);
  }
  // Has to come before read_file: output still buffered in an open stream would be missing from
  // the file.
  console.printer.reset();
  run.screen = visible_screen(screen.str());
  run.printer = visible_printer(read_file(console.printer_path));
  return run;
}

void check_transcript(const fs::path& file, const fs::path& examples_dir, const fs::path& work_dir,
                      void (*program)(Console&)) {
  Transcript transcript = read_transcript(file);
  TranscriptRun run = run_transcript(transcript, program, examples_dir, work_dir);
  if (update_requested()) {
    // Only the three results are replaced; comments, date, files and keyboard go back as read. An
    // updating run compares nothing.
    transcript.screen = run.screen;
    transcript.printer = run.printer;
    transcript.exit_status = run.exit_status;
    write_transcript(file, transcript);
    return;
  }
  for (const std::string& message : {difference("screen", transcript.screen, run.screen),
                                     difference("printer", transcript.printer, run.printer)}) {
    // ADD_FAILURE does not end the test, so one run reports differences in the screen, the printer
    // and the exit status together.
    if (!message.empty()) ADD_FAILURE() << file.string() << "\n" << message;
  }
  EXPECT_EQ(transcript.exit_status, run.exit_status) << file.string() << ": exit status";
}

void register_transcript_tests(const char* suite, const fs::path& dir, const fs::path& examples_dir,
                               void (*program)(Console&)) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".txt")
      files.push_back(entry.path());
  }
  // A directory is read in no fixed order; sorting gives the tests the same order on every
  // machine.
  std::sort(files.begin(), files.end());
  // The path is fixed at registration and holds the suite's name, so equally named transcripts of
  // two suites get separate folders.
  const fs::path work_root = fs::current_path() / "transcript-work" / suite;
  for (const fs::path& file : files) {
    fs::path work_dir = work_root / file.stem();
    testing::RegisterTest(suite, test_name(file).c_str(), nullptr, nullptr, file.string().c_str(),
                          1, [=]() -> testing::Test* {
                            // Both lambdas capture by value because the test runs after this
                            // function has returned, when file, work_dir and the vector are gone.
                            // GoogleTest deletes the object.
                            return new TranscriptTest(
                                [=] { check_transcript(file, examples_dir, work_dir, program); });
                          });
  }
}
