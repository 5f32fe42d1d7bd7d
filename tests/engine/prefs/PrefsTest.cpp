#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/prefs/Prefs.h"
#include "tests/support/EngineTest.h"

using engine::PrefsStore;
using testing_support::LogCapture;
using testing_support::TempDir;

TEST(PrefsTest, AwkwardKeysAndValuesRoundTrip) {
  TempDir dir;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"quote'key\"", "it's \"quoted\""},
      {"percent%d%s", "100% %n %x"},
      {"sep%^%key", "a%^%b%-%\nc"},
      {"中文键", "文字 ünïcödé ✓"},
      {"'; DROP TABLE prefs; --", "x"},
      {"", "empty key"},
  };
  {
    PrefsStore s(dir.path() / "p.db");
    for (auto& [k, v] : cases) s.SetString(k, v);
    s.SetInt("int", -7);
    s.SetFloat("float", 2.5f);
    ASSERT_TRUE(s.Save());
  }
  PrefsStore s(dir.path() / "p.db");
  for (auto& [k, v] : cases) EXPECT_EQ(s.GetString(k), v) << k;
  EXPECT_EQ(s.GetInt("int"), -7);
  EXPECT_FLOAT_EQ(s.GetFloat("float"), 2.5f);
  EXPECT_EQ(s.GetInt("float", 9), 9) << "a value of another type reads as the default";
  EXPECT_EQ(s.GetString("int", "d"), "d");
  EXPECT_FALSE(s.HasKey("missing"));
}

TEST(PrefsTest, DeleteOneAndDeleteAllAreStored) {
  TempDir dir;
  {
    PrefsStore s(dir.path() / "p.db");
    s.SetInt("a", 1);
    s.SetInt("b", 2);
    s.Save();
    s.DeleteKey("a");
    s.Save();
  }
  {
    PrefsStore s(dir.path() / "p.db");
    EXPECT_FALSE(s.HasKey("a"));
    EXPECT_EQ(s.GetInt("b"), 2);
    s.DeleteAll();
    s.SetInt("c", 3);
    s.Save();
  }
  PrefsStore s(dir.path() / "p.db");
  EXPECT_FALSE(s.HasKey("b"));
  EXPECT_EQ(s.GetInt("c"), 3);
}

TEST(PrefsTest, SavedValueSurvivesSigkillRightAfterSave) {
  TempDir dir;
  auto file = dir.path() / "p.db";
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(pipefd[0]);
    PrefsStore s(file);
    for (int i = 0; i < 200; ++i) {
      std::string key = "k";
      key += std::to_string(i);
      s.SetInt(key, i);
    }
    s.SetString("coin", "12345");
    bool ok = s.Save();
    char c = ok ? 'y' : 'n';
    (void)!write(pipefd[1], &c, 1);
    // Keep writing unsaved changes while the parent kills us.
    for (;;) s.SetInt("unsaved", 1);
  }
  close(pipefd[1]);
  char c = 0;
  ASSERT_EQ(read(pipefd[0], &c, 1), 1);
  close(pipefd[0]);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_EQ(c, 'y');
  PrefsStore s(file);
  EXPECT_EQ(s.GetString("coin"), "12345");
  EXPECT_EQ(s.GetInt("k199"), 199);
  EXPECT_FALSE(s.HasKey("unsaved"));
}

TEST(PrefsTest, CorruptStoreIsMovedAsideAndTheGameStartsEmpty) {
  TempDir dir;
  auto file = dir.path() / "p.db";
  {
    std::ofstream out(file, std::ios::binary);
    out << "this is not a database at all, just some bytes";
    for (int i = 0; i < 5000; ++i) out << char(i * 31);
  }
  LogCapture logs;
  {
    PrefsStore s(file);
    EXPECT_TRUE(s.isOpen());
    EXPECT_EQ(s.size(), 0u);
    s.SetInt("fresh", 1);
    EXPECT_TRUE(s.Save());
  }
  EXPECT_GE(logs.Count("moved aside"), 1u);
  int asides = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path()))
    asides += e.path().filename().string().find(".corrupt-") != std::string::npos;
  EXPECT_EQ(asides, 1) << "the damaged file is kept for inspection";
  PrefsStore again(file);
  EXPECT_EQ(again.GetInt("fresh"), 1);
}

namespace {

// A file system that is full: every write of every SQLite file fails with
// SQLITE_FULL. Installed as SQLite's default while it lives, so the store
// meets it exactly as it would meet a full disk.
class FullDisk {
 public:
  FullDisk() {
    base_ = sqlite3_vfs_find(nullptr);
    vfs_ = *base_;
    vfs_.zName = "full-disk";
    vfs_.pAppData = this;
    vfs_.xOpen = &FullDisk::Open;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~FullDisk() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(base_, 1);
  }

 private:
  static int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* self = static_cast<FullDisk*>(vfs->pAppData);
    int rc = self->base_->xOpen(self->base_, name, file, flags, outFlags);
    if (rc != SQLITE_OK || !file->pMethods) return rc;
    // Same file, same methods, but writes fail.
    auto& wrapped = self->methods_[file->pMethods];
    if (!wrapped.xWrite) {
      wrapped = *file->pMethods;
      wrapped.xWrite = [](sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_FULL; };
      wrapped.xTruncate = [](sqlite3_file*, sqlite3_int64) { return SQLITE_FULL; };
    }
    file->pMethods = &wrapped;
    return rc;
  }

  sqlite3_vfs* base_ = nullptr;
  sqlite3_vfs vfs_{};
  std::map<const sqlite3_io_methods*, sqlite3_io_methods> methods_;
};

size_t CountAside(const std::filesystem::path& dir) {
  size_t n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) n += e.path().filename().string().find(".corrupt-") != std::string::npos;
  return n;
}

std::string Bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(PrefsTest, AStoreLockedByAnotherProgramIsLeftAloneAndTheRunKeepsSettingsInMemory) {
  TempDir dir;
  auto file = dir.path() / "p.db";
  {
    PrefsStore s(file);
    s.SetInt("coin", 120);
    ASSERT_TRUE(s.Save());
  }
  // Another program holds the store with an exclusive write lock.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                                "UPDATE prefs SET value = 121 WHERE key = 'coin'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);

  LogCapture logs;
  const auto t0 = std::chrono::steady_clock::now();
  {
    PrefsStore s(file, 300);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(250)) << "it waited for the lock";
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(logs.Count("locked by another program"), 1u);
    EXPECT_EQ(logs.Count("moved aside"), 0u);
    s.SetInt("coin", 5);
    EXPECT_EQ(s.GetInt("coin"), 5) << "the run goes on in memory";
    EXPECT_FALSE(s.Save()) << "nothing reached the file, so Save does not claim it did";
  }
  EXPECT_EQ(CountAside(dir.path()), 0u);
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  PrefsStore after(file);
  EXPECT_TRUE(after.isOpen());
  EXPECT_EQ(after.GetInt("coin"), 121) << "the other program's write stands; ours never touched the file";
}

TEST(PrefsTest, OnAFullDiskTheFileIsKeptAndItsValuesAreRead) {
  TempDir dir;
  auto file = dir.path() / "p.db";
  {
    PrefsStore s(file);
    s.SetInt("coin", 120);
    s.SetString("player", "knight");
    ASSERT_TRUE(s.Save());
  }
  // An old store in rollback-journal mode: opening it switches it to WAL, a write.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  const std::string before = Bytes(file);

  LogCapture logs;
  {
    FullDisk full;
    for (int start = 0; start < 2; ++start) {  // two starts in the same second
      SCOPED_TRACE(start);
      PrefsStore s(file);
      EXPECT_FALSE(s.isOpen());
      EXPECT_EQ(s.GetInt("coin"), 120) << "the player's progress is still shown";
      EXPECT_EQ(s.GetString("player"), "knight");
      s.SetInt("coin", 130);
      EXPECT_FALSE(s.Save());
    }
    // A store that does not exist yet cannot be made either.
    PrefsStore fresh(dir.path() / "new.db");
    EXPECT_FALSE(fresh.isOpen());
    fresh.SetInt("a", 1);
    EXPECT_EQ(fresh.GetInt("a"), 1);
  }
  EXPECT_EQ(logs.Count("cannot be written"), 3u);
  EXPECT_EQ(logs.Count("moved aside"), 0u);
  EXPECT_EQ(CountAside(dir.path()), 0u);
  EXPECT_EQ(Bytes(file), before) << "the store file is exactly as it was";

  PrefsStore later(file);
  EXPECT_TRUE(later.isOpen());
  EXPECT_EQ(later.GetInt("coin"), 120);
}

TEST(PrefsTest, MovedAsideFilesNeverReplaceEachOther) {
  TempDir dir;
  auto file = dir.path() / "p.db";
  LogCapture logs;
  std::vector<std::string> junk;
  for (int i = 0; i < 3; ++i) {  // well inside one second
    junk.push_back("not a database, take " + std::to_string(i) + std::string(4096, char('a' + i)));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << junk.back();
    PrefsStore s(file);
    EXPECT_TRUE(s.isOpen());
  }
  std::set<std::string> kept;
  for (auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().filename().string().find(".corrupt-") != std::string::npos &&
        e.path().filename().string().find("-wal") == std::string::npos &&
        e.path().filename().string().find("-shm") == std::string::npos)
      kept.insert(Bytes(e.path()));
  EXPECT_EQ(kept, std::set<std::string>(junk.begin(), junk.end())) << "every damaged file is kept, each once";
  EXPECT_EQ(logs.Count("moved aside to"), 3u);
}
