#include "analyser/netlist/sources.h"

#include <gtest/gtest.h>

#include <map>

#include "analyser/netlist/spice_netlist.h"

namespace {

// Files held in memory, by the path the reader asks for.
struct Files {
  std::map<std::string, std::string> texts;

  FileSource source() const {
    // The function keeps a pointer to this object, not a copy of the map, so the Files must
    // outlive it. Paths are matched as spelled: lib/../common.inc is not reduced to common.inc.
    return [this](const std::string& path, std::string& error) -> std::optional<std::string> {
      const auto found = texts.find(path);
      if (found != texts.end()) return found->second;
      error = "No such file or directory";
      return std::nullopt;
    };
  }
};

const Files library{{
    {"lib/parts.lib",
     "* parts\n"
     ".lib typical\n.param r=1k\n.include ../common.inc\n.endl\n"
     ".lib fast\n.param r=100\n.endl fast\n"},
    {"lib/../common.inc", ".subckt load a\nR1 a 0 {r}\n.ends\n"},
    {"loop.inc", "R1 a 0 1\n.include loop.inc\n"},
    {"lib/self.lib", ".lib a\n.param r=2\n.lib self.lib b\n.endl\n.lib b\n.param c=3\n.endl\n"},
}};

TEST(Includes, PathsRelativeToTheIncludingFileAndSectionsOfLibraries) {
  const std::string text =
      "t\nV1 in 0 AC 1\n.lib lib/parts.lib typical\nX1 in load\n.ac dec 1 1 10\n"
      ".print ac v(in)\n";
  const Netlist n = read_netlist(text, "main.cir", library.source());
  ASSERT_EQ(n.elements.size(), 2u);
  EXPECT_EQ(n.elements[1].name, "X1.R1");
  EXPECT_EQ(n.elements[1].value, 1000);
  // Index 1 is the library and 2 the file it includes, whose path is ../common.inc joined to the
  // library's folder. The element from the subcircuit keeps the file and line of its own card, not
  // those of the X1 card.
  EXPECT_EQ(n.files, (std::vector<std::string>{"main.cir", "lib/parts.lib", "lib/../common.inc"}));
  EXPECT_EQ(n.elements[1].file, 2);
  EXPECT_EQ(n.elements[1].line, 2);
  // Another section of the same file may be read from within it.
  const Netlist self =
      read_netlist("t\n.lib lib/self.lib a\nR1 in 0 {r*c}\n", "main.cir", library.source());
  // Section a sets r=2 and reads section b for c=3, so the value is 2*3 = 6.
  EXPECT_EQ(self.elements[0].value, 6);
}

TEST(Includes, Refusals) {
  struct Case {
    const char* text;
    const char* message;
  };
  // main.cir is not in the map, so its refusal must come from comparing names before the source is
  // asked, or the message would be "cannot read". A .lib with one name opens a section and needs
  // .endl; with two it reads a section from a file.
  const Case cases[] = {
      {".include missing.inc\n", "main.cir:2: cannot read missing.inc: No such file or directory"},
      {".include\n", "main.cir:2: missing file name of .include"},
      {".include a b\n", "main.cir:2: more than one file name after .include"},
      {".include main.cir\n", "main.cir:2: main.cir includes itself"},
      {".include loop.inc\n", "loop.inc:2: loop.inc includes itself"},
      {".lib lib/parts.lib slow\n", "main.cir:2: no section slow in lib/parts.lib"},
      {".lib lib/missing.lib fast\n",
       "main.cir:2: cannot read lib/missing.lib: No such file or directory"},
      {".lib defined\nR1 a 0 1\n", "main.cir:2: no .endl for .lib defined"},
      {".lib\n", "main.cir:2: malformed .lib card: .lib FILE SECTION, or .lib SECTION ... .endl"},
      {".endl\n", "main.cir:2: .endl without .lib"},
  };
  for (const Case& c : cases) {
    try {
      read_netlist(std::string("t\n") + c.text, "main.cir", library.source());
      ADD_FAILURE() << c.text << " is read";
    } catch (const NetlistError& error) {
      EXPECT_EQ(std::string(error.what()), c.message) << c.text;
    }
  }
}

// Sections that each read the next one twice: 2^11 reads of one small file.
std::string doubling_library() {
  std::string text;
  for (int i = 0; i < 11; ++i) {
    const std::string next = ".lib d.lib s" + std::to_string(i + 1) + "\n";
    // Section i takes four lines, 4i+1 to 4i+4, which fixes the line number expected in the test
    // below.
    text += ".lib s" + std::to_string(i) + "\n" + next + next + ".endl\n";
  }
  return text + ".lib s11\nR1 a 0 1\n.endl\n";
}

TEST(Includes, ReadsAndTheirBytesAreBounded) {
  const Files doubling{{{"d.lib", doubling_library()}}};
  const Files large{{{"big.inc", "* " + std::string(40 << 20, 'x') + "\nR1 a 0 1\n"}}};
  struct Case {
    const Files& files;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {doubling, ".lib d.lib s0\n", "d.lib:39: more than 1000 files included"},
      {large, ".include big.inc\n.include big.inc\n",
       "main.cir:3: files included past 64 MB in all, each counted every time it is read"},
  };
  for (const Case& c : cases) {
    try {
      read_netlist(std::string("t\n") + c.text, "main.cir", c.files.source());
      ADD_FAILURE() << c.text << " is read";
    } catch (const NetlistError& error) {
      EXPECT_EQ(std::string(error.what()), c.message) << c.text;
    }
  }
}

TEST(Includes, ControlBlocksOfIncludedFilesCount) {
  const Files files{{{"sweep.inc", ".control\nac lin 3 1 3\nprint v(out)\n.endc\n"}}};
  const Netlist n = read_netlist("t\nV1 in 0 AC 1\nR1 in out 1k\nR2 out 0 1k\n.include sweep.inc\n",
                                 "main.cir", files.source());
  ASSERT_TRUE(n.ac);
  EXPECT_EQ(n.ac->points, 3);
  // File 1 is sweep.inc: the sweep is credited to the file that holds the ac line, not to the
  // netlist that includes it.
  EXPECT_EQ(n.ac_file, 1);
  ASSERT_TRUE(n.output);
  EXPECT_EQ(n.output->node, "out");
}

}  // namespace
