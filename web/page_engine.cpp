// The designer's batch command line, run inside the page: the page hands
// over an argument vector, the designer runs it through its own front door
// as the installed program would, and the page gets back what a terminal
// would have seen: the exit status, standard output, standard error and
// every file the run wrote. Nothing here designs anything.
#include <emscripten/emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "console/command_line.h"
#include "designer/command_line.h"

namespace {

// The folder of the in-memory file system the page points the output
// options at; emptied before every run so that only its own files show.
const std::filesystem::path output_folder = "/out";

void put_json_string(std::string& json, std::string_view text) {
  json.reserve(json.size() + text.size() + text.size() / 8 + 2);
  json += '"';
  for (;;) {
    const auto special = std::find_if(text.begin(), text.end(), [](char c) {
      return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    });
    json.append(text.begin(), special);
    if (special == text.end()) break;
    const auto byte = static_cast<unsigned char>(*special);
    if (byte < 0x20) {
      constexpr char hex[] = "0123456789abcdef";
      json += "\\u00";
      json += hex[byte >> 4];
      json += hex[byte & 15];
    } else {
      json += '\\';
      json += *special;
    }
    text.remove_prefix(std::size_t(special - text.begin()) + 1);
  }
  json += '"';
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string whole_file(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return {};
  std::string text(size, '\0');
  std::ifstream file(path, std::ios::binary);
  file.read(text.data(), std::streamsize(text.size()));
  return text;
}

// Standard output and standard error caught in strings while it lives.
struct CapturedStreams {
  std::ostringstream out;
  std::ostringstream err;
  std::streambuf* old_out = std::cout.rdbuf(out.rdbuf());
  std::streambuf* old_err = std::cerr.rdbuf(err.rdbuf());
  ~CapturedStreams() {
    std::cout.rdbuf(old_out);
    std::cerr.rdbuf(old_err);
  }
};

std::string result_json(int status, const std::string& out, const std::string& err) {
  std::string json = "{\"status\":" + std::to_string(status) + ",\"stdout\":";
  put_json_string(json, out);
  json += ",\"stderr\":";
  put_json_string(json, err);
  json += ",\"files\":{";
  bool first = true;
  for (const auto& entry : std::filesystem::directory_iterator(output_folder)) {
    if (!first) json += ',';
    first = false;
    put_json_string(json, entry.path().filename().string());
    json += ':';
    put_json_string(json, whole_file(entry.path()));
  }
  return json + "}}";
}

std::string kept_result;

// The in-memory file system starts with a umask that masks every
// permission, so new files could not be read back; a shell's usual one.
const bool shell_umask = (umask(022), true);

}  // namespace

extern "C" {

// The option table as --help shows it: [{"name","argument","help"}, ...].
EMSCRIPTEN_KEEPALIVE const char* designer_options() {
  kept_result = "[";
  for (const Option& option : designer_program.options) {
    if (kept_result.size() > 1) kept_result += ',';
    kept_result += "{\"name\":";
    put_json_string(kept_result, option.name);
    kept_result += ",\"argument\":";
    put_json_string(kept_result, option.argument);
    kept_result += ",\"help\":";
    put_json_string(kept_result, option.help);
    kept_result += '}';
  }
  kept_result += ']';
  return kept_result.c_str();
}

// One run of the command line with the given arguments, one a line (the
// program's name not among them). The result is JSON:
// {"status":N,"stdout":"...","stderr":"...","files":{"NAME":"...",...}}.
EMSCRIPTEN_KEEPALIVE const char* designer_run(const char* arguments) {
  std::filesystem::remove_all(output_folder);
  std::filesystem::create_directories(output_folder);
  std::vector<std::string> storage{std::string(designer_program.name)};
  for (std::string& argument : split_lines(arguments)) storage.push_back(std::move(argument));
  std::vector<char*> argv;
  for (std::string& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int status = 0;
  std::string out;
  std::string err;
  {
    CapturedStreams streams;
    status = run_command_line(designer_program, int(storage.size()), argv.data(), run_designer);
    out = streams.out.str();
    err = streams.err.str();
  }
  kept_result = result_json(status, out, err);
  return kept_result.c_str();
}
}
