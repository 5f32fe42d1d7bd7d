#pragma once
#include "dialogs/PopupPanel.h"
#include "engine/ui/Text.h"
#include "frame/CustomButton.h"
#include "frame/VoskUtils.h"

// The home scene's settings dialog: the switch block ("SettingElements"),
// the version label with the install's A/B value, the privacy-policy and
// user-agreement links and the health notice as far as the channel row
// allows them, and the testers' lock on the version label: while the remote
// flag "cheating" is on, exactly kCheatingTapCount taps followed by 2 s
// without another tap open the debug panel and close this one.
class SettingPopupPanel : public PopupPanel {
  SK_COMPONENT(SettingPopupPanel, PopupPanel)

 public:
  using Text = engine::Text;

  static constexpr const char* kTemplatePath = "UI/Prefabs/SettingPopupPanel";
  // Taps on the version label that open the lock.
  static constexpr int kCheatingTapCount = 8;
  // Seconds of game time without a further tap before the debug panel opens.
  static constexpr float kCheatingDelay = 2.f;
  // The frame's height without rows, and the height each active direct
  // child of "grids" adds.
  static constexpr float kFrameBaseHeight = 550.f;
  static constexpr float kFrameRowHeight = 100.f;

  // Null (and a log line) when the template is missing.
  static SettingPopupPanel* Create(engine::Transform* parent);

  // Taps on the version label since this panel opened.
  int mClickVersionTimes = 0;

  // Rows shown by the channel row, and the frame sized to them.
  void OnRefreshUI();
  void OnClickVersion();
  void OnClickPrivacy();
  void OnClickUser();
  void OnClickHealthMsg();
  // Reached only through the delayed call that OnClickVersion schedules.
  void OnShowCheating();

  static void RegisterMethods(engine::MethodBuilder<SettingPopupPanel>& b) {
    b.Add("OnShowCheating", &SettingPopupPanel::OnShowCheating);
  }

  CC_NODE(version)
  CC_COMPONENT(version, Text)
  CC_COMPONENT(version, CustomButton)
  CC_NODE(SettingElements)
  CC_NODE(close)
  CC_COMPONENT(close, CustomButton)
  CC_NODE(agreement)
  CC_NODE(privacy)
  CC_COMPONENT(privacy, CustomButton)
  CC_NODE(user)
  CC_COMPONENT(user, CustomButton)
  CC_NODE(healthMsgNode)
  CC_NODE(healthMsg)
  CC_COMPONENT(healthMsg, CustomButton)
  CC_NODE(grids)
  CC_NODE(frame)

 protected:
  void Awake() override;
};
