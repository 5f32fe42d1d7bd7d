/*
 * Plays whole runs of the battle scene and checks how pick-ups, deaths, revives and victory move
 * it between playing, state31, failed and succeed. A test loads a level through the fixture, then
 * raises battle events or calls panel handlers directly, and advances frames with Step wherever a
 * delay or a closing panel matters. While a card or treasure panel holds the scene in state31, a
 * death or victory is kept back and applied once the panel closes. Time scale, resource overrides
 * and attribute units outlive a scene, so tests that run several games or swap a loader put these
 * back themselves.
 */
#include <climits>
#include <string>
#include <vector>

#include "battle/FollowCamera.h"
#include "battle/HeadStone.h"
#include "battle/Joystick.h"
#include "battle_ui/GameSceneContinue.h"
#include "battle_ui/GameSceneResult.h"
#include "battle_ui/GameSceneTreasurePanel.h"
#include "battle_ui/PausePanel.h"
#include "battle_ui/RunWidgets.h"
#include "engine/res/Resources.h"
#include "engine/res/Template.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "tests/battle/GameSceneFixture.h"

using namespace engine;
using battle_test::GameSceneTest;
using State = GameScene::State;
using Kind = Skarnoth::SceneItem::Type;

namespace {

// Falls back to "?" when the label is missing, so a comparison fails with readable text instead of
// crashing on a null pointer.
std::string ClockText(GameScene* s) { return s->ccgameTime_Text() ? s->ccgameTime_Text()->text() : "?"; }

TEST_F(GameSceneTest, SetUpStartsTheRunOnTheSelectedLevel) {
  // Read before Load, because loading the scene already counts as a play.
  const int plays = levels->levels[0]->playTimes;
  ASSERT_NE(Load(0), nullptr);
  EXPECT_EQ(scene->state(), State::playing);
  EXPECT_EQ(scene->currentLevel(), levels->levels[0].get());
  EXPECT_EQ(levels->levels[0]->playTimes, plays + 1);
  EXPECT_EQ(services->Count("zq_start_play"), 1u);
  EXPECT_EQ(services->Count("zq_stage_enter type=gameScene"), 1u);
  EXPECT_EQ(services->banners.size(), 1u);
  ASSERT_NE(scene->player(), nullptr);
  EXPECT_EQ(Skarnoth::Player::active, scene->player());
  ASSERT_NE(FollowCamera::active, nullptr);
  EXPECT_EQ(FollowCamera::active->target.get(), scene->player()->transform());
  EXPECT_NE(scene->enemySpawner(), nullptr);
  EXPECT_NE(scene->expBar(), nullptr);
  EXPECT_NE(scene->magnet(), nullptr);
  EXPECT_NE(scene->collectBox(), nullptr);
  EXPECT_NE(scene->joystick(), nullptr);
  EXPECT_NE(Skarnoth::World::active(), nullptr);
  EXPECT_EQ(ClockText(scene), "00:00");
  EXPECT_TRUE(run->isRecording());
  EXPECT_EQ(logs->Count(LogLevel::Error), 0u);
}

// The label changes on whole-second ticks of the run, while FormatClock turns a number of seconds
// into text. The two are checked separately, so long times need no long simulation.
TEST_F(GameSceneTest, TheClockShowsWholeSecondsFromTheFirstTick) {
  ASSERT_NE(Load(0), nullptr);
  StopWaves();
  Step(20, 0.045f);  // 0.9 s: no tick yet
  EXPECT_EQ(ClockText(scene), "00:00");
  // Five more frames bring the total to 25 * 0.045 = 1.125 s, just past the first tick.
  Step(5, 0.045f);
  EXPECT_EQ(ClockText(scene), "00:01");
  struct Case {
    float seconds;
    const char* text;
  };
  // Fractions are cut off, not rounded, so 59.9 stays at 59. Minutes run on past an hour: 3600 s
  // is 60:00, and 6001 s is 100 * 60 + 1, shown as 100:01.
  for (const Case& c : {Case{59.9f, "00:59"}, Case{61.f, "01:01"}, Case{3600.f, "60:00"}, Case{6001.f, "100:01"}}) {
    EXPECT_EQ(GameScene::FormatClock(c.seconds), c.text) << c.seconds;
  }
}

// One pick-up can cross two thresholds, but each level-up needs its own card choice. The level
// therefore rises by one per panel, and the second level-up waits until the first card is taken.
TEST_F(GameSceneTest, TwoLevelUpsInOnePickupOpenTwoCardPanelsInTurn) {
  ASSERT_NE(Load(0), nullptr);
  StopWaves();
  const int level = run->playerExpLevel;
  // ExpFor(2) reads the row one past the current level and subtracts the experience already held,
  // so the amount lands exactly on the second threshold.
  Collect(Kind::exp, ExpFor(2));
  EXPECT_EQ(scene->state(), State::state31);
  ASSERT_NE(CardPanel(), nullptr);
  EXPECT_EQ(run->playerExpLevel, level + 1);
  // Battle time stands still under the panel, so the closing that PickCard waits for has to work
  // at time scale zero.
  EXPECT_FLOAT_EQ(Time::timeScale(), 0.f);
  ASSERT_TRUE(PickCard());
  // The second level-up opens the next panel; still stopped.
  EXPECT_EQ(scene->state(), State::state31);
  ASSERT_NE(CardPanel(), nullptr);
  EXPECT_EQ(run->playerExpLevel, level + 2);
  ASSERT_TRUE(PickCard());
  EXPECT_EQ(scene->state(), State::playing);
  EXPECT_EQ(CardPanel(), nullptr);
  EXPECT_EQ(run->allCards.size(), 2u);
  // Time resumes after the last panel of the chain, not between the two.
  EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
}

TEST_F(GameSceneTest, APickupOutsidePlayingIsLost) {
  struct Case {
    const char* name;
    std::function<void(GameSceneTest&)> into;
    State expected;
  };
  // Each case leaves the playing state by another route: a level-up, a death and a completed game.
  // The functions take the fixture as an argument because the table is built before the scene is
  // loaded.
  const Case cases[] = {
      {"a card panel open", [](GameSceneTest& t) { t.Collect(Kind::exp, t.ExpFor(1)); }, State::state31},
      {"the hero dead", [](GameSceneTest& t) { t.KillHero(); }, State::failed},
      {"the run won", [](GameSceneTest&) { Skarnoth::BattleEventsForTests::triggerCompleteGame().Raise(); }, State::succeed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(Load(0), nullptr);
    StopWaves();
    c.into(*this);
    // Asserted before the pick-ups are raised, since losing them proves nothing if the scene never
    // left the playing state.
    ASSERT_EQ(scene->state(), c.expected);
    // The baseline is taken after the transition, because the card case has itself just added
    // experience and opened a panel.
    const int coins = run->coinCount, exp = run->expCount, panels = static_cast<int>(PopupPanel::popups().size());
    Collect(Kind::coin, 7);
    Collect(Kind::exp, 50);
    // A treasure that got through would show up as an extra panel, which the panel count below
    // catches.
    Collect(Kind::treasure, 200);
    EXPECT_EQ(run->coinCount, coins);
    EXPECT_EQ(run->expCount, exp);
    EXPECT_EQ(static_cast<int>(PopupPanel::popups().size()), panels);
    EXPECT_EQ(scene->state(), c.expected);
    // Kills still count after the run stopped.
    const int kills = run->killNumber;
    // The waves are stopped, so the enemy to kill is made by hand.
    GameObject* enemy = VoskUtils::Instantiate("Entities/Enemies/Walker", nullptr);
    ASSERT_NE(enemy, nullptr);
    enemy->GetComponent<Skarnoth::Entity>()->BeAttack(nullptr, 1000000, enemy->transform()->position(), 0.f);
    EXPECT_EQ(run->killNumber, kills + 1);
    // TearDown runs once per test, not once per case. The scene, event subscribers and panels of
    // this case are removed here, or they would leak into the next one.
    engine::SceneManager::LoadSceneNow("Empty");
    ClearStatics();
    while (!PopupPanel::popups().empty()) DestroyImmediate(PopupPanel::popups().back()->gameObject());
    // The card panel case ends with its panel still open and the time scale at zero, which would
    // freeze the next run.
    Time::SetTimeScale(1.f);
  }
}

TEST_F(GameSceneTest, CoinsExperienceAndHealthPickupsReachTheRun) {
  ASSERT_NE(Load(0), nullptr);
  StopWaves();
  Collect(Kind::coin, 3);
  Collect(Kind::coin, 4);
  EXPECT_EQ(run->coinCount, 7);
  Collect(Kind::exp, 1);
  EXPECT_EQ(run->expCount, 1);
  Skarnoth::Player* hero = scene->player();
  hero->SetHp(10);
  // 10 + 25 gives 35, which must still be below the hero's maximum for the exact comparison to
  // hold.
  Collect(Kind::hp, 25);
  EXPECT_EQ(hero->hp(), 35);
  // Adding INT_MAX to the current 35 would overflow an int, so the cap must be applied without
  // forming that sum.
  Collect(Kind::hp, INT_MAX);  // capped, never wrapped
  EXPECT_EQ(hero->hp(), hero->hpMax());
}

// OnTreasureChosen takes the answering panel, the coins and a flag. An answer counts if it comes
// from the panel that is open now, so repeated or foreign answers pay nothing.
TEST_F(GameSceneTest, TheTreasureIsPaidOnceAndOnlyToItsOwnPanel) {
  ASSERT_NE(Load(0), nullptr);
  StopWaves();
  Collect(Kind::treasure, 200);
  EXPECT_EQ(scene->state(), State::state31);
  auto* panel = Popup<GameSceneTreasurePanel>();
  ASSERT_NE(panel, nullptr);
  // An answer that arrives twice, and one that names no panel.
  scene->OnTreasureChosen(panel, 200, false);
  scene->OnTreasureChosen(panel, 200, false);
  scene->OnTreasureChosen(nullptr, 500, true);
  // Just the first answer pays. Accepting the repeat would give 400, and accepting the nameless
  // one would add 500 more.
  EXPECT_EQ(run->coinCount, 200);
  EXPECT_EQ(scene->state(), State::playing);

  // A card panel's state is not the treasure's: its answer is refused.
  Collect(Kind::exp, ExpFor(1));
  ASSERT_EQ(scene->state(), State::state31);
  // The state is state31 here as it would be for a treasure, so checking the state alone would let
  // this answer through and close the card choice.
  scene->OnTreasureChosen(nullptr, 300, true);
  EXPECT_EQ(run->coinCount, 200);
  EXPECT_EQ(scene->state(), State::state31);
}

TEST_F(GameSceneTest, TheTreasurePanelsGetAllHealsAndPaysThroughTheRealButton) {
  ASSERT_NE(Load(0), nullptr);
  StopWaves();
  Skarnoth::Player* hero = scene->player();
  hero->SetHp(5);
  Collect(Kind::treasure, 120);
  auto* panel = Popup<GameSceneTreasurePanel>();
  ASSERT_NE(panel, nullptr);
  // The panel destroys itself after the click. The Ref turns null at that point, whereas the raw
  // pointer would dangle.
  Ref<GameSceneTreasurePanel> ref(panel);
  panel->OnClickGetAll();
  // Waits at most 300 frames, or 10 s, so a panel that fails to close ends in a failed expectation
  // instead of an endless loop.
  for (int i = 0; i < 300 && ref.get(); ++i) Step(1, 1.f / 30.f);
  EXPECT_EQ(run->coinCount, 120);
  EXPECT_EQ(hero->hp(), hero->hpMax());
  EXPECT_EQ(scene->state(), State::playing);
}

TEST_F(GameSceneTest, AMissingTreasurePanelLeavesTheCoinsAndTheRunGoesOn) {
  ASSERT_NE(Load(0), nullptr);
  StopWaves();
  // Makes just the treasure panel's template fail to load and passes other paths on to the real
  // loader.
  VoskUtils::OverrideResourcesLoad([](const std::string& path) -> std::shared_ptr<const Template> {
    if (path == GameSceneTreasurePanel::kTemplatePath) return nullptr;
    return engine::Resources::LoadTemplate(path);
  });
  Collect(Kind::treasure, 90);
  // The panel is loaded during the pick-up itself, so the override can go right away. It is global
  // and would otherwise reach later tests.
  VoskUtils::OverrideResourcesLoad(nullptr);
  EXPECT_EQ(run->coinCount, 90);
  // With no panel to answer, staying in state31 would leave the run stuck, so the coins are paid
  // directly and play continues.
  EXPECT_EQ(scene->state(), State::playing);
  Step(3);
  EXPECT_EQ(scene->state(), State::playing);
}

TEST_F(GameSceneTest, AVictoryUnderTheCardPanelIsHeldUntilThePanelCloses) {
  ASSERT_NE(Load(0), nullptr);
  Collect(Kind::exp, ExpFor(1));
  ASSERT_EQ(scene->state(), State::state31);
  Skarnoth::BattleEventsForTests::triggerCompleteGame().Raise();
  Skarnoth::BattleEventsForTests::triggerCompleteGame().Raise();  // a second trigger adds nothing
  EXPECT_EQ(scene->state(), State::state31);
  EXPECT_TRUE(scene->victoryHeld());
  // Closing the panel releases the held victory, so the scene goes straight to succeed and the
  // hold is cleared.
  ASSERT_TRUE(PickCard());
  EXPECT_EQ(scene->state(), State::succeed);
  EXPECT_FALSE(scene->victoryHeld());
  // 40 frames are about 1.3 s, enough for the result panel to appear.
  Step(40, 1.f / 30.f);
  EXPECT_NE(Popup<GameSceneResultSucceed>(), nullptr);
  Skarnoth::BattleEventsForTests::triggerCompleteGame().Raise();
  Step(40, 1.f / 30.f);
  int shown = 0;
  // Counts the panels because Popup returns the first match and would hide a duplicate.
  for (PopupPanel* p : PopupPanel::popups()) shown += dynamic_cast<GameSceneResultSucceed*>(p) ? 1 : 0;
  EXPECT_EQ(shown, 1);
}

// A death and a victory are both held under one panel. The death is applied first, and the victory
// has to survive the revive.
TEST_F(GameSceneTest, ADeathUnderTheTreasurePanelIsAppliedWhenItCloses) {
  ASSERT_NE(Load(0), nullptr);
  StopWaves();
  // Without a revive left, the death would lead to defeat and the offer below would not appear.
  // RebornLimit gives -1 if the attribute slot is missing, which fails here too.
  ASSERT_GE(RebornLimit(), 1);
  const int fails = scene->currentLevel()->failTimes;
  Collect(Kind::treasure, 50);
  ASSERT_EQ(scene->state(), State::state31);
  KillHero();
  EXPECT_EQ(scene->state(), State::state31);
  EXPECT_TRUE(scene->failureHeld());
  Skarnoth::BattleEventsForTests::triggerCompleteGame().Raise();  // and the waves end too
  auto* panel = Popup<GameSceneTreasurePanel>();
  ASSERT_NE(panel, nullptr);
  Ref<GameSceneTreasurePanel> ref(panel);
  panel->OnClickGet();
  for (int i = 0; i < 300 && ref.get(); ++i) Step(1, 1.f / 30.f);
  // The death first: a grave and the revive offer a second later.
  EXPECT_EQ(scene->state(), State::failed);
  EXPECT_EQ(scene->currentLevel()->failTimes, fails + 1);
  EXPECT_NE(scene->headStone(), nullptr);
  // The treasure is still paid although the hero died while its panel was open.
  EXPECT_EQ(run->coinCount, 50);
  Step(40, 1.f / 30.f);
  auto* offer = Popup<GameSceneContinue>();
  ASSERT_NE(offer, nullptr);
  offer->OnClickGetfree();  // the desktop advert answers at once
  Step(2);
  // Back on its feet, the run then takes the victory it was owed.
  EXPECT_EQ(scene->state(), State::succeed);
  EXPECT_EQ(run->rebornTimes, 1);
}

TEST_F(GameSceneTest, RevivesFollowTheGameSetsRebornCount) {
  struct Case {
    const char* name;
    float extraRevives;  // added to the "game" set's reborn_times
    int deathsBeforeDefeat;
  };
  // The limit is one revive with no extra unit. Adding -1 makes it 0, so the first death is the
  // defeat; adding 0 keeps it at 1, so the second one is.
  for (const Case& c : {Case{"no revive", -1.f, 1}, Case{"one revive", 0.f, 2}}) {
    SCOPED_TRACE(c.name);
    AttributeUnitRef unit;
    if (c.extraRevives != 0.f) {
      // Added before Load, so the whole run plays under the changed count.
      unit = MakeAttributeUnit(AttributeUnitTemplate::Tem("m_reborn_plus"), c.extraRevives);
      AttributeNotifier::AddAttributeUnit(unit);
    }
    ASSERT_NE(Load(0), nullptr);
    StopWaves();
    ASSERT_EQ(RebornLimit(), c.deathsBeforeDefeat - 1);
    for (int death = 1; death <= c.deathsBeforeDefeat; ++death) {
      // Saved before the kill, because the scene has no player afterwards. The grave and the
      // revived hero are both compared with this spot.
      const Vector3 where = scene->player()->transform()->position();
      KillHero();
      ASSERT_EQ(scene->state(), State::failed);
      EXPECT_EQ(scene->player(), nullptr);
      // 25 frames are 0.83 s, still inside the one-second pause, so neither the offer nor the
      // defeat panel may be open.
      Step(25, 1.f / 30.f);
      EXPECT_EQ(Popup<GameSceneContinue>(), nullptr);
      EXPECT_EQ(Popup<GameSceneResultFailed>(), nullptr);
      Step(10, 1.f / 30.f);  // 1 s after the death
      if (death < c.deathsBeforeDefeat) {
        ASSERT_NE(scene->headStone(), nullptr);
        EXPECT_NEAR((scene->headStone()->transform()->position() - where).magnitude(), 0.f, 1e-3f);
        auto* offer = Popup<GameSceneContinue>();
        ASSERT_NE(offer, nullptr);
        offer->OnClickGetfree();
        ASSERT_EQ(scene->state(), State::playing);
        ASSERT_NE(scene->player(), nullptr);
        EXPECT_NEAR((scene->player()->transform()->position() - where).magnitude(), 0.f, 1e-3f);
        Step(2);
        EXPECT_EQ(scene->headStone(), nullptr);  // the grave made way for the hero
        // 100 frames are 3.3 s. Without them the next KillHero would hit a hero who can't be hurt
        // yet.
        Step(100, 1.f / 30.f);                     // past the revived hero's invincibility
      } else {
        EXPECT_EQ(Popup<GameSceneContinue>(), nullptr);
        EXPECT_NE(Popup<GameSceneResultFailed>(), nullptr);
      }
    }
    EXPECT_EQ(run->rebornTimes, c.deathsBeforeDefeat - 1);
    engine::SceneManager::LoadSceneNow("Empty");
    while (!PopupPanel::popups().empty()) DestroyImmediate(PopupPanel::popups().back()->gameObject());
    // The unit sits in a static registry that outlives the scene, so leaving it there would lower
    // the revive count of the next case.
    if (unit) AttributeNotifier::RemoveAttributeUnit(unit);
    ClearStatics();
  }
}

TEST_F(GameSceneTest, DecliningTheReviveOpensTheDefeatPanelAtOnceAndLeavesTheGrave) {
  ASSERT_NE(Load(0), nullptr);
  StopWaves();
  KillHero();
  // 31 frames are 1.03 s, just past the pause between death and offer.
  Step(31, 1.f / 30.f);
  auto* offer = Popup<GameSceneContinue>();
  ASSERT_NE(offer, nullptr);
  offer->OnClickClose();
  offer->OnClickClose();  // a second tap
  Step();
  EXPECT_NE(Popup<GameSceneResultFailed>(), nullptr);
  EXPECT_NE(scene->headStone(), nullptr);
  EXPECT_EQ(run->rebornTimes, 0);
  // A late "revive" answer after the offer closed changes nothing.
  scene->OnContinueChosen(true);
  EXPECT_EQ(scene->state(), State::failed);
  EXPECT_EQ(scene->player(), nullptr);
}

TEST_F(GameSceneTest, AMissingReviveOfferEndsTheRunInsteadOfStallingIt) {
  ASSERT_NE(Load(0), nullptr);
  StopWaves();
  VoskUtils::OverrideResourcesLoad([](const std::string& path) -> std::shared_ptr<const Template> {
    if (path == GameSceneContinue::kTemplatePath) return nullptr;
    return engine::Resources::LoadTemplate(path);
  });
  KillHero();
  Step(31, 1.f / 30.f);
  // Unlike the treasure panel, the offer is loaded a second after its cause, so the override has
  // to stay until the steps are done.
  VoskUtils::OverrideResourcesLoad(nullptr);
  EXPECT_EQ(scene->state(), State::failed);
  EXPECT_NE(Popup<GameSceneResultFailed>(), nullptr);
}

// The revived hero is a new object, so the magnet and the skills gained in the run must be handed
// over to it.
TEST_F(GameSceneTest, ARevivedHeroKeepsTheMagnetAndEverySkill) {
  ASSERT_NE(Load(0), nullptr);
  StopWaves();
  scene->OnMagnetUsed();
  EXPECT_TRUE(scene->player()->magnetic);
  // A skill card taken in the run.
  const CardTemplate* skillCard = nullptr;
  // Keeps the first card in the pool that carries a skill; null entries are skipped.
  for (const CardTemplate* c : run->cardPool)
    if (c && c->relatedSkill) skillCard = skillCard ? skillCard : c;
  ASSERT_NE(skillCard, nullptr);
  run->AddNewCard(skillCard, "test");
  // Holds the number of skills per type. The loop after the revive must walk the types in the same
  // order, as the counts are matched by position.
  std::vector<size_t> before;
  for (SkillType t : {SkillType::main, SkillType::auto_, SkillType::charge, SkillType::against, SkillType::reborn})
    before.push_back(scene->player()->skills(t).size());
  KillHero();
  Step(31, 1.f / 30.f);
  ASSERT_NE(Popup<GameSceneContinue>(), nullptr);
  Popup<GameSceneContinue>()->OnClickGetfree();
  Step(2);
  Skarnoth::Player* hero = scene->player();
  ASSERT_NE(hero, nullptr);
  EXPECT_TRUE(hero->magnetic);
  size_t i = 0;
  for (SkillType t : {SkillType::main, SkillType::auto_, SkillType::charge, SkillType::against, SkillType::reborn})
    EXPECT_EQ(hero->skills(t).size(), before[i++]);
}

TEST_F(GameSceneTest, EveryHitUnderAThirdOfTheHealthFlashesTheScreen) {
  ASSERT_NE(Load(0), nullptr);
  StopWaves();
  Skarnoth::Player* hero = scene->player();
  Image* red = scene->ccredScreen_Image();
  ASSERT_NE(red, nullptr);
  hero->BeAttack(nullptr, 1, hero->transform()->position(), 0.f);
  EXPECT_FLOAT_EQ(red->color().a, 0.f);  // healthy: no flash
  // A quarter of the maximum lies below the one-third limit, so the next hit has to flash even
  // though it takes a single point.
  hero->SetHp(hero->hpMax() / 4);
  hero->BeAttack(nullptr, 1, hero->transform()->position(), 0.f);
  EXPECT_FLOAT_EQ(red->color().a, 0.5f);
  // A third of a second is enough for the flash to fade out completely, so the next 0.5 must come
  // from a new hit.
  Step(10, 1.f / 30.f);
  EXPECT_FLOAT_EQ(red->color().a, 0.f);
  hero->BeAttack(nullptr, 100000, hero->transform()->position(), 0.f);  // the killing hit too
  EXPECT_FLOAT_EQ(red->color().a, 0.5f);
}

TEST_F(GameSceneTest, HitsOnWhatIsNoCharacterAreIgnored) {
  ASSERT_NE(Load(0), nullptr);
  StopWaves();
  // A bare Entity is neither hero nor enemy, so its hit must not count as a kill. The raise below
  // covers null arguments.
  auto* plain = GameObject::Create("rock")->AddComponent<Skarnoth::Entity>();
  plain->BeAttack(nullptr, 100, plain->transform()->position(), 0.f);
  Skarnoth::BattleEventsForTests::beAttack().Raise(nullptr, nullptr);
  EXPECT_EQ(run->killNumber, 0);
  EXPECT_EQ(scene->state(), State::playing);
}

TEST_F(GameSceneTest, TheRunStopsAndResumesItsTouchPauseButtonAndClock) {
  ASSERT_NE(Load(0), nullptr);
  StopWaves();
  GameObject* pause = scene->ccpauseBtnTransform()->gameObject();
  EXPECT_TRUE(pause->activeSelf());
  KillHero();
  EXPECT_FALSE(pause->activeSelf());
  EXPECT_FALSE(run->isRecording());
  EXPECT_FALSE(scene->joystick()->isShow());
  Step(31, 1.f / 30.f);
  Popup<GameSceneContinue>()->OnClickGetfree();
  Step(2);
  EXPECT_TRUE(pause->activeSelf());
  EXPECT_TRUE(run->isRecording());
}

TEST_F(GameSceneTest, PauseAndMagnetButtonsReportAndOpenTheirPanels) {
  ASSERT_NE(Load(0), nullptr);
  StopWaves();
  // Loading the scene reports events of its own; clearing them leaves just those caused by the
  // clicks.
  services->events.clear();
  scene->OnClickPause();
  EXPECT_EQ(services->Count("zq_button_click type=ingame_pause"), 1u);
  EXPECT_NE(Popup<PausePanel>(), nullptr);
  EXPECT_FLOAT_EQ(Time::timeScale(), 0.f);
  DestroyImmediate(Popup<PausePanel>()->gameObject());
  scene->OnClickMagnet();
  EXPECT_EQ(services->Count("zq_button_click type=ingame_magnet"), 1u);
}

TEST_F(GameSceneTest, LeavingTheSceneReturnsTheRegistriesToWhereTheyWere) {
  // Measured before Load, since the hero and enemies register attribute sets while the run lasts.
  const size_t sets = AttributeNotifier::attributeSets().size();
  const size_t units = AttributeNotifier::attributeUnits().size();
  ASSERT_NE(Load(0), nullptr);
  Step(200, 1.f / 30.f);  // the first waves are out
  // Guards the test itself: if the run had registered nothing, the equal sizes at the end would
  // prove nothing.
  EXPECT_GT(AttributeNotifier::attributeSets().size(), sets);
  engine::SceneManager::LoadSceneNow("Empty");
  Step();
  EXPECT_EQ(AttributeNotifier::attributeSets().size(), sets);
  EXPECT_EQ(AttributeNotifier::attributeUnits().size(), units);
  EXPECT_TRUE(Skarnoth::World::enemies.empty());
  EXPECT_EQ(GameScene::current(), nullptr);
  // A handler left behind would be called on a destroyed scene the next time the event is raised.
  EXPECT_EQ(Skarnoth::SceneItem::onCollected.Count(), 0u);
  EXPECT_EQ(Skarnoth::Spawner::onTriggerCompleteGame.Count(), 0u);
  EXPECT_EQ(services->bannerHides, 1);
}

}  // namespace
