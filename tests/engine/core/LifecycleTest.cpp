/*
 * Drives the engine frame by frame and checks which component hooks run, in what order and until
 * when. Recorder components append a line per hook or message to one shared log, and the tests
 * create, disable, move or destroy objects, call Step, and compare what Take returns. Take empties
 * the log, so each comparison covers just what happened since the last one. Further tests hold
 * timers, routines, event handlers and weak references to an object across its destruction, and
 * the last one plays random changes to the scene roots against a plain list.
 */
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/time/Time.h"
#include "tests/support/EngineTest.h"

using namespace engine;

namespace {
// Shared by all Recorders, so lines of different components interleave in call order. It outlives
// each test, which is why SetUp empties it.
std::vector<std::string> g_log;

class Recorder : public Component {
  SK_COMPONENT(Recorder, Component)
 public:
  explicit Recorder(std::string tag = "r") : tag_(std::move(tag)) {}
  // Invoke, InvokeRepeating and SendMessage find methods by the strings given here, so a test can
  // only name "Ping" and "Say" on a Recorder.
  static void RegisterMethods(MethodBuilder<Recorder>& b) {
    b.Add("Ping", &Recorder::Ping);
    b.Add("Say", &Recorder::Say);
  }
  void Ping() { g_log.push_back(tag_ + ".Ping"); }
  void Say(const std::string& s) { g_log.push_back(tag_ + ".Say:" + s); }
  void Update() override { g_log.push_back(tag_ + ".Update"); }
  void LateUpdate() override { g_log.push_back(tag_ + ".LateUpdate"); }
  std::function<void()> onUpdate;

 protected:
  void Awake() override { g_log.push_back(tag_ + ".Awake"); }
  void OnEnable() override { g_log.push_back(tag_ + ".OnEnable"); }
  void Start() override { g_log.push_back(tag_ + ".Start"); }
  void OnDisable() override { g_log.push_back(tag_ + ".OnDisable"); }
  void OnDestroy() override { g_log.push_back(tag_ + ".OnDestroy"); }

 private:
  std::string tag_;
};

// Makes another object from inside its Update, once.
class Spawner : public Component {
  SK_COMPONENT(Spawner, Component)
 public:
  void Update() override {
    // Without this guard the second Step would make another child, and its Awake and OnEnable
    // would show up among the first child's Start and Update.
    if (done_) return;
    done_ = true;
    GameObject::Create("child")->AddComponent<Recorder>("late");
  }

 private:
  bool done_ = false;
};

class LifecycleTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_log.clear();
  }
  // Returns the log and empties it. Calling it without using the result throws away lines that the
  // next comparison should not see.
  static std::vector<std::string> Take() {
    auto out = g_log;
    g_log.clear();
    return out;
  }
};
using Log_ = std::vector<std::string>;
}  // namespace

TEST_F(LifecycleTest, HooksRunInOrderAcrossFrames) {
  auto* a = GameObject::Create("a")->AddComponent<Recorder>("a");
  EXPECT_EQ(Take(), (Log_{"a.Awake", "a.OnEnable"})) << "Awake and OnEnable run inside AddComponent";
  GameObject::Create("b")->AddComponent<Recorder>("b");
  Take();

  Step();
  // Each phase runs for all components before the next phase begins, and within a phase they go in
  // creation order: both Starts, then both Updates, then both LateUpdates.
  EXPECT_EQ(Take(), (Log_{"a.Start", "b.Start", "a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate"}));

  Destroy(a->gameObject());
  EXPECT_TRUE(Take().empty()) << "destroying an object waits for the end of the frame";
}

TEST_F(LifecycleTest, DestroyAtEndOfFrameAndComponentAlone) {
  auto* a = GameObject::Create("a")->AddComponent<Recorder>("a");
  auto* go = GameObject::Create("b");
  auto* b = go->AddComponent<Recorder>("b");
  Step();
  Take();
  Destroy(a->gameObject());
  Step();
  // Destroy only marks the object: "a" still gets its Update and LateUpdate in this frame, and the
  // teardown hooks follow after the last LateUpdate.
  EXPECT_EQ(Take(), (Log_{"a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate", "a.OnDisable", "a.OnDestroy"}));

  // Taken while b is alive. After Destroy the raw pointer must not be used again, while the Ref
  // can still be asked and turns false.
  Ref<Recorder> rb(b);
  Destroy(b);
  EXPECT_EQ(Take(), (Log_{"b.OnDisable", "b.OnDestroy"})) << "a component destroyed alone goes at once";
  EXPECT_FALSE(rb);
  EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
  Step();
  EXPECT_TRUE(Take().empty());
}

TEST_F(LifecycleTest, ObjectsMadeDuringAFrameStartOnTheNext) {
  GameObject::Create("s")->AddComponent<Spawner>();
  Step();
  // The child is made during the Update phase, so Awake and OnEnable run at once inside
  // AddComponent, but it gets no Start, Update or LateUpdate until the next Step. The Spawner
  // itself logs nothing.
  EXPECT_EQ(Take(), (Log_{"late.Awake", "late.OnEnable"}));
  Step();
  EXPECT_EQ(Take(), (Log_{"late.Start", "late.Update", "late.LateUpdate"}));
}

TEST_F(LifecycleTest, InactiveObjectsDeferAwakeAndSkipUpdates) {
  auto* parent = GameObject::Create("p");
  // The parent is switched off before the child exists, so the child is inactive from its first
  // moment and its component has never been awake.
  parent->SetActive(false);
  auto* child = GameObject::Create("c", parent->transform());
  child->AddComponent<Recorder>("c");
  EXPECT_TRUE(Take().empty()) << "no hooks on an inactive object";
  Step();
  EXPECT_TRUE(Take().empty());
  // The held-back Awake runs inside SetActive, followed by OnEnable; Start still waits for the
  // next frame. Switching off below likewise runs OnDisable at once, without a Step.
  parent->SetActive(true);
  EXPECT_EQ(Take(), (Log_{"c.Awake", "c.OnEnable"}));
  Step();
  EXPECT_EQ(Take(), (Log_{"c.Start", "c.Update", "c.LateUpdate"}));
  parent->SetActive(false);
  EXPECT_EQ(Take(), (Log_{"c.OnDisable"}));
}

TEST_F(LifecycleTest, DelayedCallsStandStillAtTimeScaleZeroRealWaitsGoOn) {
  auto* r = GameObject::Create("a")->AddComponent<Recorder>("a");
  // Disabling stops the frame hooks but not timers or routines, which the rest of this test
  // depends on.
  r->SetEnabled(false);  // keep Update out of the log
  Take();
  bool realDone = false;
  // A lambda coroutine reaches its captures through the lambda object, not through a copy in its
  // frame, so the lambda must be a named local that outlives the routine.
  auto realWait = [&]() -> Routine {
    co_await RealSeconds{0.5f};
    realDone = true;
  };
  r->Invoke("Ping", 0.5f);
  r->InvokeRepeating("Say", 0.1f, 0.25f);  // Say with no argument logs "a.Say:"
  r->StartCoroutine(realWait());

  Time::SetTimeScale(0.f);
  // Sixty frames of 0.1 s make 6 s of real time, far past both the 0.5 s wait and the 0.5 s
  // Invoke, yet only the real-time wait may end.
  Step(60, 0.1f);
  EXPECT_TRUE(Take().empty()) << "scaled timers stand still at time scale 0";
  EXPECT_TRUE(r->IsInvoking("Ping"));
  EXPECT_TRUE(realDone) << "real-time waits go on at time scale 0";

  Time::SetTimeScale(1.f);
  Step(6, 0.1f);  // 0.6 s of scaled time
  auto log = Take();
  EXPECT_EQ(std::count(log.begin(), log.end(), "a.Ping"), 1);
  // The first call comes after the 0.1 s delay and the others 0.25 s apart. The fourth would be
  // due at 0.85 s, after these six frames.
  EXPECT_EQ(std::count(log.begin(), log.end(), "a.Say:"), 3);  // at 0.1, 0.35 and 0.6
  EXPECT_FALSE(r->IsInvoking("Ping"));
  r->CancelInvoke("Say");
  // One more second would hold further repeats, the first at 0.85 s, so an empty log shows that
  // the cancel took effect.
  Step(10, 0.1f);
  EXPECT_TRUE(Take().empty());
}

TEST_F(LifecycleTest, NothingOfADestroyedComponentRuns) {
  auto* go = GameObject::Create("a");
  auto* r = go->AddComponent<Recorder>("a");
  r->SetEnabled(false);
  Ref<Recorder> ref(r);
  Ref<GameObject> goRef(go);
  int routineSteps = 0, handlerCalls = 0;
  auto loop = [&]() -> Routine {
    for (;;) {
      ++routineSteps;
      co_await NextFrame{};
    }
  };
  Event<int> ev;
  // The handler is tied to r. Nothing removes it by hand, so the later Raise shows that it goes
  // quiet with its owner.
  ev.Add(r, [&](int) { ++handlerCalls; });
  r->Invoke("Ping", 0.1f);
  r->InvokeRepeating("Say", 0.1f, 0.1f);
  r->StartCoroutine(loop());
  EXPECT_EQ(routineSteps, 1) << "a routine runs synchronously up to its first wait";
  Take();

  Destroy(go);
  Step();
  EXPECT_FALSE(ref);
  EXPECT_FALSE(goRef);
  // Read after the destroying frame, since the object lives to the end of that frame and its
  // routine may take one more step in it.
  int stepsAtDestroy = routineSteps;
  Step(30, 0.1f);
  ev.Raise(1);
  EXPECT_EQ(routineSteps, stepsAtDestroy);
  EXPECT_EQ(handlerCalls, 0);
  // The log was last emptied before Destroy, so a Ping during the destroying frame would be
  // counted as well.
  auto log = Take();
  EXPECT_EQ(std::count(log.begin(), log.end(), "a.Ping"), 0);
  EXPECT_EQ(Routines().Count(), 0u);
}

TEST_F(LifecycleTest, MessagesByName) {
  auto* go = GameObject::Create("target");
  go->AddComponent<Recorder>("x");
  go->AddComponent<Recorder>("y");
  Take();
  GameObject::Find("target")->SendMessage("Say", std::string("hi"));
  // One SendMessage reaches both matching components on the object, in the order they were added.
  EXPECT_EQ(Take(), (Log_{"x.Say:hi", "y.Say:hi"}));
  go->SendMessage("Nope");  // logged no-op
  EXPECT_EQ(logs->Count("no receiver"), 1u);
  EXPECT_EQ(GameObject::Find("missing"), nullptr);
}

TEST_F(LifecycleTest, DestroyAfterDelayAndImmediate) {
  auto* a = GameObject::Create("a");
  a->AddComponent<Recorder>("a");
  auto* b = GameObject::Create("b");
  b->AddComponent<Recorder>("b")->SetEnabled(false);
  Ref<GameObject> ra(a), rb(b);
  Destroy(a, 1.f);
  // Five frames make 0.5 s, short of the 1 s delay; six more make 1.1 s. Both checks stay clear of
  // the exact moment, where float rounding could decide.
  Step(5, 0.1f);
  EXPECT_TRUE(ra);
  Step(6, 0.1f);
  EXPECT_FALSE(ra);
  DestroyImmediate(b);
  EXPECT_FALSE(rb);
}

TEST_F(LifecycleTest, DestroyingSelfDuringUpdateIsSafe) {
  class SelfDestroyer : public Component {
    SK_COMPONENT(SelfDestroyer, Component)
   public:
    int updates = 0;
    void Update() override {
      ++updates;
      DestroyImmediate(gameObject());
      ++updates;  // still safe: memory lives until the end of the frame
    }
  };
  auto* go = GameObject::Create("s");
  go->AddComponent<SelfDestroyer>();
  Ref<GameObject> ref(go);
  Step();
  EXPECT_FALSE(ref);
  // A second frame after the object is gone makes sure the update loop no longer visits it.
  Step();
}

// isActiveAndEnabled is kept on the component; it must follow every change
// of the component, its object and the object's parents, also inside hooks.
TEST_F(LifecycleTest, ActiveAndEnabledFollowsEveryChange) {
  class Watcher : public Component {
    SK_COMPONENT(Watcher, Component)
   public:
    // Null until the test sets it, so the OnEnable that runs inside AddComponent is not recorded.
    std::vector<std::string>* seen = nullptr;

   protected:
    void OnEnable() override { Note("OnEnable"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }

   private:
    void Note(const char* hook) {
      if (seen) seen->push_back(std::string(hook) + (isActiveAndEnabled() ? ":on" : ":off"));
    }
  };
  auto* root = GameObject::Create("root");
  auto* mid = GameObject::Create("mid", root->transform());
  auto* leaf = GameObject::Create("leaf", mid->transform());
  std::vector<std::string> seen;
  Watcher* w = leaf->AddComponent<Watcher>();
  w->seen = &seen;
  Transform* t = leaf->transform();
  // Checks the watcher and the Transform of the same object together. No step disables the
  // Transform itself, so its flag shows whether the object is active in the tree.
  auto expectState = [&](bool watcher, bool transform) {
    EXPECT_EQ(w->isActiveAndEnabled(), watcher);
    EXPECT_EQ(t->isActiveAndEnabled(), transform);
  };
  expectState(true, true);
  // The rows build on each other and must stay in this order: "grandparent on" expects false only
  // because the row before it switched the leaf itself off.
  const struct {
    const char* what;
    std::function<void()> change;
    bool watcher, transform;
  } steps[] = {
      {"component off", [&] { w->SetEnabled(false); }, false, true},
      {"component on", [&] { w->SetEnabled(true); }, true, true},
      {"grandparent off", [&] { root->SetActive(false); }, false, false},
      {"own object off under an inactive grandparent", [&] { leaf->SetActive(false); }, false, false},
      {"grandparent on, own object still off", [&] { root->SetActive(true); }, false, false},
      {"own object on", [&] { leaf->SetActive(true); }, true, true},
      {"moved under an inactive parent", [&] {
         auto* off = GameObject::Create("off");
         off->SetActive(false);
         leaf->transform()->SetParent(off->transform());
       }, false, false},
      {"moved back", [&] { leaf->transform()->SetParent(mid->transform()); }, true, true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    expectState(s.watcher, s.transform);
  }
  // Eight changes give six hooks: switching the leaf off under an inactive grandparent, and the
  // grandparent on while the leaf is off, leave the state as it was and call nothing. The flag has
  // already changed when the hook runs.
  EXPECT_EQ(seen, (std::vector<std::string>{"OnDisable:off", "OnEnable:on", "OnDisable:off", "OnEnable:on",
                                            "OnDisable:off", "OnEnable:on"}));

  // Made under an inactive parent, then added to: off until the parent wakes.
  auto* sleeper = GameObject::Create("sleeper", leaf->transform());
  leaf->SetActive(false);
  auto* late = GameObject::Create("late", sleeper->transform());
  Watcher* lw = late->AddComponent<Watcher>();
  EXPECT_FALSE(late->transform()->isActiveAndEnabled());
  EXPECT_FALSE(lw->isActiveAndEnabled());
  leaf->SetActive(true);
  EXPECT_TRUE(lw->isActiveAndEnabled());

  // Destroyed: off from the destroy hook on, whether alone or with the tree.
  seen.clear();
  DestroyImmediate(w);
  // When destroyed, the component still reads as on inside OnDisable, unlike when it is switched
  // off.
  EXPECT_EQ(seen, (std::vector<std::string>{"OnDisable:on", "OnDestroy:off"}));
  seen.clear();
  lw->seen = &seen;
  DestroyImmediate(root);
  EXPECT_EQ(seen, (std::vector<std::string>{"OnDisable:on", "OnDestroy:off"}));
}

// The scene roots stay in the order they became roots through every way of
// leaving and joining: destroyed at once or at the end of the frame (many
// in one frame, as when a wave's enemies go), put under another object,
// taken out to the top again. Checked against a plain list after every
// step, with each root's sibling index.
TEST_F(LifecycleTest, RootsKeepTheirOrderThroughEveryWayOfLeavingAndJoining) {
  // Starts from the roots already present, so the comparison holds whatever the fixture has put in
  // the scene.
  std::vector<GameObject*> model(Engine::Current().roots());
  std::vector<GameObject*> children;
  // A fixed seed gives the same sequence in each run, so the step number in a failure message can
  // be reproduced.
  std::mt19937 rng(3);
  int made = 0;
  // The list must not be empty, or the remainder would divide by zero; callers test for that
  // first.
  auto pick = [&](std::vector<GameObject*>& from) { return from[rng() % from.size()]; };
  auto leave = [&](GameObject* go) { std::erase(model, go); };
  for (int step = 0; step < 3000; ++step) {
    switch (rng() % 8) {
      case 0:
      case 1:
        model.push_back(GameObject::Create("root" + std::to_string(made++)));
        break;
      case 2:  // destroyed at once
        if (!model.empty()) {
          GameObject* go = pick(model);
          leave(go);
          DestroyImmediate(go);
        }
        break;
      case 3: {  // several at the end of the frame
        std::vector<GameObject*> doomed;
        for (int k = 0; k < 4 && !model.empty(); ++k) {
          GameObject* go = pick(model);
          // The model keeps the doomed roots until the loop ends, so the same one can be picked
          // twice. A repeat is skipped, and between one and four roots go.
          if (std::find(doomed.begin(), doomed.end(), go) != doomed.end()) continue;
          Destroy(go);
          doomed.push_back(go);
        }
        for (GameObject* go : doomed) leave(go);
        // Roots that already had children may have been put under others, so a child can sit
        // several levels down and the walk goes up to the top. It runs before Step, while the
        // transforms can still be read.
        std::erase_if(children, [&](GameObject* c) {  // they go with their root
          const Transform* t = c->transform();
          while (t->parent()) t = t->parent();
          return std::find(doomed.begin(), doomed.end(), t->gameObject()) != doomed.end();
        });
        Step();
        break;
      }
      case 4:  // under another root
        if (model.size() >= 2) {
          GameObject* go = pick(model);
          GameObject* parent = pick(model);
          if (go == parent) break;
          leave(go);
          go->transform()->SetParent(parent->transform());
          children.push_back(go);
        }
        break;
      case 5:  // back to the top, at the end
        if (!children.empty()) {
          GameObject* go = children.back();
          children.pop_back();
          if (go->isDestroying() || !go->transform()->parent()) break;
          go->transform()->SetParent(nullptr);
          // An object that comes back joins at the end, not at the place it had before.
          model.push_back(go);
        }
        break;
      default:
        if (!model.empty()) {
          GameObject* go = pick(model);
          const auto at = std::find(model.begin(), model.end(), go) - model.begin();
          ASSERT_EQ(go->transform()->GetSiblingIndex(), at) << "step " << step;
        }
        break;
    }
    // Destroying a root at once takes its children too. They leave the list here, before a later
    // Step ends the frame and their memory with it.
    std::erase_if(children, [](GameObject* go) { return go->isDestroying(); });
    ASSERT_EQ(Engine::Current().roots(), model) << "step " << step;
  }
}
