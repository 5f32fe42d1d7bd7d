#pragma once
#include <cmath>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

// Position, rotation and scale in a tree of ordered children. The world
// matrix is cached and recomputed when this node or an ancestor changes.
class Transform : public Component {
  SK_COMPONENT(Transform, Component)

 public:
  Transform() = default;

  Transform* parent() const { return parent_; }
  // Re-parents; with worldPositionStays the world pose is kept.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const;
  const std::vector<Transform*>& children() const { return children_; }
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  Transform* root();
  // A direct child by name, or a path of names separated by "/".
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform* other) const;
  void DetachChildren();

  Vector3 localPosition() const;
  void SetLocalPosition(Vector3 p);
  Quaternion localRotation() const { return localRotation_; }
  void SetLocalRotation(Quaternion q);
  Vector3 localScale() const { return localScale_; }
  void SetLocalScale(Vector3 s);
  Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void SetLocalEulerAngles(Vector3 e) { SetLocalRotation(Quaternion::Euler(e)); }

  // A root whose matrix is stale gives its position from its local pose,
  // without computing the matrix (a walker moves, reads where it stands and
  // turns: one matrix for the three).
  Vector3 position() const {
    if (dirty_ && !parent_) {
      if (boundedTurnScale_ && PlainPoint(localPosition_)) return localPosition_;
      return StalePosition();
    }
    return localToWorldMatrix().MultiplyPoint3x4({});
  }
  void SetPosition(Vector3 p);
  // For a root that is not a rect transform: the world matrix as it is, or
  // as it would be made now, worked out from the local pose into `out`
  // without making or keeping it (a stale matrix stays stale, so the watch
  // is not re-armed); false for others.
  bool RootMatrix(Matrix4x4& out) const {
    if (parent_ || isRect_) return false;
    out = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
    return true;
  }
  // For a root turned only about the vertical axis whose stale read holds
  // (PlainPoint, boundedTurnScale_): its position, and where the point
  // `height` above its origin stands, both bit for bit what its matrix
  // gives, without making it (the columns' products with the zero
  // coordinates are zeros, which leave a sum as it is); false otherwise.
  bool UprightRootPlace(float height, Vector3& origin, Vector3& above) const {
    const Vector3 p = localPosition_;
    if (parent_ || !boundedTurnScale_ || localRotation_.x != 0.f || localRotation_.z != 0.f ||
        !std::isfinite(height) || !PlainPoint(p))
      return false;
    origin = p;
    // The upward column is (0, scale.y, 0) give or take zeros' signs; a
    // zero of either sign added to a plain coordinate leaves it as it is.
    above = {p.x, localScale_.y * height + p.y, p.z};
    return true;
  }
  Quaternion rotation() const;
  void SetRotation(Quaternion q);
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }
  // Kept with the world matrix.
  Vector3 lossyScale() const {
    if (dirty_) UpdateWorld();
    return atRest_ ? RestingOn()->lossyScale_ : lossyScale_;
  }

  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 right() const { return rotation() * Vector3::right(); }
  Vector3 up() const { return rotation() * Vector3::up(); }
  void SetForward(Vector3 f) { SetRotation(Quaternion::LookRotation(f)); }

  // A child at rest on its parent (no offset, turn or scale of its own)
  // gives its parent's matrix, keeping no copy.
  const Matrix4x4& localToWorldMatrix() const {
    if (dirty_) UpdateWorld();
    return atRest_ ? RestingOn()->world_ : world_;
  }
  // Cached like the world matrix: placing many children under one parent
  // inverts the parent's matrix once.
  const Matrix4x4& worldToLocalMatrix() const;
  Vector3 TransformPoint(Vector3 p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
  Vector3 InverseTransformPoint(Vector3 p) const { return worldToLocalMatrix().MultiplyPoint3x4(p); }
  Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
  Vector3 InverseTransformDirection(Vector3 d) const { return rotation().Inverse() * d; }
  Vector3 TransformVector(Vector3 v) const { return localToWorldMatrix().MultiplyVector(v); }

  void Translate(Vector3 d, bool worldSpace = false);
  void Rotate(Vector3 euler, bool worldSpace = false);
  void LookAt(Vector3 worldPoint, Vector3 up = Vector3::up());
  void LookAt(const Transform* target) { if (target) LookAt(target->position()); }

  bool isRect() const { return isRect_; }
  // Bumped whenever this node's own local pose or layout changes.
  uint32_t changeCount() const { return changeCount_; }

  // Change watching, for a system that mirrors world poses (physics). A
  // transform with a non-zero watch tag calls the hook with that tag each time
  // its world pose goes from read to changed (its own change or an
  // ancestor's); reading the matrix again (localToWorldMatrix, lossyScale and
  // what uses them) re-arms it. One hook serves the process.
  using WatchHook = void (*)(Transform* t, uint32_t tag);
  static void SetWatchHook(WatchHook hook) { watchHook_ = hook; }
  uint32_t watchTag() const { return watchTag_; }
  void SetWatchTag(uint32_t tag) { watchTag_ = tag; }

 protected:
  explicit Transform(bool rect) : identityPose_(!rect), boundedTurnScale_(!rect), isRect_(rect) {}
  void MarkDirty();
  virtual Vector3 ComputeLocalPosition() const { return localPosition_; }
  virtual void StoreLocalPosition(Vector3 p) { localPosition_ = p; }

 private:
  friend class GameObject;
  friend class Engine;
  void RemoveChild(Transform* child);
  void UpdateWorld() const;
  // The matrix's translation is the sum of its first three columns times
  // zero and the position: that is the position itself whenever the columns
  // are finite (boundedTurnScale_) and no coordinate is minus zero (which
  // the signed zeros of the products could turn into plus zero).
  static bool PlainPoint(Vector3 p) { return PlainCoordinate(p.x) && PlainCoordinate(p.y) && PlainCoordinate(p.z); }
  static bool PlainCoordinate(float v) { return std::isfinite(v) && !(v == 0.f && std::signbit(v)); }
  // Otherwise the matrix decides.
  Vector3 StalePosition() const;
  // The nearest ancestor not at rest: its matrix and lossy scale are this
  // one's. Only once this one is clean.
  const Transform* RestingOn() const;
  void PoseChanged();
  void TurnOrScaleChanged();
  // The parent goes without the child being told (its subtree is being
  // destroyed): a child at rest keeps the pose it had.
  void DropParentForDestroy();

  // The fields a frame reads of every transform come first: the counts,
  // the flags, the parent and the children's list fill the cache line after
  // the component's own (all a child at rest on a moving parent is read or
  // written through, its children's list included), then the local pose,
  // then the world matrix; the inverse last.
  uint32_t changeCount_ = 0;
  uint32_t watchTag_ = 0;
  mutable bool dirty_ = true;
  mutable bool inverseDirty_ = true;
  // Set with the world matrix: under a parent with no offset, turn or scale
  // of its own, so its matrix and lossy scale are the parent's (no copy).
  mutable bool atRest_ = false;
  // Local position zero, no turn, scale one, and not a rect transform; kept
  // by every write of the local pose.
  bool identityPose_ = true;
  // Not a rect transform, and the turn and scale keep every column of the
  // matrix finite; kept by every write of the turn or scale.
  bool boundedTurnScale_ = true;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;

 protected:
  Vector3 localPosition_;

 private:
  Quaternion localRotation_;
  Vector3 localScale_ = Vector3::one();
  mutable Vector3 lossyScale_ = Vector3::one();
  bool isRect_ = false;
  mutable Matrix4x4 world_;
  mutable Matrix4x4 worldInverse_;
  static inline WatchHook watchHook_ = nullptr;
};

// A transform laid out inside its parent's rectangle: anchors (fractions of
// the parent rectangle), pivot (fraction of its own), anchored position
// (pivot relative to the anchor reference point) and size delta.
class RectTransform : public Transform {
  SK_COMPONENT(RectTransform, Transform)

 public:
  RectTransform() : Transform(true) {}

  Vector2 anchorMin() const { return anchorMin_; }
  Vector2 anchorMax() const { return anchorMax_; }
  Vector2 pivot() const { return pivot_; }
  Vector2 anchoredPosition() const { return anchoredPosition_; }
  Vector2 sizeDelta() const { return sizeDelta_; }
  void SetAnchorMin(Vector2 v) { anchorMin_ = v; LayoutChanged(); }
  void SetAnchorMax(Vector2 v) { anchorMax_ = v; LayoutChanged(); }
  void SetAnchors(Vector2 mn, Vector2 mx) { anchorMin_ = mn; anchorMax_ = mx; LayoutChanged(); }
  void SetPivot(Vector2 v) { pivot_ = v; LayoutChanged(); }
  void SetAnchoredPosition(Vector2 v) { anchoredPosition_ = v; LayoutChanged(); }
  void SetSizeDelta(Vector2 v) { sizeDelta_ = v; LayoutChanged(); }
  Vector3 anchoredPosition3D() const { return {anchoredPosition_.x, anchoredPosition_.y, localPosition_.z}; }
  void SetAnchoredPosition3D(Vector3 v) { localPosition_.z = v.z; SetAnchoredPosition({v.x, v.y}); }

  // Offsets of the lower-left and upper-right corners from their anchors.
  Vector2 offsetMin() const;
  Vector2 offsetMax() const;
  void SetOffsetMin(Vector2 v);
  void SetOffsetMax(Vector2 v);

  // The rectangle in local space (pivot at the origin).
  Rect rect() const;
  // World corners: bottom-left, top-left, top-right, bottom-right.
  void GetWorldCorners(Vector3 out[4]) const;
  void GetLocalCorners(Vector3 out[4]) const;
  enum class Axis { Horizontal, Vertical };
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // Size of the rectangle a root rect transform (no rect parent) has.
  void SetRootSize(Vector2 size) { rootSize_ = size; LayoutChanged(); }
  // SetLocalPosition under a rect parent whose rectangle the caller already
  // has (parent->rect()): a pass placing many children of one parent works
  // it out once instead of once a child.
  void SetLocalPositionWithin(const Rect& parentRect, Vector3 p);

 protected:
  Vector3 ComputeLocalPosition() const override;
  void StoreLocalPosition(Vector3 p) override;

 private:
  Rect ParentRect() const;
  void LayoutChanged();
  Vector2 AnchorReference(const Rect& parentRect) const;

  Vector2 anchorMin_{0.5f, 0.5f};
  Vector2 anchorMax_{0.5f, 0.5f};
  Vector2 pivot_{0.5f, 0.5f};
  Vector2 anchoredPosition_;
  Vector2 sizeDelta_{100.f, 100.f};
  Vector2 rootSize_{0.f, 0.f};
};

}  // namespace engine
