#pragma once
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// One analytics parameter value: a text, a 32-bit int or a bool. Each C++ type
// maps to exactly one kind (a string literal is a text, never a bool).
class TrackValue {
 public:
  using Storage = std::variant<std::string, int, bool>;

  TrackValue() = default;
  TrackValue(const char* s) : v_(std::string(s ? s : "")) {}
  TrackValue(std::string s) : v_(std::move(s)) {}
  TrackValue(std::string_view s) : v_(std::string(s)) {}
  TrackValue(int i) : v_(i) {}
  TrackValue(bool b) : v_(b) {}

  bool isText() const { return std::holds_alternative<std::string>(v_); }
  bool isInt() const { return std::holds_alternative<int>(v_); }
  bool isBool() const { return std::holds_alternative<bool>(v_); }
  const Storage& storage() const { return v_; }

  // The value as the native layer receives it: texts as they are, ints in
  // decimal, bools as "True" and "False".
  std::string ToString() const {
    if (const auto* s = std::get_if<std::string>(&v_)) return *s;
    if (const auto* i = std::get_if<int>(&v_)) return std::to_string(*i);
    return std::get<bool>(v_) ? "True" : "False";
  }

  bool operator==(const TrackValue&) const = default;

 private:
  Storage v_{std::string()};
};

// The named parameters of one analytics event, in insertion order. Setting a
// name that is present replaces its value in place.
class TrackParams {
 public:
  using Entry = std::pair<std::string, TrackValue>;

  TrackParams() = default;
  TrackParams(std::initializer_list<Entry> entries) {
    for (const auto& e : entries) Set(e.first, e.second);
  }

  void Set(std::string_view key, TrackValue value) {
    for (auto& e : entries_)
      if (e.first == key) {
        e.second = std::move(value);
        return;
      }
    entries_.emplace_back(std::string(key), std::move(value));
  }
  const TrackValue* Find(std::string_view key) const {
    for (const auto& e : entries_)
      if (e.first == key) return &e.second;
    return nullptr;
  }

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const Entry& operator[](size_t i) const { return entries_[i]; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
};
