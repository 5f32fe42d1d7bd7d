/*
 * Adds the fields of shared base classes to the builder of a concrete component type T, so that
 * derived types need not list them again. A registration block calls the function of its nearest
 * base and then adds its own fields; Character's function calls Roamer's first, so an enemy or the
 * hero gets both sets through one call.
 */
#pragma once
// The template fields that the battle's base components hand on to the
// types built on them. Only registration code (battle/TemplateFields.cpp and
// test components) includes this: it brings in the JSON library.
#include <string>

#include "battle/Character.h"
#include "battle/Emitter.h"
#include "battle/Roamer.h"
#include "battle/SceneItem.h"
#include "engine/physics/Collider.h"
#include "engine/res/Template.h"
#include "engine/world/ParticleSystem.h"
#include "engine/world/Renderer.h"

namespace Skarnoth {

// T is the registered type, not necessarily Roamer. For an inherited member, &T::speed is a
// pointer to a member of the base class, so the field types are spelled out instead of being left
// to deduction from that pointer.
template <class T>
void Roamer::TemplateFields(engine::ComponentTypeBuilder<T>& t) {
  t.template RefField<engine::CapsuleCollider>("capsuleCollider", &T::capsuleCollider)
      .template Field<int>("bodyWeight", &T::bodyWeight)
      .template Field<float>("bodyStability", &T::bodyStability)
      .template Field<float>("speed", &T::speed)
      .template Field<float>("speedScale", &T::speedScale)
      .template Field<float>("angularSpeed", &T::angularSpeed)
      .template Field<engine::ParticleSystem::Curve>("positiveFactor", &T::positiveFactor);
}

template <class T>
void Character::TemplateFields(engine::ComponentTypeBuilder<T>& t) {
  Roamer::TemplateFields(t);
  t.template RefField<engine::Renderer>("mainRenderer", &T::mainRenderer)
      .template Field<bool>("enableLifebar", &T::enableLifebar)
      .template Field<float>("lifebarOffsetY", &T::lifebarOffsetY);
}

// The four pick-up kinds share these fields; a new kind has to call this from its own registration
// to read them.
template <class T>
void SceneItem::TemplateFields(engine::ComponentTypeBuilder<T>& t) {
  t.template Field<std::string>("gettedSoundKey", &T::gettedSoundKey)
      .template Field<std::string>("getEffect", &T::getEffect)
      .template RefField<engine::Transform>("effectMountpoint", &T::effectMountpoint)
      .template Field<int>("count", &T::count);
}

// Returns the builder, so a weapon's registration can go on chaining its own fields.
template <class T>
engine::ComponentTypeBuilder<T>& Emitter::RegisterFields(engine::ComponentTypeBuilder<T>& t) {
  return t.template Field<std::string>("attr_minChargeTimes", &Emitter::attr_minChargeTimes)
      .template Field<float>("minChargeTimes", &Emitter::minChargeTimes)
      .template Field<std::string>("chargeEffect", &Emitter::chargeEffect)
      .template Field<std::string>("chargeSoundKey", &Emitter::chargeSoundKey)
      .template Field<std::string>("chargeCompletedEffect", &Emitter::chargeCompletedEffect)
      .template Field<std::string>("chargeCompletedSoundKey", &Emitter::chargeCompletedSoundKey)
      .template Field<std::string>("chargeEffectNodeInPlayer", &Emitter::chargeEffectNodeInPlayer)
      .template Field<int>("targetLayer", &Emitter::targetLayer)
      .template Field<int>("targetMask", &Emitter::targetMask)
      .template Field<int>("searchMask", &Emitter::searchMask);
}

}  // namespace Skarnoth
