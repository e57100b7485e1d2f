// Writing a whole file so that no reader ever sees it half-written.
#pragma once

#include <string>
#include <string_view>

// Writes `content` to a temporary file beside `path` and renames it over
// `path` once complete. On failure returns false with a message (e.g.
// "cannot write 'x.svg': No such file or directory") in `error`; an existing
// file at `path` is then untouched and no temporary file is left behind.
bool write_file_atomically(const std::string& path, std::string_view content, std::string& error);
