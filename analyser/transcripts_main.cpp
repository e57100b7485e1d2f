// Whole-program transcripts of the analyser, one test per fixture file.
#include <gtest/gtest.h>

#include "analyser/analyser.h"
#include "testing/transcript.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  register_transcript_tests("AnalyserTranscript", TRANSCRIPT_DIR, EXAMPLES_DIR, circuit_analyser);
  return RUN_ALL_TESTS();
}
