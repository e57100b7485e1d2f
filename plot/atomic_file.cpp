/*
 * Sorts each output by what its path resolves to: content for a regular or new file goes at once
 * into a synced temporary, while content for a target written in place waits in memory. Committing
 * walks the outputs twice, in-place writes first and renames second, so a failed write is known
 * before any file is replaced. The helpers report their cause through errno, which staging and
 * committing turn into the error text.
 */
#include "plot/atomic_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "plot/temporary_files.h"

namespace {

std::string failure(const std::string& path, int error_number) {
  return path + ": " + std::strerror(error_number);
}

bool write_all(int descriptor, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = write(descriptor, content.data(), content.size());
    if (written < 0 && errno == EINTR) continue;
    // A write that takes nothing sets no errno, so EIO gives the caller a cause to report.
    if (written == 0) errno = EIO;
    if (written <= 0) return false;
    // A pipe or socket may take only part of the content; the loop goes on with the rest.
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// A new file gets the mode a file created here would get; a replaced one
// keeps its mode and, as far as this process may give them, its owners.
bool take_over_mode(int descriptor, const OutputTarget& target) {
  struct stat status {};
  if (target.kind == TargetKind::regular_file && stat(target.path.c_str(), &status) == 0) {
    if (fchown(descriptor, status.st_uid, status.st_gid) != 0) {
      [[maybe_unused]] const int ignored = fchown(descriptor, uid_t(-1), status.st_gid);
    }
    // Set after the owners, because fchown may clear the set-user-ID and set-group-ID bits.
    return fchmod(descriptor, status.st_mode & 07777) == 0;
  }
  // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives a new
  // file mode 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return fchmod(descriptor, 0666 & ~mask) == 0;
}

// The content in a temporary file beside the target, complete and on disk.
bool write_temporary(StagedOutputs::Output& output, std::string_view content) {
  const int descriptor = make_temporary(output.target.path, output.temporary);
  if (descriptor < 0) {
    output.temporary.clear();
    return false;
  }
  bool written = take_over_mode(descriptor, output.target) && write_all(descriptor, content) &&
                 fsync(descriptor) == 0;
  int error = errno;
  // Closing can report a late write error, which counts only when nothing failed before it, so
  // that the first cause is kept.
  if (close(descriptor) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written) return true;
  remove_temporary(output.temporary);
  output.temporary.clear();
  errno = error;
  return false;
}

// open() refuses a socket; a stream connection to it takes the bytes.
int connect_to_socket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path exactly as long as sun_path is refused too, since the copy below includes the
  // terminating NUL.
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) return -1;
  if (connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return descriptor;
  }
  const int error = errno;
  close(descriptor);
  errno = error;
  return -1;
}

bool write_in_place(const OutputTarget& target, std::string_view content) {
  // The descriptor was open before this call and stays open after it.
  if (target.kind == TargetKind::descriptor) return write_all(target.descriptor, content);
  int descriptor = open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  // ENXIO is what open() gives for a socket.
  if (descriptor < 0 && errno == ENXIO) descriptor = connect_to_socket(target.path);
  if (descriptor < 0) return false;
  bool written = write_all(descriptor, content);
  const int error = errno;
  if (close(descriptor) != 0 && written) return false;
  errno = error;
  return written;
}

bool is_direct(const OutputTarget& target) {
  return target.kind == TargetKind::direct || target.kind == TargetKind::descriptor;
}

}  // namespace

StagedOutputs::~StagedOutputs() {
  for (const Output& output : outputs) {
    if (!output.temporary.empty()) remove_temporary(output.temporary);
  }
}

bool StagedOutputs::stage(const std::string& path, std::string content, std::string& error) {
  Output output{path, resolve_output(path), "", ""};
  if (output.target.error != 0) {
    error = failure(path, output.target.error);
    return false;
  }
  if (is_direct(output.target)) {
    output.content = std::move(content);
  } else if (!write_temporary(output, content)) {
    error = failure(path, errno);
    return false;
  }
  outputs.push_back(std::move(output));
  return true;
}

bool StagedOutputs::commit(std::string& error) {
  for (const Output& output : outputs) {
    if (!is_direct(output.target)) continue;
    if (!write_in_place(output.target, output.content)) {
      error = failure(output.path, errno);
      return false;
    }
  }
  for (Output& output : outputs) {
    if (output.temporary.empty()) continue;
    if (rename(output.temporary.c_str(), output.target.path.c_str()) != 0) {
      error = failure(output.path, errno);
      return false;
    }
    forget_temporary(output.temporary);
    // An empty name tells the destructor that there is nothing left to remove.
    output.temporary.clear();
  }
  outputs.clear();
  return true;
}

bool write_file_atomically(const std::string& path, std::string_view content, std::string& error) {
  StagedOutputs outputs;
  return outputs.stage(path, std::string(content), error) && outputs.commit(error);
}
