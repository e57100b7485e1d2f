/*
 * Evaluates the cascade of sections at each frequency of the span and writes gain in dB, phase
 * converted from radians to degrees and group delay as one row under the heading.
 */
#include "designer/response_csv.h"

#include <cmath>
#include <numbers>

#include "designer/plain_maths.h"
#include "plot/csv.h"

std::string response_csv(std::span<const SectionParts> parts, const PartsModel& model,
                         const FrequencySpan& span) {
  std::string text = csv_line({"frequency_hz", "gain_db", "phase_deg", "delay_s"});
  for (const double f : span_frequencies(span)) {
    const std::complex<double> h = cascade_response(parts, model, f);
    text += csv_line({csv_field(f), csv_field(decibels(h)),
                      csv_field(phase(h) * 180 / std::numbers::pi),
                      csv_field(cascade_delay(parts, model, f))});
  }
  return text;
}
