#pragma once
#include <functional>
#include <memory>
#include <string>

#include "battle/Entity.h"
#include "battle/GameScene.h"
#include "battle/Player.h"
#include "battle/SceneItem.h"
#include "battle/Spawner.h"
#include "battle/World.h"
#include "battle_ui/GameScene31Panel.h"
#include "data/Attribute.h"
#include "data/GameManager.h"
#include "data/GameManagerTexts.h"
#include "data/LevelData.h"
#include "data/LevelManager.h"
#include "data/PlayerManager.h"
#include "data/Tables.h"
#include "dialogs/PopupPanel.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/platform/Platform.h"
#include "engine/scene/SceneManager.h"
#include "engine/time/Time.h"
#include "frame/GameApplication.h"
#include "frame/LoadingScene.h"
#include "frame/SampleSound2D.h"
#include "frame/Sound2D.h"
#include "frame/VoskUtils.h"
#include "tests/battle/BattleStatics.h"
#include "tests/frame/ServicesFake.h"
#include "tests/support/EngineTest.h"

namespace battle_test {

// A pick-up of a chosen kind and worth, raised by hand.
class FakePickup : public Skarnoth::SceneItem {
  SK_COMPONENT(FakePickup, Skarnoth::SceneItem)

 public:
  Type kind = Type::coin;
  int worth = 1;
  Type type() const override { return kind; }
  int value() const override { return worth; }
};

// The shipped battle scene on the shipped content, with fresh game
// services and the battle's static events cleared before and after.
class GameSceneTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::Platform::SetScreenSize(720, 1280);
    ClearStatics();
    services = frame_test::ServicesFake::Start();
    app = GameApplication::Instance();
    SampleSound2D::OnKey2Audio = [this](const std::string& key, std::string& clip, bool&, float&, float&) {
      sounds.push_back(key);
      clip.clear();
    };
    levels = LevelManager::instance();
    players = PlayerManager::instance();
  }
  void TearDown() override {
    engine::Time::SetTimeScale(1.f);
    engine::SceneManager::LoadSceneNow("Empty");
    while (!PopupPanel::popups().empty()) engine::DestroyImmediate(PopupPanel::popups().back()->gameObject());
    ClearStatics();
    frame_test::ServicesFake::Stop();
    EngineTest::TearDown();
  }
  static void ClearStatics() { testing_support::ClearBattleStatics(); }


 public:
  // Loads the battle scene on level `index` (unlocking the levels before it).
  GameScene* Load(int index = 0) {
    if (index > 0) levels->UnlockAll();
    EXPECT_TRUE(levels->Select(index));
    EXPECT_TRUE(engine::SceneManager::LoadSceneNow(GameScene::kSceneName));
    scene = GameScene::current();
    EXPECT_NE(scene, nullptr);
    run = scene ? scene->levelData() : nullptr;
    return scene;
  }
  // Stops the level's waves, so that a test controls every enemy.
  void StopWaves() {
    if (engine::GameObject* tree = scene->enemySpawner()) engine::DestroyImmediate(tree);
  }
  // A pick-up that reports itself at once.
  void Collect(Skarnoth::SceneItem::Type kind, int worth) {
    auto* item = engine::GameObject::Create("pickup")->AddComponent<FakePickup>();
    item->kind = kind;
    item->worth = worth;
    Skarnoth::BattleEventsForTests::collected().Raise(item);
    engine::Destroy(item->gameObject());
  }
  // Experience enough for `levels` level-ups from where the run stands.
  int ExpFor(int ups) const {
    std::vector<const LevelPlayerExpTemplate*> rows;
    for (const LevelPlayerExpTemplate* r : run->targetLevel->template_->playerExpList)
      if (r) rows.push_back(r);
    const size_t i = static_cast<size_t>(run->playerExpLevel + ups - 1);
    return i < rows.size() ? rows[i]->exp - run->expCount : 0;
  }
  GameScene31Panel* CardPanel() const {
    for (PopupPanel* p : PopupPanel::popups())
      if (auto* c = dynamic_cast<GameScene31Panel*>(p)) return c;
    return nullptr;
  }
  template <class T>
  T* Popup() const {
    for (PopupPanel* p : PopupPanel::popups())
      if (auto* c = dynamic_cast<T*>(p)) return c;
    return nullptr;
  }
  // Picks the first card of the open card panel and waits until it is gone.
  bool PickCard() {
    GameScene31Panel* panel = CardPanel();
    if (!panel || panel->mCards.empty()) return false;
    engine::Ref<GameScene31Panel> ref(panel);
    panel->OnClickGetCard(panel->mCards[0]);
    for (int i = 0; i < 600 && ref.get(); ++i) Step(1, 1.f / 30.f);
    return !ref.get();
  }
  // Kills the current hero with one hit.
  void KillHero() {
    Skarnoth::Player* hero = scene->player();
    ASSERT_NE(hero, nullptr);
    hero->BeAttack(nullptr, 1000000, hero->transform()->position(), 0.f);
  }
  int RebornLimit() const {
    AttributeSlot* slot = (*GameManager::attributeSet())[AttributeType::reborn_times];
    return slot ? slot->valueInt() : -1;
  }

  std::shared_ptr<frame_test::ServicesFake> services;
  GameApplication* app = nullptr;
  LevelManager* levels = nullptr;
  PlayerManager* players = nullptr;
  GameScene* scene = nullptr;
  LevelData* run = nullptr;
  std::vector<std::string> sounds;
};

}  // namespace battle_test
