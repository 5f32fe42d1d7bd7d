#pragma once
#include "engine/core/Component.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Selectable.h"
#include "frame/CachedNodes.h"
#include "frame/CustomButton.h"

// The testers' overlay of a run: three sliders that set the follow camera's
// view (angle, rise, distance) while the run stands still, and a switch that
// hides them and lets the run go on. A plain component under the root
// canvas (no popup stack); it lives until the battle scene is left.
class CameraViewAdjustTest : public engine::Component {
  SK_COMPONENT(CameraViewAdjustTest, engine::Component)

 public:
  using Slider = engine::Slider;
  using CanvasGroup = engine::CanvasGroup;

  static constexpr const char* kTemplatePath = "UI/Prefabs/CameraViewAdjustTest";

  // Under the root canvas; nothing (and a log line) without one or without
  // the template.
  static void Show();

  void OnClickSwitch();
  void OnDistanceValueChanged(float value);
  void OnRiseValueChanged(float value);
  void OnAngleValueChanged(float value);

  bool isShow() const { return mIsShow; }

  CC_NODE(node)
  CC_NODE(angle)
  CC_COMPONENT(angle, Slider)
  CC_NODE(rise)
  CC_COMPONENT(rise, Slider)
  CC_NODE(distance)
  CC_COMPONENT(distance, Slider)
  CC_NODE(switch)
  CC_COMPONENT(switch, CustomButton)
  CC_COMPONENT(switch, CanvasGroup)

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  bool mIsShow = true;
  engine::TimeStop mTimeStop;
};
