// Hands the game services the dialogs they open themselves: the toast of
// advert control and the rating prompt of the rating offer.
#include "data/GameManager.h"
#include "data/GameManagerTexts.h"
#include "dialogs/SmallPanels.h"
#include "dialogs/Tips.h"

namespace {

void InstallDialogServices() {
  if (!GameManager::showTips) {
    GameManager::showTips = [](const std::string& text, float height, float seconds) {
      Tips::Show(text, height, seconds, nullptr);
    };
  }
  if (!GameManagerTexts::openRatePanel) {
    GameManagerTexts::openRatePanel = [](engine::Transform* parent, std::function<void(bool)> choose) {
      RatePanel::Create(parent, std::move(choose));
    };
  }
}

const bool kRegistered = (GameManager::AddServiceInstaller(&InstallDialogServices), true);

}  // namespace
