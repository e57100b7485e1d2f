/*
 * Turns a document into a tree of XmlElement values by recursive descent, and looks things up in
 * that tree. parse_xml puts one Reader over the text, steps past an optional declaration and calls
 * element(), which calls itself for the children. The reading functions share the cursor `at` and
 * move it forward, so the order of their calls is the grammar, and a mismatch throws from fail()
 * with the cursor's offset. The Reader merely views the document, which must outlive the parse;
 * the tree owns its strings.
 */
#include "plot/test_xml.h"

#include <cctype>

namespace {

struct Reader {
  std::string_view text;
  std::size_t at = 0;

  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("not well-formed at " + std::to_string(at) + ": " + what);
  }
  bool done() const { return at >= text.size(); }
  char peek() const { return done() ? '\0' : text[at]; }
  // substr throws std::out_of_range for a start past the end, so `at` may reach text.size() but
  // must not pass it.
  bool starts(std::string_view prefix) const { return text.substr(at).starts_with(prefix); }
  void expect(std::string_view prefix) {
    if (!starts(prefix)) fail("expected " + std::string(prefix));
    at += prefix.size();
  }
  void skip_space() {
    while (!done() && std::isspace(static_cast<unsigned char>(peek()))) ++at;
  }
  std::string name() {
    const std::size_t first = at;
    while (!done() && (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '-' ||
                       peek() == '_' || peek() == ':' || peek() == '.'))
      ++at;
    if (at == first) fail("expected a name");
    return std::string(text.substr(first, at - first));
  }
  // Text up to `stop`, with its entities replaced.
  std::string characters(char stop) {
    std::string out;
    while (!done() && peek() != stop) {
      // Reached for attribute values alone: element text stops at '<' before this line.
      if (peek() == '<') fail("'<' in text");
      const unsigned char c = static_cast<unsigned char>(peek());
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') fail("control character");
      if (peek() != '&') {
        out += text[at++];
        continue;
      }
      // A replacement is not scanned again: "&amp;lt;" gives "&lt;", not "<".
      static constexpr std::pair<std::string_view, char> entities[] = {
          {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
      bool known = false;
      for (const auto& [entity, c] : entities) {
        if (!starts(entity)) continue;
        out += c;
        at += entity.size();
        known = true;
        break;
      }
      if (!known) fail("unknown entity");
    }
    return out;
  }
  XmlElement element() {
    expect("<");
    XmlElement e;
    e.name = name();
    for (;;) {
      skip_space();
      if (starts("/>")) {
        at += 2;
        return e;
      }
      if (peek() == '>') break;
      const std::string key = name();
      expect("=\"");
      if (e.attributes.count(key) != 0) fail("attribute " + key + " twice");
      e.attributes[key] = characters('"');
      expect("\"");
    }
    ++at;
    for (;;) {
      // Text on both sides of a child is joined, so the content a<b/>c leaves "ac" here.
      e.text += characters('<');
      if (done()) fail("unclosed <" + e.name + ">");
      if (starts("</")) break;
      e.children.push_back(element());
    }
    expect("</");
    if (name() != e.name) fail("mismatched end of <" + e.name + ">");
    skip_space();
    expect(">");
    return e;
  }
};

void collect(const XmlElement& e, std::string_view wanted, std::vector<const XmlElement*>& out) {
  for (const XmlElement& child : e.children) {
    // The pointers lead into the tree itself, so they last until it is changed or destroyed.
    if (child.name == wanted) out.push_back(&child);
    collect(child, wanted, out);
  }
}

}  // namespace

std::vector<const XmlElement*> XmlElement::all(std::string_view wanted) const {
  std::vector<const XmlElement*> found;
  collect(*this, wanted, found);
  return found;
}

std::string XmlElement::attribute(const std::string& key) const {
  const auto found = attributes.find(key);
  // A missing attribute and an empty one give the same result.
  return found == attributes.end() ? "" : found->second;
}

XmlElement parse_xml(std::string_view document) {
  Reader r{document};
  if (r.starts("<?xml")) {
    const std::size_t end = document.find("?>");
    if (end == std::string_view::npos) r.fail("unclosed declaration");
    r.at = end + 2;
  }
  r.skip_space();
  XmlElement root = r.element();
  r.skip_space();
  if (!r.done()) r.fail("content after the root element");
  return root;
}
