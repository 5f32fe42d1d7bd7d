/*
 * Reads typed values out of one static JSON object and loads its contents. A getter hands back the
 * caller's default when the key is missing or holds another type, so a null left by DeleteKey also
 * reads as the default.
 */
#include "frame/VoskPlayerPrefs.h"

#include "engine/core/Log.h"

float VoskPlayerPrefs::GetFloat(const std::string& key, float defaultValue) {
  auto it = sJsonRoot.find(key);
  // An integer in the JSON does not count as a float: a stored 5 gives the default here.
  if (it == sJsonRoot.end() || !it->is_number_float()) return defaultValue;
  return it->get<float>();
}

int VoskPlayerPrefs::GetInt(const std::string& key, int defaultValue) {
  auto it = sJsonRoot.find(key);
  if (it == sJsonRoot.end() || !it->is_number_integer()) return defaultValue;
  // Reading 64 bits first lets 3000000000 fail the range check and give the default rather than
  // wrap.
  int64_t v = it->get<int64_t>();
  return v < INT32_MIN || v > INT32_MAX ? defaultValue : static_cast<int>(v);
}

std::string VoskPlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
  auto it = sJsonRoot.find(key);
  if (it == sJsonRoot.end() || !it->is_string()) return defaultValue;
  return it->get<std::string>();
}

void VoskPlayerPrefs::DeleteKey(const std::string& key) {
  auto it = sJsonRoot.find(key);
  if (it != sJsonRoot.end()) *it = nullptr;
}

void VoskPlayerPrefs::Serialize(const std::string& json) {
  auto j = engine::ParseJson(json);
  if (!j || !j->is_object()) {
    engine::Log::Warning("settings text is not a JSON object; the store is left empty");
    sJsonRoot = engine::Json::object();
    return;
  }
  sJsonRoot = std::move(*j);
}

void VoskPlayerPrefs::Serialize(const engine::Json& jsonData) {
  sJsonRoot = jsonData.is_object() ? jsonData : engine::Json::object();
}
