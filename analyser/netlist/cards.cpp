/*
 * Reads the cards of a deck into a Netlist: elements with node indexes and small-signal values,
 * couplings, the AC sweep and the requested output. Each card is dispatched on its first
 * character, to a dot card or to an element reader, which checks its tokens and appends to the one
 * netlist that the Reader holds. What would change the result and cannot be modelled stops the
 * reading with a file and line; some other cards and commands are skipped or noted as warnings.
 * The .control block has to be read after all the cards, because its sweep and output count only
 * where the cards gave none.
 */
#include "analyser/netlist/cards.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <span>

#include "analyser/netlist/spice_number.h"
#include "analyser/run_control.h"

namespace {

// Found where a node name is expected, one of these shows that the card has fewer nodes than its
// letter calls for and goes on with an expression.
constexpr std::string_view behavioural_words[] = {"value",   "cur",   "vol", "poly",
                                                  "laplace", "table", "freq"};

// These are not refused: the first one met is recorded in the netlist with its place.
constexpr std::string_view analysis_cards[] = {".tran", ".op",    ".dc",   ".noise", ".tf", ".sens",
                                               ".pz",   ".disto", ".four", ".pss",   ".sp"};
constexpr std::string_view ignored_cards[] = {".options", ".option", ".opt",   ".temp", ".ic",
                                              ".nodeset", ".title",  ".width", ".endc"};
// The analyses a .print or .plot line may name instead of ac.
constexpr std::string_view other_analyses[] = {"tran", "dc", "op",   "noise", "disto",
                                               "tf",   "pz", "sens", "sp",    "pss"};
// What a .control block says that this reader reads; `run` runs the
// analysis, which happens anyway.
constexpr std::string_view read_commands[] = {"ac", "print", "plot", "wrdata", "run"};

// The match is exact, so callers pass a token's key or another string spelt as in the tables.
bool is_one_of(std::string_view key, std::span<const std::string_view> words) {
  return std::find(words.begin(), words.end(), key) != words.end();
}

// The small-signal value of an R, C or L from what follows its nodes.
struct PassiveValue {
  // On return from passive at least one of value and ac is set; m and scale stay 1 when the card
  // does not give them, so they can be applied unconditionally.
  std::optional<double> value;
  std::optional<double> ac;  // R only
  double m = 1;
  double scale = 1;
};

// Holds the state of one reading. The deck and first_use belong to the caller and must outlive it;
// an instance serves a single deck, as nothing here is reset.
struct Reader {
  const Deck& deck;
  Netlist netlist;
  // Maps a node's key to its index, which is the same in netlist.names, netlist.keys and
  // first_use; the three must grow together.
  std::map<std::string, int> name_index;
  std::vector<NamePlace>& first_use;
  std::vector<std::string> ignored_commands;
  // The first ac line of the control block, kept apart from netlist.ac so that a .ac card can take
  // precedence.
  std::optional<AcCard> control_ac;
  int control_ac_line = 0;
  int control_ac_file = 0;
  bool measure_said = false;

  // The line is passed separately because a token carries its own, which may differ from the line
  // where its card starts.
  [[noreturn]] void fail_at(const Card& card, int line, const std::string& message) const {
    fail(deck.files[card.file], line, message);
  }
  [[noreturn]] void fail_at(const Card& card, const std::string& message) const {
    fail_at(card, card.line, message);
  }

  int add_name(const Card& card, const Token& token) {
    // emplace leaves an existing entry alone, so a known key returns its old index and the name
    // keeps the spelling of its first use. A new key gets the current length of names as its
    // index.
    const auto [place, added] = name_index.emplace(token.key, int(netlist.names.size()));
    if (added) {
      netlist.names.push_back(token.text);
      netlist.keys.push_back(token.key);
      first_use.push_back({card.file, token.line});
    }
    return place->second;
  }

  // The first `count` tokens after the name are node names.
  std::vector<int> nodes(const Card& card, int count) {
    const std::vector<Token>& t = card.tokens;
    std::vector<int> indexes;
    for (int i = 1; i <= count; ++i) {
      // Every node is checked before the first is registered in the loop below, so the error names
      // the card rather than a later symptom.
      if (i >= int(t.size()) || is_punctuation(t[i].text[0])) {
        fail_at(card, card.name() + " needs " + std::to_string(count) + " nodes");
      }
      // For "E1 out 0 value = ..." the third node would be "value"; without this test it would be
      // taken for a node name.
      if (is_one_of(t[i].key, behavioural_words)) {
        fail_at(card, t[i].line, "unsupported behavioural source " + card.name());
      }
    }
    for (int i = 1; i <= count; ++i) indexes.push_back(add_name(card, t[i]));
    return indexes;
  }

  bool is_value(const Card& card, std::size_t i) const {
    const std::vector<Token>& t = card.tokens;
    // A token followed by "=" is a parameter's name, even if it could be read as a number.
    if (i >= t.size() || (i + 1 < t.size() && t[i + 1].text == "=")) return false;
    if (t[i].value) return true;
    // An unknown suffix still counts as a value here, so that value() gets to see the token and
    // reports the suffix itself.
    return read_spice_number(t[i].text).verdict != NumberVerdict::not_a_number;
  }

  double value(const Card& card, std::size_t i, const std::string& what) const {
    const std::vector<Token>& t = card.tokens;
    if (i >= t.size() || is_punctuation(t[i].text[0])) {
      fail_at(card, "missing " + what + " of " + card.name());
    }
    const std::string of = ", the " + what + " of " + card.name();
    double v = 0;
    // A token that already carries a number is taken as it is; only the others are parsed from
    // their text.
    if (t[i].value) {
      v = *t[i].value;
    } else {
      const SpiceNumber number = read_spice_number(t[i].text);
      if (number.verdict == NumberVerdict::unknown_suffix) {
        fail_at(card, t[i].line, "unknown suffix in '" + t[i].text + "'" + of);
      }
      if (number.verdict == NumberVerdict::not_a_number) {
        fail_at(card, t[i].line, "'" + t[i].text + "' is not a number" + of);
      }
      v = number.value;
    }
    // The number is held as a double but has to fit a Real later; this also stops infinities and
    // NaN, whichever way the number was obtained.
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<Real>::max()) {
      fail_at(card, t[i].line, "'" + t[i].text + "' is beyond the 32-bit range" + of);
    }
    return v;
  }

  [[noreturn]] void refuse_token(const Card& card, std::size_t i) const {
    const Token& t = card.tokens[i];
    // Tells a named parameter from a stray token, so that the message quotes the right thing.
    if (i + 1 < card.tokens.size() && card.tokens[i + 1].text == "=") {
      fail_at(card, t.line, "unsupported parameter " + t.key + "= of " + card.name());
    }
    fail_at(card, t.line, "unsupported '" + t.text + "' after the value of " + card.name());
  }

  // R, C, L: a value (a second one replaces it), then parameters, each
  // applied as the simulator applies it or refused. `value_names` are the
  // keyword forms of the value, `ignored` parameters with no effect on
  // the small signal.
  PassiveValue passive(const Card& card, const std::string& what,
                       std::span<const std::string_view> value_names,
                       std::span<const std::string_view> ignored, bool takes_ac) const {
    const std::vector<Token>& t = card.tokens;
    PassiveValue p;
    std::size_t i = 3;
    // Starts after the name and two nodes. "R1 a b 1k 2k" passes twice and ends with 2k; a third
    // number is left to the parameter loop, which refuses it.
    for (int values = 0; values < 2 && is_value(card, i); ++values, ++i) {
      p.value = value(card, i, what);
    }
    const bool parameter_next = i + 1 < t.size() && t[i + 1].text == "=";
    // Nothing was read as a value and no parameter follows, so this call is made for its error: it
    // says what is wrong with the token instead of calling it an unsupported extra.
    if (i == 3 && i < t.size() && !parameter_next && !(takes_ac && t[i].key == "ac")) {
      value(card, i, what);
    }
    while (i < t.size()) {
      // The form without "=", as in "ac 2k", takes two tokens; every other parameter takes three,
      // the name, the "=" and the value.
      if (takes_ac && t[i].key == "ac" && is_value(card, i + 1)) {
        p.ac = value(card, i + 1, "AC " + what);
        i += 2;
        continue;
      }
      if (i + 1 >= t.size() || t[i + 1].text != "=") refuse_token(card, i);
      const std::string& key = t[i].key;
      if (is_one_of(key, value_names)) {
        p.value = value(card, i + 2, what);
      } else if (takes_ac && key == "ac") {
        p.ac = value(card, i + 2, "AC " + what);
      } else if (key == "m") {
        p.m = value(card, i + 2, "multiplier");
        // A multiplier of 0 would divide by zero in resistor and inductor, and a negative one
        // would turn the sign of the value.
        if (p.m <= 0) fail_at(card, t[i].line, "m of " + card.name() + " must be above 0");
      } else if (key == "scale") {
        p.scale = value(card, i + 2, "scale");
      } else if (!is_one_of(key, ignored)) {
        refuse_token(card, i);
      }
      i += 3;
    }
    // Only a resistor can pass with ac alone. For C and L takes_ac is false, so their callers may
    // dereference value without a test.
    if (!p.value && !p.ac) fail_at(card, "missing " + what + " of " + card.name());
    return p;
  }

  // Calling nodes again after the caller has done so is harmless: the names are known by then and
  // give the same indexes.
  void add(const Card& card, char type, int node_count, double v) {
    NetlistElement e{type, card.name(), nodes(card, node_count)};
    e.value = v;
    e.line = card.line;
    e.file = card.file;
    netlist.elements.push_back(std::move(e));
  }

  void resistor(const Card& card) {
    static constexpr std::string_view names[] = {"r", "resistance"};
    static constexpr std::string_view ignored[] = {"tc1", "tc2", "tce", "noisy"};
    // Checks the nodes before the value, so that a card that is too short is reported for its
    // nodes; the indexes themselves are fetched again in add.
    nodes(card, 2);
    const PassiveValue p = passive(card, "resistance", names, ignored, true);
    // The AC resistance, when given, replaces the ordinary one. Resistors in parallel divide: 1k
    // with m=2 becomes 500.
    add(card, 'r', 2, (p.ac ? *p.ac : *p.value) * p.scale / p.m);
  }

  void capacitor(const Card& card) {
    static constexpr std::string_view names[] = {"c", "capacitance"};
    static constexpr std::string_view ignored[] = {"ic", "tc1", "tc2"};
    nodes(card, 2);
    const PassiveValue p = passive(card, "capacitance", names, ignored, false);
    // Parallel capacitors add up, so m multiplies here: 1n with m=2 becomes 2n.
    add(card, 'c', 2, *p.value * p.scale * p.m);
  }

  void inductor(const Card& card) {
    static constexpr std::string_view names[] = {"l", "inductance"};
    static constexpr std::string_view ignored[] = {"ic", "tc1", "tc2"};
    nodes(card, 2);
    const PassiveValue p = passive(card, "inductance", names, ignored, false);
    // Parallel inductors divide like resistors, so m is a divisor.
    add(card, 'l', 2, *p.value * p.scale / p.m);
  }

  // G n+ n- nc+ nc- gm, or with value=gm; m= multiplies.
  void transconductance(const Card& card) {
    const std::vector<Token>& t = card.tokens;
    nodes(card, 4);
    // With the keyword the number sits behind "value" and "=", at token 7 instead of 5.
    const bool keyword = t.size() > 6 && t[5].key == "value" && t[6].text == "=";
    std::size_t i = keyword ? 7 : 5;
    double gm = value(card, i++, "transconductance");
    for (; i < t.size(); i += 3) {
      // Only m= may follow, in groups of three tokens; a repeated m multiplies again.
      if (t[i].key != "m" || i + 1 >= t.size() || t[i + 1].text != "=") refuse_token(card, i);
      gm *= value(card, i + 2, "multiplier");
    }
    add(card, 'g', 4, gm);
  }

  void voltage_gain(const Card& card) {
    nodes(card, 4);
    const double gain = value(card, 5, "gain");
    // The name, four nodes and the gain are six tokens, so token 6 is already one too many.
    if (card.tokens.size() > 6) refuse_token(card, 6);
    add(card, 'e', 4, gain);
  }

  void line(const Card& card) {
    const std::vector<Token>& t = card.tokens;
    NetlistElement e{'t', card.name(), nodes(card, 4)};
    e.line = card.line;
    e.file = card.file;
    std::optional<double> z0, td, f;
    // The electrical length in wavelengths at f, a quarter wave unless nl= says otherwise.
    double nl = 0.25;
    for (std::size_t i = 5; i < t.size(); i += 3) {
      if (i + 1 >= t.size() || t[i + 1].text != "=") {
        fail_at(card, t[i].line, "'" + t[i].text + "' is not a parameter of " + card.name());
      }
      const std::string& key = t[i].key;
      // Skipped before the value is read, so it is not subject to the check that values are above
      // 0; the loop still steps over all three tokens.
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
        fail_at(card, t[i].line, "unsupported parameter " + key + "= of " + card.name());
      }
      // Applies to each parameter read here, which also keeps f from being a zero divisor below.
      if (v <= 0) fail_at(card, t[i].line, key + " of " + card.name() + " must be above 0");
    }
    if (!z0) fail_at(card, "missing z0 of " + card.name());
    if (!td && !f) fail_at(card, "missing td (or f) of " + card.name());
    e.value = *z0;
    // A given td wins over f and nl. With f=1G and the default nl the delay is 0.25 / 1E9 = 0.25
    // ns.
    e.delay = td ? *td : nl / *f;
    // Counts before comparing, so exactly max_lines lines are accepted.
    if (++netlist.line_count > max_lines) {
      fail_at(card, "more than " + std::to_string(max_lines) + " lines");
    }
    netlist.elements.push_back(std::move(e));
  }

  // V and I: an AC value makes the source the input.
  // V and I: an AC value makes the source the input. Any other current
  // source is open for the small signal, and connects nothing.
  void source(const Card& card, char type) {
    const std::vector<Token>& t = card.tokens;
    // The search starts after the name and two nodes, so a node called "ac" does not make the
    // source an input.
    const bool ac = t.size() > 3 && std::any_of(t.begin() + 3, t.end(),
                                                [](const Token& t) { return t.key == "ac"; });
    if (type == 'i' && !ac) {
      // Returning before nodes() is called keeps the source's nodes out of the name table, but a
      // card without two of them is still refused.
      if (t.size() < 3 || is_punctuation(t[1].text[0]) || is_punctuation(t[2].text[0])) {
        fail_at(card, card.name() + " needs 2 nodes");
      }
      return;
    }
    NetlistElement e{type, card.name(), nodes(card, 2)};
    e.line = card.line;
    e.file = card.file;
    e.ac = ac;
    if (e.ac) {
      if (netlist.ac_source >= 0)
        fail_at(card, "unsupported second AC source " + e.name + " (one source drives the input)");
      // The element is appended below, so the present size is the index it will have.
      netlist.ac_source = int(netlist.elements.size());
    }
    netlist.elements.push_back(std::move(e));
  }

  void coupling(const Card& card) {
    const std::vector<Token>& t = card.tokens;
    if (t.size() < 4 || is_punctuation(t[1].text[0]) || is_punctuation(t[2].text[0])) {
      fail_at(card, card.name() + " needs two inductors and a coupling");
    }
    const double k = value(card, 3, "coupling");
    if (t.size() > 4) refuse_token(card, 4);
    // The limits themselves are refused too: a coupling of exactly 1 or -1 fails.
    if (!(std::fabs(k) < 1)) {
      fail_at(card, t[3].line, "the coupling of " + card.name() + " must be above -1 and below 1");
    }
    // The inductors are kept by key and not looked up, so a coupling may stand before the
    // inductors it names.
    netlist.couplings.push_back({card.name(), t[1].key, t[2].key, k, card.line, card.file});
  }

  void element(const Card& card) {
    for (const Token& t : card.tokens) {
      // Looks at the whole card before the dispatch, so an expression is named as the cause
      // whatever the element. Tokens that already have a value pass, even if their text still
      // shows the braces.
      if (!t.value && t.text.find_first_of("{}'") != std::string::npos) {
        fail_at(card, t.line, "unsupported expression in " + card.name());
      }
    }
    // The first letter of the key picks the reader. The refusing cases need no break because
    // fail_at does not return.
    switch (card.tokens[0].key[0]) {
      case 'r': return resistor(card);
      case 'c': return capacitor(card);
      case 'l': return inductor(card);
      case 'g': return transconductance(card);
      case 'e': return voltage_gain(card);
      case 't': return line(card);
      case 'v': return source(card, 'v');
      case 'i': return source(card, 'i');
      case 'k': return coupling(card);
      case 'd':
      case 'q':
      case 'm':
      case 'j':
      case 'z':
        fail_at(card, "unsupported semiconductor device " + card.name() +
                          " (it has no linear model here: give its small-signal equivalent)");
      case 'f':
      case 'h':
        fail_at(card, "unsupported current-controlled source " + card.name() +
                          " (the nodal method has no branch currents)");
      case 'b': fail_at(card, "unsupported behavioural source " + card.name());
    }
    fail_at(card, "unsupported element " + card.name());
  }

  // Serves both the .ac card and the ac line of a control block; `what` is the spelling used in
  // the messages.
  AcCard ac_card(const Card& card, std::string_view what) const {
    const std::vector<Token>& t = card.tokens;
    static const std::map<std::string, AcSweep, std::less<>> sweeps{
        {"dec", AcSweep::decade}, {"oct", AcSweep::octave}, {"lin", AcSweep::linear}};
    const auto sweep = t.size() > 1 ? sweeps.find(t[1].key) : sweeps.end();
    // The keyword, the sweep type, the points and two frequencies make exactly five tokens;
    // anything more is refused like anything missing.
    if (t.size() != 5 || sweep == sweeps.end()) {
      fail_at(card, "malformed " + std::string(what) + " card: " + std::string(what) +
                        " dec|oct|lin POINTS START STOP");
    }
    const double points = value(card, 2, "point count");
    // Tested as a double before the conversion to int, so a fraction such as 10.5 is refused
    // instead of cut to 10.
    if (points < 1 || points > max_ac_points || points != std::floor(points)) {
      fail_at(card, t[2].line,
              "the point count of " + std::string(what) + " must be a whole number from 1 to " +
                  std::to_string(max_ac_points));
    }
    return AcCard{sweep->second, int(points), value(card, 3, "start frequency"),
                  value(card, 4, "stop frequency")};
  }

  // The first v(node), vdb(node), ... of the card, from token `from` on.
  void output_card(const Card& card, std::size_t from) {
    // The first output found in the deck is kept, so the order in which cards are read decides.
    if (netlist.output) return;
    static constexpr std::string_view voltages[] = {"v", "vm", "vdb", "vp", "vr", "vi"};
    const std::vector<Token>& t = card.tokens;
    // The shortest form, "v ( out )", takes four tokens, hence the bound. A token that starts no
    // complete request is passed over without an error.
    for (std::size_t i = from; i + 3 < t.size(); ++i) {
      if (!is_one_of(t[i].key, voltages) || t[i + 1].text != "(") continue;
      if (is_punctuation(t[i + 2].text[0])) continue;
      OutputRequest request{t[i + 2].text, "", t[i].line, card.file};
      // With two nodes, as in the tokens "v ( a b )", a is the output and b its reference, and the
      // closing bracket must come one token later.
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
    if (key == ".ac") {
      if (netlist.ac) fail_at(card, "unsupported second .ac card");
      netlist.ac = ac_card(card, ".ac");
      netlist.ac_line = card.line;
      netlist.ac_file = card.file;
      return;
    }
    if (key == ".print" || key == ".plot") {
      // The analysis name is stepped over before the search for a voltage. A line for another
      // analysis is dropped, so its voltages do not become the output.
      if (t.size() > 1 && t[1].key == "ac") return output_card(card, 2);
      if (t.size() > 1 && is_one_of(t[1].key, other_analyses)) return;
      return output_card(card, 1);
    }
    if (key == ".probe" || key == ".save") return output_card(card, 1);
    if (key == ".meas" || key == ".measure") return measure_card(card);
    if (is_one_of(key, ignored_cards)) return;
    if (is_one_of(key, analysis_cards)) {
      // Only the first such card is kept, with the place where it stands.
      if (netlist.other_analysis.empty()) {
        netlist.other_analysis = key;
        netlist.other_analysis_line = card.line;
        netlist.other_analysis_file = card.file;
      }
      return;
    }
    fail_at(card, "unsupported " + key);
  }

  // A measurement the user asked for and will not see: said once, at the
  // first such card, with the option that measures the response instead.
  void measure_card(const Card& card) {
    if (measure_said) return;
    measure_said = true;
    netlist.warnings.push_back(deck.files[card.file] + ":" + std::to_string(card.line) +
                               ": .meas cards are not evaluated; --measure gives the peak, "
                               "the -3 dB frequencies, the bandwidth and Q");
  }

  void card(const Card& card) {
    const char first = card.tokens[0].key[0];
    if (first == '.') return dot_card(card);
    // The cast matters because isalpha is undefined for negative values, which a plain char above
    // 127 can have.
    if (std::isalpha(static_cast<unsigned char>(first))) return element(card);
    fail_at(card, "unsupported element " + card.name());
  }

  // A .control block: its ac line is the analysis when there is no .ac
  // card, its print, plot and wrdata lines name the output when no card
  // does; the rest is listed once.
  void control(const std::vector<Card>& lines) {
    // output_card keeps an output that is already set, so the one from the cards is put aside here
    // and restored after the loop, where it overrides what the block named.
    std::optional<OutputRequest> card_output = netlist.output;
    netlist.output.reset();
    for (const Card& line : lines) {
      const std::string& key = line.tokens[0].key;
      // Only the first ac line is parsed, and it must be well formed even when a .ac card exists.
      // A later one falls through to the last branch, where read_commands keeps it off the ignored
      // list.
      if (key == "ac" && !control_ac) {
        control_ac = ac_card(line, "ac");
        control_ac_line = line.line;
        control_ac_file = line.file;
      } else if (key == "print" || key == "plot" || key == "wrdata") {
        output_card(line, 1);
      } else if (!is_one_of(key, read_commands) &&
                 std::find(ignored_commands.begin(), ignored_commands.end(), key) ==
                     ignored_commands.end()) {
        ignored_commands.push_back(key);
      }
    }
    if (card_output) netlist.output = card_output;
    if (!netlist.ac && control_ac) {
      netlist.ac = control_ac;
      netlist.ac_line = control_ac_line;
      netlist.ac_file = control_ac_file;
    }
    if (ignored_commands.empty()) return;
    std::string list;
    for (const std::string& command : ignored_commands) {
      list += (list.empty() ? "" : ", ") + command;
    }
    netlist.warnings.push_back(netlist.file + ": .control commands ignored: " + list);
  }
};

}  // namespace

Netlist read_elements(const Deck& deck, const std::vector<Card>& cards,
                      std::vector<NamePlace>& first_use) {
  // first_use should be empty on entry, since names are appended to it and their indexes count
  // from 0.
  Reader reader{deck, {}, {}, first_use, {}, {}, 0, 0};
  // Needs at least one file in the deck; the first one gives the netlist its name.
  reader.netlist.file = deck.files[0];
  reader.netlist.files = deck.files;
  for (const Card& card : cards) reader.card(card);
  reader.control(deck.control);
  // A member of a local object is not moved implicitly on return, so without std::move the netlist
  // would be copied.
  return std::move(reader.netlist);
}
