// Writing output files so that no reader ever sees one half-written, nothing
// but a regular file is ever replaced, and the outputs of one run appear
// together or not at all.
//
// A path is followed through its symbolic links (a link stays a link; the
// file it names is written). A regular file, or a new one, is written to a
// temporary file beside it, which a rename puts in its place: a replaced file
// keeps its permission bits. A device, FIFO or socket is opened and written
// in place; a path naming an open descriptor (/dev/stderr, /dev/fd/N) is
// written through that descriptor. A directory or a missing folder is an
// error. Errors read "PATH: CAUSE", PATH as given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plot/output_target.h"

// The outputs of one run: each staged as it is made, then all committed.
// Whatever is staged and not committed is gone when the set is.
struct StagedOutputs {
  StagedOutputs() = default;
  StagedOutputs(const StagedOutputs&) = delete;
  StagedOutputs& operator=(const StagedOutputs&) = delete;
  ~StagedOutputs();

  // A file's content goes to its temporary file now; a device's, FIFO's,
  // socket's or descriptor's is kept for `commit`. False, with the error and
  // with nothing of this output left behind, when it cannot be staged.
  bool stage(const std::string& path, std::string content, std::string& error);

  // Writes the kept contents to their targets, then renames every temporary
  // file over its target. Nothing has been renamed when a write fails: every
  // file then stays as it was.
  bool commit(std::string& error);

  struct Output {
    std::string path;  // as given
    OutputTarget target;
    std::string temporary;  // empty once renamed, and for direct targets
    std::string content;    // direct targets only
  };
  std::vector<Output> outputs;
};

// One output staged and committed on its own.
bool write_file_atomically(const std::string& path, std::string_view content, std::string& error);
