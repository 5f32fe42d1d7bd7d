#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// A very large count: a mantissa in units of 10^-9 times a power of 1000.
// Normal form: zero is 0 at step 0; otherwise value lies in [10^9, 10^12).
struct MegaNumber {
  uint64_t value = 0;
  uint16_t step = 0;

  static constexpr uint64_t pow1000[7] = {1ull, 1000ull, 1000000ull, 1000000000ull, 1000000000000ull,
                                          1000000000000000ull, 1000000000000000000ull};
  static constexpr int precision = 3;

  MegaNumber() = default;
  MegaNumber(uint64_t v, uint16_t s) : value(v), step(s) {}
  // "value_step"; no normalisation. Parts that do not parse read as 0.
  explicit MegaNumber(std::string_view text);
  // A mantissa as a float (capped at 999.999) at the given step.
  static MegaNumber FromFloat(float v, uint16_t step);
  static MegaNumber Parse(std::string_view text) { return MegaNumber(text); }
  static MegaNumber zero() { return {}; }

  std::string ToString() const;
  int currentStep() const { return step; }
  float floatValue() const;

  // Ordered by step first, then value.
  friend bool operator<(const MegaNumber& a, const MegaNumber& b) {
    return a.step < b.step || (a.step == b.step && a.value < b.value);
  }
  friend bool operator>(const MegaNumber& a, const MegaNumber& b) { return b < a; }
  friend bool operator<=(const MegaNumber& a, const MegaNumber& b) { return !(b < a); }
  friend bool operator>=(const MegaNumber& a, const MegaNumber& b) { return !(a < b); }
  friend bool operator==(const MegaNumber& a, const MegaNumber& b) { return !(a < b) && !(b < a); }
  friend bool operator!=(const MegaNumber& a, const MegaNumber& b) { return a < b || b < a; }

  friend MegaNumber operator+(MegaNumber a, const MegaNumber& b) { return a.Add(b); }
  friend MegaNumber operator-(MegaNumber a, const MegaNumber& b) { return a.subtract(b); }
  friend MegaNumber operator*(MegaNumber a, float v) { return a.multiply(v); }
  friend MegaNumber operator*(float v, MegaNumber a) { return a.multiply(v); }
  friend MegaNumber operator/(MegaNumber a, float v) { return a.divide(v); }
  MegaNumber& Add(const MegaNumber& b);
  MegaNumber& subtract(const MegaNumber& b);
  MegaNumber& multiply(float v);
  MegaNumber& divide(float v);
  void Normalize();
};
