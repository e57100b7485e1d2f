// The simulator the tests take as a reference runs as installed, whatever
// start-up file the user keeps.
#include "testing/ngspice.h"

#include <cstdlib>
#include <optional>

namespace {

// HOME pointing elsewhere for as long as the object lives.
struct HomeFolder {
  std::optional<std::string> kept;
  explicit HomeFolder(const std::string& path) {
    if (const char* home = std::getenv("HOME")) kept = home;
    ::setenv("HOME", path.c_str(), 1);
  }
  ~HomeFolder() {
    if (kept) {
      ::setenv("HOME", kept->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
};

TEST(NgspiceRunner, ReadsNoUserStartUpFile) {
  if (!ngspice_installed()) GTEST_SKIP() << "ngspice is not installed";
  // 1 ohm from every node to ground would turn the divider's half into a
  // thousandth.
  const TestFolder home("spiceinit-home");
  home.write(".spiceinit", "* a user's start-up file\noption rshunt=1\n");
  const HomeFolder elsewhere(home.path.string());
  const std::vector<SpicePoint> points =
      run_ngspice("divider\nV1 in 0 AC 1\nR1 in out 1k\nR2 out 0 1k\n.ac lin 2 100 200\n.end\n");
  ASSERT_FALSE(points.empty());
  for (const SpicePoint& p : points) EXPECT_NEAR(std::abs(p.out), 0.5, 1e-9);
}

}  // namespace
