/*
 * Turns a skill template into a live object and passes orders on to its weapons. The Create
 * overloads differ in how they obtain that object; they meet in Attach, which adds the component
 * and runs Init to bind the weapons to a camp. Later orders go through emitters(), which leaves
 * out weapons that no longer exist.
 */
#include "battle/Skill.h"

#include "battle/Emitter.h"
#include "battle/Entity.h"
#include "battle/Layer.h"
#include "data/Tables.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "frame/VoskUtils.h"

namespace Skarnoth {

namespace {
// Everything but the own side, attack trigger volumes, pick-ups, magnet
// volumes and obstacles that hits ignore.
constexpr int kIgnoredByBoth =
    Layer::Mask_AnimateTrigger | Layer::Mask_SceneItem | Layer::Mask_ObstacleIgnoreHit | Layer::Mask_SceneItemMagnet;
constexpr int kPlayerSearchMask = ~(Layer::Mask_Player | kIgnoredByBoth);
constexpr int kEnemySearchMask = ~(Layer::Mask_Enemy | kIgnoredByBoth);
// Since ~m equals -m - 1, the bits left out add up to 27904 for the player and 28160 for the
// enemy. A change to a layer number or to the ignored set stops the build here until both figures
// are worked out again.
static_assert(kPlayerSearchMask == -27905 && kEnemySearchMask == -28161);
}  // namespace

Skill::CampMasks Skill::MasksOf(Camp camp) {
  switch (camp) {
    // The search mask is named after the side that searches, while the target layer and mask
    // belong to the side being hit.
    case Camp::player: return {Layer::Enemy, Layer::Mask_Enemy, kPlayerSearchMask};
    case Camp::enemy: return {Layer::Player, Layer::Mask_Player, kEnemySearchMask};
  }
  return {};
}

Skill* Skill::Create(const SkillTemplate* skillTemplate, engine::Transform* owner, Camp camp) {
  if (!skillTemplate) {
    engine::Log::Error("Skill.Create: no skill row");
    return nullptr;
  }
  engine::Transform* mount = owner;
  if (owner && !skillTemplate->mountPoint.empty())
    if (engine::GameObject* node =
            VoskUtils::FindGameObjectByNameInAllChildren(owner->gameObject(), skillTemplate->mountPoint))
      mount = node->transform();
  engine::GameObject* go = VoskUtils::Instantiate(skillTemplate->resPath, mount);
  return Attach(go, skillTemplate, camp, "skill '" + skillTemplate->key + "' at '" + skillTemplate->resPath + "'");
}

Skill* Skill::Create(const engine::Template& objectTemplate, engine::Transform* parent, Camp camp) {
  engine::GameObject* go = engine::Instantiate(objectTemplate, parent);
  return Attach(go, nullptr, camp, "skill template '" + objectTemplate.path + "'");
}

Skill* Skill::Create(const std::shared_ptr<const engine::Template>& objectTemplate, engine::Transform* parent,
                     Camp camp) {
  if (!objectTemplate) {
    engine::Log::Error("Skill.Create: no skill template");
    return nullptr;
  }
  return Create(*objectTemplate, parent, camp);
}

Skill* Skill::Attach(engine::GameObject* go, const SkillTemplate* skillTemplate, Camp camp, const std::string& what) {
  if (!go) {
    engine::Log::Error("Skill.Create: ", what, " cannot be made");
    return nullptr;
  }
  return go->AddComponent<Skill>()->Init(skillTemplate, camp);
}

Skill* Skill::Init(const SkillTemplate* skillTemplate, Camp camp) {
  const CampMasks masks = MasksOf(camp);
  mTemplate = skillTemplate;
  mCamp = camp;
  mEmitters.clear();
  for (Emitter* e : gameObject()->GetComponentsInChildren<Emitter>(false)) mEmitters.emplace_back(e);
  if (mEmitters.empty()) engine::Log::Warning("skill '", gameObject()->name(), "' carries no weapon");
  for (auto& ref : mEmitters) {
    Emitter* e = ref.get();
    if (!e) continue;
    // The list was filled before this loop, so a weapon that leaves the skill's hierarchy here is
    // still driven through its reference. A search of the children made after this step could miss
    // it.
    e->DetachFromSkill();
    e->targetLayer = masks.targetLayer;
    e->targetMask = masks.targetMask;
    e->searchMask = masks.searchMask;
    e->Stop();
  }
  return this;
}

std::vector<Emitter*> Skill::emitters() const {
  std::vector<Emitter*> out;
  for (const auto& ref : mEmitters)
    if (Emitter* e = ref.get()) out.push_back(e);
  return out;
}

void Skill::Fire() {
  for (Emitter* e : emitters()) e->Fire();
}

void Skill::Stop() {
  for (Emitter* e : emitters()) {
    e->Stop();
    e->CancelCharge();
  }
}

void Skill::TriggerImmediate() {
  for (Emitter* e : emitters()) e->TriggerImmediate();
}

void Skill::StartCharge() {
  for (Emitter* e : emitters()) e->StartCharge();
}

bool Skill::TriggerCharge() {
  bool released = false;
  // The weapon is asked before the || so that an earlier success cannot skip it: with results
  // true, then false, the second call still runs and released stays true.
  for (Emitter* e : emitters()) released = e->TriggerCharge() || released;
  return released;
}

void Skill::SetFollowTarget(Entity* target) {
  for (Emitter* e : emitters()) e->SetFollowTarget(target);
}

void Skill::RegistReloadingEvent(std::function<void(float)> startReloading, std::function<void()> endReloading) {
  // The handlers reach the weapons that exist at this moment, so register after Init has collected
  // them. Either function may be empty and is then skipped.
  for (Emitter* e : emitters()) {
    if (startReloading) e->onStartReloading.Add(startReloading);
    if (endReloading) e->onEndReloading.Add(endReloading);
  }
}

void Skill::RegistChargeEvent(std::function<void()> startCharge, std::function<void()> completeCharge) {
  for (Emitter* e : emitters()) {
    if (startCharge) e->onStartCharge.Add(startCharge);
    if (completeCharge) e->onCompleteCharge.Add(completeCharge);
  }
}

}  // namespace Skarnoth
