#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "battle_ui/RunWidgets.h"
#include "data/LevelData.h"
#include "data/Tables.h"
#include "engine/backend/ImageCodec.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/gfx/Material.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/CustomButton.h"
#include "frame/VoskUtils.h"
#include "tests/data/ProgressionFixture.h"
#include "tests/support/Screenshot.h"

namespace {

class RunWidgetsTest : public ProgressionTest {
 protected:
  void SetUp() override {
    ProgressionTest::SetUp();
    Init();
    canvas = engine::GameObject::Create("Canvas", nullptr, true);
    canvas->AddComponent<engine::Canvas>();
    run = levels().selected()->levelData.get();
    run->Start();
  }
  void TearDown() override {
    run->Clear();
    engine::Time::SetTimeScale(1.f);
    ProgressionTest::TearDown();
  }
  template <class T>
  static T* Node(engine::Component* widget, const char* name) {
    return VoskUtils::FindComponent<T>(widget->gameObject(), name);
  }
  static std::string Label(engine::Component* widget, const char* name) {
    auto* t = Node<engine::Text>(widget, name);
    return t ? t->text() : "<none>";
  }
  engine::GameObject* canvas = nullptr;
  LevelData* run = nullptr;
};

TEST_F(RunWidgetsTest, TheExperienceBarSweepsOnRefreshAndRunsItsRibbonWhileALevelUpWaits) {
  GameSceneExpBar* bar = GameSceneExpBar::Create(canvas->transform());
  ASSERT_NE(bar, nullptr);
  auto* value = Node<engine::Image>(bar, "value");
  ASSERT_NE(value, nullptr);
  ASSERT_NE(value->material(), nullptr);
  EXPECT_EQ(Label(bar, "level"), "1");
  EXPECT_FLOAT_EQ(value->fillAmount(), 0.f);
  // Each bar has its own material.
  GameSceneExpBar* other = GameSceneExpBar::Create(canvas->transform());
  EXPECT_NE(Node<engine::Image>(other, "value")->material(), value->material());
  const auto& m = value->material();

  // Everything here runs with the run stopped, as under the card panel.
  engine::Time::SetTimeScale(0.f);
  run->AddExp(2);  // half way to level 2
  bar->RefreshExp(*run);
  EXPECT_FLOAT_EQ(value->fillAmount(), 0.5f);
  EXPECT_FLOAT_EQ(m->GetFloat("_FluxayOffset"), 1.f);
  Step(6);  // 0.1 s
  EXPECT_LT(m->GetFloat("_FluxayOffset"), 0.f) << "the sweep runs on unscaled time";
  Step(6);
  EXPECT_FLOAT_EQ(m->GetFloat("_FluxayOffset"), -2.f);

  run->AddExp(2);
  run->UpgradeGameLevel();
  bar->EnterUpgrade(*run);
  EXPECT_FLOAT_EQ(value->fillAmount(), 1.f);
  EXPECT_EQ(Label(bar, "level"), "2");
  EXPECT_FLOAT_EQ(m->GetFloat("_FluxayOffset"), 1.f);
  // One pass runs from 0 to -2 in 0.3 s, eased out, then starts again from 0.
  auto pass = [](float t) { return -2.f * (1.f - (1.f - t) * (1.f - t)); };
  Step(9);  // 0.15 s: half the pass's time
  EXPECT_NEAR(m->GetFloat("_RibbonOffset"), pass(0.5f), 0.05f);
  Step(6);  // 0.25 s: near the end
  EXPECT_NEAR(m->GetFloat("_RibbonOffset"), pass(5.f / 6.f), 0.05f);
  Step(6);  // 0.35 s: a sixth into the second pass
  EXPECT_NEAR(m->GetFloat("_RibbonOffset"), pass(1.f / 6.f), 0.05f);

  bar->RefreshExp(*run);
  EXPECT_FLOAT_EQ(m->GetFloat("_RibbonOffset"), 0.f);
  Step(30);
  EXPECT_FLOAT_EQ(m->GetFloat("_RibbonOffset"), 0.f) << "the ribbon stopped";
  EXPECT_FLOAT_EQ(value->fillAmount(), 0.f);

  bar->Hide();
  EXPECT_FALSE(bar->gameObject()->activeSelf());
}

// One pick-up worth two levels: the bar shows the first new level, then the
// second with the ribbon started afresh, then the progress beyond it.
TEST_F(RunWidgetsTest, TwoLevelUpsAtOnceShowOneAfterTheOther) {
  GameSceneExpBar* bar = GameSceneExpBar::Create(canvas->transform());
  auto* value = Node<engine::Image>(bar, "value");
  const auto& m = value->material();
  engine::Time::SetTimeScale(0.f);
  run->AddExp(12);  // levels 2 and 3 are due at 4 and 11
  std::vector<std::string> shown;
  while (run->canUpgradeGameLevel()) {
    run->UpgradeGameLevel();
    bar->EnterUpgrade(*run);
    shown.push_back(Label(bar, "level"));
    EXPECT_FLOAT_EQ(value->fillAmount(), 1.f);
    EXPECT_FLOAT_EQ(m->GetFloat("_RibbonOffset"), 0.f) << "the ribbon starts again from 0";
    Step(9);  // the card is being chosen
    EXPECT_LT(m->GetFloat("_RibbonOffset"), -0.2f);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"2", "3"}));
  bar->RefreshExp(*run);
  EXPECT_EQ(Label(bar, "level"), "3");
  EXPECT_NEAR(value->fillAmount(), run->playerExpLevelProgress(), 1e-6f);
  EXPECT_GT(value->fillAmount(), 0.f);
  EXPECT_LT(value->fillAmount(), 1.f);
  EXPECT_FLOAT_EQ(m->GetFloat("_RibbonOffset"), 0.f);
}

TEST_F(RunWidgetsTest, AtTheTopLevelTheBarIsFullAndReadsTheTopText) {
  GameSceneExpBar* bar = GameSceneExpBar::Create(canvas->transform());
  run->playerExpLevel = 20;
  run->AddExp(5);
  bar->RefreshExp(*run);
  EXPECT_FLOAT_EQ(Node<engine::Image>(bar, "value")->fillAmount(), 1.f);
  EXPECT_EQ(Label(bar, "level"), StringTemplate::Tem("@5022")->text);
}

TEST_F(RunWidgetsTest, TheCountersFollowTheRunInShortFormAndLetGoWhenDestroyed) {
  GameSceneCollectBox* box = GameSceneCollectBox::Create(canvas->transform());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(Label(box, "coinCount"), "0");
  EXPECT_EQ(Label(box, "killNumber"), "0");
  ASSERT_NE(box->cccoinTransform(), nullptr);

  const struct {
    int coins;
    const char* shown;
  } cases[] = {{999, "999"}, {25000 - 999, "25K"}, {1250000 - 25000, "1.25M"}};
  for (const auto& c : cases) {
    run->AddCoin(c.coins);
    EXPECT_EQ(Label(box, "coinCount"), c.shown);
  }
  box->Hide();  // still counting while hidden
  run->AddKillNumber(1234567);
  EXPECT_EQ(Label(box, "killNumber"), "1234567");

  const size_t handlers = run->onCoinCountChanged.Count();
  engine::DestroyImmediate(box->gameObject());
  EXPECT_EQ(run->onCoinCountChanged.Count(), handlers - 1);
  run->AddCoin(1);  // nothing left to draw into
}

TEST_F(RunWidgetsTest, TheMagnetButtonTakesTapsOnlyWhileShownAndSlidesOnTheGameClock) {
  GameSceneMagnet* magnet = GameSceneMagnet::Create(canvas->transform());
  ASSERT_NE(magnet, nullptr);
  int taps = 0;
  magnet->onClick.Add([&] { ++taps; });
  auto* btn = Node<CustomButton>(magnet, "magnetBtn");
  ASSERT_NE(btn, nullptr);
  auto* rt = dynamic_cast<engine::RectTransform*>(btn->transform());
  ASSERT_NE(rt, nullptr);

  EXPECT_TRUE(magnet->isShowing());
  Step(6);
  btn->onClick.Raise();  // during the slide-in
  EXPECT_EQ(taps, 1);
  const float midSlide = rt->anchoredPosition().x;
  EXPECT_GT(midSlide, -40.f) << "still sliding in";
  magnet->Show();  // already shown: the slide goes on undisturbed and ends on time
  EXPECT_EQ(rt->anchoredPosition().x, midSlide);
  Step(31);  // 0.62 s after the slide began, 0.52 s after the second Show
  EXPECT_NEAR(rt->anchoredPosition().x, -50.f, 0.01f);
  Step(30);
  EXPECT_NEAR(rt->anchoredPosition().x, -50.f, 0.01f);

  // Taken while the offer box holds time still: the slide waits for time to run.
  engine::Time::SetTimeScale(0.f);
  magnet->Hide();
  Step(30);
  EXPECT_NEAR(rt->anchoredPosition().x, -50.f, 0.01f);
  btn->onClick.Raise();
  EXPECT_EQ(taps, 1);
  engine::Time::SetTimeScale(1.f);
  Step(30);
  EXPECT_NEAR(rt->anchoredPosition().x, 60.f, 0.01f);
  magnet->Hide();
  EXPECT_FALSE(magnet->isShowing());
}

TEST_F(RunWidgetsTest, TheRunScreenWidgetsDraw) {
  engine::Backend::Install(engine::sdl::CreateOffscreen(720, 1280));
  ASSERT_TRUE(engine::Backend::renderer().drawsPixels());
  GameSceneExpBar* bar = GameSceneExpBar::Create(canvas->transform());
  GameSceneCollectBox::Create(canvas->transform());
  GameSceneMagnet::Create(canvas->transform());
  run->AddExp(2);
  run->AddCoin(1250);
  run->AddKillNumber(87);
  bar->EnterUpgrade(*run);
  Step(45);
  const engine::PixelBuffer px = testing_support::SaveScreenshot("RunWidgets");
  ASSERT_EQ(px.width, 720);
  // The full bar across the top, the coin counter's yellow digits below it
  // and the magnet button on the right edge.
  auto count = [&](int x0, int y0, int x1, int y1, auto test) {
    return testing_support::CountPixels(px, x0, y0, x1, y1, test);
  };
  auto blue = [](const uint8_t* p) { return p[2] > 150 && p[2] > p[0] + 40; };
  auto yellow = [](const uint8_t* p) { return p[0] > 200 && p[1] > 170 && p[2] < 120; };
  auto red = [](const uint8_t* p) { return p[0] > 180 && p[1] < 110 && p[2] < 110; };
  EXPECT_GT(count(120, 30, 640, 70, blue), 8000) << "the bar";
  EXPECT_GT(count(24, 92, 200, 152, yellow), 300) << "coins";
  EXPECT_GT(count(600, 500, 720, 620, red), 150) << "the magnet";
}

}  // namespace
