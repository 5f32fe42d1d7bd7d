/*
 * Draws the sound, music and vibration switches from their stored settings and flips those
 * settings on a tap. Each switch handler writes the opposite of the stored value and then calls
 * Refresh, which reads everything back, so the display follows the store and not the tap. The
 * privacy row is separate: its visibility is decided once in Awake.
 */
#include "dialogs/SettingElements.h"

#include "data/GameManager.h"
#include "data/Tables.h"
#include "dialogs/PrivacyPopupPanel.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Canvas.h"
#include "frame/GameApplication.h"
#include "frame/SampleSound2D.h"
#include "frame/UGUIAtlas.h"

namespace {
// Sprite and text are updated independently, so a switch lacking one of them still shows the
// other.
void Show(engine::Image* image, engine::Text* text, bool on) {
  if (image) image->SetSprite(UGUIAtlas::GetSprite(on ? SettingElements::kSpriteOn : SettingElements::kSpriteOff));
  if (text) text->SetText(GameManager::GetText(on ? SettingElements::kTextOn : SettingElements::kTextOff));
}
}  // namespace

void SettingElements::Awake() {
  if (CustomButton* b = ccVoiceToggle_CustomButton()) b->onClick.Add(this, [this] { OnClickVoice(); });
  if (CustomButton* b = ccMusicToggle_CustomButton()) b->onClick.Add(this, [this] { OnClickMusic(); });
  if (CustomButton* b = ccTapticToggle_CustomButton()) b->onClick.Add(this, [this] { OnClickTaptic(); });
  if (CustomButton* b = ccfenwynPrivacyToggle_CustomButton()) b->onClick.Add(this, [this] { OnClickFenwynPrivacy(); });
  const DifferenceTemplate* row = GameManager::difference();
  // Without a channel row the privacy row is hidden.
  if (engine::GameObject* go = ccfenwynPrivacy()) go->SetActive(row && row->showFenwynPrivacy);
  Refresh();
}

void SettingElements::Refresh() {
  // Sound and music are stored as mutes, so they are negated here: a stored mute of true shows
  // "off". Vibration is stored as opened and is passed on unchanged.
  Show(ccVoiceToggle_Image(), ccVoiceText_Text(), !SampleSound2D::IsSoundEffectMute());
  Show(ccMusicToggle_Image(), ccMusicText_Text(), !SampleSound2D::IsBackgroundMute());
  Show(ccTapticToggle_Image(), ccTapticText_Text(), GameApplication::Instance()->IsTapticImpactOpened());
}

void SettingElements::OnClickVoice() {
  SampleSound2D::SetIsSoundEffectMute(!SampleSound2D::IsSoundEffectMute());
  Refresh();
}

void SettingElements::OnClickMusic() {
  SampleSound2D::SetIsBackgroundMute(!SampleSound2D::IsBackgroundMute());
  Refresh();
}

void SettingElements::OnClickTaptic() {
  GameApplication* app = GameApplication::Instance();
  app->SetIsTapticImpactOpened(!app->IsTapticImpactOpened());
  Refresh();
}

void SettingElements::OnClickFenwynPrivacy() {
  engine::Canvas* root = VoskUtils::RootCanvas();
  if (!root) {
    engine::Log::Warning("no root canvas \"Canvas\"; the privacy pages panel is not opened");
    return;
  }
  PrivacyPopupPanel::Create(root->transform());
}
