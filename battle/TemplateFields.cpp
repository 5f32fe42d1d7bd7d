// The template fields of the battle's components, with the readers of their
// records and lists, so that the behaviour files need no JSON. This file
// registers the cameras, roamers, pick-ups, the hero and its followers;
// TemplateFieldsWeapons.cpp and TemplateFieldsEnemies.cpp the rest (three
// files that compile side by side).
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "battle/CharacterFollower.h"
#include "battle/FlyNumber.h"
#include "battle/FollowCamera.h"
#include "battle/GameScene.h"
#include "battle/HeadStone.h"
#include "battle/Obstacle.h"
#include "battle/Player.h"
#include "battle/Roamer.h"
#include "battle/SceneItem.h"
#include "battle/Spinner.h"
#include "battle/TemplateFields.h"
#include "battle/World.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/res/FromJson.h"
#include "engine/res/Template.h"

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

}  // namespace Skarnoth
