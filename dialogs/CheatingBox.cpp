/*
 * Wires the debug panel's buttons to handlers that act directly on the game services: coins,
 * advert removal, levels, the archive and the pasteboard. Awake binds the buttons it finds and
 * draws the labels, and the two handlers that flip a switch call Refresh afterwards. The switch
 * states live outside the instance, one in GameManager and one in a static flag, so closing the
 * panel loses neither.
 */
#include "dialogs/CheatingBox.h"

#include "data/Archive.h"
#include "data/GameManager.h"
#include "data/GameManagerTexts.h"
#include "data/LevelManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Canvas.h"
#include "frame/GameApplication.h"
#include "frame/InstantiateWith.h"

void CheatingBox::Create() {
  engine::Canvas* root = VoskUtils::RootCanvas();
  // The parent transform is taken from root below, so a missing canvas has to end the call here.
  if (!root) {
    engine::Log::Warning("no root canvas \"Canvas\"; the debug panel is not opened");
    return;
  }
  InstantiateWith<CheatingBox>(kTemplatePath, root->transform(), "panel", "; the panel is not opened");
}

void CheatingBox::Awake() {
  if (CustomButton* b = ccclose_CustomButton()) b->onClick.Add(this, [this] { OnClickClose(); });
  // Takes the handler as a member function pointer, so one lambda serves the plain buttons; a
  // button that was not found is null and is skipped.
  const auto bind = [this](Button* b, void (CheatingBox::*handler)()) {
    if (b) b->onClick.Add(this, [this, handler] { (this->*handler)(); });
  };
  bind(ccaddcoin100_Button(), &CheatingBox::OnClickAddCoin100);
  bind(ccaddcoin10000_Button(), &CheatingBox::OnClickAddCoin10000);
  bind(ccshowaddebugger_Button(), &CheatingBox::OnClickShowAdDebugger);
  bind(cccopydeviceinfo_Button(), &CheatingBox::OnClickCopyDeviceInfo);
  bind(ccunlockLevel_Button(), &CheatingBox::OnClickUnlockLevel);
  bind(cccopyudid_Button(), &CheatingBox::OnClickCopyUDID);
  bind(ccremoveAd_Button(), &CheatingBox::OnClickRemoveAD);
  bind(ccclearArchive_Button(), &CheatingBox::OnClickClearArchive);
  bind(cccameraviewAdjust_Button(), &CheatingBox::OnClickCameraViewAdjust);
  Refresh();
}

// Reads both switches afresh, so it must run after a change, not before. The state word replaces
// {0}: with adverts removed the first label reads "去广告:已开".
void CheatingBox::Refresh() {
  if (Text* t = ccremoveAdText_Text())
    t->SetText(GameManagerTexts::FormatText("去广告:{0}", {TextArg(GameManager::adRemoved() ? "已开" : "未开")}, "removeAdText"));
  if (Text* t = cccameraviewAdjusttext_Text())
    t->SetText(GameManagerTexts::FormatText("镜头调整:{0}", {TextArg(enableCameraViewAdjust ? "开" : "关")},
                                       "cameraviewAdjusttext"));
}

void CheatingBox::OnClickAddCoin100() { GameManager::AddCoin(100, "cheating"); }

void CheatingBox::OnClickAddCoin10000() { GameManager::AddCoin(10000, "cheating"); }

void CheatingBox::OnClickUnlockLevel() {
  if (LevelManager* levels = LevelManager::instance()) levels->UnlockAll();
}

// A toggle: a second press puts the flag back to where it was.
void CheatingBox::OnClickRemoveAD() {
  GameManager::SetAdRemoved(!GameManager::adRemoved());
  Refresh();
}

void CheatingBox::OnClickShowAdDebugger() { GameApplication::Instance()->ShowAdDebugger(); }

void CheatingBox::OnClickCopyDeviceInfo() {
  GameApplication* app = GameApplication::Instance();
  app->WriteText2Pasteboard(app->deviceInfo());
}

void CheatingBox::OnClickCopyUDID() {
  GameApplication* app = GameApplication::Instance();
  app->WriteText2Pasteboard(app->udid());
}

// The flag is static, so the choice outlasts this panel and shows again when a new one is opened.
void CheatingBox::OnClickCameraViewAdjust() {
  enableCameraViewAdjust = !enableCameraViewAdjust;
  Refresh();
}

void CheatingBox::OnClickClearArchive() { Archive::DeleteAll(); }

void CheatingBox::OnClickClose() { engine::Destroy(gameObject()); }
