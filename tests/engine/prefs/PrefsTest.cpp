/*
 * Checks the SQLite-backed settings store: values and deletions survive reopening, a kill and a
 * damaged file, and a store that cannot be written still serves the run from memory. In those
 * cases isOpen or Save returns false, the file is left as it was and one log line says why. Most
 * tests prepare a file, open a PrefsStore on it, and then look at the file or reopen it to see
 * what really arrived. Cases that may block or need mounts run in a child process, which sends its
 * findings back as one string.
 */
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/Engine.h"
#include "engine/prefs/Prefs.h"
#include "tests/support/EngineTest.h"

using engine::PrefsStore;
using testing_support::LogCapture;
using testing_support::TempDir;

// Quotes, percent signs and SQL text must be stored as data and not interpreted on the way. The
// empty string is a valid key too.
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
    // This store is closed at the end of the block, so the one opened below can only get its
    // values from the file.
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
    // The key is already on disk from the first Save, so the second one has to remove a stored
    // row, not just forget a pending change.
    s.DeleteKey("a");
    s.Save();
  }
  {
    PrefsStore s(dir.path() / "p.db");
    EXPECT_FALSE(s.HasKey("a"));
    EXPECT_EQ(s.GetInt("b"), 2);
    // The order counts: DeleteAll drops b, but c is set after it and must survive the same Save.
    s.DeleteAll();
    s.SetInt("c", 3);
    s.Save();
  }
  PrefsStore s(dir.path() / "p.db");
  EXPECT_FALSE(s.HasKey("b"));
  EXPECT_EQ(s.GetInt("c"), 3);
}

// The child reports through a pipe once Save has returned, and only then does the parent kill it.
// The child's store is never destroyed, so closing it cannot be what put the values on disk.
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
  // Without this close the parent would hold a write end itself, and read would block for ever if
  // the child died before answering.
  close(pipefd[1]);
  char c = 0;
  ASSERT_EQ(read(pipefd[0], &c, 1), 1);
  close(pipefd[0]);
  kill(pid, SIGKILL);
  int status = 0;
  // Waits until the child is really gone, so its locks are released before the file is opened
  // again.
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
  // The store opens normally after the move: an empty one takes the old path and accepts writes.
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
    // The default VFS is copied and only its name, data pointer and open function are replaced, so
    // locking, deleting and path handling stay real. An object of this class must outlive the
    // stores opened under it, as their files point into methods_.
    base_ = sqlite3_vfs_find(nullptr);
    vfs_ = *base_;
    vfs_.zName = "full-disk";
    vfs_.pAppData = this;
    vfs_.xOpen = &FullDisk::Open;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~FullDisk() {
    sqlite3_vfs_unregister(&vfs_);
    // Names the earlier VFS as the default again, so stores opened later can write.
    sqlite3_vfs_register(base_, 1);
  }

 private:
  static int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* self = static_cast<FullDisk*>(vfs->pAppData);
    // Passes base_ and not vfs, since the real open function expects its own pAppData.
    int rc = self->base_->xOpen(self->base_, name, file, flags, outFlags);
    if (rc != SQLITE_OK || !file->pMethods) return rc;
    // Same file, same methods, but writes fail.
    auto& wrapped = self->methods_[file->pMethods];
    // A new map entry is all null, so a missing xWrite means the table has not been copied yet.
    // Files with the same method table share one copy.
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
  // Keyed by the original table. A std::map never moves its elements, so the pointers given to
  // SQLite stay valid as more tables are added.
  std::map<const sqlite3_io_methods*, sqlite3_io_methods> methods_;
};

size_t CountAside(const std::filesystem::path& dir) {
  size_t n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) n += e.path().filename().string().find(".corrupt-") != std::string::npos;
  return n;
}

// Reads a whole file for comparison byte by byte; a file that cannot be opened gives an empty
// string.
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
  // The exclusive locking mode matters: in write-ahead mode a plain write transaction would still
  // let readers in, and the store could load its values.
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                                "UPDATE prefs SET value = 121 WHERE key = 'coin'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);

  LogCapture logs;
  const auto t0 = std::chrono::steady_clock::now();
  {
    // Asks for a wait of 300 ms; the check below accepts 250 to leave room for timer differences.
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
  // The 5 set above lived in memory only, and destroying that store must not write it later.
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
  // Changes the file's journal mode on disk, so the next open has to write before it can work as
  // usual. The bytes are read after this, with the connection closed, as the state to be kept.
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  const std::string before = Bytes(file);

  LogCapture logs;
  {
    // Declared before the stores in this block and so destroyed after them, as their open files
    // use its tables.
    FullDisk full;
    for (int start = 0; start < 2; ++start) {  // two starts in the same second
      SCOPED_TRACE(start);
      PrefsStore s(file);
      EXPECT_FALSE(s.isOpen());
      EXPECT_EQ(s.GetInt("coin"), 120) << "the player's progress is still shown";
      EXPECT_EQ(s.GetString("player"), "knight");
      // The second start must read 120 again, which shows that this 130 stayed in memory.
      s.SetInt("coin", 130);
      EXPECT_FALSE(s.Save());
    }
    // A store that does not exist yet cannot be made either.
    PrefsStore fresh(dir.path() / "new.db");
    EXPECT_FALSE(fresh.isOpen());
    fresh.SetInt("a", 1);
    EXPECT_EQ(fresh.GetInt("a"), 1);
  }
  // One line for each store: the two starts on the old file and the one on new.db.
  EXPECT_EQ(logs.Count("cannot be written"), 3u);
  EXPECT_EQ(logs.Count("moved aside"), 0u);
  EXPECT_EQ(CountAside(dir.path()), 0u);
  EXPECT_EQ(Bytes(file), before) << "the store file is exactly as it was";

  PrefsStore later(file);
  EXPECT_TRUE(later.isOpen());
  EXPECT_EQ(later.GetInt("coin"), 120);
}

// Names made from the time alone would collide here. Each round writes different bytes, so a
// replaced file would be missing from the set at the end.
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
  // The set cannot show a file kept twice, so the count of log lines is checked as well.
  EXPECT_EQ(kept, std::set<std::string>(junk.begin(), junk.end())) << "every damaged file is kept, each once";
  EXPECT_EQ(logs.Count("moved aside to"), 3u);
}

namespace {

namespace fs = std::filesystem;

// Runs `body` in a child process that is killed after `seconds` (a store
// that waits for ever shows as "killed by signal 14"), with mounts of its
// own when `privateMounts`; the child's answer, or why it gave none. An
// answer starting "SKIP: " means the machine cannot make the mounts.
std::string InChild(const std::function<std::string()>& body, bool privateMounts = false, unsigned seconds = 20) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    close(out[0]);
    alarm(seconds);
    std::string answer;
    // Making the mounts private, down from the root, keeps what the body mounts out of the rest of
    // the system; they vanish when the namespace ends.
    if (privateMounts && (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0))
      answer = std::string("SKIP: no mount namespace of its own (") + std::strerror(errno) + ")";
    else
      answer = body();
    (void)!write(out[1], answer.data(), answer.size());
    // Leaves without running the exit handlers and flushing the output buffers copied from the
    // parent.
    _exit(0);
  }
  // The read loop ends only when no write end is open, so the parent gives up its own.
  close(out[1]);
  std::string answer;
  char buf[512];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) answer.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A signal outranks whatever part of an answer arrived before it.
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return answer;
}

// For use directly in a test body, because GTEST_SKIP returns from the function it stands in.
#define SKIP_WHEN_UNMOUNTABLE(answer) \
  if ((answer).rfind("SKIP: ", 0) == 0) GTEST_SKIP() << (answer)

// Builds the answer for a preparation step that failed: "no tmpfs" and "Operation not permitted"
// give "SKIP: no tmpfs: Operation not permitted".
std::string Mounted(const char* what, const std::string& error) { return std::string("SKIP: ") + what + ": " + error; }

// Everything in `dir`, name by name: a link's target, a file's size and a
// digest of its bytes.
std::map<std::string, std::string> Tree(const fs::path& dir) {
  std::map<std::string, std::string> tree;
  for (auto& e : fs::directory_iterator(dir)) {
    std::error_code ec;
    // Links are tested first because is_regular_file follows them. Only regular files are read;
    // reading a FIFO could block. The hash is good only for comparisons within one process.
    tree[e.path().filename().string()] = e.is_symlink(ec) ? "link to " + fs::read_symlink(e.path(), ec).string()
                                         : e.is_regular_file(ec)
                                             ? std::to_string(e.file_size(ec)) + " bytes #" +
                                                   std::to_string(std::hash<std::string>{}(Bytes(e.path())))
                                                                 : "other";
  }
  return tree;
}

// Keys 0 to 27 give 27 numbered values plus "coin", so a later run must count 28 values and read
// 27 for "coin". The store is closed on return.
void StoreKeys(const fs::path& file, int from, int to) {
  PrefsStore s(file);
  for (int i = from; i < to; ++i) s.SetInt("key" + std::to_string(i), i);
  s.SetInt("coin", to);
  ASSERT_TRUE(s.Save());
}

// Saves keys [from, to) and "coin" = to, then dies by SIGKILL: what it
// saved stays in the write-ahead log.
void StoreKeysAndDie(const fs::path& file, int from, int to) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    PrefsStore s(file);
    for (int i = from; i < to; ++i) s.SetInt("key" + std::to_string(i), i);
    s.SetInt("coin", to);
    // Only a successful Save leads to the kill. If it fails, the child exits normally and the
    // WIFSIGNALED check in the parent reports it.
    if (s.Save()) kill(getpid(), SIGKILL);
    _exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the store did not save";
}

// What a run on `file` sees and does: its value count, "coin", whether it
// writes, and whether a Save claims success.
std::string OneRun(const fs::path& file) {
  PrefsStore s(file);
  std::string seen = "values=" + std::to_string(s.size()) + " coin=" + std::to_string(s.GetInt("coin")) +
                     " open=" + std::to_string(s.isOpen());
  s.SetInt("coin", -1);
  seen += " kept=" + std::to_string(s.GetInt("coin")) + " saved=" + std::to_string(s.Save());
  return seen;
}

}  // namespace

// Opening a FIFO can wait for ever for its other end, so each run is made in a child with a time
// limit. The log capture is made in there too, and the single line it holds must be the one about
// the path.
TEST(PrefsTest, WhatIsNotAPlainFileAtTheStorePathIsNeverOpenedNorTouched) {
  struct Case { const char* name; bool (*make)(const fs::path&); };
  const Case cases[] = {
      {"FIFO", [](const fs::path& p) { return mkfifo(p.c_str(), 0644) == 0; }},
      {"folder", [](const fs::path& p) { return fs::create_directory(p); }},
      {"device", [](const fs::path& p) { return mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0; }},
      {"socket",
       [](const fs::path& p) {
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         std::strncpy(addr.sun_path, p.c_str(), sizeof addr.sun_path - 1);
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         // The descriptor is left open on purpose, so the socket is still bound while the store
         // looks at the path.
         return fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;  // kept bound
       }},
      {"link to a FIFO",
       [](const fs::path& p) {
         return mkfifo((p.string() + ".fifo").c_str(), 0644) == 0 && symlink((p.string() + ".fifo").c_str(), p.c_str()) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir.path() / "p.db";
    ASSERT_TRUE(c.make(file));
    const auto before = Tree(dir.path());
    const std::string seen = InChild([&] {
      LogCapture logs;
      std::string s = OneRun(file);
      return s + " lines=" + std::to_string(logs.Count()) + " said=" + std::to_string(logs.Count("not a store file"));
    });
    EXPECT_EQ(seen, "values=0 coin=0 open=0 kept=-1 saved=0 lines=1 said=1");
    EXPECT_EQ(Tree(dir.path()), before) << "the path and its folder are left alone";
  }
}

TEST(PrefsTest, OnAReadOnlyOrNearlyFullDiskEveryStoredValueIsShown) {
  struct Case {
    const char* name;
    bool killed;  // the last run died, leaving its write-ahead log
    // Makes `dir` a disk the store cannot write to; an answer "SKIP: ..." when it cannot.
    std::string (*harden)(const fs::path& dir, const fs::path& work);
  };
  auto readOnly = [](const fs::path& dir, const fs::path&) -> std::string {
    // Two calls are needed: Linux ignores the read-only flag when a bind mount is first made and
    // applies it on the remount.
    if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      return Mounted("no read-only bind mount", std::strerror(errno));
    return {};
  };
  auto nearlyFull = [](const fs::path& dir, const fs::path&) -> std::string {
    // Fills the disk, then frees 8 KiB of it.
    const fs::path filler = dir / "filler";
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return Mounted("no filler file", std::strerror(errno));
    static char block[4096];
    off_t size = 0;
    ssize_t n;
    while ((n = write(fd, block, sizeof block)) > 0) size += n;
    // Cuts 8192 bytes off the end: a filler of 409600 bytes becomes 401408. Small writes can then
    // still succeed, unlike under FullDisk, where the first one fails.
    const bool ok = ftruncate(fd, size - 8192) == 0;
    close(fd);
    return ok ? std::string() : Mounted("no truncation", std::strerror(errno));
  };
  const Case cases[] = {
      {"read-only bind mount", false, readOnly},
      {"read-only bind mount after a killed run", true, readOnly},
      {"nearly full disk", false, nearlyFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path disk = dir.path() / "disk";
    fs::create_directory(disk);
    const std::string seen = InChild(
        [&]() -> std::string {
          // Every case on a small disk of its own, so filling it harms nothing else.
          if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=512k") != 0) return Mounted("no tmpfs", std::strerror(errno));
          const fs::path file = disk / "p.db";
          // Keys 0 to 19 are stored by a clean close, while 20 to 26 and the newest "coin" are
          // left in the log. The expected 28 values appear only if that log is read as well, on a
          // disk where nothing can be written.
          if (c.killed) {
            StoreKeys(file, 0, 20);
            StoreKeysAndDie(file, 20, 27);
          } else {
            StoreKeys(file, 0, 27);
          }
          if (std::string why = c.harden(disk, dir.path()); !why.empty()) return why;
          // Taken after the disk is hardened and inside the child, since the parent cannot see
          // this mount.
          const std::string main = Bytes(file);
          LogCapture logs;
          std::string s = OneRun(file);
          return s + " lines=" + std::to_string(logs.Count("cannot be written")) +
                 " untouched=" + std::to_string(Bytes(file) == main);
        },
        true);
    // A skip ends the whole test, so the remaining cases are not tried either.
    SKIP_WHEN_UNMOUNTABLE(seen);
    EXPECT_EQ(seen, "values=28 coin=27 open=0 kept=-1 saved=0 lines=1 untouched=1");
  }
}

// The store is closed before the link is made, so its name is free. The values must still be read
// from the main file, while the link under the companion's name keeps the store from writing.
TEST(PrefsTest, CompanionFilesThatAreLinksAreNeitherFollowedNorWritten) {
  for (const char* companion : {"-wal", "-shm"}) {
    SCOPED_TRACE(companion);
    TempDir dir;
    const fs::path file = dir.path() / "p.db";
    StoreKeys(file, 0, 27);
    const fs::path elsewhere = dir.path() / "elsewhere";
    std::ofstream(elsewhere) << "someone else's file";
    fs::create_symlink(elsewhere, file.string() + companion);
    const auto before = Tree(dir.path());
    LogCapture logs;
    EXPECT_EQ(OneRun(file), "values=28 coin=27 open=0 kept=-1 saved=0");
    EXPECT_EQ(logs.Count("alone"), 1u);
    EXPECT_EQ(Tree(dir.path()), before) << "no file is written, the link's target least of all";
  }
}

// The first two tables can be recognised as unsuitable on opening, so isOpen is false at once. The
// third has the usual columns and opens for writing; its triggers show themselves only when a Save
// is tried.
TEST(PrefsTest, AStoreThisVersionCannotWriteSaysSoOnceAndSaveReportsFalse) {
  struct Case { const char* name; const char* sql; bool readOnlyFromTheStart; };
  const Case cases[] = {
      {"a newer table with a column that must be filled",
       "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value NOT NULL, origin TEXT NOT NULL) "
       "WITHOUT ROWID; INSERT INTO prefs VALUES ('coin', 0, 120, 'cloud'), ('player', 2, 'knight', 'cloud')",
       true},
      {"a table keyed by more than the key",
       "CREATE TABLE prefs (key TEXT NOT NULL, slot INTEGER NOT NULL DEFAULT 0, type INTEGER NOT NULL, value NOT NULL, "
       "PRIMARY KEY (key, slot)); INSERT INTO prefs VALUES ('coin', 0, 0, 120), ('player', 0, 2, 'knight')",
       true},
      {"a trigger that refuses every change",
       "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value NOT NULL) WITHOUT ROWID; "
       "INSERT INTO prefs VALUES ('coin', 0, 120), ('player', 2, 'knight'); "
       "CREATE TRIGGER no_insert BEFORE INSERT ON prefs BEGIN SELECT RAISE(ABORT, 'refused'); END; "
       "CREATE TRIGGER no_update BEFORE UPDATE ON prefs BEGIN SELECT RAISE(ABORT, 'refused'); END",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir.path() / "p.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const std::string before = Bytes(file);
    LogCapture logs;
    {
      PrefsStore s(file);
      EXPECT_EQ(s.GetInt("coin"), 120) << "what can be read is read";
      EXPECT_EQ(s.GetString("player"), "knight");
      EXPECT_EQ(s.isOpen(), !c.readOnlyFromTheStart);
      // Three rounds of failing saves, to show that the reason is logged once and not on every
      // Save, and that memory keeps taking new values.
      for (int i = 0; i < 3; ++i) {
        s.SetInt("coin", 130 + i);
        s.SetInt("new", i);
        EXPECT_FALSE(s.Save()) << "a write that does not reach the file is never reported as done";
        EXPECT_EQ(s.GetInt("coin"), 130 + i);
      }
    }
    EXPECT_EQ(logs.Count(), 1u) << "one line for the whole run";
    EXPECT_EQ(logs.Count(c.readOnlyFromTheStart ? "another version" : "writing"), 1u);
    // Opened only after the log lines are counted, because this store may add one of its own.
    PrefsStore after(file);
    EXPECT_EQ(after.GetInt("coin"), 120);
    EXPECT_FALSE(after.HasKey("new"));
  }
}

// A Save that meets a lock returns false and keeps its changes waiting; Step tries them again each
// frame. The steps inside the loop run while the lock is still held, so they must neither block
// nor log a second line.
TEST(PrefsTest, SavesThatFindTheStoreLockedWaitNotAndAreWrittenInOrderOnceItIsFree) {
  TempDir dir;
  engine::Engine frames;
  engine::Prefs::Open(dir.path());
  const fs::path file = engine::Prefs::Store().file();
  engine::Prefs::SetInt("coin", 1);
  engine::Prefs::SetInt("gone", 1);
  ASSERT_TRUE(engine::Prefs::Save());

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  // Takes the write lock at once. The DELETE matches no row, so the other program blocks writers
  // without changing anything.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; DELETE FROM prefs WHERE key = 'none'", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  LogCapture logs;
  for (int i = 2; i <= 5; ++i) {
    engine::Prefs::SetInt("coin", i);
    engine::Prefs::SetInt("run" + std::to_string(i), i);
    // Deleted in round 3 and set again in round 4, so "gone" must end as 4. Changes applied out of
    // order would leave it missing.
    if (i == 3) engine::Prefs::DeleteKey("gone");
    if (i == 4) engine::Prefs::SetInt("gone", 4);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(engine::Prefs::Save()) << "not on disk yet";
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500)) << "the frame never waits on the lock";
    frames.Step(0.016f);
  }
  EXPECT_EQ(engine::Prefs::GetInt("coin"), 5);
  EXPECT_EQ(logs.Count("locked by another program"), 1u);
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);

  frames.Step(0.016f);  // the next frame writes what waited
  EXPECT_FALSE(engine::Prefs::Store().waitingForLock());
  sqlite3* check = nullptr;
  // Reads through a connection of its own, because Prefs would answer from memory and prove
  // nothing about the file.
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &check, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::map<std::string, std::string> onDisk;
  sqlite3_exec(
      check, "SELECT key, value FROM prefs",
      [](void* out, int, char** v, char**) {
        (*static_cast<std::map<std::string, std::string>*>(out))[v[0]] = v[1];
        return 0;
      },
      &onDisk, nullptr);
  sqlite3_close(check);
  EXPECT_EQ(onDisk, (std::map<std::string, std::string>{
                        {"coin", "5"}, {"gone", "4"}, {"run2", "2"}, {"run3", "3"}, {"run4", "4"}, {"run5", "5"}}));
  engine::Prefs::Close();
}
