#pragma once
#include <string>

#include "engine/core/Json.h"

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
