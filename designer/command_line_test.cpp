/*
 * Tests the designer's command line from option text to finished output with GoogleTest. Argument
 * strings are split at blanks, parsed against designer_program and turned by batch_request and
 * batch_outputs into what run_batch takes; the tests then look at the request, the usage error, or
 * the report and files of a run. Tests that write files put them in a TestFolder and count its
 * entries, so a stray file is noticed. Many error cases extend the complete line in `good`, whose
 * values must therefore stay acceptable.
 */
#include "designer/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "plot/test_xml.h"
#include "testing/test_process.h"

namespace {

// Splits at white space and knows no quotes, so no argument can hold a blank; a test folder path
// with one would break into two arguments.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

CommandLine parsed(const std::string& arguments) {
  const std::vector<std::string> list = words(arguments);
  return parse_command_line(designer_program, list);
}

// Order 2 gives two sections, here sharing one C1. Cases below append a second --order or --gbw to
// this text and expect the later value to be the one reported.
const std::string good =
    "--order 2 --centre 1000 --bandwidth 100 --gbw 1 --total-gain 10 --c1 10000";

// Returns the message of the first UsageError, or an empty string when the line is accepted.
// Parsing stands inside the try so that its errors count too, and the request is checked before
// the outputs. run_batch is not called.
std::string usage_error(const std::string& arguments) {
  try {
    const CommandLine line = parsed(arguments);
    batch_request(line);
    batch_outputs(line);
  } catch (const UsageError& error) {
    return error.what();
  }
  return "";
}

TEST(DesignerCommandLine, OptionsMakeTheRequest) {
  const BatchRequest r =
      batch_request(parsed("--family chebyshev --ripple 0.5 --bandwidth-type 3db --order 3 "
                           "--centre 5000 --bandwidth 1000 --correct-centre --gbw 3 "
                           "--stage-gain 1,2,3 --c1 1000 --series e24"));
  EXPECT_EQ(r.family, chebyshev_3db_bw);
  EXPECT_EQ(r.ripple_db, 0.5F);
  EXPECT_EQ(r.order, 3);
  EXPECT_EQ(r.centre, 5000);
  EXPECT_EQ(r.bandwidth, 1000);
  EXPECT_TRUE(r.correct_centre);
  EXPECT_EQ(r.gbw_mhz, 3);
  // Stage gains are mode 2 and a total gain is mode 1, the same numbers as in the dialogue's gain
  // question.
  EXPECT_EQ(r.gain_mode, 2);
  EXPECT_EQ(r.stage_gains, (std::vector<Real>{1, 2, 3}));
  // One C1 stays one value here although order 3 has three sections.
  EXPECT_EQ(r.c1, (std::vector<Real>{1000}));
  EXPECT_EQ(r.series, Series::e24);
  EXPECT_FALSE(r.series_per_part);
  EXPECT_FALSE(r.capacitor_series);
  // Series names are accepted in either case: e24 above, E96 and e12 here.
  const BatchRequest parts = batch_request(
      parsed("--order 2 --centre 1000 --bandwidth 100 --gbw 1 --total-gain 1 --c1 1000 "
             "--series E96 --series-per-part --capacitor-series e12"));
  EXPECT_TRUE(parts.series_per_part);
  // Without --order the request carries order 0, which leaves the order to the stopband points.
  // Repeated --stopband options add up as typed, so 1.5k,40 comes first as 1500 Hz although 700 Hz
  // is lower.
  const BatchRequest stopband =
      batch_request(parsed("--centre 1000 --bandwidth 100 --gbw 1 --total-gain 1 --c1 1000 "
                           "--stopband 1.5k,40 --stopband 700,30.5"));
  EXPECT_EQ(stopband.order, 0);
  EXPECT_EQ(stopband.stopband, (std::vector<std::array<Real, 2>>{{1500, 40}, {700, 30.5F}}));
  EXPECT_EQ(parts.capacitor_series, Series::e12);

  // Order 3 needs (3 + 1) / 2 = 2 --pole options, the same count as the dialogue's pole_count,
  // while --c1 gives one value for each of the three sections.
  const BatchRequest poles =
      batch_request(parsed("--family poles --order 3 --pole 0.6,0 --pole 0.3,0.95 --centre 1000 "
                           "--bandwidth 200 --gbw 1 --total-gain 2 --c1 1000,2200,4700"));
  EXPECT_EQ(poles.family, typed_poles);
  ASSERT_EQ(poles.poles.size(), 2U);
  // 0.95 has no exact binary form, so the comparison needs the single-precision literal.
  EXPECT_EQ(poles.poles[1][1], 0.95F);
  EXPECT_EQ(poles.gain_mode, 1);
  EXPECT_EQ(poles.total_gain, 2);
  EXPECT_EQ(batch_request(parsed(good)).family, butterworth);
  EXPECT_EQ(batch_request(parsed(good)).gain_split, GainSplit::first);
  EXPECT_EQ(batch_request(parsed(good + " --gain-split equal")).gain_split, GainSplit::equal);
  EXPECT_EQ(batch_request(parsed(good + " --gain-split auto")).gain_split, GainSplit::automatic);
  EXPECT_EQ(batch_request(parsed(good + " --family bessel")).family, bessel);
}

// Each bad command line is one message naming the option at fault.
TEST(DesignerCommandLine, UsageErrorsNameTheOption) {
  struct Case {
    std::string arguments;
    std::string message;
  };
  // A typed order of 0 is refused, though 0 is the request's own mark for an order chosen by the
  // stopband. Output clashes are judged by target, not spelling: f.cir and ./f.cir are one file,
  // and -, /dev/stdout and /dev/fd/1 are all standard output. For --tolerance 1,x the message
  // quotes only x, whereas --c1 1000,-2000 is quoted whole.
  const Case cases[] = {
      {"--centre 1000 --bandwidth 100 --gbw 1 --total-gain 10 --c1 10000", "--order is required"},
      {good + " --order 0", "invalid value '0' for --order"},
      {good + " --stopband 2000", "invalid value '2000' for --stopband (HZ,DB)"},
      {good + " --tolerance 100", "invalid value '100' for --tolerance"},
      {good + " --tolerance 1,x", "invalid value 'x' for --tolerance"},
      {good + " --runs 10", "--runs is only for --tolerance"},
      {good + " --runs-csv r.csv", "--runs-csv is only for --tolerance"},
      {good + " --tolerance 1 --runs 0", "invalid value '0' for --runs"},
      {good + " --tolerance 1 --seed -1", "invalid value '-1' for --seed"},
      {good + " --tolerance 1 --yield-db 0", "invalid value '0' for --yield-db"},
      {good + " --tolerance 1 --runs-csv f.csv --csv f.csv",
       "--csv and --runs-csv name the same file"},
      {good + " --stopband 2k,-3", "invalid value '2k,-3' for --stopband (HZ above 0, DB above 0)"},
      {"--centre 1000 --bandwidth 100 --gbw 1 --total-gain 10 --c1 1000,2200 --stopband 2k,40",
       "--c1 takes one value when --stopband chooses the order"},
      {"--family poles --pole 1,1 --centre 1000 --bandwidth 100 --gbw 1 --total-gain 10 --c1 1000 "
       "--stopband 2k,40",
       "--family poles needs --order, even with --stopband"},
      {good + " --order 9", "invalid value '9' for --order"},
      {good + " --order 2.5", "invalid value '2.5' for --order"},
      {good + " --centre -1000", "invalid value '-1000' for --centre (a frequency above 0)"},
      {good + " --bandwidth 0", "invalid value '0' for --bandwidth"},
      {good + " --gbw -1", "invalid value '-1' for --gbw"},
      {good + " --gbw x", "invalid value 'x' for --gbw"},
      {"--order 2 --bandwidth 100 --gbw 1 --total-gain 10 --c1 10000", "--centre is required"},
      {"--order 2 --centre 1000 --bandwidth 100 --total-gain 10 --c1 10000", "--gbw is required"},
      {"--order 2 --centre 1000 --bandwidth 100 --gbw 1 --total-gain 10", "--c1 is required"},
      {"--order 2 --centre 1000 --bandwidth 100 --gbw 1 --c1 10000",
       "--total-gain or --stage-gain is required"},
      {good + " --stage-gain 1", "--total-gain and --stage-gain cannot be given together"},
      {good + " --total-gain 0", "invalid value '0' for --total-gain"},
      {good + " --c1 1000,2000,3000", "--c1 takes one value or 2 (one per section), not 3"},
      {good + " --c1 1000,-2000", "invalid value '1000,-2000' for --c1"},
      {"--order 3 --centre 1000 --bandwidth 100 --gbw 1 --stage-gain 1,2 --c1 10",
       "--stage-gain takes one value or 3 (one per section), not 2"},
      {good + " --family elliptic", "invalid value 'elliptic' for --family"},
      {good + " --family chebyshev", "--ripple is required"},
      {good + " --family chebyshev --ripple 0", "invalid value '0' for --ripple"},
      {good + " --ripple 1", "--ripple is only for --family chebyshev"},
      {good + " --family chebyshev --ripple 1 --bandwidth-type half",
       "invalid value 'half' for --bandwidth-type"},
      {good + " --bandwidth-type 3db", "--bandwidth-type is only for --family chebyshev"},
      {good + " --family poles", "--pole is needed 1 times for --order 2, not 0"},
      {good + " --family poles --pole 1,1 --pole 1,2",
       "--pole is needed 1 times for --order 2, not 2"},
      {good + " --family poles --pole 1", "invalid value '1' for --pole (SP,WP)"},
      {good + " --pole 1,1", "--pole is only for --family poles"},
      {good + " --series E97", "invalid value 'E97' for --series"},
      {good + " --series-per-part", "--series-per-part is only for --series"},
      {good + " --capacitor-series E96", "invalid value 'E96' for --capacitor-series"},
      {good + " --spice f.cir --circuit ./f.cir", "--spice and --circuit name the same file"},
      {good + " --spice - --csv /dev/stdout", "--spice and --csv cannot both be standard output"},
      {good + " --circuit /dev/fd/1 --plot -",
       "--circuit and --plot cannot both be standard output"},
      {good + " --plot=", "--plot needs a file name"},
      {good + " extra", "unexpected argument 'extra'"},
      {good + " --colour red", "unrecognized option '--colour'"},
      {good + " --gain-split last", "invalid value 'last' for --gain-split (first, equal or auto)"},
      {"--order 2 --centre 1000 --bandwidth 100 --gbw 1 --stage-gain 2 --c1 10000 "
       "--gain-split auto",
       "--gain-split is only for --total-gain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string message = usage_error(c.arguments);
    // A stray operand passes batch_request and batch_outputs and is refused by run_designer. The
    // test on the expected text keeps any other case that wrongly came through from starting a
    // real run.
    if (message.empty() && c.message.starts_with("unexpected")) {
      try {
        run_designer(parsed(c.arguments));
      } catch (const UsageError& error) {
        message = error.what();
      }
    }
    // A substring match leaves room for text around the expected message. An empty message fails,
    // because none of the expected texts is empty.
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
  // Shows that the errors above come from the added options and not from the shared base.
  EXPECT_EQ(usage_error(good), "");
}

TEST(DesignerBatchRun, WritesEveryFileAndReturnsTheReport) {
  const TestFolder folder("designer-batch");
  const CommandLine line = parsed(good + " --series E96 --spice " + folder.file("f.cir") +
                                  " --circuit " + folder.file("f.dat") + " --plot " +
                                  folder.file("f.svg") + " --csv " + folder.file("f.csv"));
  const std::string report = run_batch(batch_request(line), batch_outputs(line)).out;
  EXPECT_TRUE(report.starts_with("Butterworth   N= 2"));
  EXPECT_NE(report.find("E96 resistors:"), std::string::npos);
  // Exactly the four requested files: a temporary file left beside them would raise the count.
  EXPECT_EQ(folder.entries(), 4U);
  // The last characters show that the netlist and the circuit file were written through to their
  // end.
  EXPECT_TRUE(contents(folder.file("f.cir")).ends_with(".end\n"));
  EXPECT_TRUE(contents(folder.file("f.dat")).ends_with("\"E\"\n"));
  EXPECT_TRUE(
      contents(folder.file("f.csv")).starts_with("frequency_hz,gain_db,phase_deg,delay_s\n"));
  EXPECT_NO_THROW(parse_xml(contents(folder.file("f.svg"))));
}

// The tolerance runs: their block ends the report, one CSV row per run,
// and the plot shades the spread of the gain.
TEST(DesignerBatchRun, ToleranceBlockRunsTableAndShadedPlot) {
  const TestFolder folder("designer-batch");
  // The first tolerance is for resistors, the second for capacitors, and the percent sign is
  // optional: 1%,2 is reported as 1 % and 2 %.
  const CommandLine line =
      parsed(good + " --tolerance 1%,2 --runs 50 --seed 9 --yield-db 0.5 --runs-csv " +
             folder.file("runs.csv") + " --plot " + folder.file("f.svg"));
  const std::string report = run_batch(batch_request(line), batch_outputs(line)).out;
  // The expected text stops where the first computed figure begins, so the layout and the echoed
  // settings are fixed but not the statistics.
  EXPECT_NE(report.find("\nTolerance: 50 runs, resistors 1 %, capacitors 2 %, seed 9\n"
                        "Section 1           Median           5 %          95 %\n"
                        "Fs(Hz)  "),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("Filter              Median           5 %          95 %         Worst\n"
                        "Gain Ff(dB)  "),
            std::string::npos)
      << report;
  EXPECT_NE(report.find(" % of the runs within 0.5 dB of the parts' response\n"), std::string::npos)
      << report;
  const std::string runs = contents(folder.file("runs.csv"));
  EXPECT_TRUE(runs.starts_with("run,gain_ff_db,low_edge_hz,high_edge_hz,passband_dev_db\n1,"));
  // One heading line and 50 rows give 51 line ends, so the last row must end with one too.
  EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), 51);
  EXPECT_NE(runs.find("\n50,"), std::string::npos);
  const std::string svg = contents(folder.file("f.svg"));
  EXPECT_NE(svg.find("<polygon "), std::string::npos);
  EXPECT_NE(svg.find("(5-95 % of 50 runs shaded)"), std::string::npos);
  EXPECT_NO_THROW(parse_xml(svg));
}

// The automatic split says after the report which gains it chose, and how
// high the op-amp outputs then peak in the band.
TEST(DesignerBatchRun, AutomaticSplitSaysWhatItChose) {
  // Both runs below use this text, so the split is their only difference. Over two sections the
  // automatic split makes 100 out of 10 times 10.
  const std::string design =
      "--order 2 --centre 1000 --bandwidth 100 --gbw 1 --total-gain 100 --c1 10000";
  const CommandLine line = parsed(design + " --gain-split auto");
  const BatchResult result = run_batch(batch_request(line), batch_outputs(line));
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.warnings.empty());
  // Matching the end also fixes the place: nothing may follow these two lines in the report.
  EXPECT_TRUE(result.out.ends_with(
      "\nGain split auto: A0= 10, 10\n"
      "Highest op-amp output in the band: section 1, 17 dB below the filter's output\n"))
      << result.out;
  // With the default split the same design returns a result with status 1 instead of throwing. The
  // empty outputs ask for no files.
  const BatchResult first = run_batch(batch_request(parsed(design)), {});
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(first.out.find("Gain split"), std::string::npos);
}

TEST(DesignerBatchRun, CsvOnStandardOutputTakesThePlaceOfTheReport) {
  const CommandLine line = parsed(good + " --csv -");
  const std::string out = run_batch(batch_request(line), batch_outputs(line)).out;
  EXPECT_TRUE(out.starts_with("frequency_hz,gain_db,phase_deg,delay_s\n"));
  // The word belongs to the report; finding it would mean the report was mixed into the table.
  EXPECT_EQ(out.find("Section"), std::string::npos);
}

// A design its formulas cannot compute fails the run, and no file is left.
TEST(DesignerBatchRun, FailedDesignWritesNoFile) {
  const TestFolder folder("designer-batch");
  // Half the bandwidth, 100 / 2 = 50 Hz, exceeds the 40 Hz centre that --correct-centre has to
  // adjust. The trouble shows only in the calculation, so it arrives as RunFailure from run_batch.
  const CommandLine line = parsed(
      "--order 2 --centre 40 --bandwidth 100 --correct-centre --gbw 1 --total-gain 1 "
      "--c1 1000 --spice " +
      folder.file("f.cir") + " --plot " + folder.file("f.svg"));
  try {
    run_batch(batch_request(line), batch_outputs(line));
    // Without this line a run that throws nothing would skip the message check unnoticed.
    ADD_FAILURE() << "no failure";
  } catch (const RunFailure& failure) {
    EXPECT_STREQ(failure.what(), "Illegal function call");
  }
  EXPECT_EQ(folder.entries(), 0U);
}

TEST(DesignerBatchRun, UnwritableFileFailsTheRun) {
  const TestFolder folder("designer-batch");
  // The folder has no subfolder named missing, so the file cannot be created. The run must not
  // make the subfolder either, or the entry count below would not be 0.
  const CommandLine line = parsed(good + " --spice " + folder.file("missing/f.cir"));
  try {
    run_batch(batch_request(line), batch_outputs(line));
    ADD_FAILURE() << "no failure";
  } catch (const RunFailure& failure) {
    EXPECT_NE(std::string(failure.what()).find("missing/f.cir"), std::string::npos);
  }
  EXPECT_EQ(folder.entries(), 0U);
}

TEST(DesignerCommandLine, HelpDescribesTheSectionAndEveryOption) {
  // Each text is searched from the start of the help, so the order of entries is not checked. The
  // list is written by hand: a renamed option or a changed drawing needs its text changed here.
  const std::string help = help_text(designer_program);
  for (const char* text : {"--family NAME",
                           "--order N",
                           "--ripple DB",
                           "--bandwidth-type ripple|3db",
                           "--pole SP,WP",
                           "--centre HZ",
                           "--bandwidth HZ",
                           "--correct-centre",
                           "--gbw MHZ",
                           "--total-gain G",
                           "--stage-gain G[,G...]",
                           "--c1 PF[,PF...]",
                           "--series NAME",
                           "--spice PATH",
                           "--circuit PATH",
                           "--plot PATH",
                           "--csv PATH",
                           "--gain-split first|equal|auto",
                           "IN ---- R1 ---A",
                           "P------ R5",
                           "band-pass has order",
                           "As is",
                           "A0 its gain",
                           "R4 = (K - 1) R5"}) {
    EXPECT_NE(help.find(text), std::string::npos) << text;
  }
}

}  // namespace
