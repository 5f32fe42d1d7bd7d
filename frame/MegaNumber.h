#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Json.h"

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

// Writes a number with a step suffix ("1.23M").
class DoubleExtension {
 public:
  static void Setup(std::vector<std::string> stepCodes, int stepDigits, int startStep, int decimalDigits,
                    int lowStepDecimalDigits);
  static std::string MegaString(double input);
  static void ResetForTests();

 private:
  static inline std::vector<std::string> sStepCodes;
  static inline int sStepCodesCount = 0;
  static inline int sDecimalDigits = 1;
  static inline int sLowStepDecimalDigits = 1;
  static inline int sStepDigits = 1;
  static inline int sStartStep = 1;
};

// A typed key-value store held in one in-memory JSON object.
class VoskPlayerPrefs {
 public:
  static float GetFloat(const std::string& key, float defaultValue = 0.f);
  static int GetInt(const std::string& key, int defaultValue = 0);
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");
  static void SetFloat(const std::string& key, float value) { sJsonRoot[key] = static_cast<double>(value); }
  static void SetInt(const std::string& key, int value) { sJsonRoot[key] = value; }
  static void SetString(const std::string& key, const std::string& value) { sJsonRoot[key] = value; }
  // The key stays, holding null.
  static void DeleteKey(const std::string& key);
  static void Clear() { sJsonRoot = engine::Json::object(); }
  static std::string ToJson() { return sJsonRoot.dump(); }
  // Replaces the store; text that is not a JSON object leaves it empty (logged).
  static void Serialize(const std::string& json);
  static void Serialize(const engine::Json& jsonData);

 private:
  static inline engine::Json sJsonRoot = engine::Json::object();
};
