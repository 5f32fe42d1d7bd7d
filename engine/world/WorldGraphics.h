#pragma once
#include <memory>
#include <vector>

#include "engine/backend/Backend.h"
#include "engine/world/DrawList.h"

namespace engine {

class Engine;
class Texture;

// Draws the world through the main camera as the first drawing layer, under
// the interface canvases. Installed per engine when the first camera is
// enabled; the draw list and texture table are kept from frame to frame.
class WorldGraphics {
 public:
  static void Ensure();
  void Install(Engine& e);
  void Draw(RenderDevice& r);

 private:
  TextureId DeviceTexture(RenderDevice& r, TextureId worldTexture);

  WorldDrawList list_;
  std::vector<RenderVertex> flash_;  // scratch for highlight passes
  std::vector<std::shared_ptr<Texture>> textures_;  // by world texture id
  std::vector<bool> looked_;
};

}  // namespace engine
