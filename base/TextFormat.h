#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// One value to put into a text: a string, an integer or a number. A float
// keeps its own precision, so 12.345f is written with the digits 12.345.
class TextArg {
 public:
  using Storage = std::variant<std::string, int64_t, double, float>;

  TextArg(const char* s) : v_(std::string(s ? s : "")) {}
  TextArg(std::string s) : v_(std::move(s)) {}
  TextArg(std::string_view s) : v_(std::string(s)) {}
  TextArg(int v) : v_(int64_t{v}) {}
  TextArg(long v) : v_(int64_t{v}) {}
  TextArg(long long v) : v_(static_cast<int64_t>(v)) {}
  TextArg(unsigned v) : v_(int64_t{v}) {}
  TextArg(float v) : v_(v) {}
  TextArg(double v) : v_(v) {}
  TextArg(bool) = delete;  // say what the text should show

  const Storage& storage() const { return v_; }
  // The value written with an optional format ("0.##", "00", "F2", "N0", "D3").
  std::string Format(std::string_view format) const;

 private:
  Storage v_;
};

// The game's own text formatting. Texts come from the data tables, so they
// are never handed to printf or std::format: a pattern is read here, and
// whatever it holds can only end up as text.
class TextFormat {
 public:
  // A composite pattern: "{0}" is the first argument, "{1}" the second;
  // "{0,6}" pads to a width (right-aligned, negative: left), "{0:0.##}"
  // formats a number; "{{" and "}}" are single braces. A placeholder whose
  // argument is missing, or that does not parse, stays in the text as it
  // was; `complete` (when given) is cleared when that happened.
  static std::string Composite(std::string_view pattern, std::span<const TextArg> args, bool* complete = nullptr);

  // A number with a custom pattern of '0' (a digit always written), '#'
  // (a digit written when significant), '.', ',' (thousands groups) and '%'
  // (times 100), or a standard one: "D<n>" (integers, zero-padded), "F<n>"
  // (n decimals), "N<n>" (n decimals with groups). Rounding is half away
  // from zero on the number's shortest decimal form. An empty format gives
  // the shortest form that reads back as the same value.
  static std::string Number(double value, std::string_view format);
  static std::string Number(float value, std::string_view format);
  static std::string Number(int64_t value, std::string_view format);
};
