// Camera snapshots, layers by name and skin rebinding of VoskUtils.
#include <algorithm>
#include <memory>

#include "engine/core/Log.h"
#include "engine/gfx/Sprite.h"
#include "engine/gfx/Texture.h"
#include "engine/physics/LayerMask.h"
#include "engine/world/Camera.h"
#include "engine/world/Renderer.h"
#include "engine/world/SkinnedMeshRenderer.h"
#include "engine/world/SoftwareRasterizer.h"
#include "engine/world/WorldDrawing.h"
#include "engine/world/WorldSprite.h"
#include "frame/VoskUtils.h"

using namespace engine;

// Draws on the CPU what the camera sees: a draw list is built, the atlases it samples are loaded
// as plain images, and the rasterized picture is moved into a new texture. Returns null without a
// camera or when a side is outside 1..kMaxSnapshotSize.
std::shared_ptr<Texture> VoskUtils::Snapshoot(Camera* camera, int w, int h) {
  if (!camera) {
    Log::Warning("Snapshoot: no camera");
    return nullptr;
  }
  if (w <= 0 || h <= 0 || w > kMaxSnapshotSize || h > kMaxSnapshotSize) {
    Log::Warning("Snapshoot: size ", w, "x", h, " refused");
    return nullptr;
  }
  // The camera projects onto the shared screen size: make it the picture's
  // for this drawing only.
  const int screenW = Camera::screenWidth(), screenH = Camera::screenHeight();
  // The size is shared by all cameras, so any exit added between here and the restoring call must
  // put it back too.
  Camera::SetScreenSize(w, h);
  WorldDrawList list;
  BuildWorldDrawList(*camera, list);
  Camera::SetScreenSize(screenW, screenH);

  // The atlases the drawing samples, as plain images.
  std::vector<std::unique_ptr<RgbaImage>> images;
  SoftwareRasterizer rasterizer;
  std::vector<TextureId> seen;
  for (const DrawCommand& cmd : list.commands) {
    if (cmd.texture == 0 || std::find(seen.begin(), seen.end(), cmd.texture) != seen.end()) continue;
    // Noted before the load, so an atlas that fails to load is tried once and not again for each
    // command that uses it.
    seen.push_back(cmd.texture);
    auto atlas = SpriteAtlas::Load(SpriteAtlases::AtlasName(cmd.texture));
    if (!atlas || !atlas->texture()) continue;
    const PixelBuffer& px = atlas->texture()->pixels();
    auto image = std::make_unique<RgbaImage>();
    image->width = px.width;
    image->height = px.height;
    image->pixels = px.rgba;
    // The rasterizer gets a bare pointer while images owns the picture. Holding it by unique_ptr
    // keeps that address valid when the vector grows, and images outlives the Draw call.
    rasterizer.SetTexture(cmd.texture, image.get());
    images.push_back(std::move(image));
  }
  RgbaImage picture;
  rasterizer.Draw(list, picture);
  PixelBuffer out;
  out.width = picture.width;
  out.height = picture.height;
  out.rgba = std::move(picture.pixels);
  return std::make_shared<Texture>(std::move(out), "Snapshoot");
}

// Returns a bit mask, not a layer index: names on layers 0 and 5 give 1 | 32 = 33. Unknown names
// add nothing, repeated ones set the same bit, and an empty list gives 0.
int VoskUtils::NameToLayer(const std::vector<std::string>& layerNames) {
  uint32_t mask = 0;
  for (const std::string& name : layerNames) {
    int layer = LayerMask::NameToLayer(name);
    // The range test comes before the shift because shifting by a negative count is undefined.
    if (layer >= 0 && layer < LayerMask::kLayerCount) mask |= 1u << layer;
  }
  return static_cast<int>(mask);
}

// The name is resolved before any object is touched, so an unknown layer changes nothing. Children
// without a Renderer keep their layer.
void VoskUtils::SetAllRenderersLayer(GameObject* object, std::string_view layerName) {
  if (!object) return;
  int layer = LayerMask::NameToLayer(layerName);
  if (layer < 0) {
    Log::Warning("SetAllRenderersLayer: no layer named '", layerName, "'; layers of '", object->name(),
                 "' unchanged");
    return;
  }
  for (Renderer* r : object->GetComponentsInChildren<Renderer>(false)) r->gameObject()->SetLayer(layer);
}

// Binds the skinned mesh found under newSkinObject to the targetBones of the same names, moves it
// up beside newSkinObject and destroys the rest.
SkinnedMeshRenderer* VoskUtils::Skin2Skeleton(GameObject* newSkinObject, const std::vector<Transform*>& targetBones) {
  if (!newSkinObject) return nullptr;
  SkinnedMeshRenderer* skin = newSkinObject->GetComponentInChildren<SkinnedMeshRenderer>();
  if (!skin) {
    Log::Warning("Skin2Skeleton: no skinned mesh under '", newSkinObject->name(), "'");
    return nullptr;
  }
  // When several target bones share a name, the first in the list wins; null entries are passed
  // over.
  auto namesake = [&](const Transform* bone) -> Transform* {
    if (!bone) return nullptr;
    for (Transform* t : targetBones)
      if (t && t->gameObject()->name() == bone->gameObject()->name()) return t;
    return nullptr;
  };
  // Slots are rewritten in place, so the count and order of the bones stay as they were; a bone
  // without a namesake is left alone.
  for (Ref<Transform>& bone : skin->bones)
    if (Transform* t = namesake(bone.get())) bone = t;
  if (Transform* root = namesake(skin->rootBone.get())) skin->rootBone = root;
  // A mesh on the skin object itself has nowhere to move to: the object is
  // the skin and stays.
  if (skin->gameObject() == newSkinObject) return skin;
  // The mesh must leave newSkinObject before that is destroyed, or it would go with it.
  skin->transform()->SetParent(newSkinObject->transform()->parent(), true);
  Destroy(newSkinObject);
  return skin;
}
