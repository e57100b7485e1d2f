/*
 * Keeps a count of rows up to date on one terminal line. start_progress notes the time,
 * show_progress can then be called for each row and writes only when enough time has passed, and
 * end_progress wipes what was written. The shown flag links them: it tells whether there is a line
 * to wipe.
 */
#include "console/progress.h"

#include <unistd.h>

#include <iostream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto quiet_time = std::chrono::seconds(1);
constexpr auto update_interval = std::chrono::milliseconds(100);
// Return to the line's start and clear it to its end.
constexpr const char* clear_line = "\r\x1b[K";

std::string whole(double count) { return std::to_string(static_cast<long long>(count)); }

}  // namespace

ProgressLine progress_on_standard_error() {
  ProgressLine progress;
  if (isatty(STDERR_FILENO) != 0) progress.out = &std::cerr;
  return progress;
}

void start_progress(ProgressLine& progress) {
  progress.start = progress.last = Clock::now();
  progress.shown = false;
}

void show_progress(ProgressLine& progress, double done, double total) {
  if (progress.out == nullptr) return;
  const Clock::time_point now = Clock::now();
  if (now - progress.start < quiet_time) return;
  if (progress.shown && now - progress.last < update_interval) return;
  *progress.out << clear_line << "row " << whole(done) << " of " << whole(total) << std::flush;
  progress.last = now;
  progress.shown = true;
}

void end_progress(ProgressLine& progress) {
  // shown is set only after out was found not null, so out can be used here without a test.
  if (progress.shown) *progress.out << clear_line << std::flush;
  progress.shown = false;
}
