// The JSON this folder reads. No type of it is named by templates (every
// panel is added by code), so there is nothing to register; the privacy
// pages' addresses are read here, so that the behaviour files need no JSON.
#include <optional>
#include <string>

#include "dialogs/PrivacyPopupPanel.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/res/Resources.h"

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
