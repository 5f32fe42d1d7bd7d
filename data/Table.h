#pragma once
#include <algorithm>
#include <charconv>
#include <deque>
#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "data/ConfigManager.h"
#include "data/Enums.h"
#include "data/TableText.h"

// The machinery every data table shares: the dictionary of records in text
// order, the per-table static state, the record reader that turns fields into
// columns, and the lookups Tem (by key), Lis (by key prefix) and Dic (all).
// A record class T derives from Table<T> and provides:
//   static constexpr std::string_view kName;             // resource and class name
//   static constexpr std::array<std::string_view, N> kColumns;  // "key" first
//   void Read(RecordReader&);                            // the columns after the key, in order

// Records of one table, by key and in text order. Records stay where they are
// once added (they live in a deque); the index is a flat open-addressing table
// of (hash, record), so a lookup touches one cache line in the common case.
template <class T>
class TableDictionary {
 public:
  TableDictionary() = default;
  TableDictionary(const TableDictionary&) = delete;
  TableDictionary& operator=(const TableDictionary&) = delete;

  const T* Find(std::string_view key) const {
    if (slots_.empty()) return nullptr;
    const size_t h = HashOf(key);
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (!slot.record) return nullptr;
      if (slot.hash == h && slot.record->key == key) return slot.record;
    }
  }
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }
  size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }
  const T& at(size_t i) const { return *order_.at(i); }
  auto begin() const { return order_.begin(); }  // iterates const T*
  auto end() const { return order_.end(); }

  // A new record at the end; its key must be set and new (the caller checked
  // with Contains) before Index makes it findable.
  T& Emplace() { return records_.emplace_back(); }
  void Index(const T& record) {
    if ((order_.size() + 1) * 2 > slots_.size()) Rehash(std::max<size_t>(16, slots_.size() * 2));
    order_.push_back(&record);
    Insert(HashOf(record.key), &record);
  }
  void Reserve(size_t n) {
    order_.reserve(n);
    size_t want = 16;
    while (want < n * 2) want *= 2;
    if (want > slots_.size()) Rehash(want);
  }

 private:
  struct Slot {
    size_t hash = 0;
    const T* record = nullptr;
  };
  static size_t HashOf(std::string_view s) { return std::hash<std::string_view>{}(s); }
  void Insert(size_t h, const T* record) {
    size_t i = h & mask_;
    while (slots_[i].record) i = (i + 1) & mask_;
    slots_[i] = Slot{h, record};
  }
  void Rehash(size_t capacity) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    for (const Slot& s : old)
      if (s.record) Insert(s.hash, s.record);
  }

  std::deque<T> records_;
  std::vector<const T*> order_;
  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

// Reads the columns of one record in column order and reports cells that are
// not of their kind. Every accessor stays within the record's fields.
class RecordReader {
 public:
  RecordReader(std::string_view table, const std::string_view* columnNames, size_t columnCount,
               const std::vector<std::string_view>& fields);

  std::string_view key() const { return fields_.empty() ? std::string_view() : fields_[0]; }
  // Columns read so far, the key included.
  size_t position() const { return next_; }

  std::string Text();
  int Int();
  float Float();
  bool Bool();
  template <DataEnum E>
  E Enum();
  // A reference column to table U: every non-empty part of the cell looked up
  // with U::Tem, in cell order (a missing key leaves an empty entry); the single
  // reference is the first entry.
  template <class U>
  void Ref(const U*& single, std::vector<const U*>& list);

 private:
  std::string_view Next();
  void Bad(std::string_view kind, std::string_view cell) const;
  void Missing(std::string_view table, std::string_view refKey) const;

  std::string_view table_;
  const std::string_view* columnNames_;
  size_t columnCount_;
  const std::vector<std::string_view>& fields_;
  size_t next_ = 1;
};

// The text form of one lookup key: strings as they are, integers in decimal,
// booleans "True"/"False", enumeration values by name.
namespace tablekey {
inline void Append(std::string& out, std::string_view s) { out.append(s); }
inline void Append(std::string& out, const char* s) { out.append(s); }
inline void Append(std::string& out, const std::string& s) { out.append(s); }
inline void Append(std::string& out, bool b) { out.append(b ? "True" : "False"); }
template <std::integral I>
  requires(!std::same_as<I, bool> && !std::same_as<I, char>)
void Append(std::string& out, I v) {
  char buf[32];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out.append(buf, p);
}
template <DataEnum E>
void Append(std::string& out, E v) {
  std::string_view name = EnumName(v);
  if (name.empty()) Append(out, static_cast<int>(v));
  else out.append(name);
}
}  // namespace tablekey

template <class T>
class Table {
 public:
  using Dictionary = TableDictionary<T>;

  // The record keyed by the keys' texts joined with ":", or none.
  template <class K, class... More>
  static const T* Tem(const K& first, const More&... more) {
    Serialize();
    if constexpr (sizeof...(More) == 0 && std::is_convertible_v<const K&, std::string_view>) {
      return S().data->Find(std::string_view(first));
    } else {
      std::string key;
      tablekey::Append(key, first);
      ((key.push_back(':'), tablekey::Append(key, more)), ...);
      return S().data->Find(key);
    }
  }

  // Every record whose key followed by ":" begins with the prefix made of each
  // key's text followed by ":", in text order; every record without keys.
  template <class... K>
  static std::vector<const T*> Lis(const K&... keys) {
    Serialize();
    std::string prefix;
    ((tablekey::Append(prefix, keys), prefix.push_back(':')), ...);
    std::vector<const T*> out;
    for (const T* r : *S().data) {
      std::string_view k = r->key;
      bool match = prefix.size() <= k.size()
                       ? k.substr(0, prefix.size()) == prefix
                       : prefix.size() == k.size() + 1 && prefix.back() == ':' &&
                             std::string_view(prefix).substr(0, k.size()) == k;
      if (match) out.push_back(r);
    }
    return out;
  }

  static const Dictionary& Dic() {
    Serialize();
    return *S().data;
  }

  // Gives the table its text and marks it not parsed. Called by the loader.
  static void SetSerializeCsv(std::string text) {
    S().sCSV = std::move(text);
    S().sInitialized = false;
  }

  // Parses the table unless it is parsed. Records handed out before a reload
  // stay valid: the previous records are kept, only no longer in the table.
  static void Serialize() {
    ConfigManager::Initialize();
    State& s = S();
    if (s.sInitialized) return;
    s.sInitialized = true;
    if (!s.data->empty()) {
      s.retired.push_back(std::move(s.data));
      s.data = std::make_unique<Dictionary>();
    }
    Parse(s.sCSV, *s.data);
  }

  static const std::string& sCSV() { return S().sCSV; }
  static bool sInitialized() { return S().sInitialized; }

  // Parses `text` as this table into `out`; the lookups of reference columns go
  // to the other tables. Used by Serialize, and by tools that read a table text
  // without installing it.
  static void Parse(std::string_view text, Dictionary& out);

 private:
  struct State {
    std::unique_ptr<Dictionary> data = std::make_unique<Dictionary>();
    std::string sCSV;
    bool sInitialized = false;
    std::vector<std::unique_ptr<Dictionary>> retired;
  };
  static State& S();
};

// Out of line, so that the tables named in Tables.h make their state in
// Tables.cpp alone.
template <class T>
typename Table<T>::State& Table<T>::S() {
  static State s;
  return s;
}

// --- the shared parse ---------------------------------------------------------

namespace tableparse {
// Checks done once per table text: empty text, CR LF record ends, invalid
// UTF-8 (the text is then read from a repaired copy held in `repaired`).
std::string_view Prepare(std::string_view table, std::string_view text, std::string& repaired);
// Logs and reports whether a record is to be skipped: too few fields, a
// duplicate key, an oversized cell (logged only).
bool TooFewFields(std::string_view table, size_t index, const std::vector<std::string_view>& fields,
                  size_t columns);
void DuplicateKey(std::string_view table, size_t index, std::string_view key);
void CheckCellSizes(std::string_view table, const std::vector<std::string_view>& fields, size_t columns);
void ReaderMismatch(std::string_view table, size_t read, size_t columns);
// Record separators in a text, plus one: the records it holds.
size_t CountRecords(std::string_view text);
}  // namespace tableparse

template <class T>
void Table<T>::Parse(std::string_view text, Dictionary& out) {
  constexpr size_t kColumnCount = T::kColumns.size();
  std::string repaired;
  text = tableparse::Prepare(T::kName, text, repaired);
  if (text.empty()) return;
  out.Reserve(out.size() + tableparse::CountRecords(text));
  tabletext::ForEachRecord(text, [&](size_t index, const std::vector<std::string_view>& fields) {
    if (tableparse::TooFewFields(T::kName, index, fields, kColumnCount)) return;
    if (out.Contains(fields[0])) {
      tableparse::DuplicateKey(T::kName, index, fields[0]);
      return;
    }
    tableparse::CheckCellSizes(T::kName, fields, kColumnCount);
    T& record = out.Emplace();
    record.key = std::string(fields[0]);
    RecordReader reader(T::kName, T::kColumns.data(), kColumnCount, fields);
    record.Read(reader);
    if (reader.position() != kColumnCount) tableparse::ReaderMismatch(T::kName, reader.position(), kColumnCount);
    out.Index(record);
  });
}

template <DataEnum E>
E RecordReader::Enum() {
  std::string_view cell = Next();
  if (auto v = tabletext::ParseEnum<E>(cell)) return *v;
  if (!tabletext::TrimBlanks(cell).empty()) Bad("enumeration", cell);
  return E::None;
}

template <class U>
void RecordReader::Ref(const U*& single, std::vector<const U*>& list) {
  std::string_view cell = Next();
  list.clear();
  size_t start = 0;
  while (start <= cell.size()) {
    size_t comma = tabletext::detail::FindByte(cell, start, tabletext::kListSeparator);
    size_t end = comma == std::string_view::npos ? cell.size() : comma;
    if (end > start) {
      std::string_view part = cell.substr(start, end - start);
      const U* r = U::Tem(part);
      if (!r) Missing(U::kName, part);
      list.push_back(r);
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  single = list.empty() ? nullptr : list.front();
}
