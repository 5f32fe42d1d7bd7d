#include "engine/prefs/Prefs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/core/Log.h"
#include "engine/platform/Platform.h"

namespace engine {
namespace fs = std::filesystem;
namespace {
enum Type { kInt = 0, kFloat = 1, kString = 2 };

// `code` (when given) receives SQLite's result; opening passes it and logs
// a lock conflict itself, once, after its retries.
bool Exec(sqlite3* db, const char* sql, int* code = nullptr) {
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  if (code) *code = rc;
  const bool busy = (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
  if (rc != SQLITE_OK && !(busy && code)) Log::Error("stored settings: '", sql, "' failed: ", err ? err : sqlite3_errstr(rc));
  if (rc != SQLITE_OK) {
    sqlite3_free(err);
    return false;
  }
  return true;
}

struct Stmt {
  sqlite3_stmt* s = nullptr;
  Stmt(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) s = nullptr;
  }
  ~Stmt() { sqlite3_finalize(s); }
};

bool IsBusy(int code) { return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED; }
bool IsCorrupt(int code) { return (code & 0xff) == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT; }

// Renames `from` to `to` only when `to` does not exist yet.
bool RenameNoReplace(const fs::path& from, const fs::path& to, std::string* error) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EINVAL || errno == ENOSYS) {  // a file system without the flag
    std::error_code ec;
    if (!fs::exists(to, ec) && ::rename(from.c_str(), to.c_str()) == 0) return true;
  }
  *error = std::strerror(errno);
  return false;
}
}  // namespace

PrefsStore::PrefsStore(fs::path file, int busyTimeoutMs) : file_(std::move(file)) {
  const OpenResult first = Open(busyTimeoutMs);
  if (first == OpenResult::Ok) return;
  if (first == OpenResult::Busy) {
    ReadWhatCanBeRead();
    Log::Error("stored settings: '", file_.string(), "' is locked by another program; ", values_.size(),
               " values read from it, and this run keeps its settings in memory only and leaves the file as it is");
    return;
  }
  if (first == OpenResult::Unusable) {
    ReadWhatCanBeRead();
    Log::Error("stored settings: '", file_.string(), "' cannot be written (disk full, read-only or failing); ",
               values_.size(), " values read from it, and this run keeps changes in memory only; the file is kept");
    return;
  }
  if (!MoveAside()) return;
  const OpenResult again = Open(busyTimeoutMs);
  if (again != OpenResult::Ok)
    Log::Error("stored settings: a new '", file_.string(), "' cannot be made; this run keeps its settings in memory only");
}

PrefsStore::~PrefsStore() {
  if (db_ && (!dirty_.empty() || clearAll_)) Save();
  Close();
}

void PrefsStore::Close() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

PrefsStore::OpenResult PrefsStore::Fail(int code, const char* step) {
  Close();
  if (IsBusy(code)) return OpenResult::Busy;  // retried, then logged once
  Log::Error("stored settings: ", step, " of '", file_.string(), "' failed: ", sqlite3_errstr(code));
  if (IsCorrupt(code)) return OpenResult::Corrupt;
  return OpenResult::Unusable;
}

PrefsStore::OpenResult PrefsStore::Open(int busyTimeoutMs) {
  std::error_code ec;
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, busyTimeoutMs));
  // SQLite waits on a lock by itself for most statements; some lock
  // conflicts come back at once, so the whole open is retried until the
  // busy timeout is spent.
  while (true) {
    OpenResult result = OpenResult::Ok;
    int rc = sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
      result = Fail(rc, "opening");
    } else {
      sqlite3_extended_result_codes(db_, 1);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      sqlite3_busy_timeout(db_, static_cast<int>(std::max<int64_t>(left.count(), 1)));
      const char* steps[] = {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                             "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, "
                             "value NOT NULL) WITHOUT ROWID"};
      for (const char* sql : steps) {
        if (!Exec(db_, sql, &rc)) {
          result = Fail(rc, "setting up");
          break;
        }
      }
      if (result == OpenResult::Ok) {
        // The integrity check: only a store that fails it is moved aside.
        Stmt check(db_, "PRAGMA quick_check");
        rc = check.s ? sqlite3_step(check.s) : sqlite3_errcode(db_);
        if (rc == SQLITE_ROW) {
          const unsigned char* r = sqlite3_column_text(check.s, 0);
          if (!r || std::string(reinterpret_cast<const char*>(r)) != "ok") {
            Log::Error("stored settings: integrity check of '", file_.string(), "' failed: ",
                       r ? reinterpret_cast<const char*>(r) : "");
            rc = SQLITE_CORRUPT;
          } else {
            rc = SQLITE_OK;
          }
        }
        if (rc != SQLITE_OK) result = Fail(rc, "checking");
      }
      if (result == OpenResult::Ok && !LoadAll(db_)) result = Fail(sqlite3_extended_errcode(db_), "reading");
    }
    if (result != OpenResult::Busy || std::chrono::steady_clock::now() >= deadline) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool PrefsStore::LoadAll(sqlite3* db) {
  values_.clear();
  Stmt q(db, "SELECT key, type, value FROM prefs");
  if (!q.s) return false;
  int rc;
  while ((rc = sqlite3_step(q.s)) == SQLITE_ROW) {
    const unsigned char* k = sqlite3_column_text(q.s, 0);
    int klen = sqlite3_column_bytes(q.s, 0);
    if (!k) continue;
    std::string key(reinterpret_cast<const char*>(k), static_cast<size_t>(klen));
    switch (sqlite3_column_int(q.s, 1)) {
      case kInt: values_[key] = static_cast<int>(sqlite3_column_int64(q.s, 2)); break;
      case kFloat: values_[key] = static_cast<float>(sqlite3_column_double(q.s, 2)); break;
      case kString: {
        const unsigned char* v = sqlite3_column_text(q.s, 2);
        int vlen = sqlite3_column_bytes(q.s, 2);
        values_[key] = std::string(v ? reinterpret_cast<const char*>(v) : "", static_cast<size_t>(vlen));
        break;
      }
      default: Log::Warning("stored settings: key '", key, "' has an unknown type; ignored"); break;
    }
  }
  return rc == SQLITE_DONE;
}

void PrefsStore::ReadWhatCanBeRead() {
  values_.clear();
  std::error_code ec;
  if (!fs::exists(file_, ec)) return;
  sqlite3* ro = nullptr;
  if (sqlite3_open_v2(file_.c_str(), &ro, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(ro, 500);
    if (!LoadAll(ro)) values_.clear();
  }
  sqlite3_close(ro);
}

bool PrefsStore::MoveAside() {
  Close();
  std::error_code ec;
  if (!fs::exists(file_, ec)) {
    Log::Error("stored settings: '", file_.string(), "' is unreadable and gone; starting with an empty store");
    return true;
  }
  auto stamp = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  fs::path aside;
  std::string error;
  bool moved = false;
  for (int n = 0; n < 1000 && !moved; ++n) {
    aside = file_;
    aside += ".corrupt-" + std::to_string(stamp) + (n ? "-" + std::to_string(n) : "");
    fs::path wal = aside, shm = aside;
    wal += "-wal";
    shm += "-shm";
    if (fs::exists(wal, ec) || fs::exists(shm, ec)) continue;
    moved = RenameNoReplace(file_, aside, &error);
    if (!moved && errno != EEXIST) break;
  }
  if (!moved) {
    Log::Error("stored settings: '", file_.string(), "' is not a readable store and cannot be moved aside (", error,
               "); this run keeps its settings in memory only and leaves the file as it is");
    values_.clear();
    return false;
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    fs::path side = file_, sideAside = aside;
    side += suffix;
    sideAside += suffix;
    std::string sideError;
    if (fs::exists(side, ec) && !RenameNoReplace(side, sideAside, &sideError)) fs::remove(side, ec);
  }
  Log::Error("stored settings: '", file_.string(), "' is not a readable store; moved aside to '", aside.string(),
             "', starting with an empty store");
  values_.clear();
  dirty_.clear();
  return true;
}

void PrefsStore::Set(std::string_view key, Value v) {
  auto it = values_.find(key);
  if (it == values_.end()) values_.emplace(std::string(key), std::move(v));
  else it->second = std::move(v);
  dirty_.emplace(key);
}

int PrefsStore::GetInt(std::string_view key, int def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  if (auto* p = std::get_if<int>(&it->second)) return *p;
  return def;
}

float PrefsStore::GetFloat(std::string_view key, float def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  if (auto* p = std::get_if<float>(&it->second)) return *p;
  return def;
}

std::string PrefsStore::GetString(std::string_view key, std::string_view def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::string(def);
  if (auto* p = std::get_if<std::string>(&it->second)) return *p;
  return std::string(def);
}

bool PrefsStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void PrefsStore::DeleteKey(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  dirty_.emplace(key);
}

void PrefsStore::DeleteAll() {
  values_.clear();
  dirty_.clear();
  clearAll_ = true;
}

bool PrefsStore::Save() {
  if (!db_) return false;
  if (dirty_.empty() && !clearAll_) return true;
  if (!Exec(db_, "BEGIN IMMEDIATE")) return false;
  bool ok = true;
  if (clearAll_) ok = Exec(db_, "DELETE FROM prefs");
  Stmt put(db_, "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3) "
                "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
  Stmt del(db_, "DELETE FROM prefs WHERE key = ?1");
  if (!put.s || !del.s) ok = false;
  for (auto it = dirty_.begin(); ok && it != dirty_.end(); ++it) {
    const std::string& key = *it;
    auto v = values_.find(key);
    sqlite3_stmt* s = v == values_.end() ? del.s : put.s;
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (v != values_.end()) {
      const Value& val = v->second;
      sqlite3_bind_int(s, 2, static_cast<int>(val.index()));
      if (auto* i = std::get_if<int>(&val)) sqlite3_bind_int64(s, 3, *i);
      else if (auto* f = std::get_if<float>(&val)) sqlite3_bind_double(s, 3, *f);
      else {
        const std::string& str = std::get<std::string>(val);
        sqlite3_bind_text(s, 3, str.data(), static_cast<int>(str.size()), SQLITE_TRANSIENT);
      }
    }
    if (sqlite3_step(s) != SQLITE_DONE) {
      Log::Error("stored settings: write of '", key, "' failed: ", sqlite3_errmsg(db_));
      ok = false;
    }
  }
  if (ok && Exec(db_, "COMMIT")) {
    dirty_.clear();
    clearAll_ = false;
    return true;
  }
  Exec(db_, "ROLLBACK");
  return false;
}

namespace {
std::unique_ptr<PrefsStore>& Current() {
  static std::unique_ptr<PrefsStore> store;
  return store;
}
}  // namespace

void Prefs::Open(const fs::path& folder) {
  fs::path dir = folder.empty() ? Platform::PersistentDataPath() : folder;
  Current().reset();
  Current() = std::make_unique<PrefsStore>(dir / "prefs.db");
}

void Prefs::Close() { Current().reset(); }

PrefsStore& Prefs::Store() {
  if (!Current()) Open();
  return *Current();
}

}  // namespace engine
