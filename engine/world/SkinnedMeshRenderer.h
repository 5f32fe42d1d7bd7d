#pragma once
#include <vector>

#include "engine/core/Transform.h"
#include "engine/world/Renderer.h"

namespace engine {

// A mesh bound to a skeleton: its bones in the mesh's bone-index order and
// the root bone of the skeleton. The world draws no meshes, so it draws
// nothing; it carries the binding for code that moves a skin from one
// skeleton to another. A bone slot may be empty.
class SkinnedMeshRenderer : public Renderer {
  SK_COMPONENT(SkinnedMeshRenderer, Renderer)

 public:
  std::vector<Ref<Transform>> bones;
  Ref<Transform> rootBone;

  Pass pass() const override { return Pass::Ground; }
  void Draw(WorldDrawContext&) override {}

 protected:
  void AddOwnDrawInputs(DrawInputs&) const override {}
};

}  // namespace engine
