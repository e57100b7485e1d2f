// Every output option of both programs against every kind of thing its path
// can name: what reaches the target, the exit status and message, and what
// the folder holds afterwards (a FIFO still a FIFO, a link still a link, a
// device still a device, no temporary file anywhere).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <thread>

#include "testing/test_process.h"

namespace {

namespace fs = std::filesystem;

// The designer rows of output_options and designer_files are built from this string while the
// program starts, in the order of definition, so it has to stay above both.
const std::string designer_design =
    "--order 2 --centre 1000 --bandwidth 100 --gbw 1 --total-gain 10 --c1 10000";
const std::string typed_circuit =
    "N\nN\nY\nN\n2\n0\nL1\n1,2,1.59155\nR2\n2,0,10000\nE\n1,2\n100,2350,-6\nN\nN\n";

// One row of the table below. Folder::run joins it into the command line: program, option, quoted
// target, then rest. The rows fill the fields by position, so their order matters.
struct OutputOption {
  const char* program;
  const char* name;  // the program's name in its messages
  std::string option;
  std::string rest;   // the other shell words
  std::string typed;  // standard input
  bool reads_input;   // two.cir is its input file
};

// GoogleTest runs every TEST_P below once for each row, so a new output option needs only a new
// row here to meet all the targets.
const OutputOption output_options[] = {
    {ANALYSER, "circuit-analyser", "--csv", "two.cir", "", true},
    {ANALYSER, "circuit-analyser", "--plot", "two.cir", "", true},
    {ANALYSER, "circuit-analyser", "--save", "", typed_circuit, false},
    {DESIGNER, "bandpass-designer", "--spice", designer_design, "", false},
    {DESIGNER, "bandpass-designer", "--circuit", designer_design, "", false},
    {DESIGNER, "bandpass-designer", "--plot", designer_design, "", false},
    {DESIGNER, "bandpass-designer", "--csv", designer_design, "", false},
    {DESIGNER, "bandpass-designer", "--runs-csv", designer_design + " --tolerance 1 --runs 20", "",
     false},
};

// GoogleTest finds this by its name and the argument's type; without it a failing case would be
// described by the raw bytes of the struct.
void PrintTo(const OutputOption& o, std::ostream* out) { *out << o.name << " " << o.option; }

// A test's own folder with the input file in it. The member folder must come before path, which is
// copied from it. TestFolder derives its name from the process and the test and empties what it
// finds, so two of these must not live at once in one test.
struct Folder {
  TestFolder folder{"output-targets"};
  fs::path path = folder.path;
  Folder() { fs::copy_file(EXAMPLES_DIR "/two.cir", path / "two.cir"); }

  // The target is relative to the folder, since TestFolder::run changes into it first. It stands
  // in single quotes, while rest is left bare so that the shell splits it into words.
  ProcessRun run(const OutputOption& o, const std::string& target) const {
    return folder.run(
        "'" + std::string(o.program) + "' " + o.option + " '" + target + "' " + o.rest, o.typed);
  }

  // A set, so the order in which the directory is read does not matter. Only the top level is
  // listed, and the stream files of TestFolder::run are already gone by then.
  std::set<std::string> names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

// What the option writes, from a run into a plain new file.
std::string written_by(const Folder& folder, const OutputOption& o) {
  // EXPECT rather than ASSERT here, because ASSERT may only be used in functions that return void.
  const ProcessRun r = folder.run(o, "plain.out");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string text = contents(folder.path / "plain.out");
  // The fixture lists the folder right after this call, so the file must not be left for that
  // listing.
  fs::remove(folder.path / "plain.out");
  EXPECT_FALSE(text.empty());
  return text;
}

// For the --csv row of the analyser, path "full" and cause "No space left on device" this gives
// "circuit-analyser: full: No space left on device" and a line end.
std::string failure(const OutputOption& o, const std::string& path, const std::string& cause) {
  return std::string(o.name) + ": " + path + ": " + cause + "\n";
}

// The members are initialised in this order for each test: expected needs o and folder, and before
// must be taken after that first run. A test adds the names it makes itself to before, so that any
// other name left behind shows up as a difference.
struct OutputTargets : testing::TestWithParam<OutputOption> {
  const OutputOption& o = GetParam();
  Folder folder;
  std::string expected = written_by(folder, o);
  std::set<std::string> before = folder.names();
};

TEST_P(OutputTargets, AFifoIsWrittenForItsReaderAndStaysAFifo) {
  const std::string fifo = folder.folder.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The reader needs a thread of its own: opening a FIFO to write waits until someone opens it to
  // read, and folder.run returns only when the program has ended.
  std::future<std::string> reader = std::async(std::launch::async, [&] { return contents(fifo); });
  const ProcessRun r = folder.run(o, "fifo");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(reader.get(), expected);
  EXPECT_TRUE(fs::is_fifo(fifo));
  before.insert("fifo");
  EXPECT_EQ(folder.names(), before);
}

TEST_P(OutputTargets, ALinkStaysALinkAndItsFileIsWritten) {
  fs::create_directory(folder.path / "real");
  folder.folder.write("real/file", "old");
  // A relative link target is resolved from the folder that holds the link, so it names real/file
  // whatever the current directory is.
  fs::create_symlink("real/file", folder.path / "link");
  const ProcessRun r = folder.run(o, "link");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(folder.path / "link"));
  EXPECT_EQ(contents(folder.path / "real/file"), expected);
  // names() does not look into subfolders, so a temporary file left beside the link's real file
  // would be noticed only here.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path / "real"), {}), 1);
  before.insert({"real", "link"});
  EXPECT_EQ(folder.names(), before);
}

TEST_P(OutputTargets, ADeviceIsWrittenInPlaceAndStaysADevice) {
  // Device nodes of the test's own, never an entry of the real /dev.
  const std::string null = folder.folder.file("null"), full = folder.folder.file("full");
  // On Linux these numbers are the null device, which takes everything, and the full device, where
  // each write fails for lack of space.
  if (mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "making device nodes needs root";
  }
  const ProcessRun to_null = folder.run(o, "null");
  EXPECT_EQ(to_null.status, 0) << to_null.err;
  const ProcessRun to_full = folder.run(o, "full");
  EXPECT_EQ(to_full.status, 1);
  EXPECT_EQ(to_full.err, failure(o, "full", "No space left on device"));
  EXPECT_TRUE(fs::is_character_file(null));
  EXPECT_TRUE(fs::is_character_file(full));
  before.insert({"null", "full"});
  EXPECT_EQ(folder.names(), before);
}

TEST_P(OutputTargets, DashIsStandardOutput) {
  const ProcessRun r = folder.run(o, "-");
  if (o.option == "--save") {
    // The dialogue itself is on standard output.
    EXPECT_EQ(r.status, 2);
    // Status 2 sets this refusal apart from the status 1 of a path that cannot be written. Only
    // the start of the message is compared, so more text may follow it.
    EXPECT_TRUE(r.err.starts_with("circuit-analyser: --save needs a file, not standard output\n"));
  } else {
    EXPECT_EQ(r.status, 0) << r.err;
    // Equality also shows that the program mixes no other text into the data. The folder check
    // below would catch a file named "-".
    EXPECT_EQ(r.out, expected);
  }
  EXPECT_EQ(folder.names(), before);
}

TEST_P(OutputTargets, PathsThatCannotBeWrittenFailBeforeTheWork) {
  fs::create_directory(folder.path / "folder");
  before.insert("folder");
  struct Case {
    std::string path, cause;
  };
  std::vector<Case> cases = {{"missing/x", "No such file or directory"},
                             {"folder", "Is a directory"},
                             {"two.cir/x", "Not a directory"}};
  // The table's command says two.cir and this target ./two.cir, so comparing the two spellings
  // would not find that they are one file.
  if (o.reads_input) cases.push_back({"./two.cir", "is the input file"});
  for (const Case& c : cases) {
    const ProcessRun r = folder.run(o, c.path);
    EXPECT_EQ(r.status, 1) << c.path;
    EXPECT_EQ(r.err, failure(o, c.path, c.cause));
    // An empty standard output is the sign that the run stopped before it produced any results.
    EXPECT_EQ(r.out, "") << c.path << ": nothing else is written";
    EXPECT_EQ(folder.names(), before);
  }
  EXPECT_EQ(contents(folder.path / "two.cir"), contents(EXAMPLES_DIR "/two.cir"));
}

TEST_P(OutputTargets, AReadOnlyFileIsLeftAloneUnlessRootWritesIt) {
  const std::string read_only = folder.folder.write("read-only", "kept");
  fs::permissions(read_only, fs::perms::owner_read | fs::perms::group_read);
  const ProcessRun r = folder.run(o, "read-only");
  // Root is not held back by permission bits, so the same command has to succeed for root and fail
  // for other users. The mode must be unchanged in both cases.
  if (geteuid() == 0) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(contents(read_only), expected);
  } else {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, failure(o, "read-only", "Permission denied"));
    EXPECT_EQ(contents(read_only), "kept");
  }
  EXPECT_EQ(fs::status(read_only).permissions(), fs::perms::owner_read | fs::perms::group_read);
  before.insert("read-only");
  EXPECT_EQ(folder.names(), before);
}

// Test names from the options: "analyser_csv", "designer_runs_csv".
std::string option_test_name(const testing::TestParamInfo<OutputOption>& info) {
  // GoogleTest allows only letters, digits and underscores here and wants each name once. The
  // prefix keeps the two --csv and --plot rows apart, and substr(2) drops the leading dashes.
  // Making a std::string of ANALYSER compares the text, not the pointers.
  std::string name =
      std::string(info.param.program == std::string(ANALYSER) ? "analyser_" : "designer_") +
      info.param.option.substr(2);
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(EachOption, OutputTargets, testing::ValuesIn(output_options),
                         option_test_name);

// Ends in "--plot " so that each test can append the target that fails or blocks.
const std::string designer_files =
    "'" DESIGNER "' " + designer_design + " --spice ok.cir --circuit ok.dat --plot ";

TEST(OutputSet, AFailingOutputLeavesTheOthersUnwritten) {
  Folder folder;
  if (mknod(folder.folder.file("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "making device nodes needs root";
  }
  folder.folder.write("ok.cir", "old netlist");
  const ProcessRun r = folder.folder.run(designer_files + "full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "bandpass-designer: full: No space left on device\n");
  // The old netlist has survived, and the list of names below has no ok.dat: neither of the other
  // two outputs was put in place.
  EXPECT_EQ(contents(folder.path / "ok.cir"), "old netlist");
  EXPECT_EQ(folder.names(), (std::set<std::string>{"full", "ok.cir", "two.cir"}));
}

TEST(OutputSet, ASignalWhileTheOutputsAreWrittenLeavesNoTemporaryFile) {
  // The FIFO has no reader: the run waits there with the other outputs
  // complete in their temporary files.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    Folder folder;
    ASSERT_EQ(mkfifo(folder.folder.file("fifo").c_str(), 0600), 0);
    const pid_t child = fork();
    if (child == 0) {
      chdir(folder.path.c_str());
      // With exec the shell is replaced by the designer, so child is the designer's own process
      // and the signal reaches it directly.
      execl("/bin/sh", "sh", "-c", ("exec " + designer_files + "fifo >/dev/null").c_str(),
            static_cast<char*>(nullptr));
      // Reached only if execl fails. _exit ends the copy of the test process without running its
      // exit handlers.
      _exit(127);
    }
    while (folder.names().size() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The loop above has seen four names: fifo, two.cir and one temporary file each for ok.cir and
    // ok.dat.
    kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    // The process must have died of the signal itself; catching it and exiting with a status of
    // its own would fail here.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(folder.names(), (std::set<std::string>{"fifo", "two.cir"}));
  }
}

}  // namespace
