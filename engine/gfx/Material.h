#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/gfx/Texture.h"

namespace engine {

// How an interface graphic drawn with a material looks, from its shader:
//   Gray       luminance of the texture (colour rgb ignored, alpha kept)
//   Hue        texture colours turned by "_Hue" degrees
//   Highlight  texture x colour x 2: colour 0.5 gray is the plain look, brighter goes over
//   Solid      the shape filled with the colour
//   Fluxay     a light band sweeping across: "_FluxayOffset" (1 before the left
//              edge ... -2 past the right), "_FluxayWidth" (0.25), "_FluxayColor";
//              while "_RibbonOffset" is not 0, stripes of "_RibbonColor" that
//              move one stripe period for every -2 of the offset
//   MultiTex   the texture cross-faded toward "_SecondTex" by "_SecondTexFade"
//              (0 the texture alone, 1 the second texture)
enum class MaterialEffect { None, Gray, Hue, Highlight, Solid, Fluxay, MultiTex };

// A shader name with named float, colour, vector and texture properties,
// for interface graphics and world renderers alike.
// Loaded materials are shared: every user of "UI/Materials/gray" sees one
// instance and the properties set on it.
class Material : public std::enable_shared_from_this<Material> {
 public:
  static std::shared_ptr<Material> Create(std::string shader);
  // "UI/Materials/gray" reads "UI/Materials/gray.material.json":
  //   {"shader": "UI/Gray", "floats": {"_Hue": 90}, "colors": {"_FluxayColor": [1,1,1,1]},
  //    "vectors": {"_TexelSize": [0,0,1,1]}}
  // Null and a log line when missing or malformed.
  static std::shared_ptr<Material> Load(std::string_view path);
  static void ClearCache();
  std::shared_ptr<Material> Clone() const;

  const std::string& shader() const { return shader_; }
  void SetShader(std::string s);
  MaterialEffect effect() const { return effect_; }
  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }

  bool HasProperty(std::string_view name) const;
  float GetFloat(std::string_view name, float fallback = 0.f) const;
  void SetFloat(std::string_view name, float v);
  Color GetColor(std::string_view name, Color fallback = Color::white()) const;
  void SetColor(std::string_view name, Color c);
  // The main colour, "_Color" (white when unset).
  Color color() const { return GetColor("_Color"); }
  void SetColor(Color c) { SetColor("_Color", c); }
  Vector4 GetVector(std::string_view name, Vector4 fallback = {}) const;
  void SetVector(std::string_view name, Vector4 v);
  std::shared_ptr<Texture> GetTexture(std::string_view name) const;
  void SetTexture(std::string_view name, std::shared_ptr<Texture> t);

  static MaterialEffect EffectOfShader(std::string_view shader);

  // Bumped by every change of the shader or of a property's value: what was
  // drawn with an older version is out of date.
  uint32_t version() const { return version_; }
  // Given to no other material in the run, a copy included: with the
  // version it names one state of one material, even after this one is gone
  // and another stands at its address.
  uint64_t serial() const { return serial_.value; }

 private:
  struct Serial {
    uint64_t value = Next();
    Serial() = default;
    Serial(const Serial&) : value(Next()) {}
    Serial& operator=(const Serial&) {
      value = Next();
      return *this;
    }
    static uint64_t Next();
  };

  // Sets a property, bumping the version only when the value changes (a
  // tween or a button setting the same value each frame changes nothing).
  template <class Map, class V>
  void SetProperty(Map& map, std::string_view name, V&& value) {
    if (auto it = map.find(name); it != map.end()) {
      if (it->second == value) return;
      it->second = std::forward<V>(value);
    } else {
      map.emplace(std::string(name), std::forward<V>(value));
    }
    ++version_;
  }

  uint32_t version_ = 0;
  Serial serial_;
  std::string shader_;
  std::string name_;
  MaterialEffect effect_ = MaterialEffect::None;
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, Color, std::less<>> colors_;
  std::map<std::string, Vector4, std::less<>> vectors_;
  std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures_;
};

}  // namespace engine
