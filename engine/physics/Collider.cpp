/*
 * Turns collider components into world-space shapes and keeps the physics world informed about
 * them. Enabling and disabling add and remove the collider, while the setters check their input,
 * store it and go through ShapeChanged. World shapes are computed from the transform on request,
 * not stored here.
 */
#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"

namespace engine {
namespace {
uint64_t g_nextOrder = 1;

float SafeSize(float v, const char* what) {
  if (!std::isfinite(v) || v < 0.f) {
    Log::Warning("collider ", what, " ", v, " is not a size; using 0");
    return 0.f;
  }
  return v;
}
Vector3 AbsScale(const Transform* t) {
  Vector3 s = t->lossyScale();
  return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}
}  // namespace

Collider::Collider() : order_(g_nextOrder++) {}
// The derived part is already gone here, so the hook must not ask for the collider's world shape.
Collider::~Collider() {
  if (userData && userDataHook_) userDataHook_(this);
}

void Collider::OnEnable() { Physics::AddCollider(this); }
void Collider::OnDisable() { Physics::RemoveCollider(this); }
void Collider::OnDestroy() {
  if (userData && userDataHook_) userDataHook_(this);
}
// The user hook runs even when the collider is outside the world, and before physics is told.
void Collider::ShapeChanged() {
  TellUserChange();
  if (inWorld_) Physics::ColliderChanged(this);
}

void Collider::SetIsTrigger(bool trigger) {
  if (trigger == isTrigger_) return;
  isTrigger_ = trigger;
  ShapeChanged();
}

void Collider::SetCenter(Vector3 c) {
  if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) {
    Log::Warning("collider center is not finite; ignored");
    return;
  }
  center_ = c;
  ShapeChanged();
}

// Walks up from this object to the first enabled Rigidbody and caches its id until the epoch
// changes. Finding none is cached too. The starting epoch of all ones forces a walk on first use.
Rigidbody* Collider::attachedRigidbody() const {
  if (rigidbodyEpoch_ != Rigidbody::epoch()) {
    rigidbodyEpoch_ = Rigidbody::epoch();
    rigidbody_ = {};
    for (const Transform* t = transform(); t; t = t->parent()) {
      Rigidbody* rb = t->gameObject()->GetComponent<Rigidbody>();
      if (rb && rb->isActiveAndEnabled()) {
        rigidbody_ = rb->id();
        break;
      }
    }
  }
  return static_cast<Rigidbody*>(Object::Find(rigidbody_));
}

void SphereCollider::SetRadius(float r) {
  radius_ = SafeSize(r, "radius");
  ShapeChanged();
}

WorldShape SphereCollider::ComputeWorldShape() const {
  const Transform* t = transform();
  Vector3 s = AbsScale(t);
  WorldShape w;
  w.kind = WorldShape::Kind::Sphere;
  w.center = t->TransformPoint(center());
  // Radius 0.5 under scale (1, -3, 2) gives 1.5.
  w.radius = radius_ * std::max({s.x, s.y, s.z});
  return w;
}

void CapsuleCollider::SetRadius(float r) {
  radius_ = SafeSize(r, "radius");
  ShapeChanged();
}
void CapsuleCollider::SetHeight(float h) {
  height_ = SafeSize(h, "height");
  ShapeChanged();
}

WorldShape CapsuleCollider::ComputeWorldShape() const {
  const Transform* t = transform();
  // The scale keeps its signs here; WorldShapeOf takes the absolute values. With height 2, radius
  // 0.5 and unit scale the half segment is 0.5.
  const Vector3 scale = t->lossyScale();
  return WorldShapeOf(center(), radius_, height_, t->localToWorldMatrix(), scale);
}

void BoxCollider::SetSize(Vector3 sz) {
  size_ = {SafeSize(sz.x, "size"), SafeSize(sz.y, "size"), SafeSize(sz.z, "size")};
  ShapeChanged();
}

WorldShape BoxCollider::ComputeWorldShape() const {
  const Transform* t = transform();
  Vector3 s = AbsScale(t);
  Quaternion q = t->rotation();
  WorldShape w;
  w.kind = WorldShape::Kind::Box;
  w.center = t->TransformPoint(center());
  w.axes[0] = q * Vector3::right();
  w.axes[1] = q * Vector3::up();
  w.axes[2] = q * Vector3::forward();
  // Size 2 under scale 3 gives a half extent of 3.
  w.halfExtents = Vector3::Scale(size_, s) * 0.5f;
  return w;
}

}  // namespace engine
