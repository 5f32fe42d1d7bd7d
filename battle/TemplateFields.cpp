// The template fields of the battle's components: every type a template
// can name in this folder is registered here, with the readers of its
// records and lists, so that the behaviour files need no JSON.
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "battle/Animate.h"
#include "battle/AnimateEmitter.h"
#include "battle/CharacterFollower.h"
#include "battle/Enemy.h"
#include "battle/FlyNumber.h"
#include "battle/FollowCamera.h"
#include "battle/GameScene.h"
#include "battle/HeadStone.h"
#include "battle/Laser.h"
#include "battle/Missile.h"
#include "battle/MissileEmitter.h"
#include "battle/Obstacle.h"
#include "battle/Player.h"
#include "battle/Roamer.h"
#include "battle/SceneItem.h"
#include "battle/Spawner.h"
#include "battle/Spinner.h"
#include "battle/TemplateFields.h"
#include "battle/World.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/res/FromJson.h"
#include "engine/res/Template.h"
#include "frame/VoskUtils.h"

using namespace engine;

// ---- objects outside the battle namespace

namespace {

// Reads a view from a template record {"targetOffset", "distance",
// "angle", "rise"}: a missing member keeps `out`'s, a bad one keeps it too
// and is logged as "<where>: <fieldName>.<member> ..."; false when the
// record is not an object or a member was bad.
bool ReadFollowSetting(const engine::Json& j, std::string_view where, std::string_view fieldName,
                       FollowCamera::FollowSetting& out) {
  if (!j.is_object()) {
    engine::Log::Warning(where, ": ", fieldName, " is not an object; the default view is kept");
    return false;
  }
  bool ok = engine::ReadFiniteMember(j, "targetOffset", out.targetOffset, where, fieldName);
  ok = engine::ReadFiniteMember(j, "distance", out.distance, where, fieldName) && ok;
  ok = engine::ReadFiniteMember(j, "angle", out.angle, where, fieldName) && ok;
  ok = engine::ReadFiniteMember(j, "rise", out.rise, where, fieldName) && ok;
  return ok;
}

bool ReadSetting(FollowCamera& c, const engine::Json& j, engine::FieldContext& ctx) {
  return ReadFollowSetting(j, ctx.where, "currentCameraSetting", c.currentCameraSetting);
}

}  // namespace

SK_REGISTER_COMPONENT(FollowCamera, t.Field("smoothness", &FollowCamera::smoothness)
                                        .Field("targetPosition", &FollowCamera::targetPosition)
                                        .RefField("target", &FollowCamera::target)
                                        .RefField("shakeCameraTransform", &FollowCamera::shakeCameraTransform)
                                        .Custom("currentCameraSetting", ReadSetting));

SK_REGISTER_COMPONENT(FollowPoint, t.Field("rotateable", &FollowPoint::rotateable).RefField("target", &FollowPoint::target));

SK_REGISTER_COMPONENT(GameScene, (void)0);
SK_REGISTER_COMPONENT(FlyNumber, (void)0);
SK_REGISTER_COMPONENT(Obstacle, t.RefField("capsuleCollider", &Obstacle::capsuleCollider).Base("Entity"));

namespace Skarnoth {

SK_REGISTER_COMPONENT(Roamer, Roamer::TemplateFields(t); t.Base("Entity"));

SK_REGISTER_COMPONENT(HeadStone, Roamer::TemplateFields(t); t.Base("Roamer"));

SK_REGISTER_COMPONENT(World, (void)0);
SK_REGISTER_COMPONENT(Entity, (void)0);

SK_REGISTER_COMPONENT(SceneItemCoin, SceneItem::TemplateFields(t); t.Base("Entity"));
SK_REGISTER_COMPONENT(SceneItemExp, SceneItem::TemplateFields(t); t.Base("Entity"));
SK_REGISTER_COMPONENT(SceneItemHP, SceneItem::TemplateFields(t); t.Base("Entity"));
SK_REGISTER_COMPONENT(SceneItemTreasure, SceneItem::TemplateFields(t); t.Base("Entity"));

SK_REGISTER_COMPONENT(Player, Character::TemplateFields(t); t.Field("speedScaleRange", &Player::speedScaleRange)
                                  .Field("minSkillDuration", &Player::minSkillDuration)
                                  .Field("autoFire", &Player::autoFire)
                                  .Field("autoChargeFire", &Player::autoChargeFire)
                                  .Field("autoChargeFireSkipSkillState", &Player::autoChargeFireSkipSkillState)
                                  .Base("Character"));

SK_REGISTER_COMPONENT(CharacterFollower, (void)0);
SK_REGISTER_COMPONENT(CharacterLifebar, t.Base("CharacterFollower"));
SK_REGISTER_COMPONENT(PlayerIndicator, t.Base("CharacterFollower"));

SK_REGISTER_COMPONENT(Spinner, t.Field("degreesPerSecond", &Spinner::degreesPerSecond));

SK_REGISTER_COMPONENT(Animate, Emitter::RegisterFields(t)
                                   .Field("followType", &Animate::followType)
                                   .RefField("followTarget", &Animate::followTarget)
                                   .Field("atk", &Animate::atk)
                                   .Field("damageColor", &Animate::damageColor)
                                   .Field("atkForce", &Animate::atkForce)
                                   .Field("strikeMultiple", &Animate::strikeMultiple)
                                   .Field("strikeOdds", &Animate::strikeOdds)
                                   .Field("bodySize", &Animate::bodySize)
                                   .Field("autoAttack", &Animate::autoAttack)
                                   .Field("attackRange", &Animate::attackRange)
                                   .Field("firstAttackInterval", &Animate::firstAttackInterval)
                                   .Field("attackInterval", &Animate::attackInterval)
                                   .Field("attackEffect", &Animate::attackEffect)
                                   .Field("hitSoundKey", &Animate::hitSoundKey)
                                   .Field("fireSoundKey", &Animate::fireSoundKey)
                                   .Field("triggerType", &Animate::triggerType)
                                   .Field("triggerDuration", &Animate::triggerDuration)
                                   .Field("attr_atk", &Animate::attr_atk)
                                   .Field("attr_attackInterval", &Animate::attr_attackInterval)
                                   .Field("attr_triggerDuration", &Animate::attr_triggerDuration)
                                   .Field("attr_atkForce", &Animate::attr_atkForce)
                                   .Field("attr_strikeMultiple", &Animate::attr_strikeMultiple)
                                   .Field("attr_strikeOdds", &Animate::attr_strikeOdds)
                                   .Field("attr_bodySize", &Animate::attr_bodySize));

SK_REGISTER_COMPONENT(
    AnimateEmitter,
    Emitter::RegisterFields(t)
        .Field("autoSpawn", &AnimateEmitter::autoSpawn)
        .Field("spawnType", &AnimateEmitter::spawnType)
        .Field("spawnDistanceInterval", &AnimateEmitter::spawnDistanceInterval)
        .Field("spawnTimeInterval", &AnimateEmitter::spawnTimeInterval)
        .Field("followType", &AnimateEmitter::followType)
        .Field("searchTargetRadius", &AnimateEmitter::searchTargetRadius)
        .Custom("animateRes",
                [](AnimateEmitter& e, const engine::Json& j, engine::FieldContext& ctx) {
                  if (!j.is_string()) return false;
                  const std::string path = j.get<std::string>();
                  e.animateRes = path.empty() ? nullptr : VoskUtils::ResourcesLoad(path);
                  if (!path.empty() && !e.animateRes)
                    engine::Log::Warning("template '", ctx.where, "': animateRes '", path, "' cannot be loaded");
                  return true;
                })
        .Field("countPerSpawn", &AnimateEmitter::countPerSpawn)
        .Field("spawnSoundKey", &AnimateEmitter::spawnSoundKey)
        .RefField("spawnPointsNode", &AnimateEmitter::spawnPointsNode)
        .Field("loop", &AnimateEmitter::loop)
        .Field("animateEmitterTriggerType", &AnimateEmitter::animateEmitterTriggerType)
        .Field("triggerDuration", &AnimateEmitter::triggerDuration)
        .Field("triggerTimes", &AnimateEmitter::triggerTimes)
        .Field("attr_spawnTimeInterval", &AnimateEmitter::attr_spawnTimeInterval)
        .Field("attr_triggerDuration", &AnimateEmitter::attr_triggerDuration)
        .Field("attr_triggerTimes", &AnimateEmitter::attr_triggerTimes)
        .Field("attr_countPerSpawn", &AnimateEmitter::attr_countPerSpawn));

SK_REGISTER_COMPONENT(Laser, Emitter::RegisterFields(t)
                                 .Field("atk", &Laser::atk)
                                 .Field("damageColor", &Laser::damageColor)
                                 .Field("attackPrepare", &Laser::attackPrepare)
                                 .Field("firstAttackInterval", &Laser::firstAttackInterval)
                                 .Field("attackInterval", &Laser::attackInterval)
                                 .Field("strikeMultiple", &Laser::strikeMultiple)
                                 .Field("strikeOdds", &Laser::strikeOdds)
                                 .Field("attackAcross", &Laser::attackAcross)
                                 .Field("hitEffect", &Laser::hitEffect)
                                 .Field("hitSoundKey", &Laser::hitSoundKey)
                                 .Field("fireSoundKey", &Laser::fireSoundKey)
                                 .Field("prepareEffect", &Laser::prepareEffect)
                                 .Field("triggerDuration", &Laser::triggerDuration)
                                 .Field("attr_atk", &Laser::attr_atk)
                                 .Field("attr_attackInterval", &Laser::attr_attackInterval)
                                 .Field("attr_triggerDuration", &Laser::attr_triggerDuration)
                                 .Field("attr_strikeMultiple", &Laser::attr_strikeMultiple)
                                 .Field("attr_strikeOdds", &Laser::attr_strikeOdds));

namespace {

// Accepts a mode by number or by name; anything else is refused (logged
// by the template reader) and the default stays.
bool ReadMode(Missile& m, const engine::Json& j, engine::FieldContext&) {
  static const char* const kNames[] = {"none", "follow", "acceleration"};
  int v = -1;
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    for (int i = 0; i < 3; ++i)
      if (s == kNames[i]) v = i;
  } else if (!engine::FromJson(j, v)) {
    return false;
  }
  if (v < 0 || v > 2) return false;
  m.mode = static_cast<Missile::Mode>(v);
  return true;
}

}  // namespace

SK_REGISTER_COMPONENT(Missile, t.Custom("mode", ReadMode)
                                   .RefField("followTarget", &Missile::followTarget)
                                   .Field("followCurve", &Missile::followCurve)
                                   .Field("autoSearchFollowTarget", &Missile::autoSearchFollowTarget)
                                   .Field("ejectionFollowTarget", &Missile::ejectionFollowTarget)
                                   .Field("scanFollowTargetRadius", &Missile::scanFollowTargetRadius)
                                   .Field("scanFollowTargetOffset", &Missile::scanFollowTargetOffset)
                                   .Field("acceleration", &Missile::acceleration)
                                   .Field("atk", &Missile::atk)
                                   .Field("atkForce", &Missile::atkForce)
                                   .Field("strikeMultiple", &Missile::strikeMultiple)
                                   .Field("strikeOdds", &Missile::strikeOdds)
                                   .Field("damageColor", &Missile::damageColor)
                                   .Field("speed", &Missile::speed)
                                   .Field("speed2", &Missile::speed2)
                                   .Field("speedAccDuration", &Missile::speedAccDuration)
                                   .Field("bodyLength", &Missile::bodyLength)
                                   .Field("bodyRange", &Missile::bodyRange)
                                   .Field("lifeTime", &Missile::lifeTime)
                                   .Field("damageRadius", &Missile::damageRadius)
                                   .Field("usableHitTimes", &Missile::usableHitTimes)
                                   .Field("hitInterval", &Missile::hitInterval)
                                   .Field("hitSoundKey", &Missile::hitSoundKey)
                                   .Field("hitEffect", &Missile::hitEffect)
                                   .RefField("delayDestroyNode", &Missile::delayDestroyNode)
                                   .Field("destroyNodeDelay", &Missile::destroyNodeDelay)
                                   .Field("attr_atk", &Missile::attr_atk)
                                   .Field("attr_speed2", &Missile::attr_speed2)
                                   .Field("attr_usableHitTimes", &Missile::attr_usableHitTimes)
                                   .Field("attr_atkForce", &Missile::attr_atkForce)
                                   .Field("attr_strikeMultiple", &Missile::attr_strikeMultiple)
                                   .Field("attr_strikeOdds", &Missile::attr_strikeOdds)
                                   .Field("targetMask", &Missile::targetMask)
                                   .Field("searchMask", &Missile::searchMask));

namespace {

// An enumeration by number or by name; anything else is refused and the
// default stays.
template <class E, size_t N>
bool ReadEnum(const engine::Json& j, E& out, const char* const (&names)[N]) {
  int v = -1;
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    for (size_t i = 0; i < N; ++i)
      if (s == names[i]) v = static_cast<int>(i);
  } else if (!engine::FromJson(j, v)) {
    return false;
  }
  if (v < 0 || v >= static_cast<int>(N)) return false;
  out = static_cast<E>(v);
  return true;
}

constexpr const char* kShapeNames[] = {"flat", "circle", "cone"};
constexpr const char* kEmitterLoopNames[] = {"loop", "yoyo", "random"};
constexpr const char* kTriggerNames[] = {"duration", "attackOnce"};

}  // namespace

SK_REGISTER_COMPONENT(
    MissileEmitter,
    Emitter::RegisterFields(t)
        .Field("autoFire", &MissileEmitter::autoFire)
        .RefField("followTarget", &MissileEmitter::followTarget)
        .Field("fireDistanceInterval", &MissileEmitter::fireDistanceInterval)
        .Field("fireCooling", &MissileEmitter::fireCooling)
        .Field("firePrepare", &MissileEmitter::firePrepare)
        .Field("firePrepareEffect", &MissileEmitter::firePrepareEffect)
        .Field("clipSize", &MissileEmitter::clipSize)
        .Field("fireReloading", &MissileEmitter::fireReloading)
        .Field("fireEffect", &MissileEmitter::fireEffect)
        .Field("fireSoundKey", &MissileEmitter::fireSoundKey)
        .Field("countPerFire", &MissileEmitter::countPerFire)
        .Field("fireStepFactor", &MissileEmitter::fireStepFactor)
        .Field("missileRes", &MissileEmitter::missileRes)
        .Custom("shape", [](MissileEmitter& e, const engine::Json& j,
                            engine::FieldContext&) { return ReadEnum(j, e.shape, kShapeNames); })
        .Custom("loop", [](MissileEmitter& e, const engine::Json& j,
                           engine::FieldContext&) { return ReadEnum(j, e.loop, kEmitterLoopNames); })
        .Custom("triggerType", [](MissileEmitter& e, const engine::Json& j,
                                  engine::FieldContext&) { return ReadEnum(j, e.triggerType, kTriggerNames); })
        .Field("shapeCircleRadius", &MissileEmitter::shapeCircleRadius)
        .Field("shapeConeRange", &MissileEmitter::shapeConeRange)
        .Field("shapeCircleAngle", &MissileEmitter::shapeCircleAngle)
        .Field("shapeFlatWidth", &MissileEmitter::shapeFlatWidth)
        .Field("shapeMuzzleCount", &MissileEmitter::shapeMuzzleCount)
        .Field("triggerDuration", &MissileEmitter::triggerDuration)
        .Field("attr_fireCooling", &MissileEmitter::attr_fireCooling)
        .Field("attr_clipSize", &MissileEmitter::attr_clipSize)
        .Field("attr_fireReloading", &MissileEmitter::attr_fireReloading)
        .Field("attr_countPerFire", &MissileEmitter::attr_countPerFire)
        .Field("attr_shapeRange", &MissileEmitter::attr_shapeRange)
        .Field("attr_shapeMuzzleCount", &MissileEmitter::attr_shapeMuzzleCount)
        .Field("attr_triggerDuration", &MissileEmitter::attr_triggerDuration));

namespace {

bool ReadSkillSetting(const Component& owner, Enemy::SkillSetting& out, const Json& j, FieldContext& ctx,
                      std::function<Enemy::SkillSetting*(Enemy&)> slot) {
  if (j.is_string()) return ReadTemplateRef(j, ctx, out.skillRes);
  if (!j.is_object()) return false;
  if (auto it = j.find("skillRes"); it != j.end() && !ReadTemplateRef(*it, ctx, out.skillRes)) return false;
  if (auto it = j.find("mountPoint"); it != j.end() && it->is_string() && !it->get<std::string>().empty()) {
    ResolveRefLater<Transform>(ctx, &owner, it->get<std::string>(), [&owner, slot](Ref<Transform> t) {
      if (Enemy::SkillSetting* s = slot(static_cast<Enemy&>(const_cast<Component&>(owner)))) s->mountPoint = t;
    });
  }
  return true;
}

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
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    for (size_t i = 0; i < N; ++i)
      if (s == names[i]) {
        out = static_cast<E>(i);
        return true;
      }
  } else if (j.is_number_integer()) {
    const auto v = j.get<int64_t>();
    if (v >= 0 && v < static_cast<int64_t>(N)) {
      out = static_cast<E>(v);
      return true;
    }
  }
  Log::Warning(where, ": Spawner.", field, " has no such value; it keeps its default");
  return false;
}

constexpr const char* kSpawnLoopNames[] = {"loop", "random"};
constexpr const char* kFinishNames[] = {"lifeTime", "spawnTimes", "any", "both"};

bool ReadFinite(const Json& j, const char* key, float& out) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  float v = 0.f;
  if (!FromJson(*it, v) || !std::isfinite(v)) return false;
  out = v;
  return true;
}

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
    if (!e.is_string()) return false;
    paths.push_back(e.get<std::string>());
  }
  Ref<Spawner> self(&s);
  FieldContext* cp = &ctx;
  std::string where = ctx.where;
  ctx.Defer([self, paths, cp, where] {
    Spawner* sp = self.get();
    if (!sp) return;
    sp->destroyNodes.clear();
    for (const std::string& p : paths) {
      if (GameObject* go = cp->FindByPath(p)) sp->destroyNodes.emplace_back(go);
      else Log::Warning("template '", where, "': Spawner.destroyNodes entry '", p, "' not found");
    }
  });
  return true;
}

}  // namespace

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
