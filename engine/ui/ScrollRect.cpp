/*
 * Moves a content rectangle inside a view, by drags and by its own glide or spring. A drag records
 * the cursor and content position at its start, and later drag events place the content relative
 * to those. LateUpdate measures velocity while dragging and spends it after release. Offset gives
 * the correction back to the edges that both paths use, and moves go through SetContentPosition,
 * which respects locked axes and raises the change event.
 */
#include "engine/ui/ScrollRect.h"

#include <cmath>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/time/Time.h"
#include "engine/ui/RectTransformUtility.h"

namespace engine {
namespace {

// How far content pulled past an edge by `over` moves: less and less.
float Rubber(float over, float viewSize) {
  if (viewSize <= 0.f) return 0.f;
  // The result nears viewSize but stays below it, and keeps the sign of over. Pulling 100 past the
  // edge of a view of 100 moves about 35.
  return (1.f - 1.f / (std::fabs(over) * 0.55f / viewSize + 1.f)) * viewSize * Mathf::Sign(over);
}

float SmoothDamp(float current, float target, float& speed, float smoothTime, float dt) {
  return Mathf::SmoothDamp(current, target, speed, std::max(0.0001f, smoothTime), dt);
}

}  // namespace

RectTransform* ScrollRect::View() const {
  if (RectTransform* v = viewport.get()) return v;
  return gameObject()->rectTransform();
}

Rect ScrollRect::ViewBounds() const {
  RectTransform* v = View();
  return v ? v->rect() : Rect{};
}

Rect ScrollRect::ContentBounds() const {
  RectTransform* c = content.get();
  RectTransform* v = View();
  if (!c || !v) return {};
  Vector3 w[4];
  c->GetWorldCorners(w);
  // Corners are brought into the view's local space, where ViewBounds is also expressed, so the
  // two can be compared directly.
  Matrix4x4 toView = v->worldToLocalMatrix();
  float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
  for (const Vector3& p : w) {
    Vector3 l = toView.MultiplyPoint3x4(p);
    x0 = std::min(x0, l.x);
    y0 = std::min(y0, l.y);
    x1 = std::max(x1, l.x);
    y1 = std::max(y1, l.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

// The move that brings the content (shifted by delta) back inside the view.
// Content smaller than the view is treated as the view's size, placed by
// its pivot.
Vector2 ScrollRect::Offset(Vector2 delta) const {
  Vector2 off;
  if (movementType == MovementType::Unrestricted) return off;
  RectTransform* c = content.get();
  if (!c) return off;
  Rect view = ViewBounds();
  Rect cb = ContentBounds();
  Vector2 piv = c->pivot();
  auto axis = [&](float vMin, float vSize, float cMin, float cSize, float pivot, float d) {
    // With a view of 0..100, content 40 wide at 30 and pivot 0.5, the excess of 60 moves the start
    // to 0. The offset is then 0 and the content rests centred.
    if (cSize < vSize) {
      float excess = vSize - cSize;
      cMin -= excess * pivot;
      cSize = vSize;
    }
    float mn = cMin + d, mx = cMin + cSize + d;
    if (mn > vMin) return vMin - mn;
    if (mx < vMin + vSize) return vMin + vSize - mx;
    return 0.f;
  };
  if (horizontal) off.x = axis(view.x, view.width, cb.x, cb.width, piv.x, delta.x);
  if (vertical) off.y = axis(view.y, view.height, cb.y, cb.height, piv.y, delta.y);
  return off;
}

void ScrollRect::SetContentPosition(Vector2 p) {
  RectTransform* c = content.get();
  if (!c) return;
  Vector2 cur = c->anchoredPosition();
  if (!horizontal) p.x = cur.x;
  if (!vertical) p.y = cur.y;
  // An unchanged position returns early, so listeners hear about real moves only.
  if (p == cur) return;
  c->SetAnchoredPosition(p);
  onValueChanged.Raise(normalizedPosition());
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData&) { velocity_ = {}; }

void ScrollRect::OnBeginDrag(PointerEventData& e) {
  if (!isActiveAndEnabled() || !content) return;
  velocity_ = {};
  // The cursor is kept in the view's space, which stays put while the content moves; the content's
  // own space would shift under the finger.
  RectTransformUtility::ScreenPointToLocalPointInRectangle(View(), e.position, startCursor_);
  startContent_ = content->anchoredPosition();
  dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
  if (!dragging_ || !isActiveAndEnabled() || !content) return;
  Vector2 cursor;
  if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(View(), e.position, cursor)) return;
  // Measured from the drag's start and not from the last event, so earlier edge corrections do not
  // add up.
  Vector2 pos = startContent_ + (cursor - startCursor_);
  Vector2 off = Offset(pos - content->anchoredPosition());
  pos += off;
  // pos now sits at the edge, and off points back inside, so subtracting its rubber value lets the
  // content out again by a reduced amount. An off of -100 in a view of 100 puts it about 35 past
  // the edge.
  if (movementType == MovementType::Elastic) {
    Rect view = ViewBounds();
    if (off.x != 0.f) pos.x -= Rubber(off.x, view.width);
    if (off.y != 0.f) pos.y -= Rubber(off.y, view.height);
  }
  SetContentPosition(pos);
}

void ScrollRect::OnEndDrag(PointerEventData&) { dragging_ = false; }

void ScrollRect::OnDisable() {
  dragging_ = false;
  velocity_ = {};
}

void ScrollRect::LateUpdate() {
  RectTransform* c = content.get();
  if (!c) return;
  float dt = Time::unscaledDeltaTime();
  Vector2 off = Offset({});
  if (!dragging_ && (off.x != 0.f || off.y != 0.f || velocity_.x != 0.f || velocity_.y != 0.f) && dt > 0.f) {
    Vector2 pos = c->anchoredPosition();
    for (int axis = 0; axis < 2; ++axis) {
      float& p = axis == 0 ? pos.x : pos.y;
      float& v = axis == 0 ? velocity_.x : velocity_.y;
      float o = axis == 0 ? off.x : off.y;
      if (movementType == MovementType::Elastic && o != 0.f) {
        // Updates v through the reference, so the spring continues from the glide's speed and
        // carries its own into the next frame.
        p = SmoothDamp(p, p + o, v, elasticity, dt);
        if (std::fabs(v) < 1.f) v = 0.f;
      } else if (inertia) {
        // The power of dt makes the slowdown independent of frame rate: at 0.135, a speed of 1000
        // falls to about 367 after half a second and 135 after one.
        v *= std::pow(decelerationRate, dt);
        if (std::fabs(v) < 1.f) v = 0.f;
        p += v * dt;
      } else {
        v = 0.f;
      }
    }
    if (movementType == MovementType::Clamped) pos += Offset(pos - c->anchoredPosition());
    SetContentPosition(pos);
  }
  if (dragging_ && inertia && dt > 0.f) {
    Vector2 now = c->anchoredPosition();
    Vector2 measured = (now - prevPosition_) / dt;
    // Blends the measured speed in gradually, so one uneven frame does not set the throw. At 60
    // frames a second k is about 0.17; from 0.1 seconds up the measurement replaces the old value.
    float k = Mathf::Clamp01(dt * 10.f);
    velocity_ = velocity_ + (measured - velocity_) * k;
  }
  // Stored last, so the next frame's measurement includes the drag events that arrive in between.
  prevPosition_ = c->anchoredPosition();
}

Vector2 ScrollRect::normalizedPosition() {
  Rect view = ViewBounds(), cb = ContentBounds();
  auto axis = [](float vMin, float vSize, float cMin, float cSize) {
    // Content that fits has no range to divide by, so the answer is just one end or the other.
    if (cSize <= vSize) return vMin > cMin ? 1.f : 0.f;
    // For a view of 0..100 and content 300 wide starting at -50, this is 50 / 200 = 0.25.
    return (vMin - cMin) / (cSize - vSize);
  };
  return {axis(view.x, view.width, cb.x, cb.width), axis(view.y, view.height, cb.y, cb.height)};
}

void ScrollRect::SetNormalizedPosition(Vector2 n) {
  RectTransform* c = content.get();
  if (!c) return;
  Rect view = ViewBounds(), cb = ContentBounds();
  Vector2 pos = c->anchoredPosition();
  float hidden = cb.width - view.width;
  // Inverts normalizedPosition: finds where the content's near edge must be and shifts by the
  // difference. An axis with nothing hidden keeps its position.
  if (hidden > 0.f) pos.x += (view.x - hidden * n.x) - cb.x;
  hidden = cb.height - view.height;
  if (hidden > 0.f) pos.y += (view.y - hidden * n.y) - cb.y;
  SetContentPosition(pos);
}

}  // namespace engine
