#include <cmath>
#include <string>
#include <vector>

#include "battle/FollowCamera.h"
#include "battle/Player.h"
#include "battle/Spawner.h"
#include "dialogs/AlertTips.h"
#include "engine/core/Engine.h"
#include "engine/res/Template.h"
#include "engine/ui/Text.h"
#include "tests/battle/BattleTest.h"

using namespace engine;
using Skarnoth::Spawner;

namespace {

constexpr float kDt = 0.125f;  // exact in binary, so the budgets run out on known frames

class SpawnerTest : public battle_test::BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    Skarnoth::BattleEventsForTests::triggerCompleteGame().Clear();
    MakeRootCanvas();
    hero = GameObject::Create("hero")->AddComponent<Skarnoth::Player>();
    hero->transform()->SetPosition({10.f, 0.f, -4.f});
    Spawner::onTriggerCompleteGame.Add([this] { ++completions; });
  }
  void TearDown() override {
    Skarnoth::BattleEventsForTests::triggerCompleteGame().Clear();
    BattleTest::TearDown();
  }

  // A root spawner on its own object, spawning the test unit.
  Spawner* MakeSpawner(const std::function<void(Spawner&)>& set = {}) {
    auto* go = GameObject::Create("wave");
    auto* s = go->AddComponent<Spawner>();
    s->spawnResources = {"Entities/Waves/Unit"};
    if (set) set(*s);
    return s;
  }
  // Steps until the spawner is dead (or the frame budget is spent); returns
  // the frames taken.
  int RunToDeath(Spawner* s, int maxFrames = 2000) {
    int n = 0;
    while (s->state() != Spawner::State::death && n < maxFrames) {
      Step(1, kDt);
      ++n;
    }
    return n;
  }
  static std::vector<GameObject*> Units() {
    std::vector<GameObject*> out;
    for (GameObject* go : engine::Engine::Current().roots())
      if (go->name() == "Unit" || go->name() == "Pair") out.push_back(go);
    return out;
  }

  Skarnoth::Player* hero = nullptr;
  int completions = 0;
};

struct BudgetCase {
  const char* name;
  Spawner::FinishMode mode;
  float interval;
  float lifeTime;
  int spawnTimes;
  int expectedSteps;
};

TEST_F(SpawnerTest, FinishModesSpendTheirBudgets) {
  // Frames of 1/8 s: a step comes every interval + one frame (the countdown
  // reaches 0 on one frame, the step fires on the next).
  const BudgetCase cases[] = {
      // The defaults: 8 steps, even though they take longer than 8 s.
      {"both, defaults", Spawner::FinishMode::both, 1.f, 8.f, 8, 8},
      // Faster steps: 8 steps are done at 5 s and spawning goes on until 8 s.
      {"both, fast", Spawner::FinishMode::both, 0.5f, 8.f, 8, 12},
      {"lifeTime", Spawner::FinishMode::lifeTime, 0.5f, 8.f, 8, 12},
      {"spawnTimes", Spawner::FinishMode::spawnTimes, 0.5f, 8.f, 8, 8},
      {"any, step budget first", Spawner::FinishMode::any, 0.5f, 8.f, 8, 8},
      {"any, time budget first", Spawner::FinishMode::any, 1.f, 8.f, 20, 7},
      {"any, no steps", Spawner::FinishMode::any, 1.f, 8.f, 0, 0},
  };
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(c.name);
    Spawner* s = MakeSpawner([&](Spawner& w) {
      w.finishMode = c.mode;
      w.interval = c.interval;
      w.lifeTime = c.lifeTime;
      w.spawnTimes = c.spawnTimes;
      w.maxObjectCount = 1000;
    });
    RunToDeath(s);
    EXPECT_EQ(s->state(), Spawner::State::death);
    EXPECT_EQ(static_cast<int>(Units().size()), c.expectedSteps);
    for (GameObject* u : Units()) DestroyImmediate(u);
    DestroyImmediate(s->gameObject());
  }
}

TEST_F(SpawnerTest, AnyWithNoStepsFinishesAtTheFirstUpdate) {
  Spawner* s = MakeSpawner([](Spawner& w) {
    w.finishMode = Spawner::FinishMode::any;
    w.spawnTimes = 0;
  });
  Step(1, kDt);  // enters waiting
  Step(1, kDt);  // delay runs out
  EXPECT_EQ(s->state(), Spawner::State::running);
  Step(1, kDt);  // enters running
  Step(1, kDt);  // first update: the budget is spent
  EXPECT_EQ(s->state(), Spawner::State::finish);
  Step(1, kDt);
  EXPECT_EQ(s->state(), Spawner::State::death);
  EXPECT_TRUE(Units().empty());
}

TEST_F(SpawnerTest, TheCapHoldsStepsBackUntilRoomIsFree) {
  Spawner* s = MakeSpawner([](Spawner& w) {
    w.maxObjectCount = 2;
    w.spawnCountPerTime = 3;
    w.interval = 0.25f;
    w.spawnTimes = 3;
    w.lifeTime = 0.f;
  });
  Step(8, kDt);
  // One step may pass the cap by spawnCountPerTime - 1.
  ASSERT_EQ(Units().size(), 3u);
  EXPECT_EQ(s->aliveCount(), 3);
  Step(40, kDt);
  EXPECT_EQ(Units().size(), 3u);  // held at the cap
  EXPECT_LE(s->spawnRemainingTime(), 0.f);

  // Two die: room for one more step, which comes on the next frame.
  std::vector<GameObject*> units = Units();
  units[0]->GetComponent<Skarnoth::Entity>()->Destroy();
  units[1]->GetComponent<Skarnoth::Entity>()->Destroy();
  Step(1, kDt);  // the bodies go at the end of this frame
  EXPECT_EQ(s->aliveCount(), 1);
  Step(1, kDt);
  EXPECT_EQ(s->aliveCount(), 4);
  EXPECT_EQ(s->spawnTimes, 1);
}

TEST_F(SpawnerTest, LoopVisitsTheMiddleOfEachSectionInTurn) {
  Spawner* s = MakeSpawner([](Spawner& w) {
    w.sectionNumber = 4;
    w.angleRange = {0.f, 360.f};
    w.radius = 10.f;
    w.interval = 0.f;
    w.spawnTimes = 5;
    w.lifeTime = 0.f;
  });
  std::vector<Vector3> placed;
  RunToDeath(s);
  const Vector3 h = hero->transform()->position();
  std::vector<GameObject*> units = Units();
  ASSERT_EQ(units.size(), 5u);
  const float expected[] = {45.f, 135.f, 225.f, 315.f, 45.f};
  for (size_t i = 0; i < units.size(); ++i) {
    const Vector3 p = units[i]->transform()->position();
    const float rad = expected[i] * 3.14159265f / 180.f;
    EXPECT_NEAR(p.x, h.x + 10.f * std::cos(rad), 1e-3f) << i;
    EXPECT_NEAR(p.z, h.z + 10.f * std::sin(rad), 1e-3f) << i;
    EXPECT_NEAR(p.y, h.y, 1e-4f);
    // Each unit looks at the hero.
    const Vector3 f = units[i]->transform()->forward();
    const Vector3 to = (h - p).normalized();
    EXPECT_NEAR(f.x, to.x, 1e-3f);
    EXPECT_NEAR(f.z, to.z, 1e-3f);
  }
}

TEST_F(SpawnerTest, RandomSectionsComeFromTheRandomSource) {
  // Draw 0 picks the template, the next one the section.
  ScriptRandom({0, 2, 0, 0});
  Spawner* s = MakeSpawner([](Spawner& w) {
    w.spawnType = Spawner::LoopType::random;
    w.sectionNumber = 4;
    w.angleRange = {0.f, 360.f};
    w.radius = 2.f;
    w.interval = 0.f;
    w.spawnTimes = 2;
    w.lifeTime = 0.f;
  });
  RunToDeath(s);
  std::vector<GameObject*> units = Units();
  ASSERT_EQ(units.size(), 2u);
  const Vector3 h = hero->transform()->position();
  EXPECT_NEAR(units[0]->transform()->position().x - h.x, 2.f * std::cos(225.f * 3.14159265f / 180.f), 1e-3f);
  EXPECT_NEAR(units[1]->transform()->position().x - h.x, 2.f * std::cos(45.f * 3.14159265f / 180.f), 1e-3f);
}

TEST_F(SpawnerTest, ZeroSectionsCountAsOne) {
  Spawner* s = MakeSpawner([](Spawner& w) {
    w.sectionNumber = 0;
    w.angleRange = {0.f, 90.f};
    w.radius = 4.f;
    w.interval = 0.f;
    w.spawnTimes = 3;
    w.lifeTime = 0.f;
  });
  EXPECT_EQ(s->sections(), 1);
  RunToDeath(s);
  const Vector3 h = hero->transform()->position();
  std::vector<GameObject*> units = Units();
  ASSERT_EQ(units.size(), 3u);
  for (GameObject* u : units) {
    const Vector3 p = u->transform()->position();
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.z));
    EXPECT_NEAR(p.x - h.x, 4.f * std::cos(45.f * 3.14159265f / 180.f), 1e-3f);
    EXPECT_NEAR(p.z - h.z, 4.f * std::sin(45.f * 3.14159265f / 180.f), 1e-3f);
  }
}

TEST_F(SpawnerTest, EmptyOrMissingTemplatesPlaceNothingButSpendTheStep) {
  ScriptRandom({1});
  Spawner* s = MakeSpawner([](Spawner& w) {
    w.spawnResources = {"Entities/Waves/Unit", "", "Entities/Waves/Nothing"};
    w.interval = 0.f;
    w.spawnTimes = 2;
    w.lifeTime = 0.f;
  });
  RunToDeath(s);
  EXPECT_TRUE(Units().empty());
  EXPECT_EQ(s->placedCount(), 0);

  ScriptRandom({2});
  Spawner* missing = MakeSpawner([](Spawner& w) {
    w.spawnResources = {"Entities/Waves/Unit", "", "Entities/Waves/Nothing"};
    w.interval = 0.f;
    w.spawnTimes = 1;
    w.lifeTime = 0.f;
  });
  RunToDeath(missing);
  EXPECT_TRUE(Units().empty());
  EXPECT_EQ(missing->state(), Spawner::State::death);
}

TEST_F(SpawnerTest, EveryActiveEntityOfAUnitIsTracked) {
  Spawner* s = MakeSpawner([](Spawner& w) {
    w.spawnResources = {"Entities/Waves/Pair"};
    w.interval = 0.f;
    w.spawnTimes = 1;
    w.lifeTime = 0.f;
    w.needAllDestroyed = true;
  });
  Step(6, kDt);
  ASSERT_EQ(Units().size(), 1u);
  EXPECT_EQ(s->aliveCount(), 2);  // the root and its active rider, not the inactive one
  // The rider dies on its own: the root still holds the wave open.
  GameObject* pair = Units()[0];
  pair->transform()->Find("rider")->gameObject()->GetComponent<Skarnoth::Entity>()->Destroy();
  Step(3, kDt);
  EXPECT_EQ(s->aliveCount(), 1);
  EXPECT_EQ(s->state(), Spawner::State::running);
}

TEST_F(SpawnerTest, NeedAllDestroyedWaitsForEveryUnit) {
  Spawner* s = MakeSpawner([](Spawner& w) {
    w.interval = 0.f;
    w.spawnTimes = 2;
    w.lifeTime = 0.f;
    w.needAllDestroyed = true;
  });
  Step(200, kDt);
  EXPECT_EQ(s->state(), Spawner::State::running);
  ASSERT_EQ(Units().size(), 2u);
  Units()[0]->GetComponent<Skarnoth::Entity>()->Destroy();
  Step(50, kDt);
  EXPECT_EQ(s->state(), Spawner::State::running);
  Units()[0]->GetComponent<Skarnoth::Entity>()->Destroy();
  Step(1, kDt);  // the last body goes at the end of this frame
  EXPECT_EQ(s->state(), Spawner::State::running);
  Step(1, kDt);  // the next advance sees the wave empty
  EXPECT_EQ(s->state(), Spawner::State::finish);
}

TEST_F(SpawnerTest, UnitsGoneWithoutTheWorldKnowingAreNotReadAgain) {
  Spawner* s = MakeSpawner([](Spawner& w) {
    w.interval = 0.f;
    w.spawnTimes = 3;
    w.lifeTime = 0.f;
    w.needAllDestroyed = true;
  });
  Step(10, kDt);
  ASSERT_EQ(s->spawnObjects().size(), 3u);
  // Bodies removed by other means and a removal the spawner did not place.
  Skarnoth::BattleEventsForTests::entityRemoved().Clear();
  for (GameObject* u : Units()) DestroyImmediate(u);
  auto* stranger = GameObject::Create("stranger")->AddComponent<Skarnoth::Entity>();
  Skarnoth::BattleEventsForTests::entityRemoved().Raise(stranger);
  EXPECT_EQ(s->spawnObjects().size(), 3u);  // the list kept what it had ...
  s->Destroy();                             // ... and sweeps none of it
  EXPECT_EQ(s->state(), Spawner::State::death);
  EXPECT_TRUE(s->spawnObjects().empty());
  EXPECT_EQ(logs->Count(LogLevel::Error), 0u);
}

TEST_F(SpawnerTest, NothingAdvancesWithoutAHero) {
  Spawner* s = MakeSpawner([](Spawner& w) {
    w.delay = 1.f;
    w.interval = 0.f;
    w.spawnTimes = 1;
    w.lifeTime = 0.f;
  });
  DestroyImmediate(hero->gameObject());
  ASSERT_EQ(Skarnoth::Player::active, nullptr);
  Step(100, kDt);
  EXPECT_EQ(s->state(), Spawner::State::waiting);
  EXPECT_FLOAT_EQ(s->delay, 1.f);
  EXPECT_TRUE(Units().empty());

  // A new hero: the wave goes on from where it stood.
  GameObject::Create("hero2")->AddComponent<Skarnoth::Player>();
  RunToDeath(s);
  EXPECT_EQ(Units().size(), 1u);
}

TEST_F(SpawnerTest, NestedWavesWakeOnlyTheirDirectChildren) {
  GameObject* tree = engine::Instantiate("Entities/Waves/Tree");
  ASSERT_NE(tree, nullptr);
  auto state = [&](const char* path) {
    GameObject* go = *path ? tree->transform()->Find(path)->gameObject() : tree;
    return go->GetComponent<Spawner>()->state();
  };
  EXPECT_EQ(state(""), Spawner::State::waiting);
  EXPECT_EQ(state("left"), Spawner::State::idle);
  EXPECT_EQ(state("left/leftChild"), Spawner::State::idle);
  EXPECT_EQ(state("plain/hidden"), Spawner::State::idle);

  // Root: enter waiting, delay out, enter running (no spawning), finish.
  Step(4, kDt);
  EXPECT_EQ(state(""), Spawner::State::death);
  EXPECT_EQ(state("left"), Spawner::State::waiting);
  EXPECT_EQ(state("right"), Spawner::State::waiting);
  EXPECT_EQ(state("left/leftChild"), Spawner::State::idle);
  EXPECT_EQ(completions, 0);

  // The two children run side by side and finish together; the grandchild
  // is woken by its own parent's finish.
  while (state("left") != Spawner::State::finish) {
    EXPECT_EQ(state("left/leftChild"), Spawner::State::idle);
    Step(1, kDt);
  }
  EXPECT_EQ(state("right"), Spawner::State::finish);
  Step(1, kDt);
  EXPECT_EQ(state("left"), Spawner::State::death);
  EXPECT_EQ(state("right"), Spawner::State::death);
  EXPECT_NE(state("left/leftChild"), Spawner::State::idle);
  EXPECT_EQ(completions, 1);  // only the marked wave reports

  Step(50, kDt);
  EXPECT_EQ(state("left/leftChild"), Spawner::State::death);
  // Below a plain object it is never woken.
  EXPECT_EQ(state("plain/hidden"), Spawner::State::idle);
  EXPECT_EQ(completions, 1);
}

TEST_F(SpawnerTest, ARunningWaveEndsOthersSoundsItsAlarmAndTurnsTheCamera) {
  auto* rig = GameObject::Create("rig")->AddComponent<FollowCamera>();
  ASSERT_EQ(FollowCamera::active, rig);
  GameObject* tree = engine::Instantiate("Entities/Waves/Ender");
  ASSERT_NE(tree, nullptr);
  Spawner* early = tree->transform()->Find("early")->gameObject()->GetComponent<Spawner>();
  Spawner* afterEarly = tree->transform()->Find("early/afterEarly")->gameObject()->GetComponent<Spawner>();
  Spawner* late = tree->transform()->Find("late")->gameObject()->GetComponent<Spawner>();
  ASSERT_EQ(late->destroyNodes.size(), 1u);
  EXPECT_FLOAT_EQ(late->cameraViewSetting.distance, 20.f);

  // The early wave spawns every 1/4 s until the late one starts 1 s on.
  while (late->state() != Spawner::State::running) Step(1, kDt);
  EXPECT_EQ(AlertTips::current(), nullptr);
  const size_t placed = Units().size();
  ASSERT_GE(placed, 2u);
  Step(1, kDt);  // the late wave enters running

  EXPECT_EQ(early->state(), Spawner::State::death);
  EXPECT_EQ(afterEarly->state(), Spawner::State::death);  // ended while idle: never woken
  EXPECT_TRUE(early->spawnObjects().empty());
  Step(1, kDt);
  EXPECT_TRUE(Units().empty());  // every unit of the ended wave is gone
  // The alarm: banner with the text and colour, effect and music.
  ASSERT_NE(AlertTips::current(), nullptr);
  bool found = false;
  for (Text* t : AlertTips::current()->gameObject()->GetComponentsInChildren<Text>(true))
    found = found || t->text() == GameManager::GetText("@3010");
  EXPECT_TRUE(found);
  EXPECT_EQ(Played("2010"), 1u);
  EXPECT_EQ(Played("1003"), 1u);
  // The camera blends to the wave's view over 1 s.
  Step(16, 0.0625f);
  EXPECT_NEAR(rig->currentCameraSetting.distance, 20.f, 1e-3f);
  EXPECT_NEAR(rig->currentCameraSetting.rise, 24.f, 1e-3f);

  Step(40, kDt);
  EXPECT_TRUE(Units().empty());
  EXPECT_EQ(afterEarly->state(), Spawner::State::death);
}

TEST_F(SpawnerTest, MalformedSettingsKeepTheirDefaults) {
  WriteFile("Entities/Waves/Bad.prefab.json", R"({"name": "Bad", "components": [{"type": "Spawner",
    "spawnType": "sideways", "finishMode": 9, "cameraViewSetting": 3, "destroyNodes": ["nowhere"],
    "sectionNumber": "many"}]})");
  GameObject* go = engine::Instantiate("Entities/Waves/Bad");
  ASSERT_NE(go, nullptr);
  Spawner* s = go->GetComponent<Spawner>();
  EXPECT_EQ(s->spawnType, Spawner::LoopType::loop);
  EXPECT_EQ(s->finishMode, Spawner::FinishMode::both);
  EXPECT_EQ(s->sectionNumber, 8);
  EXPECT_TRUE(s->destroyNodes.empty());
  EXPECT_FLOAT_EQ(s->cameraViewSetting.distance, 14.f);
  EXPECT_GE(logs->Count(LogLevel::Warning), 4u);
}

}  // namespace
