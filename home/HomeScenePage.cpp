/*
 * Builds the tabs from the configuration, then keeps one tab selected and one page entered. Start
 * and the tabs' click callbacks both end in SelectItem, which lays out the bar, records the
 * selection and calls EnterPage. EnterPage leaves the old page and takes the new one from GetPage,
 * which caches what MakePage builds.
 */
#include "home/HomeScenePage.h"

#include "data/GameManager.h"
#include "data/Tables.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "frame/InstantiateWith.h"

using namespace engine;

void HomeScenePage::Create(Transform* parent) { InstantiateWith<HomeScenePage>(kTemplatePath, parent, "home tab bar"); }

void HomeScenePage::Start() {
  GameManager::FitText(gameObject());
  const MainTemplate* config = GameManager::config();
  if (!config) Log::Error("home tab bar: no root configuration, so no tabs");
  Transform* parent = ccitemsTransform();
  if (!parent) {
    Log::Error("home tab bar: template '", kTemplatePath, "' has no node 'items'");
    parent = transform();
  }
  if (config) {
    for (const HomeCapacityTemplate* row : config->homeCapacityList) {
      HomeScenePageItem* item = HomeScenePageItem::Create(
          row, [this](HomeScenePageItem* sender) { SelectItem(sender); }, parent);
      if (item) mHomeScenePageItems.emplace_back(item);
    }
  }
  // A duration of 0 makes the tabs take their places at once instead of sliding in when the scene
  // opens.
  SelectItem(HomeCapacity::battle, 0.f);
}

void HomeScenePage::SelectItem(HomeCapacity capacity, float duration) {
  for (const auto& item : mHomeScenePageItems)
    if (item && item->capacity() == capacity) {
      SelectItem(item.get(), duration);
      return;
    }
}

void HomeScenePage::SelectItem(HomeScenePageItem* sender, float duration) {
  if (!sender || sender == mSelectedItem.get()) return;
  RectTransform* bar = ccitems() ? ccitems()->rectTransform() : nullptr;
  const float total = bar ? bar->rect().width : 0.f;
  const size_t n = mHomeScenePageItems.size();
  if (n == 0) return;
  // One tab takes the extra 100 and the rest is shared equally. With a bar of 700 and three tabs,
  // width is 200; selecting the middle one gives centres -250, 0 and 250.
  const float width = (total - kSelectedExtraWidth) / static_cast<float>(n);
  float x = -total / 2.f;
  for (const auto& ref : mHomeScenePageItems) {
    HomeScenePageItem* item = ref.get();
    if (!item) continue;
    const float own = item == sender ? width + kSelectedExtraWidth : width;
    const float centre = x + own / 2.f;
    if (item == sender) item->Select(centre, own, duration);
    else item->UnSelect(centre, own, duration);
    x += own;
  }
  // Stored before the pages change, so selectedItem() already names the new tab while Leave and
  // Enter run.
  mSelectedItem = sender;
  EnterPage(sender);
}

void HomeScenePage::EnterPage(HomeScenePageItem* current) {
  if (BasePage* last = mLastPage.get()) last->Leave();
  BasePage* page = current ? GetPage(current->capacity()) : nullptr;
  mLastPage = page;
  if (page) page->Enter();
}

BasePage* HomeScenePage::GetPage(HomeCapacity capacity) {
  if (auto it = mCapacityPages.find(capacity); it != mCapacityPages.end()) {
    if (BasePage* page = it->second.get()) return page;
    mCapacityPages.erase(it);  // destroyed from outside: made again
  }
  BasePage* page = MakePage(capacity);
  if (!page) return nullptr;
  // Cached before Initialize, so a GetPage for the same kind made from inside it finds this page
  // rather than building a second.
  mCapacityPages[capacity] = page;
  page->Initialize(this);
  return page;
}

BasePage* HomeScenePage::MakePage(HomeCapacity capacity) {
  auto named = sPageClassNames.find(capacity);
  if (named == sPageClassNames.end() || named->second.empty()) return nullptr;
  const std::string& className = named->second;
  const std::string path = "UI/Prefabs/" + className;
  auto missing = [&](const std::string& why) {
    // insert reports true only for a kind not yet in the set, so repeated selections of the tab
    // log once. Nothing is cached on failure, and the next selection tries again.
    if (mReportedMissing.insert(capacity).second)
      Log::Warning("home tab '", EnumName(capacity), "': ", why, "; the tab shows no page");
    return nullptr;
  };
  if (!IsRegisteredClass(className)) return missing("no page class '" + className + "'");
  if (!VoskUtils::ResourcesLoad(path)) return missing("no page template '" + path + "'");
  Transform* parent = ccpagesTransform();
  if (!parent) parent = transform();
  GameObject* go = VoskUtils::Instantiate(path, parent);
  if (!go) return missing("page template '" + path + "' could not be made");
  // A page component already on the template wins; the class is added by name only when there is
  // none.
  BasePage* page = go->GetComponent<BasePage>();
  if (!page) page = dynamic_cast<BasePage*>(AddRegisteredClass(go, className));
  if (!page) {
    // The instance is already parented in the scene, so it has to be removed when no page can
    // drive it.
    Destroy(go);
    return missing("class '" + className + "' is not a home page");
  }
  return page;
}
