#include "engine/prefs/Prefs.h"

#include <sqlite3.h>

#include <chrono>

#include "engine/core/Log.h"
#include "engine/platform/Platform.h"

namespace engine {
namespace fs = std::filesystem;
namespace {
enum Type { kInt = 0, kFloat = 1, kString = 2 };

bool Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    Log::Error("stored settings: '", sql, "' failed: ", err ? err : sqlite3_errstr(rc));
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
}  // namespace

PrefsStore::PrefsStore(fs::path file) : file_(std::move(file)) {
  if (!Open()) {
    MoveAside("cannot be opened");
    if (!Open()) Log::Error("stored settings: '", file_.string(), "' cannot be made; settings last only this run");
  }
}

PrefsStore::~PrefsStore() {
  if (!dirty_.empty() || clearAll_) Save();
  Close();
}

void PrefsStore::Close() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

bool PrefsStore::Open() {
  std::error_code ec;
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
  int rc = sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    Log::Error("stored settings: open failed: ", sqlite3_errstr(rc));
    Close();
    return false;
  }
  sqlite3_busy_timeout(db_, 2000);
  if (!Exec(db_, "PRAGMA journal_mode=WAL") || !Exec(db_, "PRAGMA synchronous=FULL") ||
      !Exec(db_, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, "
                 "value NOT NULL) WITHOUT ROWID")) {
    Close();
    return false;
  }
  bool healthy = false;
  {
    Stmt check(db_, "PRAGMA quick_check");
    if (check.s && sqlite3_step(check.s) == SQLITE_ROW) {
      const unsigned char* r = sqlite3_column_text(check.s, 0);
      healthy = r && std::string(reinterpret_cast<const char*>(r)) == "ok";
    }
  }
  if (!healthy) {
    Log::Error("stored settings: integrity check failed");
    Close();
    return false;
  }
  if (!LoadAll()) {
    Close();
    return false;
  }
  return true;
}

bool PrefsStore::LoadAll() {
  values_.clear();
  Stmt q(db_, "SELECT key, type, value FROM prefs");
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

void PrefsStore::MoveAside(const std::string& why) {
  Close();
  auto stamp = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  fs::path aside = file_;
  aside += ".corrupt-" + std::to_string(stamp);
  std::error_code ec;
  if (fs::exists(file_, ec)) {
    fs::rename(file_, aside, ec);
    for (const char* suffix : {"-wal", "-shm"}) {
      fs::path side = file_;
      side += suffix;
      fs::path sideAside = aside;
      sideAside += suffix;
      std::error_code ec2;
      if (fs::exists(side, ec2)) fs::rename(side, sideAside, ec2);
    }
  }
  Log::Error("stored settings: '", file_.string(), "' ", why, "; moved aside to '", aside.string(),
             "', starting with an empty store");
  values_.clear();
  dirty_.clear();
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
