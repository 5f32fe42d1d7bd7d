/*
 * Drives LiteFSM, a state machine keyed by state names, and EnumStateMachine, which puts typed
 * requests in front of one. A request for a state is only recorded; the next Update enters that
 * state, and later Updates run its update callback. A request for none is different and exits the
 * active state at once. Callbacks write to local logs or counters, so the tests can check the
 * order of calls as well as their number.
 */
#include "frame/EnumStateMachine.h"
#include "frame/LiteFSM.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

TEST(LiteFSMTest, EnterThenUpdateOnLaterAdvances) {
  LiteFSM fsm;
  std::vector<std::string> log;
  auto* a = fsm.Add(
      "A", [&](LiteFSMState* s) { log.push_back("enterA" + std::to_string(s->LoopTimes)); },
      [&](LiteFSMState* s) { log.push_back("updA" + std::to_string(s->LoopTimes)); },
      [&](LiteFSMState*) { log.push_back("exitA"); });
  fsm.Add("B", [&](LiteFSMState*) { log.push_back("enterB"); }, nullptr, nullptr);
  fsm.SetNextState("A");
  // The first Update only enters the state: LoopTimes and TickTime are still 0 and no update
  // callback runs. The second raises LoopTimes to 1 and adds its 0.016 to TickTime.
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
  // A is still the active state, so asking for it drops the pending B. Neither exit nor enter
  // runs, and LoopTimes goes on from 1 to 2.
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
  // The lock refuses a request for none as well, so A's exit does not run and exits stays 0.
  fsm.SetNextState(std::nullopt);
  EXPECT_EQ(exits, 0);
  fsm.StateLocked = false;

  fsm.SetNextState("B");
  // Clear drops the states but keeps the pending name, so the next Update finds no B and throws.
  // That failed advance does not use the request up. B can be added again because the old one is
  // gone; adding it twice after that throws.
  fsm.Clear();
  EXPECT_EQ(exits, 0) << "Clear runs no exit";
  EXPECT_THROW(fsm.Update(0.f), LiteFSM::MissingStateError);
  EXPECT_EQ(fsm.nextState().value_or(""), "B") << "the request stays pending";
  fsm.Add("B");
  EXPECT_THROW(fsm.Add("B"), LiteFSM::DuplicateStateError);

  EXPECT_EQ(fsm.GetIntParam("x", 7), 7);
  fsm.SetIntParam("x", 3);
  EXPECT_EQ(fsm.GetIntParam("x", 7), 3);
  EXPECT_FLOAT_EQ(fsm.GetFloatParam("x", 1.5f), 1.5f);
}

// A request for a name no state has yet waits as that name: it is entered
// once the state is added, and any later request, by name, by state or for
// none, replaces it.
TEST(LiteFSMTest, APendingNameGivesWayToEveryLaterRequest) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas below cannot capture and are handed the machine and
    // the state instead.
    void (*after)(LiteFSM&, LiteFSMState* a);  // run after asking for "late"
    std::optional<std::string> pending;        // nextState() then
    const char* active;                        // the state after an advance ("" for none)
  };
  // Each case starts with b active and "late" pending. Asking for b itself leaves nothing pending
  // and b active, while asking for none exits b, so the advance ends with no active state.
  const Case cases[] = {
      {"the state is added", [](LiteFSM& m, LiteFSMState*) { m.Add("late"); }, "late", "late"},
      {"a known name", [](LiteFSM& m, LiteFSMState*) { m.SetNextState("a"); }, "a", "a"},
      {"a state", [](LiteFSM& m, LiteFSMState* a) { m.SetNextState(a); }, "a", "a"},
      {"none", [](LiteFSM& m, LiteFSMState*) { m.SetNextState(std::nullopt); }, std::nullopt, ""},
      {"the active state's name", [](LiteFSM& m, LiteFSMState*) { m.SetNextState("b"); }, std::nullopt, "b"},
      {"cleared, then added", [](LiteFSM& m, LiteFSMState*) { m.Clear(); m.Add("late"); }, "late", "late"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LiteFSM fsm;
    LiteFSMState* a = fsm.Add("a");
    fsm.Add("b");
    fsm.SetNextState("b");
    fsm.Update(0.f);
    fsm.SetNextState("late");
    EXPECT_EQ(fsm.nextState(), std::optional<std::string>("late"));
    c.after(fsm, a);
    EXPECT_EQ(fsm.nextState(), c.pending);
    ASSERT_NO_THROW(fsm.Update(0.f));
    EXPECT_EQ(fsm.activeState() ? fsm.activeState()->Name : "", c.active);
    EXPECT_FALSE(fsm.nextState().has_value()) << "the advance used the request up";
  }
}

namespace {
// The value none is 3, one past the last index of the three names below, so it has no name and can
// have no state.
enum class Mode { idle = 0, run = 1, stop = 2, none = 3 };
constexpr const char* kModeNames[] = {"idle", "run", "stop"};
}  // namespace

TEST(EnumStateMachineTest, TypedRequestsReachTheNamedMachine) {
  EnumStateMachine<Mode, 3> m{kModeNames, Mode::none};
  std::vector<std::string> log;
  m.Add(Mode::idle);
  m.Add(
      Mode::run, [&](LiteFSMState* s) { log.push_back("enter " + s->Name); },
      [&](LiteFSMState* s) { log.push_back("update " + std::to_string(s->LoopTimes)); },
      [&](LiteFSMState*) { log.push_back("exit run"); });
  m.Add(Mode::stop);
  EXPECT_EQ(m.active(), std::nullopt);
  EXPECT_EQ(m.requested(), Mode::none);

  m.Request(Mode::run);
  EXPECT_EQ(m.requested(), Mode::run) << "the request is recorded at once";
  EXPECT_EQ(m.active(), std::nullopt) << "the machine enters it at its next advance";
  EXPECT_EQ(m.machine().nextState().value_or(""), "run");
  m.Update(0.1f);
  m.Update(0.1f);
  EXPECT_EQ(m.active(), Mode::run);
  EXPECT_EQ(m.machine().activeState()->Name, "run");
  EXPECT_EQ(log, (std::vector<std::string>{"enter run", "update 1"}));

  // A value with no name is no state: ignored, nothing recorded.
  m.Request(Mode::none);
  // The typed side keeps the last accepted value after the machine has entered it, whereas
  // nextState() is empty by then.
  EXPECT_EQ(m.requested(), Mode::run);
  EXPECT_FALSE(m.machine().nextState().has_value());
  EXPECT_EQ(m.Name(Mode::none), nullptr);
  EXPECT_STREQ(m.Name(Mode::stop), "stop");
  EXPECT_THROW(m.Add(Mode::none), std::out_of_range);
  EXPECT_THROW(m.Add(Mode::idle), LiteFSM::DuplicateStateError);

  m.Request(Mode::stop);
  m.Update(0.1f);
  EXPECT_EQ(m.active(), Mode::stop);
  EXPECT_EQ(m.machine().activeState()->LastState, "run");
  // The stop state has no callbacks, so the exit of run is the last entry in the log.
  EXPECT_EQ(log.back(), "exit run");
}
