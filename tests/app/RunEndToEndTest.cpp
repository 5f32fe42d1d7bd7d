// Whole runs as a player plays them: the home scene's Play button, the
// loading screen, the battle scene with its real waves, cards, treasure,
// revive offer and result panel, and back home. The only hand on the game
// is a scripted finger on the engine's input; the clock is stepped.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "battle/Enemy.h"
#include "battle/Entity.h"
#include "battle/GameScene.h"
#include "battle/Player.h"
#include "battle/SceneItem.h"
#include "battle/Spawner.h"
#include "battle/World.h"
#include "battle_ui/GameScene31Panel.h"
#include "battle_ui/GameScene31PanelCardItem.h"
#include "battle_ui/GameSceneContinue.h"
#include "battle_ui/GameSceneResult.h"
#include "battle_ui/GameSceneTreasurePanel.h"
#include "data/Attribute.h"
#include "data/GameManager.h"
#include "data/GameManagerTexts.h"
#include "data/LevelData.h"
#include "data/LevelManager.h"
#include "data/PlayerManager.h"
#include "data/Tables.h"
#include "dialogs/PopupPanel.h"
#include "engine/core/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/time/Time.h"
#include "frame/GameApplication.h"
#include "frame/LoadingScene.h"
#include "frame/SampleSound2D.h"
#include "frame/Sound2D.h"
#include "frame/VoskUtils.h"
#include "home/HomeSceneLevelPage.h"
#include "home/HomeScenePage.h"
#include "tests/battle/BattleStatics.h"
#include "tests/frame/ServicesFake.h"
#include "tests/support/EngineTest.h"
#include "tests/support/ScriptedFinger.h"

using namespace engine;

namespace {

constexpr float kDt = 1.f / 20.f;

class RunEndToEndTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Platform::SetScreenSize(720, 1280);
    ClearStatics();
    services = frame_test::ServicesFake::Start();
    GameApplication::Instance();
    SampleSound2D::OnKey2Audio = [](const std::string&, std::string& clip, bool&, float&, float&) { clip.clear(); };
    levels = LevelManager::instance();
    players = PlayerManager::instance();
    finger = std::make_unique<testing_support::ScriptedFinger>([this] { Frame(); });
  }
  void TearDown() override {
    for (const AttributeUnitRef& u : boosts) AttributeNotifier::RemoveAttributeUnit(u);
    SceneManager::LoadSceneNow("Empty");
    while (!PopupPanel::popups().empty()) DestroyImmediate(PopupPanel::popups().back()->gameObject());
    Time::SetTimeScale(1.f);
    ClearStatics();
    frame_test::ServicesFake::Stop();
    EngineTest::TearDown();
  }
  static void ClearStatics() { testing_support::ClearBattleStatics(); }
  // A global bonus for the whole test, as a talent would give it.
  void Boost(const char* row, float value) {
    const AttributeUnitTemplate* t = AttributeUnitTemplate::Tem(row);
    ASSERT_NE(t, nullptr) << row;
    boosts.push_back(MakeAttributeUnit(t, value));
    AttributeNotifier::AddAttributeUnit(boosts.back());
  }

  // One frame, watching what the run does.
  void Frame() {
    Step(1, kDt);
    ++frames;
    minWallet = std::min(minWallet, GameManager::coin());
    if (GameScene* s = GameScene::current(); s && s->levelData()) {
      sawScene = true;
      lastKills = s->levelData()->killNumber;
      lastLevel = s->levelData()->playerExpLevel;
      lastCoins = s->levelData()->coinCount;
      lastGameTime = s->levelData()->gameTime();
      if (Skarnoth::Player* h = s->player()) { ++heroFrames; targetFrames += h->attackTarget() ? 1 : 0; playFrames += h->state() == Skarnoth::Player::State::play ? 1 : 0; }
      maxEnemies = std::max(maxEnemies, (int)Skarnoth::World::enemies.size());
    }
    for (PopupPanel* p : PopupPanel::popups())
      if (dynamic_cast<GameScene31Panel*>(p) && cardPanels.insert(p->id().Packed()).second) ++cardPanelCount;
  }
  // Observers that count on their own what the run should count.
  void Watch() {
    Skarnoth::Entity::onBeAttack.Add([this](Component*, Skarnoth::Entity* e) {
      Skarnoth::Enemy* enemy = e ? e->enemy() : nullptr;
      if (enemy && enemy->hp() <= 0) deadEnemies.insert(enemy->id().Packed());
    });
    Skarnoth::SceneItem::onCollected.Add([this](Skarnoth::SceneItem* item) {
      if (!collected.insert(item->id().Packed()).second) ++collectedTwice;
    });
  }

  GameObject* Node(PopupPanel* panel, const char* name) {
    return panel ? VoskUtils::FindGameObjectByNameInAllChildren(panel->gameObject(), name) : nullptr;
  }
  // The player's answer to whatever panel is on top; false when none is.
  bool AnswerPanel(bool revive) {
    if (PopupPanel::popups().empty()) return false;
    PopupPanel* top = PopupPanel::popups().back();
    if (finger->down()) finger->Lift();
    if (auto* cards = dynamic_cast<GameScene31Panel*>(top)) {
      if (cards->closing() || cards->mCards.empty()) return true;
      // Wait for the faces to settle, then take the middle card.
      Ref<GameScene31Panel> ref(cards);
      for (int i = 0; i < 40 && ref.get(); ++i) Frame();
      if (!ref.get()) return true;
      GameScene31PanelCardItem* face = cards->mCards[cards->mCards.size() / 2];
      EXPECT_TRUE(finger->TapNode(face->gameObject()));
      for (int i = 0; i < 200 && ref.get(); ++i) Frame();
      EXPECT_EQ(ref.get(), nullptr) << "the card panel closes after a tap on a card";
      return true;
    }
    if (dynamic_cast<GameSceneTreasurePanel*>(top)) {
      for (int i = 0; i < 30; ++i) Frame();
      EXPECT_TRUE(finger->TapNode(Node(top, "get")));
      for (int i = 0; i < 60; ++i) Frame();
      return true;
    }
    if (dynamic_cast<GameSceneContinue*>(top)) {
      for (int i = 0; i < 30; ++i) Frame();
      ++reviveOffers;
      deathTimes.push_back(lastGameTime);
      EXPECT_TRUE(finger->TapNode(Node(top, revive ? "getfree" : "close")));
      for (int i = 0; i < 30; ++i) Frame();
      return true;
    }
    if (dynamic_cast<GameSceneResultSucceed*>(top) || dynamic_cast<GameSceneResultFailed*>(top)) {
      for (int i = 0; i < 40; ++i) Frame();
      resultKills = lastKills;
      resultLevel = lastLevel;
      resultCoins = lastCoins;
      resultTime = lastGameTime;
      victory = dynamic_cast<GameSceneResultSucceed*>(top) != nullptr;
      paid = victory ? static_cast<GameSceneResultSucceed*>(top)->mCoinRewardCount
                     : static_cast<GameSceneResultFailed*>(top)->mCoinRewardCount;
      EXPECT_TRUE(finger->TapNode(Node(top, "get")));
      ++resultTaps;
      return true;
    }
    // Anything else on top (the rating prompt after a first clear): its
    // close button.
    for (const char* name : {"nextTimes", "close"})
      if (finger->TapNode(Node(top, name))) return true;
    ADD_FAILURE() << "a popup the finger cannot answer: " << top->gameObject()->name();
    DestroyImmediate(top->gameObject());
    return true;
  }

  // From the home scene: Play, then the run played to its end and back home.
  void PlayFromHome(int maxFrames, bool revive) {
    ASSERT_TRUE(SceneManager::LoadSceneNow("HomeScene"));
    for (int i = 0; i < 20; ++i) Frame();
    auto* page = GameObject::Find("Canvas")->GetComponentInChildren<HomeSceneLevelPage>(true);
    ASSERT_NE(page, nullptr);
    staminaBefore = players->selected()->stamina();
    walletBefore = GameManager::coin();
    ASSERT_TRUE(finger->TapNode(page->ccplay_CustomButton()->gameObject()));
    for (int i = 0; i < 60 && !GameScene::current(); ++i) Frame();
    ASSERT_NE(GameScene::current(), nullptr) << "Play reaches the battle scene";
    EXPECT_EQ(players->selected()->stamina(), staminaBefore - GameManager::config()->constant->levelStaminaCost);
    Watch();
    // The loading screen covers the arena until it has faded out.
    for (int i = 0; i < 120 && LoadingScene::Loading; ++i) Frame();
    ASSERT_FALSE(LoadingScene::Loading);
    if (Skarnoth::Player* hero = GameScene::current()->player()) heroHp = hero->hpMax();
    // Walk in circles round the middle of the screen and answer every panel.
    const Vector2 centre{360.f, 400.f};
    while (frames < maxFrames && resultTaps == 0) {
      if (AnswerPanel(revive)) continue;
      if (!GameScene::current()) break;
      // Now and then the player lifts the finger and puts it down again.
      if (++strokes % 12 == 0 && finger->down()) finger->Lift();
      finger->Circle(centre, 110.f, 10, 2.5f);
    }
    ASSERT_EQ(resultTaps, 1) << "the run reached its result panel within " << maxFrames << " frames";
    // Whatever opened over the result (the rating prompt) is answered, and
    // the result's button is tapped again until the run has left.
    for (int i = 0; i < 20 && GameScene::current(); ++i) {
      for (int k = 0; k < 10; ++k) Frame();
      if (!GameScene::current() || PopupPanel::popups().empty()) continue;
      PopupPanel* top = PopupPanel::popups().back();
      // The rating prompt after a first clear covers the screen: not now.
      GameObject* canvas = GameObject::Find("Canvas");
      if (GameObject* rate = canvas ? VoskUtils::FindGameObjectByNameInAllChildren(canvas, "RatePanel") : nullptr) {
        finger->TapNode(VoskUtils::FindGameObjectByNameInAllChildren(rate, "nextTimes"));
        continue;
      }
      if (dynamic_cast<GameSceneResultSucceed*>(top) || dynamic_cast<GameSceneResultFailed*>(top))
        finger->TapNode(Node(top, "get"));
      else
        AnswerPanel(revive);
    }
    RecordProperty("summary", "frames " + std::to_string(frames) + ", run " + std::to_string(resultTime) + " s, kills " +
                                  std::to_string(resultKills) + ", level " + std::to_string(resultLevel) + ", coins " +
                                  std::to_string(resultCoins) + ", paid " + std::to_string(paid) + ", hero hp " +
                                  std::to_string(heroHp) + ", frames with target " + std::to_string(targetFrames) + "/" + std::to_string(heroFrames) + " play " + std::to_string(playFrames) + " max enemies " + std::to_string(maxEnemies) + ", deaths at " +
                                  (deathTimes.empty() ? std::string("-") : std::to_string(deathTimes[0])));
    for (int i = 0; i < 80 && GameScene::current(); ++i) Frame();
    EXPECT_EQ(GameScene::current(), nullptr);
    EXPECT_NE(GameObject::Find("HomeScene"), nullptr) << "back on the home scene";
  }

  void ExpectTheRunWasCounted(Level* level, int cost) {
    EXPECT_EQ(resultKills, static_cast<int>(deadEnemies.size())) << "every dead enemy is one kill";
    EXPECT_EQ(cardPanelCount, resultLevel - 1) << "one card panel per level-up";
    EXPECT_EQ(collectedTwice, 0);
    EXPECT_GE(level->maxGameTime, resultTime - 0.01f);
    EXPECT_EQ(level->playTimes, 1);
    const LevelTemplate* row = level->template_;
    const int expected = resultCoins + (victory ? row->coinRewardCount : 0) +
                         GameSceneResult::KillCoins(row->kill2CoinFactor, resultKills);
    EXPECT_EQ(paid, expected);
    EXPECT_EQ(GameManager::coin(), walletBefore + paid);
    EXPECT_GE(minWallet, 0);
    EXPECT_EQ(services->Count("zq_end_play"), 1u);
    EXPECT_EQ(services->Count("zq_start_play"), 1u);
    EXPECT_EQ(players->selected()->stamina(), staminaBefore - cost);
    EXPECT_TRUE(Skarnoth::World::enemies.empty());
  }

  std::shared_ptr<frame_test::ServicesFake> services;
  LevelManager* levels = nullptr;
  PlayerManager* players = nullptr;
  std::unique_ptr<testing_support::ScriptedFinger> finger;
  std::vector<AttributeUnitRef> boosts;
  std::set<uint64_t> cardPanels, deadEnemies, collected;
  int frames = 0, cardPanelCount = 0, collectedTwice = 0, reviveOffers = 0, resultTaps = 0;
  int lastKills = 0, lastLevel = 1, lastCoins = 0, resultKills = 0, resultLevel = 1, resultCoins = 0, paid = 0;
  float lastGameTime = 0.f, resultTime = 0.f;
  std::vector<float> deathTimes;
  int strokes = 0;
  int heroHp = 0, heroFrames = 0, targetFrames = 0, playFrames = 0, maxEnemies = 0;
  int staminaBefore = 0, walletBefore = 0, minWallet = 1 << 30;
  bool sawScene = false, victory = false;
};

TEST_F(RunEndToEndTest, AStrongHeroClearsTheFirstLevelAndComesHomeWithItsPay) {
  // A hero with the bonuses of a long career: it outlives the waves.
  Boost("m_player_hp_plus", 20000.f);
  Boost("m_pw_atk_up", 6.f);
  const size_t sets = AttributeNotifier::attributeSets().size();
  const size_t units = AttributeNotifier::attributeUnits().size();
  Level* level = levels->levels[0].get();
  const int cost = GameManager::config()->constant->levelStaminaCost;
  PlayFromHome(static_cast<int>(300.f / kDt) + 4000, true);
  EXPECT_TRUE(victory);
  EXPECT_EQ(reviveOffers, 0);
  EXPECT_EQ(level->failTimes, 0);
  EXPECT_EQ(levels->max(), levels->levels[1].get()) << "the next level is open";
  EXPECT_GE(resultTime, 239.f);  // the first level lasts four minutes
  EXPECT_GT(resultKills, 150);
  ExpectTheRunWasCounted(level, cost);
  EXPECT_EQ(AttributeNotifier::attributeSets().size(), sets);
  EXPECT_EQ(AttributeNotifier::attributeUnits().size(), units);
}

TEST_F(RunEndToEndTest, AFrailHeroDiesTakesItsOneReviveDiesAgainAndLoses) {
  // Ten hit points: the first enemies are enough, twice.
  Boost("m_player_hp_plus", -90.f);
  const size_t sets = AttributeNotifier::attributeSets().size();
  const size_t units = AttributeNotifier::attributeUnits().size();
  Level* level = levels->levels[0].get();
  const int cost = GameManager::config()->constant->levelStaminaCost;
  PlayFromHome(static_cast<int>(240.f / kDt), true);
  EXPECT_FALSE(victory);
  EXPECT_EQ(reviveOffers, 1);
  EXPECT_EQ(level->failTimes, 2);
  EXPECT_EQ(levels->max(), levels->levels[0].get());
  ExpectTheRunWasCounted(level, cost);
  EXPECT_EQ(AttributeNotifier::attributeSets().size(), sets);
  EXPECT_EQ(AttributeNotifier::attributeUnits().size(), units);
}

}  // namespace

namespace {

// Every later level, played from its page to its result and back.
class EveryLevelTest : public RunEndToEndTest, public ::testing::WithParamInterface<int> {};

TEST_P(EveryLevelTest, AStrongHeroClearsTheLevelFromItsPage) {
  const int index = GetParam();
  Boost("m_player_hp_plus", 20000.f * static_cast<float>(index + 1));
  Boost("m_pw_atk_up", 6.f + 3.f * static_cast<float>(index));
  levels->UnlockAll();
  ASSERT_TRUE(levels->Select(index));
  Level* level = levels->levels[static_cast<size_t>(index)].get();
  const float length = 240.f + 60.f * static_cast<float>(index);
  PlayFromHome(static_cast<int>((length + 90.f) / kDt) + 6000, true);
  EXPECT_TRUE(victory);
  EXPECT_EQ(level->playTimes, 1);
  // Levels 1-4 are won when their time is up; the last one when its boss,
  // sent after the final wave, dies.
  EXPECT_GE(resultTime, index < 4 ? length - 1.f : length * 7.f / 8.f + 20.f);
  EXPECT_EQ(resultKills, static_cast<int>(deadEnemies.size()));
  EXPECT_EQ(collectedTwice, 0);
  EXPECT_EQ(services->Count("zq_end_play"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Levels, EveryLevelTest, ::testing::Values(1, 2, 3, 4));

}  // namespace
