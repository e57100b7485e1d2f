// circuit-analyser started as a user starts it: batch runs, their exit
// status, messages and output files, and the dialogue with --save.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/test_process.h"

namespace {

namespace fs = std::filesystem;

// A working folder holding a copy of an example and a circuit that stops
// in its second row; the program runs inside it.
struct Folder {
  TestFolder folder{"analyser-command-line"};
  // Must stay below folder: members are initialised in the order they are declared, and this one
  // copies from it.
  fs::path path = folder.path;
  Folder() {
    fs::copy_file(EXAMPLES_DIR "/two.cir", path / "two.cir");
    // The last three header numbers sweep from -100 to 100 in steps of 100, so the second row
    // falls at 0 Hz, where the run stops with a division by zero after one good row.
    folder.write("midway.cir", "0,0,0,2,0,1,2,-100,100,100\n\"L1\",1,2,1,\"R2\",2,0,1000,\"E\"\n");
  }

  // `arguments` are shell words; `typed` is standard input.
  ProcessRun run(const std::string& arguments, const std::string& typed = "") const {
    // The single quotes keep a program path with spaces as one shell word. Tests that need
    // something in front of the program, such as a variable, call folder.run on the inner
    // TestFolder instead.
    return folder.run("'" ANALYSER "' " + arguments, typed);
  }

  // The files in the folder besides the two circuits.
  std::vector<std::string> others() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
      const std::string name = entry.path().filename().string();
      if (name != "two.cir" && name != "midway.cir") names.push_back(name);
    }
    // A directory is listed in no particular order; sorting lets the tests compare with a
    // written-out list.
    std::sort(names.begin(), names.end());
    return names;
  }
};

using Names = std::vector<std::string>;

TEST(BatchCommandLine, RunsTheFileAndWritesItsOutputs) {
  Folder folder;
  const ProcessRun table = folder.run("two.cir");
  EXPECT_EQ(table.status, 0);
  EXPECT_TRUE(table.out.starts_with("Input & output nodes are 1 , 2 \n")) << table.out;
  EXPECT_EQ(table.err, "") << "no progress line without a terminal";
  const ProcessRun csv = folder.run("--csv - two.cir");
  EXPECT_EQ(csv.status, 0);
  EXPECT_TRUE(csv.out.starts_with("frequency_hz,gain_db,phase_deg,delay_s\n100,"));
  const ProcessRun files = folder.run("--csv two.csv --plot=two.svg --no-delay two.cir");
  EXPECT_EQ(files.status, 0);
  // Compares just the text before the first DELAY, as the two runs differ in that setting: the
  // rest of the expected string is taken from files.out itself. The word must occur in files.out,
  // or substr throws.
  EXPECT_EQ(files.out, table.out.substr(0, table.out.find("DELAY")) +
                           files.out.substr(files.out.find("DELAY")))
      << "the table still goes to standard output";
  EXPECT_EQ(folder.others(), (Names{"two.csv", "two.svg"}));
  // With --no-delay the CSV header loses its delay_s column, not only the values under it.
  EXPECT_TRUE(contents(folder.path / "two.csv").starts_with("frequency_hz,gain_db,phase_deg\n"));
  EXPECT_TRUE(contents(folder.path / "two.svg").starts_with("<?xml"));
}

TEST(BatchCommandLine, MeasurementsFollowTheTableOrStandAloneBesideACsvFile) {
  Folder folder;
  const ProcessRun table = folder.run("two.cir");
  const ProcessRun measured = folder.run("--measure-gain -1 two.cir");
  EXPECT_EQ(measured.status, 0);
  // An ASSERT, because the next line cuts the table's length off the front and would make no
  // sense, or throw, if the output did not begin with the table.
  ASSERT_TRUE(measured.out.starts_with(table.out));
  const std::string lines = measured.out.substr(table.out.size());
  EXPECT_TRUE(lines.starts_with("peak_gain ")) << lines;
  EXPECT_NE(lines.find("\ngain_frequency "), std::string::npos) << lines;
  // No phase was asked for, so no line for one may appear.
  EXPECT_EQ(lines.find("phase_frequency"), std::string::npos) << lines;
  const ProcessRun alone = folder.run("--measure --measure-gain -1 --csv two.csv two.cir");
  EXPECT_EQ(alone.status, 0);
  // With the rows going to a CSV file the table is dropped and the measurements are all that is
  // printed. Naming --measure as well as --measure-gain changes nothing in them.
  EXPECT_EQ(alone.out, lines);
  EXPECT_EQ(folder.others(), (Names{"two.csv"}));
}

TEST(BatchCommandLine, UsageErrors) {
  struct Case {
    const char* arguments;
    const char* message;
  };
  // Some near neighbours take different paths. A count of 1 gets its own hint while 0 gets the
  // permitted range; 1e999 is no number, but 1e-999 is read as 0 and fails as a step not above 0.
  // The node cases, such as --input 3, can be judged only once two.cir is loaded, and still count
  // as usage errors.
  const Case cases[] = {
      {"--points -3 two.cir", "invalid value '-3' for --points (a whole number from 2 to 1000000)"},
      {"--points 2.5 two.cir",
       "invalid value '2.5' for --points (a whole number from 2 to 1000000)"},
      {"--points 1 two.cir",
       "invalid value '1' for --points (a list needs two points or more; --frequency gives one "
       "row)"},
      {"--points 0 two.cir", "invalid value '0' for --points (a whole number from 2 to 1000000)"},
      {"--increment 0 two.cir", "invalid value '0' for --increment (a step above 0)"},
      {"--increment -5 two.cir", "invalid value '-5' for --increment (a step above 0)"},
      {"--frequency 0 two.cir", "invalid value '0' for --frequency (a frequency above 0)"},
      {"--frequency -1k two.cir", "invalid value '-1k' for --frequency (a frequency above 0)"},
      {"--start 0 two.cir", "invalid value '0' for --start (a frequency above 0)"},
      {"--end -100 two.cir", "invalid value '-100' for --end (a frequency above 0)"},
      {"--start 1kHz two.cir", "invalid value '1kHz' for --start (a number)"},
      {"--start abc two.cir", "invalid value 'abc' for --start (a number)"},
      {"--end 1m two.cir",
       "invalid value '1m' for --end (m is milli to a netlist, mega to most: write meg or e-3)"},
      {"--end 2M two.cir",
       "invalid value '2M' for --end (m is milli to a netlist, mega to most: write meg or e-3)"},
      {"--input 3 two.cir", "invalid value '3' for --input (a node from 0 to 2)"},
      {"--output -1 two.cir", "invalid value '-1' for --output (a node from 0 to 2)"},
      {"--input 1.5 two.cir", "invalid value '1.5' for --input (a node from 0 to 2)"},
      {"--frequency 1000 --start 5 two.cir", "--frequency and --start cannot be given together"},
      {"--points 5 --increment 10 two.cir", "--increment and --points cannot be given together"},
      {"--impedance --input-impedance two.cir",
       "--impedance and --input-impedance cannot be given together"},
      {"--output-impedance --input-impedance two.cir",
       "--input-impedance and --output-impedance cannot be given together"},
      {"--output-impedance --output 1 two.cir",
       "two.cir: --output-impedance needs an output node other than the input"},
      {"--csv - --plot - two.cir", "--csv and --plot cannot both be standard output"},
      {"--measure --csv - two.cir", "--csv and --measure cannot both be standard output"},
      {"--measure-phase 10 --plot - two.cir",
       "--plot and --measure cannot both be standard output"},
      {"--measure --impedance two.cir", "two.cir: --measure reads gain rows, not impedance rows"},
      {"--measure-gain x two.cir", "invalid value 'x' for --measure-gain (a number)"},
      {"--measure-gain 3k two.cir",
       "invalid value '3k' for --measure-gain (a plain number of dB, without a scale factor)"},
      {"--measure-phase 1m two.cir",
       "invalid value '1m' for --measure-phase (a plain number of degrees, without a scale "
       "factor)"},
      {"--measure-phase 45deg two.cir", "invalid value '45deg' for --measure-phase (a number)"},
      {"--measure-gain -inf two.cir", "invalid value '-inf' for --measure-gain (a number)"},
      {"--frequency nan two.cir", "invalid value 'nan' for --frequency (a number)"},
      {"--start inf two.cir", "invalid value 'inf' for --start (a number)"},
      {"--end 1e999 two.cir", "invalid value '1e999' for --end (a number)"},
      {"--increment 1e-999 two.cir", "invalid value '1e-999' for --increment (a step above 0)"},
      {"--output nan two.cir", "invalid value 'nan' for --output (a number)"},
      {"--csv x --plot ./x two.cir", "--csv and --plot name the same file 'x'"},
      {"--csv= two.cir", "--csv needs a file name"},
      {"--save x.cir two.cir", "--save is for the dialogue: give no FILE with it"},
      {"--delay", "--delay needs a FILE"},
      {"--save -", "--save needs a file, not standard output"},
      {"two.cir midway.cir", "unexpected argument 'midway.cir'"},
      {"two.cir --csv", "option '--csv' requires an argument"},
  };
  // One folder serves all the cases, so a file left by any of them shows up in the checks at the
  // end of its round.
  Folder folder;
  // Kept to show that no refused command line has touched the circuit it named.
  const std::string input = contents(folder.path / "two.cir");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProcessRun r = folder.run(c.arguments);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The whole of standard error is compared, so a second message or a missing hint fails as
    // well.
    EXPECT_EQ(r.err, std::string("circuit-analyser: ") + c.message +
                         "\nTry 'circuit-analyser --help' for more information.\n");
    EXPECT_EQ(folder.others(), Names{});
    EXPECT_EQ(contents(folder.path / "two.cir"), input);
  }
}

// Frequencies with scale factors give the rows of the same plain numbers.
TEST(BatchCommandLine, ScaleFactorsOnFrequencies) {
  Folder folder;
  // Covers suffixes in either case and a suffix after an exponent: 1e-3meg is 0.001 times 1000000,
  // that is 1000.
  const struct {
    const char* scaled;
    const char* plain;
  } cases[] = {
      {"--start 1k --end 2.5MEG --points 4", "--start 1000 --end 2500000 --points 4"},
      {"--start 100 --end 1.1k --increment 0.5K", "--start 100 --end 1100 --increment 500"},
      {"--frequency 1.5k", "--frequency 1500"},
      {"--start 1e-3meg --end 2E3", "--start 1000 --end 2000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scaled);
    const ProcessRun scaled = folder.run(std::string(c.scaled) + " two.cir");
    // Checked before the outputs are compared, since two runs that both failed could print the
    // same nothing.
    EXPECT_EQ(scaled.status, 0) << scaled.err;
    EXPECT_EQ(scaled.out, folder.run(std::string(c.plain) + " two.cir").out);
  }
}

// A datafile read from standard input, a FIFO or a process substitution
// runs as the file does, and messages name what was given.
TEST(BatchCommandLine, DatafileFromStandardInputAFifoOrASubstitution) {
  Folder folder;
  const ProcessRun file = folder.run("two.cir");
  ASSERT_EQ(file.status, 0);
  const std::string two = contents(folder.path / "two.cir");
  const ProcessRun piped = folder.run("-", two);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, file.out);
  ASSERT_EQ(shell("mkfifo '" + folder.folder.file("pipe.cir") + "'"), 0);
  // The writer runs in the background because opening a FIFO blocks until the other end is opened
  // too; in the foreground, cat would wait for a reader that never starts.
  const ProcessRun fifo = folder.folder.run("(cat two.cir >pipe.cir &) && '" ANALYSER "' pipe.cir");
  EXPECT_EQ(fifo.status, 0) << fifo.err;
  EXPECT_EQ(fifo.out, file.out);
  // Process substitution belongs to bash and not to every sh, so the command is passed to bash
  // explicitly.
  const ProcessRun substituted = folder.folder.run("bash -c \"'" ANALYSER "' <(cat two.cir)\"");
  EXPECT_EQ(substituted.status, 0) << substituted.err;
  EXPECT_EQ(substituted.out, file.out);
  // The message gives the dash as the file name and 2 as the line. It also shows that scale
  // factors are for the frequency options: in a datafile 1k is refused.
  const ProcessRun bad = folder.run("-", "0,0,0,2,0,1,2,100,200,100\n\"R1\",1,2,1k\n\"E\"\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "circuit-analyser: -:2: '1k' is not a number (write 1000 or 1E3)\n");
}

// A datafile or netlist above the limit is refused, not read until memory
// runs out; a thread count far above the cores runs as one thread does.
TEST(BatchCommandLine, InputsAndThreadsBeyondTheResources) {
  Folder folder;
  const std::string big = folder.folder.file("big.cir");
  { std::ofstream(big) << "0,0,0,2,0,1,2,100,200,100\n"; }
  // Grows the file to 67108865 bytes, one more than 64 times 1048576, the smallest size that is
  // too large. The braces above close the stream first, so its text is on disk before the size
  // changes.
  fs::resize_file(big, (std::uintmax_t(64) << 20) + 1);
  // Both readers, for datafiles and for netlists, have to keep the same limit.
  for (const char* options : {"", "--spice "}) {
    const ProcessRun r = folder.run(std::string(options) + "big.cir");
    EXPECT_EQ(r.status, 1) << options;
    EXPECT_EQ(r.err, "circuit-analyser: big.cir: File too large (the limit is 64 MB)\n") << options;
  }
  // This device never reaches an end, so the limit has to stop the reading itself.
  const ProcessRun zero = folder.run("--spice /dev/zero");
  EXPECT_EQ(zero.status, 1);
  EXPECT_EQ(zero.err, "circuit-analyser: /dev/zero: File too large (the limit is 64 MB)\n");
  const ProcessRun one = folder.run("--points 400 two.cir");
  const ProcessRun many =
      folder.folder.run("CIRCUIT_ANALYSER_THREADS=100000 '" ANALYSER "' --points 400 two.cir");
  EXPECT_EQ(many.status, 0) << many.err;
  // The rows must come out the same, and in the same order, however many threads were asked for.
  EXPECT_EQ(many.out, one.out);
  EXPECT_EQ(many.err, "");
}

// Under a memory limit, a thousand-node ladder asked for a thousand threads
// runs on those the system grants, or ends with one line: never an abort.
TEST(BatchCommandLine, MemoryThatRunsOutEndsInOneLine) {
  if (built_with_sanitizers) GTEST_SKIP() << "a sanitizer's shadow memory cannot run under a limit";
  Folder folder;
  // The header asks for 1000 nodes, input 1, output 1000, and three logarithmic points from 100 to
  // 1000 Hz, the -3 being minus the count.
  std::string ladder = "0,1,0,1000,0,1,1000,100,1000,-3\n";
  for (int i = 1; i < 1000; ++i) {
    const std::string n = std::to_string(i), next = std::to_string(i + 1);
    // Each turn adds a resistor to the next node and a capacitor from there to node 0: the first
    // gives R1 from 1 to 2 and C1 from 2 to 0. The 999 sections end at node 1000.
    ladder += "\"R" + n + "\"," + n + "," + next + ",10,\"C" + n + "\"," + next + ",0,0.001\n";
  }
  folder.folder.write("ladder.cir", ladder + "\"E\"\n");
  // The run without a limit supplies the table that a limited run has to match if it succeeds.
  const ProcessRun free = folder.run("ladder.cir");
  ASSERT_EQ(free.status, 0) << free.err;
  for (const char* kilobytes : {"30000", "60000"}) {
    SCOPED_TRACE(kilobytes);
    const ProcessRun limited =
        folder.folder.run(std::string("ulimit -v ") + kilobytes +
                          " && CIRCUIT_ANALYSER_THREADS=1024 '" ANALYSER "' ladder.cir");
    // Whether the memory suffices depends on the system, so both endings are accepted, but each is
    // held to its exact form: the full table and no message, or status 1 and a single line.
    if (limited.status == 0) {
      EXPECT_EQ(limited.out, free.out);
      EXPECT_EQ(limited.err, "");
    } else {
      EXPECT_EQ(limited.status, 1);
      EXPECT_EQ(limited.err, "circuit-analyser: out of memory\n");
    }
  }
}

TEST(BatchCommandLine, FailedRunsLeaveNoOutputFileAndKeepAGoodOne) {
  Folder folder;
  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // the first run.
  std::ofstream(folder.path / "good.csv") << "good";
  struct Case {
    const char* arguments;
    const char* message;
    bool table;  // the rows done so far reach standard output
  };
  // The failures come at different stages: in the second row with the table begun, on opening the
  // circuit, on checking the output paths, and in the second row with CSV in place of the table.
  const Case cases[] = {
      {"--csv good.csv --plot new.svg midway.cir", "midway.cir: Division by zero", true},
      {"--csv good.csv no-such.cir", "no-such.cir: File not found", false},
      {"--csv no-such-folder/x.csv --plot new.svg two.cir",
       "no-such-folder/x.csv: No such file or directory", false},
      {"--csv - midway.cir", "midway.cir: Division by zero", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProcessRun r = folder.run(c.arguments);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("circuit-analyser: ") + c.message + "\n");
    // Checks both ways: where the flag is false, the table's heading must be absent.
    EXPECT_EQ(r.out.starts_with("Input & output nodes are"), c.table) << r.out;
    // new.svg must not appear, not even from the run that finished a row, and good.csv must keep
    // its old text although two of the cases name it as their output.
    EXPECT_EQ(folder.others(), Names{"good.csv"});
    EXPECT_EQ(contents(folder.path / "good.csv"), "good");
  }
}

TEST(BatchCommandLine, APrinterFaultNamesThePrinterFile) {
  Folder folder;
  fs::create_directory(folder.path / "LPT1.PRN");  // a printer file that cannot be opened
  // This netlist has no .ac card and names no output node, so its case below has to give the range
  // and --output.
  folder.folder.write("two-net.cir", "two\nV1 1 0 AC 1\nL1 1 2 1.59155\nR2 2 0 10k\n.end\n");
  const struct {
    const char* printer;  // LPT1, or empty for the default LPT1.PRN
    const char* arguments;
  } cases[] = {
      {"", "--print two.cir"},
      {"", "--print --spice --output 2 --start 100 --end 1000 --points 3 two-net.cir"},
      {"no-such-folder/printer", "--print two.cir"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    // An empty LPT1 counts as unset, so the message is then expected to name LPT1.PRN, the
    // directory made above.
    const std::string printer = *c.printer != 0 ? c.printer : "LPT1.PRN";
    const ProcessRun r =
        folder.folder.run("LPT1='" + std::string(c.printer) + "' '" ANALYSER "' " + c.arguments);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "circuit-analyser: " + printer + ": Device fault\n");
  }
}

TEST(BatchCommandLine, StandardOutputThatCannotBeWrittenFails) {
  // Each write to /dev/full fails as on a full disk, so a run whose table is lost must not report
  // success.
  EXPECT_EQ(shell("'" ANALYSER "' '" EXAMPLES_DIR "/two.cir' >/dev/full 2>/dev/null"), 1);
}

TEST(BatchCommandLine, SaveLeavesTheDialogueAsItIsAndTheFileRunsInBatch) {
  Folder folder;
  // The circuit is ended by E; after it come the nodes 1,2 and the range 100,2350,-6, which is six
  // logarithmic points from 100 to 2350 Hz.
  const std::string typed =
      "N\nN\nY\nN\n2\n0\nL1\n1,2,1.59155\nR2\n2,0,10000\nE\n1,2\n100,2350,-6\nN\nN\n";
  const ProcessRun plain = folder.run("", typed);
  const ProcessRun saving = folder.run("--save typed.cir", typed);
  EXPECT_EQ(saving.status, 0);
  // Saving must add no question or notice to the dialogue, so the two transcripts have to be
  // identical.
  EXPECT_EQ(saving.out, plain.out);
  EXPECT_EQ(saving.err, "");
  // The same circuit as two.cir, typed: the same table in batch.
  EXPECT_EQ(folder.run("typed.cir").out, folder.run("two.cir").out);
  // The same typing is supplied again, so the empty output shows that the run stopped at the path
  // and not for want of input.
  const ProcessRun unwritable = folder.run("--save no-such-folder/typed.cir", typed);
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.out, "") << "checked before the first question";
  EXPECT_EQ(unwritable.err,
            "circuit-analyser: no-such-folder/typed.cir: No such file or directory\n");
}

}  // namespace
