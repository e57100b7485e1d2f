#include "plot/atomic_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "testing/test_process.h"

namespace {

namespace fs = std::filesystem;

struct AtomicFile : testing::Test {
  TestFolder test_folder{"atomic-file"};
  fs::path folder = test_folder.path;
  // A test may leave the folder read-only.
  void TearDown() override { fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add); }
  std::size_t entries() { return test_folder.entries(); }
};

TEST_F(AtomicFile, WritesANewFileAndReplacesAnOldOneKeepingItsMode) {
  const std::string path = (folder / "out.csv").string();
  std::string error;
  ASSERT_TRUE(write_file_atomically(path, "first\n", error)) << error;
  EXPECT_EQ(contents(path), "first\n");
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(write_file_atomically(path, std::string(100000, 'x'), error)) << error;
  EXPECT_EQ(contents(path), std::string(100000, 'x'));
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFile, FailuresLeaveNothingBehindAndTheOldFileUntouched) {
  std::string error;
  const std::string missing = (folder / "no-such-folder" / "x.svg").string();
  EXPECT_FALSE(write_file_atomically(missing, "data", error));
  EXPECT_EQ(error, "cannot write '" + missing + "': No such file or directory");
  // A folder in the way: the rename fails after the write.
  const fs::path in_the_way = folder / "plot.svg";
  fs::create_directory(in_the_way);
  std::ofstream(in_the_way / "keep") << "kept";
  EXPECT_FALSE(write_file_atomically(in_the_way.string(), "data", error));
  EXPECT_EQ(error.rfind("cannot write '" + in_the_way.string() + "': ", 0), 0u) << error;
  EXPECT_EQ(contents(in_the_way / "keep"), "kept");
  EXPECT_EQ(entries(), 1u);
  if (geteuid() == 0) return;  // permissions do not stop root
  const fs::path good = folder / "good.csv";
  std::ofstream(good) << "good";
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(write_file_atomically(good.string(), "bad", error));
  EXPECT_EQ(error, "cannot write '" + good.string() + "': Permission denied");
  EXPECT_EQ(contents(good), "good");
}

}  // namespace
