#include "dialogs/PrivacyPopupPanel.h"

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/platform/Browser.h"
#include "engine/res/Resources.h"

void PrivacyPopupPanel::Create(engine::Transform* parent) { CreatePanel<PrivacyPopupPanel>(kTemplatePath, parent); }

void PrivacyPopupPanel::Awake() {
  PopupPanel::Awake();
  if (CustomButton* b = ccclose_CustomButton()) b->onClick.Add(this, [this] { Close(); });
  if (CustomButton* b = ccprivacy_CustomButton()) b->onClick.Add(this, [this] { OnClickPrivacy(); });
  if (CustomButton* b = ccuser_CustomButton()) b->onClick.Add(this, [this] { OnClickUser(); });
  if (CustomButton* b = ccauthentication_CustomButton()) b->onClick.Add(this, [this] { OnClickAuthentication(); });
  if (CustomButton* b = ccsystemPermission_CustomButton()) b->onClick.Add(this, [this] { OnClickSystemPermission(); });
  if (CustomButton* b = ccpersonCollectList_CustomButton())
    b->onClick.Add(this, [this] { OnClickPersonCollectList(); });
  if (CustomButton* b = ccsdkList_CustomButton()) b->onClick.Add(this, [this] { OnClickSdkList(); });
}

std::string PrivacyPopupPanel::PageUrl(const std::string& page) {
  if (!engine::Resources::Exists(kPagesPath, {".json"})) {
    engine::Log::Warning("the privacy pages '", kPagesPath, "' are missing; the page '", page, "' is not opened");
    return {};
  }
  std::optional<engine::Json> pages = engine::Resources::LoadJson(kPagesPath);
  if (!pages || !pages->is_object()) {
    engine::Log::Warning("the privacy pages '", kPagesPath, "' are not a JSON object; the page '", page,
                         "' is not opened");
    return {};
  }
  auto it = pages->find(page);
  if (it == pages->end() || !it->is_string() || it->get<std::string>().empty()) {
    engine::Log::Warning("the privacy pages '", kPagesPath, "' give no address for '", page, "'");
    return {};
  }
  return it->get<std::string>();
}

void PrivacyPopupPanel::OpenPage(const std::string& page) {
  const std::string url = PageUrl(page);
  if (!url.empty()) engine::Browser::OpenUrl(url);
}
