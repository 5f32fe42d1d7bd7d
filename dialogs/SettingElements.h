#pragma once
#include "engine/core/Component.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/CustomButton.h"
#include "frame/VoskUtils.h"

// The settings panel's switch block: sound effects, music and vibration,
// each a switch sprite with an on/off text, and the publisher's privacy row
// that opens the privacy pages panel. The switches are the sound facade's
// stored mute switches and the application object's stored haptics switch;
// the block keeps no state of its own and always shows what is stored.
class SettingElements : public engine::Component {
  SK_COMPONENT(SettingElements, engine::Component)

 public:
  using Image = engine::Image;
  using Text = engine::Text;

  static constexpr const char* kSpriteOn = "setting_on";
  static constexpr const char* kSpriteOff = "setting_off";
  static constexpr const char* kTextOn = "@5009";
  static constexpr const char* kTextOff = "@5010";

  // Redraws the three switches from the stored states.
  void Refresh();
  void OnClickVoice();
  void OnClickMusic();
  void OnClickTaptic();
  void OnClickFenwynPrivacy();

  CC_NODE(VoiceToggle)
  CC_COMPONENT(VoiceToggle, Image)
  CC_COMPONENT(VoiceToggle, CustomButton)
  CC_NODE(VoiceText)
  CC_COMPONENT(VoiceText, Text)
  CC_NODE(MusicToggle)
  CC_COMPONENT(MusicToggle, Image)
  CC_COMPONENT(MusicToggle, CustomButton)
  CC_NODE(MusicText)
  CC_COMPONENT(MusicText, Text)
  CC_NODE(TapticToggle)
  CC_COMPONENT(TapticToggle, Image)
  CC_COMPONENT(TapticToggle, CustomButton)
  CC_NODE(TapticText)
  CC_COMPONENT(TapticText, Text)
  CC_NODE(fenwynPrivacy)
  CC_NODE(fenwynPrivacyToggle)
  CC_COMPONENT(fenwynPrivacyToggle, CustomButton)

 protected:
  void Awake() override;
};
