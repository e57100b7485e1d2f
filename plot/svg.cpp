/*
 * Builds an SVG document by appending text: open writes the header and a white background, the
 * drawing functions add one element each, and close ends the root element. Well-formed output
 * needs that order, and later elements cover earlier ones. Numbers pass through coordinate and
 * words through xml_text, whereas a style goes in as it stands, so it must already be complete
 * attributes such as fill="white".
 */
#include "plot/svg.h"

#include <charconv>

namespace {

// The length of the UTF-8 sequence starting at `text[i]`, or 0 when the bytes
// there are not one.
std::size_t utf8_length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  unsigned int lowest_second = 0x80, highest_second = 0xBF;
  // Bytes 80 to BF only continue a sequence, C0 and C1 could only begin overlong forms, and F5
  // upwards lies beyond Unicode, so all of these leave the length at 0.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (lead == 0xE0) lowest_second = 0xA0;   // no overlong forms
  if (lead == 0xED) highest_second = 0x9F;  // no surrogates
  // F0 80 to F0 8F would spell code points below U+10000, which fit in three bytes.
  if (lead == 0xF0) lowest_second = 0x90;
  if (lead == 0xF4) highest_second = 0x8F;  // nothing beyond U+10FFFF
  // Checked before any further byte is read, so that a sequence cut short is not read past the end
  // of the text.
  if (length == 0 || i + length > text.size()) return 0;
  if (byte(i + 1) < lowest_second || byte(i + 1) > highest_second) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string xml_text(std::string_view text) {
  std::string safe;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t length = utf8_length(text, i);
      safe += length == 0 ? "?" : text.substr(i, length);
      // Only the bad byte is skipped, so what follows is judged afresh: C3 followed by "a" gives
      // "?a".
      i += length == 0 ? 1 : length;
      continue;
    }
    // Advanced here because the loop header does not do it and each case below leaves by continue.
    ++i;
    switch (c) {
      case '&': safe += "&amp;"; continue;
      case '<': safe += "&lt;"; continue;
      case '>': safe += "&gt;"; continue;
      case '"': safe += "&quot;"; continue;
    }
    safe += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
  }
  return safe;
}

// to_chars ignores the locale, so the decimal sign is a point, as SVG needs. -0.01 rounds to
// "-0.0", which loses its sign.
std::string coordinate(double value) {
  char text[64];
  const std::to_chars_result result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
  std::string number(text, result.ptr);
  return number == "-0.0" ? "0.0" : number;
}

void Svg::open(double width, double height, std::string_view title) {
  const std::string w = coordinate(width), h = coordinate(height);
  text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  text += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
          "\" viewBox=\"0 0 " + w + " " + h +
          "\" font-family=\"DejaVu Sans, Liberation Sans, Arial, Helvetica, sans-serif\" "
          "font-size=\"12\">\n";
  text += "<title>" + xml_text(title) + "</title>\n";
  rectangle({0, 0}, width, height, "fill=\"white\"");
}

void Svg::close() { text += "</svg>\n"; }

void Svg::line(Point from, Point to, std::string_view style) {
  text += "<line x1=\"" + coordinate(from.x) + "\" y1=\"" + coordinate(from.y) + "\" x2=\"" +
          coordinate(to.x) + "\" y2=\"" + coordinate(to.y) + "\" " + std::string(style) + "/>\n";
}

void Svg::rectangle(Point corner, double width, double height, std::string_view style) {
  text += "<rect x=\"" + coordinate(corner.x) + "\" y=\"" + coordinate(corner.y) + "\" width=\"" +
          coordinate(width) + "\" height=\"" + coordinate(height) + "\" " + std::string(style) +
          "/>\n";
}

void Svg::polyline(const std::vector<Point>& points, std::string_view style) {
  text += "<polyline points=\"";
  for (std::size_t i = 0; i < points.size(); ++i) {
    // One space between pairs, as in "1.0,2.0 3.0,4.0"; no points give an empty attribute.
    if (i > 0) text += ' ';
    text += coordinate(points[i].x) + "," + coordinate(points[i].y);
  }
  text += "\" " + std::string(style) + "/>\n";
}

void Svg::polygon(const std::vector<Point>& points, std::string_view style) {
  text += "<polygon points=\"";
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) text += ' ';
    text += coordinate(points[i].x) + "," + coordinate(points[i].y);
  }
  text += "\" " + std::string(style) + "/>\n";
}

void Svg::circle(Point centre, double radius, std::string_view style) {
  text += "<circle cx=\"" + coordinate(centre.x) + "\" cy=\"" + coordinate(centre.y) + "\" r=\"" +
          coordinate(radius) + "\" " + std::string(style) + "/>\n";
}

// The words are escaped here, so callers pass plain text; escaped beforehand, an "&" would show as
// "&amp;" in the picture.
void Svg::label(Point at, std::string_view words, std::string_view style) {
  text += "<text x=\"" + coordinate(at.x) + "\" y=\"" + coordinate(at.y) + "\" " +
          std::string(style) + ">" + xml_text(words) + "</text>\n";
}
