/*
 * Checks the effects that fly to a target, the flashes on a unit's bodies and the debugging
 * circle. In the flight tests ParticleSystemTarget moves the particles of the system beside it in
 * LateUpdate, by a share that depends on each particle's age. Some tests set particles by hand and
 * call LateUpdate directly, which keeps the ages exact; others play the shipped effects and step
 * frames. Ref handles show when an effect has removed itself, since a plain pointer could not
 * tell.
 */
#include "data/GameManagerTexts.h"
#include "engine/core/GameObject.h"
#include "engine/res/Template.h"
#include "engine/ui/Canvas.h"
#include "engine/core/Engine.h"
#include "engine/world/LineRenderer.h"
#include "engine/world/ParticleSystem.h"
#include "engine/world/SkinnedMeshRenderer.h"
#include "engine/world/SpriteRenderer.h"
#include "frame/ParticleSystemTarget.h"
#include "frame/Sound2DKey2AudioProxy.h"
#include "frame/UIParticles.h"
#include "tests/frame/FrameTest.h"

using namespace engine;

namespace {
class FlyEffectTest : public frame_test::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    CopyAssets("Effect");
    CopyAssets("Sounds");
    canvas = GameObject::Create("Canvas", nullptr, true);
    canvas->AddComponent<Canvas>();
    // Positions in the tests are given in screen units, so the canvas must have its size and scale
    // before nodes are placed on it.
    Step();  // the canvas takes the screen: 720 x 1280 at scale 1
  }
  GameObject* Node(const char* name, Vector3 at) {
    auto* go = GameObject::Create(name, canvas->transform(), true);
    go->transform()->SetPosition(at);
    return go;
  }
  // A bare pulling effect with hand-made particles.
  ParticleSystemTarget* Bare(Vector3 at, Transform* target) {
    auto* go = Node("bare", at);
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    // Nothing is emitted, so the particles in the system are just those a test sets.
    ps->rateOverTime = 0.f;
    ps->looping = true;
    ps->Play();
    auto* pull = go->AddComponent<ParticleSystemTarget>();
    pull->Target = target;
    return pull;
  }
  static ParticleSystem::Particle Aged(Vector3 p, float age, float life = 5.f) {
    ParticleSystem::Particle q;
    q.position = p;
    q.startLifetime = life;
    // A particle stores no age; it is startLifetime minus remainingLifetime. An age of 0.5 in a
    // life of 5 therefore means 4.5 remaining.
    q.remainingLifetime = life - age;
    return q;
  }
  GameObject* canvas = nullptr;
};
}  // namespace

TEST_F(FlyEffectTest, EachParticleCoversAShareOfTheWayThatGrowsWithItsAge) {
  auto* target = Node("target", {600, 1000, 0});
  ParticleSystemTarget* pull = Bare({100, 100, 0}, target->transform());
  ParticleSystem* ps = pull->currentParticleSystem.get();
  ASSERT_NE(ps, nullptr);
  // With SpeedSmoothness 2 the share is the age squared, held at 1: age 0 gives 0, age 0.5 gives
  // 0.25 and so x = 125 of 500, and age 2 gives 4, which counts as the whole way.
  const ParticleSystem::Particle in[] = {Aged({0, 0, 0}, 0.f), Aged({0, 0, 0}, 0.5f), Aged({0, 0, 0}, 2.f)};
  ps->SetParticles(in, 3);
  pull->SpeedSmoothness = 2.f;
  pull->LateUpdate();
  ParticleSystem::Particle out[3];
  ASSERT_EQ(ps->GetParticles(out, 3), 3);
  // The effect stands at (100, 100) with scale 1, so (600, 1000) becomes (500, 900).
  const Vector3 aim{500, 900, 0};  // the target in the effect's local space
  EXPECT_EQ(pull->ConvertToTargetPosition(), aim);
  EXPECT_EQ(out[0].position, Vector3::zero()) << "age 0 does not move";
  EXPECT_NEAR(out[1].position.x, aim.x * 0.25f, 1e-3f) << "0.5 squared of the way";
  EXPECT_EQ(out[2].position, aim) << "old particles sit on the target";

  // World simulation aims at the target's world position, Offset added.
  ps->simulationSpace = ParticleSystem::SimulationSpace::World;
  pull->Offset = {0, 20, 0};
  EXPECT_EQ(pull->ConvertToTargetPosition(), Vector3(600, 1020, 0));
}

TEST_F(FlyEffectTest, AScaledEffectStillLandsOnItsTarget) {
  auto* target = Node("target", {600, 1000, 0});
  ParticleSystemTarget* pull = Bare({100, 100, 0}, target->transform());
  pull->transform()->SetLocalScale({2, 2, 2});
  ParticleSystem* ps = pull->currentParticleSystem.get();
  const ParticleSystem::Particle in[] = {Aged({10, 10, 0}, 1.5f)};
  ps->SetParticles(in, 1);
  // In local space the aim is half as far, (250, 450), because the scale of 2 doubles it again:
  // 100 + 2 x 250 = 600. An aim computed without the scale would land at x = 1100.
  pull->LateUpdate();
  ParticleSystem::Particle out;
  ps->GetParticles(&out, 1);
  Vector3 world = pull->transform()->TransformPoint(out.position);
  EXPECT_NEAR(world.x, 600.f, 1e-2f);
  EXPECT_NEAR(world.y, 1000.f, 1e-2f);
}

TEST_F(FlyEffectTest, TheEffectRemovesItselfWhenItsTargetGoesOrItsParticlesDieOut) {
  auto* target = Node("target", {600, 1000, 0});
  ParticleSystemTarget* pull = Bare({100, 100, 0}, target->transform());
  int completed = 0;
  pull->onCompleted = [&] { ++completed; };
  // One particle lives 0.1 s and the other 3 s, so the first can die while the effect still has a
  // living one.
  const ParticleSystem::Particle in[] = {Aged({0, 0, 0}, 0.f, 0.1f), Aged({0, 0, 0}, 0.f, 3.f)};
  pull->currentParticleSystem->SetParticles(in, 2);
  Ref<GameObject> effect(pull->gameObject());
  // 12 steps are 0.2 s, past the end of the first particle only.
  Step(12);  // the short-lived particle is gone: the first completion
  EXPECT_EQ(completed, 1);
  EXPECT_TRUE(effect);
  Destroy(target);
  Step(2);
  EXPECT_FALSE(effect) << "the target went: the effect goes";
  EXPECT_EQ(completed, 1) << "raised once, then cleared";

  // A one-shot burst that dies out on its own.
  auto* other = Node("other", {300, 300, 0});
  GameObject* fly = GameManagerTexts::PlayFlyEffect("Effect/gold/gold", Vector3{200, 200, 0}, other->transform());
  ASSERT_NE(fly, nullptr);
  Ref<GameObject> f(fly);
  int done = 0;
  // The callback is set before any frame is stepped, so no particle can have died unnoticed.
  fly->GetComponent<ParticleSystemTarget>()->onCompleted = [&] { ++done; };
  StepUntil([&] { return !f; }, 5.0);
  // StepUntil also returns when its limit runs out, so the handle has to be checked again.
  EXPECT_FALSE(f);
  EXPECT_EQ(done, 1);
}

TEST_F(FlyEffectTest, CoinsFlyFromAButtonIntoTheCoinBoxOverThePanels) {
  auto* button = Node("button", {200, 300, 0});
  GameManagerTexts::FlyCoinFrom(button->transform());
  Step();
  EXPECT_EQ(GameObject::Find("gold"), nullptr) << "no coin box: nothing flies";

  // The player and the key lookup are set up before the second call, so the missing sound is due
  // to the missing target and not to a missing player.
  auto* player = GameObject::Create("__voskapplication__");
  player->AddComponent<Sound2D>();
  SampleSound2D::OnKey2Audio = &Sound2DKey2AudioProxy::OnKey2Audio;
  GameManagerTexts::FlyCoinFrom(button->transform());
  EXPECT_EQ(SampleSound2D::QueryEffect("2003"), nullptr) << "not even the sound";

  auto* box = Node("TokenBox", {560, 1200, 0});
  auto* icon = GameObject::Create("coinIcon", Node("frame", {0, 0, 0})->transform(), true);
  icon->transform()->SetParent(box->transform(), false);
  // The icon stands 40 units to the right of its box, so the check within 8 units further down
  // tells the two apart.
  icon->transform()->SetPosition({600, 1200, 0});
  Ref<Transform> iconRef(icon->transform());
  // The function outlives this scope, so it holds a Ref, which yields null once the icon is
  // destroyed, where a plain pointer would dangle.
  GameManagerTexts::coinTarget = [iconRef] { return iconRef.get(); };

  GameManagerTexts::FlyCoinFrom(button->transform());
  EXPECT_NE(SampleSound2D::QueryEffect("2003"), nullptr) << "the coins' sound";
  GameObject* coins = GameObject::Find("gold");
  ASSERT_NE(coins, nullptr);
  EXPECT_EQ(coins->transform()->parent(), canvas->transform()) << "drawn with the interface";
  EXPECT_EQ(coins->transform()->position(), Vector3(200, 300, 0));
  auto* ps = coins->GetComponent<ParticleSystem>();
  auto* drawn = coins->GetComponent<UIParticles>();
  ASSERT_NE(drawn, nullptr);
  EXPECT_TRUE(ps->drawnByInterface);
  Step(3);
  ASSERT_GT(ps->particleCount(), 0);
  UIMesh mesh;
  drawn->PopulateMesh(mesh);
  // Each particle is drawn as one quad of four vertices.
  EXPECT_EQ(mesh.vertices.size(), static_cast<size_t>(ps->particleCount()) * 4);
  EXPECT_NE(drawn->mainTexture(), nullptr) << "the coin sprite of the game atlas";

  // Half way through their lives the coins sit on the icon.
  Ref<GameObject> flight(coins);
  Step(66);
  // The particle system belongs to this object, so ps may be used again only if the flight is
  // still there.
  ASSERT_TRUE(flight);
  std::vector<ParticleSystem::Particle> now(static_cast<size_t>(ps->particleCount()));
  ps->GetParticles(now.data(), static_cast<int>(now.size()));
  ASSERT_FALSE(now.empty());
  for (const auto& p : now) {
    Vector3 w = coins->transform()->TransformPoint(p.position);
    EXPECT_NEAR(w.x, 600.f, 8.f);
    EXPECT_NEAR(w.y, 1200.f, 8.f);
  }
  StepUntil([&] { return !flight; }, 3.0);
  EXPECT_FALSE(flight);

  // Stamina flies the same way, without a sound.
  GameManagerTexts::FlyStaminaFrom(button->transform(), icon->transform());
  GameManagerTexts::FlyStamina2From(button->transform(), icon->transform());
  EXPECT_NE(GameObject::Find("stamina"), nullptr);
  EXPECT_NE(GameObject::Find("stamina2"), nullptr);
  // The target function is static and would otherwise stay set for later tests.
  GameManagerTexts::coinTarget = nullptr;
}

namespace {
// Draws a circle gizmo from its Update, as a debugging component would, in
// the frames it is told to.
class CircleGizmoCaller : public Component {
  SK_COMPONENT(CircleGizmoCaller, Component)

 public:
  // Number of coming frames in which a circle is asked for; each Update uses up one.
  int calls = 0;
  void Update() override {
    if (calls > 0) {
      --calls;
      GameManagerTexts::GizmosDrawCircle({1, 2, 3}, 2.f);
    }
  }
};

int Gizmos() {
  int n = 0;
  // Only root objects that have the name and a LineRenderer are counted; each adds 1 through the
  // bool result.
  for (GameObject* root : Engine::Current().roots()) n += root->name() == "Gizmo" && root->GetComponent<LineRenderer>();
  return n;
}
}  // namespace

// A flash for every body below the parent, each bound to its body: its
// particles burst out on that body, not on the parent.
TEST_F(FlyEffectTest, AFlashBurstsOnEveryBodyBelowItsParent) {
  // The bodies stand about 2.2 and 4.6 units from the unit, far beyond the 0.31 allowed below, so
  // particles bursting at the parent would fail the check.
  auto* unit = GameObject::Create("unit");
  unit->transform()->SetPosition({10, 0, 10});
  auto* body = GameObject::Create("body", unit->transform());
  body->transform()->SetPosition({12, 1, 10});
  auto* sprite = body->AddComponent<SpriteRenderer>();
  auto* skin = GameObject::Create("skin", unit->transform());
  skin->transform()->SetPosition({8, 1, 14});
  auto* skinned = skin->AddComponent<SkinnedMeshRenderer>();

  GameManagerTexts::PlayFlash(unit->transform());
  std::vector<ParticleSystem*> flashes;
  // The flashes are direct children of the unit, not of the bodies, and come in the order of the
  // bodies they belong to.
  for (Transform* c : unit->transform()->children())
    if (c->gameObject()->name() == "flash") flashes.push_back(c->gameObject()->GetComponent<ParticleSystem>());
  ASSERT_EQ(flashes.size(), 2u);
  ASSERT_TRUE(flashes[0] && flashes[1]);
  EXPECT_EQ(flashes[0]->shapeType, ParticleSystem::ShapeType::MeshRenderer);
  EXPECT_EQ(flashes[0]->shapeRenderer.get(), sprite);
  EXPECT_EQ(flashes[1]->shapeType, ParticleSystem::ShapeType::SkinnedMeshRenderer);
  EXPECT_EQ(flashes[1]->shapeRenderer.get(), skinned);

  Step();
  const Vector3 centres[] = {{12, 1, 10}, {8, 1, 14}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    std::vector<ParticleSystem::Particle> now(32);
    // GetParticles returns how many entries it filled, and the rest of the buffer is cut off so
    // that blank particles are not checked.
    now.resize(static_cast<size_t>(flashes[i]->GetParticles(now.data(), 32)));
    ASSERT_FALSE(now.empty()) << "the flash runs";
    for (const auto& p : now) EXPECT_LE((p.position - centres[i]).magnitude(), 0.3f + 0.01f);
  }
  // One short burst: it dies out and stays under its parent.
  Step(60);
  // After another second the bursts are over, but the flash objects still exist, which is why they
  // can be asked here.
  EXPECT_FALSE(flashes[0]->IsAlive());
  EXPECT_FALSE(flashes[1]->IsAlive());
}

TEST_F(FlyEffectTest, ACircleGizmoIsDrawnForTheFrameItWasAskedIn) {
  auto* caller = GameObject::Create("debugging")->AddComponent<CircleGizmoCaller>();
  Step();
  caller->calls = 1;
  Step();
#ifdef NDEBUG
  EXPECT_EQ(Gizmos(), 0) << "a release build draws no gizmo";
#else
  ASSERT_EQ(Gizmos(), 1);
  auto* line = GameObject::Find("Gizmo")->GetComponent<LineRenderer>();
  // 36 steps of 10 degrees need 37 points, the last repeating the first to close the ring. Point 9
  // is at 90 degrees, so z is 3 + 2 = 5, and the ring lies 0.02 above the given height.
  ASSERT_EQ(line->positionCount(), 37);
  const struct {
    int index;
    Vector3 at;
  } points[] = {{0, {3, 2.02f, 3}}, {9, {1, 2.02f, 5}}, {18, {-1, 2.02f, 3}}, {27, {1, 2.02f, 1}}, {36, {3, 2.02f, 3}}};
  for (const auto& p : points) {
    SCOPED_TRACE(p.index);
    EXPECT_NEAR(line->GetPosition(p.index).x, p.at.x, 1e-4f);
    EXPECT_NEAR(line->GetPosition(p.index).y, p.at.y, 1e-4f);
    EXPECT_NEAR(line->GetPosition(p.index).z, p.at.z, 1e-4f);
  }
  EXPECT_TRUE(line->useWorldSpace);
  // Gone in the next frame; asked for every frame, one is drawn at a time.
  caller->calls = 3;
  Step(3);
  EXPECT_EQ(Gizmos(), 1);
  Step();
  EXPECT_EQ(Gizmos(), 0);
#endif
}
