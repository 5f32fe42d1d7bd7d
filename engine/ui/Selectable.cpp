/*
 * Gives buttons, toggles and sliders their shared press, hover and tint behaviour, and adds what
 * is particular to each. Pointer events set the inside and down flags, from which TargetTint picks
 * a colour that Update fades towards each frame. Input handlers ask IsInteractable before acting,
 * so a canvas group higher up can block a control. Toggle and Slider funnel changes through one
 * setter that refreshes the visuals first and raises the event afterwards.
 */
#include "engine/ui/Selectable.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/time/Time.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransformUtility.h"

namespace engine {

// Walks from this object up through its parents, and one enabled group that is not interactable is
// enough to block.
bool Selectable::IsInteractable() const {
  if (!interactable_) return false;
  for (Transform* t = transform(); t; t = t->parent()) {
    bool stop = false;
    for (CanvasGroup* g : t->gameObject()->GetComponents<CanvasGroup>()) {
      if (!g->enabled()) continue;
      if (!g->interactable) return false;
      // Only noted here, so the other groups on the same object are still checked before the walk
      // ends.
      stop = stop || g->ignoreParentGroups;
    }
    if (stop) break;
  }
  return true;
}

void Selectable::Awake() {
  if (!targetGraphic) targetGraphic = Ref<Graphic>(GetComponent<Graphic>());
}

void Selectable::OnEnable() {
  // Forgets hover and press, since the matching exit or release may not arrive while the component
  // is disabled.
  inside_ = down_ = false;
  ApplyTint(true);
}

void Selectable::OnDisable() {
  inside_ = down_ = false;
  // The graphic can stay visible without this component, so the tint is taken off it.
  if (Graphic* g = targetGraphic.get(); g && transition == Transition::ColorTint) g->SetTint(Color::white());
}

// The order sets the priority: disabled wins over pressed, and pressed over highlighted.
Color Selectable::TargetTint() const {
  if (!IsInteractable()) return colors.disabledColor;
  if (down_) return colors.pressedColor;
  if (inside_) return colors.highlightedColor;
  return colors.normalColor;
}

void Selectable::ApplyTint(bool instant) {
  Graphic* g = targetGraphic.get();
  if (!g || transition != Transition::ColorTint) return;
  Color want = TargetTint();
  if (instant || colors.fadeDuration <= 0.f) {
    shown_ = want;
  } else {
    // Covers a share of the remaining distance, so the fade slows as it nears the target. With a
    // duration of 0.1, a frame of 0.02 seconds closes a fifth of the gap.
    float k = Mathf::Clamp01(Time::unscaledDeltaTime() / colors.fadeDuration);
    shown_ = Color::Lerp(shown_, want, k);
  }
  g->SetTint(shown_);
}

void Selectable::Update() { ApplyTint(false); }

void Selectable::OnPointerDown(PointerEventData& e) {
  if (!IsInteractable()) return;
  down_ = true;
  if (e.eventSystem) e.eventSystem->SetSelectedGameObject(gameObject());
  ApplyTint(true);
}

void Selectable::OnPointerUp(PointerEventData&) {
  // Cleared without asking IsInteractable, so a control disabled during a press does not stay
  // down.
  down_ = false;
  ApplyTint(true);
}

void Selectable::OnPointerEnter(PointerEventData&) { inside_ = true; }
void Selectable::OnPointerExit(PointerEventData&) { inside_ = false; }

void Button::OnPointerClick(PointerEventData&) {
  if (!IsInteractable()) return;
  onClick.Raise();
}

void Toggle::OnEnable() {
  Selectable::OnEnable();
  ShowGraphic();
}

void Toggle::SetIsOn(bool on) {
  // Setting the same value raises nothing, which also ends the loop when two listeners keep
  // toggles in step.
  if (on == isOn_) return;
  isOn_ = on;
  ShowGraphic();
  onValueChanged.Raise(isOn_);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
  isOn_ = on;
  ShowGraphic();
}

void Toggle::ShowGraphic() {
  if (Graphic* g = graphic.get()) g->SetEnabled(isOn_);
}

void Toggle::OnPointerClick(PointerEventData&) {
  if (!IsInteractable()) return;
  SetIsOn(!isOn_);
}

float Slider::Clamp(float v) const {
  // Sorted, so a slider whose minimum is above its maximum still clamps properly.
  float lo = std::min(min_, max_), hi = std::max(min_, max_);
  v = Mathf::Clamp(v, lo, hi);
  return whole_ ? std::round(v) : v;
}

void Slider::Set(float v, bool notify) {
  // Not-a-number differs even from itself, so it would pass the equality test below and be stored.
  if (!std::isfinite(v)) return;
  v = Clamp(v);
  if (v == value_) {
    // The value may be the same while a limit has moved: 5 in 0..10 sits at 0.5, but in 0..20 at
    // 0.25.
    UpdateVisuals();
    return;
  }
  value_ = v;
  UpdateVisuals();
  if (notify) onValueChanged.Raise(value_);
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }
void Slider::SetMinValue(float v) {
  if (!std::isfinite(v)) return;
  min_ = v;
  Set(value_, true);
}
void Slider::SetMaxValue(float v) {
  if (!std::isfinite(v)) return;
  max_ = v;
  // Setting the value again pulls it inside the new range, and raises the event if that changes
  // it.
  Set(value_, true);
}
void Slider::SetWholeNumbers(bool w) {
  whole_ = w;
  Set(value_, true);
}

float Slider::normalizedValue() const {
  if (min_ == max_) return 0.f;
  return Mathf::InverseLerp(min_, max_, value_);
}

// Works for a reversed range too: from 10 to 0, n of 0.25 gives 7.5.
void Slider::SetNormalizedValue(float n) { SetValue(min_ + (max_ - min_) * Mathf::Clamp01(n)); }

void Slider::OnEnable() {
  Selectable::OnEnable();
  UpdateVisuals();
}

void Slider::UpdateVisuals() {
  float n = normalizedValue();
  bool horizontal = direction == Direction::LeftToRight || direction == Direction::RightToLeft;
  bool reversed = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
  int axis = horizontal ? 0 : 1;
  if (RectTransform* f = fillRect.get()) {
    Vector2 mn{0.f, 0.f}, mx{1.f, 1.f};
    // The fill grows from the end where the value is lowest. At n 0.3 it spans 0 to 0.3, or 0.7 to
    // 1 when reversed.
    if (reversed) (axis == 0 ? mn.x : mn.y) = 1.f - n;
    else (axis == 0 ? mx.x : mx.y) = n;
    f->SetAnchors(mn, mx);
  }
  if (RectTransform* h = handleRect.get()) {
    Vector2 mn{0.f, 0.f}, mx{1.f, 1.f};
    // Both anchors take this one value along the axis, so the handle keeps its length there and
    // stretches across the other axis.
    float at = reversed ? 1.f - n : n;
    (axis == 0 ? mn.x : mn.y) = at;
    (axis == 0 ? mx.x : mx.y) = at;
    h->SetAnchors(mn, mx);
  }
}

void Slider::UpdateDrag(const PointerEventData& e) {
  // Anchors are fractions of the parent, so the pointer is measured in the parent of the handle,
  // or else of the fill, to match what UpdateVisuals sets.
  RectTransform* area = nullptr;
  if (RectTransform* h = handleRect.get(); h && h->parent() && h->parent()->isRect())
    area = static_cast<RectTransform*>(h->parent());
  else if (RectTransform* f = fillRect.get(); f && f->parent() && f->parent()->isRect())
    area = static_cast<RectTransform*>(f->parent());
  if (!area) area = gameObject()->rectTransform();
  Vector2 local;
  if (!area || !RectTransformUtility::ScreenPointToLocalPointInRectangle(area, e.position, local)) return;
  Rect r = area->rect();
  bool horizontal = direction == Direction::LeftToRight || direction == Direction::RightToLeft;
  // Local points count from the pivot, so the rectangle's start is subtracted. With x -50 and
  // width 100, a local x of 25 gives 0.75.
  float n = horizontal ? (r.width > 0.f ? (local.x - r.x) / r.width : 0.f) : (r.height > 0.f ? (local.y - r.y) / r.height : 0.f);
  n = Mathf::Clamp01(n);
  // Mirrors the flip in UpdateVisuals, which keeps the handle under the pointer.
  if (direction == Direction::RightToLeft || direction == Direction::TopToBottom) n = 1.f - n;
  SetNormalizedValue(n);
}

void Slider::OnPointerDown(PointerEventData& e) {
  Selectable::OnPointerDown(e);
  // A press moves the value straight to the pointer, before a drag begins.
  if (IsInteractable()) UpdateDrag(e);
}

void Slider::OnDrag(PointerEventData& e) {
  if (IsInteractable()) UpdateDrag(e);
}

// Asks for drags without the starting threshold, so small movements count too.
void Slider::OnInitializePotentialDrag(PointerEventData& e) { e.useDragThreshold = false; }

}  // namespace engine
