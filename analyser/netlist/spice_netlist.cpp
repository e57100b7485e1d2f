/*
 * Runs the passes that turn netlist text into a Netlist: deck, expanded cards, elements, then node
 * numbers, which need the first-use places gathered along with the elements. The lookups then read
 * names, keys and numbers as parallel arrays.
 */
#include "analyser/netlist/spice_netlist.h"

#include "analyser/netlist/cards.h"
#include "analyser/netlist/node_numbers.h"
#include "analyser/netlist/subcircuits.h"
#include "console/console.h"

Netlist read_netlist(std::string_view text, const std::string& file, const FileSource& files) {
  const Deck deck = read_deck(text, file, files);
  const std::vector<Card> cards = expand_subcircuits(deck);
  std::vector<NamePlace> first_use;
  Netlist netlist = read_elements(deck, cards, first_use);
  number_nodes(netlist, first_use);
  return netlist;
}

Netlist read_netlist_file(const std::string& path) {
  const InputFile file = read_input(path);
  if (!file.cause.empty()) throw NetlistError(path + ": " + file.cause);
  return read_netlist(file.text, path);
}

std::optional<int> node_number(const Netlist& netlist, std::string_view name) {
  const std::string key = lower_case(name);
  for (std::size_t i = 0; i < netlist.keys.size(); ++i) {
    if (netlist.keys[i] == key) return netlist.numbers[i];
  }
  // Reached only when no key matched: a ground spelling the netlist never wrote still gives 0,
  // where another unknown name gives nullopt.
  if (is_ground(key)) return 0;
  return std::nullopt;
}

std::string node_table(const Netlist& netlist) {
  std::string table;
  for (std::size_t i = 0; i < netlist.names.size(); ++i) {
    table += netlist.names[i] + " " + std::to_string(netlist.numbers[i]) + "\n";
  }
  return table;
}
