// Each manual page's OPTIONS section lists exactly the options that the
// program's --help shows, with the same short forms and argument names.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// "-h --help" or "--start HZ": an option as both texts name it.
using Options = std::set<std::string>;

std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The option lines of --help: "  -h, --help   text", "      --start HZ   text".
Options help_options(const std::string& help) {
  static const std::regex option_line(R"(^  (?:-(\w), |    )--([\w-]+)(?: (\S+))?)");
  Options options;
  for (const std::string& line : lines_of(help)) {
    std::smatch m;
    if (!std::regex_search(line, m, option_line)) continue;
    std::string option = m[1].matched ? "-" + m[1].str() + " " : "";
    option += "--" + m[2].str();
    if (m[3].matched) option += " " + m[3].str();
    options.insert(option);
  }
  return options;
}

// A .TP tag line of the OPTIONS section read the same way: macro name,
// font changes (also inside a word: \fIRE\fR,\fIIM\fR), quotes, brackets
// around a word and the comma between two forms dropped, "\-" read as "-".
std::string tag_option(std::string tag) {
  tag = std::regex_replace(tag, std::regex(R"(^\.[A-Z]+)"), "");
  tag = std::regex_replace(tag, std::regex(R"(\\f[BIRP])"), "");
  tag = std::regex_replace(tag, std::regex(R"(\\-)"), "-");
  tag = std::regex_replace(tag, std::regex(R"([\"=]|, )"), " ");
  // Brackets around a whole word go; inside one (G[,G...]) they are its own.
  tag = std::regex_replace(tag, std::regex(R"((^|\s)\[([^\]\s]*)\](?=\s|$))"), "$1$2");
  std::string short_form, long_form, argument;
  std::istringstream words(tag);
  for (std::string word; words >> word;) {
    if (word == ",") continue;
    if (word.starts_with("--")) {
      long_form = word;
    } else if (word.starts_with("-")) {
      short_form = word;
    } else {
      argument = word;
    }
  }
  std::string option = short_form.empty() ? "" : short_form + " ";
  option += long_form;
  if (!argument.empty()) option += " " + argument;
  return option;
}

Options manual_options(const std::string& page) {
  Options options;
  bool in_options = false;
  bool tag_next = false;
  for (const std::string& line : lines_of(page)) {
    if (line.starts_with(".SH")) in_options = line == ".SH OPTIONS";
    if (!in_options) continue;
    if (tag_next) options.insert(tag_option(line));
    tag_next = line == ".TP";
  }
  return options;
}

std::string file_contents(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ManualPages, OptionsMatchHelp) {
  const struct {
    const char* program;
    const char* page;
  } programs[] = {
      {ANALYSER, MAN_DIR "/circuit-analyser.1"},
      {DESIGNER, MAN_DIR "/bandpass-designer.1"},
  };
  for (const auto& p : programs) {
    SCOPED_TRACE(p.page);
    const Options from_help = help_options(output_of(std::string("'") + p.program + "' --help"));
    ASSERT_FALSE(from_help.empty());
    EXPECT_EQ(manual_options(file_contents(p.page)), from_help);
  }
}

}  // namespace
