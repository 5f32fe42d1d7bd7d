/*
 * Runs whole scene changes through LoadingScene::GotoScene and watches them frame by frame. A
 * change brings in the loading scene, fades a cover in, loads the next scene beneath it, fades the
 * cover out and removes the loading object. The static Loading flag is set from an accepted
 * request until the change is done, so the tests wait on it. ResourcesManager takes part through
 * isPreloading, which holds back the battle scene while it is set.
 */
#include "engine/scene/SceneManager.h"
#include "engine/ui/Image.h"
#include "frame/LoadingScene.h"
#include "frame/ResourcesManager.h"
#include "tests/frame/FrameTest.h"

using namespace engine;

namespace {
class LoadingSceneTest : public frame_test::FrameTest {
 protected:
  static LoadingSceneFade* Screen() {
    GameObject* go = GameObject::Find("LoadingScene");
    // Null before the loading scene has arrived and again once it has removed itself, so callers
    // test the result.
    return go ? go->GetComponent<LoadingSceneFade>() : nullptr;
  }
  static std::string Active() { return SceneManager::GetActiveScene().name; }
};
}  // namespace

TEST_F(LoadingSceneTest, OneChangeCoversLoadsUncoversAndRemovesItself) {
  LoadingScene::GotoScene("HomeScene", "LoadingScene");
  EXPECT_TRUE(LoadingScene::Loading);
  EXPECT_EQ(LoadingScene::NextScene, "HomeScene");
  Step();  // the loading scene arrives at the end of the frame
  LoadingSceneFade* screen = Screen();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->image);
  ASSERT_TRUE(screen->waitting);
  float maxSpinner = 0.f;
  bool sawHomeUnderCover = false;
  // StepUntil gives the time it took, and the tests read a result above 0 as the condition having
  // been met within the limit.
  double took = StepUntil(
      [&] {
        // Looked up again on each frame because the object goes away during the wait; the pointer
        // taken earlier could then dangle.
        if (LoadingSceneFade* s = Screen()) {
          maxSpinner = std::max(maxSpinner, s->waitting->color().a);
          // Both halves must hold on the same frame: the home scene exists while the cover is
          // practically opaque. The |= keeps one such frame from being forgotten later.
          sawHomeUnderCover |= GameObject::Find("HomeScene") != nullptr && s->image->color().a > 0.99f;
        }
        return !LoadingScene::Loading;
      },
      3.0);
  ASSERT_GT(took, 0.0);
  EXPECT_GT(took, 0.6) << "two fades of 0.3 s";
  EXPECT_LT(took, 0.8);
  EXPECT_TRUE(sawHomeUnderCover) << "the next scene starts under the cover";
  EXPECT_EQ(maxSpinner, 0.f) << "a change shorter than a second never shows the spinner";
  EXPECT_EQ(Screen(), nullptr);
  EXPECT_EQ(Active(), "HomeScene");
  EXPECT_EQ(LoadingScene::NextScene, "HomeScene");
}

TEST_F(LoadingSceneTest, TwoRequestsInOneFrameGiveOneChange) {
  int loads = 0;
  std::string loaded;
  auto h = SceneManager::sceneLoaded().Add([&](const Scene& s, LoadSceneMode mode) {
    // Counts only loads that replace the scene. The total of 1 below shows that the loading scene
    // itself does not arrive as a Single load.
    if (mode == LoadSceneMode::Single) ++loads, loaded = s.name;
  });
  LoadingScene::GotoScene("HomeScene", "LoadingScene");
  LoadingScene::GotoScene("GameScene", "LoadingScene");
  // The first request wins: the second comes while Loading is set and leaves NextScene alone.
  EXPECT_EQ(LoadingScene::NextScene, "HomeScene");
  ASSERT_GT(StepUntil([] { return !LoadingScene::Loading; }, 3.0), 0.0);
  // Gives a second change, had one been queued, 30 more frames to show up in the count.
  Step(30);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(loaded, "HomeScene");
  // The handler captures locals by reference, so it must be gone before they are.
  SceneManager::sceneLoaded().Remove(h);
}

TEST_F(LoadingSceneTest, AChangeAtTimeScaleZeroTakesItsTimeInRealSeconds) {
  Time::SetTimeScale(0.f);
  LoadingScene::GotoScene("GameScene", "LoadingScene");
  double took = StepUntil([] { return !LoadingScene::Loading; }, 3.0);
  // The same bounds as at normal speed: two fades of 0.3 s make 0.6 s even though scaled time
  // stands still.
  EXPECT_GT(took, 0.6);
  EXPECT_LT(took, 0.8);
  EXPECT_EQ(Active(), "GameScene");
  Time::SetTimeScale(1.f);
}

TEST_F(LoadingSceneTest, TheSpinnerFadesInOneSecondAfterTheCoverWhileAPreloadHoldsTheBattle) {
  // Set before the request, so the change covers the screen and then has to wait; that wait is
  // what lets the spinner appear.
  ResourcesManager::instance()->isPreloading = true;
  LoadingScene::GotoScene("GameScene", "LoadingScene");
  Step();
  LoadingSceneFade* screen = Screen();
  ASSERT_NE(screen, nullptr);
  StepUntil([&] { return screen->image->color().a >= 1.f; }, 1.0);
  // The second is counted from the full cover, not from the request, so the clock is read here.
  double coverDone = Time::realtimeAsDouble();
  double shown = StepUntil([&] { return screen->waitting->color().a > 0.f; }, 2.0);
  EXPECT_NEAR(Time::realtimeAsDouble() - coverDone, 1.0, 0.05);
  EXPECT_GT(shown, 0.0);
  EXPECT_FLOAT_EQ(screen->waitting->transform()->localScale().x, 0.6f);
  EXPECT_NE(Active(), "GameScene") << "the battle waits for the preload";
  EXPECT_TRUE(LoadingScene::Loading);
  // Releasing the preload is enough for the waiting change to go on and finish.
  ResourcesManager::instance()->isPreloading = false;
  EXPECT_GT(StepUntil([] { return !LoadingScene::Loading; }, 2.0), 0.0);
  EXPECT_EQ(Active(), "GameScene");
}

TEST_F(LoadingSceneTest, UnknownScenesAreRefusedWithoutLeavingTheFlagSet) {
  LoadingScene::GotoScene("NoSuchScene", "LoadingScene");
  EXPECT_FALSE(LoadingScene::Loading);
  LoadingScene::GotoScene("HomeScene", "NoSuchLoadingScene");
  EXPECT_FALSE(LoadingScene::Loading);
  // A path that leads to a real scene is refused as well; the request must use the plain scene
  // name.
  LoadingScene::GotoScene("../Scenes/HomeScene", "LoadingScene");
  EXPECT_FALSE(LoadingScene::Loading);
  EXPECT_GE(logs->Count("GotoScene"), 3u);
  // A change that had started in spite of the refusal would have put up its screen within these
  // frames.
  Step(5);
  EXPECT_EQ(Screen(), nullptr);
  // The next good request goes through.
  LoadingScene::GotoScene("HomeScene", "LoadingScene");
  EXPECT_GT(StepUntil([] { return !LoadingScene::Loading; }, 3.0), 0.0);
  EXPECT_EQ(Active(), "HomeScene");
}

TEST_F(LoadingSceneTest, ResourcesManagerIsOneKeptObjectAndPreloadsFinishAtOnce) {
  ResourcesManager* a = ResourcesManager::instance();
  ResourcesManager* b = ResourcesManager::instance();
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->gameObject()->name(), "__ResourcesManager__");
  // The kept handle is what marks the object as staying when scenes change, which the end of this
  // test confirms by comparing pointers.
  EXPECT_EQ(a->gameObject()->sceneHandle(), Engine::kKeptSceneHandle);
  int calls = 0;
  // The callback runs once, before PreloadPath returns, with an empty key and 0 of 0 loaded.
  // Callers waiting for it therefore go on at once, and isPreloading is not left set.
  a->PreloadPath(std::vector<std::string>{"UI/"}, [&](const std::string& key, int loaded, int total) {
    ++calls;
    EXPECT_EQ(key, "");
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(total, 0);
  });
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(a->isPreloading);
  a->PreloadAll(nullptr);
  bool initialized = false;
  a->Initialize([&] { initialized = true; });
  EXPECT_TRUE(initialized);
  // Loads go straight to the engine.
  EXPECT_NE(ResourcesManager::Load<Material>("UI/Materials/gray"), nullptr);
  EXPECT_NE(ResourcesManager::Load<SpriteAtlas>("UI/game"), nullptr);
  EXPECT_NE(ResourcesManager::Load<std::string>("Tables/SoundTemplate"), nullptr);
  EXPECT_EQ(ResourcesManager::Load<Material>("UI/Materials/none"), nullptr);
  // Survives a scene change.
  LoadingScene::GotoScene("HomeScene", "LoadingScene");
  StepUntil([] { return !LoadingScene::Loading; }, 3.0);
  EXPECT_EQ(ResourcesManager::instance(), a);
}
