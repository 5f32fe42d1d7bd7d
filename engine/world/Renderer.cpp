/*
 * Ties a renderer to the world registry while it is enabled, manages its shared or own material,
 * and looks up sprites through a cache. AddDrawInputs puts the common state first and then asks
 * the subclass for its own, while Relook refreshes the colour and highlight that Tint and
 * Highlight read.
 */
#include "engine/world/Renderer.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/world/DrawInputs.h"
#include "engine/world/WorldRegistry.h"

namespace engine {
namespace {
uint64_t g_nextRendererOrder = 1;
}

Renderer::Renderer() : order_(g_nextRendererOrder++) {}
Renderer::~Renderer() = default;

void Renderer::OnEnable() { WorldRegistry::Get()->renderers.Add(this); }
void Renderer::OnDisable() {
  if (auto* r = WorldRegistry::Get(false)) r->renderers.Remove(this);
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> m) {
  material_ = std::move(m);
  // The next call of material() copies again, so the newly shared material is not changed through
  // it.
  ownMaterial_ = false;
}

Material* Renderer::material() {
  if (!ownMaterial_) {
    material_ = material_ ? std::make_shared<Material>(*material_) : std::make_shared<Material>();
    material_->SetName(material_->name() + " (Instance)");
    ownMaterial_ = true;
  }
  return material_.get();
}

Vector3 Renderer::sortPoint() const { return transform()->position(); }

// Needs a material: Tint and Highlight reach it through Look after checking for one.
void Renderer::Relook() const {
  look_.serial = material_->serial();
  look_.version = material_->version();
  look_.color = material_->color();
  look_.highlight = Mathf::Clamp01(material_->GetFloat("_Highlight"));
}

void Renderer::AddDrawInputs(DrawInputs& in) const {
  in.Add(order_);
  in.Add(sortingOrder);
  in.Add(material_ ? material_->serial() : uint64_t{0});
  in.Add(material_ ? material_->version() : uint32_t{0});
  AddOwnDrawInputs(in);
}

const SpriteFrame* Renderer::Resolve(const SpriteRef& ref, SpriteCache& cache) const {
  if (ref.empty()) return nullptr;
  if (cache.generation != SpriteAtlases::generation() || !(cache.ref == ref)) {
    cache.generation = SpriteAtlases::generation();
    // A new atlas generation alone keeps `warned`, so a sprite that is still missing is not logged
    // again.
    if (!(cache.ref == ref)) {
      cache.ref = ref;
      cache.warned = false;
    }
    cache.found = SpriteAtlases::Find(ref, cache.frame);
    if (!cache.found && !cache.warned) {
      cache.warned = true;
      Log::Warning("sprite '", ref.name, "' of atlas '", ref.atlas, "' not found for '", gameObject()->name(),
                   "'; drawn untextured");
    }
  }
  return cache.found ? &cache.frame : nullptr;
}

}  // namespace engine
