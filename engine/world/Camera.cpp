#include "engine/world/Camera.h"

#include "engine/world/WorldGraphics.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/world/WorldRegistry.h"

namespace engine {
namespace {
int g_screenWidth = 720;
int g_screenHeight = 1280;
uint32_t g_stopCount = 0;
}  // namespace

void Camera::SetScreenSize(int width, int height) {
  if (width <= 0 || height <= 0) {
    Log::Warning("screen size ", width, "x", height, " refused");
    return;
  }
  g_screenWidth = width;
  g_screenHeight = height;
}
int Camera::screenWidth() { return g_screenWidth; }
int Camera::screenHeight() { return g_screenHeight; }

void Camera::OnEnable() {
  WorldRegistry::Get()->cameras.Add(this);
  WorldGraphics::Ensure();
  drawing_ = true;
}
void Camera::OnDisable() {
  if (auto* r = WorldRegistry::Get(false)) r->cameras.Remove(this);
  drawing_ = false;
  ++g_stopCount;
}
// Freed without being disabled first (not the engine's way, but a keeper of
// the pointer must still hear of it).
Camera::~Camera() {
  if (drawing_) ++g_stopCount;
}

uint32_t Camera::stopCount() { return g_stopCount; }

Camera* Camera::main() {
  auto* r = WorldRegistry::Get(false);
  if (!r) return nullptr;
  Camera* first = nullptr;
  for (size_t i = 0; i < r->cameras.size(); ++i) {
    Camera* c = r->cameras[i];
    if (!c || !c->isActiveAndEnabled()) continue;
    if (c->gameObject()->tag() == "MainCamera") return c;
    if (!first) first = c;
  }
  return first;
}

Camera::Frame Camera::frame() const {
  const Transform* t = transform();
  // A transform counts its own changes and is told of its parents' while it
  // is clean, which it is once its position has been read below.
  FrameKey key{t->changeCount(), fieldOfView, orthographicSize, orthographic, g_screenWidth, g_screenHeight};
  if (frameKept_ && key == frameKey_) return frame_;
  Quaternion q = t->rotation();
  Frame f;
  f.position = t->position();
  key.change = t->changeCount();
  f.right = q * Vector3::right();
  f.up = q * Vector3::up();
  f.forward = q * Vector3::forward();
  float fov = std::clamp(fieldOfView, 1e-3f, 179.f);
  f.tanHalfFov = std::tan(fov * 0.5f * Mathf::Deg2Rad);
  f.aspect = aspect();
  f.orthographic = orthographic;
  // A zero or negative size would divide by zero; the smallest view stands in.
  f.orthographicSize = std::max(std::fabs(orthographicSize), 1e-5f);
  frame_ = f;
  frameKey_ = key;
  frameKept_ = true;
  return f;
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const { return frame().ToViewport(world); }

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  Vector3 v = WorldToViewportPoint(world);
  return {v.x * float(pixelWidth()), v.y * float(pixelHeight()), v.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 vp) const { return frame().FromViewport(vp); }

Vector3 Camera::ScreenToWorldPoint(Vector3 s) const {
  return ViewportToWorldPoint({s.x / float(pixelWidth()), s.y / float(pixelHeight()), s.z});
}

Ray Camera::ViewportPointToRay(Vector3 vp) const {
  Vector3 nearPoint = ViewportToWorldPoint({vp.x, vp.y, nearClipPlane});
  Vector3 far = ViewportToWorldPoint({vp.x, vp.y, nearClipPlane + 1.f});
  return Ray(nearPoint, far - nearPoint);
}

Ray Camera::ScreenPointToRay(Vector3 s) const {
  return ViewportPointToRay({s.x / float(pixelWidth()), s.y / float(pixelHeight()), 0.f});
}

}  // namespace engine
