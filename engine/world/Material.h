#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/Math.h"

namespace engine {

// Named float and colour properties that renderers read: "_Color" tints
// what they draw, "_Highlight" (0 to 1) brightens it toward white. Loaded
// materials are shared by everyone who loads the same path; a renderer's
// `material()` is its own copy.
class Material {
 public:
  explicit Material(std::string name = "Material");

  // The material at a resource path ("<path>.mat.json"), shared and cached:
  //   {"shader": "...", "floats": {"_Highlight": 0}, "colors": {"_Color": [1, 1, 1, 1]}}
  // Null (with a log line) when missing or malformed; bad entries are skipped.
  static std::shared_ptr<Material> Load(std::string_view path);
  static std::shared_ptr<Material> FromJson(const Json& j, std::string_view name);
  static void ClearCache();

  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  const std::string& shader() const { return shader_; }
  void SetShader(std::string s) { shader_ = std::move(s); }

  bool HasProperty(std::string_view name) const;
  // 0 when the material has no such float.
  float GetFloat(std::string_view name) const;
  void SetFloat(std::string_view name, float value);
  // White when the material has no such colour.
  Color GetColor(std::string_view name) const;
  void SetColor(std::string_view name, Color value);

  Color color() const { return GetColor("_Color"); }
  void SetColor(Color c) { SetColor("_Color", c); }

 private:
  struct FloatProperty {
    std::string name;
    float value;
  };
  struct ColorProperty {
    std::string name;
    Color value;
  };
  std::string name_;
  std::string shader_;
  std::vector<FloatProperty> floats_;
  std::vector<ColorProperty> colors_;
};

}  // namespace engine
