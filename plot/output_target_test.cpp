/*
 * Checks on real files what a path resolves to and what keeps it from being written. Each test
 * makes its own TestFolder and runs one loop over a table of paths with the descriptor or message
 * expected for each.
 */
#include "plot/output_target.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "testing/test_process.h"

namespace {

namespace fs = std::filesystem;

TEST(OutputTarget, PathsOfOpenDescriptorsAreRecognisedThroughTheirLinks) {
  TestFolder folder("output-target");
  fs::create_symlink("/dev/stdout", folder.path / "out");
  const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
  const struct {
    std::string path;
    int descriptor;
  } cases[] = {{"/dev/stdout", 1},     {"/dev/stderr", 2},   {"/dev/fd/1", 1},
               {"/proc/self/fd/2", 2}, {own + "1", 1},       {folder.file("out"), 1},
               {"/dev/fd/7", 7},       {"/dev//./stdout", 1}};
  for (const auto& c : cases) {
    // Descriptor 7 need not be open, since resolve_output takes the number from the path alone.
    const OutputTarget target = resolve_output(c.path);
    EXPECT_EQ(target.kind, TargetKind::descriptor) << c.path;
    EXPECT_EQ(target.descriptor, c.descriptor) << c.path;
  }
  EXPECT_TRUE(names_standard_output("-"));
  EXPECT_TRUE(names_standard_output(folder.file("out")));
  EXPECT_FALSE(names_standard_output("/dev/stderr"));
  // The whole path counts: a file merely called "stdout" is an ordinary new file.
  EXPECT_FALSE(names_standard_output(folder.file("stdout")));
}

TEST(OutputTarget, ProblemsAreFoundWithoutWritingAnything) {
  TestFolder folder("output-target");
  const std::string file = folder.write("file", "kept");
  // Opening a FIFO for writing normally waits for a reader, so this case would hang if the check
  // opened it.
  ASSERT_EQ(mkfifo(folder.file("fifo").c_str(), 0600), 0);
  fs::create_directory(folder.path / "folder");
  const struct {
    std::string path;
    std::string problem;  // after "PATH: "; empty when it can be written
  } cases[] = {
      {"-", ""},
      {file, ""},
      {folder.file("new"), ""},
      {folder.file("fifo"), ""},
      {"/dev/stderr", ""},
      {folder.file("folder"), "Is a directory"},
      {folder.file("missing/new"), "No such file or directory"},
      {file + "/new", "Not a directory"},
      {"/dev/fd/99", "Bad file descriptor"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(output_problem(c.path), c.problem.empty() ? "" : c.path + ": " + c.problem);
  }
  EXPECT_EQ(contents(file), "kept");
  EXPECT_TRUE(fs::is_fifo(folder.file("fifo")));
  // The file, the FIFO and the folder: checking "new" created nothing.
  EXPECT_EQ(folder.entries(), 3u);
}

}  // namespace
