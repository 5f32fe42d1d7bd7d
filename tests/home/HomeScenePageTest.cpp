// The home tab bar: one tab per configured row, the layout around the
// selected tab, pages made on first selection and only shown and hidden
// afterwards, locks, attention marks and the clicks' reports.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/LevelManager.h"
#include "data/PlayerManager.h"
#include "data/Tables.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/res/Resources.h"
#include "engine/res/Template.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Image.h"
#include "frame/CustomButton.h"
#include "frame/VoskUtils.h"
#include "home/BasePage.h"
#include "home/HomeScenePage.h"
#include "tests/frame/PressButton.h"
#include "tests/home/HomeTestSupport.h"

// A page that counts what the tab bar asks of it.
class CountingPage : public BasePage {
  SK_COMPONENT(CountingPage, BasePage)

 public:
  // The counters go up after the base call and are never reset, so a test compares running totals:
  // a page shown, left and shown again has entered 2 and left 1, while initialized stays 1.
  int initialized = 0, entered = 0, left = 0;
  void Initialize(HomeScenePage* homePage) override {
    BasePage::Initialize(homePage);
    ++initialized;
  }
  void Enter() override {
    BasePage::Enter();
    ++entered;
  }
  void Leave() override {
    BasePage::Leave();
    ++left;
  }
};
SK_REGISTER_COMPONENT(CountingPage, (void)0);

// A page whose template is missing.
class PageWithoutTemplate : public BasePage {
  SK_COMPONENT(PageWithoutTemplate, BasePage)
};
SK_REGISTER_COMPONENT(PageWithoutTemplate, (void)0);

// A component that templates can name but that is no page.
class NotAPage : public engine::Component {
  // Deriving from Component instead of BasePage means both the class and its template are found,
  // and only the check that the result is a page can fail.
  SK_COMPONENT(NotAPage, engine::Component)
};
SK_REGISTER_COMPONENT(NotAPage, (void)0);

namespace {

using engine::GameObject;
using engine::RectTransform;

// The root is stretched over its parent. Its child bears a text key as its name, so a test can
// tell whether the labels were filled in. Pages built from this share the name "page", which is
// why a lookup by name also has to check the component.
constexpr const char* kPageJson =
    R"({"name": "page", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        "children": [{"name": "@2016", "rect": {}, "components": [{"type": "Text"}]}]})";

// Each test first sets up its rows with UseTabs and its progress with Unlocked, and then calls
// Bar, because the bar reads both while it starts. The class names, the resource hook, the config
// list and the progress source are shared beyond one test, so SetUp and TearDown save and restore
// them around it.
class HomeScenePageTest : public home_test::HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    savedNames = HomeScenePage::sPageClassNames;
    // Hero and battle share one class, so their pages are told apart by pointer. Talent names a
    // class that is not registered, and trials one that is registered but is no page. These are
    // two different ways to end up without a page.
    HomeScenePage::sPageClassNames = {{HomeCapacity::battle, "CountingPage"},
                                      {HomeCapacity::hero, "CountingPage"},
                                      {HomeCapacity::talent, "NoSuchPage"},
                                      {HomeCapacity::trials, "NotAPage"}};
    // Page templates from memory; "UI/Prefabs/NotAPage" too, so that only
    // its class is wrong.
    hook = VoskUtils::AddResourcesLoad([](const std::string& path) -> std::shared_ptr<const engine::Template> {
      if (path == "UI/Prefabs/CountingPage" || path == "UI/Prefabs/NotAPage") {
        auto t = std::make_shared<engine::Template>();
        t->path = path;
        t->root = std::make_shared<const engine::Json>(*engine::ParseJson(kPageJson));
        return t;
      }
      // Other paths go to the real resources. The tab bar's own prefab still loads this way, and
      // PageWithoutTemplate finds no template.
      return engine::Resources::LoadTemplate(path);
    });
    // The config is handed out as const, but the tests swap its tab list in place. If the check
    // below fails, TearDown still runs, hence its test for null.
    config = const_cast<MainTemplate*>(GameManager::config());
    ASSERT_NE(config, nullptr);
    // Taken before a test calls UseTabs, which empties the list.
    savedTabs = config->homeCapacityList;
    label.text = "Tab";
  }
  void TearDown() override {
    if (config) config->homeCapacityList = savedTabs;
    VoskUtils::RemoveResourcesLoad(hook);
    HomeScenePage::sPageClassNames = savedNames;
    GameManager::SetProgressSource(nullptr);
    HomeTest::TearDown();
  }

  // Tabs of the given kinds, each opening at unlock level 1 unless given.
  void UseTabs(const std::vector<HomeCapacity>& kinds, std::map<size_t, int> unlockLevels = {}) {
    // The former rows are freed here, while tabs of an earlier bar keep pointers to them. A test
    // that calls this again must first destroy that bar and let a step pass.
    rows.clear();
    config->homeCapacityList.clear();
    for (size_t i = 0; i < kinds.size(); ++i) {
      auto row = std::make_unique<HomeCapacityTemplate>();
      row->key = "tab" + std::to_string(i);
      row->capacity = kinds[i];
      // The rows share one text, so a toast that names a tab reads "Tab" whichever tab it is
      // about.
      row->name = &label;
      // The map is keyed by the tab's position, not its kind: {{1, 3}} makes the second tab open
      // at level 3 and leaves the others at 1.
      row->unlockLevel = unlockLevels.count(i) ? unlockLevels[i] : 1;
      row->icon = "tab_battle";
      // The config gets the bare pointer before the row is moved into rows. Moving the unique_ptr
      // does not move the row, so the pointer stays good.
      config->homeCapacityList.push_back(row.get());
      rows.push_back(std::move(row));
    }
  }
  void Unlocked(int levels) {
    // Starts from the current progress so that only the level number differs. The lambda holds its
    // own copy and gives the same answer until the source is replaced.
    GameManager::GameProgress p = GameManager::progress();
    p.maxLevelNumber = levels;
    GameManager::SetProgressSource([p] { return p; });
  }
  // A tab bar under the canvas, started.
  HomeScenePage* Bar() {
    HomeScenePage::Create(canvas->transform());
    Step();
    // Inactive bars count too. When a test has two bars under the canvas, the last one is taken as
    // the one just made.
    auto bars = canvas->GetComponentsInChildren<HomeScenePage>(true);
    // An EXPECT, since gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns a pointer.
    EXPECT_FALSE(bars.empty());
    return bars.empty() ? nullptr : bars.back();
  }
  static HomeScenePageItem* Tab(HomeScenePage* bar, size_t i) { return bar->items().at(i).get(); }
  static float BarWidth(HomeScenePage* bar) { return bar->ccitems()->rectTransform()->rect().width; }
  static float Width(HomeScenePageItem* t) { return t->ccbg()->rectTransform()->sizeDelta().x; }
  static float Centre(HomeScenePageItem* t) { return t->gameObject()->rectTransform()->anchoredPosition().x; }
  // Null both when the tab has no page and when its page is of another class.
  static CountingPage* Page(HomeScenePage* bar, HomeCapacity c) { return dynamic_cast<CountingPage*>(bar->GetPage(c)); }
  static void Click(HomeScenePageItem* t) { frame_test::Press(t ? t->gameObject() : nullptr); }

  // Widths w + 100 for the selected tab and w = (W - 100) / n for the
  // others, centres without gaps from -W/2.
  static void ExpectLayout(HomeScenePage* bar, size_t selected) {
    // With W = 700 and three tabs, w is 200. If the middle one is selected the widths are 200, 300
    // and 200, and x runs from -350 over -150 and 150 to 350, giving the centres -250, 0 and 250.
    // At least one tab is needed, as w divides by their number.
    const float total = BarWidth(bar);
    const size_t n = bar->items().size();
    const float w = (total - 100.f) / static_cast<float>(n);
    float x = -total / 2.f;
    for (size_t i = 0; i < n; ++i) {
      const float own = i == selected ? w + 100.f : w;
      EXPECT_NEAR(Width(Tab(bar, i)), own, 1e-3f) << "tab " << i;
      EXPECT_NEAR(Centre(Tab(bar, i)), x + own / 2.f, 1e-3f) << "tab " << i;
      EXPECT_EQ(Tab(bar, i)->ccText()->activeSelf(), i == selected) << "label of tab " << i;
      x += own;
    }
    // After the last tab x must have reached the right edge, so the tabs together fill the bar
    // exactly.
    EXPECT_NEAR(x, total / 2.f, 1e-3f);
  }

  std::map<HomeCapacity, std::string> savedNames;
  engine::Event<const std::string&>::Handle hook = 0;
  MainTemplate* config = nullptr;
  std::vector<const HomeCapacityTemplate*> savedTabs;
  // Owns the rows that the config lists only by pointer. TearDown puts savedTabs back before this
  // vector is destroyed with the fixture.
  std::vector<std::unique_ptr<HomeCapacityTemplate>> rows;
  StringTemplate label;
};

TEST_F(HomeScenePageTest, TheShippedTabsInTableOrderWithTheBattleTabSelectedAtOnce) {
  config->homeCapacityList = savedTabs;
  HomeScenePage* bar = Bar();
  ASSERT_EQ(bar->items().size(), savedTabs.size());
  for (size_t i = 0; i < savedTabs.size(); ++i) {
    EXPECT_EQ(Tab(bar, i)->tabTemplate(), savedTabs[i]);
    EXPECT_EQ(Tab(bar, i)->transform()->parent(), bar->ccitemsTransform());
    EXPECT_NE(Tab(bar, i)->ccicon_Image()->sprite(), nullptr) << "icon of " << savedTabs[i]->key;
  }
  HomeScenePageItem* battle = bar->selectedItem();
  ASSERT_NE(battle, nullptr);
  EXPECT_EQ(battle->capacity(), HomeCapacity::battle);
  EXPECT_EQ(battle->ccText_Text()->text(), savedTabs[1]->name->text);
  // Guards the layout check against a bar that was never sized: W = 0 with five tabs would give w
  // = -20, and the formula could still agree with itself.
  EXPECT_GT(BarWidth(bar), 600.f);
  ExpectLayout(bar, 1);
  // Set at once: nothing tweens but the selected icon's bob.
  for (size_t i = 0; i < bar->items().size(); ++i) {
    HomeScenePageItem* t = Tab(bar, i);
    EXPECT_FALSE(engine::Tween::IsTweening(static_cast<const engine::Object*>(t->transform())));
    EXPECT_FALSE(engine::Tween::IsTweening(static_cast<const engine::Object*>(t->ccnodeTransform())));
    EXPECT_FALSE(engine::Tween::IsTweening(static_cast<const engine::Object*>(t->ccbgTransform())));
    // The selected icon's endless bob is the one tween allowed here. Any other would mean that the
    // first selection was animated instead of set at once.
    EXPECT_EQ(engine::Tween::IsTweening(static_cast<const engine::Object*>(t->cciconTransform())), t == battle);
    EXPECT_NEAR(t->ccnodeTransform()->localScale().x, t == battle ? 1.f : 0.6f, 1e-5f);
  }
  EXPECT_NEAR(battle->ccnode()->rectTransform()->anchoredPosition().y, 40.f, 1e-5f);
  // Selecting a tab marks it as seen, and the first selection at start counts. Hero has not been
  // selected yet, so its tip is still due.
  EXPECT_FALSE(GameManager::GetHomeCapacityNeedShowTips(HomeCapacity::battle)) << "seen at start";
  EXPECT_TRUE(GameManager::GetHomeCapacityNeedShowTips(HomeCapacity::hero));
  Step(30);
  EXPECT_GT(battle->cciconTransform()->gameObject()->rectTransform()->anchoredPosition().y, 0.5f) << "it bobs";
}

TEST_F(HomeScenePageTest, LayoutForEveryTabCountAndSelection) {
  for (size_t n : {1u, 2u, 3u, 5u}) {
    // The tabs after the first are all of one kind, which does no harm because they are clicked by
    // position. Their kind has no valid page, so only the layout is at work.
    std::vector<HomeCapacity> kinds(n, HomeCapacity::trials);
    kinds[0] = HomeCapacity::battle;
    UseTabs(kinds);
    HomeScenePage* bar = Bar();
    ASSERT_EQ(bar->items().size(), n);
    ExpectLayout(bar, 0);
    // A single tab has w = W - 100 and gets the 100 back for being selected, so it spans the whole
    // bar, centred on 0.
    if (n == 1) {
      EXPECT_NEAR(Width(Tab(bar, 0)), BarWidth(bar), 1e-3f);
      EXPECT_NEAR(Centre(Tab(bar, 0)), 0.f, 1e-3f);
    }
    // A click animates over 0.15 s.
    Click(Tab(bar, n - 1));
    Step(3);
    if (n > 1) {
      EXPECT_EQ(bar->selectedItem(), Tab(bar, n - 1));
      // Before the click the two widths differ by 100 one way and at the end by 100 the other way,
      // hence the absolute value.
      EXPECT_GT(std::abs(Width(Tab(bar, n - 1)) - Width(Tab(bar, 0))), 1.f) << "under way";
      // The final width is w + 100, so staying below w + 99 shows that the tween is still running.
      // With W = 700 and two tabs, w is 300 and the width must be under 399 on its way to 400.
      EXPECT_LT(Width(Tab(bar, n - 1)), (BarWidth(bar) - 100.f) / static_cast<float>(n) + 99.f) << "not there yet";
    }
    Step(12);
    ExpectLayout(bar, n - 1);
    // The bar has to go before the next round, where UseTabs frees the rows its tabs point to.
    engine::Destroy(bar->gameObject());
    Step();
  }
}

TEST_F(HomeScenePageTest, PagesAreMadeOnceAndThenOnlyShownAndHidden) {
  UseTabs({HomeCapacity::hero, HomeCapacity::battle, HomeCapacity::talent, HomeCapacity::trials});
  HomeScenePage* bar = Bar();
  CountingPage* battle = Page(bar, HomeCapacity::battle);
  ASSERT_NE(battle, nullptr);
  EXPECT_EQ(bar->lastPage(), battle);
  EXPECT_EQ(battle->transform()->parent(), bar->ccpagesTransform());
  EXPECT_EQ(battle->homeScenePage(), bar);
  EXPECT_EQ(battle->initialized, 1);
  EXPECT_EQ(battle->entered, 1);
  EXPECT_EQ(VoskUtils::FindComponent<engine::Text>(battle->gameObject(), "@2016")->text(),
            GameManager::GetText("@2016"))
      << "its labels are filled";

  Click(Tab(bar, 0));
  Step(12);
  CountingPage* hero = Page(bar, HomeCapacity::hero);
  ASSERT_NE(hero, nullptr);
  EXPECT_NE(hero, battle);
  EXPECT_EQ(battle->left, 1);
  EXPECT_FALSE(battle->gameObject()->activeSelf());
  EXPECT_EQ(hero->entered, 1);

  Click(Tab(bar, 1));
  Step(12);
  EXPECT_EQ(Page(bar, HomeCapacity::battle), battle) << "the same page again";
  EXPECT_EQ(battle->initialized, 1);
  EXPECT_EQ(battle->entered, 2);
  EXPECT_TRUE(battle->gameObject()->activeSelf());
  EXPECT_EQ(hero->left, 1);
  // Hidden pages are included, so a second battle page made on the way back would raise this to 3.
  EXPECT_EQ(canvas->GetComponentsInChildren<CountingPage>(true).size(), 2u);

  // Clicking the selected tab is reported and changes nothing else.
  services->events.clear();
  // Compared exactly further down: a click on the selected tab must not start the layout again,
  // not even to arrive at the same width.
  const float width = Width(Tab(bar, 1));
  Click(Tab(bar, 1));
  Step(12);
  EXPECT_EQ(services->Count("zq_button_click type=home_page_button_battle"), 1u);
  EXPECT_EQ(battle->entered, 2);
  EXPECT_EQ(battle->left, 1);
  EXPECT_EQ(Width(Tab(bar, 1)), width);

  // A tab without a page: the page on show is left and nothing shows.
  Click(Tab(bar, 3));
  Step(12);
  EXPECT_EQ(bar->selectedItem(), Tab(bar, 3));
  EXPECT_EQ(bar->lastPage(), nullptr);
  EXPECT_EQ(battle->left, 2);
  EXPECT_EQ(logs->Count("is not a home page"), 1u);
  EXPECT_EQ(canvas->GetComponentsInChildren<NotAPage>(true).size(), 0u);
  // Gives a page object that was destroyed after the failed attempt time to disappear before the
  // search.
  Step();
  EXPECT_EQ(VoskUtils::FindGameObjectByNameInAllChildren(bar->ccpages(), "page")->GetComponent<CountingPage>(),
            battle)
      << "no half-made page stays behind";
}

TEST_F(HomeScenePageTest, ATabWhosePageIsNotThereShowsNothingAndSaysSoOnce) {
  UseTabs({HomeCapacity::battle, HomeCapacity::talent});
  // Battle now names the same missing class as talent, so both tabs fail in the same way.
  HomeScenePage::sPageClassNames[HomeCapacity::battle] = "NoSuchPage";
  HomeScenePage* bar = Bar();
  EXPECT_EQ(bar->selectedItem(), Tab(bar, 0));
  EXPECT_EQ(bar->lastPage(), nullptr);
  Click(Tab(bar, 1));
  Step(12);
  Click(Tab(bar, 0));
  Step(12);
  EXPECT_EQ(bar->selectedItem(), Tab(bar, 0));
  EXPECT_EQ(bar->lastPage(), nullptr);
  // Three selections came before this: battle at start, talent, then battle again. Only the first
  // attempt of each tab writes a line, which makes 2 and not 3.
  EXPECT_EQ(logs->Count("no page class 'NoSuchPage'"), 2u) << "one line for each tab";

  // A page class without its template.
  HomeScenePage::sPageClassNames[HomeCapacity::talent] = "PageWithoutTemplate";
  // The first bar has already tried its talent tab and does not report it again, so the changed
  // class name needs a new bar.
  HomeScenePage* other = Bar();
  ASSERT_NE(other, bar);
  Click(Tab(other, 1));
  Step(12);
  EXPECT_EQ(other->selectedItem(), Tab(other, 1));
  EXPECT_EQ(other->lastPage(), nullptr);
  EXPECT_EQ(logs->Count("no page template 'UI/Prefabs/PageWithoutTemplate'"), 1u);
}

TEST_F(HomeScenePageTest, NoBattleTabMeansNothingSelectedUntilAClick) {
  UseTabs({HomeCapacity::hero, HomeCapacity::trials});
  HomeScenePage* bar = Bar();
  EXPECT_EQ(bar->selectedItem(), nullptr);
  EXPECT_EQ(bar->lastPage(), nullptr);
  Click(Tab(bar, 0));
  Step(12);
  EXPECT_EQ(bar->selectedItem(), Tab(bar, 0));
  ASSERT_NE(bar->lastPage(), nullptr);
  bar->SelectItem(HomeCapacity::talent);  // no such tab: nothing
  EXPECT_EQ(bar->selectedItem(), Tab(bar, 0));
  // A duration of 0 sets the layout at once, which is why it can be checked below without a step
  // in between.
  bar->SelectItem(HomeCapacity::trials, 0.f);
  EXPECT_EQ(bar->selectedItem(), Tab(bar, 1));
  ExpectLayout(bar, 1);
}

TEST_F(HomeScenePageTest, LockedAndComingSoonTabsRefuseTheClick) {
  // Tab 1 opens at level 3 while progress stands at 2, so it is locked. The kind none is what
  // makes a tab a coming-soon one.
  UseTabs({HomeCapacity::battle, HomeCapacity::talent, HomeCapacity::none}, {{1, 3}});
  Unlocked(2);
  HomeScenePage* bar = Bar();
  HomeScenePageItem* talent = Tab(bar, 1);
  EXPECT_EQ(talent->ccicon_Image()->material(), UGUIMaterial::gray()) << "the locked look";
  EXPECT_FALSE(talent->ccreddot()->activeSelf());
  EXPECT_NE(Tab(bar, 0)->ccicon_Image()->material(), UGUIMaterial::gray());
  services->events.clear();

  Click(talent);
  EXPECT_EQ(bar->selectedItem(), Tab(bar, 0));
  EXPECT_EQ(services->Count("zq_button_click type=home_page_button_talent_locked"), 1u);
  // The toast's argument is the unlock level from the tab's row, not the level the player has
  // reached.
  EXPECT_EQ(ToastText(), GameManager::GetText("@5032", {3}));

  Click(Tab(bar, 2));
  EXPECT_EQ(bar->selectedItem(), Tab(bar, 0));
  EXPECT_EQ(ToastText(), GameManager::GetText("@2016"));
  // This counts clicks of any type since the events were cleared. The one found is the locked
  // talent click from before.
  EXPECT_EQ(services->Count("zq_button_click"), 1u) << "a coming-soon tab reports nothing";
}

TEST_F(HomeScenePageTest, ANewlyOpenTabAndANewHeroCallForAttention) {
  // Talent opens at level 2, exactly the level reached, so it counts as open and not yet seen.
  // Hero opens at 1 and gets its dot from the new player below.
  UseTabs({HomeCapacity::hero, HomeCapacity::battle, HomeCapacity::talent}, {{2, 2}});
  Unlocked(2);
  ASSERT_NE(PlayerManager::instance(), nullptr);
  PlayerManager::instance()->players.back()->isNew = true;
  HomeScenePage* bar = Bar();
  EXPECT_TRUE(Tab(bar, 0)->ccreddot()->activeSelf()) << "a new hero";
  EXPECT_TRUE(Tab(bar, 2)->ccreddot()->activeSelf()) << "a newly open tab";
  EXPECT_FALSE(Tab(bar, 1)->ccreddot()->activeSelf());
  EXPECT_EQ(ToastText(), GameManager::GetText("@5033", {"Tab"})) << "one toast: the last tab's";
  EXPECT_TRUE(engine::Tween::IsTweening(Tab(bar, 2)->ccreddot_Image())) << "the dot pulses";

  // Selecting the tab clears its mark for good.
  Click(Tab(bar, 2));
  Step(12);
  EXPECT_FALSE(Tab(bar, 2)->ccreddot()->activeSelf());
  EXPECT_FALSE(GameManager::GetHomeCapacityNeedShowTips(HomeCapacity::talent));
  engine::Destroy(bar->gameObject());
  Step(200);  // the toast goes
  // The seen mark is kept by GameManager and not by the bar, so a rebuilt bar still shows no dot
  // on talent. The player's isNew flag is still set, which leaves the hero toast as the only one
  // due.
  HomeScenePage* again = Bar();
  EXPECT_FALSE(Tab(again, 2)->ccreddot()->activeSelf());
  EXPECT_EQ(ToastText(), GameManager::GetText("@5034")) << "only the new hero's toast now";
}

TEST_F(HomeScenePageTest, AHeroTabThatIsNewlyOpenShowsOnlyTheOpeningToast) {
  // The hero tab has two reasons for attention at once: it has just opened at level 2 and there is
  // a new hero. The opening toast wins over the hero's.
  UseTabs({HomeCapacity::battle, HomeCapacity::hero}, {{1, 2}});
  Unlocked(2);
  PlayerManager::instance()->players.back()->isNew = true;
  HomeScenePage* bar = Bar();
  EXPECT_TRUE(Tab(bar, 1)->ccreddot()->activeSelf());
  EXPECT_EQ(ToastText(), GameManager::GetText("@5033", {"Tab"}));
}

TEST_F(HomeScenePageTest, NoConfiguredTabsIsAnEmptyBar) {
  UseTabs({});
  HomeScenePage* bar = Bar();
  // ExpectLayout is of no use here, since its share (W - 100) / n would divide by zero.
  EXPECT_TRUE(bar->items().empty());
  EXPECT_EQ(bar->selectedItem(), nullptr);
}

}  // namespace
