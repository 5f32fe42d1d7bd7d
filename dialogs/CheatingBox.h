#pragma once
#include "engine/core/Component.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frame/CustomButton.h"
#include "frame/VoskUtils.h"

// The testers' panel, opened only through the lock on the settings panel's
// version label. A plain component under the root canvas: no opening
// animation, no place in the popup stack. Its nine action buttons are plain
// engine buttons (no press feedback, sound or haptics); its two switch
// labels are fixed texts written here, not string-table keys.
class CheatingBox : public engine::Component {
  SK_COMPONENT(CheatingBox, engine::Component)

 public:
  using Button = engine::Button;
  using Text = engine::Text;

  static constexpr const char* kTemplatePath = "UI/Prefabs/CheatingBox";

  // Held in memory only, off at every start: while on, every run opens the
  // camera adjustment panel at its start.
  static inline bool enableCameraViewAdjust = false;

  // Under the root canvas; nothing (and a log line) without one or without
  // the template.
  static void Create();

  // Redraws the two switch labels.
  void Refresh();

  void OnClickAddCoin100();
  void OnClickAddCoin10000();
  void OnClickUnlockLevel();
  void OnClickRemoveAD();
  void OnClickShowAdDebugger();
  void OnClickCopyDeviceInfo();
  void OnClickCopyUDID();
  void OnClickCameraViewAdjust();
  void OnClickClearArchive();
  void OnClickClose();

  CC_NODE(close)
  CC_COMPONENT(close, CustomButton)
  CC_NODE(addcoin100)
  CC_COMPONENT(addcoin100, Button)
  CC_NODE(addcoin10000)
  CC_COMPONENT(addcoin10000, Button)
  CC_NODE(showaddebugger)
  CC_COMPONENT(showaddebugger, Button)
  CC_NODE(copydeviceinfo)
  CC_COMPONENT(copydeviceinfo, Button)
  CC_NODE(unlockLevel)
  CC_COMPONENT(unlockLevel, Button)
  CC_NODE(copyudid)
  CC_COMPONENT(copyudid, Button)
  CC_NODE(removeAd)
  CC_COMPONENT(removeAd, Button)
  CC_NODE(clearArchive)
  CC_COMPONENT(clearArchive, Button)
  CC_NODE(cameraviewAdjust)
  CC_COMPONENT(cameraviewAdjust, Button)
  CC_NODE(removeAdText)
  CC_COMPONENT(removeAdText, Text)
  CC_NODE(cameraviewAdjusttext)
  CC_COMPONENT(cameraviewAdjusttext, Text)

 protected:
  void Awake() override;
};
