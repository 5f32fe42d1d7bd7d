// The template fields of the enemies and of the spawner that places them,
// with the readers of their skill lists, attack actions, view and nodes.
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "battle/Enemy.h"
#include "battle/Spawner.h"
#include "battle/TemplateFields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/res/FromJson.h"
#include "engine/res/Template.h"

using namespace engine;

namespace Skarnoth {

namespace {

// Reads one skill entry, either a plain string naming the template or an object with skillRes and
// mountPoint. The mount node is resolved later, when `out` may no longer be the place to write to,
// so `slot` looks the setting up again in the enemy at that time and may return null. The owner
// must be an Enemy, because the callback casts it to one.
bool ReadSkillSetting(const Component& owner, Enemy::SkillSetting& out, const Json& j, FieldContext& ctx,
                      std::function<Enemy::SkillSetting*(Enemy&)> slot) {
  if (j.is_string()) return ReadTemplateRef(j, ctx, out.skillRes);
  if (!j.is_object()) return false;
  if (auto it = j.find("skillRes"); it != j.end() && !ReadTemplateRef(*it, ctx, out.skillRes)) return false;
  // A mountPoint that is missing, empty or not a string leaves the setting's mount as it is and
  // does not fail the entry, unlike a bad skillRes.
  if (auto it = j.find("mountPoint"); it != j.end() && it->is_string() && !it->get<std::string>().empty()) {
    ResolveRefLater<Transform>(ctx, &owner, it->get<std::string>(), [&owner, slot](Ref<Transform> t) {
      if (Enemy::SkillSetting* s = slot(static_cast<Enemy&>(const_cast<Component&>(owner)))) s->mountPoint = t;
    });
  }
  return true;
}

// Fills a separate list and hands it over only when every entry was read, so a bad entry leaves
// the enemy's present list alone. Mount lookups queued by earlier entries may still run after such
// a failure; the index check in the slot then returns null if the enemy's list is shorter. The
// member pointer lets one reader serve both autoSkills and deathSkills.
bool ReadSkillList(Enemy& e, const Json& j, FieldContext& ctx, std::vector<Enemy::SkillSetting> Enemy::*member) {
  if (!j.is_array()) return false;
  std::vector<Enemy::SkillSetting> list(j.size());
  for (size_t i = 0; i < j.size(); ++i) {
    if (!ReadSkillSetting(e, list[i], j[i], ctx, [member, i](Enemy& en) {
          auto& l = en.*member;
          return i < l.size() ? &l[i] : nullptr;
        }))
      return false;
  }
  e.*member = std::move(list);
  return true;
}

// Reads the attack actions as a whole: a wrong entry rejects the list and attackActions stays as
// it was. Members of an action are optional, but one that is present must convert. Keys are
// matched exactly as spelled here, "watting" included, so renaming one makes existing templates
// lose that value without a message.
bool ReadActions(Enemy& e, const Json& j, FieldContext& ctx) {
  if (!j.is_array()) return false;
  std::vector<Enemy::ActionNode> nodes(j.size());
  for (size_t i = 0; i < j.size(); ++i) {
    const Json& n = j[i];
    if (!n.is_object()) return false;
    Enemy::ActionNode& node = nodes[i];
    if (auto it = n.find("state"); it != n.end() && !FromJson(*it, node.state)) return false;
    if (auto it = n.find("watting"); it != n.end() && !FromJson(*it, node.watting)) return false;
    if (auto it = n.find("sprintSpeed"); it != n.end() && !FromJson(*it, node.sprintSpeed)) return false;
    if (auto it = n.find("sprintDuration"); it != n.end() && !FromJson(*it, node.sprintDuration)) return false;
    if (auto it = n.find("lookAtPlayer"); it != n.end() && !FromJson(*it, node.lookAtPlayer)) return false;
    if (auto it = n.find("skills"); it != n.end()) {
      if (!it->is_array()) return false;
      node.skills.resize(it->size());
      for (size_t k = 0; k < it->size(); ++k) {
        // The skill is found by action index and skill index, not by address, because
        // attackActions receives the nodes only after this loop. Both indexes are checked in case
        // the list was rejected.
        if (!ReadSkillSetting(e, node.skills[k], (*it)[k], ctx, [i, k](Enemy& en) -> Enemy::SkillSetting* {
              if (i >= en.attackActions.size() || k >= en.attackActions[i].skills.size()) return nullptr;
              return &en.attackActions[i].skills[k];
            }))
          return false;
      }
    }
  }
  e.attackActions = std::move(nodes);
  return true;
}

}  // namespace

// Character's fields, which include Roamer's, are added first, and the list below continues from
// them. The skill lists and actions need custom readers because their entries carry references
// that are resolved later.
SK_REGISTER_COMPONENT(
    Enemy, Character::TemplateFields(t);
    t.Field("attr_maxHp", &Enemy::attr_maxHp)
        .Field("attr_atk", &Enemy::attr_atk)
        .Field("actionMode", &Enemy::actionMode)
        .Field("attackRadius", &Enemy::attackRadius)
        .Field("attackViewRadius", &Enemy::attackViewRadius)
        .Field("maxHp", &Enemy::maxHp)
        .Field("destroyImmediate", &Enemy::destroyImmediate)
        .Custom("autoSkills", [](Enemy& e, const Json& j,
                                 FieldContext& ctx) { return ReadSkillList(e, j, ctx, &Enemy::autoSkills); })
        .Custom("deathSkills", [](Enemy& e, const Json& j,
                                  FieldContext& ctx) { return ReadSkillList(e, j, ctx, &Enemy::deathSkills); })
        .Field("enableAttackActions", &Enemy::enableAttackActions)
        .Custom("attackActions", ReadActions)
        .Field("attackEffect", &Enemy::attackEffect)
        .Field("attackSoundKey", &Enemy::attackSoundKey)
        .Field("atk", &Enemy::atk)
        .Field("damageColor", &Enemy::damageColor)
        .TemplateListField("dropExpItems", &Enemy::dropExpItems)
        .Base("Character"));

namespace {

// An enumeration by its member name or its number.
template <class E, size_t N>
bool ReadEnum(const Json& j, E& out, const char* const (&names)[N], const char* field, const std::string& where) {
  // The index of a matching name becomes the enumerator's value, so for finishMode both "any" and
  // the number 2 give FinishMode::any, while 4 is refused. A number written as 2.0 is not an
  // integer to the JSON library and is refused too.
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    for (size_t i = 0; i < N; ++i)
      if (s == names[i]) {
        out = static_cast<E>(i);
        return true;
      }
  } else if (j.is_number_integer()) {
    // Reading 64 bits lets the range check see the whole number; cut to 32 bits, 4294967298 would
    // pass as 2.
    const auto v = j.get<int64_t>();
    if (v >= 0 && v < static_cast<int64_t>(N)) {
      out = static_cast<E>(v);
      return true;
    }
  }
  Log::Warning(where, ": Spawner.", field, " has no such value; it keeps its default");
  return false;
}

// Both name lists must keep the order of LoopType and FinishMode in Spawner.h, whose values count
// up from 0.
constexpr const char* kSpawnLoopNames[] = {"loop", "random"};
constexpr const char* kFinishNames[] = {"lifeTime", "spawnTimes", "any", "both"};

// A missing key counts as success and leaves `out` alone; `out` is written only once the value has
// proved to be a finite number.
bool ReadFinite(const Json& j, const char* key, float& out) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  float v = 0.f;
  if (!FromJson(*it, v) || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Unlike the list readers, this one judges each member by itself. With a bad distance and a good
// angle, the angle is applied, the distance keeps its former value and the result is false.
bool ReadView(Spawner& s, const Json& j, FieldContext& ctx) {
  if (!j.is_object()) {
    Log::Warning(ctx.where, ": Spawner.cameraViewSetting is not an object; it keeps its default");
    return false;
  }
  FollowCamera::FollowSetting v = s.cameraViewSetting;
  bool ok = true;
  if (auto it = j.find("targetOffset"); it != j.end()) {
    Vector3 o{};
    if (FromJson(*it, o) && std::isfinite(o.x) && std::isfinite(o.y) && std::isfinite(o.z)) v.targetOffset = o;
    else ok = false;
  }
  // The read stands before && ok so that a failure further up does not skip the members after it.
  ok = ReadFinite(j, "distance", v.distance) && ok;
  ok = ReadFinite(j, "angle", v.angle) && ok;
  ok = ReadFinite(j, "rise", v.rise) && ok;
  if (!ok) Log::Warning(ctx.where, ": Spawner.cameraViewSetting has a value that is not a finite number; it is kept as it was");
  s.cameraViewSetting = v;
  return ok;
}

// Object references by path from the template's root, resolved once the
// whole tree exists; a path that names nothing is logged and left out.
bool ReadNodes(Spawner& s, const Json& j, FieldContext& ctx) {
  if (!j.is_array()) return false;
  std::vector<std::string> paths;
  for (const Json& e : j) {
    // One entry that is not a string rejects the list before anything is deferred, so destroyNodes
    // is then left untouched.
    if (!e.is_string()) return false;
    paths.push_back(e.get<std::string>());
  }
  // The deferred step holds a reference to the spawner, which may be gone by then, and its own
  // copy of the template's name for the message. It keeps a bare pointer to the context, so the
  // context must still exist when the step runs.
  Ref<Spawner> self(&s);
  FieldContext* cp = &ctx;
  std::string where = ctx.where;
  ctx.Defer([self, paths, cp, where] {
    Spawner* sp = self.get();
    if (!sp) return;
    // The new list replaces the old one, so an empty array in the template clears it.
    sp->destroyNodes.clear();
    for (const std::string& p : paths) {
      if (GameObject* go = cp->FindByPath(p)) sp->destroyNodes.emplace_back(go);
      else Log::Warning("template '", where, "': Spawner.destroyNodes entry '", p, "' not found");
    }
  });
  return true;
}

}  // namespace

// The two enumerations go through ReadEnum so that templates can give them by name. A
// sectionNumber below 1 is handled in Spawner::sections(), and Awake warns about a maxObjectCount
// of 0 or less when spawning is on.
SK_REGISTER_COMPONENT(Spawner,
                      t.Field("delay", &Spawner::delay)
                          .Custom("destroyNodes", ReadNodes)
                          .Field("adjustCameraView", &Spawner::adjustCameraView)
                          .Custom("cameraViewSetting", ReadView)
                          .Field("enableAlarm", &Spawner::enableAlarm)
                          .Field("alarmIcon", &Spawner::alarmIcon)
                          .Field("alarmColor", &Spawner::alarmColor)
                          .Field("alarmTextKey", &Spawner::alarmTextKey)
                          .Field("alarmSoundKey", &Spawner::alarmSoundKey)
                          .Field("alarmBgSoundKey", &Spawner::alarmBgSoundKey)
                          .Field("enableSpawn", &Spawner::enableSpawn)
                          .Field("sectionNumber", &Spawner::sectionNumber)
                          .Field("angleRange", &Spawner::angleRange)
                          .Field("radius", &Spawner::radius)
                          .Custom("spawnType",
                                  [](Spawner& s, const Json& j, FieldContext& ctx) {
                                    return ReadEnum(j, s.spawnType, kSpawnLoopNames, "spawnType", ctx.where);
                                  })
                          .Field("spawnCountPerTime", &Spawner::spawnCountPerTime)
                          .Field("interval", &Spawner::interval)
                          .Field("maxObjectCount", &Spawner::maxObjectCount)
                          .Custom("finishMode",
                                  [](Spawner& s, const Json& j, FieldContext& ctx) {
                                    return ReadEnum(j, s.finishMode, kFinishNames, "finishMode", ctx.where);
                                  })
                          .Field("lifeTime", &Spawner::lifeTime)
                          .Field("spawnTimes", &Spawner::spawnTimes)
                          .Field("needAllDestroyed", &Spawner::needAllDestroyed)
                          .Field("spawnResources", &Spawner::spawnResources)
                          .Field("triggerCompleteGame", &Spawner::triggerCompleteGame));

}  // namespace Skarnoth
