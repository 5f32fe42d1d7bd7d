/*
 * Keeps the tree of transforms and derives world poses from local ones on demand. Setters store a
 * local value and call MarkDirty, which flags the subtree; UpdateWorld later rebuilds a flagged
 * node from its parent's matrix. A child whose local pose is the identity keeps no matrix and
 * reads its nearest ancestor that has one. Rect transforms replace the local x and y with a
 * position computed from anchors, pivot and the parent's rect.
 */
#include "engine/core/Transform.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace engine {

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[static_cast<size_t>(index)];
}

int Transform::GetSiblingIndex() const {
  if (!parent_) {
    // A root is in no children_ list, so its place among the engine's roots counts.
    if (!Engine::HasCurrent()) return 0;
    const auto& roots = Engine::Current().roots();
    for (size_t i = 0; i < roots.size(); ++i)
      if (roots[i]->transform() == this) return static_cast<int>(i);
    return 0;
  }
  auto& c = parent_->children_;
  return static_cast<int>(std::find(c.begin(), c.end(), this) - c.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& c = parent_->children_;
  c.erase(std::find(c.begin(), c.end(), this));
  // Clamped after the erase, when size() is the last valid place: of three children, index 3
  // becomes 2. SetAsLastSibling relies on this.
  index = std::clamp(index, 0, static_cast<int>(c.size()));
  c.insert(c.begin() + index, this);
}

void Transform::SetAsLastSibling() {
  if (parent_) SetSiblingIndex(parent_->childCount());
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

// Follows names separated by slashes, one level of direct children per part. The first child with
// a matching name is taken, with no return to try a later namesake. An empty path gives null, and
// a trailing slash is ignored.
Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* ch : cur->children_)
      if (ch->gameObject()->name() == part) { next = ch; break; }
    if (!next) return nullptr;
    cur = next;
    if (slash == std::string_view::npos) break;
    path = path.substr(slash + 1);
  }
  return const_cast<Transform*>(cur == this ? nullptr : cur);
}

// A transform counts as a child of itself, which lets SetParent refuse both itself and its
// descendants with one test.
bool Transform::IsChildOf(const Transform* other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == other) return true;
  return false;
}

// SetParent erases the child from children_, which is what ends the loop.
void Transform::DetachChildren() {
  while (!children_.empty()) children_.back()->SetParent(nullptr, true);
}

void Transform::RemoveChild(Transform* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it != children_.end()) children_.erase(it);
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  if (parent && parent->IsChildOf(this)) {
    Log::Warning("Transform.SetParent: '", gameObject()->name(), "' cannot go under '", parent->gameObject()->name(),
                 "', which is itself or below it; it stays where it is");
    return;
  }
  GameObject* go = gameObject();
  Vector3 wp;
  Quaternion wr;
  Vector3 ws;
  // Read before the links change, since afterwards these would be worked out through the new
  // parent.
  if (worldPositionStays) { wp = position(); wr = rotation(); ws = lossyScale(); }
  bool wasActive = go->activeInHierarchy();
  if (parent_) parent_->RemoveChild(this);
  else if (Engine::HasCurrent()) Engine::Current().RemoveRoot(go);
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  else if (Engine::HasCurrent()) Engine::Current().AddRoot(go);
  MarkDirty();
  if (worldPositionStays) {
    SetRotation(wr);
    SetPosition(wp);
    Vector3 ps = parent_ ? parent_->lossyScale() : Vector3::one();
    // A zero parent scale cannot be undone, so the world value is stored as it is. Otherwise a
    // world scale of 4 under a parent scale of 2 gives 2.
    auto div = [](float a, float b) { return b != 0.f ? a / b : a; };
    SetLocalScale({div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)});
  }
  bool parentActive = !parent_ || parent_->gameObject()->activeInHierarchy();
  // wasActive dates from before the move, so the update runs only when the new parent changes the
  // outcome, as when an active object goes under an inactive one.
  if (wasActive != (parentActive && go->activeSelf())) go->UpdateActiveInHierarchy(parentActive);
}

// Only a rect transform keeps its local position otherwise: the others skip
// the call through the vtable (one more cache line of a moving transform).
Vector3 Transform::localPosition() const { return isRect_ ? ComputeLocalPosition() : localPosition_; }

void Transform::SetLocalPosition(Vector3 p) {
  if (isRect_) StoreLocalPosition(p);
  else localPosition_ = p;
  PoseChanged();
}

void Transform::SetLocalRotation(Quaternion q) {
  // Normalized here because SetRotation inverts parent turns with Inverse(), which needs unit
  // length.
  localRotation_ = q.normalized();
  TurnOrScaleChanged();
  PoseChanged();
}

void Transform::SetLocalScale(Vector3 s) {
  localScale_ = s;
  TurnOrScaleChanged();
  PoseChanged();
}

void Transform::TurnOrScaleChanged() {
  const Quaternion q = localRotation_;
  const Vector3 s = localScale_;
  // A stored turn is normalised (or NaN); the bounds keep every product finite.
  auto unit = [](float v) { return std::fabs(v) <= 2.f; };  // false for NaN too
  // NaN and infinity fail this as well.
  auto bounded = [](float v) { return std::fabs(v) < 1e30f; };
  boundedTurnScale_ = !isRect_ && unit(q.x) && unit(q.y) && unit(q.z) && unit(q.w) && bounded(s.x) && bounded(s.y) &&
                      bounded(s.z);
}

// Compares exactly, since UpdateWorld then uses the parent's matrix in place of this pose. Rects
// are excluded because their position also depends on the parent's rect.
void Transform::PoseChanged() {
  identityPose_ = !isRect_ && localPosition_ == Vector3{} && localRotation_ == Quaternion::identity() &&
                  localScale_ == Vector3::one();
  MarkDirty();
}

void Transform::SetPosition(Vector3 p) {
  SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

Quaternion Transform::rotation() const {
  Quaternion q = localRotation_;
  // Each ancestor multiplies from the left, so the local turn acts first and the root's last.
  for (const Transform* t = parent_; t; t = t->parent_) q = t->localRotation_ * q;
  return q;
}

void Transform::SetRotation(Quaternion q) {
  // Solves world = parent * local for local: under a parent turned 30 degrees about y, a world
  // turn of 90 is stored as 60.
  SetLocalRotation(parent_ ? parent_->rotation().Inverse() * q : q);
}

void Transform::UpdateWorld() const {
  // A child at rest on its parent (a body part, a shadow) has the parent's
  // pose as it is: it reads the parent's matrix rather than keep a copy.
  if (parent_ && identityPose_) {
    // The parent must be clean before this node is called clean; MarkDirty relies on that order.
    if (parent_->dirty_) parent_->UpdateWorld();
    atRest_ = true;
    dirty_ = false;
    return;
  }
  atRest_ = false;
  Matrix4x4 local = Matrix4x4::TRS(localPosition(), localRotation_, localScale_);
  world_ = parent_ ? parent_->localToWorldMatrix() * local : local;
  // The product of the scales from here up, in that order.
  Vector3 s = localScale_;
  // Multiplies axis by axis and ignores the turns between levels.
  for (const Transform* t = parent_; t; t = t->parent_) s = Vector3::Scale(s, t->localScale_);
  lossyScale_ = s;
  dirty_ = false;
}

// Finds the nearest ancestor with a matrix of its own. Call it only on a clean node at rest:
// parent_ is followed without a null test, and UpdateWorld sets atRest_ only where there is a
// parent.
const Transform* Transform::RestingOn() const {
  const Transform* t = parent_;
  while (t->atRest_) t = t->parent_;
  return t;
}

Vector3 Transform::StalePosition() const {
  UpdateWorld();
  return world_.MultiplyPoint3x4({});
}

const Matrix4x4& Transform::worldToLocalMatrix() const {
  // The inverse has its own flag because UpdateWorld does not compute it; the cost is paid on the
  // first request after a change.
  if (dirty_ || inverseDirty_) {
    worldInverse_ = localToWorldMatrix().Inverse();
    inverseDirty_ = false;
  }
  return worldInverse_;
}

void Transform::DropParentForDestroy() {
  // A node at rest has no matrix of its own, so it copies the borrowed one while the parent can
  // still be reached.
  if (!dirty_ && atRest_) {
    const Transform* on = RestingOn();
    world_ = on->world_;
    lossyScale_ = on->lossyScale_;
    atRest_ = false;
  }
  parent_ = nullptr;
}

void Transform::MarkDirty() {
  // Counts every call, even on a dirty node. A descendant's count rises only when the walk below
  // reaches it.
  ++changeCount_;
  inverseDirty_ = true;
  // A clean node has clean ancestors, so a dirty node's subtree is all dirty.
  if (dirty_) return;
  dirty_ = true;
  // Called once as the node goes from clean to dirty, not again until it has been updated.
  if (watchTag_ && watchHook_) watchHook_(this, watchTag_);
  for (Transform* c : children_) c->MarkDirty();
}

void Transform::Translate(Vector3 d, bool worldSpace) {
  SetPosition(position() + (worldSpace ? d : TransformDirection(d)));
}

void Transform::Rotate(Vector3 euler, bool worldSpace) {
  Quaternion q = Quaternion::Euler(euler);
  // A turn multiplied on the left is about the world axes, on the right about the transform's own.
  if (worldSpace) SetRotation(q * rotation());
  else SetLocalRotation(localRotation_ * q);
}

void Transform::LookAt(Vector3 worldPoint, Vector3 up) {
  Vector3 d = worldPoint - position();
  // A point at the transform's own position gives no direction, so the rotation is kept.
  if (d.sqrMagnitude() < 1e-12f) return;
  SetRotation(Quaternion::LookRotation(d, up));
}

// ---- RectTransform ----

Rect RectTransform::ParentRect() const {
  const Transform* p = parent();
  if (p && p->isRect()) return static_cast<const RectTransform*>(p)->rect();
  // Without a rect parent the root size is centred on the origin: 1920 by 1080 starts at (-960,
  // -540).
  return Rect{-rootSize_.x * 0.5f, -rootSize_.y * 0.5f, rootSize_.x, rootSize_.y};
}

Rect RectTransform::rect() const {
  Rect pr = ParentRect();
  // The anchors take a share of the parent and sizeDelta_ is added: a parent 800 wide, anchors
  // 0.25 and 0.75 and a delta of -20 give 380. With equal anchors the delta is the size.
  float w = pr.width * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x;
  float h = pr.height * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y;
  if (!parent() || !parent()->isRect()) {
    if (rootSize_.x > 0.f || rootSize_.y > 0.f) { w = rootSize_.x; h = rootSize_.y; }
  }
  // Local coordinates have the pivot at the origin: width 100 and pivot 0.5 start at -50.
  return Rect{-pivot_.x * w, -pivot_.y * h, w, h};
}

Vector2 RectTransform::AnchorReference(const Rect& pr) const {
  // The point the pivot sits at when anchoredPosition is zero.
  float ax = anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x;
  float ay = anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y;
  return {pr.x + pr.width * ax, pr.y + pr.height * ay};
}

// Only z comes from localPosition_; x and y are rebuilt from the anchored position, so they follow
// the parent's rect.
Vector3 RectTransform::ComputeLocalPosition() const {
  if (!parent() || !parent()->isRect()) return {anchoredPosition_.x, anchoredPosition_.y, localPosition_.z};
  Vector2 ref = AnchorReference(ParentRect());
  return {ref.x + anchoredPosition_.x, ref.y + anchoredPosition_.y, localPosition_.z};
}

void RectTransform::StoreLocalPosition(Vector3 p) {
  localPosition_.z = p.z;
  if (!parent() || !parent()->isRect()) {
    anchoredPosition_ = {p.x, p.y};
    return;
  }
  Vector2 ref = AnchorReference(ParentRect());
  anchoredPosition_ = {p.x - ref.x, p.y - ref.y};
}

// Spares the walk up through ParentRect() when the caller already has the parent's rect.
// parentRect must equal that rect, or the stored offset will be wrong.
void RectTransform::SetLocalPositionWithin(const Rect& parentRect, Vector3 p) {
  if (!parent() || !parent()->isRect()) {
    SetLocalPosition(p);
    return;
  }
  localPosition_.z = p.z;
  Vector2 ref = AnchorReference(parentRect);
  anchoredPosition_ = {p.x - ref.x, p.y - ref.y};
  MarkDirty();
}

void RectTransform::LayoutChanged() { MarkDirty(); }

Vector2 RectTransform::offsetMin() const {
  Rect r = rect();
  Rect pr = ParentRect();
  Vector3 lp = ComputeLocalPosition();
  // Lower-left corner in parent space minus the lower-left anchor point.
  return {lp.x + r.x - (pr.x + pr.width * anchorMin_.x), lp.y + r.y - (pr.y + pr.height * anchorMin_.y)};
}

Vector2 RectTransform::offsetMax() const {
  Rect r = rect();
  Rect pr = ParentRect();
  Vector3 lp = ComputeLocalPosition();
  return {lp.x + r.xMax() - (pr.x + pr.width * anchorMax_.x), lp.y + r.yMax() - (pr.y + pr.height * anchorMax_.y)};
}

// Moves the lower-left corner and holds the upper-right: with width 100, pivot 0.5 and d.x = 10,
// the width becomes 90 and the pivot moves by 5, so the right edge stays put.
void RectTransform::SetOffsetMin(Vector2 v) {
  Vector2 d = v - offsetMin();
  sizeDelta_ = sizeDelta_ - d;
  anchoredPosition_ = anchoredPosition_ + Vector2::Scale(d, Vector2{1.f - pivot_.x, 1.f - pivot_.y});
  LayoutChanged();
}

void RectTransform::SetOffsetMax(Vector2 v) {
  Vector2 d = v - offsetMax();
  sizeDelta_ = sizeDelta_ + d;
  // The mirror of SetOffsetMin: the pivot moves by its own share of d, which holds the lower-left
  // corner.
  anchoredPosition_ = anchoredPosition_ + Vector2::Scale(d, pivot_);
  LayoutChanged();
}

// The order is lower left, upper left, upper right, lower right.
void RectTransform::GetLocalCorners(Vector3 out[4]) const {
  Rect r = rect();
  out[0] = {r.x, r.y, 0};
  out[1] = {r.x, r.yMax(), 0};
  out[2] = {r.xMax(), r.yMax(), 0};
  out[3] = {r.xMax(), r.y, 0};
}

void RectTransform::GetWorldCorners(Vector3 out[4]) const {
  GetLocalCorners(out);
  const Matrix4x4& m = localToWorldMatrix();
  for (int i = 0; i < 4; ++i) out[i] = m.MultiplyPoint3x4(out[i]);
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  Rect pr = ParentRect();
  // Solves the width formula of rect() for the delta: size 300 in a parent 800 wide with anchors
  // 0.5 apart gives -100.
  if (axis == Axis::Horizontal) sizeDelta_.x = size - pr.width * (anchorMax_.x - anchorMin_.x);
  else sizeDelta_.y = size - pr.height * (anchorMax_.y - anchorMin_.y);
  LayoutChanged();
}

}  // namespace engine
