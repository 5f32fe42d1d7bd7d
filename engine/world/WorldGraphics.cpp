#include "engine/world/WorldGraphics.h"

#include "engine/core/EngineLocal.h"
#include "engine/backend/Graphics.h"
#include "engine/ui/UiSprite.h"
#include "engine/ui/Texture.h"
#include "engine/world/Camera.h"
#include "engine/world/WorldSprite.h"
#include "engine/world/WorldDrawing.h"

namespace engine {

void WorldGraphics::Ensure() { EngineLocal<WorldGraphics>::Get(); }

void WorldGraphics::Install(Engine&) {
  Graphics::AddLayer(Graphics::kWorldOrder, [](RenderDevice& r) {
    if (WorldGraphics* g = EngineLocal<WorldGraphics>::Find()) g->Draw(r);
  });
}

TextureId WorldGraphics::DeviceTexture(RenderDevice& r, TextureId world) {
  if (world == 0) return 0;
  if (textures_.size() <= world) {
    textures_.resize(world + 1);
    looked_.resize(world + 1, false);
  }
  if (!looked_[world]) {
    looked_[world] = true;
    if (auto atlas = SpriteAtlas::Load(SpriteAtlases::AtlasName(world))) textures_[world] = atlas->texture();
  }
  return textures_[world] ? textures_[world]->Upload(r) : 0;
}

void WorldGraphics::Draw(RenderDevice& r) {
  // Nothing to draw into with the null device (headless runs without a screenshot).
  if (!r.drawsPixels()) return;
  Camera* camera = Camera::main();
  if (!camera) return;
  if (Camera::screenWidth() != r.width() || Camera::screenHeight() != r.height())
    Camera::SetScreenSize(r.width(), r.height());
  BuildWorldDrawList(*camera, list_);
  r.Clear(list_.background);
  for (const DrawCommand& cmd : list_.commands) {
    if (cmd.indexCount <= 0) continue;
    TextureId tex = DeviceTexture(r, cmd.texture);
    r.DrawTriangles(tex, list_.vertices.data(), static_cast<int>(list_.vertices.size()),
                    list_.indices.data() + cmd.firstIndex, cmd.indexCount, cmd.blend);
    if (cmd.highlight > 0.f) {
      // A hit flash: the same triangles again, added on top in a gray of the
      // highlight's strength.
      flash_.assign(list_.vertices.begin(), list_.vertices.end());
      const uint8_t h = static_cast<uint8_t>(Mathf::Clamp01(cmd.highlight) * 255.f);
      for (RenderVertex& v : flash_) v.r = v.g = v.b = h;
      r.DrawTriangles(tex, flash_.data(), static_cast<int>(flash_.size()), list_.indices.data() + cmd.firstIndex,
                      cmd.indexCount, BlendMode::Additive);
    }
  }
}

}  // namespace engine
