// For tests that run commands as a user does and look at the files they
// leave: a folder of each test's own, a file read whole, and a shell command
// run with its standard streams on files.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <utility>

// Built with AddressSanitizer or ThreadSanitizer, whose shadow memory
// cannot run under a limit on virtual memory (ulimit -v).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool built_with_sanitizers = true;
#elif defined(__has_feature)
inline constexpr bool built_with_sanitizers =
    __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
inline constexpr bool built_with_sanitizers = false;
#endif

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

// Reads the FIFO at `path` from now until `text()`: whatever writers open it
// in between write to this reader, and a writer that never comes, or one
// that replaced the FIFO instead, leaves the text empty rather than the test
// waiting for ever.
struct FifoReader {
  int reader = -1, keeper = -1;
  std::future<std::string> read;

  explicit FifoReader(const std::filesystem::path& path) {
    reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    keeper = ::open(path.c_str(), O_WRONLY);  // no end of file before text()
    ::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) & ~O_NONBLOCK);
    read = std::async(std::launch::async, [this] {
      std::string text;
      char block[4096];
      for (ssize_t n; (n = ::read(reader, block, sizeof block)) > 0;) text.append(block, n);
      return text;
    });
  }
  ~FifoReader() {
    if (keeper >= 0) ::close(keeper);
    if (read.valid()) read.wait();
    ::close(reader);
  }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  // Everything written since, once the writers have closed the FIFO.
  std::string text() {
    ::close(std::exchange(keeper, -1));
    return read.get();
  }
};
