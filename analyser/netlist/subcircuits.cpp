/*
 * Flattens a deck's subcircuits into one list of cards. read_body sorts the deck's cards into a
 * tree of definitions, add_globals collects the names shared by every instance, and expand then
 * walks the top definition, copying element cards and replacing each X card by the expanded body
 * of its subcircuit. Definitions only point at the deck's cards, while the result holds copies
 * with prefixed names and evaluated expressions. The globals have to be complete before the
 * expansion, because node consults them for each name.
 */
#include "analyser/netlist/subcircuits.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "analyser/netlist/expressions.h"

namespace {

// A node in the tree of nested definitions. A null card marks the top of the deck, which has no
// .subckt line. The unique_ptr keeps a definition's address fixed while its parent's list grows,
// as parent and the frames hold plain pointers to it.
struct Definition {
  std::string name;  // lower case
  const Card* card = nullptr;
  const Definition* parent = nullptr;  // the definition it is written in
  std::vector<std::string> ports;      // lower case
  std::vector<Assignment> defaults;
  std::vector<const Card*> body;  // its cards but the definitions it holds
  std::vector<std::unique_ptr<Definition>> local;
};

// One instance being expanded.
struct Frame {
  const Definition* definition;
  Scope* scope;
  std::string prefix;                  // "X1.X2."
  std::map<std::string, Token> ports;  // by lower-case port name
  const Frame* caller;
  // Differs from caller when a subcircuit is used away from where it is written: if X1's body
  // calls a subcircuit defined at the top, caller is X1's frame and lexical the top's. Recursion
  // is checked along caller; definitions and parameters are looked up along lexical.
  const Frame* lexical;  // the instance of the definition this one is written in
  int depth;
};

// These words can stand where a node is expected: in "E1 a b value = {...}" the third of an E's
// four node places holds "value", which must not get an instance prefix.
bool is_behavioural_word(std::string_view key) {
  static constexpr std::string_view words[] = {"value",   "cur",   "vol", "poly",
                                               "laplace", "table", "freq"};
  return std::find(std::begin(words), std::end(words), key) != std::end(words);
}

// The node names that follow an element's name.
std::size_t node_count(char type) {
  switch (type) {
    case 'r':
    case 'c':
    case 'l':
    case 'v':
    case 'i':
    case 'b':
    case 'd':
    case 'f':
    case 'h': return 2;
    case 'q':
    case 'j':
    case 'z': return 3;
    case 'e':
    case 'g':
    case 't':
    case 'm': return 4;
  }
  return 0;
}

// Where the parameters of a .subckt or X card start: at "params:" or at the
// first name followed by '='; the token count when there are none.
std::size_t parameters_start(const Card& card, std::size_t from) {
  // The result is the index of the name, not of the '='. For "X1 a b amp gain = 2" it is 4, so the
  // token before it is the subcircuit's name.
  const std::vector<Token>& t = card.tokens;
  for (std::size_t i = from; i < t.size(); ++i) {
    if (t[i].key.starts_with("params:")) return i;
    if (i + 1 < t.size() && t[i + 1].text == "=") return i;
  }
  return t.size();
}

// Assignments are parsed from the card's raw text, so this cuts it at the token's offset. The 7 is
// the length of "params:", which may be joined to the first name as in "params:gain=2". The view
// points into the card, which must outlive it.
std::string_view parameters_text(const Card& card, std::size_t start) {
  if (start >= card.tokens.size()) return {};
  std::size_t offset = card.tokens[start].offset;
  if (card.tokens[start].key.starts_with("params:")) offset += 7;
  std::string_view text = std::string_view(card.text).substr(offset);
  while (!text.empty() && static_cast<unsigned char>(text[0]) <= ' ') text.remove_prefix(1);
  return text;
}

struct Expander {
  const Deck& deck;
  Definition top;
  Scope global;
  std::set<std::string, std::less<>> global_nodes;
  std::vector<Card> cards;
  int elements = 0;

  [[noreturn]] void fail_at(const Card& card, const std::string& message) const {
    fail(deck.files[card.file], card.line, message);
  }

  // Expression errors are caught here and in evaluate and raised again at the card's file and
  // line; `what` goes in front of the message to name the instance or element.
  std::vector<Assignment> assignments(const Card& card, std::string_view text,
                                      const std::string& what) const {
    try {
      return read_assignments(text);
    } catch (const ExpressionError& error) {
      fail_at(card, what + expression_message(error, text));
    }
  }

  double evaluate(const Card& card, std::string_view text, const Scope& scope,
                  const std::string& what) const {
    try {
      return evaluate_expression(text, scope);
    } catch (const ExpressionError& error) {
      fail_at(card, what + expression_message(error, text));
    }
  }

  // --- definitions ---------------------------------------------------------

  void read_header(Definition& d, const Card& card) {
    const std::vector<Token>& t = card.tokens;
    if (t.size() < 2 || is_punctuation(t[1].text[0])) fail_at(card, "missing name of .subckt");
    d.name = t[1].key;
    d.card = &card;
    const std::size_t start = parameters_start(card, 2);
    // In ".subckt amp in out gain = 2" start is 4, so tokens 2 and 3 become the ports and the rest
    // the defaults.
    for (std::size_t i = 2; i < start; ++i) {
      if (is_punctuation(t[i].text[0])) fail_at(card, "malformed node list of .subckt " + d.name);
      d.ports.push_back(t[i].key);
    }
    d.defaults = assignments(card, parameters_text(card, start), "");
  }

  void add_definition(Definition& into, std::unique_ptr<Definition> d) const {
    // Names clash only within one enclosing definition. A nested definition may reuse an outer
    // name and then hides it, since find_definition searches from the inside out.
    for (const auto& other : into.local) {
      if (other->name == d->name) fail_at(*d->card, "second definition of subcircuit " + d->name);
    }
    into.local.push_back(std::move(d));
  }

  // The cards of `into` from `at` on, up to its .ends (or the deck's end at
  // the top).
  void read_body(Definition& into, std::size_t& at) {
    while (at < deck.cards.size()) {
      const Card& card = deck.cards[at++];
      const std::string& key = card.tokens[0].key;
      if (key == ".subckt") {
        auto d = std::make_unique<Definition>();
        d->parent = &into;
        read_header(*d, card);
        // The index is shared by reference: the nested call leaves it just past its own .ends, and
        // this loop resumes there.
        read_body(*d, at);
        add_definition(into, std::move(d));
      } else if (key == ".ends") {
        if (into.card == nullptr) fail_at(card, ".ends without .subckt");
        if (card.tokens.size() > 1 && card.tokens[1].key != into.name) {
          fail_at(card, ".ends " + card.tokens[1].text + " closes subcircuit " + into.name);
        }
        return;
      } else {
        into.body.push_back(&card);
      }
    }
    if (into.card != nullptr) fail_at(*into.card, "no .ends for subcircuit " + into.name);
  }

  // The names of .global cards, wherever they are written.
  void add_globals(const Definition& d) {
    for (const Card* card : d.body) {
      if (card->tokens[0].key != ".global") continue;
      for (std::size_t i = 1; i < card->tokens.size(); ++i)
        global_nodes.insert(card->tokens[i].key);
    }
    for (const auto& local : d.local) add_globals(*local);
  }

  // --- instances -----------------------------------------------------------

  Token node(const Frame& frame, const Token& token) const {
    // Ground, globals and behavioural words keep their names in every instance, and this test
    // comes before the ports, so a global name wins over a port of the same name. An empty prefix
    // means the top level, where names are final already.
    if (is_punctuation(token.text[0]) || is_behavioural_word(token.key) || is_ground(token.key) ||
        global_nodes.contains(token.key) || frame.prefix.empty()) {
      return token;
    }
    const auto port = frame.ports.find(token.key);
    if (port != frame.ports.end()) {
      // The port's token was resolved in the caller's frame, so it needs no further prefix however
      // deep the nesting. Line and offset stay those of the card being expanded, whose text the
      // offset indexes.
      Token actual = port->second;
      actual.line = token.line;
      actual.offset = token.offset;
      return actual;
    }
    Token local = token;
    local.text = frame.prefix + token.text;
    // Text and key get the same prefix, so node mid in X1.X2 reads "X1.X2.mid" while its key stays
    // lower case for lookups.
    local.key = lower_case(frame.prefix) + token.key;
    return local;
  }

  // A behavioural source's expressions are its own, which are refused later.
  void evaluate_values(Card& card, const Scope& scope) const {
    const auto behavioural = [](const Token& t) { return is_behavioural_word(t.key); };
    if (std::any_of(card.tokens.begin(), card.tokens.end(), behavioural)) return;
    for (Token& token : card.tokens) {
      // Only braced or quoted tokens are expressions. The result goes into the token's value and
      // its text is left as written.
      if (token.text[0] != '{' && token.text[0] != '\'') continue;
      token.value = evaluate(card, token.text, scope, card.name() + ": ");
    }
  }

  void add_element(const Frame& frame, const Card& written) {
    // The count runs over the whole expansion, since nested calls multiply: three levels of 100
    // calls each would already give a million copies of an innermost element.
    if (++elements > max_expanded_elements) {
      fail_at(written, "more than " + std::to_string(max_expanded_elements) +
                           " elements once subcircuits are expanded");
    }
    Card card = written;
    card.prefix = frame.prefix;
    std::vector<Token>& t = card.tokens;
    const char type = t[0].key[0];
    // A card may have fewer tokens than its type needs, so the count is limited to those after the
    // name.
    const std::size_t nodes = std::min(node_count(type), t.size() - 1);
    for (std::size_t i = 1; i <= nodes; ++i) t[i] = node(frame, t[i]);
    // The elements a K couples and an F or H senses are named as elements.
    const std::size_t first_name = type == 'k' ? 1 : 3;
    // A K has its two names right after its own; an F or H has one, after two nodes. Inside X1,
    // "F1 a b V1 5" has V1 renamed to X1.V1, in step with the prefix its source receives.
    const std::size_t names = type == 'k' ? 2 : type == 'f' || type == 'h' ? 1 : 0;
    for (std::size_t i = first_name; i < first_name + names && i < t.size(); ++i) {
      t[i].text = frame.prefix + t[i].text;
      t[i].key = lower_case(frame.prefix) + t[i].key;
    }
    evaluate_values(card, *frame.scope);
    cards.push_back(std::move(card));
  }

  const Definition* find_definition(const Frame& frame, const std::string& key) const {
    for (const Frame* f = &frame; f != nullptr; f = f->lexical) {
      for (const auto& d : f->definition->local) {
        if (d->name == key) return d.get();
      }
    }
    return nullptr;
  }

  // The loop has no end test: the definition must be on the lexical chain, as the parent of one
  // returned by find_definition for the same frame is.
  const Frame* frame_of(const Frame& frame, const Definition* definition) const {
    const Frame* f = &frame;
    while (f->definition != definition) f = f->lexical;
    return f;
  }

  void call(const Frame& frame, const Card& card) {
    const std::vector<Token>& t = card.tokens;
    const std::string name = frame.prefix + t[0].text;
    const std::size_t start = parameters_start(card, 1);
    // The subcircuit's name is the last token before the parameters, and the tokens between it and
    // the X name are nodes. "X1 a b amp gain = 2" gives start 4, name_at 3 and two nodes. With
    // nothing but parameters after X1, name_at is 0.
    const std::size_t name_at = start - 1;
    if (name_at < 1 || is_punctuation(t[name_at].text[0])) {
      fail_at(card, name + " needs a subcircuit name");
    }
    const Definition* d = find_definition(frame, t[name_at].key);
    if (d == nullptr) fail_at(card, "unknown subcircuit " + t[name_at].text + " of " + name);
    // Only the chain of open calls is searched, so using one subcircuit many times side by side is
    // allowed.
    for (const Frame* f = &frame; f != nullptr; f = f->caller) {
      if (f->definition == d)
        fail_at(card, "recursive call of subcircuit " + d->name + " by " + name);
    }
    if (frame.depth + 1 > max_subcircuit_depth) {
      fail_at(card, "subcircuit calls nested more than " + std::to_string(max_subcircuit_depth) +
                        " deep");
    }
    if (name_at - 1 != d->ports.size()) {
      fail_at(card, name + " gives " + std::to_string(name_at - 1) + " nodes for the " +
                        std::to_string(d->ports.size()) + " of subcircuit " + d->name);
    }
    Frame inner{d, nullptr, name + ".", {}, &frame, frame_of(frame, d->parent), frame.depth + 1};
    for (std::size_t i = 0; i < d->ports.size(); ++i) {
      if (is_punctuation(t[i + 1].text[0])) fail_at(card, "malformed node list of " + name);
      inner.ports.emplace(d->ports[i], node(frame, t[i + 1]));
    }
    // Chained to the instance the definition is written in, not to the caller, so defaults do not
    // see the caller's parameters.
    Scope scope{inner.lexical->scope, {}};
    std::map<std::string, double> given;
    for (const Assignment& a : assignments(card, parameters_text(card, start), name + ": ")) {
      const bool known = std::any_of(d->defaults.begin(), d->defaults.end(),
                                     [&](const Assignment& p) { return p.name == a.name; });
      // Refused only when undeclared; a subcircuit with its own parameter m takes it like any
      // other.
      if (!known && a.name == "m") {
        fail_at(card, "unsupported multiplier m= of " + name + " (a subcircuit's parallel copies)");
      }
      if (!known) fail_at(card, "subcircuit " + d->name + " has no parameter " + a.name);
      // Values on the X card belong to the caller's scope: in gain={gain} the right-hand name is
      // the caller's.
      given[a.name] = evaluate(card, a.expression, *frame.scope, name + ": ");
    }
    // Defaults are worked out in the order written, each seeing those before it with the call's
    // values in place. With defaults a=1 b={2*a} and a=5 on the X card, b becomes 10.
    for (const Assignment& p : d->defaults) {
      const auto value = given.find(p.name);
      scope.values[p.name] = value != given.end()
                                 ? value->second
                                 : evaluate(*d->card, p.expression, scope, name + ": ");
    }
    // The scope lives in this call's stack frame, which is enough because the whole instance is
    // expanded before call returns.
    inner.scope = &scope;
    expand(inner);
  }

  void set_parameters(const Frame& frame, const Card& card, Scope& scope) const {
    std::string_view text = std::string_view(card.text).substr(card.tokens[0].text.size());
    while (!text.empty() && static_cast<unsigned char>(text[0]) <= ' ') text.remove_prefix(1);
    const std::string what =
        frame.prefix.empty() ? "" : frame.prefix.substr(0, frame.prefix.size() - 1) + ": ";
    // Each value is stored before the next is evaluated, so a later assignment can use an earlier
    // one, on the same card or a previous one.
    for (const Assignment& a : assignments(card, text, what)) {
      scope.values[a.name] = evaluate(card, a.expression, scope, what);
    }
  }

  // The cards of the instance, its parameters first.
  void expand(const Frame& frame) {
    Scope& scope = *frame.scope;
    // A separate first pass lets an element use a parameter whose .param card comes after it in
    // the body.
    for (const Card* card : frame.definition->body) {
      if (card->tokens[0].key == ".param") set_parameters(frame, *card, scope);
    }
    for (const Card* card : frame.definition->body) {
      const std::string& key = card->tokens[0].key;
      if (key == ".param" || key == ".global") continue;
      if (key[0] == 'x') {
        call(frame, *card);
      } else if (key[0] != '.') {
        add_element(frame, *card);
      } else if (frame.definition != &top) {
        fail_at(*card, "unsupported " + key + " inside subcircuit " + frame.definition->name);
      } else {
        Card copy = *card;
        // Of the dot cards kept, only .ac has its expressions evaluated; the others are passed on
        // as written.
        if (key == ".ac") evaluate_values(copy, scope);
        cards.push_back(std::move(copy));
      }
    }
  }
};

}  // namespace

std::vector<Card> expand_subcircuits(const Deck& deck) {
  // Nested definitions point back at expander.top as their parent, so the expander must not be
  // moved or copied once read_body has run.
  Expander expander{deck, {}, {}, {}, {}};
  std::size_t at = 0;
  expander.read_body(expander.top, at);
  expander.add_globals(expander.top);
  const Frame top{&expander.top, &expander.global, "", {}, nullptr, nullptr, 0};
  expander.expand(top);
  return std::move(expander.cards);
}
