/*
 * Registers the designer's transcript tests, which must exist before RUN_ALL_TESTS starts them.
 */
#include <gtest/gtest.h>

#include "designer/designer.h"
#include "testing/transcript.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  register_transcript_tests("DesignerTranscript", TRANSCRIPT_DIR, EXAMPLES_DIR, bandpass_designer);
  return RUN_ALL_TESTS();
}
