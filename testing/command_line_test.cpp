// Both programs started as a user starts them, with the command lines that
// must not reach a dialogue.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testing/test_process.h"

namespace {

// Without a newline find gives npos and the whole text comes back; empty text gives "", which the
// table's empty columns rely on.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// Runs `program arguments` with no input; the arguments are shell words.
ProcessRun run(const std::string& program, const std::string& arguments) {
  // A folder for this one run, apart from any the calling test has made: a relative file name in
  // the arguments would be taken from here.
  const TestFolder folder("command-line-test");
  // The program's path is quoted, the arguments are not, so the shell splits "--foo --help" into
  // two words. A file name that may hold a blank needs quotes of its own.
  return folder.run("'" + program + "' " + arguments);
}

struct Case {
  const char* program;
  const char* arguments;
  int status;
  const char* out;  // first line of standard output
  const char* err;  // first line of standard error
};

// Two rows settle which option wins: --foo --help prints the help with status 0 instead of
// complaining, and --version --help prints the version, the one named first. PROGRAM_VERSION must
// expand to a string literal, since it is joined to the literal before it.
const Case cases[] = {
    {ANALYSER, "--help", 0, "Usage: circuit-analyser [OPTION]... [FILE]", ""},
    {ANALYSER, "-h", 0, "Usage: circuit-analyser [OPTION]... [FILE]", ""},
    {ANALYSER, "--version", 0, "circuit-analyser " PROGRAM_VERSION, ""},
    {ANALYSER, "-V", 0, "circuit-analyser " PROGRAM_VERSION, ""},
    {ANALYSER, "--foo --help", 0, "Usage: circuit-analyser [OPTION]... [FILE]", ""},
    {ANALYSER, "--version --help", 0, "circuit-analyser " PROGRAM_VERSION, ""},
    {ANALYSER, "--foo", 2, "", "circuit-analyser: unrecognized option '--foo'"},
    {ANALYSER, "-q", 2, "", "circuit-analyser: invalid option -- 'q'"},
    {DESIGNER, "--help", 0, "Usage: bandpass-designer [OPTION]...", ""},
    {DESIGNER, "-V", 0, "bandpass-designer " PROGRAM_VERSION, ""},
    {DESIGNER, "--version=2", 2, "",
     "bandpass-designer: option '--version' doesn't allow an argument"},
    {DESIGNER, "--foo", 2, "", "bandpass-designer: unrecognized option '--foo'"},
    {DESIGNER, "stray", 2, "", "bandpass-designer: unexpected argument 'stray'"},
};

TEST(ProgramCommandLine, ExitStatusAndFirstLines) {
  for (const Case& c : cases) {
    const ProcessRun r = run(c.program, c.arguments);
    // The messages name the program without its folder, while c.program may be a full path.
    const std::string name = std::filesystem::path(c.program).filename().string();
    SCOPED_TRACE(name + " " + c.arguments);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(first_line(r.out), c.out);
    EXPECT_EQ(first_line(r.err), c.err);
    // A usage error writes its two lines and nothing else.
    if (c.status == 2) {
      EXPECT_EQ(r.out, "");
      // The whole text is compared here, so a third line fails the test, which the first-line
      // check above would let pass.
      EXPECT_EQ(r.err, std::string(c.err) + "\nTry '" + name + " --help' for more information.\n");
    }
  }
}

// A batch design that is refused, for its options or for its formulas,
// says why in one message and leaves none of the files it names.
TEST(ProgramCommandLine, RefusedDesignWritesNoFile) {
  // One folder serves all the refusals, so a file left by one of them also fails the count of
  // those after it.
  const TestFolder folder("refused-design");
  const std::string files = " --spice '" + folder.file("f.cir") + "' --circuit '" +
                            folder.file("f.dat") + "' --plot '" + folder.file("f.svg") +
                            "' --csv '" + folder.file("f.csv") + "'";
  // The rows append a second, bad value for an option already set here, and the later one must
  // count. With --c1 10000 followed by --c1 1000,2200 the message says 2 values, not 3, so a
  // repeated option replaces the earlier one and does not add to it.
  const std::string design = " --centre 1000 --bandwidth 100 --gbw 1 --total-gain 10 --c1 10000";
  struct Refusal {
    std::string options;
    // 2 when an option is refused, 1 when the options are accepted but the calculation fails.
    int status;
    const char* message;
  };
  const Refusal refusals[] = {
      {"--order 0" + design, 2, "invalid value '0' for --order (a whole number from 1 to 8)"},
      {"--order 9" + design, 2, "invalid value '9' for --order (a whole number from 1 to 8)"},
      {"--order 2" + design + " --centre -5", 2,
       "invalid value '-5' for --centre (a frequency above 0)"},
      {"--order 2" + design + " --gbw -1", 2,
       "invalid value '-1' for --gbw (a gain-bandwidth product above 0)"},
      {"--order 2" + design + " --centre 1m", 2,
       "invalid value '1m' for --centre (m is milli to a netlist, mega to most: write meg or "
       "e-3)"},
      {"--order 2" + design + " --bandwidth 100Hz", 2,
       "invalid value '100Hz' for --bandwidth (a number)"},
      {"--order 2" + design + " --gbw 1meg", 2,
       "invalid value '1meg' for --gbw (a plain number of MHz, without a scale factor)"},
      {"--order 2" + design + " --c1 10n", 2,
       "invalid value '10n' for --c1 (a plain number of pF, without a scale factor)"},
      {"--order 2" + design + " --c1 1000,2k", 2,
       "invalid value '1000,2k' for --c1 (a plain number of pF, without a scale factor)"},
      {"--order 2" + design + " --stopband 2k,40k", 2,
       "invalid value '40k' for --stopband (a plain number of dB, without a scale factor)"},
      {"--order 2" + design + " --stopband 2kHz,40", 2,
       "invalid value '2kHz' for --stopband (a number)"},
      {"--order 2" + design + " --stopband 2k,nan", 2,
       "invalid value 'nan' for --stopband (a number)"},
      {"--order 2" + design + " --stopband inf,40", 2,
       "invalid value 'inf' for --stopband (a number)"},
      {"--order 2" + design + " --tolerance 1k", 2,
       "invalid value '1k' for --tolerance (a plain number of per cent, without a scale factor)"},
      {"--order 2" + design + " --tolerance 1,inf", 2,
       "invalid value 'inf' for --tolerance (a number)"},
      {"--order 2" + design + " --tolerance 1 --yield-db 1m", 2,
       "invalid value '1m' for --yield-db (a plain number of dB, without a scale factor)"},
      {"--order 2" + design + " --tolerance 1 --yield-db nan", 2,
       "invalid value 'nan' for --yield-db (a number)"},
      {"--order 2" + design + " --tolerance 1 --runs 1000000", 2,
       "invalid value '1000000' for --runs (a whole number from 1 to 100000)"},
      {"--order 2" + design + " --tolerance 1 --runs 1e999", 2,
       "invalid value '1e999' for --runs (a whole number from 1 to 100000)"},
      {"--order 2" + design + " --centre 1e999", 2,
       "invalid value '1e999' for --centre (a number)"},
      {"--order 2" + design + " --total-gain -inf", 2,
       "invalid value '-inf' for --total-gain (a number)"},
      {"--order 3" + design + " --family poles --pole 1,1", 2,
       "--pole is needed 2 times for --order 3, not 1"},
      {"--order 3" + design + " --c1 1000,2200", 2,
       "--c1 takes one value or 3 (one per section), not 2"},
      {"--order 2" + design + " --series E13", 2,
       "invalid value 'E13' for --series (E6, E12, E24, E48, E96 or E192)"},
      {"--order 2 --centre 40 --bandwidth 100 --correct-centre --gbw 1 --total-gain 1 --c1 1000", 1,
       "Illegal function call"},
      {"--order 1 --centre 1000 --bandwidth 2000 --gbw 1 --total-gain 1 --c1 1000", 1, "Overflow"},
      {"--family poles --pole 0,1 --order 2 --centre 1000 --bandwidth 100 --gbw 1 --total-gain 1 "
       "--c1 1000",
       1, "Division by zero"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.options);
    const ProcessRun result = run(DESIGNER, r.options + files);
    EXPECT_EQ(result.status, r.status);
    EXPECT_EQ(result.out, "");
    // The pointer to --help belongs to usage errors; a failed calculation gets its one line alone.
    const std::string hint =
        r.status == 2 ? "Try 'bandpass-designer --help' for more information.\n" : "";
    EXPECT_EQ(result.err, std::string("bandpass-designer: ") + r.message + "\n" + hint);
    // Counting entries, not looking for the four names, also catches a file left under another
    // name.
    EXPECT_EQ(folder.entries(), 0U);
  }
}

// The designer's frequencies take scale factors: the same design as the
// plain numbers give.
TEST(ProgramCommandLine, DesignFrequenciesWithScaleFactors) {
  const std::string rest = " --order 2 --gbw 1 --total-gain 2 --c1 1000";
  // 10k is 10000 and 1.5K is 1500, so the suffix is tried in both cases and after a fraction.
  const ProcessRun scaled = run(DESIGNER, "--centre 10k --bandwidth 1.5K" + rest);
  // The status comes first because two refused runs would also print the same thing, namely
  // nothing.
  EXPECT_EQ(scaled.status, 0) << scaled.err;
  EXPECT_EQ(scaled.out, run(DESIGNER, "--centre 10000 --bandwidth 1500" + rest).out);
}

// A final newline adds no empty line, so back() is the last message; empty text gives an empty
// list.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Designs that went out silently with a negative resistor: the report,
// then a warning for each such part, no file and exit status 1; split
// equally or automatically they build, and every file is written. A
// too-slow op-amp is warned of and still exported.
TEST(ProgramCommandLine, UnbuildableDesignIsWarnedOfAndWritesNoFile) {
  const TestFolder folder("unbuildable-design");
  const std::string files = " --spice '" + folder.file("f.cir") + "' --circuit '" +
                            folder.file("f.dat") + "' --plot '" + folder.file("f.svg") +
                            "' --csv '" + folder.file("f.csv") + "'";
  struct Design {
    std::string options;
    int status;
    // Text that must occur somewhere in standard error; empty when the design calls for no
    // particular message.
    std::string said;
  };
  const std::string butterworth =
      "--order 2 --centre 1000 --bandwidth 100 --gbw 1 --total-gain 100 --c1 10000";
  const std::string bessel =
      "--family bessel --order 3 --centre 1000 --bandwidth 500 --gbw 1 --total-gain 10 --c1 10000";
  const Design designs[] = {
      {butterworth, 1, "section 1: R2 is -32.74 kohm as designed, so the filter cannot be built"},
      {bessel, 1, "section 1: R2 is -17.99 kohm as designed, so the filter cannot be built"},
      {butterworth + " --gain-split equal", 0, ""},
      {butterworth + " --gain-split auto", 0, ""},
      {bessel + " --gain-split equal", 0, ""},
      {bessel + " --gain-split auto", 0, ""},
      {"--order 2 --centre 1E6 --bandwidth 1E5 --gbw 1 --total-gain 1 --c1 100", 0,
       "section 1: Q*Fs/GBW is 13.66, above 0.05"},
  };
  for (const Design& d : designs) {
    SCOPED_TRACE(d.options);
    const ProcessRun r = run(DESIGNER, d.options + files);
    EXPECT_EQ(r.status, d.status) << r.err;
    // The report is expected from the designs that end with status 1 as well. The blank after the
    // 1 is part of the text sought.
    EXPECT_NE(r.out.find("\nSection 1 \n"), std::string::npos) << r.out;
    const std::vector<std::string> warnings = lines_of(r.err);
    for (const std::string& w : warnings) EXPECT_TRUE(w.starts_with("bandpass-designer: ")) << w;
    if (!d.said.empty()) {
      EXPECT_NE(r.err.find(d.said), std::string::npos) << r.err;
    }
    if (d.status == 0) {
      EXPECT_EQ(folder.entries(), 4U);
      // Standard error need not be empty with status 0, since the slow op-amp is warned of there;
      // it just must not call the design unbuildable.
      EXPECT_EQ(r.err.find("cannot be built"), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(folder.entries(), 0U);
      // Fatal, unlike the checks around it: back() on an empty vector is undefined.
      ASSERT_FALSE(warnings.empty());
      EXPECT_EQ(warnings.back(),
                "bandpass-designer: no output written, since the design cannot be built");
    }
    // Empties the folder for the next design. Otherwise the four files of the equal split would
    // still be counted for the automatic one, even if that wrote none. Removing a file that does
    // not exist is no error.
    for (const char* name : {"f.cir", "f.dat", "f.svg", "f.csv"}) {
      std::filesystem::remove(folder.file(name));
    }
  }
  // The table on standard output is refused too.
  const ProcessRun table = run(DESIGNER, butterworth + " --csv -");
  EXPECT_EQ(table.status, 1);
  // Not even the report appears, unlike above where the table was to go to a file.
  EXPECT_EQ(table.out, "");
}

// Tolerance runs under a memory limit: on the threads the system grants,
// or one line and exit 1, never an abort.
TEST(ProgramCommandLine, ToleranceRunsUnderAMemoryLimitNeverAbort) {
  if (built_with_sanitizers) GTEST_SKIP() << "a sanitizer's shadow memory cannot run under a limit";
  const std::string design =
      " --order 2 --centre 1000 --bandwidth 100 --gbw 1 --total-gain 10 --c1 10000 "
      "--tolerance 5 --runs 1000";
  // The reference without a limit. A limited run that succeeds must print exactly this, however
  // many threads it was granted.
  const ProcessRun free = run(DESIGNER, design);
  ASSERT_EQ(free.status, 0) << free.err;
  // ulimit -v counts kilobytes of address space, so these are about 20 and 60 MB.
  for (const char* kilobytes : {"20000", "60000"}) {
    SCOPED_TRACE(kilobytes);
    const TestFolder folder("tolerance-limit");
    const ProcessRun limited =
        folder.run(std::string("ulimit -v ") + kilobytes + " && '" DESIGNER "'" + design);
    // Either ending will do at either size, since the memory needed depends on the system; an
    // abort would show as a status other than 0 and 1.
    if (limited.status == 0) {
      EXPECT_EQ(limited.out, free.out);
    } else {
      EXPECT_EQ(limited.status, 1);
      EXPECT_EQ(limited.err, "bandpass-designer: out of memory\n");
    }
  }
}

TEST(ProgramCommandLine, NoArgumentsStartsTheDialogue) {
  const ProcessRun r = run(ANALYSER, "");
  EXPECT_EQ(r.status, 1);  // no input: the first question stops the run
  // The message is sought on standard output, as part of the dialogue, and not on standard error.
  EXPECT_NE(r.out.find("Input past end of file"), std::string::npos);
}

TEST(ProgramCommandLine, HelpThatCannotBeWrittenFails) {
  // /dev/full fails each write with "no space left". Text as short as the help may sit in a buffer
  // until the end, so the program has to notice an error in the last flush to return 1 here.
  EXPECT_EQ(shell("'" ANALYSER "' --help >/dev/full 2>/dev/null"), 1);
}

}  // namespace
