// A steady-state battle frame allocates nothing: queries, animators with
// events, particles, trigger contacts and the world's draw list. This
// program replaces the global operator new to count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "engine/core/GameObject.h"
#include "engine/core/Json.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/world/Animator.h"
#include "engine/world/Camera.h"
#include "engine/world/LineRenderer.h"
#include "engine/world/ParticleSystem.h"
#include "engine/world/ShadowRenderer.h"
#include "engine/world/SpriteRenderer.h"
#include "engine/world/WorldDrawing.h"
#include "tests/support/EngineTest.h"
#include "tests/support/AllocationCounter.h"

namespace engine {
namespace {

constexpr int kPeriod = 60;  // frames of one lap; the whole scene repeats with it

// Walks its object round a circle, the same every lap; takes hits by name.
class Walker : public Component {
  SK_COMPONENT(Walker, Component)

 public:
  // Animation events and trigger contacts reach the walker through these names, so they must match
  // the "function" texts in the controller below.
  static void RegisterMethods(MethodBuilder<Walker>& b) {
    b.Add("OnStep", &Walker::OnStep);
    b.Add("OnAttack", &Walker::OnAttack);
    b.Add("OnTriggerEnter", &Walker::OnTriggerEnter);
  }
  Vector3 centre;
  float radius = 1.f;
  // Shifts the walker along its circle by this many frames, so that walkers are spread over the
  // lap.
  int phase = 0;
  int steps = 0, attacks = 0, contacts = 0;
  void Update() override {
    // Uses the frame number and not the elapsed time, so positions repeat exactly after kPeriod
    // frames and buffers grown in one lap fit the next. With phase 7, frame 0 stands at 7/60 of
    // the circle, 42 degrees.
    float a = 2.f * Mathf::PI * float((Time::frameCount() + phase) % kPeriod) / float(kPeriod);
    transform()->SetPosition(centre + Vector3{std::cos(a) * radius, 0.f, std::sin(a) * radius});
  }
  // Counts a step only if the event's text arrived with it.
  void OnStep(const std::string& foot) { steps += foot.size() > 4 ? 1 : 0; }
  void OnAttack() { ++attacks; }
  void OnTriggerEnter(Collider*) { ++contacts; }
};

// The battle's per-frame queries: separation, target scans, missiles and beams.
class Queries : public Component {
  SK_COMPONENT(Queries, Component)

 public:
  // Filled by the test. Update reads up to index 19 * 7 = 133, so at least 134 units are needed.
  std::vector<Transform*> units;
  // Results go into fixed arrays of the component, with their size passed along, so a query needs
  // no container of its own.
  Collider* neighbours[64];
  RaycastHit hits[32];
  long found = 0;
  void Update() override {
    // The mask 1 << 9 picks the walkers' layer and leaves out the trigger volumes on layer 10. The
    // centre of a unit's own capsule is 1 above its position, inside the radius of 1.5, so each
    // search has something to find.
    for (Transform* t : units) found += Physics::OverlapSphere(t->position(), 1.5f, neighbours, 64, 1 << 9);
    for (int i = 0; i < 20; ++i) {
      Vector3 from = units[static_cast<size_t>(i * 7)]->position() + Vector3{0, 1, 0};
      found += Physics::SphereCastAll(from, 0.3f, {1, 0, 0.5f}, hits, 32, 4.f, 1 << 9);
    }
    for (int i = 0; i < 10; ++i) {
      RaycastHit h;
      // Ten lines from x -15 to 12, running along z from -20 to 44 and so across all the walkers'
      // rows, whose centres lie between -15 and 3.
      found += Physics::Raycast({float(i) * 3.f - 15.f, 1.f, -20.f}, {0, 0, 1}, h, 64.f, 1 << 9);
      found += Physics::RaycastAll({float(i) * 3.f - 15.f, 1.f, -20.f}, {0, 0, 1}, hits, 32, 64.f, 1 << 9);
    }
  }
};

class Allocations : public testing_support::EngineTest {};

TEST_F(Allocations, ASteadyStateFrameAllocatesNothing) {
  // The event texts are over 20 characters long. libstdc++ keeps up to 15 inside the string
  // object, so copying one for each event would show up as an allocation.
  auto controller = AnimatorController::FromJson(Json::parse(R"({
    "parameters": [{"name": "Speed", "type": "float", "default": 1}, {"name": "Attack", "type": "trigger"}],
    "layers": [{"defaultState": "move", "states": [
      {"name": "move", "length": 0.5, "loop": true, "speedParameter": "Speed",
       "events": [{"time": 0.1, "function": "OnStep", "string": "left_foot_on_gravel_01"},
                  {"time": 0.35, "function": "OnStep", "string": "right_foot_on_gravel_01"}],
       "transitions": [{"to": "attack", "fade": 0.1, "conditions": [{"parameter": "Attack", "mode": "if"}]}]},
      {"name": "attack", "length": 0.4, "exit": "move", "exitFade": 0.1,
       "events": [{"time": 0.2, "function": "OnAttack"}]}]}]})"), "steady");
  ASSERT_NE(controller, nullptr);

  auto* camGo = GameObject::Create("camera");
  camGo->SetTag("MainCamera");
  camGo->transform()->SetPosition({0, 25, -20});
  camGo->transform()->LookAt({0, 0, 0});
  Camera* camera = camGo->AddComponent<Camera>();

  auto* brain = GameObject::Create("world")->AddComponent<Queries>();
  std::vector<Animator*> animators;
  for (int i = 0; i < 200; ++i) {
    auto* go = GameObject::Create("enemy");
    go->SetLayer(9);
    auto* w = go->AddComponent<Walker>();
    // A grid of 20 by 10 centres, 2 apart. With a radius of 1.5 the circles overlap, so neighbours
    // keep coming into and out of reach.
    w->centre = {float(i % 20) * 2.f - 20.f, 0.f, float(i / 20) * 2.f - 15.f};
    w->radius = 1.5f;
    // 7 and 60 share no factor, so 60 walkers in a row all have different places on the lap.
    w->phase = i * 7;
    auto* c = go->AddComponent<CapsuleCollider>();
    c->SetRadius(0.5f);
    c->SetCenter({0, 1, 0});
    go->AddComponent<SpriteRenderer>()->size = {0.8f, 1.6f};
    if (i % 4 == 0) go->AddComponent<ShadowRenderer>();
    auto* a = go->AddComponent<Animator>();
    a->SetController(controller);
    animators.push_back(a);
    brain->units.push_back(go->transform());
  }
  // Trigger volumes that units walk in and out of.
  for (int i = 0; i < 4; ++i) {
    auto* v = GameObject::Create("area");
    v->SetLayer(10);
    v->transform()->SetPosition({float(i) * 8.f - 12.f, 1.f, 0.f});
    // The body is on the volume; the walkers have colliders only.
    v->AddComponent<Rigidbody>();
    auto* s = v->AddComponent<SphereCollider>();
    s->SetRadius(2.f);
    s->SetIsTrigger(true);
  }
  std::vector<ParticleSystem*> effects;
  for (int i = 0; i < 10; ++i) {
    auto* fx = GameObject::Create("fx")->AddComponent<ParticleSystem>();
    fx->transform()->SetPosition({float(i) * 3.f - 15.f, 0.5f, -5.f});
    // 60 a second living for 1 s keeps about 60 particles alive, well under the maximum of 200, so
    // the number settles during the warm-up.
    fx->rateOverTime = 60.f;
    fx->startLifetime = 1.f;
    fx->startSpeed = 2.f;
    fx->maxParticles = 200;
    fx->sizeOverLifetime.keys = {{0.f, 1.f}, {1.f, 0.f}};
    fx->simulationSpace = i % 2 ? ParticleSystem::SimulationSpace::World : ParticleSystem::SimulationSpace::Local;
    // Started afresh once all its fields are set.
    fx->Stop(false, true);
    fx->Play();
    effects.push_back(fx);
  }
  auto* beam = GameObject::Create("beam")->AddComponent<LineRenderer>();
  beam->SetPositionCount(2);
  // Larger than maxParticles, so GetParticles can return every particle, and allocated once
  // outside the frame.
  std::vector<ParticleSystem::Particle> pulled(256);
  // Reused by every frame, so the room it has grown to is kept.
  WorldDrawList list;

  // One frame of the scene. Parameters, beam and particles are changed before Step, so the update
  // sees them, and the draw list is built from the result. Nothing in here may allocate once the
  // warm-up is over.
  auto frame = [&] {
    int f = static_cast<int>(Time::frameCount());
    // The hero's kind of work: triggers, damped parameters, the beam, particles pulled to a target.
    if (f % 30 == 0) animators[static_cast<size_t>(f % 200)]->SetTrigger("Attack");
    // Every tenth animator, 20 in all, is eased towards 1.5, which changes the pace of its "move"
    // state and the timing of its events.
    for (size_t i = 0; i < animators.size(); i += 10) animators[i]->SetFloat("Speed", 1.5f, 0.15f, Time::deltaTime());
    beam->SetPosition(0, {-10, 1, float(f % kPeriod) * 0.1f});
    beam->SetPosition(1, {10, 1, float(f % kPeriod) * 0.1f});
    int n = effects[0]->GetParticles(pulled.data(), 256);
    // Moves each particle 5% of the way to the origin; the same `n` is then written back, so the
    // number does not change.
    for (int i = 0; i < n; ++i) pulled[size_t(i)].position = Vector3::Lerp(pulled[size_t(i)].position, {}, 0.05f);
    effects[0]->SetParticles(pulled.data(), n);
    Step();
    BuildWorldDrawList(*camera, list);
  };
  for (int i = 0; i < kPeriod * 5; ++i) frame();  // until every buffer has grown to its lap's need
  // The count is read before the trap is armed, and the trap is released before the check, because
  // a failing EXPECT builds its message on the heap. Two laps are measured, so every position of
  // the lap is passed twice.
  const int64_t before = testsupport::AllocationCount();
  testsupport::ArmAllocationTrap(true);
  for (int i = 0; i < kPeriod * 2; ++i) frame();
  testsupport::ArmAllocationTrap(false);
  EXPECT_EQ(testsupport::AllocationCount() - before, 0) << "last size " << testsupport::LastAllocationSize();

  // The frame did its work.
  EXPECT_GT(brain->found, 0);
  EXPECT_GT(list.triangleCount(), 200);
  auto* w = brain->units[0]->gameObject()->GetComponent<Walker>();
  EXPECT_GT(w->steps, 0);
  // Summed over all units because few are involved: 420 frames hold 14 multiples of 30, so 14
  // animators are triggered, and only walkers near a volume touch it.
  long attacks = 0, contacts = 0;
  for (Transform* t : brain->units) {
    attacks += t->gameObject()->GetComponent<Walker>()->attacks;
    contacts += t->gameObject()->GetComponent<Walker>()->contacts;
  }
  EXPECT_GT(attacks, 0);
  EXPECT_GT(contacts, 0);
  // Effect 3 is one whose particles are not pulled, so its number comes from emission alone.
  EXPECT_GT(effects[3]->particleCount(), 20);
}

}  // namespace
}  // namespace engine
