/*
 * Makes bones swing by simulating one tip point per bone in world space and turning the bone
 * towards it. Start records each bone's rest pose, and every late update then steps the bones in
 * list order under one shared gravity. Between updates a bone keeps its current and previous tip
 * positions, whose difference serves as its velocity. No time step enters the sum, so gravity,
 * drag and stiffness act as displacements per update.
 */
#include "frame/SpringSkeleton.h"

#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/time/Time.h"
#include "frame/GradientNoise.h"

using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

namespace Vosk {
namespace {

// The shortest rotation that turns direction `from` into direction `to`.
Quaternion FromToRotation(Vector3 from, Vector3 to) {
  Vector3 a = from.normalized(), b = to.normalized();
  if (a.sqrMagnitude() == 0.f || b.sqrMagnitude() == 0.f) return Quaternion::identity();
  float d = Vector3::Dot(a, b);
  // Near a dot product of -1 both the cross product and 1 + d vanish, and the general form below
  // would have nothing to normalise.
  if (d < -0.999999f) {
    // Opposite: half a turn about any axis square to `a`.
    Vector3 axis = Vector3::Cross(Vector3::right(), a);
    // The first cross product vanishes when a lies along the x axis, so the y axis is used
    // instead.
    if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), a);
    return Quaternion::AngleAxis(180.f, axis);
  }
  Vector3 c = Vector3::Cross(a, b);
  // Normalising the cross product with 1 + dot gives the half-angle form directly: at 90 degrees w
  // is 1 / sqrt(2), the cosine of 45.
  return Quaternion{c.x, c.y, c.z, 1.f + d}.normalized();
}

// The normalised linear blend of two rotations, t clamped to 0..1.
Quaternion Blend(Quaternion a, Quaternion b, float t) {
  t = engine::Mathf::Clamp01(t);
  // A quaternion and its negative are the same rotation; flipping one makes the blend take the
  // shorter way.
  if (Quaternion::Dot(a, b) < 0.f) b = {-b.x, -b.y, -b.z, -b.w};
  return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
      .normalized();
}

}  // namespace

bool SpringBone::Setup() {
  Transform* bone = transform.get();
  Transform* tip = FixTransform.get();
  mSetUp = bone && tip;
  if (!mSetUp) return false;
  mInitialLocalRotation = bone->localRotation();
  // Kept in the bone's own space, so the rest direction follows the bone when its parents move.
  mInitialLocalRecover = bone->InverseTransformPoint(tip->position()).normalized();
  mInitialSpringLength = Vector3::Distance(bone->position(), tip->position());
  // Equal positions mean that the tip starts with no velocity.
  mCurrReferencePos = mPrevReferencePos = tip->position();
  return true;
}

void SpringBone::UpdateSpring(float dynamicRatio, Vector3 gravity, float dragScale, float stiffnessScale,
                              const std::vector<SpringCollider>& colliders) {
  Transform* bone = transform.get();
  if (!mSetUp || !bone || !FixTransform) return;
  const float r = DynamicRatio * dynamicRatio;
  if (!(r > 0.f)) return;
  // Starting from the rest rotation keeps the last update's swing from adding up, and makes the
  // stiffness force and the rest direction below refer to the rest pose.
  bone->SetLocalRotation(mInitialLocalRotation);
  const Vector3 origin = bone->position();
  auto keepLength = [&](Vector3 p) { return origin + (p - origin).normalized() * mInitialSpringLength; };

  // Drag works against the last move: after a move of 0.5 with a combined drag of 0.4 it
  // contributes -0.2, so 0.3 of the motion carries on.
  Vector3 force = gravity + (mPrevReferencePos - mCurrReferencePos) * (Drag * dragScale) +
                  (bone->rotation() * mInitialLocalRecover) * (Stiffness * stiffnessScale);
  Vector3 next = mCurrReferencePos + (mCurrReferencePos - mPrevReferencePos) + force;
  // Projected back to the rest distance from the bone, so the spring bends but never stretches.
  next = keepLength(next);
  for (const SpringCollider& c : colliders) {
    Transform* ct = c.transform.get();
    if (!ct) continue;
    const Vector3 centre = ct->position();
    const float reach = Radius + c.Radius;
    // A tip closer than the two radii together is pushed out to that distance, then brought back
    // to the bone's length before the next collider is tested.
    if ((next - centre).sqrMagnitude() < reach * reach) {
      next = centre + (next - centre).normalized() * reach;
      next = keepLength(next);
    }
  }
  mPrevReferencePos = mCurrReferencePos;
  mCurrReferencePos = next;

  // Turn the bone so that its rest direction points at the simulated tip.
  const Vector3 restDirection = bone->TransformDirection(mInitialLocalRecover);
  const Quaternion now = bone->rotation();
  const Quaternion aimed = FromToRotation(restDirection, mCurrReferencePos - origin) * now;
  // The ratio weakens only the visible turn; the simulated tip has already moved in full.
  bone->SetRotation(Blend(now, aimed, r));
}

Vector3 SpringSkeleton::CurrentGravity() const {
  float noise = GradientNoise(engine::Time::time() * RandomGravitySpeed, 0.f);
  // A noise value of 0.5 leaves gravity unchanged, and 0.75 adds a quarter of RandomGravity.
  return Gravity + RandomGravity * (noise - 0.5f);
}

void SpringSkeleton::Start() {
  for (size_t i = 0; i < mSpringBones.size(); ++i)
    if (!mSpringBones[i].Setup())
      engine::Log::Warning("SpringSkeleton on '", gameObject()->name(), "': bone ", i,
                           " lacks its transform or FixTransform; it stays still");
}

void SpringSkeleton::LateUpdate() {
  const Vector3 g = CurrentGravity();
  for (SpringBone& b : mSpringBones) b.UpdateSpring(DynamicRatio, g, DragScale, StiffnessScale, mSpringColliders);
}

}  // namespace Vosk
