/*
 * Checks three separate pieces of frame code: the A/B group draw, a singleton made on request and
 * a small state machine. The A/B tests run on the engine fixture because the draw takes its roll
 * from the platform's random source and keeps its result in the prefs. Resetting the manager there
 * plays the part of a new launch, since the prefs outlive it. The singleton and state machine
 * tests need no engine and observe order through counters and a log of callbacks.
 */
#include <vector>

#include "engine/platform/Platform.h"
#include "engine/prefs/Prefs.h"
#include "base/ABTestManager.h"
#include "frame/LiteFSM.h"
#include "base/Singleton.h"
#include "tests/support/EngineTest.h"

namespace {

// A random source that answers from a script (then zeros).
class ScriptedRandom : public engine::RandomSource {
 public:
  explicit ScriptedRandom(std::vector<int> ints) : ints_(std::move(ints)) {}
  float Value() override { return 0.f; }
  // The bounds are not applied to scripted values, so a script must hold rolls that are valid for
  // its caller. Once it runs out, the answer is the lower bound.
  int Range(int min, int) override { return next_ < ints_.size() ? ints_[next_++] : min; }

 private:
  std::vector<int> ints_;
  size_t next_ = 0;
};

class ABTestTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The manager's state is static, so groups set by one test would otherwise still be there in
    // the next.
    ABTestManager::ResetForTests();
  }
  void TearDown() override {
    ABTestManager::ResetForTests();
    EngineTest::TearDown();
  }
};

}  // namespace

TEST_F(ABTestTest, FirstLaunchDrawsAndStoresLaterLaunchesReadBack) {
  // Five weights of 1 give running sums 1, 2, 3, 4, 5; a roll of 3 is first below 4, which is
  // group 3.
  engine::Platform::SetRandom(std::make_shared<ScriptedRandom>(std::vector<int>{3}));
  ABTestManager::SetWithWeights({1, 1, 1, 1, 1});
  EXPECT_EQ(ABTestManager::abtValue(), "v1.0.3");
  EXPECT_EQ(engine::Prefs::GetInt("abtest_v1.0", -1), 3);

  // Next launch: the stored group is read back and nothing is drawn.
  ABTestManager::ResetForTests();
  // This script would draw group 0, so reading 3 below can only come from the stored value.
  engine::Platform::SetRandom(std::make_shared<ScriptedRandom>(std::vector<int>{0}));
  ABTestManager::SetWithWeights({1, 1, 1, 1, 1});
  EXPECT_EQ(ABTestManager::Get(), 3);

  // A new version draws afresh and leaves the old key.
  ABTestManager::ResetForTests();
  // The version is part of the key, so nothing is stored yet for 1.1 and the unused 0 of the
  // script is drawn.
  engine::Platform::SetVersion("1.1");
  ABTestManager::SetWithWeights({1, 1, 1, 1, 1});
  EXPECT_EQ(ABTestManager::abtValue(), "v1.1.0");
  EXPECT_EQ(engine::Prefs::GetInt("abtest_v1.0", -1), 3);
}

TEST_F(ABTestTest, DrawsFixedAndText) {
  struct Case { std::vector<int> weights; int roll; int group; };
  // A zero weight is passed over, so roll 0 on {0, 0, 1} lands in group 2. For {1, 2}, roll 1 is
  // no longer below the first sum of 1 and gives group 1. No weights give 0, while weights that
  // sum to zero give their count.
  const Case cases[] = {{{0, 0, 1}, 0, 2}, {{1, 2}, 1, 1}, {{1, 2}, 0, 0}, {{}, 0, 0}, {{0, 0}, 0, 2}};
  for (const Case& c : cases) {
    // Without this a case could read back the group stored by the case before it.
    engine::Prefs::DeleteAll();
    engine::Platform::SetRandom(std::make_shared<ScriptedRandom>(std::vector<int>{c.roll}));
    ABTestManager::SetWithWeights("t", c.weights);
    EXPECT_EQ(ABTestManager::Get("t"), c.group) << c.weights.size() << " weights, roll " << c.roll;
  }
  // A stored group out of range is drawn again and overwritten.
  engine::Prefs::SetInt("abtest_v1.0", 7);
  // Five weights allow groups 0 to 4, so the stored 7 is refused and the roll of 4 picks the last
  // group.
  engine::Platform::SetRandom(std::make_shared<ScriptedRandom>(std::vector<int>{4}));
  ABTestManager::SetWithWeights({1, 1, 1, 1, 1});
  EXPECT_EQ(engine::Prefs::GetInt("abtest_v1.0"), 4);

  ABTestManager::ResetForTests();
  EXPECT_EQ(ABTestManager::abtValue(), "v1.0.0") << "before the draw the group reads 0";
  EXPECT_EQ(ABTestManager::ToString(), "");
  ABTestManager::Fixed(3);
  ABTestManager::Fixed("shop", 1);
  EXPECT_EQ(ABTestManager::ToString(), "v1.0-3,shop-1");
  EXPECT_EQ(engine::Prefs::GetInt("abtest_v1.0"), 4) << "Fixed stores nothing";
}

namespace {
// Records what its constructor sees. The flag starts as true, so the test passes only if the
// constructor really ran and found no instance.
struct ManagerA {
  ManagerA() {
    ++constructed;
    sawSelf = Singleton<ManagerA>::instance() != nullptr;
  }
  static inline int constructed = 0;
  static inline bool sawSelf = true;
};
// Never created, to show that making one singleton leaves that of another type empty.
struct ManagerB {};
}  // namespace

TEST(SingletonTest, CreatedOnceOnRequestOnly) {
  SingletonTestAccess::Reset<ManagerA>();
  EXPECT_EQ(Singleton<ManagerA>::instance(), nullptr);
  Singleton<ManagerA>::Create();
  ManagerA* first = Singleton<ManagerA>::instance();
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(ManagerA::sawSelf) << "inside its constructor the instance still reads empty";
  Singleton<ManagerA>::Create();
  EXPECT_EQ(Singleton<ManagerA>::instance(), first);
  EXPECT_EQ(ManagerA::constructed, 1);
  EXPECT_EQ(Singleton<ManagerB>::instance(), nullptr);
}

TEST(LiteFSMTest, EnterThenUpdateOnLaterAdvances) {
  LiteFSM fsm;
  std::vector<std::string> log;
  auto* a = fsm.Add(
      "A", [&](LiteFSMState* s) { log.push_back("enterA" + std::to_string(s->LoopTimes)); },
      [&](LiteFSMState* s) { log.push_back("updA" + std::to_string(s->LoopTimes)); },
      [&](LiteFSMState*) { log.push_back("exitA"); });
  fsm.Add("B", [&](LiteFSMState*) { log.push_back("enterB"); }, nullptr, nullptr);
  fsm.SetNextState("A");
  // A request is only noted by SetNextState; this advance carries it out and runs enter alone,
  // with both counters at zero. The update callback first runs on the following advance, with
  // LoopTimes 1.
  fsm.Update(0.016f);
  EXPECT_EQ(log, (std::vector<std::string>{"enterA0"}));
  EXPECT_EQ(a->LastState, "");
  EXPECT_FLOAT_EQ(a->TickTime, 0.f);
  fsm.Update(0.016f);
  EXPECT_EQ(log.back(), "updA1");
  EXPECT_FLOAT_EQ(a->TickTime, 0.016f);
  EXPECT_FLOAT_EQ(a->DeltaTime, 0.016f);

  // Requesting B then A again cancels the change.
  fsm.SetNextState("B");
  // A is still the active state, so this replaces the pending B and neither exit nor enter runs;
  // LoopTimes simply goes on to 2.
  fsm.SetNextState("A");
  log.clear();
  fsm.Update(0.016f);
  EXPECT_EQ(log, (std::vector<std::string>{"updA2"}));

  // Requesting none runs the exit at once; the next advance does nothing.
  log.clear();
  fsm.SetNextState(std::nullopt);
  EXPECT_EQ(log, (std::vector<std::string>{"exitA"}));
  fsm.Update(0.016f);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(fsm.activeState(), nullptr);
}

TEST(LiteFSMTest, LockClearParamsAndErrors) {
  LiteFSM fsm;
  int exits = 0;
  fsm.Add("A", nullptr, nullptr, [&](LiteFSMState*) { ++exits; });
  fsm.Add("B");
  fsm.SetNextState("A");
  fsm.StateLocked = true;
  fsm.SetNextState("B");  // ignored
  fsm.Update(0.f);
  EXPECT_EQ(fsm.activeState()->Name, "A") << "a request made before the lock still counts";
  // The lock also holds back a request for no state, which would otherwise run A's exit at once.
  fsm.SetNextState(std::nullopt);
  EXPECT_EQ(exits, 0);
  fsm.StateLocked = false;

  fsm.SetNextState("B");
  // Clear drops the states but not the pending request, so the next Update looks for a B that is
  // gone and throws.
  fsm.Clear();
  EXPECT_EQ(exits, 0) << "Clear runs no exit";
  EXPECT_THROW(fsm.Update(0.f), LiteFSM::MissingStateError);
  EXPECT_EQ(fsm.nextState().value_or(""), "B") << "the request stays pending";
  fsm.Add("B");
  EXPECT_THROW(fsm.Add("B"), LiteFSM::DuplicateStateError);

  EXPECT_EQ(fsm.GetIntParam("x", 7), 7);
  fsm.SetIntParam("x", 3);
  EXPECT_EQ(fsm.GetIntParam("x", 7), 3);
  // Int and float parameters are kept apart: "x" set as an int still reads as the default here.
  EXPECT_FLOAT_EQ(fsm.GetFloatParam("x", 1.5f), 1.5f);
}
