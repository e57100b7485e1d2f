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
  fs::path path = folder.path;
  Folder() {
    fs::copy_file(EXAMPLES_DIR "/two.cir", path / "two.cir");
    folder.write("midway.cir", "0,0,0,2,0,1,2,-100,100,100\n\"L1\",1,2,1,\"R2\",2,0,1000,\"E\"\n");
  }

  // `arguments` are shell words; `typed` is standard input.
  ProcessRun run(const std::string& arguments, const std::string& typed = "") const {
    return folder.run("'" ANALYSER "' " + arguments, typed);
  }

  // The files in the folder besides the two circuits.
  std::vector<std::string> others() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
      const std::string name = entry.path().filename().string();
      if (name != "two.cir" && name != "midway.cir") names.push_back(name);
    }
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
  EXPECT_EQ(files.out, table.out.substr(0, table.out.find("DELAY")) +
                           files.out.substr(files.out.find("DELAY")))
      << "the table still goes to standard output";
  EXPECT_EQ(folder.others(), (Names{"two.csv", "two.svg"}));
  EXPECT_TRUE(contents(folder.path / "two.csv").starts_with("frequency_hz,gain_db,phase_deg\n"));
  EXPECT_TRUE(contents(folder.path / "two.svg").starts_with("<?xml"));
}

TEST(BatchCommandLine, UsageErrors) {
  struct Case {
    const char* arguments;
    const char* message;
  };
  const Case cases[] = {
      {"--points -3 two.cir", "invalid value '-3' for --points (a whole number from 1 to 1000000)"},
      {"--points 2.5 two.cir",
       "invalid value '2.5' for --points (a whole number from 1 to 1000000)"},
      {"--increment 0 two.cir", "invalid value '0' for --increment (a step above 0)"},
      {"--start 1k two.cir", "invalid value '1k' for --start (a number)"},
      {"--input 3 two.cir", "invalid value '3' for --input (a node from 0 to 2)"},
      {"--output -1 two.cir", "invalid value '-1' for --output (a node from 0 to 2)"},
      {"--frequency 1000 --start 5 two.cir", "--frequency and --start cannot be given together"},
      {"--points 5 --increment 10 two.cir", "--increment and --points cannot be given together"},
      {"--impedance --input-impedance two.cir",
       "--impedance and --input-impedance cannot be given together"},
      {"--output-impedance --input-impedance two.cir",
       "--input-impedance and --output-impedance cannot be given together"},
      {"--output-impedance --output 1 two.cir",
       "two.cir: --output-impedance needs an output node other than the input"},
      {"--csv - --plot - two.cir", "--csv and --plot cannot both be standard output"},
      {"--csv x --plot ./x two.cir", "--csv and --plot name the same file 'x'"},
      {"--csv two.cir two.cir", "--csv 'two.cir' names the input file"},
      {"--plot ./two.cir two.cir", "--plot './two.cir' names the input file"},
      {"--csv= two.cir", "--csv needs a file name"},
      {"--save x.cir two.cir", "--save is for the dialogue: give no FILE with it"},
      {"--delay", "--delay needs a FILE"},
      {"--save -", "--save needs a file, not standard output"},
      {"two.cir midway.cir", "unexpected argument 'midway.cir'"},
      {"two.cir --csv", "option '--csv' requires an argument"},
  };
  Folder folder;
  const std::string input = contents(folder.path / "two.cir");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProcessRun r = folder.run(c.arguments);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("circuit-analyser: ") + c.message +
                         "\nTry 'circuit-analyser --help' for more information.\n");
    EXPECT_EQ(folder.others(), Names{});
    EXPECT_EQ(contents(folder.path / "two.cir"), input);
  }
}

TEST(BatchCommandLine, FailedRunsLeaveNoOutputFileAndKeepAGoodOne) {
  Folder folder;
  std::ofstream(folder.path / "good.csv") << "good";
  struct Case {
    const char* arguments;
    const char* message;
    bool table;  // the rows done so far reach standard output
  };
  const Case cases[] = {
      {"--csv good.csv --plot new.svg midway.cir", "midway.cir: Division by zero", true},
      {"--csv good.csv no-such.cir", "no-such.cir: File not found", false},
      {"--csv no-such-folder/x.csv --plot new.svg two.cir",
       "cannot write 'no-such-folder/x.csv': No such file or directory", true},
      {"--csv - midway.cir", "midway.cir: Division by zero", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProcessRun r = folder.run(c.arguments);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("circuit-analyser: ") + c.message + "\n");
    EXPECT_EQ(r.out.starts_with("Input & output nodes are"), c.table) << r.out;
    EXPECT_EQ(folder.others(), Names{"good.csv"});
    EXPECT_EQ(contents(folder.path / "good.csv"), "good");
  }
}

TEST(BatchCommandLine, StandardOutputThatCannotBeWrittenFails) {
  EXPECT_EQ(shell("'" ANALYSER "' '" EXAMPLES_DIR "/two.cir' >/dev/full 2>/dev/null"), 1);
}

TEST(BatchCommandLine, SaveLeavesTheDialogueAsItIsAndTheFileRunsInBatch) {
  Folder folder;
  const std::string typed =
      "N\nN\nY\nN\n2\n0\nL1\n1,2,1.59155\nR2\n2,0,10000\nE\n1,2\n100,2350,-6\nN\nN\n";
  const ProcessRun plain = folder.run("", typed);
  const ProcessRun saving = folder.run("--save typed.cir", typed);
  EXPECT_EQ(saving.status, 0);
  EXPECT_EQ(saving.out, plain.out);
  EXPECT_EQ(saving.err, "");
  // The same circuit as two.cir, typed: the same table in batch.
  EXPECT_EQ(folder.run("typed.cir").out, folder.run("two.cir").out);
  const ProcessRun unwritable = folder.run("--save no-such-folder/typed.cir", typed);
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.out, plain.out);
  EXPECT_EQ(unwritable.err,
            "circuit-analyser: cannot write 'no-such-folder/typed.cir': No such file or "
            "directory\n");
}

}  // namespace
