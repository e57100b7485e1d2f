// A strict reader of the XML subset an SVG picture uses, for tests: the
// declaration, elements, double-quoted attributes, text and the five
// predefined entities. Anything else is not well-formed.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;  // the element's own text, entities replaced
  std::vector<XmlElement> children;

  // Every element of this name at any depth below, in document order.
  std::vector<const XmlElement*> all(std::string_view wanted) const;
  std::string attribute(const std::string& key) const;
};

// Throws std::runtime_error naming the offset of the first fault.
XmlElement parse_xml(std::string_view document);
