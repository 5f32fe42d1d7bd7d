/*
 * Wires the panel's buttons and turns a tap into a browser call. Each page handler passes its
 * button's name to OpenPage, which looks the address up afresh through PageUrl, so nothing is
 * remembered between taps.
 */
#include "dialogs/PrivacyPopupPanel.h"

#include "engine/core/Log.h"
#include "engine/platform/Browser.h"

void PrivacyPopupPanel::Create(engine::Transform* parent) { CreatePanel<PrivacyPopupPanel>(kTemplatePath, parent); }

void PrivacyPopupPanel::Awake() {
  PopupPanel::Awake();
  // A button that is not found is left unwired and the rest still work.
  if (CustomButton* b = ccclose_CustomButton()) b->onClick.Add(this, [this] { Close(); });
  if (CustomButton* b = ccprivacy_CustomButton()) b->onClick.Add(this, [this] { OnClickPrivacy(); });
  if (CustomButton* b = ccuser_CustomButton()) b->onClick.Add(this, [this] { OnClickUser(); });
  if (CustomButton* b = ccauthentication_CustomButton()) b->onClick.Add(this, [this] { OnClickAuthentication(); });
  if (CustomButton* b = ccsystemPermission_CustomButton()) b->onClick.Add(this, [this] { OnClickSystemPermission(); });
  if (CustomButton* b = ccpersonCollectList_CustomButton())
    b->onClick.Add(this, [this] { OnClickPersonCollectList(); });
  if (CustomButton* b = ccsdkList_CustomButton()) b->onClick.Add(this, [this] { OnClickSdkList(); });
}

void PrivacyPopupPanel::OpenPage(const std::string& page) {
  const std::string url = PageUrl(page);
  // PageUrl has already logged the reason when it returns an empty address.
  if (!url.empty()) engine::Browser::OpenUrl(url);
}
