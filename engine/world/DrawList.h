#pragma once
#include <cstdint>
#include <vector>

#include "engine/backend/Backend.h"
#include "engine/core/Math.h"
#include "engine/world/DrawInputs.h"
#include "engine/world/WorldSprite.h"

namespace engine {

// One corner of a screen triangle: pixels from the top left, colour, texture
// coordinates; the backend's own vertex, so a list goes to it as it is.
using DrawVertex = RenderVertex;
static_assert(sizeof(DrawVertex) == 20, "DrawVertex must match SDL_Vertex");

// A run of triangles drawn alike: `indexCount` indices from `firstIndex`
// into the list's vertices. Vertex colours multiply the texture (or stand
// alone without one); `highlight` then moves the colour toward white.
struct DrawCommand {
  TextureId texture = 0;
  BlendMode blend = BlendMode::Alpha;
  float highlight = 0.f;
  int firstIndex = 0;
  int indexCount = 0;
};

// What the world looks like through a camera this frame, in drawing order.
// Reused from frame to frame: clearing keeps the memory.
struct WorldDrawList {
  int width = 0, height = 0;
  Color background = Color::black();
  std::vector<DrawVertex> vertices;
  std::vector<int> indices;
  std::vector<DrawCommand> commands;
  // What a build at time scale 0 drew from, so that the next such build
  // keeps the list when nothing it reads has changed.
  DrawInputs inputs;
  // Builds that kept the list as it was.
  uint64_t keptBuilds = 0;

  void Clear() {
    vertices.clear();
    indices.clear();
    commands.clear();
  }
  int triangleCount() const { return static_cast<int>(indices.size() / 3); }
};

}  // namespace engine
