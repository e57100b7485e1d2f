// For tests that run commands as a user does and look at the files they
// leave: a folder of each test's own, a file read whole, and a shell command
// run with its standard streams on files.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

struct ProcessRun {
  int status = -1;  // the exit status; -1 when the process did not exit
  std::string out, err;
};

inline std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The exit status in a wait status; -1 when the process did not exit.
inline int exit_status(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

// Runs `command` in a shell, its streams as they are; the exit status.
inline int shell(const std::string& command) { return exit_status(std::system(command.c_str())); }

// An empty folder named after `prefix`, this process and the running test
// (its suite and its name, so that tests of one name in two suites never meet),
// removed with everything in it when the object goes.
struct TestFolder {
  std::filesystem::path path;

  explicit TestFolder(const std::string& prefix) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string test = std::string(info->test_suite_name()) + "-" + info->name();
    std::replace(test.begin(), test.end(), '/', '-');
    path = std::filesystem::temp_directory_path() /
           (prefix + "-" + std::to_string(::getpid()) + "-" + test);
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TestFolder() { std::filesystem::remove_all(path); }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  std::string file(const std::string& name) const { return (path / name).string(); }

  // Writes `text` to the file `name`; its path.
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(path / name, std::ios::binary) << text;
    return file(name);
  }

  std::size_t entries() const {
    return std::size_t(std::distance(std::filesystem::directory_iterator(path), {}));
  }

  // Runs the shell words `command` inside the folder with `typed` as standard
  // input; the files that carry the streams are gone again afterwards.
  ProcessRun run(const std::string& command, const std::string& typed = "") const {
    write(".in", typed);
    const int status = shell("cd '" + path.string() + "' && " + command + " <.in >.out 2>.err");
    ProcessRun r{status, contents(path / ".out"), contents(path / ".err")};
    for (const char* name : {".in", ".out", ".err"}) std::filesystem::remove(path / name);
    return r;
  }
};
