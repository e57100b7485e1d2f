// Both programs with a standard output that cannot be written, a full disk
// or a pipe whose reader has gone, through a whole session that would
// otherwise end normally.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testing/test_process.h"

namespace {

struct Session {
  const char* program;
  const char* name;
  const char* typed;
};

const Session sessions[] = {
    {ANALYSER, "circuit-analyser", "Y\n" EXAMPLES_DIR "/one.cir\nN\nN\n"},
    {DESIGNER, "bandpass-designer", "2,-1\n0\nY\n0,0\n3,-2\n-5\nY\n-1,0\n"},
};

struct Outcome {
  int status = -1;
  std::string err;
};

struct TemporaryFile {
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
  std::ofstream(in.path) << session.typed;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(::open(in.path.c_str(), O_RDONLY), STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err.descriptor, STDERR_FILENO);
    ::execl(session.program, session.program, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int raw = 0;
  ::waitpid(child, &raw, 0);
  return {exit_status(raw), contents(err.path)};
}

TEST(LostScreen, FullDiskEndsTheRunWithTheCause) {
  const int full = ::open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  for (const Session& session : sessions) {
    const Outcome outcome = run(session, full);
    EXPECT_EQ(outcome.status, 1) << session.name;
    EXPECT_EQ(outcome.err, std::string(session.name) +
                               ": write error on standard output: No space left on device\n");
  }
  ::close(full);
}

TEST(LostScreen, ClosedPipeEndsTheRunWithTheCause) {
  for (const Session& session : sessions) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    const Outcome outcome = run(session, ends[1]);
    ::close(ends[1]);
    EXPECT_EQ(outcome.status, 1) << session.name;
    EXPECT_EQ(outcome.err,
              std::string(session.name) + ": write error on standard output: Broken pipe\n");
  }
}

}  // namespace
