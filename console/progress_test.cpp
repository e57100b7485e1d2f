/*
 * Runs a progress line against a string stream and compares the exact bytes. The tests do not
 * wait: they move the start and last times back so that the limits count as passed. One test
 * covers the normal course, the other the two ways to stay silent.
 */
#include "console/progress.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(Progress, QuietForTheFirstSecondThenUpdatedInPlaceAndCleared) {
  std::ostringstream terminal;
  ProgressLine progress;
  progress.out = &terminal;
  start_progress(progress);
  show_progress(progress, 1, 10);
  EXPECT_EQ(terminal.str(), "");
  progress.start -= std::chrono::seconds(2);
  show_progress(progress, 2, 10);
  show_progress(progress, 3, 10);  // too soon after the last update
  progress.last -= std::chrono::seconds(1);
  show_progress(progress, 4, 10);
  end_progress(progress);
  EXPECT_EQ(terminal.str(), "\r\x1b[Krow 2 of 10\r\x1b[Krow 4 of 10\r\x1b[K");
}

TEST(Progress, NothingWithoutATerminalOrWhenNeverShown) {
  ProgressLine silent;
  start_progress(silent);
  // The quiet second is over, so only the null stream keeps this one silent.
  silent.start -= std::chrono::seconds(5);
  show_progress(silent, 1, 2);
  end_progress(silent);
  std::ostringstream terminal;
  ProgressLine quick;
  quick.out = &terminal;
  start_progress(quick);
  show_progress(quick, 1, 2);
  end_progress(quick);
  EXPECT_EQ(terminal.str(), "");
}

}  // namespace
