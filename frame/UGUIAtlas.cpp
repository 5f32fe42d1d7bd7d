/*
 * Keeps two process-wide stores that fill on demand: sprites by atlas and name, and one set of
 * interface materials. GetSprite finds or loads the atlas entry, then finds or fetches the sprite
 * in it, so later calls cost two map lookups.
 */
#include "frame/UGUIAtlas.h"

#include "frame/ResourcesManager.h"

using namespace engine;

const char* UGUIAtlas::AtlasTypeName(AtlasType type) {
  switch (type) {
    case AtlasType::game: return "game";
  }
  return "game";
}

std::shared_ptr<const Sprite> UGUIAtlas::GetSprite(AtlasType type, const std::string& name) {
  auto it = atlas.find(type);
  if (it == atlas.end()) {
    SpriteAtlasInfo info;
    info.spriteAtlas = ResourcesManager::Load<SpriteAtlas>(std::string("UI/") + AtlasTypeName(type));
    it = atlas.emplace(type, std::move(info)).first;
  }
  SpriteAtlasInfo& info = it->second;
  auto s = info.sprites.find(name);
  if (s == info.sprites.end()) {
    // An atlas that failed to load is kept as well: its names then give null and the load is not
    // tried again.
    std::shared_ptr<const Sprite> sprite = info.spriteAtlas ? info.spriteAtlas->GetSprite(name) : nullptr;
    s = info.sprites.emplace(name, std::move(sprite)).first;
  }
  return s->second;
}

const UGUIMaterial::Set& UGUIMaterial::Get() {
  static const Set set = [] {
    Set s;
    s.gray = ResourcesManager::Load<Material>("UI/Materials/gray");
    s.hue = ResourcesManager::Load<Material>("UI/Materials/hue");
    s.highlight = ResourcesManager::Load<Material>("UI/Materials/highlight");
    s.solid = ResourcesManager::Load<Material>("UI/Materials/solid");
    s.fluxay = ResourcesManager::Load<Material>("UI/Materials/fluxay");
    return s;
  }();
  return set;
}
