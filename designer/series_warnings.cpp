/*
 * Compares the sections of a finished batch design with what was asked and puts the differences
 * into words, changing nothing in the design. Each section can give up to two messages, in section
 * order: first that its C1 is not the standard value nearest the request, then that its measured
 * figures miss the series' limits. The entry function settles which options are set before the
 * helpers read them.
 */
#include "designer/series_warnings.h"

#include <cmath>

#include "designer/joint_values.h"
#include "designer/quantity_text.h"

namespace {

std::string percent(double fraction) { return significant(100 * fraction, 3) + " %"; }

struct Figure {
  const char* name;
  double error;  // relative
  double limit;  // relative
};

// The way out for a section the series cannot hold: finer resistors, or
// another C1, which --capacitor-series tries by itself.
std::string way_out(const BatchRequest& request) {
  std::string way;
  const Series series = *request.series;
  if (series != Series::e192) {
    // Relies on Series running from coarse to fine in steps of one with e192 last: E24 leads to
    // E48, and e192 has no finer series to offer.
    const Series finer = static_cast<Series>(static_cast<int>(series) + 1);
    way = "a finer --series (" + std::string(series_name(finer)) + "), ";
  }
  if (request.capacitor_series) return way + "or another --c1, bring it nearer";
  return way +
         "another --c1, or --capacitor-series (which tries the standard C1 values beside "
         "the nearest), bring it nearer";
}

void check_limits(const BatchRequest& request, const FilterDesign& design,
                  const BuiltSection& built, std::vector<std::string>& out) {
  // A section that was not rounded or could not be measured is passed over silently; the figures
  // are dereferenced below.
  if (!built.rounded || !built.figures) return;
  const int s = section_entry(built.components.section);
  const SectionFigures aim{design.section_freq[s], design.section_q[s], built.components.as};
  const SeriesLimits limits = series_limits(*request.series);
  if (within_limits(*built.figures, aim, limits)) return;
  // Errors keep their sign for the text, and only their size is held against the limit: Fs at
  // 10120 for a design of 10000 gives 0.012, beyond the 0.01 of E24.
  const Figure figures[] = {{"Fs", built.figures->fs / aim.fs - 1, limits.fs},
                            {"Q", built.figures->q / aim.q - 1, limits.q},
                            {"As", built.figures->gain / aim.gain - 1, limits.as}};
  std::string missed;
  for (const Figure& f : figures) {
    if (std::abs(f.error) <= f.limit) continue;
    missed += (missed.empty() ? "" : ", ") + std::string(f.name) + " is " + percent(f.error) +
              " off (within " + percent(f.limit) + " wanted)";
  }
  const std::string name(series_name(*request.series));
  out.push_back("section " + std::to_string(built.components.section) + ": no set of " + name +
                " resistors near the design's holds it within the " + name + " limits: " + missed +
                "; " + way_out(request));
}

// Needs both request.series and request.capacitor_series set, since it reads them unchecked.
void check_capacitor(const BatchRequest& request, const BuiltSection& built,
                     std::vector<std::string>& out) {
  const int k = built.components.section;
  const double asked = per_section(request.c1, k);
  const double nearest = nearest_standard_value(asked, *request.capacitor_series);
  const double c1 = built.components.c1;
  // A relative tolerance, so that rounding in the stored value does not count as another C1; 820
  // against 1000 differs by 0.18 and is reported.
  if (std::abs(c1 / nearest - 1) < 1E-6) return;
  out.push_back("section " + std::to_string(k) + ": C1 is " + significant(c1) + " pF, not " +
                significant(nearest) + " pF (the " +
                std::string(series_name(*request.capacitor_series)) + " value nearest the " +
                significant(asked) + " pF asked), since with it the " +
                std::string(series_name(*request.series)) +
                " resistors hold the section's figures more closely");
}

}  // namespace

std::vector<std::string> series_warnings(const BatchRequest& request, const BatchDesign& batch) {
  std::vector<std::string> out;
  // Both helpers dereference request.series, so this return must come before the loop.
  if (!request.series || request.series_per_part) return out;
  for (const BuiltSection& built : batch.built) {
    if (request.capacitor_series) check_capacitor(request, built, out);
    check_limits(request, batch.design, built, out);
  }
  return out;
}
