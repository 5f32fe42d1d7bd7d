/*
 * Starts coroutines on a component and steps the engine by hand to see when each wait ends and
 * what stops a routine. StartCoroutine runs a routine at once up to its first wait; after that it
 * moves on only within Step.
 */
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/time/Routine.h"
#include "engine/time/Time.h"
#include "tests/support/EngineTest.h"

using namespace engine;

namespace {
class RoutineTest : public testing_support::EngineTest {
 protected:
  Component* Owner() {
    // Made on first use and the same from then on, so a test starts and stops its routines on one
    // object.
    if (!owner_) owner_ = GameObject::Create("owner")->AddComponent<Component>();
    return owner_;
  }
  Component* owner_ = nullptr;
};
}  // namespace

TEST_F(RoutineTest, WaitsOnEachClock) {
  std::vector<std::string> log;
  // The routine reads its captures through the lambda object, so the lambda must be a named local
  // that outlives it.
  auto r = [&]() -> Routine {
    log.push_back("start");
    co_await NextFrame{};
    log.push_back("frame" + std::to_string(Time::frameCount()));
    co_await Seconds{1.f};
    log.push_back("scaled");
    co_await RealSeconds{1.f};
    log.push_back("real");
    bool flag = false;
    int frames = 0;
    // True on its third call, which the last Step(3) allows for.
    co_await WaitUntil{[&] { return ++frames >= 3; }};
    (void)flag;
    log.push_back("until");
  };
  Owner()->StartCoroutine(r());
  EXPECT_EQ(log, (std::vector<std::string>{"start"}));
  Step();
  EXPECT_EQ(log.back(), "frame1");
  Time::SetTimeScale(0.f);
  Step(30, 0.1f);
  EXPECT_EQ(log.back(), "frame1") << "scaled waits stand still at time scale 0";
  Time::SetTimeScale(1.f);
  Step(10, 0.1f);
  EXPECT_EQ(log.back(), "scaled");
  Time::SetTimeScale(0.f);
  // Eleven steps make 1.1 s, just over the real second, with scaled time standing still.
  Step(11, 0.1f);
  EXPECT_EQ(log.back(), "real");
  Step(3);
  EXPECT_EQ(log.back(), "until");
}

TEST_F(RoutineTest, NestedRoutinesAndStopping) {
  std::vector<int> log;
  auto child = [&](int n) -> Routine {
    for (int i = 0; i < n; ++i) {
      log.push_back(i);
      co_await NextFrame{};
    }
  };
  auto parent = [&]() -> Routine {
    co_await child(2);
    log.push_back(100);
    co_await child(0);  // finishes at once
    log.push_back(200);
    co_await Seconds{10.f};
    log.push_back(300);
  };
  Coroutine c = Owner()->StartCoroutine(parent());
  EXPECT_EQ(log, (std::vector<int>{0}));
  Step();
  // The first step logs 1. The second ends child(2) and runs on through 100, the empty child(0)
  // and 200 up to the ten-second wait.
  Step();
  EXPECT_EQ(log, (std::vector<int>{0, 1, 100, 200}));
  Owner()->StopCoroutine(c);
  // Twenty seconds would be more than enough for the wait to end, had the routine not been
  // stopped.
  Step(20, 1.f);
  EXPECT_EQ(log.back(), 200);
  EXPECT_EQ(Routines().Count(), 0u);
}

TEST_F(RoutineTest, DeactivatingTheObjectStopsItsRoutines) {
  int steps = 0;
  auto r = [&]() -> Routine {
    for (;;) {
      ++steps;
      co_await NextFrame{};
    }
  };
  Owner()->StartCoroutine(r());
  Step(3);
  // One pass when it was started and one for each of the three steps.
  EXPECT_EQ(steps, 4);
  Owner()->gameObject()->SetActive(false);
  Step(3);
  EXPECT_EQ(steps, 4);
  EXPECT_FALSE(Owner()->StartCoroutine(r())) << "an inactive object starts no routine";
}

TEST_F(RoutineTest, RoutineThatDestroysItsOwnerWhileRunning) {
  int after = 0;
  auto r = [&]() -> Routine {
    co_await NextFrame{};
    DestroyImmediate(Owner()->gameObject());
    ++after;  // the frame lives until this routine suspends
    co_await NextFrame{};
    ++after;
  };
  Owner()->StartCoroutine(r());
  Step(3);
  // The second increment is never reached, because the routine ends with its owner once it
  // suspends.
  EXPECT_EQ(after, 1);
}
