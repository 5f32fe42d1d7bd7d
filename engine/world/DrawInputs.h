#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

// Everything a draw list was built from, as bytes: the camera, and each
// drawn renderer's identity and every value its drawing reads. Recorded
// after a build; a later walk that adds the same values in compare mode
// finds out, value by value and exactly, whether a new build would give the
// same list. Values are compared as bits, so a change that draws the same
// (0 to -0) only costs a build; nothing that draws differently compares
// equal.
class DrawInputs {
 public:
  // Forgets the record: nothing compares equal until the next one.
  void Clear() {
    bytes_.clear();
    recorded_ = false;
  }
  bool recorded() const { return recorded_; }

  // Starts a record, its memory kept from the last.
  void BeginRecord() {
    bytes_.clear();
    recorded_ = false;
    comparing_ = false;
    same_ = true;
  }
  void EndRecord() { recorded_ = true; }

  // Starts comparing what is added with the record.
  void BeginCompare() {
    comparing_ = true;
    same_ = recorded_;
    cursor_ = 0;
  }
  // True while everything added since BeginCompare matched the record;
  // after the last value, true only when the record holds nothing more.
  bool same() const { return same_; }
  bool EndCompare() {
    comparing_ = false;
    return same_ && cursor_ == bytes_.size();
  }

  template <class T>
  void Add(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>, "inputs are plain values");
    AddBytes(&value, sizeof(T));
  }
  void Add(std::string_view s) {
    Add(s.size());
    AddBytes(s.data(), s.size());
  }
  // A run of plain values (particles, line points, curve keys) and its length.
  template <class T>
  void AddAll(const std::vector<T>& values) {
    // Pairs of plain values count as plain: only their assignment is not trivial.
    static_assert(std::is_trivially_copy_constructible_v<T> && std::is_trivially_destructible_v<T>,
                  "inputs are plain values");
    Add(values.size());
    AddBytes(values.data(), values.size() * sizeof(T));
  }

  void AddBytes(const void* data, size_t n) {
    if (n == 0) return;
    if (!comparing_) {
      const size_t at = bytes_.size();
      bytes_.resize(at + n);
      std::memcpy(bytes_.data() + at, data, n);
      return;
    }
    if (!same_) return;
    if (cursor_ + n > bytes_.size() || std::memcmp(bytes_.data() + cursor_, data, n) != 0) {
      same_ = false;
      return;
    }
    cursor_ += n;
  }

 private:
  std::vector<unsigned char> bytes_;
  size_t cursor_ = 0;
  bool recorded_ = false;
  bool comparing_ = false;
  bool same_ = false;
};

}  // namespace engine
