// A netlist with the files it includes: .include FILE, and .lib FILE
// SECTION for the cards between .lib SECTION and .endl in FILE.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analyser/netlist/lexer.h"

// The text of the file at `path`, or nullopt with the reason in `error`.
using FileSource =
    std::function<std::optional<std::string>(const std::string& path, std::string& error)>;

// Files as the file system holds them.
std::optional<std::string> file_from_disk(const std::string& path, std::string& error);

// The cards of a netlist and of the files it includes, in their order.
struct Deck {
  std::vector<std::string> files;  // names for messages; 0 is the netlist's own
  std::vector<Card> cards;
  std::vector<Card> control;
};

// Includes more than this deep are refused (a file that includes itself
// is refused sooner).
constexpr int max_include_depth = 64;
// Reads of included files past either bound are refused, each read counted
// (a library whose sections include others twice over doubles at every
// level).
constexpr int max_include_reads = 1000;
constexpr std::size_t max_included_bytes = std::size_t(64) << 20;

// The deck of netlist `text` read as `file`; what it includes comes from
// `files`, each path relative to the folder of the file that names it.
Deck read_deck(std::string_view text, const std::string& file, const FileSource& files);
