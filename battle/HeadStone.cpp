/*
 * Places the gravestone and ties obstacle colliders to the objects that answer for them. Both
 * Awake methods enter their object in World as the collider's handle, and Obstacle's OnDestroy
 * takes that entry back.
 */
#include "battle/HeadStone.h"

#include "battle/Layer.h"
#include "battle/Obstacle.h"
#include "battle/World.h"
#include "data/GameManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "frame/InstantiateWith.h"

using namespace engine;

namespace Skarnoth {

HeadStone* HeadStone::Create(Transform* parent) {
  HeadStone* stone = InstantiateWith<HeadStone>(kTemplatePath, nullptr, "HeadStone.Create");
  if (!stone) return nullptr;
  stone->Show(parent);
  return stone;
}

void HeadStone::Awake() {
  Roamer::Awake();
  capsuleCollider = GetComponent<CapsuleCollider>();
  World::SetObstacleHandle(capsuleCollider.get(), this);
  gameObject()->SetLayer(Layer::Obstacle);
}

// The parent lends only its position, so the stone does not follow it afterwards. With a null
// parent the stone stays where it is and the effect still plays.
void HeadStone::Show(Transform* parent) {
  if (parent) transform()->SetPosition(parent->position());
  GameManager::PlayEffect(kEffect, transform());
}

}  // namespace Skarnoth

void Obstacle::Awake() {
  Skarnoth::Entity::Awake();
  if (!capsuleCollider) capsuleCollider = GetComponent<engine::CapsuleCollider>();
  Skarnoth::World::SetObstacleHandle(capsuleCollider.get(), this);
}

void Obstacle::OnDestroy() {
  Skarnoth::Entity::OnDestroy();
  // Cleared only while the collider still names this obstacle, so a handle set later by another
  // object is kept.
  if (engine::CapsuleCollider* c = capsuleCollider.get(); c && c->userData == static_cast<IObstacleHandle*>(this))
    Skarnoth::World::SetObstacleHandle(c, nullptr);
}
