#pragma once
#include <filesystem>
#include <string>

namespace engine {

// The data folder belongs to one game at a time. The first takes an
// advisory lock on a file in it and holds it while it lives; the system
// releases it when the process ends, however it ends, so a killed game
// never leaves it stale. Taking it never waits.
class DataFolderLock {
 public:
  static constexpr const char* kFileName = "instance.lock";
  enum class State {
    Held,        // this process holds the folder
    InUse,       // another process holds it
    Unlockable,  // no lock file can be made or opened (a read-only folder)
  };

  explicit DataFolderLock(const std::filesystem::path& folder);
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  State state() const { return state_; }
  // One line saying why the folder is not held; empty while it is.
  const std::string& message() const { return message_; }

 private:
  int fd_ = -1;
  State state_ = State::Unlockable;
  std::string message_;
};

}  // namespace engine
