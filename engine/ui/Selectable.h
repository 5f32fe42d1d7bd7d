#pragma once
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/CanvasGroup.h"

namespace engine {

class RectTransform;

struct ColorBlock {
  Color normalColor{1.f, 1.f, 1.f, 1.f};
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1.f};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1.f};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  float fadeDuration = 0.1f;  // seconds of unscaled time
};

// Base of the controls: interactable (also through every CanvasGroup
// above), and a colour tint of its target graphic for the normal,
// highlighted (pointer over), pressed and disabled states. Pressing it
// makes it the event system's selected object.
class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler {
  SK_COMPONENT(Selectable, Component)

 public:
  enum class Transition { None, ColorTint };

  bool interactable() const { return interactable_; }
  void SetInteractable(bool i) { interactable_ = i; }
  // Interactable, and so are all the canvas groups above.
  bool IsInteractable() const;

  Transition transition = Transition::ColorTint;
  ColorBlock colors;
  Ref<Graphic> targetGraphic;

  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnPointerEnter(PointerEventData& e) override;
  void OnPointerExit(PointerEventData& e) override;
  void Update() override;

  bool isPointerInside() const { return inside_; }
  bool isPointerDown() const { return down_; }

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  Color TargetTint() const;
  void ApplyTint(bool instant);

 private:
  bool interactable_ = true;
  bool inside_ = false;
  bool down_ = false;
  Color shown_ = Color::white();
};

// Raises onClick when a press that began on it is released on it (and no
// drag began in between).
class Button : public Selectable, public IPointerClickHandler {
  SK_COMPONENT(Button, Selectable)

 public:
  Event<> onClick;
  void OnPointerClick(PointerEventData& e) override;
};

// A switch: a click flips isOn; `graphic` (the check mark) shows while on.
class Toggle : public Selectable, public IPointerClickHandler {
  SK_COMPONENT(Toggle, Selectable)

 public:
  Ref<Graphic> graphic;
  Event<bool> onValueChanged;

  bool isOn() const { return isOn_; }
  // Raises onValueChanged when the value changes.
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);
  void OnPointerClick(PointerEventData& e) override;

 protected:
  void OnEnable() override;

 private:
  void ShowGraphic();
  bool isOn_ = true;
};

// A value in [minValue, maxValue] set by dragging along its track or by
// code; onValueChanged is raised for every change, by either. The fill
// rectangle stretches to the value and the handle sits at it.
class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
  SK_COMPONENT(Slider, Selectable)

 public:
  enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;
  Direction direction = Direction::LeftToRight;
  Event<float> onValueChanged;

  float minValue() const { return min_; }
  float maxValue() const { return max_; }
  // Changing the range keeps the value inside it (raising the event when
  // that moves the value).
  void SetMinValue(float v);
  void SetMaxValue(float v);
  bool wholeNumbers() const { return whole_; }
  void SetWholeNumbers(bool w);
  float value() const { return value_; }
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  float normalizedValue() const;
  void SetNormalizedValue(float n);

  void OnPointerDown(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnInitializePotentialDrag(PointerEventData& e) override;

 protected:
  void OnEnable() override;

 private:
  float Clamp(float v) const;
  void Set(float v, bool notify);
  void UpdateVisuals();
  void UpdateDrag(const PointerEventData& e);
  float min_ = 0.f, max_ = 1.f, value_ = 0.f;
  bool whole_ = false;
};

}  // namespace engine
