/*
 * Turns the main camera's view into device draw calls. A layer callback finds the engine's
 * instance and runs Draw, which rebuilds the draw list and submits its commands in list order.
 * World texture ids become device textures through a table filled on first use.
 */
#include "engine/world/WorldGraphics.h"

#include <algorithm>

#include "engine/backend/Graphics.h"
#include "engine/core/EngineLocal.h"
#include "engine/gfx/Sprite.h"
#include "engine/gfx/Texture.h"
#include "engine/world/Camera.h"
#include "engine/world/WorldDrawing.h"
#include "engine/world/WorldSprite.h"

namespace engine {

void WorldGraphics::Ensure() { EngineLocal<WorldGraphics>::Get(); }

void WorldGraphics::Install(Engine&) {
  Graphics::AddLayer(Graphics::kWorldOrder, [](RenderDevice& r) {
    // Find, unlike Get, creates nothing, so an engine without an instance draws no world.
    if (WorldGraphics* g = EngineLocal<WorldGraphics>::Find()) g->Draw(r);
  });
}

TextureId WorldGraphics::DeviceTexture(RenderDevice& r, TextureId world) {
  if (world == 0) return 0;
  if (textures_.size() <= world) {
    textures_.resize(world + 1);
    looked_.resize(world + 1, false);
  }
  // Marked before loading, so an atlas that fails to load is not tried again and its id keeps
  // giving 0.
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
  // Must precede the build, which projects corners to pixels using the screen size.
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
      // Only the vertices of this command are copied and grayed.
      const int* idx = list_.indices.data() + cmd.firstIndex;
      const int count = static_cast<int>(list_.vertices.size());
      // Starts as an empty range; if no index is valid, hi stays below lo and the pass is skipped.
      int lo = count, hi = -1;
      for (int i = 0; i < cmd.indexCount; ++i) {
        if (idx[i] < 0 || idx[i] >= count) continue;
        lo = std::min(lo, idx[i]);
        hi = std::max(hi, idx[i]);
      }
      if (hi < lo) continue;
      // Copies keep their original positions so the same indices work; entries outside lo..hi may
      // be stale, but no valid index reaches them.
      if (flash_.size() < list_.vertices.size()) flash_.resize(list_.vertices.size());
      // Truncates: a highlight of 0.5 gives 127, and anything above 1 gives 255.
      const uint8_t h = static_cast<uint8_t>(Mathf::Clamp01(cmd.highlight) * 255.f);
      for (int i = lo; i <= hi; ++i) {
        RenderVertex v = list_.vertices[static_cast<size_t>(i)];
        v.r = v.g = v.b = h;
        flash_[static_cast<size_t>(i)] = v;
      }
      r.DrawTriangles(tex, flash_.data(), count, idx, cmd.indexCount, BlendMode::Additive);
    }
  }
}

}  // namespace engine
