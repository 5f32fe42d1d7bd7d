/*
 * Takes the folder's lock in the constructor and gives it up in the destructor. OpenLockFile
 * yields a descriptor of a regular file, and flock on it decides the state. state_ starts as
 * Unlockable, so the failure paths only have to fill in message_.
 */
#include "engine/platform/DataFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {
namespace fs = std::filesystem;

namespace {
// Opens the lock file without following a link and without waiting on
// whatever else may sit at its path (a FIFO would block a plain open).
int OpenLockFile(const fs::path& file, int* error) {
  // Close-on-exec matters because a spawned program that inherited the descriptor would keep the
  // flock after this process ends.
  const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int fd = ::open(file.c_str(), flags | O_RDWR | O_CREAT, 0644);
  // flock needs no write access, so an existing file that can only be read still serves.
  if (fd < 0 && (errno == EROFS || errno == EACCES)) fd = ::open(file.c_str(), flags | O_RDONLY);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = EINVAL;
    return -1;
  }
  return fd;
}
}  // namespace

DataFolderLock::DataFolderLock(const fs::path& folder) {
  std::error_code ec;
  // The error is not looked at here: without the folder the open below fails and supplies the
  // reason.
  fs::create_directories(folder, ec);
  const fs::path file = folder / kFileName;
  int error = 0;
  fd_ = OpenLockFile(file, &error);
  if (fd_ < 0) {
    message_ = "the data folder '" + folder.string() + "' cannot be locked ('" + file.string() +
               "': " + (error == EINVAL ? "not a plain file" : std::strerror(error)) +
               "); nothing keeps a second game off it";
    return;
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    state_ = State::Held;
    return;
  }
  // Saved before close, which may overwrite errno.
  error = errno;
  ::close(fd_);
  fd_ = -1;
  if (error == EWOULDBLOCK) {
    state_ = State::InUse;
    message_ = "another game is already running on the data folder '" + folder.string() +
               "'; close it first (this one quits and leaves the folder alone)";
  } else {
    message_ = "the data folder '" + folder.string() + "' cannot be locked: " + std::strerror(error) +
               "; nothing keeps a second game off it";
  }
}

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace engine
