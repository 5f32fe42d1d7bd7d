// The template fields of the weapons: the animation and missile emitters,
// the laser and the missile, with the readers of their enumerations.
#include <cstdint>
#include <string>
#include <string_view>

#include "battle/Animate.h"
#include "battle/AnimateEmitter.h"
#include "battle/Laser.h"
#include "battle/Missile.h"
#include "battle/MissileEmitter.h"
#include "battle/TemplateFields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/res/FromJson.h"
#include "engine/res/Template.h"
#include "frame/VoskUtils.h"

using namespace engine;

namespace Skarnoth {

// Ties the JSON keys of a template to the members of five battle components, so that template data
// can set them. Each registration is one chain of calls on a builder `t`: plain members go through
// Field or RefField with a member pointer, and those needing their own conversion go through
// Custom with a reader. A Custom reader gets the component, the JSON value and a context, and
// returns false to refuse the value. The readers check a value before they store it, so a refusal
// leaves the member untouched. Four of the chains start from Emitter::RegisterFields, while
// Missile's starts from `t` itself.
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

// Here `loop`, `spawnType` and `animateEmitterTriggerType` go through plain Field, so the name
// tables further down, which serve MissileEmitter, do not apply to them. Only `animateRes` needs a
// reader of its own, because its JSON value is a path and the member holds what is loaded from it.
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
                  // The type is checked before anything is written: a number, null or object is
                  // refused and `animateRes` keeps what it had. It also guards the
                  // get<std::string>() below, which throws on a value that is not a string.
                  if (!j.is_string()) return false;
                  const std::string path = j.get<std::string>();
                  // An empty path is a valid value that clears the member without attempting a
                  // load. For any other path the result of the load replaces the old value even
                  // when it is null, so a failed load does not keep an earlier resource.
                  e.animateRes = path.empty() ? nullptr : VoskUtils::ResourcesLoad(path);
                  // Testing the path again tells the two null cases apart: one cleared on purpose
                  // by an empty path stays silent, and one left by a failed load is reported with
                  // the template's place from the context.
                  if (!path.empty() && !e.animateRes)
                    engine::Log::Warning("template '", ctx.where, "': animateRes '", path, "' cannot be loaded");
                  // A path that failed to load still counts as read, since the value had the right
                  // form. False is kept for a value of the wrong type, so the warning above is
                  // this reader's only sign of a missing resource.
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

// Every member here is read by plain Field, with no reader of its own. A value and its `attr_`
// counterpart, such as `atk` and `attr_atk`, are separate keys bound to separate members, so
// setting one in a template does not fill in the other.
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
  // A name's position is the number cast to Missile::Mode below, so the order must match the
  // enumeration's values. The loop's bound of 3 and the upper limit of 2 are written out by hand
  // and must change together with this list.
  static const char* const kNames[] = {"none", "follow", "acceleration"};
  // -1 stands for "no match": a string that equals none of the names leaves it in place, and the
  // range check below then refuses it.
  int v = -1;
  // A string is only ever compared with the names, never parsed as a number: 1 gives mode 1, but
  // "1" matches nothing and is refused.
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    // The comparison is exact, including case. "acceleration" matches at i = 2 and gives v = 2,
    // while "Acceleration" leaves v at -1.
    for (int i = 0; i < 3; ++i)
      if (s == kNames[i]) v = i;
  } else if (!engine::FromJson(j, v)) {
    return false;
  }
  // One check serves both paths: it catches the -1 of an unknown name and a number outside 0 to 2,
  // such as 3. It has to come before the cast, which would accept any int.
  if (v < 0 || v > 2) return false;
  m.mode = static_cast<Missile::Mode>(v);
  return true;
}

}  // namespace

// The chain starts from `t` directly, so the fields that Emitter::RegisterFields adds for the
// other four components are not registered here. ReadMode is passed as a plain function and must
// therefore be declared above this point.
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
  // N is deduced from the reference to the array, so the table carries its own length into the
  // loop and the range check. Taking a plain pointer instead would lose that length. As in
  // ReadMode, -1 marks a name that was not found.
  int v = -1;
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    // There is no early exit, so if a table held the same name twice the later position would win.
    // The names within each present table differ, so at most one matches.
    for (size_t i = 0; i < N; ++i)
      if (s == names[i]) v = static_cast<int>(i);
  } else if (!engine::FromJson(j, v)) {
    return false;
  }
  // The limit follows the table: with three names 0 to 2 pass, with the two of kTriggerNames only
  // 0 and 1 do, and 2 is refused. N is cast to int so that both sides of the comparison are
  // signed.
  if (v < 0 || v >= static_cast<int>(N)) return false;
  // `out` is written only here, after every refusal has returned, which is what keeps the member's
  // default when the value is bad.
  out = static_cast<E>(v);
  return true;
}

// In these three tables the position is the enumeration's value: "circle" is at 1, so it reads the
// same as the number 1. Inserting or reordering a name changes what the names after it mean and
// must be matched in the enumeration. Adding one at the end also widens the range of numbers
// ReadEnum accepts.
constexpr const char* kShapeNames[] = {"flat", "circle", "cone"};
constexpr const char* kEmitterLoopNames[] = {"loop", "yoyo", "random"};
constexpr const char* kTriggerNames[] = {"duration", "attackOnce"};

}  // namespace

// The three Custom lambdas differ only in the member and the table they hand to ReadEnum, and they
// return its answer unchanged, so a refusal there is a refusal of the field. The enumeration's
// type is deduced from the member. A table passed with the wrong member would still compile,
// because nothing ties a table to its enumeration except this pairing.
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

}  // namespace Skarnoth
