#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/Enums.h"
#include "engine/core/Component.h"
#include "frame/VoskUtils.h"
#include "home/BasePage.h"
#include "home/HomeScenePageItem.h"

// The home scene's bottom tab bar and the host of its pages: one tab per
// row of the root configuration's home-tab list. A page is made the first
// time its tab is selected and afterwards only shown and hidden, so it
// keeps its state while the scene lives.
class HomeScenePage : public engine::Component {
  SK_COMPONENT(HomeScenePage, engine::Component)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/HomeScenePage";
  // Extra width of the selected tab over the others.
  static constexpr float kSelectedExtraWidth = 100.f;
  // Duration of a tab change made by a click.
  static constexpr float kSelectDuration = 0.15f;

  // The page behind each tab kind: a component class registered for
  // templates, and its template "UI/Prefabs/" + that name. Tabs of other
  // kinds show no page.
  static inline std::map<HomeCapacity, std::string> sPageClassNames = {
      {HomeCapacity::battle, "HomeSceneLevelPage"},
      {HomeCapacity::hero, "HomeScenePlayerPage"},
      {HomeCapacity::talent, "HomeSceneTalentPage"},
  };

  // A tab bar from its template under `parent` (logged when it cannot be made).
  static void Create(engine::Transform* parent);

  void SelectItem(HomeCapacity capacity) { SelectItem(capacity, kSelectDuration); }
  // The first tab of that kind; nothing when there is none.
  void SelectItem(HomeCapacity capacity, float duration);
  void SelectItem(HomeScenePageItem* sender) { SelectItem(sender, kSelectDuration); }
  // Lays the tabs out around the selected one and shows its page; nothing
  // when it is already selected.
  void SelectItem(HomeScenePageItem* sender, float duration);
  // The page of that kind, made (and initialised) on the first call; null
  // for a kind without a page, or while its class or template is missing.
  BasePage* GetPage(HomeCapacity capacity);
  // Leaves the page on show and enters the one of `current`.
  void EnterPage(HomeScenePageItem* current);

  const std::vector<engine::Ref<HomeScenePageItem>>& items() const { return mHomeScenePageItems; }
  HomeScenePageItem* selectedItem() const { return mSelectedItem.get(); }
  BasePage* lastPage() const { return mLastPage.get(); }

  CC_NODE(items)
  CC_NODE(pages)
  CC_NODE(popup)

 protected:
  void Start() override;

 private:
  BasePage* MakePage(HomeCapacity capacity);
  // Through the registry of template types: whether `className` names a
  // component type, and one added to `go` (null when it names none).
  static bool IsRegisteredClass(const std::string& className);
  static engine::Component* AddRegisteredClass(engine::GameObject* go, const std::string& className);

  std::vector<engine::Ref<HomeScenePageItem>> mHomeScenePageItems;
  std::map<HomeCapacity, engine::Ref<BasePage>> mCapacityPages;
  engine::Ref<HomeScenePageItem> mSelectedItem;
  engine::Ref<BasePage> mLastPage;
  // Kinds whose missing page was already reported.
  std::set<HomeCapacity> mReportedMissing;
};
