/*
 * Checks the numbers that fly up from a hit: their text and colour, their path, their shrinking
 * and their reuse. Show creates the manager under the root canvas when there is none, then takes a
 * free number or makes one; a finished number shrinks to nothing, goes inactive and returns to
 * freeFlyNumbers. The manager is reached through the static sInstance, so the fixture resets that
 * before it builds the camera and canvas. Tests advance time with Step, 60 frames to the second.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/DamageHandle.h"
#include "battle/FlyNumber.h"

#include "engine/tween/Tween.h"
#include "engine/world/Camera.h"
#include "tests/battle/BattleTest.h"

using namespace engine;

namespace {

class Tinted : public Component, public IDamageHandle {
  SK_COMPONENT(Tinted, Component)

 public:
  Color tint{1, 0, 0, 1};
  Color color() override { return tint; }
  float atkStrikeMultiple() override { return 1.5f; }
  float atkStrikeOdds() override { return 0.f; }
};

class FlyNumberTest : public battle_test::BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    FlyNumberManager::sInstance.Reset();
    camera = MakeTopDownCamera(10.f);
    canvas = MakeRootCanvas();
    // Another child must be on the canvas before the manager is made, or the manager's sibling
    // index would be 0 wherever it was inserted.
    GameObject::Create("hud", canvas->transform(), true);
    attacker = GameObject::Create("attacker")->AddComponent<Tinted>();
    Step();
  }
  FlyNumberManager* Manager() { return FlyNumberManager::sInstance.get(); }
  // Passing true includes inactive objects; without it the finished numbers, which rest inactive,
  // would be missing from the list.
  std::vector<FlyNumber*> Numbers() {
    return Manager() ? Manager()->gameObject()->GetComponentsInChildren<FlyNumber>(true) : std::vector<FlyNumber*>{};
  }
  Vector3 Screen(Vector3 world) {
    Vector3 s = camera->WorldToScreenPoint(world);
    return {s.x, s.y, 0};
  }

  Camera* camera = nullptr;
  GameObject* canvas = nullptr;
  Tinted* attacker = nullptr;
};

TEST_F(FlyNumberTest, ACriticalHitPutsTheWordAboveTheNumber) {
  logs->lines.clear();  // what the start-up of the services said
  // The last argument decides the critical text, not the attacker's own atkStrikeMultiple(), which
  // is 1.5 for both calls.
  FlyNumberManager::Show("12", {}, {1, 0, 0}, attacker, 1.5f);
  FlyNumberManager::Show("7", {}, {1, 0, 0}, attacker, 1.f);
  ASSERT_NE(Manager(), nullptr);
  EXPECT_EQ(Manager()->gameObject()->name(), "_FlyNumberManager_");
  EXPECT_EQ(Manager()->transform()->parent(), canvas->transform());
  EXPECT_EQ(Manager()->transform()->GetSiblingIndex(), 0) << "drawn beneath the rest of the interface";
  auto numbers = Numbers();
  ASSERT_EQ(numbers.size(), 2u);
  EXPECT_EQ(numbers[0]->text(), "Critical!\n12");
  EXPECT_EQ(numbers[1]->text(), "7");
  EXPECT_TRUE(numbers[0]->isRunning);
  EXPECT_EQ(numbers[0]->color(), Color(1, 0, 0, 1));
  for (auto& [level, line] : logs->lines)
    EXPECT_LT(static_cast<int>(level), static_cast<int>(LogLevel::Warning)) << line;
}

TEST_F(FlyNumberTest, FinishedNumbersAreReusedOldestFirst) {
  for (int i = 0; i < 40; ++i) FlyNumberManager::Show(std::to_string(i), {}, {0, 0, 1}, attacker, 1.f);
  EXPECT_EQ(Manager()->numberCount(), 40u);
  Step(75);  // the longest life is 1.15 s
  ASSERT_EQ(Manager()->freeFlyNumbers.size(), 40u);
  for (FlyNumber* n : Numbers()) {
    EXPECT_FALSE(n->isRunning);
    EXPECT_EQ(n->transform()->localScale(), Vector3::zero());
    // A free number rests inactive: no update, nothing for the canvas to walk.
    EXPECT_FALSE(n->gameObject()->activeSelf());
  }
  FlyNumber* oldest = Manager()->freeFlyNumbers.front().get();
  // Forty calls use up exactly the forty free numbers, so the list ends empty and no new number is
  // made.
  for (int i = 0; i < 40; ++i) FlyNumberManager::Show("again", {}, {0, 0, 1}, attacker, 1.f);
  EXPECT_EQ(Manager()->numberCount(), 40u) << "the pool has grown enough";
  EXPECT_TRUE(Manager()->freeFlyNumbers.empty());
  EXPECT_EQ(oldest->text(), "again");
  EXPECT_TRUE(oldest->isRunning);
  EXPECT_TRUE(oldest->gameObject()->activeInHierarchy());
  // Shown again, it flies from its new point in the same frame and runs out its life once more.
  Step(75);
  EXPECT_EQ(Manager()->freeFlyNumbers.size(), 40u);
  EXPECT_FALSE(oldest->gameObject()->activeSelf());
}

TEST_F(FlyNumberTest, AReusedNumberTakesTheNewColourOrKeepsItsLast) {
  ScriptRandom({0});  // speed 6, shrink after 0.7 s: a life of 0.85 s
  FlyNumberManager::Show("1", {}, {0, 0, 1}, attacker, 1.f);
  FlyNumber* n = Numbers().at(0);
  Step(60);
  EXPECT_FALSE(n->isRunning);
  attacker->tint = Color(0, 0, 1, 1);
  FlyNumberManager::Show("2", {}, {0, 0, 1}, attacker, 1.f);
  EXPECT_EQ(n->color(), Color(0, 0, 1, 1));
  Step(60);
  FlyNumberManager::Show("3", {}, {0, 0, 1});
  EXPECT_EQ(Numbers().size(), 1u);
  EXPECT_EQ(n->color(), Color(0, 0, 1, 1)) << "no traits: the last colour stays";
}

TEST_F(FlyNumberTest, ANumberFliesAlongTheHitAndSlowsDown) {
  ScriptRandom({0});  // speed 6
  const Vector3 hit{1, 0, 2};
  // The direction has length 4 but only its heading counts: after one frame z is 2 + 6/60 = 2.1,
  // where an unnormalised vector would give 2.4.
  FlyNumberManager::Show("5", hit, {0, 0, 4}, attacker, 1.f);
  FlyNumber* n = Numbers().at(0);
  const float dt = 1.f / 60.f;
  // Placed in the frame it is shown, one step along.
  EXPECT_NEAR(n->target().z, 2.f + dt * 6.f, 1e-5f);
  Vector3 expected = Screen(n->target());
  EXPECT_NEAR(n->transform()->position().x, expected.x, 1e-3f);
  EXPECT_NEAR(n->transform()->position().y, expected.y, 1e-3f);
  // 6 units per second falling by 16 per second: it stops after 0.375 s.
  Step(22);
  // With the frame of Show, 23 frames or 0.383 s have passed, just beyond the turning point. The
  // exact path peaks at 2 + 6 * 0.375 / 2 = 3.125; moving in whole frames overshoots that a
  // little, which the tolerance allows for.
  const float stopZ = n->target().z;
  EXPECT_NEAR(stopZ, 2.f + 6.f * 0.375f / 2.f, 0.06f);
  Step(10);
  EXPECT_LT(n->target().z, stopZ) << "then it drifts back";

  // Time scale 0: no motion and the shrink waits.
  Time::SetTimeScale(0.f);
  const Vector3 frozen = n->target();
  // These 2 s would outlast the number if its life ran on unscaled time.
  Step(120);
  EXPECT_EQ(n->target(), frozen);
  EXPECT_TRUE(n->isRunning);
  Time::SetTimeScale(1.f);
  Step(40);
  EXPECT_FALSE(n->isRunning);
}

TEST_F(FlyNumberTest, AZeroDirectionStaysOnTheHitPoint) {
  const Vector3 hit{-2, 0, 3};
  FlyNumberManager::Show("9", hit, Vector3::zero(), attacker, 1.f);
  FlyNumber* n = Numbers().at(0);
  Step(20);
  // The comparison is exact: a zero direction must stay zero when normalised, since dividing by
  // its length would give NaN.
  EXPECT_EQ(n->target(), hit);
  const Vector3 s = Screen(hit);
  EXPECT_NEAR(n->transform()->position().x, s.x, 1e-3f);
  EXPECT_NEAR(n->transform()->position().y, s.y, 1e-3f);
  EXPECT_LT(n->transform()->localScale().x, 1.f);
}

TEST_F(FlyNumberTest, ItsScaleFollowsTheBounceAndTheShrinkTweenFrameByFrame) {
  ScriptRandom({0});  // shrink after 0.7 s
  FlyNumberManager::Show("4", {}, {1, 0, 0}, attacker, 1.f);
  FlyNumber* n = Numbers().at(0);
  // The same two tweens on a plain node, started in the same frame.
  Transform* reference = GameObject::Create("reference")->transform();
  // The first tween ends at 0.6 s and the second starts at 0.7 s, so they do not drive the scale
  // together. The end at 0.7 + 0.15 = 0.85 s is 51 frames, which the count below expects.
  Tween::DOScale(reference, 0.5f, 0.6f).SetEase(Ease::OutBounce);
  Tween::DOScale(reference, 0.f, 0.15f).SetDelay(0.7f);
  int frames = 0;
  while (Tween::IsTweening(reference) && frames < 120) {
    Step();
    ++frames;
    ASSERT_NEAR(n->transform()->localScale().x, reference->localScale().x, 1e-5f) << "frame " << frames;
    ASSERT_EQ(n->transform()->localScale(), Vector3::one() * n->transform()->localScale().x);
    // The number must stop running in the same frame its tweens end, not one later.
    ASSERT_EQ(n->isRunning, Tween::IsTweening(reference)) << "frame " << frames;
  }
  EXPECT_EQ(frames, 51) << "a life of 0.85 s";
  EXPECT_EQ(Manager()->freeFlyNumbers.size(), 1u);
  EXPECT_EQ(Manager()->runningCount(), 0u);
}

TEST_F(FlyNumberTest, ANumberDestroyedInFlightLeavesTheOthersFlying) {
  for (int i = 0; i < 3; ++i) FlyNumberManager::Show(std::to_string(i), {}, {0, 0, 1}, attacker, 1.f);
  auto numbers = Numbers();
  ASSERT_EQ(numbers.size(), 3u);
  const Vector3 before = numbers[2]->target();
  engine::Destroy(numbers[1]->gameObject());
  Step();
  EXPECT_EQ(Manager()->runningCount(), 2u);
  EXPECT_NE(numbers[2]->target(), before) << "the others go on flying";
  Step(75);
  EXPECT_EQ(Manager()->freeFlyNumbers.size(), 2u);
  for (int i = 0; i < 3; ++i) FlyNumberManager::Show("again", {}, {0, 0, 1}, attacker, 1.f);
  // numberCount() counts the numbers made, not those alive: 3 at first plus 1 now is 4, although
  // one was destroyed and only three exist.
  EXPECT_EQ(Manager()->numberCount(), 4u) << "two reused, one made";
  EXPECT_EQ(Manager()->runningCount(), 3u);
  Step(75);
  EXPECT_EQ(Manager()->freeFlyNumbers.size(), 3u);
}

TEST_F(FlyNumberTest, ALargePoolGrowsAHandfulAtATime) {
  const size_t from = FlyNumberManager::kSparesFrom, spares = FlyNumberManager::kSpares;
  // Whatever the two constants are, the pool ends up 9 numbers larger than the calls made: (from +
  // 2 * spares - 1) - (from + 2 * spares - 10) = 9, the spares left over from the last handful.
  for (size_t i = 0; i < from + 2 * spares - 10; ++i) FlyNumberManager::Show("1", {}, {1, 0, 0}, attacker, 1.f);
  EXPECT_EQ(Manager()->runningCount(), from + 2 * spares - 10);
  EXPECT_EQ(Manager()->numberCount(), from + 2 * spares - 1) << "one by one up to the threshold, then a handful at a time";
  ASSERT_EQ(Manager()->freeFlyNumbers.size(), 9u);
  FlyNumber* spare = Manager()->freeFlyNumbers.front().get();
  EXPECT_FALSE(spare->isRunning);
  EXPECT_FALSE(spare->gameObject()->activeSelf());
  EXPECT_EQ(spare->transform()->localScale(), Vector3::zero());
  FlyNumberManager::Show("2", {}, {1, 0, 0}, attacker, 1.f);
  EXPECT_EQ(spare->text(), "2") << "the spares are taken first";
  EXPECT_EQ(Manager()->numberCount(), from + 2 * spares - 1);
}

TEST_F(FlyNumberTest, EachSceneMakesItsOwnManager) {
  FlyNumberManager::Show("1", {}, {1, 0, 0});
  FlyNumberManager* first = Manager();
  ASSERT_NE(first, nullptr);
  engine::Destroy(first->gameObject());
  Step();
  // sInstance gives null once its object is destroyed, so the next Show makes a new manager with
  // an empty pool and a count that starts again.
  EXPECT_EQ(Manager(), nullptr);
  FlyNumberManager::Show("2", {}, {1, 0, 0});
  ASSERT_NE(Manager(), nullptr);
  EXPECT_TRUE(Manager()->freeFlyNumbers.empty());
  EXPECT_EQ(Manager()->numberCount(), 1u);

  // Without a canvas nothing is shown.
  engine::Destroy(canvas);
  // The manager is a child of the canvas and goes with it, so the next Show has no place for a new
  // one and only logs.
  Step();
  FlyNumberManager::Show("3", {}, {1, 0, 0});
  EXPECT_EQ(Manager(), nullptr);
  EXPECT_GE(logs->Count("no root canvas"), 1u);
}

}  // namespace
