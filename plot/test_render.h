// Pictures drawn as a viewer draws them, for tests: rsvg-convert makes a PNG
// of an SVG document.
#pragma once

#include <string>

#include "testing/test_process.h"

inline bool rsvg_convert_installed() {
  return shell("command -v rsvg-convert >/dev/null 2>&1") == 0;
}

struct Rendering {
  ProcessRun run;   // rsvg-convert's exit status and messages
  std::string png;  // the file it made; empty when it made none
};

inline Rendering render_svg(const std::string& svg) {
  const TestFolder folder("render");
  folder.write("picture.svg", svg);
  Rendering r{folder.run("rsvg-convert picture.svg -o picture.png"), ""};
  r.png = contents(folder.path / "picture.png");
  return r;
}
