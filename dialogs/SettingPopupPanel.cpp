/*
 * Fills the settings dialog, shows the rows the channel row permits and sizes the frame to fit
 * them. Awake wires the buttons and ends with OnRefreshUI, which sets the visibility first and
 * counts the visible rows afterwards. Taps on the version label go through OnClickVersion, which
 * may schedule OnShowCheating by name; that call opens the debug panel and closes this one.
 */
#include "dialogs/SettingPopupPanel.h"

#include "data/GameManager.h"
#include "data/Tables.h"
#include "dialogs/CheatingBox.h"
#include "dialogs/SettingElements.h"
#include "dialogs/SmallPanels.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/platform/Browser.h"
#include "base/ABTestManager.h"
#include "frame/GameApplication.h"

SettingPopupPanel* SettingPopupPanel::Create(engine::Transform* parent) {
  return CreatePanel<SettingPopupPanel>(kTemplatePath, parent);
}

void SettingPopupPanel::Awake() {
  PopupPanel::Awake();
  if (engine::Text* label = ccversion_Text()) label->SetText(GameManager::GetText("@5002", {ABTestManager::abtValue()}));
  if (engine::GameObject* host = ccSettingElements()) host->AddComponent<SettingElements>();
  if (CustomButton* b = ccclose_CustomButton()) b->onClick.Add(this, [this] { Close(); });
  if (CustomButton* b = ccversion_CustomButton()) {
    // Read once: a configuration that arrives later counts from the next panel.
    b->SetEnabled(GameApplication::Instance()->GetRemoteBool("cheating", false));
    b->onClick.Add(this, [this] { OnClickVersion(); });
  }
  if (CustomButton* b = cchealthMsg_CustomButton()) b->onClick.Add(this, [this] { OnClickHealthMsg(); });
  if (CustomButton* b = ccprivacy_CustomButton()) b->onClick.Add(this, [this] { OnClickPrivacy(); });
  if (CustomButton* b = ccuser_CustomButton()) b->onClick.Add(this, [this] { OnClickUser(); });
  OnRefreshUI();
}

void SettingPopupPanel::OnRefreshUI() {
  const DifferenceTemplate* row = GameManager::difference();
  const bool showPrivacy = row && row->showPrivacyProtocol;
  const bool showUser = row && row->showUserProtocol;
  const bool showHealth = row && row->showHealthMsg;
  // The shared agreement node stays visible while at least one of its two links is shown.
  if (engine::GameObject* go = ccagreement()) go->SetActive(showPrivacy || showUser);
  if (engine::GameObject* go = ccprivacy()) go->SetActive(showPrivacy);
  if (engine::GameObject* go = ccuser()) go->SetActive(showUser);
  if (engine::GameObject* go = cchealthMsgNode()) go->SetActive(showHealth);

  // This count has to follow the SetActive calls above, or the frame would be sized for the
  // earlier set of rows. It reads each child's own flag, so a hidden parent does not change the
  // result.
  int rows = 0;
  if (engine::Transform* grids = ccgridsTransform())
    for (engine::Transform* child : grids->children()) rows += child->gameObject()->activeSelf() ? 1 : 0;
  engine::GameObject* frame = ccframe();
  engine::RectTransform* rect = frame ? frame->rectTransform() : nullptr;
  if (!rect) return;
  const engine::Vector2 size = rect->sizeDelta();
  // The width is kept. Three active rows give 550 + 3 * 100 = 850.
  rect->SetSizeDelta({size.x, kFrameBaseHeight + kFrameRowHeight * static_cast<float>(rows)});
}

void SettingPopupPanel::OnClickVersion() {
  // Every tap cancels the pending call. The eighth schedules it, while a ninth within the delay
  // cancels it and moves the count past the exact match, so further taps on this panel do not
  // schedule it again.
  CancelInvoke("OnShowCheating");
  ++mClickVersionTimes;
  if (mClickVersionTimes == kCheatingTapCount) Invoke("OnShowCheating", kCheatingDelay);
}

// The addresses are the channel row's; the browser opens only http and https ones.
void SettingPopupPanel::OnClickPrivacy() {
  if (const DifferenceTemplate* row = GameManager::difference()) engine::Browser::OpenUrl(row->privacyUrl);
}

void SettingPopupPanel::OnClickUser() {
  if (const DifferenceTemplate* row = GameManager::difference()) engine::Browser::OpenUrl(row->userUrl);
}

// The notice becomes a sibling, not a child: it joins the popup stack and deactivates this panel,
// which would hide a child as well.
void SettingPopupPanel::OnClickHealthMsg() { HealthMessageBox::Create(transform()->parent()); }

void SettingPopupPanel::OnShowCheating() {
  CheatingBox::Create();
  Close();
}
