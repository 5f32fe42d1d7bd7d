// Two events of a run landing in the same frame, played on the shipped
// battle scene with a scripted finger where the player's hand is involved.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "battle/HeadStone.h"
#include "battle_ui/GameSceneContinue.h"
#include "battle_ui/GameSceneResult.h"
#include "battle_ui/GameSceneTreasurePanel.h"
#include "battle_ui/GuideTips.h"
#include "battle_ui/PausePanel.h"
#include "battle_ui/RunWidgets.h"
#include "dialogs/OfferBoxes.h"
#include "engine/res/Resources.h"
#include "engine/res/Template.h"
#include "tests/battle/GameSceneFixture.h"
#include "tests/support/ScriptedFinger.h"

using namespace engine;
using State = GameScene::State;
using Kind = Skarnoth::SceneItem::Type;

namespace {

// A pick-up that reaches the hero in the first frame after it is armed.
class ArrivingPickup : public battle_test::FakePickup {
  SK_COMPONENT(ArrivingPickup, battle_test::FakePickup)

 public:
  // Set while the finger is still down; the next Update clears it before raising, so one arming
  // gives one arrival.
  bool armed = false;

 protected:
  void Update() override {
    if (!armed) return;
    armed = false;
    // Listeners are handed this object itself, so the raise has to come before the object is
    // destroyed.
    Skarnoth::BattleEventsForTests::collected().Raise(this);
    engine::Destroy(gameObject());
  }
};

// Adds to the shipped-scene fixture a finger that drives the frames itself and a pick-up whose
// arrival a test can place in one chosen frame. The tests that run a table of cases load the scene
// anew for each case and end it with NextCase.
class RunCoincidenceTest : public battle_test::GameSceneTest {
 public:
  void SetUp() override {
    GameSceneTest::SetUp();
    // The finger has no clock of its own: whenever a gesture needs a frame to pass, this callback
    // steps the whole game by kDt.
    finger = std::make_unique<testing_support::ScriptedFinger>([this] { Step(1, kDt); });
  }
  // The item is created unarmed, so it can exist through the frames of a press without arriving.
  ArrivingPickup* Arriving(Kind kind, int worth) {
    auto* item = GameObject::Create("arriving")->AddComponent<ArrivingPickup>();
    item->kind = kind;
    item->worth = worth;
    return item;
  }
  // The finger taps `node` while `item` reaches the hero in the frame of the lift.
  void TapAsItArrives(GameObject* node, ArrivingPickup* item) {
    // A failed ASSERT here returns only from this helper, not from the test, so the caller still
    // has to check what the tap opened.
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->activeInHierarchy());
    RectTransform* rt = node->rectTransform();
    Vector3 c[4];
    rt->GetWorldCorners(c);
    // Corners 0 and 2 are diagonally opposite, so their average is the centre of the node.
    const Vector3 mid = (c[0] + c[2]) * 0.5f;
    finger->Press({mid.x, mid.y});
    // Armed between press and lift: armed any earlier, the item could arrive in a frame of the
    // press, and the two events would no longer coincide.
    item->armed = true;
    finger->Lift();
  }
  // Leaves the scene between the cases of a table, as TearDown would, and
  // listens to the sounds again.
  void NextCase() {
    // The scene goes first, then the popups that outlive it. They are destroyed immediately
    // because the loop ends only when the list of popups has emptied; a destruction put off to the
    // end of the frame would keep it spinning.
    SceneManager::LoadSceneNow("Empty");
    while (!PopupPanel::popups().empty()) DestroyImmediate(PopupPanel::popups().back()->gameObject());
    ClearStatics();
    // This has to follow ClearStatics, or the next case would run without its recorder. Each key
    // is kept for the tests to search.
    SampleSound2D::OnKey2Audio = [this](const std::string& key, std::string& clip, bool&, float&, float&) {
      sounds.push_back(key);
      clip.clear();
    };
    sounds.clear();
  }
  // A null panel gives a null node instead of being dereferenced.
  GameObject* Node(PopupPanel* panel, const char* name) {
    return panel ? VoskUtils::FindGameObjectByNameInAllChildren(panel->gameObject(), name) : nullptr;
  }
  // Runs frames until `panel` is gone (or a limit is reached).
  template <class T>
  bool WaitGone(T* panel, int frames = 200) {
    // The Ref turns null once the panel is destroyed, whereas the raw pointer would dangle. A
    // panel that is already gone costs no frame, and 200 frames are about 6.7 s of stepping.
    Ref<T> ref(panel);
    for (int i = 0; i < frames && ref.get(); ++i) Step(1, kDt);
    return !ref.get();
  }

  // Thirty frames make one second, so Step(60, kDt) is 2 s and Step(45, kDt) is 1.5 s.
  static constexpr float kDt = 1.f / 30.f;
  std::unique_ptr<testing_support::ScriptedFinger> finger;
};

// In one frame the tap opens one panel and the pick-up opens another, and both stop time.
// Answering the pick-up's panel brings the state back to playing, but the time scale has to stay 0
// until the tapped panel is closed as well.
TEST_F(RunCoincidenceTest, TimeStandsUntilTheLastStoppingPanelCloses) {
  struct Case {
    const char* name;
    // Functions rather than pointers, because every case loads its own scene and the nodes exist
    // only after that.
    std::function<GameObject*(RunCoincidenceTest&)> button;  // what the finger taps
    Kind kind;
    std::function<void(RunCoincidenceTest&)> answerUpper;  // closes the panel the pick-up opened
    std::function<PopupPanel*(RunCoincidenceTest&)> lower;  // the panel the tap opened
    const char* lowerClose;
  };
  const Case cases[] = {
      {"a pause tap as the experience bar fills",
       [](RunCoincidenceTest& t) { return t.scene->ccpauseBtnTransform()->gameObject(); }, Kind::exp,
       [](RunCoincidenceTest& t) { ASSERT_TRUE(t.PickCard()); },
       [](RunCoincidenceTest& t) -> PopupPanel* { return t.Popup<PausePanel>(); }, "continue"},
      {"a magnet tap as a treasure arrives",
       [](RunCoincidenceTest& t) {
         return VoskUtils::FindGameObjectByNameInAllChildren(t.scene->magnet()->gameObject(), "magnetBtn");
       },
       Kind::treasure,
       [](RunCoincidenceTest& t) {
         auto* chest = t.Popup<GameSceneTreasurePanel>();
         ASSERT_NE(chest, nullptr);
         // The answer is given directly, without the finger; the chest then needs some frames to
         // close, so the case waits for it.
         chest->OnClickGet();
         ASSERT_TRUE(t.WaitGone(chest));
       },
       [](RunCoincidenceTest& t) -> PopupPanel* { return t.Popup<MagnetMessageBox>(); }, "close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(Load(0), nullptr);
    StopWaves();
    Step(3, kDt);
    // A single item has to fill the bar, so it carries the full amount for the first level-up.
    const int worth = c.kind == Kind::exp ? ExpFor(1) : 150;
    TapAsItArrives(c.button(*this), Arriving(c.kind, worth));
    // Both events must have taken effect before the order of closing means anything: the tapped
    // panel is there, and state31 shows that the pick-up's panel is up too.
    ASSERT_NE(c.lower(*this), nullptr);
    ASSERT_EQ(scene->state(), State::state31);
    c.answerUpper(*this);
    ASSERT_EQ(scene->state(), State::playing);
    PopupPanel* lower = c.lower(*this);
    ASSERT_NE(lower, nullptr);
    // The panel the finger opened is still up: nothing moves under it.
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.f);
    // Two seconds of frames are stepped below, and the run's clock may not advance at all.
    const float clock = run->gameTime();
    Step(60, kDt);
    EXPECT_FLOAT_EQ(run->gameTime(), clock);
    // Closing it lets time run again.
    for (int i = 0; i < 20; ++i) Step(1, kDt);  // its opening has played
    // The panel is destroyed while the loop below runs, so it is watched through a Ref.
    Ref<PopupPanel> lowerRef(lower);
    ASSERT_TRUE(finger->TapNode(Node(lower, c.lowerClose)));
    for (int i = 0; i < 200 && lowerRef.get(); ++i) Step(1, kDt);
    EXPECT_EQ(lowerRef.get(), nullptr);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
    Step(30, kDt);
    // One second was stepped after the close; asking for only half of it leaves a margin.
    EXPECT_GT(run->gameTime(), clock + 0.5f);
    NextCase();
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
  }
}

// A wave of the test's own whose finish is already asked for: it completes
// the level at its next step.
Skarnoth::Spawner* FinishingWave() {
  auto* wave = GameObject::Create("last wave")->AddComponent<Skarnoth::Spawner>();
  wave->enableSpawn = false;
  wave->triggerCompleteGame = true;
  wave->SetState(Skarnoth::Spawner::State::finish);
  return wave;
}

// Whether the victory comes in the frame of the tap or later behind the open panel, it must be
// kept rather than applied or dropped, and the result appears once the player continues.
TEST_F(RunCoincidenceTest, AVictoryBehindThePausePanelWaitsUntilItCloses) {
  struct Case {
    const char* name;
    bool waveInTheTapFrame;  // else the completion is raised behind the open panel
  };
  for (const Case& c : {Case{"a wave finishing in the frame of the tap", true},
                        Case{"a completion raised behind the panel", false}}) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(Load(0), nullptr);
    StopWaves();
    Step(3, kDt);
    GameObject* pauseBtn = scene->ccpauseBtnTransform()->gameObject();
    if (c.waveInTheTapFrame) {
      RectTransform* rt = pauseBtn->rectTransform();
      Vector3 k[4];
      rt->GetWorldCorners(k);
      finger->Press({(k[0].x + k[2].x) * 0.5f, (k[0].y + k[2].y) * 0.5f});
      // Created only after the press, so that its completing step falls in the frame of the lift.
      // A wave made earlier could win the level before the tap was finished.
      FinishingWave();
      finger->Lift();
    } else {
      ASSERT_TRUE(finger->TapNode(pauseBtn));
      Skarnoth::BattleEventsForTests::triggerCompleteGame().Raise();
    }
    auto* pause = Popup<PausePanel>();
    ASSERT_NE(pause, nullptr);
    Step(60, kDt);
    // Still a run the player may abandon: nothing was won behind the panel.
    EXPECT_EQ(scene->state(), State::playing);
    ASSERT_TRUE(finger->TapNode(Node(pause, "continue")));
    // These 1.5 s cover the closing of the pause panel and the opening of the result.
    Step(45, kDt);
    EXPECT_EQ(scene->state(), State::succeed);
    EXPECT_NE(Popup<GameSceneResultSucceed>(), nullptr);
    NextCase();
  }
}

// The win and the death fall in the same frame. The defeat shows first, and the victory is held
// until the offer is answered: reviving releases it, declining discards it.
TEST_F(RunCoincidenceTest, AVictoryRightAfterALethalHitWaitsForTheReviveOffersAnswer) {
  struct Case {
    const char* name;
    bool revive;
    State after;
  };
  for (const Case& c : {Case{"revived: the run takes its victory", true, State::succeed},
                        Case{"declined: the defeat stands", false, State::failed}}) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(Load(0), nullptr);
    StopWaves();
    // With no revive left there would be no offer to answer, and the case would test nothing.
    ASSERT_GE(RebornLimit(), 1);
    FinishingWave();
    KillHero();  // the dying hero is still the active one until its frame ends
    Step(1, kDt);
    ASSERT_EQ(scene->state(), State::failed);
    Step(40, kDt);
    auto* offer = Popup<GameSceneContinue>();
    ASSERT_NE(offer, nullptr);
    ASSERT_TRUE(finger->TapNode(Node(offer, c.revive ? "getfree" : "close")));
    Step(45, kDt);
    EXPECT_EQ(scene->state(), c.after);
    EXPECT_EQ(Popup<GameSceneResultSucceed>() != nullptr, c.revive);
    EXPECT_EQ(Popup<GameSceneResultFailed>() != nullptr, !c.revive);
    // Either answer has to use up the held victory; none may be left waiting.
    EXPECT_FALSE(scene->victoryHeld());
    NextCase();
  }
}

TEST_F(RunCoincidenceTest, AChargeUnderWayAtTheWinNeverCompletes) {
  struct Case {
    const char* name;
    bool win;
  };
  for (const Case& c : {Case{"the finger holds on", false}, Case{"the level is won mid-charge", true}}) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(Load(0), nullptr);
    StopWaves();
    // Read afresh in each case, because the first case raises the count by one and only the
    // difference matters.
    const int shown = GameManager::guideChargeSkillTimes();
    ASSERT_LE(shown, 2);
    // Without a charge skill nothing could complete, and the winning case would pass for the wrong
    // reason.
    ASSERT_FALSE(scene->player()->skills(SkillType::charge).empty());
    finger->Press({360.f, 640.f});
    // Ten frames are about 0.33 s, well short of the charge's end, so the win lands in the middle
    // of it. The 60 frames that follow add 2 s, enough for an undisturbed charge to complete.
    Step(10, kDt);  // walking and charging; the charge takes 1.2 s
    ASSERT_EQ(scene->player()->state(), Skarnoth::Player::State::play);
    sounds.clear();
    if (c.win) Skarnoth::BattleEventsForTests::triggerCompleteGame().Raise();
    Step(60, kDt);
    // Stays false when no tips object exists, which counts as no hint shown.
    bool hint = false;
    if (GuideTips* tips = GuideTips::current())
      for (const GuideTipsData& g : tips->guides()) hint = hint || g.tag == "charge";
    const bool completedSound = std::find(sounds.begin(), sounds.end(), "3011") != sounds.end();
    EXPECT_EQ(hint, !c.win);
    EXPECT_EQ(completedSound, !c.win);
    EXPECT_EQ(GameManager::guideChargeSkillTimes(), c.win ? shown : shown + 1);
    finger->Lift();
    NextCase();
  }
}

TEST_F(RunCoincidenceTest, TheRevivedHeroStandsWhereItFellWithOrWithoutItsGrave) {
  struct Case {
    const char* name;
    bool graveTemplate;
  };
  for (const Case& c : {Case{"on its grave", true}, Case{"the grave's template missing", false}}) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(Load(0), nullptr);
    StopWaves();
    Skarnoth::Player* first = scene->player();
    first->transform()->SetPosition({3.f, 0.f, -2.f});
    Step(2, kDt);
    // Read back after two frames instead of reusing the numbers above, so any settling in those
    // frames is not mistaken for a shove later.
    const Vector3 fell = first->transform()->position();
    if (!c.graveTemplate)
      VoskUtils::OverrideResourcesLoad([](const std::string& path) -> std::shared_ptr<const Template> {
        // Only the grave's path is refused; every other template still comes from the real loader.
        // The override is lifted right after the death, so the offer and the revive load as usual.
        if (path == Skarnoth::HeadStone::kTemplatePath) return nullptr;
        return engine::Resources::LoadTemplate(path);
      });
    logs->lines.clear();
    KillHero();
    VoskUtils::OverrideResourcesLoad(nullptr);
    EXPECT_EQ(scene->headStone() != nullptr, c.graveTemplate);
    // A missing template must be reported exactly once, and the revive must still work without the
    // grave.
    EXPECT_EQ(logs->Count("headstone"), c.graveTemplate ? 0u : 1u);
    Step(40, kDt);
    auto* offer = Popup<GameSceneContinue>();
    ASSERT_NE(offer, nullptr);
    sounds.clear();
    ASSERT_TRUE(finger->TapNode(Node(offer, "getfree")));
    // Fetched again after the tap, since the hero from before the death need not be the one now
    // playing.
    Skarnoth::Player* hero = scene->player();
    ASSERT_NE(hero, nullptr);
    // Neither shoved by the grave it stands on nor put anywhere else.
    Step(1, kDt);
    EXPECT_LT((hero->transform()->position() - fell).magnitude(), 0.01f);
    EXPECT_GT(hero->invincibleRemaining(), 2.5f);
    Step(2, kDt);
    EXPECT_LT((hero->transform()->position() - fell).magnitude(), 0.01f);
    // The revive's own skill went off (its blast's sound).
    EXPECT_TRUE(std::find(sounds.begin(), sounds.end(), "3007") != sounds.end());
    NextCase();
  }
}

// Gems that land while the card panel is up must be neither lost nor counted twice.
TEST_F(RunCoincidenceTest, GemsArrivingWithTheLevelUpCountWhenTheCardIsTaken) {
  ASSERT_NE(Load(0), nullptr);
  StopWaves();
  Skarnoth::Player* hero = scene->player();
  const Vector3 h = hero->transform()->position();
  // A ring of gems at one distance: they arrive together, and the first of
  // them fills the bar.
  constexpr int kGems = 40;
  int worth = 0;
  for (int i = 0; i < kGems; ++i) {
    GameObject* gem = VoskUtils::Instantiate("Entities/Items/ExpSmall", nullptr);
    ASSERT_NE(gem, nullptr);
    const float a = 6.2831853f * static_cast<float>(i) / kGems;
    gem->transform()->SetPosition(h + Vector3{std::cos(a), 0.f, std::sin(a)} * 6.f);
    worth += gem->GetComponent<Skarnoth::SceneItem>()->value();
  }
  // Leaves the bar one point short, so the first gem to arrive opens the card panel while the
  // others are landing. The count is read after this, so only the gems add to it.
  Collect(Kind::exp, ExpFor(1) - 1);
  const int before = run->expCount;
  scene->OnMagnetUsed();
  int panels = 0;
  for (int i = 0; i < 900 && run->expCount < before + worth; ++i) {
    Step(1, kDt);
    // A panel that has been answered can still be found while it closes; skipping it avoids
    // answering and counting it twice. The loop gives up after 900 frames, or 30 s.
    if (CardPanel() && !CardPanel()->closing()) {
      ++panels;
      ASSERT_TRUE(PickCard());
    }
  }
  EXPECT_GE(panels, 1);
  EXPECT_EQ(run->expCount, before + worth);
  EXPECT_EQ(scene->state(), State::playing);
}

// Traced in coins: the first chest pays 40 and releases the held 9, making 49; the second pays 70,
// making 119. The 5 that arrive after the death never count.
TEST_F(RunCoincidenceTest, PickupsHeldUnderAPanelAreLostWhenTheRunEndsBeforeItCloses) {
  ASSERT_NE(Load(0), nullptr);
  StopWaves();
  Collect(Kind::treasure, 40);
  ASSERT_EQ(scene->state(), State::state31);
  Collect(Kind::coin, 9);
  Collect(Kind::treasure, 70);  // a second chest opens once the first is answered
  EXPECT_EQ(run->coinCount, 0);
  auto* chest = Popup<GameSceneTreasurePanel>();
  ASSERT_NE(chest, nullptr);
  chest->OnClickGet();
  EXPECT_EQ(run->coinCount, 49);
  // Still state31, because answering the first chest opens the held one without a return to play.
  EXPECT_EQ(scene->state(), State::state31);
  ASSERT_TRUE(WaitGone(chest));
  auto* second = Popup<GameSceneTreasurePanel>();
  ASSERT_NE(second, nullptr);
  // The hero dies under it, and more coins arrive: the run ends when the
  // chest is answered, and those coins are lost with it.
  ASSERT_NE(scene->player(), nullptr);
  KillHero();
  Collect(Kind::coin, 5);
  second->OnClickGet();
  EXPECT_EQ(scene->state(), State::failed);
  EXPECT_EQ(run->coinCount, 119);
}

TEST_F(RunCoincidenceTest, AWaveThatCannotSpawnOrFindItsEnemySaysSoOnce) {
  ASSERT_NE(Load(0), nullptr);
  StopWaves();
  // The fields are pasted into the JSON text as they are, so they must be valid members without a
  // trailing comma.
  auto wave = [](const char* name, const char* fields) {
    const std::string text = std::string(R"({"name": ")") + name + R"(", "components": [{"type": "Spawner", )" +
                             fields + "}]}";
    const Template t{std::string("tests/") + name, std::make_shared<const Json>(Json::parse(text))};
    return engine::Instantiate(t, nullptr);
  };
  logs->lines.clear();
  ASSERT_NE(wave("capped", R"("maxObjectCount": 0, "spawnResources": ["Entities/Enemies/Walker"])"), nullptr);
  ASSERT_NE(wave("timed", R"("maxObjectCount": -1, "finishMode": "lifeTime", "lifeTime": 2)"), nullptr);
  ASSERT_NE(wave("fine", R"("spawnResources": ["Entities/Enemies/Walker"])"), nullptr);
  EXPECT_EQ(logs->Count("'capped': maxObjectCount is 0, so it spawns no unit and never finishes"), 1u);
  EXPECT_EQ(logs->Count("'timed': maxObjectCount is -1, so it spawns no unit"), 1u);
  // The timed wave ends by its life time, so its warning must stop before the clause about never
  // finishing. Count matches part of a line, which is why the shorter text above is found and this
  // longer one is not.
  EXPECT_EQ(logs->Count("'timed': maxObjectCount is -1, so it spawns no unit and"), 0u);
  EXPECT_EQ(logs->Count("'fine'"), 0u);

  // Two waves naming a template that does not exist, stepping for 20 s.
  for (const char* name : {"lost one", "lost two"})
    ASSERT_NE(wave(name, R"("interval": 0.05, "lifeTime": 30, "spawnCountPerTime": 3,
                            "spawnResources": ["Entities/Enemies/Nowhere", "Entities/Enemies/Elsewhere"])"),
              nullptr);
  // About 400 spawn intervals of 0.05 s fit into these 20 s, and the waves' life time of 30 s
  // outlasts them. One line for each pair of wave and path shows that neither repeats nor silences
  // the other.
  Step(600, kDt);
  EXPECT_EQ(logs->Count("'lost one': no enemy template at 'Entities/Enemies/Nowhere'"), 1u);
  EXPECT_EQ(logs->Count("'lost one': no enemy template at 'Entities/Enemies/Elsewhere'"), 1u);
  EXPECT_EQ(logs->Count("'lost two': no enemy template at 'Entities/Enemies/Nowhere'"), 1u);
  EXPECT_EQ(logs->Count("'lost two': no enemy template at 'Entities/Enemies/Elsewhere'"), 1u);
}

TEST_F(RunCoincidenceTest, KillsAfterTheResultPanelOpensAreNotCounted) {
  struct Case {
    const char* name;
    bool victory;
  };
  for (const Case& c : {Case{"victory", true}, Case{"defeat", false}}) {
    SCOPED_TRACE(c.name);
    AttributeUnitRef noRevive;
    if (!c.victory) {
      // Takes the revive away, so the death leads straight to the defeat panel instead of the
      // offer.
      noRevive = MakeAttributeUnit(AttributeUnitTemplate::Tem("m_reborn_plus"), -1.f);
      AttributeNotifier::AddAttributeUnit(noRevive);
    }
    ASSERT_NE(Load(0), nullptr);
    StopWaves();
    std::vector<Skarnoth::Entity*> enemies;
    for (int i = 0; i < 3; ++i) {
      GameObject* go = VoskUtils::Instantiate("Entities/Enemies/Walker", nullptr);
      ASSERT_NE(go, nullptr);
      go->transform()->SetPosition({20.f + 3.f * i, 0.f, 20.f});
      enemies.push_back(go->GetComponent<Skarnoth::Entity>());
    }
    auto kill = [](Skarnoth::Entity* e) { e->BeAttack(nullptr, 1000000, e->transform()->position(), 0.f); };
    kill(enemies[0]);
    if (c.victory) Skarnoth::BattleEventsForTests::triggerCompleteGame().Raise();
    else KillHero();
    kill(enemies[1]);  // still before the result: it counts
    Step(40, kDt);
    PopupPanel* result = c.victory ? static_cast<PopupPanel*>(Popup<GameSceneResultSucceed>())
                                   : static_cast<PopupPanel*>(Popup<GameSceneResultFailed>());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(run->killNumber, 2);
    // The total is fixed once the result is open: three enemies die, but the number stays at 2,
    // both here and in the event sent at the end.
    kill(enemies[2]);  // a missile still in flight
    EXPECT_EQ(run->killNumber, 2);
    // Cleared so that the search below sees only what is sent from here on.
    services->events.clear();
    Step(40, kDt);
    if (c.victory) static_cast<GameSceneResultSucceed*>(result)->OnClickGet();
    else static_cast<GameSceneResultFailed*>(result)->OnClickGet();
    Step(30, kDt);  // the advert after the result
    std::string end;
    for (const std::string& e : services->events)
      if (e.rfind("zq_end_play", 0) == 0) end = e;
    // If no such event was sent, end is still empty and this check fails.
    EXPECT_NE(end.find("kill_num=2"), std::string::npos) << end;
    NextCase();
    // The unit was registered outside the scene, so it is removed by hand and cannot reach later
    // tests.
    if (noRevive) AttributeNotifier::RemoveAttributeUnit(noRevive);
  }
}

}  // namespace
