/*
 * Runs circuits through run_batch and holds the results against what the dialogue shows for the
 * same input, against stored reference values and against literal text. Tests build a request with
 * request(), change some of its fields and read the output through batch_output or batch_csv;
 * dialogue_table and dialogue_rows take a circuit through the dialogue's own code for comparison.
 * Circuits the examples do not cover are written as short datafiles into a TestFolder. The
 * SaveCircuit tests go the other way: circuit_dialogue writes a datafile and, where the save
 * succeeds, a batch run reads it back. The rows recorded from a dialogue sweep are the one piece
 * of state shared between calls.
 */
#include "analyser/batch_run.h"

#include <charconv>
#include <cmath>

#include "analyser/datafile.h"
#include "analyser/elements.h"
#include "analyser/result_tables.h"
#include "analyser/run_control.h"
#include "analyser/sweep.h"
#include "analyser/test_analyser.h"
#include "analyser/test_reference.h"
#include "console/command_line.h"
#include "plot/test_xml.h"
#include "testing/test_process.h"

namespace {

namespace fs = std::filesystem;

// The loops over this list look each name up in the CSV test's map of reference names with at(),
// so a name added here needs an entry there too, or that test throws.
const std::vector<std::string> examples = {"one.cir", "two.cir", "three.cir",  "rlc.cir",
                                           "fet.cir", "npn.cir", "op-amp.cir", "tline.cir"};

// The two literals are joined before the + is evaluated, so EXAMPLES_DIR has to be a string
// literal, not a variable.
std::string example(const std::string& name) { return EXAMPLES_DIR "/" + name; }

// Leaves each override unset and the output paths empty, so the run follows the file's header and
// writes the table to the screen. Tests then set just the field they are about.
BatchRequest request(const std::string& file) {
  BatchRequest r;
  r.file = file;
  r.load = load_datafile;
  return r;
}

// What a batch run writes to standard output.
std::string batch_output(const BatchRequest& r) {
  // The text is lost when run_batch throws, because the screen goes with this local. A test that
  // needs the rows printed before a stop keeps a TestAnalyser of its own.
  TestAnalyser t;
  run_batch(t.console, r);
  return t.screen.str();
}

// Takes the request by value, so the caller's csv_path stays as it was and the same request can be
// run for its table as well. With "-" the table is not written, which leaves the CSV alone on the
// screen.
std::string batch_csv(BatchRequest r) {
  r.csv_path = "-";
  return batch_output(r);
}

// The run's failure message; empty when it ran to its end.
std::string failure_of(const BatchRequest& r) {
  // An empty result means success here, so comparing with a non-empty message also fails when the
  // run unexpectedly ends well.
  try {
    batch_output(r);
  } catch (const RunFailure& failure) {
    return failure.what();
  }
  return "";
}

// The dialogue's screen from its first node line (shown or asked) to the
// last row of the first sweep's table.
std::string dialogue_table(const std::string& typed, DialogueRun* run = nullptr) {
  // `typed` is the whole keyboard input, one answer a line, and must carry the dialogue at least
  // to the question after its first sweep.
  TestAnalyser t(1, 0, typed);
  DialogueRun plain;
  run_program(t.console, [&](Console& c) { circuit_dialogue(c, run ? *run : plain); });
  const std::string screen = t.screen.str();
  // The cut stops before the line end that precedes the question, so the text ends just as a batch
  // table does. If the node line never appeared, `first` is npos and substr throws, rather than
  // comparing some other text.
  const std::size_t first = screen.find("Input & output nodes are");
  return screen.substr(first, screen.find("\nWant to continue") - first);
}

// Drops the node and range lines together with the heading, so that runs whose headers differ, or
// whose nodes were typed instead of shown, can be compared by their rows. Without a heading both
// searches give npos, and npos + 1 is 0: the whole text comes back.
std::string rows_only(const std::string& table) {
  const std::size_t heading = table.find("   FREQ");
  return table.substr(table.find('\n', heading) + 1);
}

// Kept outside dialogue_rows because the two callbacks given to sweep_rows capture nothing and
// need somewhere to put the rows. It is cleared before each sweep, and callers get a copy.
std::vector<SweepState> recorded;

// The rows of an example through the dialogue's own set-up and sweep.
std::vector<SweepState> dialogue_rows(const std::string& file) {
  // The two typed lines say that the circuit is in a datafile and name it. The header has to be
  // read by start_dialogue before enter_elements can read the records that follow it.
  TestAnalyser t(1, 0, "Y\n" + file + "\n");
  start_dialogue(t.a);
  enter_elements(t.a);
  recorded.clear();
  // The state is copied when a frequency has been evaluated, but its delay is known only later, so
  // the second callback writes it into the row added last. This mirrors keep_row and complete_row
  // of a batch run.
  sweep_rows(t.a, {[](Analyser& a) { recorded.push_back(a.sweep); },
                   [](Analyser& a) { recorded.back().group_delay = a.sweep.group_delay; }});
  return recorded;
}

// Splits at each comma without regard to quotes, which suits a table of numbers. The text after
// the last comma is a field even when empty: "100,-6.0206,0," gives four fields, the fourth "", so
// a missing delay still counts as a column.
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos;
         start = comma + 1) {
      fields.push_back(line.substr(start, comma - start));
    }
    fields.push_back(line.substr(start));
    rows.push_back(fields);
  }
  return rows;
}

// A CSV field read back as a float: the whole field must be the number.
Real field_value(const std::string& field) {
  // from_chars leaves its target alone when it finds no number, so an empty or malformed field
  // comes back as NaN. That equals nothing, and the caller's comparison fails along with the check
  // here.
  Real value = NAN;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  EXPECT_TRUE(error == std::errc() && end == field.data() + field.size()) << field;
  return value;
}

// The difference brought into -180 to 180, so that angles on either side of the wrap count as
// close: 179.9996 and -179.9996 differ by 359.9992, which becomes -0.0008.
double angle_between(double a, double b) { return std::remainder(a - b, 360.0); }

// The datafile with header value `index` (0 to 9) replaced.
std::string with_header_value(const std::string& file, int index, const std::string& value) {
  std::string text = contents(file);
  std::size_t start = 0;
  // Each pass moves to just after the next comma. In "0,0,0,2,0,1,2,100,200,100" index 8 starts at
  // character 18, the "200". The tenth value has no comma after it, so the search for its end also
  // stops at a line end, and a carriage return stays in place.
  for (int i = 0; i < index; ++i) start = text.find(',', start) + 1;
  const std::size_t end = text.find_first_of(",\r\n", start);
  return text.replace(start, end - start, value);
}

// The texts are compared character by character, so column widths and rounding count as well as
// values. The two N answers end the dialogue after a single sweep.
TEST(BatchRun, RowsEqualTheDialoguesForEveryExample) {
  for (const std::string& name : examples) {
    SCOPED_TRACE(name);
    const std::string table = batch_output(request(example(name)));
    EXPECT_EQ(table, dialogue_table("Y\n" + example(name) + "\nN\nN\n"));
    EXPECT_TRUE(table.starts_with("Input & output nodes are"));
  }
}

// Two comparisons of different strictness: the CSV must read back to exactly the floats the
// dialogue's sweep computed, which demands enough digits for a round trip, and must lie within a
// tolerance of the reference.
TEST(BatchRun, CsvAgreesWithTheReferenceAndHoldsTheTablesFloats) {
  const std::map<std::string, std::string> names = {
      {"one.cir", "ONE"}, {"two.cir", "TWO"}, {"three.cir", "THREE"},   {"rlc.cir", "RLC"},
      {"fet.cir", "FET"}, {"npn.cir", "NPN"}, {"op-amp.cir", "OP-AMP"}, {"tline.cir", "TLINE"}};
  const auto reference = read_reference();
  for (const std::string& name : examples) {
    SCOPED_TRACE(name);
    const auto csv = csv_rows(batch_csv(request(example(name))));
    const std::vector<SweepState> rows = dialogue_rows(example(name));
    const std::vector<ReferenceRow>& expected = reference.at(names.at(name));
    ASSERT_EQ(csv.size(), rows.size() + 1);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE("row " + std::to_string(i + 1));
      // Row 0 of the CSV is the heading, so data row i is at i + 1.
      const std::vector<std::string>& fields = csv[i + 1];
      const SweepState& row = rows[i];
      const ReferenceRow& ref = expected[i];
      ASSERT_EQ(fields.size(), csv[0].size());
      EXPECT_EQ(field_value(fields[0]), row.row_frequency);
      EXPECT_NEAR(field_value(fields[0]), ref.freq, ref.freq * 1E-6);
      if (ref.impedance) {
        // The impedance is worked out again from the row's ratio and phase. Pi is given as a float
        // because the exact comparisons below hold only if the rounding is the same as in the run.
        const Impedance z = impedance_from_ratio(row.transfer_ratio, row.phase_deg, 3.1415927f);
        const Real values[] = {z.real, z.imag, z.amplitude, z.angle};
        for (int k = 0; k < 4; ++k) EXPECT_EQ(field_value(fields[k + 1]), values[k]);
        // The tolerance is taken from the amplitude, not from the part itself: a resistance or
        // reactance near zero beside a large other part would otherwise be allowed next to no
        // error.
        EXPECT_NEAR(field_value(fields[1]), ref.real, ref.amplitude * 2E-6);
        EXPECT_NEAR(field_value(fields[2]), ref.imag, ref.amplitude * 2E-6);
        EXPECT_NEAR(field_value(fields[3]), ref.amplitude, ref.amplitude * 2E-6);
        EXPECT_NEAR(angle_between(field_value(fields[4]), ref.angle), 0, 1E-3);
        continue;
      }
      EXPECT_EQ(field_value(fields[1]), row.gain_db);
      EXPECT_EQ(field_value(fields[2]), row.phase_deg);
      EXPECT_NEAR(field_value(fields[1]), ref.gain_db, 1E-4);
      EXPECT_NEAR(angle_between(field_value(fields[2]), ref.phase_deg), 0, 1E-3);
      // Four fields mean that the delay column is present; impedance rows, with five, have already
      // gone on to the next row. The tolerance is a share of the reference delay, so a negative
      // reference could never pass.
      if (fields.size() == 4) {
        EXPECT_EQ(field_value(fields[3]), row.group_delay);
        EXPECT_NEAR(field_value(fields[3]), ref.delay, ref.delay * 0.01);
      }
    }
  }
}

// Applies each option to an untouched example and the same change to a copy of its header, then
// expects equal output, both as a table with its node and range lines and as CSV.
TEST(BatchRun, OverridesGiveWhatTheSameHeaderChangeGives) {
  struct Case {
    const char* file;
    void (*option)(BatchRequest&);
    // Positions in the header and their replacements: 1 is the no-delay switch, 2 the impedance
    // switch, 5 and 6 the input and output nodes, 7 to 9 the start, end and increment.
    std::vector<std::pair<int, std::string>> header;
  };
  const Case cases[] = {
      {"two.cir", [](BatchRequest& r) { r.increment = -20; }, {{9, "-20"}}},
      {"one.cir", [](BatchRequest& r) { r.start = 200; }, {{7, "200"}}},
      {"rlc.cir", [](BatchRequest& r) { r.end = 5E5f; }, {{8, "5E5"}}},
      {"one.cir", [](BatchRequest& r) { r.increment = 300; }, {{9, "300"}}},
      {"one.cir",
       [](BatchRequest& r) {
         // The second member is the text as typed; run_batch uses it only in the message for a
         // node it rejects.
         r.output_node = NodeChoice{1, "1"};
       },
       {{6, "1"}}},
      {"tline.cir",
       [](BatchRequest& r) {
         r.input_node = NodeChoice{2, "2"};
       },
       {{5, "2"}}},
      {"one.cir", [](BatchRequest& r) { r.impedance = true; }, {{2, "1"}}},
      {"two.cir", [](BatchRequest& r) { r.no_delay = 1; }, {{1, "1"}}},
      {"fet.cir", [](BatchRequest& r) { r.no_delay = 0; }, {{1, "0"}}},
      {"one.cir",
       [](BatchRequest& r) {
         // Start and end are equal, which makes a range of one frequency. The three changes have
         // to be made together to match the three header values beside them.
         r.start = r.end = 1000;
         r.increment = 1;
       },
       {{7, "1000"}, {8, "1000"}, {9, "1"}}},
  };
  const TestFolder folder("batch-run-test");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + std::string(" ") + std::to_string(c.header[0].first));
    std::string changed = example(c.file);
    for (const auto& [index, value] : c.header) {
      // The first pass reads the example and later ones read changed.cir, so the changes add up.
      // The old text is read in full before write replaces the file, which is why one name can
      // serve as source and target.
      changed = folder.write("changed.cir", with_header_value(changed, index, value));
    }
    BatchRequest overridden = request(example(c.file));
    c.option(overridden);
    EXPECT_EQ(batch_output(overridden), batch_output(request(changed)));
    EXPECT_EQ(batch_csv(overridden), batch_csv(request(changed)));
  }
}

// The first data line is compared as text, so the number format is tested too, along with which
// fields are left empty.
TEST(BatchRun, CsvHeadersAndEmptyFieldsWhereTheTableShowsInfOrNa) {
  const TestFolder folder("batch-run-test");
  struct Case {
    std::string circuit;
    std::string header;
    std::string first_row;
    RowQuantity quantity = RowQuantity::response;
    bool current_input = false;
  };
  // 2 ohm resistors: their conductances are exact in 32 bits.
  const std::string divider = "\"R1\",1,2,2,\"R2\",2,0,2,\"E\"\n";
  const std::string impedance_header =
      "frequency_hz,resistance_ohm,reactance_ohm,magnitude_ohm,angle_deg";
  // Worked values: 3000 over 4000 ohms is a ratio of 0.75, or -2.4988 dB. For the two 2 ohm
  // resistors the input sees 2 + 2 = 4 ohms, while the output, with the source shorted, sees 2 in
  // parallel with 2, or 1 ohm.
  const Case cases[] = {
      // A divider: no phase change, so no delay: NA.
      {"0,0,0,2,0,1,2,100,200,100\n\"R1\",1,2,1000,\"R2\",2,0,1000,\"E\"\n",
       "frequency_hz,gain_db,phase_deg,delay_s", "100,-6.0206,0,"},
      {"0,1,0,2,0,1,2,100,200,100\n\"R1\",1,2,1000,\"R2\",2,0,3000,\"E\"\n",
       "frequency_hz,gain_db,phase_deg", "100,-2.4987738,0"},
      // Node 3 reached by no element: the output's minor is zero, "inf".
      {"0,0,0,3,0,1,3,100,200,100\n\"R1\",1,2,1000,\"R2\",2,0,1000,\"E\"\n",
       "frequency_hz,gain_db,phase_deg,delay_s", "100,,,"},
      // Minus the voltage ratio: -0.5 (the imaginary part the rounding of pi leaves).
      {"0,0,1,2,0,1,2,100,200,100\n\"R1\",1,2,1000,\"R2\",2,0,1000,\"E\"\n",
       "frequency_hz,resistance_ohm,reactance_ohm,magnitude_ohm,angle_deg",
       "100,-0.5,-4.371139e-08,0.5,180"},
      // A 0 uF capacitor takes node 3 into the system and every minor is zero.
      {"0,0,1,3,0,1,2,100,200,100\n\"R2\",1,2,1000,\"C9\",3,0,0,\"E\"\n",
       "frequency_hz,resistance_ohm,reactance_ohm,magnitude_ohm,angle_deg", "100,,,,"},
      // The impedances themselves, whatever the header's impedance switch.
      {"0,0,1,2,0,1,2,100,200,100\n" + divider, impedance_header, "100,4,0,4,0",
       RowQuantity::input_impedance},
      {"0,0,0,2,0,1,2,100,200,100\n" + divider, impedance_header, "100,1,0,1,0",
       RowQuantity::output_impedance},
      // Nothing to ground: the whole determinant is zero.
      {"0,0,0,2,0,1,2,100,200,100\n\"R1\",1,2,1000,\"E\"\n", impedance_header, "100,,,,",
       RowQuantity::input_impedance},
      // 1 A into the divider: 2 V at its middle.
      {"0,0,0,2,0,1,2,100,200,100\n" + divider, "frequency_hz,transimpedance_db,phase_deg,delay_s",
       "100,6.0206,0,", RowQuantity::response, true},
      {"0,1,0,2,0,1,2,100,200,100\n" + divider, "frequency_hz,transimpedance_db,phase_deg",
       "100,6.0206,0", RowQuantity::response, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.circuit);
    BatchRequest r = request(folder.write("c.cir", c.circuit));
    r.quantity = c.quantity;
    if (c.current_input) {
      // A datafile header has no value for a current input, so the loader is wrapped and the
      // switch set after the file is read, before run_batch uses the Analyser.
      r.load = [](Analyser& a, const std::string& file) {
        load_datafile(a, file);
        a.current_input = true;
      };
    }
    const std::string csv = batch_csv(r);
    const auto rows = csv_rows(csv);
    // The heading and the rows at 100 and 200 Hz: each circuit here is swept over the same range.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(csv.substr(0, csv.find('\n')), c.header);
    const std::size_t second = csv.find('\n') + 1;
    EXPECT_EQ(csv.substr(second, csv.find('\n', second) - second), c.first_row);
    EXPECT_EQ(csv.back(), '\n');
  }
}

TEST(BatchRun, PlotOfEachFormatWithALogAxisForALogList) {
  struct Case {
    std::string file;
    // `panels` is the number of curves expected and `rows` the number of points on each, so a case
    // fits only circuits whose curves are drawn without a break.
    std::size_t panels, rows;
    std::vector<std::string> labels;
    std::vector<std::string> absent;
    RowQuantity quantity = RowQuantity::response;
    bool current_input = false;
  };
  // The tick labels tell the axes apart: a log axis writes "1k" where a linear one writes "1000",
  // so each of the first two cases lists the other's style as absent.
  const Case cases[] = {
      {"two.cir",
       3,
       6,
       {"Gain (dB)", "Phase (degrees)", "Group delay (s)", "100", "1k", "2k"},
       {"1000", "1500"}},
      {"one.cir", 3, 6, {"500", "1000", "1500", "2000", "2500"}, {"1k"}},
      {"fet.cir", 2, 2, {"Gain (dB)", "Phase (degrees)"}, {"Group delay (s)"}},
      {"three.cir", 2, 6, {"|Z| (Ω)", "Angle of Z (degrees)", "10k", "20k"}, {"Gain (dB)"}},
      {"two.cir",
       2,
       6,
       {"|Z| (Ω)", "Angle of Z (degrees)"},
       {"Gain (dB)"},
       RowQuantity::output_impedance},
      // 1 A through the inductor into 10 kohm: 80 dB, no phase, so no delay to draw.
      {"two.cir",
       2,
       6,
       {"Transimpedance (dB re 1 V/A)", "80"},
       {"Gain (dB)"},
       RowQuantity::response,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    BatchRequest r = request(example(c.file));
    r.plot_path = "-";
    r.quantity = c.quantity;
    if (c.current_input) {
      r.load = [](Analyser& a, const std::string& file) {
        load_datafile(a, file);
        a.current_input = true;
      };
    }
    const std::string document = batch_output(r);
    // Parsing the whole output also shows that no table was written to the screen before the
    // picture.
    const XmlElement svg = parse_xml(document);
    std::vector<std::string> texts;
    for (const XmlElement* t : svg.all("text")) texts.push_back(t->text);
    // Matches the complete text of an element, so a "1000" on the axis does not pass for the label
    // "100".
    const auto has = [&](const std::string& s) {
      return std::find(texts.begin(), texts.end(), s) != texts.end();
    };
    EXPECT_TRUE(has(example(c.file))) << "the file's name as the title";
    for (const std::string& label : c.labels) EXPECT_TRUE(has(label)) << label;
    for (const std::string& label : c.absent) EXPECT_FALSE(has(label)) << label;
    const auto curves = svg.all("polyline");
    ASSERT_EQ(curves.size(), c.panels);
    for (const XmlElement* curve : curves) {
      const std::string points = curve->attribute("points");
      // A point is written as x,y with a single comma, so counting commas counts points.
      EXPECT_EQ(std::size_t(std::count(points.begin(), points.end(), ',')), c.rows)
          << "one point per row";
    }
  }
}

// The heights of the points of a polyline, in picture units.
std::vector<double> heights(const XmlElement& curve) {
  // Points are separated by spaces, and the height is what follows the comma: "12,40.5 20,38"
  // gives 40.5 and 38. Heights in SVG grow downwards, so the larger value is the lower point.
  std::vector<double> ys;
  std::istringstream points(curve.attribute("points"));
  for (std::string point; points >> point;)
    ys.push_back(std::stod(point.substr(point.find(',') + 1)));
  return ys;
}

TEST(BatchRun, PhaseThatWrapsPast180IsBrokenThereNotJoined) {
  const TestFolder folder("batch-run-test");
  // Three RC sections: the phase falls to -270 degrees and wraps once.
  BatchRequest r = request(folder.write(
      "rc3.cir",
      "0,1,0,4,0,1,4,1,100000,-100\n\"R1\",1,2,1000,\"C1\",2,0,1,\"R2\",2,3,1000,\"C2\",3,"
      "0,1,\"R3\",3,4,1000,\"C3\",4,0,1,\"E\"\n"));
  // The header switches the delay off, which leaves two panels. Three curves therefore mean that
  // exactly one of the two was split.
  r.plot_path = "-";
  const XmlElement svg = parse_xml(batch_output(r));
  const auto curves = svg.all("polyline");
  ASSERT_EQ(curves.size(), 3u) << "the gain, and the phase in two pieces";
  const std::vector<double> before = heights(*curves[1]);
  const std::vector<double> after = heights(*curves[2]);
  ASSERT_FALSE(before.empty() || after.empty());
  // The first piece runs down to the panel's foot, the second from its top;
  // neither steps across the panel.
  EXPECT_GT(before.back(), after.front());
  for (const std::vector<double>* piece : {&before, &after}) {
    for (std::size_t i = 1; i < piece->size(); ++i) {
      // The distance from the end of the first piece to the start of the second is nearly the
      // panel's height. A line drawn across the wrap would be a step of about that size, while
      // steps between neighbouring frequencies stay under a quarter of it.
      EXPECT_LT(std::fabs((*piece)[i] - (*piece)[i - 1]), 0.25 * (before.back() - after.front()));
    }
  }
}

TEST(BatchRun, AFlatImpedanceStillHasAnAxis) {
  const TestFolder folder("batch-run-test");
  // |Z| is 10000 ohms to within a thousandth of an ohm in every row.
  BatchRequest r =
      request(folder.write("flat.cir",
                           "0,1,1,3,0,1,2,100,2350,450\n\"F\",1,0,3,1,0,\"L1\",2,3,1.59155,"
                           "\"R2\",3,0,10000\n\"E\"\n"));
  r.plot_path = "-";
  const std::string document = batch_output(r);
  // Scaling a curve over an axis of no height would divide by zero, and the coordinates would then
  // be printed as "nan".
  EXPECT_EQ(document.find("nan"), std::string::npos);
  EXPECT_EQ(parse_xml(document).all("polyline").size(), 2u);
}

TEST(BatchRun, InfRowsAreGapsInThePlot) {
  const TestFolder folder("batch-run-test");
  // Output node 3 is touched by no element, so no row has a gain to draw.
  BatchRequest r =
      request(folder.write("c.cir", "0,0,0,3,0,1,3,100,1000,100\n\"R1\",1,2,1000,\"E\"\n"));
  r.plot_path = "-";
  const std::string document = batch_output(r);
  EXPECT_EQ(document.find("nan"), std::string::npos);
  // The gain is "inf" and the delay "NA" in every row, and such a row has no
  // phase either: nothing is drawn.
  EXPECT_EQ(parse_xml(document).all("polyline").size(), 0u);
}

// The expected text is the line at which reading stood, then the message; the file's name and a
// colon are put before it in the check.
TEST(BatchRun, DatafileFaultsNameTheFileAndLine) {
  const TestFolder folder("batch-run-test");
  struct Case {
    std::string content;
    std::string message;  // after "FILE:"
  };
  const Case cases[] = {
      {"0,0,0,2,0,1,2,100,200,100\n\"R1\",1,2,1000\nX2,2,0,1000\n\"E\"\n",
       "3: 'X2' is not an element symbol"},
      {"0,0,0,2,0,1,2,100,200,100\n\"R1\",1,3,1000,\"E\"\n", "2: Subscript out of range"},
      {"0,0,0,2,0,1,2,100,200,100\n\"R1\",1,2,1000\n", "3: Input past end of file"},
      {"0,0,0,2,0,1,2,100,200\n", "2: Input past end of file"},
      {"0,0,0,2,0,1,5,100,200,100\n\"E\"\n", "1: Subscript out of range"},
      {"0,0,0,2000,0,1,2,100,200,100\n\"E\"\n", "1: Subscript out of range"},
      {"0,0,0,2,0,1,2,100,1E40,100\n\"E\"\n", "1: Overflow"},
      {"0,0,0,2,0,1,2,100,200,100\n\"R1\",1,2,0,\"E\"\n", "2: Division by zero"},
  };
  for (const Case& c : cases) {
    const std::string file = folder.write("fault.cir", c.content);
    EXPECT_EQ(failure_of(request(file)), file + ":" + c.message) << c.content;
  }
  // A file that cannot be opened has no line to report, so the name is followed directly by the
  // message.
  EXPECT_EQ(failure_of(request("no-such.cir")), "no-such.cir: File not found");
}

// A field that is not wholly a number stops the run where it stands, in a
// header or in an element record, in a batch run and in the dialogue alike.
TEST(BatchRun, DatafileFieldsThatAreNotNumbersStopTheRun) {
  const TestFolder folder("batch-run-test");
  // A k gets a suggested spelling, whether it ends the number (1k is 1000) or stands for the
  // decimal point (2k2 is 2200). Other text is refused without one.
  const struct {
    std::string field, message;
  } fields[] = {
      {"1k", "'1k' is not a number (write 1000 or 1E3)"},
      {"2k2", "'2k2' is not a number (write 2200 or 2.2E3)"},
      {"1000x", "'1000x' is not a number"},
      {"abc", "'abc' is not a number"},
      {"--1", "'--1' is not a number"},
  };
  const struct {
    std::string before, after;
    int line;
  } places[] = {
      {"0,0,0,2,0,1,2,100,", ",100\n\"R1\",1,2,1000,\"R2\",2,0,1000\n\"E\"\n", 1},
      {"0,0,0,2,0,1,2,100,200,100\n\"R1\",1,2,1000\n\"R2\",2,0,", "\n\"E\"\n", 3},
  };
  for (const auto& place : places) {
    for (const auto& field : fields) {
      const std::string file = folder.write("field.cir", place.before + field.field + place.after);
      SCOPED_TRACE(place.before + field.field);
      EXPECT_EQ(failure_of(request(file)),
                file + ":" + std::to_string(place.line) + ": " + field.message);
      // The dialogue meets the same fault but shows the message without file and line, as the last
      // thing on its screen, and ends with status 1.
      TestAnalyser dialogue(1, 0, "Y\n" + file + "\n");
      EXPECT_EQ(run_program(dialogue.console, circuit_analyser), 1);
      const std::string screen = dialogue.screen.str();
      EXPECT_TRUE(screen.ends_with("\n" + field.message + "\n")) << screen;
    }
  }
}

// 1E and 1D2 are numbers in the dialogue's syntax; an empty field is 0.
TEST(BatchRun, DatafileNumbersOfTheDialoguesSyntaxStillRead) {
  const TestFolder folder("batch-run-test");
  const std::string plain =
      folder.write("plain.cir", "0,0,0,2,0,1,2,100,1000,-3\n\"R1\",1,2,100,\"R2\",2,0,1\n\"E\"\n");
  // The empty fields stand at positions 2 and 4, the impedance switch and the number of
  // transmission lines. Read as anything but 0 they would change the format or the records
  // expected.
  const std::string written =
      folder.write("written.cir", "0,0,,2,,1,2,1D2,1E3,-3\n\"R1\",1,2,1D2,\"R2\",2,0,1E\n\"E\"\n");
  EXPECT_EQ(batch_output(request(written)), batch_output(request(plain)));
}

TEST(BatchRun, ASweepThatStopsShowsItsRowsAndNamesTheFile) {
  const TestFolder folder("batch-run-test");
  // At 0 Hz the inductance entry divides by zero.
  const std::string file = folder.write(
      "midway.cir", "0,0,0,2,0,1,2,-100,100,100\n\"L1\",1,2,1,\"R2\",2,0,1000,\"E\"\n");
  // Built here and not inside batch_output, so that the screen can still be read after the
  // exception.
  TestAnalyser t;
  BatchRequest r = request(file);
  // Naming a file keeps the table on the screen and shows what becomes of the output: the fault is
  // thrown before write_outputs, so the CSV file must not exist afterwards.
  r.csv_path = (folder.path / "out.csv").string();
  try {
    run_batch(t.console, r);
    ADD_FAILURE() << "the sweep ran to its end";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.what(), file + ": Division by zero");
  }
  // The sweep was to take -100, 0 and 100 Hz, and only the first is finished. There the 1 H
  // inductor has 628 ohms against 1000, which gives -1.4 dB and 32.1 degrees.
  EXPECT_EQ(rows_only(t.screen.str()), "-1.00E+02  -1.4   32.1  7.17E-04\n");
  EXPECT_FALSE(fs::exists(r.csv_path));
}

// Ground's voltage is zero: as the input or the output, in the header or
// given as an option, and at the dialogue, its rows are those of a node
// that no element reaches.
TEST(BatchRun, GroundAsInputOrOutputGivesTheRowsOfAnUnconnectedNode) {
  const TestFolder folder("batch-run-test");
  const std::string fet = contents(example("fet.cir"));
  // The cut keeps the line end, so a new header can be put straight in front of the elements.
  const std::string elements = fet.substr(fet.find('\n'));
  // fet.cir with a node 5 that no element reaches, as the output.
  const std::string unconnected =
      rows_only(batch_output(request(folder.write("above.cir", "0,1,0,5,0,1,5,1,2,1" + elements))));
  EXPECT_EQ(unconnected, " 1.00E+00   inf    0.0\n 2.00E+00   inf    0.0\n");
  // Ground as the output, as the input and as both, each tried as options, as header values and at
  // the dialogue.
  for (const auto& [in, out] : {std::pair{1, 0}, {0, 3}, {0, 0}}) {
    SCOPED_TRACE(std::to_string(in) + "," + std::to_string(out));
    BatchRequest option = request(example("fet.cir"));
    option.input_node = NodeChoice{Real(in), std::to_string(in)};
    option.output_node = NodeChoice{Real(out), std::to_string(out)};
    EXPECT_EQ(rows_only(batch_output(option)), unconnected);
    const std::string header =
        folder.write("ground.cir", "0,1,0,4,0," + std::to_string(in) + "," + std::to_string(out) +
                                       ",1,2,1" + elements);
    EXPECT_EQ(rows_only(batch_output(request(header))), unconnected);
    EXPECT_EQ(rows_only(dialogue_table("Y\n" + header + "\n")), unconnected);
    option.csv_path = "-";
    // The CSV leaves the phase empty where the table prints 0.0, since a row without a gain has no
    // phase to report.
    EXPECT_EQ(batch_output(option), "frequency_hz,gain_db,phase_deg\n1,,\n2,,\n");
  }
}

// A part joined to neither ground nor the input, beside a divider, is left
// out: the divider's -6.02 dB (20 log 1/2), whatever the island's nodes and
// where they lie among the divider's, and a batch run says which nodes.
TEST(BatchRun, AFloatingPartIsLeftOutAndNamed) {
  const TestFolder folder("batch-run-test");
  const struct {
    std::string header, elements, warning;
  } cases[] = {
      {"0,1,0,5,0,1,2,100,1000,-3", "\"R3\",3,4,1000,\"C1\",4,5,1", "nodes 3, 4 and 5"},
      // The island between the input and the output: the cofactor's sign holds.
      {"0,1,0,5,0,1,5,100,1000,-3", "\"R3\",2,3,1000,\"L1\",3,4,1", "nodes 2, 3 and 4"},
      {"0,1,0,4,0,3,4,100,1000,-3", "\"R3\",1,2,1000", "nodes 1 and 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header + " " + c.elements);
    // The values before them are single digits, so the input node is at character 10 of the header
    // and the output node at 12. A node count of 10 or more would shift both.
    const std::string in = c.header.substr(10, 1), out = c.header.substr(12, 1);
    const std::string file =
        folder.write("island.cir", c.header + "\n\"R1\"," + in + "," + out + ",1000,\"R2\"," + out +
                                       ",0,1000," + c.elements + ",\"E\"\n");
    TestAnalyser t;
    std::ostringstream errors;
    // The warning is written only when the console has an error stream, so one is supplied to
    // catch it.
    t.console.errors = &errors;
    t.console.program_name = "circuit-analyser";
    BatchRequest r = request(file);
    r.csv_path = "-";
    run_batch(t.console, r);
    // Starts after the heading, whose fields field_value would reject as not being numbers.
    for (const auto& row : csv_rows(t.screen.str().substr(t.screen.str().find('\n') + 1))) {
      EXPECT_NEAR(field_value(row[1]), 20 * std::log10(0.5), 1e-5);
      EXPECT_EQ(field_value(row[2]), 0);
    }
    EXPECT_EQ(errors.str(), "circuit-analyser: " + file + ": " + c.warning +
                                " are joined to neither ground nor the input: left out\n");
    // The dialogue leaves it out too, without a word.
    TestAnalyser plain;
    run_batch(plain.console, request(file));
    // The node and range lines are dropped on both sides, so this compares the results alone.
    EXPECT_EQ(rows_only(dialogue_table("Y\n" + file + "\n")), rows_only(plain.screen.str()));
  }
}

TEST(BatchRun, AnOutputOnAFloatingPartIsInf) {
  const TestFolder folder("batch-run-test");
  BatchRequest r = request(folder.write(
      "island.cir",
      "0,1,0,4,0,1,4,100,200,100\n\"R1\",1,2,1000,\"R2\",2,0,1000,\"R3\",3,4,1000,\"E\"\n"));
  const std::string rows = rows_only(batch_output(r));
  // Fifteen characters take in the frequency and the gain column, so whatever phase and delay such
  // a row shows is left open.
  EXPECT_EQ(rows.substr(0, 15), " 1.00E+02   inf") << rows;
  EXPECT_EQ(rows.substr(rows.find('\n') + 1, 15), " 2.00E+02   inf") << rows;
}

TEST(BatchRun, NodeTheCircuitDoesNotHaveIsAUsageError) {
  BatchRequest r = request(example("one.cir"));
  r.output_node = NodeChoice{3, "3"};
  // Catches UsageError by its own type, since failure_of looks for a RunFailure. The upper limit
  // in the message is the circuit's highest node, 2 here.
  try {
    batch_output(r);
    ADD_FAILURE() << "node 3 accepted";
  } catch (const UsageError& error) {
    EXPECT_STREQ(error.what(), "invalid value '3' for --output (a node from 0 to 2)");
  }
}

TEST(BatchRun, PrinterCopyIsTheDialoguesWithThePrinterSwitchOn) {
  const TestFolder folder("batch-run-test");
  for (const std::string name : {"two.cir", "three.cir", "tline.cir"}) {
    SCOPED_TRACE(name);
    const std::string printed =
        folder.write("printed.cir", with_header_value(example(name), 0, "1"));
    // Header value 0 is the printer switch, so this dialogue prints as it goes, while the batch
    // run below works from the unchanged example and prints because it is asked to.
    TestAnalyser dialogue(1, 0, "Y\n" + printed + "\nN\nN\n");
    run_program(dialogue.console, circuit_analyser);
    TestAnalyser batch;
    BatchRequest r = request(example(name));
    r.print = true;
    run_batch(batch.console, r);
    EXPECT_EQ(batch.printed(), dialogue.printed());
    // The header's printer switch is ignored: no copy without --print.
    TestAnalyser plain;
    run_batch(plain.console, request(printed));
    EXPECT_EQ(plain.printed(), "");
    // Printing must not alter the screen either: both runs show the same table, one with a copy
    // and one without.
    EXPECT_EQ(plain.screen.str(), batch.screen.str());
  }
}

TEST(BatchRun, TooManyRowsStopBeforeTheSweep) {
  const TestFolder folder("batch-run-test");
  // From 1 to 3E6 in steps of 1 is 3000000 frequencies, three times the limit. The count is
  // compared before any row is evaluated, so the test stays quick.
  const std::string file =
      folder.write("long.cir", "0,0,0,2,0,1,2,1,3E6,1\n\"R1\",1,2,1,\"R2\",2,0,1,\"E\"\n");
  EXPECT_EQ(failure_of(request(file)), file + ": more than 1000000 rows, too many for a batch run");
}

// Every element type at the keyboard, bad symbols and a short answer among
// them, then two sweeps: the session of the keyboard transcript without its
// printer copy.
const std::string typed_session =
    "N\nN\nY\nN\n9\n2\nr\n\nX\nR1\n1,2\n1,2,1000\nC2\n2,0,0.01\nL3\n2,3,0.5\nR17x\n3,0,4700\n"
    "F\n3,0,4,0.02,0\nF2\n3,0,4,0.01,0.5\nR4\n4,0,1000\nN1\n4,5,6,120,960\nR5\n5,0,100\n"
    "R6\n6,0,2200\nA\n6,0,7,0,1000,75\nT\n7,8,50,1,1,0.5\n8,9,50,0.5,2,0\nR9\n9,0,50\nE\n"
    "1,9\n1000,21000,5000\nY\nN\nN\nN\nN\nN\nN\nN\n";

// Runs the same typed session with and without saving. The screens must be identical, so saving
// may not print or ask anything.
TEST(SaveCircuit, DialogueUnchangedAndTheSavedFileRunsToTheSameRows) {
  const TestFolder folder("batch-run-test");
  DialogueRun run{(folder.path / "typed.cir").string(), ""};
  TestAnalyser plain(1, 0, typed_session);
  run_program(plain.console, circuit_analyser);
  TestAnalyser saving(1, 0, typed_session);
  const int status = run_program(saving.console, [&](Console& c) { circuit_dialogue(c, run); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(saving.screen.str(), plain.screen.str());
  EXPECT_EQ(run.save_error, "");
  // The nodes and range are typed last but stand in the header. Rejected symbols and the short
  // answer "1,2" leave no trace, names stay as typed, "R17x" included, and the two transmission
  // lines share one T record of twelve values.
  EXPECT_EQ(contents(run.save_path),
            "0,0,0,9,2,1,9,1000,21000,5000\n"
            "\"R1\",1,2,1000\n\"C2\",2,0,0.01\n\"L3\",2,3,0.5\n\"R17x\",3,0,4700\n"
            "\"F\",3,0,4,0.02,0\n\"F2\",3,0,4,0.01,0.5\n\"R4\",4,0,1000\n"
            "\"N1\",4,5,6,120,960\n\"R5\",5,0,100\n\"R6\",6,0,2200\n\"A\",6,0,7,0,1000,75\n"
            "\"T\",7,8,50,1,1,0.5,8,9,50,0.5,2,0\n\"R9\",9,0,50\n\"E\"\n");
  // Only rows are compared, because the typed session asks for its nodes and range where the batch
  // run shows them.
  EXPECT_EQ(rows_only(batch_output(request(run.save_path))),
            rows_only(dialogue_table(typed_session)));
  // Loaded at the dialogue, the saved file gives the same table again.
  EXPECT_EQ(rows_only(dialogue_table("Y\n" + run.save_path + "\nN\nN\n")),
            rows_only(dialogue_table(typed_session)));
}

TEST(SaveCircuit, ADatafileCircuitIsSavedAsRead) {
  const TestFolder folder("batch-run-test");
  for (const std::string& name : examples) {
    SCOPED_TRACE(name);
    DialogueRun run{(folder.path / "saved.cir").string(), ""};
    // Called for the file it saves; the returned table is not needed. The next example writes over
    // the same path.
    dialogue_table("Y\n" + example(name) + "\nN\nN\n", &run);
    // Compares what the two files produce, not their bytes, so the saved file may be laid out
    // differently from the example.
    EXPECT_EQ(batch_output(request(run.save_path)), batch_output(request(example(name))));
  }
}

TEST(SaveCircuit, OfSeveralCircuitsTheLastIsKept) {
  const TestFolder folder("batch-run-test");
  DialogueRun run{(folder.path / "saved.cir").string(), ""};
  // After the first sweep, N declines another and Y starts a second circuit, which again comes
  // from a datafile.
  dialogue_table("Y\n" + example("two.cir") + "\nN\nY\nY\n" + example("one.cir") + "\nN\nN\n",
                 &run);
  EXPECT_EQ(run.save_error, "");
  EXPECT_EQ(batch_output(request(run.save_path)), batch_output(request(example("one.cir"))));
  // One entry in the folder means that the second save replaced the first and that no temporary
  // file stayed behind.
  EXPECT_EQ(folder.entries(), 1u);
}

TEST(SaveCircuit, AFailedSaveLeavesTheDialogueAsItIs) {
  // The folder does not exist, so the save cannot succeed. The failure has to show up in
  // save_error alone, as the path and the system's message, while the table equals that of a
  // dialogue that saves nothing.
  DialogueRun run{"/no-such-folder/typed.cir", ""};
  const std::string typed = "Y\n" + example("two.cir") + "\nN\nN\n";
  EXPECT_EQ(dialogue_table(typed, &run), dialogue_table(typed));
  EXPECT_EQ(run.save_error, "/no-such-folder/typed.cir: No such file or directory");
}

}  // namespace
