#include "analyser/netlist/spice_netlist.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <span>

#include "analyser/elements.h"
#include "analyser/netlist/spice_number.h"
#include "analyser/network.h"
#include "analyser/run_control.h"
#include "analyser/solution.h"
#include "console/console.h"

namespace {

// The output resistance behind which an E source's controlled voltage is
// stamped. Against an ideal source it costs a grounded load RL the gain
// 20 log10(1 + RO / RL): 0.00087 dB at 1 kilohm. Smaller is not better in 32
// bits: at an output off ground the load's conductance is resolved against
// 1 / RO, and 0.01 ohm measured errors of a few tenths of a dB with loads of
// 10 kilohms, 0.1 ohm below 0.01 dB.
constexpr Real e_source_ohms = 0.1f;

struct Token {
  std::string text;
  std::string key;  // lower case
  int line = 0;
};

// One statement: a line with its continuation lines.
struct Card {
  std::vector<Token> tokens;
  int line = 0;
};

std::string lower_case(std::string_view text) {
  std::string key(text);
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

[[noreturn]] void fail(const std::string& file, int line, const std::string& message) {
  throw NetlistError(file + ":" + std::to_string(line) + ": " + message);
}

[[noreturn]] void fail(const std::string& file, const std::string& message) {
  throw NetlistError(file + ": " + message);
}

bool is_blank(char c) { return static_cast<unsigned char>(c) <= ' ' || c == ','; }
bool is_punctuation(char c) { return c == '(' || c == ')' || c == '='; }

// The line without its comment: from a ';', or from a '$' followed by a
// blank or the line end.
std::string_view without_comment(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ';') return line.substr(0, i);
    if (line[i] == '$' && (i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == '\t')) {
      return line.substr(0, i);
    }
  }
  return line;
}

// Blanks and commas separate tokens; parentheses and '=' are tokens of their own.
void add_tokens(std::string_view text, int line, std::vector<Token>& tokens) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_blank(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    if (!is_punctuation(text[i])) {
      while (end < text.size() && !is_blank(text[end]) && !is_punctuation(text[end])) ++end;
    }
    const std::string_view word = text.substr(i, end - i);
    tokens.push_back({std::string(word), lower_case(word), line});
    i = end;
  }
}

std::string_view trimmed_start(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && is_blank(line[i]) && line[i] != ',') ++i;
  return line.substr(i);
}

bool only_blanks(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// The statements after the title up to .end, comments and .control blocks
// left out, continuation lines joined to the statement they continue.
std::vector<Card> read_cards(std::string_view text, const std::string& file) {
  if (only_blanks(text)) fail(file, "empty netlist");
  std::vector<Card> cards;
  bool in_control = false;
  int line = 0;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view physical = text.substr(at, end - at);
    at = end + 1;
    if (++line == 1) continue;  // the title
    const std::string_view start = trimmed_start(physical);
    if (start.empty() || start[0] == '*') continue;
    std::vector<Token> tokens;
    const bool continuation = start[0] == '+';
    add_tokens(without_comment(continuation ? start.substr(1) : start), line, tokens);
    if (in_control) {
      in_control = !(!continuation && !tokens.empty() && tokens[0].key == ".endc");
      continue;
    }
    if (continuation) {
      if (cards.empty()) fail(file, line, "continuation line with no line to continue");
      auto& previous = cards.back().tokens;
      previous.insert(previous.end(), tokens.begin(), tokens.end());
      continue;
    }
    if (tokens.empty()) continue;
    if (tokens[0].key == ".end") break;
    if (tokens[0].key == ".control") {
      in_control = true;
      continue;
    }
    cards.push_back({std::move(tokens), line});
  }
  return cards;
}

bool is_ground(std::string_view key) { return key == "0" || key == "gnd"; }

// Parameters that change an element's small-signal value, which are not
// applied here; others (ic=, tc1=, ...) have no effect on it and are ignored.
constexpr std::string_view refused_parameters[] = {"m", "ac", "scale", "temp", "dtemp"};

constexpr std::string_view behavioural_words[] = {"value",   "cur",   "vol", "poly",
                                                  "laplace", "table", "freq"};

constexpr std::string_view analysis_cards[] = {".tran", ".op",    ".dc",   ".noise", ".tf", ".sens",
                                               ".pz",   ".disto", ".four", ".pss",   ".sp"};
constexpr std::string_view ignored_cards[] = {".options", ".option",  ".opt",   ".temp",
                                              ".ic",      ".nodeset", ".title", ".width",
                                              ".meas",    ".measure", ".endc"};

bool is_one_of(std::string_view key, std::span<const std::string_view> words) {
  return std::find(words.begin(), words.end(), key) != words.end();
}

struct Reader {
  const std::string& file;
  Netlist netlist;
  std::map<std::string, int> name_index;
  std::vector<int> first_line;  // of each name

  [[noreturn]] void fail_at(int line, const std::string& message) const {
    fail(file, line, message);
  }

  int add_name(const Token& token) {
    const auto [place, added] = name_index.emplace(token.key, int(netlist.names.size()));
    if (added) {
      netlist.names.push_back(token.text);
      netlist.keys.push_back(token.key);
      first_line.push_back(token.line);
    }
    return place->second;
  }

  // The first `count` tokens after the name are node names.
  std::vector<int> nodes(const Card& card, int count) {
    const std::vector<Token>& t = card.tokens;
    std::vector<int> indexes;
    for (int i = 1; i <= count; ++i) {
      if (i >= int(t.size()) || is_punctuation(t[i].text[0])) {
        fail_at(card.line, t[0].text + " needs " + std::to_string(count) + " nodes");
      }
      if (is_one_of(t[i].key, behavioural_words)) {
        fail_at(t[i].line, "unsupported behavioural source " + t[0].text);
      }
    }
    for (int i = 1; i <= count; ++i) indexes.push_back(add_name(t[i]));
    return indexes;
  }

  double value(const Card& card, std::size_t i, const std::string& what) const {
    const std::vector<Token>& t = card.tokens;
    if (i >= t.size() || is_punctuation(t[i].text[0])) {
      fail_at(card.line, "missing " + what + " of " + t[0].text);
    }
    const SpiceNumber number = read_spice_number(t[i].text);
    if (number.verdict == NumberVerdict::unknown_suffix) {
      fail_at(t[i].line, "unknown suffix in '" + t[i].text + "', the " + what + " of " + t[0].text);
    }
    if (number.verdict == NumberVerdict::not_a_number) {
      fail_at(t[i].line, "'" + t[i].text + "' is not a number, the " + what + " of " + t[0].text);
    }
    if (!std::isfinite(number.value) ||
        std::fabs(number.value) > std::numeric_limits<Real>::max()) {
      fail_at(t[i].line,
              "'" + t[i].text + "' is beyond the 32-bit range, the " + what + " of " + t[0].text);
    }
    return number.value;
  }

  void refuse_parameters(const Card& card, std::size_t from) const {
    const std::vector<Token>& t = card.tokens;
    for (std::size_t i = from; i + 1 < t.size(); ++i) {
      if (t[i + 1].text != "=" || !is_one_of(t[i].key, refused_parameters)) continue;
      fail_at(t[i].line, "unsupported parameter " + t[i].key + "= of " + t[0].text);
    }
  }

  void add_element(const Card& card, char type, int nodes_count, std::size_t value_at,
                   const std::string& what) {
    NetlistElement e{type, card.tokens[0].text, nodes(card, nodes_count)};
    e.value = value(card, value_at, what);
    e.line = card.line;
    refuse_parameters(card, value_at + 1);
    netlist.elements.push_back(std::move(e));
  }

  // G n+ n- nc+ nc- gm, or with value=gm.
  void add_transconductance(const Card& card) {
    const std::vector<Token>& t = card.tokens;
    const bool keyword = t.size() > 6 && t[5].key == "value" && t[6].text == "=";
    add_element(card, 'g', 4, keyword ? 7 : 5, "transconductance");
  }

  void add_line(const Card& card) {
    const std::vector<Token>& t = card.tokens;
    NetlistElement e{'t', t[0].text, nodes(card, 4)};
    e.line = card.line;
    std::optional<double> z0, td, f;
    double nl = 0.25;
    for (std::size_t i = 5; i < t.size(); i += 3) {
      if (i + 1 >= t.size() || t[i + 1].text != "=") {
        fail_at(t[i].line, "'" + t[i].text + "' is not a parameter of " + t[0].text);
      }
      const std::string& key = t[i].key;
      if (key == "ic" || key == "rel" || key == "abs") continue;
      const double v = value(card, i + 2, key);
      if (key == "z0" || key == "zo") {
        z0 = v;
      } else if (key == "td") {
        td = v;
      } else if (key == "f") {
        f = v;
      } else if (key == "nl") {
        nl = v;
      } else {
        fail_at(t[i].line, "unsupported parameter " + key + "= of " + t[0].text);
      }
      if (v <= 0) fail_at(t[i].line, key + " of " + t[0].text + " must be above 0");
    }
    if (!z0) fail_at(card.line, "missing z0 of " + t[0].text);
    if (!td && !f) fail_at(card.line, "missing td (or f) of " + t[0].text);
    e.value = *z0;
    e.delay = td ? *td : nl / *f;
    if (++netlist.line_count > max_lines) {
      fail_at(card.line, "more than " + std::to_string(max_lines) + " lines");
    }
    netlist.elements.push_back(std::move(e));
  }

  void add_voltage_source(const Card& card) {
    NetlistElement e{'v', card.tokens[0].text, nodes(card, 2)};
    e.line = card.line;
    e.ac = std::any_of(card.tokens.begin() + 3, card.tokens.end(),
                       [](const Token& t) { return t.key == "ac"; });
    if (e.ac) {
      if (netlist.ac_source >= 0) fail_at(card.line, "unsupported second AC source " + e.name);
      netlist.ac_source = int(netlist.elements.size());
    }
    netlist.elements.push_back(std::move(e));
  }

  void check_current_source(const Card& card) const {
    const std::vector<Token>& t = card.tokens;
    if (t.size() < 3 || is_punctuation(t[1].text[0]) || is_punctuation(t[2].text[0])) {
      fail_at(card.line, t[0].text + " needs 2 nodes");
    }
    for (std::size_t i = 3; i < t.size(); ++i) {
      if (t[i].key == "ac") fail_at(card.line, "unsupported AC current source " + t[0].text);
    }
  }

  void element(const Card& card) {
    const std::string& name = card.tokens[0].text;
    for (const Token& t : card.tokens) {
      if (t.text.find_first_of("{}'") != std::string::npos) {
        fail_at(t.line, "unsupported expression in " + name);
      }
    }
    switch (card.tokens[0].key[0]) {
      case 'r': return add_element(card, 'r', 2, 3, "resistance");
      case 'c': return add_element(card, 'c', 2, 3, "capacitance");
      case 'l': return add_element(card, 'l', 2, 3, "inductance");
      case 'g': return add_transconductance(card);
      case 'e': return add_element(card, 'e', 4, 5, "gain");
      case 't': return add_line(card);
      case 'v': return add_voltage_source(card);
      case 'i': return check_current_source(card);
      case 'x': fail_at(card.line, "unsupported subcircuit call " + name);
      case 'd':
      case 'q':
      case 'm':
      case 'j':
      case 'z': fail_at(card.line, "unsupported semiconductor device " + name);
      case 'f':
      case 'h': fail_at(card.line, "unsupported current-controlled source " + name);
      case 'b': fail_at(card.line, "unsupported behavioural source " + name);
    }
    fail_at(card.line, "unsupported element " + name);
  }

  void ac_card(const Card& card) {
    const std::vector<Token>& t = card.tokens;
    if (netlist.ac) fail_at(card.line, "unsupported second .ac card");
    static const std::map<std::string, AcSweep, std::less<>> sweeps{
        {"dec", AcSweep::decade}, {"oct", AcSweep::octave}, {"lin", AcSweep::linear}};
    const auto sweep = t.size() > 1 ? sweeps.find(t[1].key) : sweeps.end();
    if (t.size() != 5 || sweep == sweeps.end()) {
      fail_at(card.line, "malformed .ac card: .ac dec|oct|lin POINTS START STOP");
    }
    const double points = value(card, 2, "point count");
    if (points < 1 || points > max_ac_points || points != std::floor(points)) {
      fail_at(t[2].line, "the point count of .ac must be a whole number from 1 to " +
                             std::to_string(max_ac_points));
    }
    netlist.ac = AcCard{sweep->second, int(points), value(card, 3, "start frequency"),
                        value(card, 4, "stop frequency")};
    netlist.ac_line = card.line;
  }

  // The first v(node), vdb(node), ... of the card, from token `from` on.
  void output_card(const Card& card, std::size_t from) {
    if (netlist.output) return;
    static constexpr std::string_view voltages[] = {"v", "vm", "vdb", "vp", "vr", "vi"};
    const std::vector<Token>& t = card.tokens;
    for (std::size_t i = from; i + 3 < t.size(); ++i) {
      if (!is_one_of(t[i].key, voltages) || t[i + 1].text != "(") continue;
      if (is_punctuation(t[i + 2].text[0])) continue;
      OutputRequest request{t[i + 2].text, "", t[i].line};
      if (t[i + 3].text != ")") {
        if (i + 4 >= t.size() || t[i + 4].text != ")") continue;
        request.reference = t[i + 3].text;
      }
      netlist.output = request;
      return;
    }
  }

  void dot_card(const Card& card) {
    const std::string& key = card.tokens[0].key;
    const std::vector<Token>& t = card.tokens;
    if (key == ".ac") return ac_card(card);
    if (key == ".print" || key == ".plot") {
      if (t.size() > 1 && t[1].key == "ac") output_card(card, 2);
      return;
    }
    if (key == ".probe" || key == ".save") return output_card(card, 1);
    if (is_one_of(key, ignored_cards)) return;
    if (is_one_of(key, analysis_cards)) {
      if (netlist.other_analysis.empty()) {
        netlist.other_analysis = key;
        netlist.other_analysis_line = card.line;
      }
      return;
    }
    fail_at(card.line, "unsupported " + key);
  }

  void card(const Card& card) {
    const char first = card.tokens[0].key[0];
    if (first == '.') return dot_card(card);
    if (std::isalpha(static_cast<unsigned char>(first))) return element(card);
    fail_at(card.line, "unsupported element " + card.tokens[0].text);
  }
};

// Names joined by voltage sources share one root; the ground names share the
// root `ground`, one past the last name.
struct Joins {
  std::vector<int> parent;
  int ground;

  explicit Joins(const Netlist& n) : parent(n.names.size() + 1), ground(int(n.names.size())) {
    std::iota(parent.begin(), parent.end(), 0);
    for (std::size_t i = 0; i < n.keys.size(); ++i) {
      if (is_ground(n.keys[i])) parent[i] = ground;
    }
  }

  int root(int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  }

  // Ground stays the root of its set.
  void join(int a, int b) {
    a = root(a);
    b = root(b);
    if (a == b) return;
    if (a == ground) std::swap(a, b);
    parent[a] = b;
  }
};

// Every voltage source but the AC source is a short for the small signal:
// its two nodes become one.
void join_nodes(const Netlist& n, Joins& joins) {
  const NetlistElement* source = n.ac_source >= 0 ? &n.elements[n.ac_source] : nullptr;
  const auto input_grounded = [&] {
    return source != nullptr && joins.root(source->nodes[0]) == joins.ground;
  };
  if (input_grounded()) fail(n.file, source->line, "AC source " + source->name + " drives ground");
  for (const NetlistElement& e : n.elements) {
    if (e.type != 'v' || e.ac) continue;
    joins.join(e.nodes[0], e.nodes[1]);
    if (input_grounded()) fail(n.file, e.line, e.name + " shorts the AC source " + source->name);
  }
  if (source != nullptr && joins.root(source->nodes[1]) != joins.ground) {
    fail(
        n.file, source->line,
        "unsupported AC source " + source->name + " off ground (its negative node must be ground)");
  }
  for (const NetlistElement& e : n.elements) {
    if (e.type != 't') continue;
    if (joins.root(e.nodes[1]) != joins.ground || joins.root(e.nodes[3]) != joins.ground) {
      fail(n.file, e.line,
           "unsupported line " + e.name +
               " off ground (its second and fourth nodes must be ground)");
    }
  }
}

void number_nodes(Netlist& n, const std::vector<int>& first_line) {
  Joins joins(n);
  join_nodes(n, joins);
  std::vector<int> group_number(n.names.size() + 1, -1);
  group_number[joins.ground] = 0;
  n.numbers.clear();
  for (std::size_t i = 0; i < n.names.size(); ++i) {
    int& number = group_number[joins.root(int(i))];
    if (number < 0) {
      number = ++n.node_count;
      if (number > max_nodes) {
        fail(n.file, first_line[i], "more than " + std::to_string(max_nodes) + " nodes");
      }
    }
    n.numbers.push_back(number);
  }
}

int named_node(const Netlist& n, const OutputRequest& request) {
  const std::optional<int> number = node_number(n, request.node);
  if (!number) fail(n.file, request.line, "no node named " + request.node);
  if (*number == 0) fail(n.file, request.line, "the output node " + request.node + " is ground");
  return *number;
}

int chosen_node(const Netlist& n, const std::string& name, const std::string& option) {
  const std::optional<int> number = node_number(n, name);
  const auto refuse = [&](const std::string& why) {
    throw UsageError("invalid value '" + name + "' for --" + option + " (" + why + ")");
  };
  if (!number) refuse("no node of that name in " + n.file);
  if (*number == 0) refuse("a node of ground");
  return *number;
}

int input_node(const Netlist& n, const NetlistChoices& choices) {
  if (!choices.input.empty()) return chosen_node(n, choices.input, "input");
  if (n.ac_source < 0) fail(n.file, "no AC voltage source to drive the input");
  return n.numbers[n.elements[n.ac_source].nodes[0]];
}

int output_node(const Netlist& n, const NetlistChoices& choices) {
  if (!choices.output.empty()) return chosen_node(n, choices.output, "output");
  if (!n.output) fail(n.file, "no output node: name one with --output or in a .print ac line");
  const OutputRequest& request = *n.output;
  if (!request.reference.empty()) {
    const std::optional<int> reference = node_number(n, request.reference);
    if (!reference || *reference != 0) {
      fail(n.file, request.line,
           "unsupported differential output v(" + request.node + "," + request.reference + ")");
    }
  }
  return named_node(n, request);
}

std::string ac_problem(AcProblem problem) {
  switch (problem) {
    case AcProblem::none: break;
    case AcProblem::start_not_positive: return ".ac start frequency must be above 0 Hz";
    case AcProblem::stop_below_start: return ".ac stop frequency below its start";
    case AcProblem::shorter_than_one_step: return ".ac range shorter than one step";
    case AcProblem::too_many_points:
      return ".ac card gives more than " + std::to_string(max_ac_points) + " frequencies";
  }
  return "";
}

std::vector<Real> frequency_list(const Netlist& n) {
  const AcPoints points = ac_points(*n.ac);
  if (points.problem != AcProblem::none) fail(n.file, n.ac_line, ac_problem(points.problem));
  std::vector<Real> list;
  for (const double f : points.frequencies) {
    if (!(f <= std::numeric_limits<Real>::max()) || Real(f) == 0) {
      fail(n.file, n.ac_line, ".ac frequencies beyond the 32-bit range");
    }
    list.push_back(stored(f));
  }
  return list;
}

// The range when the command line gives none: the .ac card's points, and
// the equivalent analyser range shown with them.
void set_range(Analyser& a, const Netlist& n, const NetlistChoices& choices) {
  a.frequency_list.clear();
  if (!n.ac) {
    if (choices.own_range) return;
    if (!n.other_analysis.empty()) {
      fail(n.file, n.other_analysis_line,
           "unsupported " + n.other_analysis + " analysis: only an .ac sweep is analysed");
    }
    fail(n.file, "no .ac card: give one or a range on the command line");
  }
  std::vector<Real> list = frequency_list(n);
  a.freq_start = list.front();
  a.freq_end = list.back();
  a.freq_increment = n.ac->sweep == AcSweep::linear
                         ? stored(list.size() > 1 ? double(list[1]) - list[0] : 1)
                         : -Real(list.size());
  if (!choices.own_range) a.frequency_list = std::move(list);
}

Real node(const Netlist& n, const NetlistElement& e, int i) { return Real(n.numbers[e.nodes[i]]); }

void stamp(Analyser& a, const Netlist& n, const NetlistElement& e, int& line) {
  const auto v = [&](int i) { return node(n, e, i); };
  switch (e.type) {
    case 'r': return stamp_branch(a, a.work_real, v(0), v(1), stored(divide(1, stored(e.value))));
    case 'c': return stamp_branch(a, a.work_imag, v(0), v(1), stored(e.value));
    case 'l':
      return stamp_branch(a, a.inv_l_entry, v(0), v(1), stored(divide(-1, stored(e.value))));
    case 'g': return stamp_vccs(a, v(0), v(1), v(2), v(3), stored(e.value));
    case 'e':
      // An ideal source has no nodal form: the controlled voltage behind a
      // small output resistance, the op-amp element's stamp.
      return stamp_element(a, 'A', {v(2), v(3), v(0), v(1), stored(e.value), e_source_ohms});
    case 't': {
      // A lossless line of the same delay: its length in air.
      const Real length = stored(e.delay * speed_of_light);
      a.line_table[line++] = {v(0), v(2), stored(e.value), length, 1, 0};
      return;
    }
  }
}

void stamp_elements(Analyser& a, const Netlist& n) {
  int line = 0;
  for (const NetlistElement& e : n.elements) {
    try {
      stamp(a, n, e, line);
    } catch (const ErrorStop& stop) {
      fail(n.file, e.line, e.name + ": " + std::string(fault_message(stop.fault)));
    }
  }
  save_entry_tables(a);
}

}  // namespace

Netlist read_netlist(std::string_view text, const std::string& file) {
  Reader reader{file, {}, {}, {}};
  reader.netlist.file = file;
  for (const Card& card : read_cards(text, file)) reader.card(card);
  number_nodes(reader.netlist, reader.first_line);
  return std::move(reader.netlist);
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

void load_netlist(Analyser& a, const Netlist& netlist, const NetlistChoices& choices) {
  a.node_count = Real(netlist.node_count);
  a.line_count = Real(netlist.line_count);
  prepare_circuit(a);
  stamp_elements(a, netlist);
  a.input_node = Real(input_node(netlist, choices));
  a.output_node = Real(output_node(netlist, choices));
  set_range(a, netlist, choices);
}
