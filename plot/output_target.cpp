/*
 * Walks a path link by link until it names an open descriptor, an existing file or a place for a
 * new one, then asks the system whether that can be written. resolve_output does the walk and
 * returns a failure as an errno inside its result. output_problem hands that result to
 * writing_error and turns the errno into a message. The target itself is not opened, so a check
 * neither empties a file nor waits on a FIFO.
 */
#include "plot/output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

namespace {

namespace fs = std::filesystem;

// Links followed before the path counts as a loop, as the kernel counts.
constexpr int max_links = 40;

// The number must fill the whole text: "7" gives 7, while "7x", an empty text and a number too
// large for an int give nothing.
std::optional<int> whole_number(std::string_view text) {
  int number = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
  return number;
}

// The descriptor an absolute, normalised path names as a path of this
// process's own descriptors.
std::optional<int> descriptor_named(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
  for (const std::string_view folder :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
        std::string_view("/proc/thread-self/fd/"), std::string_view(own)}) {
    if (path.starts_with(folder)) return whole_number(std::string_view(path).substr(folder.size()));
  }
  return {};
}

// Collapses doubled slashes and dots, so that "/dev//./stdout" matches "/dev/stdout" in
// descriptor_named.
std::string normal(const fs::path& path) {
  std::error_code ignored;
  return fs::absolute(path, ignored).lexically_normal().string();
}

OutputTarget failed(std::string path, int error) {
  OutputTarget target;
  target.path = std::move(path);
  target.error = error;
  return target;
}

// What a path that is no link names.
OutputTarget final_target(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return failed(path, EISDIR);
    OutputTarget target;
    target.path = path;
    target.kind = S_ISREG(status.st_mode) ? TargetKind::regular_file : TargetKind::direct;
    return target;
  }
  // Only a missing name can still become a new file. For "file/new", where "file" is a regular
  // file, lstat gives ENOTDIR, and that is the answer.
  if (errno != ENOENT) return failed(path, errno);
  const std::string folder = fs::path(path).parent_path().string();
  if (stat(folder.c_str(), &status) != 0) return failed(path, errno);
  if (!S_ISDIR(status.st_mode)) return failed(path, ENOTDIR);
  OutputTarget target;
  target.path = path;
  return target;
}

int access_error(const std::string& path, int mode) {
  return access(path.c_str(), mode) == 0 ? 0 : errno;
}

int writing_error(const OutputTarget& target) {
  if (target.error != 0) return target.error;
  const std::string folder = fs::path(target.path).parent_path().string();
  switch (target.kind) {
    case TargetKind::descriptor: {
      const int flags = fcntl(target.descriptor, F_GETFL);
      if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return EBADF;
      return 0;
    }
    case TargetKind::direct: return access_error(target.path, W_OK);
    case TargetKind::regular_file:
      if (const int error = access_error(target.path, W_OK)) return error;
      // Replacing the file means making a temporary beside it, so the folder must take new entries
      // too.
      return access_error(folder, W_OK | X_OK);
    case TargetKind::new_file: return access_error(folder, W_OK | X_OK);
  }
  return 0;
}

}  // namespace

OutputTarget resolve_output(const std::string& path) {
  if (path.empty()) return failed(path, ENOENT);
  std::string current = normal(path);
  // Forty links can be followed and the path after them still looked at; a forty-first ends in
  // ELOOP.
  for (int links = 0; links <= max_links; ++links) {
    // Asked before any link is read: /dev/stdout is commonly a link into /proc/self/fd, whose
    // entries are links themselves, and following those would lose the descriptor's number.
    if (const std::optional<int> descriptor = descriptor_named(current)) {
      OutputTarget target;
      target.kind = TargetKind::descriptor;
      target.path = current;
      target.descriptor = *descriptor;
      return target;
    }
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(current, error))) return final_target(current);
    const fs::path next = fs::read_symlink(current, error);
    if (error) return failed(current, error.value());
    // A relative link counts from the folder that holds it: "/tmp/out" pointing to "../dev/stdout"
    // gives "/dev/stdout". An absolute one replaces that folder altogether.
    current = normal(fs::path(current).parent_path() / next);
  }
  return failed(current, ELOOP);
}

bool names_standard_output(const std::string& path) {
  if (path == "-") return true;
  const OutputTarget target = resolve_output(path);
  return target.kind == TargetKind::descriptor && target.descriptor == STDOUT_FILENO;
}

std::string output_problem(const std::string& path) {
  if (path == "-") return "";
  const int error = writing_error(resolve_output(path));
  return error == 0 ? "" : path + ": " + std::strerror(error);
}
