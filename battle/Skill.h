#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/res/Instantiate.h"

struct SkillTemplate;

namespace Skarnoth {

class Emitter;
class Entity;

// The live form of one skill in a run: the object made from the skill's
// template, carrying one or more weapons that it drives together. It gives
// every weapon the layers and masks of its side, stops them all when it is
// made, then fans each operation out to every weapon in hierarchy order.
class Skill : public engine::Component {
  SK_COMPONENT(Skill, engine::Component)

 public:
  // The side a skill fights for.
  enum class Camp { player = 0, enemy = 1 };

  struct CampMasks {
    int targetLayer = 0;
    int targetMask = 0;
    int searchMask = 0;
  };
  // The layer and masks a camp's weapons use; zeros for an unknown camp.
  static CampMasks MasksOf(Camp camp);

  // Mounts the row's template on the owner's node named by the row's
  // mountPoint (the owner itself when empty or absent). Null (logged) when
  // the row is missing or its template cannot be made.
  static Skill* Create(const SkillTemplate* skillTemplate, engine::Transform* owner, Camp camp);
  // An object template under `parent`, without a row (enemy skills).
  static Skill* Create(const engine::Template& objectTemplate, engine::Transform* parent, Camp camp);
  static Skill* Create(const std::shared_ptr<const engine::Template>& objectTemplate, engine::Transform* parent,
                       Camp camp);

  // Keeps the row, collects the weapons, detaches area attacks, sets the
  // camp's layers and stops every weapon.
  Skill* Init(const SkillTemplate* skillTemplate, Camp camp);

  // The row the skill was made from; null for one made from a template.
  const SkillTemplate* template_() const { return mTemplate; }
  Camp camp() const { return mCamp; }
  // The weapons that still exist, in hierarchy order.
  std::vector<Emitter*> emitters() const;

  void Fire();
  // Stops every weapon and drops the charges they have under way.
  void Stop();
  void TriggerImmediate();
  void StartCharge();
  // True when at least one weapon released a charged attack; every weapon
  // is asked.
  bool TriggerCharge();
  void SetFollowTarget(Entity* target);
  // Adds the handlers to every weapon's reload events (once per weapon).
  void RegistReloadingEvent(std::function<void(float)> startReloading, std::function<void()> endReloading);
  // Adds the handlers to every weapon's charge events (once per weapon).
  void RegistChargeEvent(std::function<void()> startCharge, std::function<void()> completeCharge);

 private:
  static Skill* Attach(engine::GameObject* go, const SkillTemplate* skillTemplate, Camp camp, const std::string& what);

  const SkillTemplate* mTemplate = nullptr;
  Camp mCamp = Camp::player;
  std::vector<engine::Ref<Emitter>> mEmitters;
};

}  // namespace Skarnoth
