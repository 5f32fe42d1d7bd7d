/*
 * Keeps the game's settings as typed values in memory and writes the changed ones to one SQLite
 * file. Opening loads the rows into values_, and reads are answered from there. A change marks its
 * key in dirty_, or sets clearAll_ for a full wipe, until Save writes everything pending in one
 * transaction. A null db_ means the run is memory only, and Save then reports false. A locked,
 * unwritable or foreign file is read as far as possible and kept; only a corrupt one is moved
 * aside for a new store. The Prefs functions share one current store, opened at first use.
 */
#include "engine/prefs/Prefs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"

namespace engine {
namespace fs = std::filesystem;
namespace {
// These numbers are stored in the type column. Save writes the variant's index there and LoadAll
// reads it as this enum, so the order of Value's alternatives must match it.
enum Type { kInt = 0, kFloat = 1, kString = 2 };

// `code` (when given) receives SQLite's result; opening passes it and logs
// a lock conflict itself, once, after its retries.
bool Exec(sqlite3* db, const char* sql, int* code = nullptr) {
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  if (code) *code = rc;
  // Extended result codes keep the basic code in the low byte: 517 (SQLITE_BUSY_SNAPSHOT) & 0xff
  // is 5, SQLITE_BUSY.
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
  // The flag makes the existence test and the rename one step, so a file set aside earlier is not
  // overwritten.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EINVAL || errno == ENOSYS) {  // a file system without the flag
    std::error_code ec;
    if (!fs::exists(to, ec) && ::rename(from.c_str(), to.c_str()) == 0) return true;
  }
  *error = std::strerror(errno);
  return false;
}

const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISLNK(mode)) return "a link";
  return "not a plain file";
}

// The whole of a plain file, opened without waiting on whatever else may
// sit at its path (a FIFO would block) and, with `noFollow`, without
// following a link there. Nothing when it is not a plain file or is larger
// than `limit`.
std::optional<std::string> ReadPlainFile(const fs::path& path, bool noFollow, int64_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (noFollow ? O_NOFOLLOW : 0));
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> bytes;
  // The open descriptor is examined, not the path, so the checks hold for the very file that is
  // read. An empty file gives an empty string, not nullopt.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= limit) {
    bytes.emplace();
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && static_cast<int64_t>(bytes->size()) <= limit)
      bytes->append(buf, static_cast<size_t>(n));
    if (n < 0 || static_cast<int64_t>(bytes->size()) > limit) bytes.reset();
  }
  ::close(fd);
  return bytes;
}

uint32_t Be32(const unsigned char* p) {
  // Each byte is widened first: a byte promoted to int and shifted by 24 would run into the sign
  // bit from 0x80 up.
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
uint32_t Le32(const unsigned char* p) {
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[0]);
}

// Applies the committed frames of a write-ahead log to `image`, the main
// file's bytes, as SQLite's own recovery does: the frames whose salts and
// running checksum hold, up to the last commit among them. A log that does
// not fit the image leaves it as it is.
void ApplyWal(std::string& image, const std::string& wal) {
  constexpr size_t kHeader = 32, kFrameHeader = 24;
  if (wal.size() < kHeader) return;
  const auto* w = reinterpret_cast<const unsigned char*>(wal.data());
  const uint32_t magic = Be32(w);
  // The lowest bit of the magic number tells the byte order of the checksummed words: 0x377f0683
  // is big-endian, 0x377f0682 little-endian. The header fields themselves are big-endian either
  // way.
  if ((magic & ~1u) != 0x377f0682u) return;
  const bool bigEndian = magic & 1;
  const uint32_t pageSize = Be32(w + 8);
  // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 5000 & 4999 is
  // not.
  if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1))) return;
  if (image.size() >= 100) {
    const auto* h = reinterpret_cast<const unsigned char*>(image.data());
    // The main header has two bytes for the page size. 0x10 0x00 is 4096; 65536 does not fit and
    // is stored as 1.
    const uint32_t imagePageSize = (uint32_t(h[16]) << 8 | h[17]) == 1 ? 65536 : (uint32_t(h[16]) << 8 | h[17]);
    if (imagePageSize != pageSize) return;
  }
  uint32_t s0 = 0, s1 = 0;
  // s0 and s1 run on from the header through each frame, so one bad frame spoils all after it.
  // Starting from 0, the words 1 and 2 give s0 = 1, then s1 = 2 + 1 = 3; the sums wrap at 32 bits.
  auto sum = [&](const unsigned char* p, size_t n) {
    for (size_t i = 0; i + 8 <= n; i += 8) {
      s0 += (bigEndian ? Be32(p + i) : Le32(p + i)) + s1;
      s1 += (bigEndian ? Be32(p + i + 4) : Le32(p + i + 4)) + s0;
    }
  };
  sum(w, 24);
  if (s0 != Be32(w + 24) || s1 != Be32(w + 28)) return;
  std::vector<size_t> uncommitted;  // offsets of frames since the last commit
  // With 4096-byte pages the frames start at 32, 4152, 8272 and so on; a frame cut short at the
  // end of the log is not looked at.
  for (size_t at = kHeader; at + kFrameHeader + pageSize <= wal.size(); at += kFrameHeader + pageSize) {
    const unsigned char* f = w + at;
    // Other salts mark a frame left over from before the log was restarted, so the valid part ends
    // here.
    if (Be32(f + 8) != Be32(w + 16) || Be32(f + 12) != Be32(w + 20)) break;
    // The checksum covers the page number, the commit size and the page, but not the salts or the
    // stored sums.
    sum(f, 8);
    sum(f + kFrameHeader, pageSize);
    if (s0 != Be32(f + 16) || s1 != Be32(f + 20)) break;
    const uint32_t page = Be32(f);
    // Pages count from 1, and 0 would make the offset below wrap around.
    if (page == 0) break;
    uncommitted.push_back(at);
    const uint32_t pagesAfterCommit = Be32(f + 4);
    // Zero marks a frame inside a transaction; it waits in `uncommitted` and is dropped if no
    // commit frame follows.
    if (pagesAfterCommit == 0) continue;
    for (size_t frame : uncommitted) {
      const size_t offset = size_t(Be32(w + frame) - 1) * pageSize;
      if (image.size() < offset + pageSize) image.resize(offset + pageSize, '\0');
      image.replace(offset, pageSize, wal, frame + kFrameHeader, pageSize);
    }
    uncommitted.clear();
    // A commit frame carries the database size in pages, so the image may grow or shrink: 5 pages
    // of 4096 make 20480 bytes.
    image.resize(size_t(pagesAfterCommit) * pageSize, '\0');
  }
}
}  // namespace

// Unless Open ends in Ok, db_ stays null and the store lives in memory. Values that can be rescued
// are read before the message, because the message reports their count. Only Corrupt reaches
// MoveAside, after which Open gets one more try on the free path.
PrefsStore::PrefsStore(fs::path file, int busyTimeoutMs) : file_(std::move(file)) {
  if (!PathIsUsable()) return;
  const OpenResult first = Open(busyTimeoutMs);
  if (first == OpenResult::Ok) return;
  if (first == OpenResult::Foreign) {
    Log::Error("stored settings: '", file_.string(), "' was made by another version of the game (its table is not "
               "one this version can write to); ", values_.size(),
               " values read from it, and this run keeps changes in memory only; the file is kept");
    return;
  }
  if (first == OpenResult::Busy) {
    ReadWhatCanBeRead();
    Log::Error("stored settings: '", file_.string(), "' is locked by another program; ", values_.size(),
               " values read from it, and this run keeps its settings in memory only and leaves the file as it is");
    return;
  }
  if (first == OpenResult::Unusable) {
    ReadSnapshot(true);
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
  // The last chance to write: worth waiting for another program's lock.
  if (db_ && (!dirty_.empty() || clearAll_)) Save(kBusyTimeoutMs);
  Close();
}

bool PrefsStore::PathIsUsable() {
  struct stat st {};
  // stat follows links, so a link to a plain file is accepted; a missing file is fine too, as Open
  // creates it.
  if (::stat(file_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      Log::Error("stored settings: '", file_.string(), "' is ", KindOf(st.st_mode),
                 ", not a store file; this run keeps its settings in memory only and leaves the path alone");
      return false;
    }
  } else if (errno == ENOENT && ::lstat(file_.c_str(), &st) == 0) {
    Log::Error("stored settings: '", file_.string(),
               "' is a link to nothing; this run keeps its settings in memory only and leaves the path alone");
    return false;
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    fs::path side = file_;
    side += suffix;
    if (::lstat(side.c_str(), &st) != 0 || S_ISREG(st.st_mode)) continue;
    ReadSnapshot(false);
    Log::Error("stored settings: '", side.string(), "' is ", KindOf(st.st_mode), "; ", values_.size(),
               " values read from '", file_.string(),
               "' alone, without it, and this run keeps changes in memory only and writes no file");
    return false;
  }
  return true;
}

void PrefsStore::Close() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

PrefsStore::OpenResult PrefsStore::Fail(int code, const char* step) {
  // The code is passed in because the connection's own error is gone after Close; sqlite3_errstr
  // needs only the code.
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
    // A file SQLite could open for reading only (a read-only disk) is read
    // without it, with no write at all.
    if (rc == SQLITE_OK && sqlite3_db_readonly(db_, "main") == 1) rc = SQLITE_READONLY;
    if (rc != SQLITE_OK) {
      result = Fail(rc, "opening");
    } else {
      sqlite3_extended_result_codes(db_, 1);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // SQLite gets only the time still left. The floor of 1 matters because zero or less would
      // turn its waiting off.
      sqlite3_busy_timeout(db_, static_cast<int>(std::max<int64_t>(left.count(), 1)));
      // CREATE TABLE IF NOT EXISTS leaves a table of another shape as it is, which is why
      // TableIsWritable looks at the columns later.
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
        // The first row is "ok" for a sound file, else it describes a problem; both come back as
        // SQLITE_ROW, so the text decides.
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
      if (result == OpenResult::Ok && !TableIsWritable(db_)) {
        // The values are loaded before the connection goes, so the game still sees its settings;
        // without db_ no Save touches the foreign table.
        if (!LoadAll(db_)) values_.clear();
        Close();
        return OpenResult::Foreign;
      }
      if (result == OpenResult::Ok && !LoadAll(db_)) result = Fail(sqlite3_extended_errcode(db_), "reading");
      if (result == OpenResult::Ok) sqlite3_busy_timeout(db_, kSaveWaitMs);
    }
    if (result != OpenResult::Busy || std::chrono::steady_clock::now() >= deadline) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Every change this version makes is an insert or update of key, type and
// value with the key alone unique: a table with a column that cannot be
// left empty, or another key, takes none of them.
bool PrefsStore::TableIsWritable(sqlite3* db) {
  // pk is a column's place in the primary key counted from 1, or 0 outside it, so `key` must have
  // 1 and every other column 0.
  Stmt q(db, "SELECT name, \"notnull\", dflt_value IS NOT NULL, pk FROM pragma_table_info('prefs')");
  if (!q.s) return false;
  int ours = 0;
  bool keyAlone = false;
  while (sqlite3_step(q.s) == SQLITE_ROW) {
    const unsigned char* n = sqlite3_column_text(q.s, 0);
    const std::string name = n ? reinterpret_cast<const char*>(n) : "";
    // An extra column that may be null or has a default does no harm; one that is NOT NULL without
    // a default would fail each insert.
    const bool required = sqlite3_column_int(q.s, 1) != 0 && sqlite3_column_int(q.s, 2) == 0;
    const int pk = sqlite3_column_int(q.s, 3);
    if (name == "key" || name == "type" || name == "value") {
      ++ours;
      if (name == "key") keyAlone = pk == 1;
      else if (pk != 0) return false;
    } else if (required || pk != 0) {
      return false;
    }
  }
  return ours == 3 && keyAlone;
}

bool PrefsStore::LoadAll(sqlite3* db) {
  values_.clear();
  Stmt q(db, "SELECT key, type, value FROM prefs");
  if (!q.s) return false;
  int rc;
  while ((rc = sqlite3_step(q.s)) == SQLITE_ROW) {
    const unsigned char* k = sqlite3_column_text(q.s, 0);
    // The byte count is asked for after the text, as the conversion to text can change it; using
    // it keeps zero bytes inside a key.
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
  // Any other code means the rows broke off early and values_ is only partly filled, so callers
  // must not keep it.
  return rc == SQLITE_DONE;
}

void PrefsStore::ReadWhatCanBeRead() {
  values_.clear();
  std::error_code ec;
  if (!fs::exists(file_, ec)) return;
  sqlite3* ro = nullptr;
  // A second, read-only connection may still get in while another program holds the write lock,
  // above all in WAL mode.
  if (sqlite3_open_v2(file_.c_str(), &ro, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(ro, 500);
    if (!LoadAll(ro)) values_.clear();
  }
  sqlite3_close(ro);
}

// Reads the file's values without writing anything anywhere: a copy of its
// bytes in memory, with the committed part of its write-ahead log when
// `withWal` (a log that is a link or not a plain file is never opened).
bool PrefsStore::ReadSnapshot(bool withWal) {
  values_.clear();
  std::optional<std::string> image = ReadPlainFile(file_, false, kMaxSnapshotBytes);
  if (!image || image->empty()) return false;
  if (withWal) {
    fs::path wal = file_;
    wal += "-wal";
    if (auto log = ReadPlainFile(wal, true, kMaxSnapshotBytes)) ApplyWal(*image, *log);
  }
  // The copy is read as a database with a rollback journal: it has no log.
  if (image->size() >= 100) (*image)[18] = (*image)[19] = 1;
  sqlite3* mem = nullptr;
  if (sqlite3_open_v2(":memory:", &mem, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close(mem);
    return false;
  }
  const auto size = static_cast<sqlite3_int64>(image->size());
  // FREEONCLOSE hands the buffer to SQLite, so it must come from SQLite's allocator and is not
  // freed here, even if deserializing fails.
  auto* bytes = static_cast<unsigned char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(size)));
  bool ok = bytes != nullptr;
  if (ok) {
    std::memcpy(bytes, image->data(), image->size());
    ok = sqlite3_deserialize(mem, "main", bytes, size, size,
                             SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) == SQLITE_OK &&
         LoadAll(mem);
  }
  if (!ok) values_.clear();
  sqlite3_close(mem);
  return ok;
}

// True means the path is free and Open may try again; false means the broken file is still there
// and must not be written.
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
    // With a stamp of 1000 the names tried end in ".corrupt-1000", ".corrupt-1000-1",
    // ".corrupt-1000-2" and so on.
    aside += ".corrupt-" + std::to_string(stamp) + (n ? "-" + std::to_string(n) : "");
    fs::path wal = aside, shm = aside;
    wal += "-wal";
    shm += "-shm";
    // Leftover side files under this name would be taken for the moved store's own log.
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
    // A log left at the old name would be matched with the new store, so one that cannot be moved
    // is deleted.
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

// There is no conversion: a key that holds the float 1.5 gives `def` here.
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
  // A marked key without a value tells Save to delete its row.
  dirty_.emplace(key);
}

void PrefsStore::DeleteAll() {
  values_.clear();
  // The wipe covers earlier changes; keys set later are marked anew and written after it.
  dirty_.clear();
  clearAll_ = true;
}

void PrefsStore::WriteFailed(const std::string& why) {
  if (writeFailureLogged_) return;
  writeFailureLogged_ = true;
  Log::Error("stored settings: writing '", file_.string(), "' failed (", why,
             "); changes are kept in memory and Save reports false; further failures this run are not logged");
}

bool PrefsStore::Save(int waitMs) {
  if (!db_) return false;
  if (dirty_.empty() && !clearAll_) return true;
  sqlite3_busy_timeout(db_, std::max(0, waitMs));
  // Taking the write lock up front makes a conflict show here, before any row is touched.
  int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (IsBusy(rc)) {
    if (!waitingForLock_)
      Log::Warning("stored settings: '", file_.string(),
                   "' is locked by another program; changes are kept and written once it is free");
    waitingForLock_ = true;
    return false;
  }
  if (rc != SQLITE_OK) {
    WriteFailed(std::string("starting a write: ") + sqlite3_errmsg(db_));
    return false;
  }
  std::string why;
  // The wipe must come first, or it would remove the rows written below.
  if (clearAll_ && sqlite3_exec(db_, "DELETE FROM prefs", nullptr, nullptr, nullptr) != SQLITE_OK)
    why = std::string("clearing: ") + sqlite3_errmsg(db_);
  Stmt put(db_, "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3) "
                "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
  Stmt del(db_, "DELETE FROM prefs WHERE key = ?1");
  if (why.empty() && (!put.s || !del.s)) why = std::string("preparing: ") + sqlite3_errmsg(db_);
  for (auto it = dirty_.begin(); why.empty() && it != dirty_.end(); ++it) {
    const std::string& key = *it;
    auto v = values_.find(key);
    sqlite3_stmt* s = v == values_.end() ? del.s : put.s;
    // A stepped statement refuses new bindings until it is reset.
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
    if (sqlite3_step(s) != SQLITE_DONE) why = "key '" + key + "': " + sqlite3_errmsg(db_);
  }
  if (why.empty()) {
    rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
      dirty_.clear();
      clearAll_ = false;
      waitingForLock_ = false;
      return true;
    }
    why = std::string("committing: ") + sqlite3_errmsg(db_);
  }
  // dirty_ and clearAll_ are still set, so the next Save repeats the whole change.
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  // rc is busy only when COMMIT was refused; a failed row leaves it at SQLITE_OK from BEGIN and
  // counts as a write failure.
  if (IsBusy(rc)) waitingForLock_ = true;
  else WriteFailed(why);
  return false;
}

namespace {
std::unique_ptr<PrefsStore>& Current() {
  static std::unique_ptr<PrefsStore> store;
  return store;
}

// Changes that found the store locked are written at the end of a later
// frame, without waiting, once the other program lets go of it.
void RetryAtEndOfFrames() {
  static Engine* retrying = nullptr;
  if (!Engine::HasCurrent()) return;
  Engine& engine = Engine::Current();
  if (retrying == &engine || engine.shuttingDown()) return;
  retrying = &engine;
  engine.AddSystem(Engine::Phase::EndOfFrame, [] {
    // The store is looked up each frame, since Open or Close may have replaced it.
    if (Current() && Current()->waitingForLock()) Current()->Save();
  });
  // Lets a later engine register again, even at the same address.
  engine.OnShutdown([] { retrying = nullptr; });
}
}  // namespace

bool Prefs::Save() {
  const bool saved = Store().Save();
  if (Store().waitingForLock()) RetryAtEndOfFrames();
  return saved;
}

void Prefs::Open(const fs::path& folder) {
  fs::path dir = folder.empty() ? Platform::PersistentDataPath() : folder;
  // The old store must write and close before the new one loads, or its last changes would be
  // missed.
  Current().reset();
  Current() = std::make_unique<PrefsStore>(dir / "prefs.db");
}

void Prefs::Close() { Current().reset(); }

PrefsStore& Prefs::Store() {
  if (!Current()) Open();
  return *Current();
}

}  // namespace engine
