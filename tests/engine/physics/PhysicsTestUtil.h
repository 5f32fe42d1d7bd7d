/*
 * Builds one-collider game objects for physics tests: each helper creates the object, sets its
 * layer and position, then adds and sizes the collider, and returns the object so that callers can
 * reach its transform or destroy it.
 */
#pragma once
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"

namespace physics_test {

inline engine::GameObject* Capsule(engine::Vector3 pos, float radius = 0.5f, float height = 2.f, int layer = 0,
                                   engine::Transform* parent = nullptr) {
  auto* go = engine::GameObject::Create("capsule", parent);
  go->SetLayer(layer);
  go->transform()->SetPosition(pos);
  auto* c = go->AddComponent<engine::CapsuleCollider>();
  c->SetRadius(radius);
  c->SetHeight(height);
  // Lifts the centre by half the height, so pos marks the foot: height 2 at y = 0 puts the centre
  // at y = 1.
  c->SetCenter({0, height * 0.5f, 0});
  return go;
}

inline engine::GameObject* Sphere(engine::Vector3 pos, float radius = 0.5f, int layer = 0,
                                  engine::Transform* parent = nullptr) {
  auto* go = engine::GameObject::Create("sphere", parent);
  go->SetLayer(layer);
  go->transform()->SetPosition(pos);
  // The centre is left at its default here, without the capsule's lift.
  go->AddComponent<engine::SphereCollider>()->SetRadius(radius);
  return go;
}

inline engine::GameObject* Box(engine::Vector3 pos, engine::Vector3 size, float yaw = 0.f, int layer = 0) {
  auto* go = engine::GameObject::Create("box");
  go->SetLayer(layer);
  go->transform()->SetPosition(pos);
  // Only the middle angle is set, so the box turns about the y axis and stays upright.
  go->transform()->SetRotation(engine::Quaternion::Euler(0, yaw, 0));
  go->AddComponent<engine::BoxCollider>()->SetSize(size);
  return go;
}

}  // namespace physics_test
