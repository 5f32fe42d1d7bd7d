#pragma once
#include <cstdint>
#include <memory>

#include "engine/core/Component.h"
#include "engine/gfx/Material.h"
#include "engine/world/DrawList.h"
#include "engine/world/OrderedSlot.h"
#include "engine/world/WorldSprite.h"

namespace engine {

class DrawInputs;
class WorldDrawContext;

// Something the world draws. Its colour is its own tint times the material's
// "_Color"; the material's "_Highlight" brightens it toward white.
class Renderer : public Component {
  SK_COMPONENT(Renderer, Component)

 public:
  // The drawing passes, in the order they are drawn.
  enum class Pass : uint8_t { Ground, Shadow, Billboard, Particles, Lines };

  ~Renderer() override;

  // The fields the gathering of the draw list reads come first, so that it
  // reads the first two cache lines of each renderer and no more; what a
  // subclass's Draw reads then starts within the third.
  //
  // Set by an interface graphic that draws this renderer on its canvas
  // instead: the world then leaves it out.
  bool drawnByInterface = false;
  int sortingOrder = 0;
  // Billboards of this order or above draw after the particles, back to
  // front among themselves: what must stay in sight through every effect.
  static constexpr int kAboveParticlesOrder = 100;
  // Where the world's sorted passes put this renderer last frame: the next
  // frame's sort starts from there.
  uint32_t drawRank = UINT32_MAX;

  // The material as shared with others: changing it changes them all. After
  // `material()` it is this renderer's own copy.
  const std::shared_ptr<Material>& sharedMaterial() const { return material_; }
  void SetSharedMaterial(std::shared_ptr<Material> m);
  // This renderer's own copy of its material, made on first use (from the
  // shared one, or blank); later changes touch only this renderer.
  Material* material();

  virtual Pass pass() const = 0;
  // The point whose distance sorts billboards and particle systems.
  virtual Vector3 sortPoint() const;
  virtual void Draw(WorldDrawContext& ctx) = 0;
  uint64_t creationOrder() const { return order_; }

  // Adds to `in` who this renderer is and every value Draw and the sort
  // read: its own (AddOwnDrawInputs), its sorting order and its material's
  // state. Two walks that add the same bytes draw the same triangles.
  void AddDrawInputs(DrawInputs& in) const;

 protected:
  Renderer();
  void OnEnable() override;
  void OnDisable() override;
  // Inline: every renderer asks both on every draw.
  Color Tint(Color own) const { return material_ ? own * Look().color : own; }
  float Highlight() const { return material_ ? Look().highlight : 0.f; }
  // The values of this renderer's fields, its transform and anything else
  // Draw reads, except the camera, the material and the sprite atlases.
  // Whatever a subclass's Draw starts to read belongs here too.
  virtual void AddOwnDrawInputs(DrawInputs& in) const = 0;

  // A sprite looked up once and kept until the reference or the atlases
  // change. What a draw reads when nothing changed comes first, on one cache
  // line; the copy of the reference, compared only after a change, last.
  struct SpriteCache {
    SpriteFrame frame;
    uint32_t generation = 0;
    // The atlases' generation when `settled` was set.
    uint32_t settledGeneration = 0;
    bool found = false;
    bool warned = false;
    // The answer below holds for the reference as it is: cleared by every
    // write of it (ResolveSettled).
    bool settled = false;
    bool settledFound = false;
    SpriteRef ref;
  };
  // The frame of `ref`, or null for no sprite (and, logged once, for a missing one).
  const SpriteFrame* Resolve(const SpriteRef& ref, SpriteCache& cache) const;
  // The same answer, for a renderer that clears `cache.settled` whenever it
  // writes `ref`: while it stays set and the atlases are as they were, the
  // reference is not read at all.
  const SpriteFrame* ResolveSettled(const SpriteRef& ref, SpriteCache& cache) const {
    const uint32_t generation = SpriteAtlases::generation();
    if (cache.settled && cache.settledGeneration == generation) return cache.settledFound ? &cache.frame : nullptr;
    const SpriteFrame* frame = Resolve(ref, cache);
    cache.settled = true;
    cache.settledGeneration = generation;
    cache.settledFound = frame != nullptr;
    return frame;
  }

 private:
  // The material's colour and highlight, read again when it changes.
  struct MaterialLook {
    uint64_t serial = 0;
    uint32_t version = 0;
    Color color;
    float highlight = 0.f;
  };
  const MaterialLook& Look() const {
    if (look_.serial != material_->serial() || look_.version != material_->version()) Relook();
    return look_;
  }
  void Relook() const;

  uint64_t order_;
  std::shared_ptr<Material> material_;
  mutable MaterialLook look_;
  friend class WorldRegistry;
  OrderedSlot registrySlot_;
  bool ownMaterial_ = false;
};

}  // namespace engine
