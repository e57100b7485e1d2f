// What an output path names once its symbolic links are followed, and
// whether it can be written, found out without writing anything.
#pragma once

#include <sys/types.h>

#include <string>

enum class TargetKind {
  new_file,      // nothing there yet; its folder exists
  regular_file,  // replaced through a temporary file beside it
  direct,        // a device, FIFO or socket: opened and written in place
  descriptor,    // an open descriptor of this process (/dev/stdout, /dev/fd/N)
};

struct OutputTarget {
  TargetKind kind = TargetKind::new_file;
  std::string path;     // the file at the end of the links, absolute
  int descriptor = -1;  // TargetKind::descriptor only
  int error = 0;        // the errno that stops it being written at all; 0 if none
};

// Follows `path`'s links to what it names. A directory, a folder that does
// not exist or a loop of links is an `error`.
OutputTarget resolve_output(const std::string& path);

// "-", or a path that names descriptor 1.
bool names_standard_output(const std::string& path);

// "PATH: CAUSE" when `path` cannot be written as an output (its folder is
// missing or takes no new file, the file or device may not be written, the
// descriptor is not open for writing); "" when it can. "-" always can.
std::string output_problem(const std::string& path);
