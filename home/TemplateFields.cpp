// The template types of the home interface: every component a template can
// name in this folder is registered here, and the tab bar finds its page
// classes by name here, so that the behaviour files need no template reader.
#include <string>

#include "engine/res/Template.h"
#include "home/HomeScene.h"
#include "home/HomeSceneLevelChestRewardsPanel.h"
#include "home/HomeSceneLevelPage.h"
#include "home/HomeSceneLevelPageItem.h"
#include "home/HomeScenePage.h"
#include "home/HomeScenePageItem.h"
#include "home/HomeScenePlayerPage.h"
#include "home/HomeScenePlayerPageCardItem.h"
#include "home/HomeScenePlayerPageItem.h"
#include "home/HomeSceneTalentPage.h"
#include "home/HomeSceneTalentPageItem.h"
#include "home/PlayerCardUpgradePanel.h"
#include "home/TokenBox.h"

SK_REGISTER_COMPONENT(HomeScene, (void)0);
SK_REGISTER_COMPONENT(HomeSceneLevelChestRewardsItem, (void)0);
SK_REGISTER_COMPONENT(HomeSceneLevelChestRewardsPanel, (void)0);
SK_REGISTER_COMPONENT(HomeSceneLevelPage, (void)0);
SK_REGISTER_COMPONENT(HomeSceneLevelPageItem, (void)0);
SK_REGISTER_COMPONENT(HomeScenePage, (void)0);
SK_REGISTER_COMPONENT(HomeScenePageItem, (void)0);
SK_REGISTER_COMPONENT(HomeScenePlayerPage, (void)0);
SK_REGISTER_COMPONENT(HomeScenePlayerPageCardItem, (void)0);
SK_REGISTER_COMPONENT(HomeScenePlayerPageItem, (void)0);
SK_REGISTER_COMPONENT(HomeSceneTalentPage, (void)0);
SK_REGISTER_COMPONENT(HomeSceneTalentPageItem, (void)0);
SK_REGISTER_COMPONENT(PlayerCardUpgradePanel, (void)0);
SK_REGISTER_COMPONENT(TokenBox, (void)0);

bool HomeScenePage::IsRegisteredClass(const std::string& className) {
  const engine::ComponentType* type = engine::ComponentRegistry::Get().Find(className);
  return type && type->add;
}

engine::Component* HomeScenePage::AddRegisteredClass(engine::GameObject* go, const std::string& className) {
  const engine::ComponentType* type = engine::ComponentRegistry::Get().Find(className);
  return type && type->add ? type->add(go) : nullptr;
}
