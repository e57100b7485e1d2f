// Whole-program transcripts: a typed answer script in, the full screen and
// the full printer output out, compared with expected text exactly.
//
// A transcript file:
//
//   # Free comment lines at the top.
//   == date 12-22-2026        (optional; the date `today` returns)
//   == file NAME              (optional, repeatable: a file made in the
//   ...lines...                working directory before the run)
//   == keyboard
//   ...one answer per line...  (end of input after the last line)
//   == screen
//   ...expected screen...
//   == printer
//   ...expected printer output...
//   == exit 0
//
// Output is compared in a visible form: the screen's line ends and the
// printer's CR LF are newlines; every other control byte or byte above 126
// is written as <FF>, <ESC>, <SO>, <BS>, <CR>, <LF>, <NUL>, <0x..>; output
// that does not end with a line end ends with "<no line end>". File sections
// take the same escapes (read back to bytes); keyboard lines are taken as
// typed. No line of a section may start with "== ". The working directory of
// a run holds a copy of every file in the examples directory and the files
// of the transcript.
//
// Running the tests with UPDATE_TRANSCRIPTS=1 rewrites the screen, printer
// and exit sections from the program's actual output; read the diff.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"

struct Transcript {
  std::vector<std::string> comments;
  std::string date = "01-01-2000";
  std::vector<std::pair<std::string, std::string>> files;
  std::string keyboard;
  std::string screen;   // visible form
  std::string printer;  // visible form
  int exit_status = 0;
};

struct TranscriptRun {
  std::string screen;   // visible form
  std::string printer;  // visible form
  int exit_status = 0;
};

Transcript read_transcript(const std::filesystem::path& path);
void write_transcript(const std::filesystem::path& path, const Transcript& transcript);

TranscriptRun run_transcript(const Transcript& transcript, void (*program)(Console&),
                             const std::filesystem::path& examples_dir,
                             const std::filesystem::path& work_dir);

// The visible form of raw screen or printer bytes, and back.
std::string visible_screen(std::string_view raw);
std::string visible_printer(std::string_view raw);
std::string raw_from_visible(std::string_view visible);

// Runs one transcript file and reports every difference as a GoogleTest
// failure (or, with UPDATE_TRANSCRIPTS=1, rewrites the file instead).
void check_transcript(const std::filesystem::path& file, const std::filesystem::path& examples_dir,
                      const std::filesystem::path& work_dir, void (*program)(Console&));

// Registers one GoogleTest case per *.txt file in `dir`, named after the file
// (characters other than letters and digits become '_'); call it in main()
// before RUN_ALL_TESTS. Each case runs in its own fresh directory under
// transcript-work/SUITE/ in the current directory.
void register_transcript_tests(const char* suite, const std::filesystem::path& dir,
                               const std::filesystem::path& examples_dir,
                               void (*program)(Console&));
