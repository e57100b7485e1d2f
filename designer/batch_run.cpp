#include "designer/batch_run.h"

#include "console/command_line.h"
#include "designer/exports.h"
#include "designer/response_csv.h"
#include "designer/response_plot.h"
#include "designer/runs_csv.h"
#include "plot/atomic_file.h"

namespace {

struct OutputFile {
  const std::string& path;
  std::string content;
};

BatchDesign design_or_failure(const BatchRequest& request) {
  try {
    return make_batch_design(request);
  } catch (const ErrorStop& stop) {
    throw RunFailure(stop_message(stop));
  }
}

}  // namespace

std::string run_batch(const BatchRequest& request, const BatchOutputs& outputs) {
  const BatchDesign batch = design_or_failure(request);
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
  if (!outputs.runs_csv.empty() && batch.tolerance) {
    files.push_back({outputs.runs_csv, runs_csv(*batch.tolerance)});
  }

  // The files all replaced together, or none of them; the one output that
  // goes to standard output takes the report's place there.
  std::string screen = batch.report, error;
  StagedOutputs staged;
  for (OutputFile& file : files) {
    if (file.path == "-") {
      screen = std::move(file.content);
    } else if (!staged.stage(file.path, std::move(file.content), error)) {
      throw RunFailure(error);
    }
  }
  if (!staged.commit(error)) throw RunFailure(error);
  return screen;
}
