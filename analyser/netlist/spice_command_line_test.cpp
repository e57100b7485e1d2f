// circuit-analyser --spice started as a user starts it: a netlist is one
// more source of the batch run, with node names for nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <numbers>
#include <string>

#include "testing/test_process.h"

namespace {

namespace fs = std::filesystem;

// A folder with the example netlists and a bad one; the program runs in it.
struct NetlistFolder {
  // Declared before path, which is initialised from it; members are initialised in order of
  // declaration.
  TestFolder folder{"analyser-spice"};
  fs::path path = folder.path;

  NetlistFolder() {
    // The tests work on a copy because they write outputs beside the netlists and even name
    // included files as outputs, which must not touch the examples themselves.
    fs::copy(EXAMPLES_DIR "/netlists", path);
    folder.write("bad.cir", "bad\nV1 in 0 AC 1\nR1 in out 1k\nQ1 out in 0 npn\n");
    // Has a .print card but no .ac card, so the output is known and the frequencies must come from
    // the command line.
    folder.write("no-ac.cir",
                 "no .ac\nV1 in 0 AC 1\nR1 in out 1k\nR2 out 0 1k\n.print ac v(out)\n");
  }

  ProcessRun run(const std::string& arguments) const {
    // The single quotes keep the program's path one word if it holds spaces; the arguments are
    // left unquoted so that they split into words.
    return folder.run("'" ANALYSER "' " + arguments);
  }
};

// Counts newline characters, so a last line without one is not counted.
std::size_t lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

TEST(SpiceCommandLine, TableCsvAndPlotOfEveryExample) {
  NetlistFolder folder;
  for (const char* name :
       {"rc-ladder.cir", "lc-ladder.cir", "twin-t.cir", "g-amplifier.cir", "sallen-key.cir",
        "e-buffer.cir", "line-stub.cir", "supplies.cir", "suffixes.cir"}) {
    SCOPED_TRACE(name);
    const ProcessRun table = folder.run(std::string("--spice ") + name);
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_TRUE(table.out.starts_with("Input & output nodes are")) << table.out;
    // Every netlist writes to the same two names, so from the second one on the run has to replace
    // outputs that already exist.
    const ProcessRun files =
        folder.run(std::string("--spice --csv out.csv --plot out.svg ") + name);
    EXPECT_EQ(files.status, 0) << files.err;
    const std::string csv = contents(folder.path / "out.csv");
    EXPECT_TRUE(csv.starts_with("frequency_hz,gain_db,phase_deg,delay_s\n")) << csv;
    // One CSV row for each row of the table, which has four lines above them.
    EXPECT_EQ(lines(csv) - 1, lines(table.out) - 4);
    EXPECT_TRUE(contents(folder.path / "out.svg").starts_with("<?xml"));
  }
}

TEST(SpiceCommandLine, TheCardsPointsAndTheOptionsThatOverrideThem) {
  // Four decades of 10 steps make 40 steps and 41 points. The table's header shows the count as a
  // negative increment, -41, which marks a logarithmic range.
  NetlistFolder folder;
  // .ac dec 10 10 100k: 41 points, shown as the equivalent log range.
  const ProcessRun card = folder.run("--spice --no-delay rc-ladder.cir");
  EXPECT_TRUE(
      card.out.starts_with("Input & output nodes are 1 , 4 \n"
                           "Start, end, increment 10 , 100000 ,-41 \n"))
      << card.out;
  EXPECT_EQ(lines(card.out), 4u + 41u);
  // The options replace both the card's range and the printed node. Three points from 100 to 1000
  // are spaced by the square root of 10, hence the middle row at 316 Hz. --no-delay leaves the
  // DELAY column empty under its heading.
  const ProcessRun range =
      folder.run("--spice --no-delay --output b --start 100 --end 1000 --points 3 rc-ladder.cir");
  EXPECT_EQ(range.out,
            "Input & output nodes are 1 , 3 \n"
            "Start, end, increment 100 , 1000 ,-3 \n"
            "\n"
            "   FREQ     DB   PHASE   DELAY\n"
            " 1.00E+02  -1.7  -14.2\n"
            " 3.16E+02  -3.5  -38.8\n"
            " 1.00E+03  -9.6  -71.0\n");
  // The nodes are given in reverse of the netlist's own input and output. A single frequency makes
  // one row under the four heading lines, and needs no .ac card.
  const ProcessRun one = folder.run("--spice --frequency 1000 --input out --output in no-ac.cir");
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(lines(one.out), 5u);
  // A range without a step on a netlist without .ac: 50 points a decade.
  const ProcessRun decades = folder.run("--spice --no-delay --start 10 --end 1k no-ac.cir");
  EXPECT_EQ(decades.status, 0) << decades.err;
  // 10 Hz to 1 kHz is two decades, so 2*50 + 1 = 101 points; the 1k shows that option values take
  // suffixes too.
  EXPECT_TRUE(
      decades.out.starts_with("Input & output nodes are 1 , 2 \n"
                              "Start, end, increment 10 , 1000 ,-101 \n"))
      << decades.out;
  EXPECT_EQ(lines(decades.out), 4u + 101u);
  // From standard input, named "-" in messages.
  const ProcessRun piped = folder.folder.run("'" ANALYSER "' --spice --no-delay -",
                                             contents(folder.path / "rc-ladder.cir"));
  EXPECT_EQ(piped.out, card.out);
  const ProcessRun bad =
      folder.folder.run("'" ANALYSER "' --spice -", contents(folder.path / "bad.cir"));
  EXPECT_EQ(bad.status, 1);
  // The whole of standard error is compared, so an extra line would fail as well; "-" stands where
  // the file name would.
  EXPECT_EQ(bad.err,
            "circuit-analyser: -:4: unsupported semiconductor device Q1 (it has no linear model "
            "here: give its small-signal equivalent)\n");
}

// An island beside a divider is left out, named by its nodes' names.
TEST(SpiceCommandLine, AFloatingPartIsLeftOutAndNamed) {
  NetlistFolder folder;
  // R3 and C1 join x, y and z only to each other. The divider of two equal resistors halves the
  // input, which is -6.0206 dB at both points of the sweep.
  folder.folder.write("island.cir",
                      "island\nV1 in 0 AC 1\nR1 in out 1k\nR2 out 0 1k\nR3 x y 1k\nC1 y z 1u\n"
                      ".ac dec 1 100 1k\n.print ac v(out)\n.end\n");
  const ProcessRun r = folder.run("--spice --csv - island.cir");
  // Leaving the island out is a warning and not a failure: the status stays 0, and the notice goes
  // to standard error so that the CSV on standard output stays clean to parse.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "frequency_hz,gain_db,phase_deg,delay_s\n100,-6.0206,0,\n1000,-6.0206,0,\n");
  EXPECT_EQ(r.err,
            "circuit-analyser: island.cir: nodes x, y and z are joined to neither ground nor the "
            "input: left out\n");
}

TEST(SpiceCommandLine, NodeTable) {
  NetlistFolder folder;
  const ProcessRun nodes = folder.run("--spice --nodes supplies.cir");
  EXPECT_EQ(nodes.status, 0);
  // Names and numbers are not one to one: vcc and vee share 0 with ground, and c and out are both
  // 3. Anything that maps a number back to a name has to allow for several names.
  EXPECT_EQ(nodes.out, "in 1\n0 0\nvcc 0\nvee 0\nb 2\nc 3\ne 4\nout 3\n");
  EXPECT_EQ(nodes.err, "");
}

TEST(SpiceCommandLine, SubcircuitNodesIncludesCurrentInputsAndControlBlocks) {
  NetlistFolder folder;
  const ProcessRun nodes = folder.run("--spice --nodes nested-subcircuits.cir");
  EXPECT_EQ(nodes.status, 0) << nodes.err;
  // Nodes inside a subcircuit carry the name of its instance, so X1.n1 and X2.n1 are separate
  // nodes with numbers of their own.
  EXPECT_EQ(nodes.out,
            "in 1\n0 0\nvref 2\nX1.n1 3\nX1.n2 4\nX1.n3 5\nmid 6\nX2.n1 7\nX2.n2 8\n"
            "X2.n3 9\nout 10\n");
  // The case of the names differs from the table on purpose: x1.N1 has to find X1.n1, node 3, as
  // X2.n3 finds node 9.
  const ProcessRun inside =
      folder.run("--spice --no-delay --input x1.N1 --output X2.n3 nested-subcircuits.cir");
  EXPECT_EQ(inside.status, 0) << inside.err;
  EXPECT_TRUE(inside.out.starts_with("Input & output nodes are 3 , 9 \n")) << inside.out;
  // Found from the netlist's own folder, wherever the program runs.
  const ProcessRun library =
      folder.folder.run("'" ANALYSER "' --spice --csv - " + (folder.path / "library.cir").string());
  // The netlist is named by its full path here, and the files it includes must still be found.
  EXPECT_EQ(library.status, 0) << library.err;
  EXPECT_TRUE(library.out.starts_with("frequency_hz,gain_db,phase_deg,delay_s\n"));
  const ProcessRun current = folder.run("--spice --csv - current-input.cir");
  EXPECT_EQ(current.status, 0) << current.err;
  // With a current source as input the ratio is volts per ampere, so the second column is headed
  // transimpedance_db instead of gain_db.
  EXPECT_TRUE(current.out.starts_with("frequency_hz,transimpedance_db,phase_deg,delay_s\n"))
      << current.out;
  const ProcessRun control = folder.run("--spice --csv out.csv control-block.cir");
  EXPECT_EQ(control.status, 0) << control.err;
  // Ignored commands are listed on standard error while the run still succeeds, and the block's
  // own sweep gives the 101 rows checked next, after one heading line.
  EXPECT_EQ(control.err,
            "circuit-analyser: control-block.cir: .control commands ignored: set, let, meas\n");
  EXPECT_EQ(lines(contents(folder.path / "out.csv")), 1u + 101u);
  // The nominal circuit of a control block that alters it: listed, not run.
  const ProcessRun monte_carlo =
      folder.run("--spice --output out --csv out.csv manual-monte-carlo.cir");
  EXPECT_EQ(monte_carlo.status, 0) << monte_carlo.err;
  EXPECT_EQ(monte_carlo.err,
            "circuit-analyser: manual-monte-carlo.cir: .control commands ignored: let, set, "
            "define, dowhile, alter, setplot, end\n");
}

// The gain of the first CSV row.
double first_gain(const std::string& csv) {
  // Skips the heading line, then takes the text between the first two commas of the next:
  // 100,-6.0206,0, gives -6.0206. Output without a data row makes std::stod throw, so callers
  // assert the status first.
  const std::size_t row = csv.find('\n') + 1;
  const std::size_t gain = csv.find(',', row) + 1;
  return std::stod(csv.substr(gain, csv.find(',', gain) - gain));
}

// The micro-ohm links beside 110 kilohm divide 1 V in two, -6.02 dB at 10 Hz
// (a closed form): a netlist gets that in 64 bits unless 32 are asked for.
TEST(SpiceCommandLine, NetlistsIn64BitsUnlessAsked) {
  NetlistFolder folder;
  const ProcessRun wide = folder.run("--spice --no-delay --csv - micro-ohms.cir");
  ASSERT_EQ(wide.status, 0) << wide.err;
  EXPECT_NEAR(first_gain(wide.out), 20 * std::log10(0.5), 0.001);
  // Asking for 64 bits must give the same text as asking for nothing, which pins the default
  // itself and not only its accuracy.
  EXPECT_EQ(folder.run("--spice --no-delay --precision 64 --csv - micro-ohms.cir").out, wide.out);
  const ProcessRun narrow = folder.run("--spice --no-delay --precision 32 --csv - micro-ohms.cir");
  ASSERT_EQ(narrow.status, 0) << narrow.err;
  // The 32-bit answer has to be wrong by more than 1 dB; otherwise this netlist could not tell the
  // two precisions apart, and the checks above would prove nothing about the default.
  EXPECT_GT(std::fabs(first_gain(narrow.out) - 20 * std::log10(0.5)), 1);
  // The input impedance at 10 Hz: 110 kilohm, then 110 kilohm beside 1 nF
  // (the links add 30 micro-ohm); its resistance is the first gain column.
  const std::complex<double> shunt =
      1.0 / (1 / 110e3 + std::complex<double>(0, 2 * std::numbers::pi * 10 * 1e-9));
  const ProcessRun impedance = folder.run("--spice --input-impedance --csv - micro-ohms.cir");
  ASSERT_EQ(impedance.status, 0) << impedance.err;
  // At 10 Hz the capacitor lowers the resistance of the parallel pair by about 5 ohm, to 109994.7,
  // so the sum is near 219994.7. The 0.5 ohm margin is narrow enough to notice if the capacitor
  // were ignored.
  EXPECT_NEAR(first_gain(impedance.out), 110e3 + shunt.real(), 0.5);
}

TEST(SpiceCommandLine, Refusals) {
  struct Case {
    const char* arguments;
    int status;
    const char* message;
  };
  // Status 1 is for a netlist that cannot be read or run, status 2 for a command line that does
  // not fit. The same no-ac.cir gives 1 without options but 2 with --points, as the options then
  // ask for a range they do not complete.
  const Case cases[] = {
      {"--spice --csv out.csv bad.cir", 1,
       "bad.cir:4: unsupported semiconductor device Q1 (it has no linear model here: give its "
       "small-signal equivalent)"},
      {"--spice --nodes bad.cir", 1,
       "bad.cir:4: unsupported semiconductor device Q1 (it has no linear model here: give its "
       "small-signal equivalent)"},
      {"--spice missing.cir", 1, "missing.cir: No such file or directory"},
      {"--spice no-ac.cir", 1, "no-ac.cir: no .ac card: give one or a range on the command line"},
      {"--spice --points 5 no-ac.cir", 2,
       "no-ac.cir has no .ac card: give --start and --end, or --frequency"},
      {"--spice --output nowhere rc-ladder.cir", 2,
       "invalid value 'nowhere' for --output (no node of that name in rc-ladder.cir)"},
      {"--spice --input 0 rc-ladder.cir", 2, "invalid value '0' for --input (a node of ground)"},
      {"--nodes rc-ladder.cir", 2, "--nodes needs --spice"},
      {"--spice --nodes --csv out.csv rc-ladder.cir", 2,
       "--csv cannot be given with --nodes, which lists the nodes and stops"},
      {"--spice --nodes --measure rc-ladder.cir", 2,
       "--measure cannot be given with --nodes, which lists the nodes and stops"},
      {"--spice", 2, "--spice needs a FILE"},
      {"--spice --precision 16 rc-ladder.cir", 2, "invalid value '16' for --precision (32 or 64)"},
  };
  NetlistFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProcessRun r = folder.run(c.arguments);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    // Only status 2 is followed by the pointer to --help.
    const std::string hint =
        c.status == 2 ? "Try 'circuit-analyser --help' for more information.\n" : "";
    EXPECT_EQ(r.err, std::string("circuit-analyser: ") + c.message + "\n" + hint);
    // The folder is shared by all cases, so an out.csv left by one would also fail those after it.
    // Refusals must therefore come before the output file is opened.
    EXPECT_FALSE(fs::exists(folder.path / "out.csv"));
  }
}

// The files a netlist includes are inputs as much as the netlist itself.
TEST(SpiceCommandLine, AnOutputNeverReplacesAFileTheNetlistIncludes) {
  NetlistFolder folder;
  for (const char* option : {"--csv", "--plot"}) {
    // One name is plain and the other starts with ./, and the message has to repeat each as it was
    // typed.
    for (const char* included : {"opamp.inc", "./values.lib"}) {
      const std::string before = contents(folder.path / included);
      const ProcessRun r =
          folder.run("--spice " + std::string(option) + " " + included + " library.cir");
      SCOPED_TRACE(std::string(option) + " " + included);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "circuit-analyser: " + std::string(included) +
                           ": is a file the netlist includes\n");
      // The status alone would not show a file emptied before the refusal, so the contents are
      // compared with those read before the run.
      EXPECT_EQ(contents(folder.path / included), before);
    }
  }
}

}  // namespace
