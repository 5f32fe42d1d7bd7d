#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"

namespace Vosk {

// A sphere that pushes spring tips out of itself.
struct SpringCollider {
  float Radius = 0.5f;
  engine::Ref<engine::Transform> transform;  // its centre
};

// One bone of a spring chain: `transform` is rotated so that it points at a
// simulated tip that follows `FixTransform` (the bone's child) springily.
// Every frame counts as one step; there is no time step.
struct SpringBone {
  engine::Ref<engine::Transform> FixTransform;
  engine::Ref<engine::Transform> transform;
  float Stiffness = 1.f;     // pull back to the rest direction
  float Radius = 0.05f;      // tip radius against colliders
  float Drag = 1.f;          // damping
  float DynamicRatio = 1.f;  // how far the rotation follows the spring (0: not at all)

  engine::Quaternion mInitialLocalRotation;  // rest local rotation
  engine::Vector3 mInitialLocalRecover;      // rest direction to the tip, bone space, unit
  engine::Vector3 mCurrReferencePos;         // simulated tip, this frame
  engine::Vector3 mPrevReferencePos;         // simulated tip, last frame
  float mInitialSpringLength = 0.f;          // rest distance from bone to tip
  bool mSetUp = false;                       // the rest pose was taken

  // Takes the rest pose from the current one; false (and the bone stays
  // still) when a transform is missing.
  bool Setup();
  // One step; nothing for a bone that was not set up or lost a transform.
  void UpdateSpring(float dynamicRatio, engine::Vector3 gravity, float dragScale, float stiffnessScale,
                    const std::vector<SpringCollider>& colliders);
};

// Gives chains of bones (hair, tails, cloth) a springy motion on top of
// their animation, after the animators have run each frame. Bones are
// updated in list order, parents before children.
class SpringSkeleton : public engine::Component {
  SK_COMPONENT(SpringSkeleton, engine::Component)

 public:
  engine::Vector3 Gravity{0.f, -0.0001f, 0.f};  // force per frame
  engine::Vector3 RandomGravity;                // amplitude of a wandering extra force
  float RandomGravitySpeed = 1.f;
  float StiffnessScale = 0.01f;
  float DynamicRatio = 1.f;
  float DragScale = 0.4f;
  std::vector<SpringCollider> mSpringColliders;
  std::vector<SpringBone> mSpringBones;

  // The force of this frame: Gravity plus the wandering part.
  engine::Vector3 CurrentGravity() const;
  void LateUpdate() override;

 protected:
  void Start() override;
};

}  // namespace Vosk
