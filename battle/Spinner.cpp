/*
 * Multiplies a small turn onto the right of the local rotation, which keeps the axis the object's
 * own; a non-finite step is dropped before it can spoil the rotation.
 */
#include "battle/Spinner.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/time/Time.h"

namespace Skarnoth {

void Spinner::Update() {
  const float turn = degreesPerSecond * engine::Time::deltaTime();
  if (!std::isfinite(turn) || turn == 0.f) return;
  transform()->SetLocalRotation(transform()->localRotation() *
                                engine::Quaternion::AngleAxis(turn, engine::Vector3::up()));
}

}  // namespace Skarnoth
