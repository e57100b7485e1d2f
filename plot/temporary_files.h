// Temporary files that must not outlive the run that made them: each is
// removed by whoever made it, or, when SIGINT, SIGTERM or SIGHUP ends the
// program while it exists, by the signal's handler before the program dies
// of the signal as it would have without one.
#pragma once

#include <string>

// Creates a new file beside `path` (same folder, a hidden name of its own)
// open for writing; its descriptor and name, or -1 with errno set.
int make_temporary(const std::string& path, std::string& temporary);

// The temporary has been renamed into place: there is nothing to remove.
void forget_temporary(const std::string& temporary);

// Removes the temporary file.
void remove_temporary(const std::string& temporary);
