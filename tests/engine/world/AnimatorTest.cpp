#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/res/Template.h"
#include "engine/time/Time.h"
#include "engine/world/Animator.h"
#include "tests/support/EngineTest.h"

namespace engine {
namespace {

// Records the animation events it receives, as "function" or "function:string".
class EventProbe : public Component {
  SK_COMPONENT(EventProbe, Component)

 public:
  static void RegisterMethods(MethodBuilder<EventProbe>& b) {
    b.Add("OnHit", &EventProbe::OnHit);
    b.Add("OnSound", &EventProbe::OnSound);
  }
  void OnHit(const std::string& s) {
    calls.push_back(s.empty() ? "OnHit" : "OnHit:" + s);
    if (onHit) onHit();
  }
  void OnSound(const std::string& s) { calls.push_back("OnSound:" + s); }
  int Count(const std::string& c) const { return int(std::count(calls.begin(), calls.end(), c)); }
  std::vector<std::string> calls;
  std::function<void()> onHit;
};

std::shared_ptr<const AnimatorController> Controller(const char* json) {
  return AnimatorController::FromJson(Json::parse(json), "test");
}

class AnimatorTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    UseResourcesRoot(testing_support::FixturesDir() / "world");
    go = GameObject::Create("enemy");
    probe = go->AddComponent<EventProbe>();
    animator = go->AddComponent<Animator>();
    animator->SetController(AnimatorController::Load("Animators/Enemy"));
    ASSERT_NE(animator->controller(), nullptr);
  }
  void TearDown() override {
    AnimatorController::ClearCache();
    EngineTest::TearDown();
  }
  AnimatorStateInfo Base() const { return animator->GetCurrentAnimatorStateInfo(0); }
  GameObject* go = nullptr;
  EventProbe* probe = nullptr;
  Animator* animator = nullptr;
};

TEST_F(AnimatorTest, ACrossFadeReportsTheNewStateAtOnce) {
  EXPECT_TRUE(Base().IsName("move"));
  animator->CrossFade("attack", 0.15f);
  EXPECT_TRUE(Base().IsName("attack"));
  EXPECT_EQ(Base().normalizedTime, 0.f);
  EXPECT_TRUE(animator->IsInTransition(0));
  Step(6);  // 0.1 s
  EXPECT_TRUE(animator->IsInTransition(0));
  Step(4);
  EXPECT_FALSE(animator->IsInTransition(0));
  EXPECT_TRUE(Base().IsName("attack"));
}

TEST_F(AnimatorTest, ATransitionNamesTheStateItEntersAndTheOneItLeaves) {
  // Outside a transition there is no next or previous state.
  EXPECT_EQ(animator->GetNextAnimatorStateInfo(0).name, nullptr);
  EXPECT_EQ(animator->GetNextAnimatorStateInfo(0).fullPathHash, 0);
  EXPECT_EQ(animator->GetPreviousAnimatorStateInfo(0).fullPathHash, 0);
  EXPECT_EQ(Base().fullPathHash, Animator::StringToHash("Base.move"));
  EXPECT_EQ(Base().shortNameHash, Animator::StringToHash("move"));
  EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(1).fullPathHash, Animator::StringToHash("Upper.aim"));
  Step(30);  // half-way through the 1 s loop
  animator->CrossFade("attack", 0.15f);
  Step(3);
  ASSERT_TRUE(animator->IsInTransition(0));
  AnimatorStateInfo next = animator->GetNextAnimatorStateInfo(0);
  AnimatorStateInfo previous = animator->GetPreviousAnimatorStateInfo(0);
  EXPECT_TRUE(next.IsName("attack"));
  EXPECT_EQ(next.fullPathHash, Animator::StringToHash("Base.attack"));
  EXPECT_EQ(next.fullPathHash, Base().fullPathHash);
  EXPECT_TRUE(previous.IsName("move"));
  EXPECT_NEAR(previous.normalizedTime, 0.5f, 0.02f);  // where it was left
  Step(10);
  EXPECT_FALSE(animator->IsInTransition(0));
  EXPECT_EQ(animator->GetNextAnimatorStateInfo(0).fullPathHash, 0);
  EXPECT_EQ(animator->GetPreviousAnimatorStateInfo(0).name, nullptr);
  // Hashes are fixed: FNV-1a of the text.
  EXPECT_EQ(Animator::StringToHash(""), static_cast<int>(2166136261u));
  EXPECT_EQ(Animator::StringToHash("a"), static_cast<int>(0xe40c292cu));
}

TEST_F(AnimatorTest, NormalisedTimePassesOneOnALoop) {
  Step(90);  // 1.5 s of a 1 s loop
  EXPECT_TRUE(Base().IsName("move"));
  EXPECT_TRUE(Base().loop);
  EXPECT_NEAR(Base().normalizedTime, 1.5f, 0.02f);
  // The speed parameter scales the clip.
  animator->SetFloat("SpeedScale", 2.f);
  Step(30);
  EXPECT_NEAR(Base().normalizedTime, 2.5f, 0.02f);
}

TEST_F(AnimatorTest, AStateWithAnExitMovesOnWhenItsClipEnds) {
  animator->CrossFade("attack", 0.f);
  Step(29);  // 0.483 s of 0.5
  EXPECT_TRUE(Base().IsName("attack"));
  EXPECT_GT(Base().normalizedTime, 0.9f);
  Step(2);
  EXPECT_TRUE(Base().IsName("move"));
  EXPECT_TRUE(animator->IsInTransition(0));  // its exit fades over 0.1 s
  Step(10);
  EXPECT_FALSE(animator->IsInTransition(0));
  // A state without an exit holds past its end.
  animator->Play("dead");
  Step(120);
  EXPECT_TRUE(Base().IsName("dead"));
  EXPECT_GT(Base().normalizedTime, 1.9f);
}

TEST_F(AnimatorTest, EventsFireOncePerPassAlsoAtTheClipsEnd) {
  // A loop: the footstep at 0.5 s of each 1 s pass, whatever the frame steps.
  for (float dt : {1.f / 60.f, 0.3f, 0.7f}) {
    SCOPED_TRACE(dt);
    probe->calls.clear();
    animator->Play("move", 0, 0.f);
    float t = 0.f;
    while (t + dt < 3.2f) {
      Step(1, dt);
      t += dt;
    }
    EXPECT_EQ(probe->Count("OnSound:enemy_footstep_on_sand"), 3);
  }
  // A clip with events at 0.25 s and at its very end (0.5 s), each once.
  probe->calls.clear();
  animator->CrossFade("attack", 0.f);
  Step(60);
  EXPECT_EQ(probe->Count("OnHit"), 1);
  EXPECT_EQ(probe->Count("OnHit:end"), 1);
  // One big step over the whole clip still fires both, in order, once.
  probe->calls.clear();
  animator->CrossFade("attack", 0.f);
  Step(1, 0.6f);
  ASSERT_GE(probe->calls.size(), 2u);
  EXPECT_EQ(probe->calls[0], "OnHit");
  EXPECT_EQ(probe->calls[1], "OnHit:end");
  EXPECT_EQ(probe->Count("OnHit:end"), 1);
}

TEST_F(AnimatorTest, EventsCanBeSwitchedOff) {
  animator->fireEvents = false;
  animator->CrossFade("attack", 0.f);
  Step(120);
  EXPECT_TRUE(probe->calls.empty());
  EXPECT_TRUE(Base().IsName("move"));  // the machine still runs
}

TEST_F(AnimatorTest, LayersWithWeightZeroFireNoEvents) {
  ASSERT_EQ(animator->layerCount(), 2);
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(1).IsName("aim"));
  Step(60);
  EXPECT_EQ(probe->Count("OnHit:upper"), 0);
  animator->SetLayerWeight(1, 1.f);
  EXPECT_EQ(animator->GetLayerWeight(1), 1.f);
  Step(60);  // two passes of 0.5 s
  EXPECT_EQ(probe->Count("OnHit:upper"), 2);
  animator->SetLayerWeight(1, 7.f);
  EXPECT_EQ(animator->GetLayerWeight(1), 1.f);
}

TEST_F(AnimatorTest, BoolsAndTriggersDriveTransitions) {
  animator->SetBool("Sprinting", true);
  Step();
  EXPECT_TRUE(Base().IsName("sprint"));
  animator->SetBool("Sprinting", false);
  Step();
  EXPECT_TRUE(Base().IsName("move"));
  animator->SetTrigger("Hit");
  Step();
  EXPECT_TRUE(Base().IsName("hurt"));
  Step(15);
  EXPECT_TRUE(Base().IsName("move"));  // the trigger was used up
}

TEST_F(AnimatorTest, DampedFloatsApproachTheirTarget) {
  animator->SetFloat("SpeedScale", 0.f);
  float previous = 0.f;
  for (int i = 0; i < 9; ++i) {  // 0.15 s
    animator->SetFloat("SpeedScale", 1.f, 0.15f, 1.f / 60.f);
    float v = animator->GetFloat("SpeedScale");
    EXPECT_GT(v, previous);
    EXPECT_LE(v, 1.f);
    previous = v;
  }
  EXPECT_GT(previous, 0.4f);
  EXPECT_LT(previous, 0.9f);
  for (int i = 0; i < 120; ++i) animator->SetFloat("SpeedScale", 1.f, 0.15f, 1.f / 60.f);
  EXPECT_NEAR(animator->GetFloat("SpeedScale"), 1.f, 1e-3f);
  // No damping time: at once.
  animator->SetFloat("SpeedScale", 3.f, 0.f, 1.f / 60.f);
  EXPECT_EQ(animator->GetFloat("SpeedScale"), 3.f);
}

TEST_F(AnimatorTest, AReceiverThatSwitchesStateStopsTheOldStatesLaterEvents) {
  probe->onHit = [this] { animator->CrossFade("dead", 0.f); };
  animator->CrossFade("attack", 0.f);
  Step(1, 0.6f);  // both attack events are due in this step
  EXPECT_EQ(probe->calls.size(), 1u);
  EXPECT_TRUE(Base().IsName("dead"));
}

TEST_F(AnimatorTest, AReceiverMayDestroyTheObject) {
  int hits = 0;
  probe->onHit = [this, &hits] {
    ++hits;
    DestroyImmediate(go);
  };
  Ref<GameObject> ref(go);
  animator->CrossFade("attack", 0.f);
  Step(1, 0.6f);
  EXPECT_EQ(hits, 1);  // the second event of the step is not sent to the dead object
  EXPECT_FALSE(ref);
  Step(3);
}

// A receiver that replaces the controller while its first layer fires: the
// old controller, whose last owner was the animator, lives until the step
// ends, and its second layer is not advanced on the new one.
TEST_F(AnimatorTest, AReceiverMayReplaceTheController) {
  const std::shared_ptr<const AnimatorController> next = AnimatorController::Load("Animators/Enemy");
  AnimatorController::ClearCache();
  animator->SetController(AnimatorController::Load("Animators/Enemy"));
  AnimatorController::ClearCache();
  ASSERT_NE(animator->controller(), next);
  int hits = 0;
  probe->onHit = [this, &hits, next] {
    ++hits;
    animator->SetController(next);
  };
  animator->CrossFade("attack", 0.f);
  Step(1, 0.6f);
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(animator->controller(), next);
  EXPECT_TRUE(Base().IsName("move"));  // the new controller starts at its defaults
}

TEST_F(AnimatorTest, TimeScaleZeroStopsTheMachines) {
  animator->CrossFade("attack", 0.f);
  Time::SetTimeScale(0.f);
  Step(120);
  EXPECT_TRUE(Base().IsName("attack"));
  EXPECT_TRUE(probe->calls.empty());
  Time::SetTimeScale(1.f);
}

TEST_F(AnimatorTest, UnknownNamesAreLoggedOnceAndIgnored) {
  for (int i = 0; i < 5; ++i) {
    animator->CrossFade("fly", 0.1f);
    animator->SetFloat("Nope", 1.f);
    animator->SetBool("SpeedScale", true);  // a float, not a bool
  }
  EXPECT_TRUE(Base().IsName("move"));
  EXPECT_EQ(logs->Count("'fly'"), 1u);
  EXPECT_EQ(logs->Count("'Nope'"), 1u);
  EXPECT_EQ(logs->Count("bool parameter 'SpeedScale'"), 1u);
  EXPECT_EQ(animator->GetFloat("SpeedScale"), 1.f);
}

TEST_F(AnimatorTest, ReenablingStartsTheDefaultsAgain) {
  animator->CrossFade("dead", 0.f);
  animator->SetFloat("SpeedScale", 4.f);
  go->SetActive(false);
  go->SetActive(true);
  EXPECT_TRUE(Base().IsName("move"));
  EXPECT_EQ(animator->GetFloat("SpeedScale"), 1.f);
}

TEST_F(AnimatorTest, MalformedControllersGiveSafeDefaults) {
  auto c = Controller(R"({"parameters": [{"type": "float"}, {"name": "x", "type": "vector"}, {"name": "ok"}],
    "layers": [{"states": [{"name": "a", "length": -3, "exit": "missing",
                            "events": [{"time": 9, "function": "Late"}, {"time": 0.1}],
                            "transitions": [{"to": "nowhere"}, {"to": "a", "conditions": [{"parameter": "zzz"}]}]},
                           {"length": 1}, {"name": "a"}],
                "defaultState": "b"},
               "not a layer"]})");
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->parameters.size(), 1u);
  EXPECT_EQ(c->parameters[0].name, "ok");
  ASSERT_EQ(c->layers.size(), 1u);
  ASSERT_EQ(c->layers[0].states.size(), 1u);
  const auto& a = c->layers[0].states[0];
  EXPECT_EQ(a.length, 1.f);
  EXPECT_EQ(a.exit, -1);
  ASSERT_EQ(a.events.size(), 1u);
  EXPECT_EQ(a.events[0].time, 1.f);  // moved inside the clip
  EXPECT_TRUE(a.transitions.empty());
  EXPECT_EQ(c->layers[0].defaultState, 0);
  EXPECT_GT(logs->Count(engine::LogLevel::Warning), 8u);
  EXPECT_EQ(Controller("[1, 2]"), nullptr);
  EXPECT_EQ(AnimatorController::Load("Animators/Missing"), nullptr);

  // An animator on a controller without layers does nothing, quietly.
  animator->SetController(Controller("{}"));
  Step(5);
  EXPECT_FALSE(Base().IsName("move"));
  EXPECT_FALSE(animator->IsInTransition(0));
}

TEST_F(AnimatorTest, TemplatesNameTheControllerByPath) {
  Json node = Json::parse(R"({"name": "unit", "components": [
      {"type": "EventProbe"},
      {"type": "Animator", "controller": "Animators/Enemy", "fireEvents": false, "speed": 2}]})");
  // EventProbe is not registered with templates: the line is logged and skipped.
  GameObject* made = InstantiateNode(std::make_shared<const Json>(node), node, nullptr, "test");
  ASSERT_NE(made, nullptr);
  auto* a = made->GetComponent<Animator>();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->controller(), animator->controller());  // one shared, cached controller
  EXPECT_FALSE(a->fireEvents);
  Step(30);  // 0.5 s at speed 2
  EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.f, 0.02f);
}

}  // namespace
}  // namespace engine
