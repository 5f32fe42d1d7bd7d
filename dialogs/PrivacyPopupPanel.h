#pragma once
#include <string>

#include "dialogs/PopupPanel.h"
#include "frame/CustomButton.h"
#include "frame/VoskUtils.h"

// Six buttons, each opening one of the publisher's web pages in the browser,
// and "close". A tap opens the page and leaves the panel open.
//
// The addresses ship with the game in the JSON resource kPagesPath, an
// object from the button's node name to its address:
//   {"privacy": "https://...", "user": "https://...", ...}
// A missing or malformed resource, or a page without a text address, opens
// nothing and is logged; the browser itself refuses anything but http and
// https.
class PrivacyPopupPanel : public PopupPanel {
  SK_COMPONENT(PrivacyPopupPanel, PopupPanel)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/PrivacyPopupPanel";
  static constexpr const char* kPagesPath = "Settings/PrivacyPages";

  static void Create(engine::Transform* parent);

  // The address of the page behind a button ("privacy", "user", ...), or ""
  // (and a log line) when the shipped settings give none.
  static std::string PageUrl(const std::string& page);

  void OnClickPrivacy() { OpenPage("privacy"); }
  void OnClickUser() { OpenPage("user"); }
  void OnClickAuthentication() { OpenPage("authentication"); }
  void OnClickSystemPermission() { OpenPage("systemPermission"); }
  void OnClickPersonCollectList() { OpenPage("personCollectList"); }
  void OnClickSdkList() { OpenPage("sdkList"); }

  CC_NODE(privacy)
  CC_COMPONENT(privacy, CustomButton)
  CC_NODE(user)
  CC_COMPONENT(user, CustomButton)
  CC_NODE(authentication)
  CC_COMPONENT(authentication, CustomButton)
  CC_NODE(systemPermission)
  CC_COMPONENT(systemPermission, CustomButton)
  CC_NODE(personCollectList)
  CC_COMPONENT(personCollectList, CustomButton)
  CC_NODE(sdkList)
  CC_COMPONENT(sdkList, CustomButton)
  CC_NODE(close)
  CC_COMPONENT(close, CustomButton)

 protected:
  void Awake() override;

 private:
  static void OpenPage(const std::string& page);
};
