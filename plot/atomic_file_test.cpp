/*
 * Runs the atomic writer against real files, links, FIFOs, device nodes, descriptors and signals
 * in a scratch folder. Most tests check three things: the content that arrived, the kind or mode
 * of the target afterwards, and the number of entries in the folder, which gives away a temporary
 * left behind. The later tests drive staging and committing separately, to look at the folder
 * between the two and to make a commit fail or hang.
 */
#include "plot/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "testing/test_process.h"

namespace {

namespace fs = std::filesystem;

struct AtomicFile : testing::Test {
  TestFolder test_folder{"atomic-file"};
  fs::path folder = test_folder.path;
  // A test may leave the folder read-only.
  void TearDown() override { fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add); }
  std::size_t entries() { return test_folder.entries(); }
  std::string write(const std::string& name, const std::string& text) {
    return test_folder.write(name, text);
  }
};

TEST_F(AtomicFile, WritesANewFileAndReplacesAnOldOneKeepingItsMode) {
  const std::string path = (folder / "out.csv").string();
  std::string error;
  ASSERT_TRUE(write_file_atomically(path, "first\n", error)) << error;
  EXPECT_EQ(contents(path), "first\n");
  // Mode 0640 differs from the 0644 a new file gets under the common mask 022, so a mode that was
  // not carried over would show.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(write_file_atomically(path, std::string(100000, 'x'), error)) << error;
  EXPECT_EQ(contents(path), std::string(100000, 'x'));
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Only out.csv is left, so neither write has left its temporary.
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFile, ALinkStaysALinkAndTheFileItNamesIsWritten) {
  fs::create_directory(folder / "elsewhere");
  const std::string target = write("elsewhere/data.csv", "old");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("elsewhere/data.csv", folder / "link");
  // Two hops lead from here to data.csv, so following a single link would not reach the file.
  fs::create_symlink("link", folder / "link-to-link");
  // The folder it points into exists but the file does not, so writing through the link has to
  // create it.
  fs::create_symlink("elsewhere/new.csv", folder / "dangling");
  std::string error;
  ASSERT_TRUE(write_file_atomically(test_folder.file("link-to-link"), "new", error)) << error;
  ASSERT_TRUE(write_file_atomically(test_folder.file("dangling"), "made", error)) << error;
  for (const char* link : {"link", "link-to-link", "dangling"}) {
    EXPECT_TRUE(fs::is_symlink(folder / link)) << link;
  }
  EXPECT_EQ(contents(target), "new");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(contents(folder / "elsewhere/new.csv"), "made");
  // The subfolder and the three links. A temporary belongs beside the file finally written, so the
  // subfolder is counted as well.
  EXPECT_EQ(entries(), 4u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "elsewhere"), {}), 2);
}

TEST_F(AtomicFile, AFifoIsWrittenInPlaceAndStaysAFifo) {
  const std::string fifo = test_folder.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  FifoReader reader(fifo);
  std::string error;
  // Far more than a pipe holds by default on Linux (64 KiB), so the write can finish only while
  // the other end is being read, and partial writes have to be continued.
  ASSERT_TRUE(write_file_atomically(fifo, std::string(200000, 'f'), error)) << error;
  EXPECT_EQ(reader.text(), std::string(200000, 'f'));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFile, ADeviceIsWrittenInPlaceAndItsWriteErrorIsAnError) {
  // Nodes of the null and full devices made here, never the ones in /dev.
  const std::string null = test_folder.file("null"), full = test_folder.file("full");
  if (mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "cannot make device nodes here (not root)";
  }
  std::string error;
  EXPECT_TRUE(write_file_atomically(null, "gone", error)) << error;
  // Opening the full device succeeds and each write to it fails with ENOSPC, so this error comes
  // from the commit and not from staging.
  EXPECT_FALSE(write_file_atomically(full, "too much", error));
  EXPECT_EQ(error, full + ": No space left on device");
  EXPECT_TRUE(fs::is_character_file(null));
  EXPECT_TRUE(fs::is_character_file(full));
  EXPECT_EQ(entries(), 2u);
}

TEST_F(AtomicFile, AnOpenDescriptorIsWrittenThroughItself) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string error;
  // Both spellings name the same pipe end. The second write works only if the first left the
  // descriptor open.
  for (const std::string& path :
       {"/dev/fd/" + std::to_string(ends[1]), "/proc/self/fd/" + std::to_string(ends[1])}) {
    EXPECT_TRUE(write_file_atomically(path, "through ", error)) << error;
  }
  close(ends[1]);
  char bytes[32] = {};
  // "through " is 8 bytes, written twice.
  EXPECT_EQ(read(ends[0], bytes, sizeof bytes), 16);
  EXPECT_EQ(std::string(bytes), "through through ");
  // The number is now closed, so the same path has to fail.
  EXPECT_FALSE(write_file_atomically("/dev/fd/" + std::to_string(ends[1]), "x", error));
  EXPECT_EQ(error, "/dev/fd/" + std::to_string(ends[1]) + ": Bad file descriptor");
  close(ends[0]);
}

TEST_F(AtomicFile, FailuresLeaveNothingBehindAndTheOldFileUntouched) {
  std::string error;
  const std::string missing = (folder / "no-such-folder" / "x.svg").string();
  EXPECT_FALSE(write_file_atomically(missing, "data", error));
  EXPECT_EQ(error, missing + ": No such file or directory");
  const fs::path in_the_way = folder / "plot.svg";
  fs::create_directory(in_the_way);
  std::ofstream(in_the_way / "keep") << "kept";
  EXPECT_FALSE(write_file_atomically(in_the_way.string(), "data", error));
  EXPECT_EQ(error, in_the_way.string() + ": Is a directory");
  EXPECT_EQ(contents(in_the_way / "keep"), "kept");
  // A link that names itself can never be resolved.
  fs::create_symlink("loop", folder / "loop");
  EXPECT_FALSE(write_file_atomically(test_folder.file("loop"), "data", error));
  EXPECT_EQ(error, test_folder.file("loop") + ": Too many levels of symbolic links");
  // The directory plot.svg and the link loop; none of the three failures added an entry.
  EXPECT_EQ(entries(), 2u);
  if (geteuid() == 0) return;  // permissions do not stop root
  const std::string read_only = write("read-only.csv", "kept");
  // The folder is still writable, so a rename could replace this file; the refusal has to come
  // from the file's own mode.
  fs::permissions(read_only, fs::perms::owner_read);
  EXPECT_FALSE(write_file_atomically(read_only, "bad", error));
  EXPECT_EQ(error, read_only + ": Permission denied");
  const std::string good = write("good.csv", "good");
  // Now the file is writable but its folder is not, so no temporary can be made beside it.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(write_file_atomically(good, "bad", error));
  EXPECT_EQ(error, good + ": Permission denied");
  EXPECT_EQ(contents(good), "good");
}

TEST_F(AtomicFile, AStagedSetIsCommittedWholeOrNotAtAll) {
  const std::string one = write("one.cir", "old one"), two = write("two.dat", "old two");
  {
    StagedOutputs outputs;
    std::string error;
    ASSERT_TRUE(outputs.stage(one, "new one", error)) << error;
    ASSERT_TRUE(outputs.stage(two, "new two", error)) << error;
    // The failed third output does not undo the two staged before it.
    EXPECT_FALSE(outputs.stage(test_folder.file("missing/three.svg"), "three", error));
    EXPECT_EQ(entries(), 4u);  // the two temporary files beside their targets
  }
  // Leaving the block destroyed the set uncommitted, which removed both temporaries.
  EXPECT_EQ(contents(one), "old one");
  EXPECT_EQ(contents(two), "old two");
  EXPECT_EQ(entries(), 2u);

  // A write that fails at the commit leaves every file as it was.
  StagedOutputs outputs;
  std::string error;
  ASSERT_TRUE(outputs.stage(one, "new one", error)) << error;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[1]);
  // Staging succeeds although the descriptor is closed, because its content is only kept until the
  // commit. It sits between the two files, so a commit that worked strictly in staging order would
  // already have replaced one.cir.
  ASSERT_TRUE(outputs.stage("/dev/fd/" + std::to_string(ends[1]), "lost", error)) << error;
  ASSERT_TRUE(outputs.stage(two, "new two", error)) << error;
  EXPECT_FALSE(outputs.commit(error));
  EXPECT_EQ(error, "/dev/fd/" + std::to_string(ends[1]) + ": Bad file descriptor");
  close(ends[0]);
  EXPECT_EQ(contents(one), "old one");
  EXPECT_EQ(contents(two), "old two");
}

TEST_F(AtomicFile, ASignalDuringTheWriteRemovesTheTemporaryFilesAndStillKills) {
  const std::string fifo = test_folder.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const pid_t child = fork();
    if (child == 0) {
      // The commit waits for a reader of the FIFO that never comes, with
      // the file's temporary complete beside it.
      StagedOutputs outputs;
      std::string error;
      const bool staged =
          outputs.stage(test_folder.file("big.csv"), std::string(1 << 20, 'b'), error) &&
          outputs.stage(fifo, "never read", error);
      if (staged) outputs.commit(error);
      // Leaves without running the test program's exit handlers in the child. Status 3 is a normal
      // exit, which the check for death by signal rejects.
      _exit(3);
    }
    while (entries() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Two entries, the FIFO and a temporary, show only that staging has begun, so the signal may
    // land during the write or during the wait at the FIFO.
    kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    // The child has to die of the very signal sent, so cleaning up must not turn it into an
    // ordinary exit.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    // Only the FIFO remains. The next round relies on this, since a leftover temporary would end
    // its wait at once.
    EXPECT_EQ(entries(), 1u) << signal;
    EXPECT_FALSE(fs::exists(test_folder.file("big.csv")));
  }
}

}  // namespace
