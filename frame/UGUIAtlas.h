#pragma once
#include <map>
#include <memory>
#include <string>

#include "engine/gfx/Material.h"
#include "engine/gfx/Sprite.h"

// Sprites by name from the game's sprite atlas ("UI/game"). Each atlas is
// loaded on first use and each name is asked of it once: the answer,
// nothing included, is kept for the process.
class UGUIAtlas {
 public:
  enum class AtlasType { game = 0 };

  struct SpriteAtlasInfo {
    std::shared_ptr<engine::SpriteAtlas> spriteAtlas;
    std::map<std::string, std::shared_ptr<const engine::Sprite>, std::less<>> sprites;
  };

  static std::shared_ptr<const engine::Sprite> GetSprite(const std::string& name) {
    return GetSprite(AtlasType::game, name);
  }
  static std::shared_ptr<const engine::Sprite> GetSprite(AtlasType type, const std::string& name);

  static const char* AtlasTypeName(AtlasType type);

  static inline std::map<AtlasType, SpriteAtlasInfo> atlas;
};

// The five shared interface materials, all loaded together on first use.
// Shared means one instance: a property set on one holds for every image
// that uses it.
class UGUIMaterial {
 public:
  static const std::shared_ptr<engine::Material>& gray() { return Get().gray; }
  static const std::shared_ptr<engine::Material>& hue() { return Get().hue; }
  static const std::shared_ptr<engine::Material>& highlight() { return Get().highlight; }
  static const std::shared_ptr<engine::Material>& solid() { return Get().solid; }
  static const std::shared_ptr<engine::Material>& fluxay() { return Get().fluxay; }

 private:
  struct Set {
    std::shared_ptr<engine::Material> gray, hue, highlight, solid, fluxay;
  };
  static const Set& Get();
};
