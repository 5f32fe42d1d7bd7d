/*
 * Checks that one holder at a time owns a data folder and that unsuitable lock paths are refused.
 * A forked child takes the lock and reports over a pipe, and the parent then tries the folder
 * before and after killing it. The second test puts something other than a plain file at the
 * lock's path.
 */
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "engine/platform/DataFolderLock.h"
#include "tests/support/EngineTest.h"

using engine::DataFolderLock;
using testing_support::TempDir;
namespace fs = std::filesystem;

TEST(DataFolderLockTest, OneHolderAtATimeAndAKilledHolderLeavesNothingStale) {
  TempDir dir;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child holds the lock and then sleeps for good. Its destructor never runs, so the lock
    // can end only with the process.
    close(ready[0]);
    DataFolderLock lock(dir.path());
    char c = lock.state() == DataFolderLock::State::Held ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    for (;;) pause();
  }
  // With the parent's write end closed, the read returns 0 if the child dies early, instead of
  // blocking forever.
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  ASSERT_EQ(c, 'y') << "the first game takes the folder";
  {
    DataFolderLock second(dir.path());
    EXPECT_EQ(second.state(), DataFolderLock::State::InUse);
    EXPECT_NE(second.message().find("another game is already running"), std::string::npos) << second.message();
  }
  kill(pid, SIGKILL);
  int status = 0;
  // Waiting makes sure the process is gone, and its lock with it, before the folder is tried
  // again.
  waitpid(pid, &status, 0);
  {
    DataFolderLock after(dir.path());
    EXPECT_EQ(after.state(), DataFolderLock::State::Held) << "the system dropped the killed game's lock";
    EXPECT_TRUE(after.message().empty());
    // Within one process too, a second holder is refused until the first goes.
    EXPECT_EQ(DataFolderLock(dir.path()).state(), DataFolderLock::State::InUse);
  }
  // The scope above has ended and released its lock, so the folder is free again.
  EXPECT_EQ(DataFolderLock(dir.path()).state(), DataFolderLock::State::Held);
}

TEST(DataFolderLockTest, WhatIsNotAPlainFileAtTheLockPathIsNeitherFollowedNorWaitedOn) {
  struct Case { const char* name; void (*make)(const fs::path& lock, const fs::path& elsewhere); };
  // The link points at a path that does not exist. Opening it for creation through the link would
  // make that file, which the last check would notice.
  const Case cases[] = {
      {"FIFO", [](const fs::path& lock, const fs::path&) { ASSERT_EQ(mkfifo(lock.c_str(), 0644), 0); }},
      {"folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }},
      {"link", [](const fs::path& lock, const fs::path& elsewhere) { fs::create_symlink(elsewhere, lock); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path lock = dir.path() / DataFolderLock::kFileName;
    const fs::path elsewhere = dir.path() / "elsewhere";
    c.make(lock, elsewhere);
    DataFolderLock l(dir.path());
    EXPECT_EQ(l.state(), DataFolderLock::State::Unlockable);
    EXPECT_NE(l.message().find("cannot be locked"), std::string::npos) << l.message();
    EXPECT_FALSE(fs::exists(elsewhere)) << "the link was not followed";
  }
}
