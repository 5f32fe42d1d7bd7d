#pragma once
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/JsonFwd.h"

namespace engine {

struct Template;

// Resources by path under the assets root, without extension:
// "UI/Prefabs/PausePanel" finds "UI/Prefabs/PausePanel.prefab.json".
// Paths stay inside the root: "..", absolute paths and links leading out are
// refused. A missing resource gives none and one log line.
class Resources {
 public:
  static void SetRoot(const std::filesystem::path& root);
  static const std::filesystem::path& Root();

  // The file for a resource path with one of the given extensions (".txt"...).
  static std::optional<std::filesystem::path> Resolve(std::string_view path,
                                                      std::initializer_list<std::string_view> extensions,
                                                      bool logMissing = true);
  // True when the path is safe to look up (no "..", not absolute, no NUL or backslash).
  static bool IsSafePath(std::string_view path);

  static std::optional<std::string> LoadText(std::string_view path);  // .txt .json .csv .bytes
  static std::optional<Json> LoadJson(std::string_view path);          // .json
  static std::shared_ptr<const Template> LoadTemplate(std::string_view path);  // .prefab.json
  static std::optional<std::vector<uint8_t>> LoadBytes(std::string_view path,
                                                        std::initializer_list<std::string_view> extensions);
  static bool Exists(std::string_view path, std::initializer_list<std::string_view> extensions);
  static void ClearCache();
  // Changes whenever the root is set or the cache cleared: a cache kept
  // elsewhere by path holds while this stays the same.
  static uint64_t Generation();

  // Reads a whole file; nothing when it cannot be read.
  static std::optional<std::string> ReadFile(const std::filesystem::path& file);
};

}  // namespace engine
