#pragma once
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Transform.h"
#include "engine/ui/PointerEventData.h"

namespace engine {

// A scroll view: drags move its content inside the viewport along the
// allowed axes; when released the content glides on (inertia) and springs
// back inside the edges (elasticity). Drags that start on its cells reach it
// when the cells take no drags themselves, and code may drive it by calling
// the drag handlers. Motion uses unscaled time.
class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
  SK_COMPONENT(ScrollRect, Component)

 public:
  enum class MovementType { Unrestricted, Elastic, Clamped };

  Ref<RectTransform> content;
  Ref<RectTransform> viewport;  // the own rectangle when empty
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  float elasticity = 0.1f;         // seconds to spring back
  bool inertia = true;
  float decelerationRate = 0.135f;  // velocity kept after one second
  Event<Vector2> onValueChanged;    // the normalised position

  Vector2 velocity() const { return velocity_; }
  void SetVelocity(Vector2 v) { velocity_ = v; }
  void StopMovement() { velocity_ = {}; }
  bool dragging() const { return dragging_; }

  // 0 at the left/bottom end, 1 at the right/top end.
  Vector2 normalizedPosition();
  void SetNormalizedPosition(Vector2 p);
  float horizontalNormalizedPosition() { return normalizedPosition().x; }
  float verticalNormalizedPosition() { return normalizedPosition().y; }
  void SetHorizontalNormalizedPosition(float v) { SetNormalizedPosition({v, normalizedPosition().y}); }
  void SetVerticalNormalizedPosition(float v) { SetNormalizedPosition({normalizedPosition().x, v}); }

  // Beginning a drag stops any glide and takes the content's position as
  // the drag's start.
  void OnInitializePotentialDrag(PointerEventData& e) override;
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  void LateUpdate() override;

 protected:
  void OnDisable() override;

 private:
  RectTransform* View() const;
  Rect ViewBounds() const;
  Rect ContentBounds() const;  // in the viewport's space
  Vector2 Offset(Vector2 delta) const;
  void SetContentPosition(Vector2 p);

  Vector2 velocity_;
  Vector2 startCursor_;
  Vector2 startContent_;
  Vector2 prevPosition_;
  bool dragging_ = false;
};

}  // namespace engine
