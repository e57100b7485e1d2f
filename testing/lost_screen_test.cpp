// Both programs with a standard output that cannot be written, a full disk
// or a pipe whose reader has gone, through a whole session that would
// otherwise end normally, in the dialogue and in batch.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/test_process.h"

namespace {

struct Session {
  const char* program;
  const char* name;
  std::vector<const char*> arguments;
  // What the user types, one answer per line; empty for the batch sessions, which then meet the
  // end of input at once.
  const char* typed;
};

const Session sessions[] = {
    {ANALYSER, "circuit-analyser", {}, "Y\n" EXAMPLES_DIR "/one.cir\nN\nN\n"},
    {DESIGNER, "bandpass-designer", {}, "2,-1\n0\nY\n0,0\n3,-2\n-5\nY\n-1,0\n"},
    {ANALYSER, "circuit-analyser", {"--csv", "-", EXAMPLES_DIR "/two.cir"}, ""},
    {DESIGNER,
     "bandpass-designer",
     {"--order", "2", "--centre", "1000", "--bandwidth", "100", "--gbw", "1", "--total-gain", "1",
      "--c1", "10000"},
     ""},
    // Output far beyond a pipe's buffer: the write fails before the end.
    {DESIGNER,
     "bandpass-designer",
     {"--order", "2", "--centre", "1000", "--bandwidth", "100", "--gbw", "1", "--total-gain", "1",
      "--c1", "10000", "--tolerance", "1", "--runs", "2000", "--runs-csv", "-"},
     ""},
};

struct Outcome {
  // Kept undecoded, because the tests must tell an exit from a death by signal.
  int raw = -1;  // the wait status
  std::string err;
};

struct TemporaryFile {
  // mkstemp overwrites the X's in place, so path must be declared before descriptor: members are
  // initialised in that order.
  std::string path = (std::filesystem::temp_directory_path() / "lost-screen-XXXXXX").string();
  int descriptor = ::mkstemp(path.data());
  ~TemporaryFile() {
    ::close(descriptor);
    std::filesystem::remove(path);
  }
};

// Runs the session with standard output on `out`.
Outcome run(const Session& session, int out) {
  TemporaryFile in, err;
  // The unnamed stream is closed at the end of this statement, so the input is complete before the
  // child opens it.
  std::ofstream(in.path) << session.typed;
  // Built before the fork, which leaves the child nothing but system calls to make. execv wants a
  // null pointer at the end.
  std::vector<char*> argv{const_cast<char*>(session.program)};
  for (const char* argument : session.arguments) argv.push_back(const_cast<char*>(argument));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(::open(in.path.c_str(), O_RDONLY), STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err.descriptor, STDERR_FILENO);
    ::execv(session.program, argv.data());
    ::_exit(127);
  }
  int raw = 0;
  ::waitpid(child, &raw, 0);
  return {raw, contents(err.path)};
}

TEST(LostScreen, FullDiskEndsTheRunWithTheCause) {
  const int full = ::open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  for (const Session& session : sessions) {
    const Outcome outcome = run(session, full);
    EXPECT_EQ(exit_status(outcome.raw), 1) << session.name;
    // Comparing all of standard error also shows that the error is reported once.
    EXPECT_EQ(outcome.err, std::string(session.name) +
                               ": write error on standard output: No space left on device\n");
  }
  ::close(full);
}

TEST(LostScreen, AReaderThatHasGoneEndsTheRunQuietlyAsSigpipeDoes) {
  for (const Session& session : sessions) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    // The read end was closed before the fork inside run(). Had the child inherited it, the pipe
    // would still have a reader and no SIGPIPE would come.
    const Outcome outcome = run(session, ends[1]);
    ::close(ends[1]);
    EXPECT_TRUE(WIFSIGNALED(outcome.raw) && WTERMSIG(outcome.raw) == SIGPIPE)
        << session.name << " " << outcome.raw;
    EXPECT_EQ(outcome.err, "") << session.name;
  }
}

TEST(LostScreen, AReaderThatLeavesMidwayGetsTheSameEnd) {
  TestFolder folder("lost-screen");
  // The backslash keeps the outer shell from expanding PIPESTATUS, a bash array whose element 0 is
  // the analyser's status, not head's.
  const ProcessRun r = folder.run("bash -c \"'" ANALYSER "' --csv - --points 20000 '" EXAMPLES_DIR
                                  "/two.cir' 2>errors | head -3; echo \\${PIPESTATUS[0]}\"");
  // Takes the last line: the search starts before the final newline, so "a\n141\n" gives "141\n".
  // A shell reports death by signal as 128 plus its number, and SIGPIPE is 13.
  EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), "141\n") << r.out;
  EXPECT_EQ(contents(folder.path / "errors"), "");
}

}  // namespace
