// The few SVG elements a plot is drawn with, written as text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Point {
  double x = 0, y = 0;
};

// Text made safe inside an element or an attribute: the XML specials as
// entities; control characters and bytes that are not UTF-8 as "?".
std::string xml_text(std::string_view text);

// A pixel coordinate, to a tenth of a pixel.
std::string coordinate(double value);

// The SVG text under construction; each function adds one element.
struct Svg {
  std::string text;

  void open(double width, double height, std::string_view title);
  void close();
  void line(Point from, Point to, std::string_view style);
  void rectangle(Point corner, double width, double height, std::string_view style);
  void polyline(const std::vector<Point>& points, std::string_view style);
  void polygon(const std::vector<Point>& points, std::string_view style);
  void circle(Point centre, double radius, std::string_view style);
  // `style` carries the anchor, size and any rotation.
  void label(Point at, std::string_view words, std::string_view style);
};
