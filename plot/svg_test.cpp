/*
 * Pins down the exact strings that xml_text and coordinate return, for ordinary input and at the
 * edges of what UTF-8 allows.
 */
#include "plot/svg.h"

#include <gtest/gtest.h>

namespace {

TEST(Svg, TextIsEscapedAndMadeValidUtf8) {
  struct Case {
    std::string text, expected;
  };
  // Each refused byte gives its own "?", so the four bytes beyond U+10FFFF give four.
  const Case cases[] = {
      {"plain.cir", "plain.cir"},
      {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c'"},
      {"tab\there\nline", "tab?here?line"},
      {"\x7f", "?"},
      {"µ Ω °", "µ Ω °"},
      {"\xff\xfe", "??"},
      {"\xc3", "?"},                 // cut short
      {"\xc0\xaf", "??"},            // overlong
      {"\xed\xa0\x80", "???"},       // a surrogate
      {"\xf4\x90\x80\x80", "????"},  // beyond U+10FFFF
      {"\xf0\x9f\x93\x88", "\xf0\x9f\x93\x88"},
  };
  for (const Case& c : cases) EXPECT_EQ(xml_text(c.text), c.expected) << c.text;
}

TEST(Svg, CoordinatesToATenthOfAPixel) {
  EXPECT_EQ(coordinate(12.345), "12.3");
  // Plain rounding would give "-0.0".
  EXPECT_EQ(coordinate(-0.01), "0.0");
  EXPECT_EQ(coordinate(800), "800.0");
}

}  // namespace
