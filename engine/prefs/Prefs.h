#pragma once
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
// - SQLite reports it is not a database or is corrupt: it is moved aside
//   under a name no other file has, and a fresh empty store is made;
// - another process holds it locked: opening is retried for the busy
//   timeout, then the game runs on a store in memory until it quits and
//   the file is never touched;
// - the disk is full, read-only or failing: the file is kept, what can be
//   read from it is read, and the game runs on a store in memory.
// In memory, Save keeps the values and reports false.
class PrefsStore {
 public:
  using Value = std::variant<int, float, std::string>;
  static constexpr int kBusyTimeoutMs = 3000;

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
  // Writes pending changes; true when they are durable.
  bool Save();

  size_t size() const { return values_.size(); }
  const std::filesystem::path& file() const { return file_; }
  // True while changes reach the file; false when the store runs in memory.
  bool isOpen() const { return db_ != nullptr; }

 private:
  enum class OpenResult { Ok, Busy, Corrupt, Unusable };
  void Set(std::string_view key, Value v);
  OpenResult Open(int busyTimeoutMs);
  OpenResult Fail(int code, const char* step);
  bool LoadAll(sqlite3* db);
  void ReadWhatCanBeRead();
  bool MoveAside();
  void Close();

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
  static bool Save() { return Store().Save(); }
};

}  // namespace engine
