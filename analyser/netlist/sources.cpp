#include "analyser/netlist/sources.h"

#include <filesystem>

#include "console/console.h"

namespace {

namespace fs = std::filesystem;

// A path as one file is known by, however it was reached.
std::string identity(const std::string& path) {
  std::error_code error;
  const fs::path canonical = fs::weakly_canonical(path, error);
  return error ? fs::path(path).lexically_normal().string() : canonical.string();
}

struct Includer {
  const FileSource& files;
  Deck deck;
  std::vector<std::string> open;  // identities of the files being read, outermost first
  int reads = 0;
  std::size_t bytes = 0;  // of every file read, as often as it was read

  [[noreturn]] void fail_at(const Card& card, const std::string& message) const {
    fail(deck.files[card.file], card.line, message);
  }

  // The path named by token `i` of `card`, relative to its file's folder.
  std::string path_of(const Card& card, std::size_t i) const {
    const std::vector<Token>& t = card.tokens;
    if (i >= t.size()) fail_at(card, "missing file name of " + t[0].key);
    std::string name = t[i].text;
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
        name.back() == name.front()) {
      name = name.substr(1, name.size() - 2);
    }
    const fs::path path(name);
    if (path.is_absolute()) return name;
    return (fs::path(deck.files[card.file]).parent_path() / path).string();
  }

  // A file is read again only for another of its sections.
  FileCards read(const Card& from, const std::string& path, const std::string& id) {
    if (int(open.size()) >= max_include_depth) {
      fail_at(from, "files included more than " + std::to_string(max_include_depth) + " deep");
    }
    for (const std::string& outer : open) {
      if (outer == id) fail_at(from, path + " includes itself");
    }
    if (++reads > max_include_reads) {
      fail_at(from, "more than " + std::to_string(max_include_reads) + " files included");
    }
    std::string error;
    const std::optional<std::string> text = files(path, error);
    if (!text) fail_at(from, "cannot read " + path + ": " + error);
    bytes += text->size();
    if (bytes > max_included_bytes) {
      fail_at(from, "files included past " + std::to_string(max_included_bytes >> 20) +
                        " MB in all, each counted every time it is read");
    }
    deck.files.push_back(path);
    return read_cards(*text, int(deck.files.size()) - 1, path, false);
  }

  // The cards from `from` on that a .lib SECTION block holds, up to its .endl.
  static std::vector<Card> section(const std::vector<Card>& cards, std::string_view name,
                                   bool& found) {
    std::vector<Card> held;
    for (std::size_t i = 0; i < cards.size(); ++i) {
      const std::vector<Token>& t = cards[i].tokens;
      if (t[0].key != ".lib" || t.size() != 2 || t[1].key != name) continue;
      found = true;
      for (++i; i < cards.size() && cards[i].tokens[0].key != ".endl"; ++i) {
        held.push_back(cards[i]);
      }
      return held;
    }
    return held;
  }

  void add_file(const Card& from, const std::string& path, const std::string* section_name) {
    const std::string id = identity(path) + (section_name ? " " + *section_name : "");
    FileCards cards = read(from, path, id);
    open.push_back(id);
    if (section_name == nullptr) {
      add(cards);
    } else {
      bool found = false;
      FileCards held{section(cards.cards, *section_name, found), {}};
      if (!found) fail_at(from, "no section " + *section_name + " in " + path);
      add(held);
    }
    open.pop_back();
  }

  // The cards of one file in order, each include replaced by what it
  // includes and .lib SECTION blocks, which define sections, left out.
  void add(FileCards& cards) {
    for (Card& card : cards.control) deck.control.push_back(std::move(card));
    for (std::size_t i = 0; i < cards.cards.size(); ++i) {
      Card& card = cards.cards[i];
      const std::vector<Token>& t = card.tokens;
      if (t[0].key == ".include" || t[0].key == ".inc") {
        if (t.size() > 2) fail_at(card, "more than one file name after " + t[0].key);
        add_file(card, path_of(card, 1), nullptr);
      } else if (t[0].key == ".lib" && t.size() == 3) {
        add_file(card, path_of(card, 1), &t[2].key);
      } else if (t[0].key == ".lib" && t.size() == 2) {
        while (i < cards.cards.size() && cards.cards[i].tokens[0].key != ".endl") ++i;
        if (i == cards.cards.size()) fail_at(card, "no .endl for .lib " + t[1].text);
      } else if (t[0].key == ".lib") {
        fail_at(card, "malformed .lib card: .lib FILE SECTION, or .lib SECTION ... .endl");
      } else if (t[0].key == ".endl") {
        fail_at(card, ".endl without .lib");
      } else {
        deck.cards.push_back(std::move(card));
      }
    }
  }
};

}  // namespace

std::optional<std::string> file_from_disk(const std::string& path, std::string& error) {
  // "-" would be standard input, which only the command line names.
  InputFile file = read_input(path == "-" ? "./-" : path);
  if (!file.cause.empty()) {
    error = file.cause;
    return std::nullopt;
  }
  return std::move(file.text);
}

Deck read_deck(std::string_view text, const std::string& file, const FileSource& files) {
  Includer includer{files, {}, {identity(file)}};
  includer.deck.files.push_back(file);
  FileCards cards = read_cards(text, 0, file, true);
  includer.add(cards);
  return std::move(includer.deck);
}
