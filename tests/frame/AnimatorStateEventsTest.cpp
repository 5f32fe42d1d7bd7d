#include <string>
#include <vector>

#include "engine/res/Template.h"
#include "engine/world/Animator.h"
#include "frame/AnimatorStateEvents.h"
#include "tests/support/EngineTest.h"

using namespace engine;

namespace {

// The fixture controller: layer 0 "Base" (move, sprint, hurt, attack with an
// exit to move fading 0.1 s, dead), layer 1 "Upper" (aim).
class AnimatorStateEventsTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    UseResourcesRoot(testing_support::FixturesDir() / "world");
    go = GameObject::Create("enemy");
    animator = go->AddComponent<Animator>();
    animator->SetController(AnimatorController::Load("Animators/Enemy"));
    ASSERT_NE(animator->controller(), nullptr);
    watcher = go->AddComponent<AnimatorStateEvents>();
    auto note = [this](const char* what) {
      return [this, what](Animator* a, const AnimatorStateInfo& info, int layer) {
        EXPECT_EQ(a, animator);
        if (layer == 0) events.push_back(std::string(what) + ":" + (info.name ? *info.name : "?"));
        else upper.push_back(std::string(what) + ":" + (info.name ? *info.name : "?"));
      };
    };
    watcher->onStateEnter.Add(note("enter"));
    watcher->onStateEnterCompleted.Add(note("completed"));
    watcher->onStateUpdate.Add(note("update"));
    watcher->onStateExit.Add(note("exit"));
  }
  void TearDown() override {
    AnimatorController::ClearCache();
    EngineTest::TearDown();
  }
  // The base layer's events of the next frame.
  std::vector<std::string> Frame() {
    events.clear();
    Step();
    return events;
  }
  using Names = std::vector<std::string>;
  GameObject* go = nullptr;
  Animator* animator = nullptr;
  AnimatorStateEvents* watcher = nullptr;
  Names events, upper;
};

TEST_F(AnimatorStateEventsTest, EnterExitAndUpdatesWithAndWithoutTransitions) {
  EXPECT_EQ(Frame(), (Names{"enter:move", "completed:move"}));
  EXPECT_EQ(upper, (Names{"enter:aim", "completed:aim"}));
  EXPECT_EQ(Frame(), (Names{"update:move"}));

  // Switched at once: the old one leaves, the new one enters and completes in that frame.
  animator->Play("dead");
  EXPECT_EQ(Frame(), (Names{"exit:move", "enter:dead", "completed:dead"}));
  EXPECT_EQ(Frame(), (Names{"update:dead"}));

  // Played again from its start: the same state, so only updates.
  animator->Play("dead", 0, 0.f);
  EXPECT_EQ(Frame(), (Names{"update:dead"}));

  // A blend over 0.15 s: enter at its start, updates during it; at its end the
  // state left exits and the new one completes and updates.
  animator->CrossFade("attack", 0.15f);
  EXPECT_EQ(Frame(), (Names{"enter:attack"}));
  int updates = 0;
  Names f;
  for (int i = 0; i < 20 && (f = Frame()) == Names{"update:attack"}; ++i) ++updates;
  EXPECT_GE(updates, 7);  // 0.15 s of 1/60 s frames
  EXPECT_LE(updates, 9);
  EXPECT_EQ(f, (Names{"exit:dead", "completed:attack", "update:attack"}));
  EXPECT_EQ(Frame(), (Names{"update:attack"}));
  // Its clip ends into a fading exit to "move".
  Names rest;
  for (int i = 0; i < 40; ++i) {
    Names f = Frame();
    for (auto& e : f)
      if (e != "update:attack" && e != "update:move") rest.push_back(e);
  }
  EXPECT_EQ(rest, (Names{"enter:move", "exit:attack", "completed:move"}));
}

TEST_F(AnimatorStateEventsTest, TheLeftStateIsReportedAsItWasWhenLeft) {
  Step(31);  // half-way through move's 1 s loop
  float leftAt = -1.f;
  watcher->onStateExit.Add([&](Animator*, const AnimatorStateInfo& info, int layer) {
    if (layer == 0) leftAt = info.normalizedTime;
  });
  animator->CrossFade("attack", 0.05f);
  Step(6);
  EXPECT_NEAR(leftAt, 0.5f, 0.03f);
}

TEST_F(AnimatorStateEventsTest, ANewControllerStartsAfreshAndAHandlerMayRemoveTheWatcher) {
  Step(3);
  auto other = AnimatorController::FromJson(Json::parse(R"({"layers": [{"name": "Only", "defaultState": "idle",
      "states": [{"name": "idle", "length": 1, "loop": true}]}]})"), "other");
  animator->SetController(other);
  EXPECT_EQ(Frame(), (Names{"enter:idle", "completed:idle"})) << "no exit of a state of the old machine";
  EXPECT_EQ(watcher->mLayerCount, 1);

  watcher->onStateUpdate.Add([this](Animator*, const AnimatorStateInfo&, int) { DestroyImmediate(watcher); });
  EXPECT_EQ(Frame(), (Names{"update:idle"}));
  EXPECT_EQ(Frame(), Names{});
}

TEST_F(AnimatorStateEventsTest, WithoutAnAnimatorItIsLoggedAndQuiet) {
  auto* lonely = GameObject::Create("lonely")->AddComponent<AnimatorStateEvents>();
  int calls = 0;
  lonely->onStateEnter.Add([&](Animator*, const AnimatorStateInfo&, int) { ++calls; });
  Step(3);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(logs->Count("no animator to watch"), 1u);
  // Templates can carry it.
  Json node = Json::parse(R"({"name": "x", "components": [{"type": "AnimatorStateEvents"}]})");
  GameObject* x = InstantiateNode(std::make_shared<const Json>(node), node, nullptr, "x");
  ASSERT_NE(x, nullptr);
  EXPECT_NE(x->GetComponent<AnimatorStateEvents>(), nullptr);
}

}  // namespace
