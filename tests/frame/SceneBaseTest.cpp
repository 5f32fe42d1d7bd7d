/*
 * Loads scenes whose roots derive from SceneBase and checks what entering, leaving and the back
 * key do to the music, the stage reports, the banner and the next scene. The two roots differ only
 * in the page they return, and the fixture writes one scene file for each. Go runs a change
 * through LoadingScene to its end, while calling GotoScene directly leaves the change under way.
 */
#include "engine/backend/Input.h"
#include "engine/res/Template.h"
#include "engine/scene/SceneManager.h"
#include "frame/GameApplication.h"
#include "frame/SceneBase.h"
#include "tests/frame/FrameTest.h"
#include "tests/frame/ServicesFake.h"

using namespace engine;

namespace {
class TestHomeRoot : public SceneBase {
  SK_COMPONENT(TestHomeRoot, SceneBase)
 public:
  Page page() const override { return Page::homeScene; }
};
class TestGameRoot : public SceneBase {
  SK_COMPONENT(TestGameRoot, SceneBase)
 public:
  Page page() const override { return Page::gameScene; }
};
}  // namespace
// The scene files name their root by type, and this registration is what lets the loader find the
// class.
SK_REGISTER_COMPONENT(TestHomeRoot, (void)0);
SK_REGISTER_COMPONENT(TestGameRoot, (void)0);

namespace {
class SceneBaseTest : public frame_test::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    CopyAssets("Sounds");
    WriteScene("HomeScene", R"({"type": "TestHomeRoot"})");
    WriteScene("GameScene", R"({"type": "TestGameRoot"})");
    services = frame_test::ServicesFake::Start();
    GameApplication::Instance();  // the sound player and its lookups, as at start-up
  }
  void TearDown() override {
    frame_test::ServicesFake::Stop();
    FrameTest::TearDown();
  }
  void Go(const char* scene) {
    LoadingScene::GotoScene(scene, "LoadingScene");
    // ASSERT_GT leaves only Go on a failure; the calling test runs on with its own checks.
    ASSERT_GT(StepUntil([] { return !LoadingScene::Loading; }, 3.0), 0.0);
  }
  // The key is released in a second frame so that the next call counts as a new press.
  void Back() {
    Input::InjectKey(KeyCode::Escape, true);
    Step();
    Input::InjectKey(KeyCode::Escape, false);
    Step();
  }
  static std::string Music() {
    AudioSource* s = Sound2D::backgroundSource();
    return s && s->clip() ? s->clip()->name() : "";
  }
  std::shared_ptr<frame_test::ServicesFake> services;
};
}  // namespace

TEST_F(SceneBaseTest, EachRootPlaysItsMusicAndReportsTheStage) {
  Go("HomeScene");
  EXPECT_EQ(Music(), "Sounds/bgm_home");
  EXPECT_EQ(services->Count("zq_stage_enter type=homeScene"), 1u);
  EXPECT_EQ(services->banners.size(), 0u);
  AudioSource* home = Sound2D::backgroundSource();

  Go("HomeScene");  // entered again while its music plays: not restarted
  EXPECT_EQ(Sound2D::backgroundSource(), home);
  EXPECT_EQ(services->Count("zq_stage_enter type=homeScene"), 2u);

  Go("GameScene");
  EXPECT_EQ(Music(), "Sounds/bgm_battle");
  EXPECT_EQ(services->Count("zq_stage_enter type=gameScene"), 1u);
  EXPECT_EQ(services->banners.size(), 1u);
  EXPECT_EQ(services->bannerHides, 0);
  // A Ref becomes null once its object is destroyed, so it can be tested after the fade, when a
  // plain pointer would dangle.
  Ref<AudioSource> battle(Sound2D::backgroundSource());

  Go("HomeScene");
  EXPECT_EQ(services->bannerHides, 1) << "leaving the battle hides the banner";
  EXPECT_TRUE(battle) << "the battle music fades out over a second";
  Step(60);
  EXPECT_FALSE(battle);
  EXPECT_EQ(Music(), "Sounds/bgm_home");
}

TEST_F(SceneBaseTest, TheBackKeyStartsABattleAtHomeClosesTheGameInABattleAndWaitsDuringAChange) {
  Go("HomeScene");
  LoadingScene::GotoScene("HomeScene", "LoadingScene");  // a change under way
  Back();
  // Had the key worked, the next scene would now be GameScene.
  EXPECT_EQ(LoadingScene::NextScene, "HomeScene") << "nothing during a change";
  StepUntil([] { return !LoadingScene::Loading; }, 3.0);

  Back();
  EXPECT_TRUE(LoadingScene::Loading);
  EXPECT_EQ(LoadingScene::NextScene, "GameScene");
  Back();  // during the change the battle root's back key does nothing either
  StepUntil([] { return !LoadingScene::Loading; }, 3.0);
  EXPECT_EQ(SceneManager::GetActiveScene().name, "GameScene");
  EXPECT_EQ(logs->Count("QuitApp"), 0u);

  // With no change under way, the key in a battle asks to quit and starts no change of scene.
  Back();
  EXPECT_EQ(logs->Count("QuitApp"), 1u);
  EXPECT_FALSE(LoadingScene::Loading);
}
