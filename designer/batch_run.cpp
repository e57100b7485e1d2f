/*
 * Takes a request through design, feasibility check, rendering and writing. The request is copied
 * so that the spread of the gain is asked for just when a picture is wanted; the design then
 * supplies the report and the parts from which each output is rendered in memory. Staging starts
 * once the renderings exist, and the commit comes after each file has been staged, so a failing
 * formula or a file that cannot be staged leaves as RunFailure before the commit. An unbuildable
 * design turns back before rendering, with status 1.
 */
#include "designer/batch_run.h"

#include <cmath>

#include "console/command_line.h"
#include "designer/exports.h"
#include "designer/feasibility.h"
#include "designer/gain_split.h"
#include "designer/quantity_text.h"
#include "designer/response_csv.h"
#include "designer/response_plot.h"
#include "designer/runs_csv.h"
#include "plot/atomic_file.h"

namespace {

// The path is a reference into the caller's BatchOutputs, which must outlive this; the content is
// owned here and is moved out when the file is staged.
struct OutputFile {
  const std::string& path;
  std::string content;
};

// Callers of run_batch thus have one failure type to handle, whether the formulas or the files
// gave way.
BatchDesign design_or_failure(const BatchRequest& request) {
  try {
    return make_batch_design(request);
  } catch (const ErrorStop& stop) {
    throw RunFailure(stop_message(stop));
  }
}

bool any_output(const BatchOutputs& outputs) {
  for (const std::string* path :
       {&outputs.spice, &outputs.circuit, &outputs.plot, &outputs.csv, &outputs.runs_csv}) {
    if (!path->empty()) return true;
  }
  return false;
}

bool to_standard_output(const BatchOutputs& outputs) {
  for (const std::string* path :
       {&outputs.spice, &outputs.circuit, &outputs.plot, &outputs.csv, &outputs.runs_csv}) {
    if (*path == "-") return true;
  }
  return false;
}

// After the report of an automatic split: the gains it chose, and how high
// the op-amp outputs then peak in the band against the filter's output.
std::string split_note(const BatchRequest& request, const BatchDesign& batch) {
  if (request.gain_mode != 1 || request.gain_split != GainSplit::automatic) return "";
  const FilterDesign& design = batch.design;
  std::vector<Real> a0;
  std::string gains;
  for (const SectionComponents& section : batch.designed) {
    a0.push_back(section.a0);
    gains += (gains.empty() ? "" : ", ") + significant(section.a0, 7);
  }
  if (!automatic_split(design, request.c1).builds) {
    return "Gain split auto: no split builds every section; A0= " + gains +
           " (each section past its largest gain by the same factor)\n";
  }
  const std::vector<double> peaks = output_peaks(design, request.c1, a0);
  std::size_t highest = 0;
  // The last peak is left out, since it is the filter's output that the others are measured
  // against: with three sections the loop chooses between entries 0 and 1.
  for (std::size_t k = 1; k + 1 < peaks.size(); ++k) {
    if (peaks[k] > peaks[highest]) highest = k;
  }
  std::string note = "Gain split auto: A0= " + gains + "\n";
  if (peaks.size() < 2) return note;
  // A peak ratio of 2 gives 6.02 dB and prints as above; 0.5 gives -6.02 dB and prints as below.
  const double db = 20 * std::log10(peaks[highest]);
  note += "Highest op-amp output in the band: section " + std::to_string(highest + 1) + ", ";
  // Hundredths of a dB are below what a split can be chosen to.
  if (std::abs(db) < 0.01) return note + "level with the filter's output\n";
  return note + significant(std::abs(db), 3) + " dB " + (db > 0 ? "above" : "below") +
         " the filter's output\n";
}

}  // namespace

BatchResult run_batch(const BatchRequest& asked, const BatchOutputs& outputs) {
  BatchRequest request = asked;
  request.tolerance_spread = !outputs.plot.empty();
  const BatchDesign batch = design_or_failure(request);
  const Feasibility feasibility = check_feasibility(request, batch);
  BatchResult result{batch.report + split_note(request, batch), feasibility.warnings, 0};
  for (std::string& miss : stopband_misses(request, batch)) result.warnings.push_back(miss);
  if (!feasibility.buildable) {
    result.status = 1;
    if (any_output(outputs)) {
      result.warnings.push_back("no output written, since the design cannot be built");
    }
    // The report is dropped here, so that a reader expecting a netlist or a table on standard
    // output gets nothing rather than other text.
    if (to_standard_output(outputs)) result.out.clear();
    return result;
  }
  const FrequencySpan span = export_span(batch.design);
  const PartsModel model = design_model(batch.design);
  const std::string title = design_title(request);
  const std::string parts =
      request.series ? std::string(series_name(*request.series)) + " parts" : "parts";

  std::vector<OutputFile> files;
  if (!outputs.spice.empty()) {
    files.push_back({outputs.spice, spice_netlist(title, batch.parts, model, span)});
  }
  if (!outputs.circuit.empty()) {
    files.push_back({outputs.circuit, analyser_datafile(batch.parts, model, span)});
  }
  if (!outputs.plot.empty()) {
    files.push_back({outputs.plot, svg_document(response_figure(batch, span, title, parts))});
  }
  if (!outputs.csv.empty()) files.push_back({outputs.csv, response_csv(batch.parts, model, span)});
  // The path can be given while the design holds no runs, and the optional must not be
  // dereferenced then.
  if (!outputs.runs_csv.empty() && batch.tolerance) {
    files.push_back({outputs.runs_csv, runs_csv(*batch.tolerance)});
  }

  // The files all replaced together, or none of them; the one output that
  // goes to standard output takes the report's place there.
  std::string error;
  StagedOutputs staged;
  for (OutputFile& file : files) {
    if (file.path == "-") {
      result.out = std::move(file.content);
    } else if (!staged.stage(file.path, std::move(file.content), error)) {
      throw RunFailure(error);
    }
  }
  if (!staged.commit(error)) throw RunFailure(error);
  return result;
}
