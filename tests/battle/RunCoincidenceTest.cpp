// Two events of a run landing in the same frame, played on the shipped
// battle scene with a scripted finger where the player's hand is involved.
#include <memory>
#include <string>

#include "battle/HeadStone.h"
#include "battle_ui/GameSceneContinue.h"
#include "battle_ui/GameSceneResult.h"
#include "battle_ui/GameSceneTreasurePanel.h"
#include "battle_ui/PausePanel.h"
#include "battle_ui/RunWidgets.h"
#include "dialogs/OfferBoxes.h"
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
  bool armed = false;

 protected:
  void Update() override {
    if (!armed) return;
    armed = false;
    Skarnoth::SceneItem::onCollected.Raise(this);
    engine::Destroy(gameObject());
  }
};

class RunCoincidenceTest : public battle_test::GameSceneTest {
 public:
  void SetUp() override {
    GameSceneTest::SetUp();
    finger = std::make_unique<testing_support::ScriptedFinger>([this] { Step(1, kDt); });
  }
  ArrivingPickup* Arriving(Kind kind, int worth) {
    auto* item = GameObject::Create("arriving")->AddComponent<ArrivingPickup>();
    item->kind = kind;
    item->worth = worth;
    return item;
  }
  // The finger taps `node` while `item` reaches the hero in the frame of the lift.
  void TapAsItArrives(GameObject* node, ArrivingPickup* item) {
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->activeInHierarchy());
    RectTransform* rt = node->rectTransform();
    Vector3 c[4];
    rt->GetWorldCorners(c);
    const Vector3 mid = (c[0] + c[2]) * 0.5f;
    finger->Press({mid.x, mid.y});
    item->armed = true;
    finger->Lift();
  }
  GameObject* Node(PopupPanel* panel, const char* name) {
    return panel ? VoskUtils::FindGameObjectByNameInAllChildren(panel->gameObject(), name) : nullptr;
  }
  // Runs frames until `panel` is gone (or a limit is reached).
  template <class T>
  bool WaitGone(T* panel, int frames = 200) {
    Ref<T> ref(panel);
    for (int i = 0; i < frames && ref.get(); ++i) Step(1, kDt);
    return !ref.get();
  }

  static constexpr float kDt = 1.f / 30.f;
  std::unique_ptr<testing_support::ScriptedFinger> finger;
};

TEST_F(RunCoincidenceTest, TimeStandsUntilTheLastStoppingPanelCloses) {
  struct Case {
    const char* name;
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
    const int worth = c.kind == Kind::exp ? ExpFor(1) : 150;
    TapAsItArrives(c.button(*this), Arriving(c.kind, worth));
    ASSERT_NE(c.lower(*this), nullptr);
    ASSERT_EQ(scene->state(), State::state31);
    c.answerUpper(*this);
    ASSERT_EQ(scene->state(), State::playing);
    PopupPanel* lower = c.lower(*this);
    ASSERT_NE(lower, nullptr);
    // The panel the finger opened is still up: nothing moves under it.
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.f);
    const float clock = run->gameTime();
    Step(60, kDt);
    EXPECT_FLOAT_EQ(run->gameTime(), clock);
    // Closing it lets time run again.
    for (int i = 0; i < 20; ++i) Step(1, kDt);  // its opening has played
    Ref<PopupPanel> lowerRef(lower);
    ASSERT_TRUE(finger->TapNode(Node(lower, c.lowerClose)));
    for (int i = 0; i < 200 && lowerRef.get(); ++i) Step(1, kDt);
    EXPECT_EQ(lowerRef.get(), nullptr);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
    Step(30, kDt);
    EXPECT_GT(run->gameTime(), clock + 0.5f);
    SceneManager::LoadSceneNow("Empty");
    while (!PopupPanel::popups().empty()) DestroyImmediate(PopupPanel::popups().back()->gameObject());
    ClearStatics();
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
  }
}

}  // namespace
