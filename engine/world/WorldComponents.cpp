// Template fields of the world components. Materials and animator
// controllers are named by resource path.
#include "engine/res/Template.h"
#include "engine/world/Animator.h"
#include "engine/world/Camera.h"
#include "engine/world/GroundRenderer.h"
#include "engine/world/LineRenderer.h"
#include "engine/world/ParticleSystem.h"
#include "engine/world/ShadowRenderer.h"
#include "engine/world/SkinnedMeshRenderer.h"
#include "engine/world/SpriteRenderer.h"

namespace engine {
namespace {

// Adds the keys that the renderers below share. It needs the concrete type T because the builder
// passes each lambda a T, through which the inherited members are reached.
template <class T>
void RendererFields(ComponentTypeBuilder<T>& t) {
  // A lambda, since &T::sortingOrder names an inherited member and so would be a pointer to a
  // member of the base, not of T.
  t.Custom("sortingOrder", [](T& r, const Json& j, FieldContext&) { return FromJson(j, r.sortingOrder); });
  t.Custom("material", [](T& r, const Json& j, FieldContext& ctx) {
    std::string path;
    // Only a value that is not a string fails the field. A path that loads nothing is logged and
    // still counts as read, and the null result is handed on to SetSharedMaterial.
    if (!FromJson(j, path)) return false;
    auto m = Material::Load(path);
    if (!m) Log::Warning("template '", ctx.where, "': material '", path, "' not loaded");
    r.SetSharedMaterial(std::move(m));
    return true;
  });
}

// The one table of blend words, used by both the line and the particle fields so that they accept
// the same names.
bool ReadBlend(const Json& j, BlendMode& out) {
  return EnumFromJson(j, out, {{"alpha", BlendMode::Alpha}, {"additive", BlendMode::Additive}});
}

}  // namespace

// The quoted names are the keys templates use, so renaming one breaks the templates that hold it,
// while a member can be renamed freely. The clip planes are stored as read: WorldDrawContext
// raises the near one to at least 0.0001 and keeps the far one beyond it when drawing.
SK_REGISTER_COMPONENT(Camera, t.Field("fieldOfView", &Camera::fieldOfView)
                                  .Field("orthographic", &Camera::orthographic)
                                  .Field("orthographicSize", &Camera::orthographicSize)
                                  .Field("nearClipPlane", &Camera::nearClipPlane)
                                  .Field("farClipPlane", &Camera::farClipPlane)
                                  .Field("backgroundColor", &Camera::backgroundColor));

// The sprite goes through SetSprite, not straight into a field, because the setter also marks the
// looked-up frame as unsettled; without that, Draw could go on using the frame of the sprite
// before.
SK_REGISTER_COMPONENT(SpriteRenderer, RendererFields(t);
                      t.Setter("sprite", &SpriteRenderer::SetSprite)
                          .Field("color", &SpriteRenderer::color)
                          .Field("size", &SpriteRenderer::size)
                          .Field("pivot", &SpriteRenderer::pivot)
                          .Field("flipX", &SpriteRenderer::flipX)
                          .Field("flipY", &SpriteRenderer::flipY)
                          .Custom("facing", [](SpriteRenderer& r, const Json& j, FieldContext&) {
                            using F = SpriteRenderer::Facing;
                            return EnumFromJson(j, r.facing, {{"camera", F::Camera}, {"upright", F::Upright}});
                          }));

// Unlike SpriteRenderer, this class has its sprite written directly as a plain field.
SK_REGISTER_COMPONENT(GroundRenderer, RendererFields(t);
                      t.Field("sprite", &GroundRenderer::sprite)
                          .Field("color", &GroundRenderer::color)
                          .Field("size", &GroundRenderer::size));

// Size is the full width along x and z: (1, 0.6) at scale 1 gives radii 0.5 and 0.3. The offset is
// added in world units and is not scaled with the object.
SK_REGISTER_COMPONENT(ShadowRenderer, RendererFields(t);
                      t.Field("size", &ShadowRenderer::size)
                          .Field("color", &ShadowRenderer::color)
                          .Field("offset", &ShadowRenderer::offset));

SK_REGISTER_COMPONENT(LineRenderer, RendererFields(t);
                      t.Field("useWorldSpace", &LineRenderer::useWorldSpace)
                          .Field("startWidth", &LineRenderer::startWidth)
                          .Field("endWidth", &LineRenderer::endWidth)
                          .Field("startColor", &LineRenderer::startColor)
                          .Field("endColor", &LineRenderer::endColor)
                          .Field("sprite", &LineRenderer::sprite)
                          .Custom("blend", [](LineRenderer& r, const Json& j, FieldContext&) { return ReadBlend(j, r.blend); })
                          .Custom("positions", [](LineRenderer& r, const Json& j, FieldContext&) {
                            // Read into a local first, so a malformed list leaves the line's
                            // present points alone; a good one replaces them through SetPositions.
                            std::vector<Vector3> points;
                            if (!FromJson(j, points)) return false;
                            r.SetPositions(points);
                            return true;
                          }));

// Apart from the shared renderer keys, only simulationSpace and blend need a lambda here, as each
// turns a word into an enum value.
SK_REGISTER_COMPONENT(ParticleSystem, RendererFields(t);
                      t.Field("duration", &ParticleSystem::duration)
                          .Field("looping", &ParticleSystem::looping)
                          .Field("playOnAwake", &ParticleSystem::playOnAwake)
                          .Field("startLifetime", &ParticleSystem::startLifetime)
                          .Field("startSpeed", &ParticleSystem::startSpeed)
                          .Field("startSize", &ParticleSystem::startSize)
                          .Field("startColor", &ParticleSystem::startColor)
                          .Field("maxParticles", &ParticleSystem::maxParticles)
                          .Custom("simulationSpace", [](ParticleSystem& p, const Json& j, FieldContext&) {
                            using S = ParticleSystem::SimulationSpace;
                            return EnumFromJson(j, p.simulationSpace, {{"local", S::Local}, {"world", S::World}});
                          })
                          .Field("rateOverTime", &ParticleSystem::rateOverTime)
                          .Field("bursts", &ParticleSystem::bursts)
                          .Field("shapeRadius", &ParticleSystem::shapeRadius)
                          .Field("shapeAngle", &ParticleSystem::shapeAngle)
                          .Field("sizeOverLifetime", &ParticleSystem::sizeOverLifetime)
                          .Field("colorOverLifetime", &ParticleSystem::colorOverLifetime)
                          .Field("sprite", &ParticleSystem::sprite)
                          .Custom("blend", [](ParticleSystem& p, const Json& j, FieldContext&) { return ReadBlend(j, p.blend); }));

// "bones": paths of the bone objects in bone-index order ("" is the root; a
// path that finds nothing leaves its slot empty), "rootBone": a path.
SK_REGISTER_COMPONENT(SkinnedMeshRenderer, RendererFields(t);
                      t.Custom("bones", [](SkinnedMeshRenderer& r, const Json& j, FieldContext& ctx) {
                        std::vector<std::string> paths;
                        if (!FromJson(j, paths)) return false;
                        // One empty slot for each path before any is looked up, so a bone's index
                        // is its path's place in the list: if the second of three is not found,
                        // slot 1 stays empty and slot 2 still gets the third.
                        r.bones.assign(paths.size(), Ref<Transform>());
                        // The lookup is deferred, so it holds the renderer by Ref and can tell
                        // when it has gone by then.
                        Ref<SkinnedMeshRenderer> self(&r);
                        // Kept as a bare pointer: the context has to live until its deferred work
                        // has run.
                        FieldContext* cp = &ctx;
                        // Copied so that the warning names the place being read now, whatever
                        // ctx.where holds later.
                        std::string where = ctx.where;
                        ctx.Defer([self, paths, cp, where] {
                          SkinnedMeshRenderer* s = self.get();
                          // When the renderer is gone, or its bones were resized in the meantime,
                          // the paths no longer match the slots and none is filled.
                          if (!s || s->bones.size() != paths.size()) return;
                          for (size_t i = 0; i < paths.size(); ++i) {
                            GameObject* go = cp->FindByPath(paths[i]);
                            // A missing bone is logged and the loop goes on with the rest.
                            if (!go) Log::Warning("template '", where, "': bone '", paths[i], "' not found");
                            else s->bones[i] = go->transform();
                          }
                        });
                        // Says only that the list was readable; bones not found show up later, as
                        // warnings.
                        return true;
                      })
                          .RefField("rootBone", &SkinnedMeshRenderer::rootBone));

// An Animator takes no RendererFields, so sortingOrder and material are not added to its keys.
SK_REGISTER_COMPONENT(Animator, t.Field("fireEvents", &Animator::fireEvents)
                                    .Field("speed", &Animator::speed)
                                    .Custom("controller", [](Animator& a, const Json& j, FieldContext& ctx) {
                                      std::string path;
                                      if (!FromJson(j, path)) return false;
                                      auto c = AnimatorController::Load(path);
                                      // Tested before the move below empties c. As with materials,
                                      // a failed load is only a warning, and SetController is then
                                      // called with the null result.
                                      if (!c) Log::Warning("template '", ctx.where, "': controller '", path, "' not loaded");
                                      a.SetController(std::move(c));
                                      return true;
                                    }));

}  // namespace engine
