#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;

namespace engine {

// The stored key-value settings: typed int, float and string values in one
// SQLite file. Reads come from memory; Save writes every change since the
// last Save in one transaction and returns when it is on disk.
//
// When the file cannot be used, what happens depends on why:
// - something other than a plain file sits at its path (a FIFO, device,
//   folder or socket): it is never opened, and the game runs on a store in
//   memory, leaving the path alone;
// - its companion files ("-wal", "-shm") are links or not plain files: the
//   main file alone is read, without following them, and never written;
// - SQLite reports it is not a database or is corrupt: it is moved aside
//   under a name no other file has, and a fresh empty store is made;
// - another process holds it locked at open: opening is retried for the
//   busy timeout, then the game runs on a store in memory until it quits
//   and the file is never touched;
// - the disk is full, read-only or failing: the file is kept, every value
//   it holds is read without writing anything (its write-ahead log
//   included), and the game runs on a store in memory;
// - its table has columns this version cannot fill (a newer game made it):
//   what can be read is read, and the file is not written.
// In memory, Save keeps the values and reports false. A Save that finds the
// file locked by another program does not wait for it: the changes are
// kept and written, all together, by a later Save (the game's stored
// settings retry at the end of every frame), so nothing is lost when the
// lock goes away. A write that fails is logged once a run.
class PrefsStore {
 public:
  using Value = std::variant<int, float, std::string>;
  static constexpr int kBusyTimeoutMs = 3000;
  // The longest a Save waits on another program's lock, but the last one.
  static constexpr int kSaveWaitMs = 2;
  // A file larger than this is not read without SQLite's own open.
  static constexpr int64_t kMaxSnapshotBytes = int64_t(64) << 20;

  // Opens (or makes) the store file.
  explicit PrefsStore(std::filesystem::path file, int busyTimeoutMs = kBusyTimeoutMs);
  ~PrefsStore();
  PrefsStore(const PrefsStore&) = delete;
  PrefsStore& operator=(const PrefsStore&) = delete;

  void SetInt(std::string_view key, int v) { Set(key, v); }
  void SetFloat(std::string_view key, float v) { Set(key, v); }
  void SetString(std::string_view key, std::string_view v) { Set(key, std::string(v)); }
  // A key holding a value of another type reads as the default.
  int GetInt(std::string_view key, int def = 0) const;
  float GetFloat(std::string_view key, float def = 0.f) const;
  std::string GetString(std::string_view key, std::string_view def = "") const;
  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();
  // Writes pending changes; true when they are durable. `waitMs` bounds the
  // wait on another program's lock.
  bool Save(int waitMs = kSaveWaitMs);
  // True while changes wait for another program's lock to go.
  bool waitingForLock() const { return waitingForLock_; }

  size_t size() const { return values_.size(); }
  const std::filesystem::path& file() const { return file_; }
  // True while changes reach the file; false when the store runs in memory.
  bool isOpen() const { return db_ != nullptr; }

 private:
  enum class OpenResult { Ok, Busy, Corrupt, Unusable, Foreign };
  void Set(std::string_view key, Value v);
  bool PathIsUsable();
  OpenResult Open(int busyTimeoutMs);
  OpenResult Fail(int code, const char* step);
  bool TableIsWritable(sqlite3* db);
  bool LoadAll(sqlite3* db);
  void ReadWhatCanBeRead();
  bool ReadSnapshot(bool withWal);
  bool MoveAside();
  void Close();
  void WriteFailed(const std::string& why);

  bool waitingForLock_ = false;
  bool writeFailureLogged_ = false;

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  std::map<std::string, Value, std::less<>> values_;
  std::set<std::string, std::less<>> dirty_;
  bool clearAll_ = false;
};

// The store of the current game, in the persistent data folder ("prefs.db").
class Prefs {
 public:
  // Opens the store in `folder` (the persistent data folder when empty).
  static void Open(const std::filesystem::path& folder = {});
  static void Close();
  static PrefsStore& Store();

  static void SetInt(std::string_view key, int v) { Store().SetInt(key, v); }
  static void SetFloat(std::string_view key, float v) { Store().SetFloat(key, v); }
  static void SetString(std::string_view key, std::string_view v) { Store().SetString(key, v); }
  static int GetInt(std::string_view key, int def = 0) { return Store().GetInt(key, def); }
  static float GetFloat(std::string_view key, float def = 0.f) { return Store().GetFloat(key, def); }
  static std::string GetString(std::string_view key, std::string_view def = "") { return Store().GetString(key, def); }
  static bool HasKey(std::string_view key) { return Store().HasKey(key); }
  static void DeleteKey(std::string_view key) { Store().DeleteKey(key); }
  static void DeleteAll() { Store().DeleteAll(); }
  // A Save that finds the store locked is retried at the end of later frames.
  static bool Save();
};

}  // namespace engine
