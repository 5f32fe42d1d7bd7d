#pragma once
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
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

// The allocator of a list's arrays: growing one leaves the new elements
// unset, for the drawing writes each of them whole right after (the
// standard one would first fill them all with defaults). Only for plain
// values.
template <class T>
struct GrowUnset : std::allocator<T> {
  GrowUnset() = default;
  template <class U>
  GrowUnset(const GrowUnset<U>&) noexcept {}
  template <class U>
  void construct(U*) noexcept {
    static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>, "plain values only");
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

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
  // Grown by the drawing only as it writes them.
  std::vector<DrawVertex, GrowUnset<DrawVertex>> vertices;
  std::vector<int, GrowUnset<int>> indices;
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
