#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/physics/Shapes.h"

namespace engine {

class Rigidbody;

// A shape in the physics world, placed by its object's transform and
// filtered by its object's layer. It takes part in queries while it is
// enabled on an active object. Triggers are found by queries too, and report
// contacts (see Physics).
class Collider : public Component {
  SK_COMPONENT(Collider, Component)

 public:
  ~Collider() override;

  bool isTrigger() const { return isTrigger_; }
  void SetIsTrigger(bool trigger);
  // Offset of the shape in the object's local space.
  Vector3 center() const { return center_; }
  void SetCenter(Vector3 c);

  // The Rigidbody on this object or its nearest ancestor, or null.
  Rigidbody* attachedRigidbody() const;
  // The shape in world space as the transform places it now.
  virtual WorldShape ComputeWorldShape() const = 0;
  // Increases with every collider made; query results are in this order.
  uint64_t creationOrder() const { return order_; }
  // True while the collider is in the physics world.
  bool inWorld() const { return inWorld_; }

  // A slot the game may tie its own record to (a body behind the collider),
  // read back from query results without a search. The engine never reads
  // it; whoever sets it clears it before the record goes.
  void* userData = nullptr;
  // A second slot of the same kind: a number the game may keep with the
  // collider (the battle writes the collider's place in its own list).
  uint32_t userIndex = UINT32_MAX;
  // Told when a collider whose userData is set is destroyed (and again as
  // its memory goes), so that whoever keeps such colliders drops it; one
  // hook serves the process.
  using UserDataHook = void (*)(Collider* c);
  static void SetUserDataHook(UserDataHook hook) { userDataHook_ = hook; }
  // Told when a collider whose userData is set changes a field of its shape
  // or comes into or leaves the physics world, so that whoever keeps what it
  // read of such colliders reads them again; one hook serves the process.
  static void SetUserChangeHook(UserDataHook hook) { userChangeHook_ = hook; }

  // For the physics backend: its own slot for this collider.
  int32_t backendSlot() const { return backendSlot_; }
  void SetBackendSlot(int32_t slot) { backendSlot_ = slot; }

 protected:
  Collider();
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  // Tells the physics world that the shape's fields changed.
  void ShapeChanged();
  void TellUserChange() {
    if (userData && userChangeHook_) userChangeHook_(this);
  }

 private:
  friend class Physics;
  Vector3 center_;
  uint64_t order_;
  int32_t backendSlot_ = -1;
  bool isTrigger_ = false;
  bool inWorld_ = false;
  mutable ObjectId rigidbody_;
  mutable uint64_t rigidbodyEpoch_ = ~uint64_t{0};
  static inline UserDataHook userDataHook_ = nullptr;
  static inline UserDataHook userChangeHook_ = nullptr;
};

// A sphere; its radius scales with the largest axis of the object's scale.
class SphereCollider : public Collider {
  SK_COMPONENT(SphereCollider, Collider)

 public:
  float radius() const { return radius_; }
  void SetRadius(float r);
  WorldShape ComputeWorldShape() const override;

 private:
  float radius_ = 0.5f;
};

// An upright capsule: its axis is the world's vertical whatever the object's
// rotation. `height` is the whole height, caps included; the radius scales
// with the larger horizontal scale axis, the height with the vertical one.
class CapsuleCollider : public Collider {
  SK_COMPONENT(CapsuleCollider, Collider)

 public:
  float radius() const { return radius_; }
  void SetRadius(float r);
  float height() const { return height_; }
  void SetHeight(float h);
  WorldShape ComputeWorldShape() const override;
  // The shape of a capsule with these fields placed by the world matrix and
  // lossy scale of its transform (what ComputeWorldShape reads of it).
  static WorldShape WorldShapeOf(Vector3 center, float radius, float height, const Matrix4x4& world,
                                 Vector3 lossyScale) {
    return WorldShapeAt(world.MultiplyPoint3x4(center), radius, height, lossyScale);
  }
  // The same with the centre already placed in the world.
  static WorldShape WorldShapeAt(Vector3 placedCenter, float radius, float height, Vector3 lossyScale) {
    const float sx = std::fabs(lossyScale.x), sy = std::fabs(lossyScale.y), sz = std::fabs(lossyScale.z);
    WorldShape w;
    w.kind = WorldShape::Kind::Capsule;
    w.center = placedCenter;
    w.radius = radius * std::max(sx, sz);
    w.halfSegment = std::max(0.f, height * sy * 0.5f - w.radius);
    return w;
  }

 private:
  float radius_ = 0.5f;
  float height_ = 2.f;
};

// A box turned with the object's rotation; `size` is its full extent in
// local space, scaled by the object's scale.
class BoxCollider : public Collider {
  SK_COMPONENT(BoxCollider, Collider)

 public:
  Vector3 size() const { return size_; }
  void SetSize(Vector3 s);
  WorldShape ComputeWorldShape() const override;

 private:
  Vector3 size_ = Vector3::one();
};

// Marks a body that moves by code. No dynamics run; a collider needs a
// Rigidbody on its object or an ancestor (on either side of a contact) for its
// trigger contacts to be reported.
class Rigidbody : public Component {
  SK_COMPONENT(Rigidbody, Component)

 public:
  bool isKinematic = true;
  // Bumped whenever a Rigidbody appears or goes, so colliders look again.
  static uint64_t epoch() { return epoch_; }

 protected:
  void OnEnable() override { ++epoch_; }
  void OnDisable() override { ++epoch_; }

 private:
  static inline uint64_t epoch_ = 0;
};

}  // namespace engine
