/*
 * Keeps a table of the temporary files in being, so that a signal handler can remove them before
 * the program dies. make_temporary enters a file, forget_temporary takes it out, and
 * remove_temporary deletes it first. The handlers are installed with the first entry, and the
 * earlier actions come back when the last one goes. Both changes are made with the fatal signals
 * held back.
 */
#include "plot/temporary_files.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

constexpr std::array<int, 3> fatal_signals = {SIGINT, SIGTERM, SIGHUP};

// A fixed table the signal handler can read without allocating or locking.
struct Slot {
  std::atomic<bool> used{false};
  char path[PATH_MAX] = {};
};
std::array<Slot, 8> slots;
int slots_in_use = 0;
std::array<struct sigaction, fatal_signals.size()> earlier_actions;

void remove_all_and_die(int signal) {
  for (Slot& slot : slots) {
    if (slot.used.load()) unlink(slot.path);
  }
  struct sigaction by_default {};
  // Without the default action, the raise below would lead back into this handler instead of
  // ending the program.
  by_default.sa_handler = SIG_DFL;
  sigaction(signal, &by_default, nullptr);
  raise(signal);  // delivered, and fatal, when the handler returns
}

// A signal that was ignored when the program started stays ignored.
void catch_fatal_signals() {
  for (std::size_t i = 0; i < fatal_signals.size(); ++i) {
    sigaction(fatal_signals[i], nullptr, &earlier_actions[i]);
    if (earlier_actions[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = remove_all_and_die;
    sigemptyset(&action.sa_mask);
    for (const int other : fatal_signals) sigaddset(&action.sa_mask, other);
    sigaction(fatal_signals[i], &action, nullptr);
  }
}

void release_fatal_signals() {
  for (std::size_t i = 0; i < fatal_signals.size(); ++i) {
    if (earlier_actions[i].sa_handler == SIG_IGN) continue;
    sigaction(fatal_signals[i], &earlier_actions[i], nullptr);
  }
}

// Holds back the fatal signals while the table changes.
struct SignalsHeld {
  sigset_t earlier{};
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : fatal_signals) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &earlier);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &earlier, nullptr); }
};

Slot* free_slot() {
  for (Slot& slot : slots) {
    if (!slot.used.load()) return &slot;
  }
  return nullptr;
}

std::string temporary_pattern(const std::string& path) {
  const std::filesystem::path target(path);
  // Short enough that the name stays within the longest a folder allows.
  const std::string name = target.filename().string().substr(0, 200);
  // "out/plot.svg" gives "out/.plot.svg.XXXXXX"; the name takes at most 1 + 200 + 7 = 208 bytes.
  return (target.parent_path() / ("." + name + ".XXXXXX")).string();
}

}  // namespace

int make_temporary(const std::string& path, std::string& temporary) {
  temporary = temporary_pattern(path);
  // Leaves room for the terminating null, so the strcpy into the slot fits.
  if (temporary.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const SignalsHeld held;
  // Sought before the file is made, so that a full table leaves no untracked file behind: a ninth
  // temporary fails with EMFILE.
  Slot* slot = free_slot();
  if (slot == nullptr) {
    errno = EMFILE;
    return -1;
  }
  const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) return -1;
  std::strcpy(slot->path, temporary.c_str());
  // Set once the path is complete, since the handler unlinks whatever a used slot names.
  slot->used.store(true);
  if (slots_in_use++ == 0) catch_fatal_signals();
  return descriptor;
}

void forget_temporary(const std::string& temporary) {
  const SignalsHeld held;
  for (Slot& slot : slots) {
    if (!slot.used.load() || temporary != slot.path) continue;
    slot.used.store(false);
    if (--slots_in_use == 0) release_fatal_signals();
    return;
  }
}

void remove_temporary(const std::string& temporary) {
  const int error = errno;  // the cause of the failure that led here survives
  // Deleted before its slot is freed: a signal in between merely unlinks a name already gone,
  // while the other order could leave the file behind.
  unlink(temporary.c_str());
  forget_temporary(temporary);
  errno = error;
}
