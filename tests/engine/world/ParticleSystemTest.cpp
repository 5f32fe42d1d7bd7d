/*
 * Runs particle systems through fixed time steps and checks how many particles exist, where they
 * are and when a system counts as alive. Most tests take a stopped system from the fixture, set
 * its fields, call Play, advance with Step and then read the particles into a buffer. A default
 * step is a sixtieth of a second, so 60 steps make one second, and the expected counts follow from
 * that. The last test takes its settings from a JSON template instead.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/res/Template.h"
#include "engine/world/ParticleSystem.h"
#include "tests/support/EngineTest.h"

namespace engine {
namespace {

class ParticleSystemTest : public testing_support::EngineTest {
 protected:
  // A system that sits still until the test sets it up.
  ParticleSystem* Make(GameObject* parent = nullptr) {
    auto* go = GameObject::Create("effect", parent ? parent->transform() : nullptr);
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->Stop(false, true);
    // With no steady rate, particles come only from what a test sets. Ten seconds of life outlasts
    // the runs that count particles without setting a lifetime of their own.
    ps->rateOverTime = 0.f;
    ps->startLifetime = 10.f;
    ps->startSpeed = 0.f;
    return ps;
  }
};

TEST_F(ParticleSystemTest, RateAndBurstsEmitOnTime) {
  auto* ps = Make();
  ps->rateOverTime = 10.f;
  ps->Play();
  Step(60);
  // Ten a second for one second gives ten; the margin of one allows for a particle that falls on
  // either side of the last step.
  EXPECT_NEAR(ps->particleCount(), 10, 1);

  auto* b = Make();
  b->duration = 1.f;
  // Each pair is a time within the cycle and a count, so a full one-second cycle emits 5 + 3 = 8.
  b->bursts = {{0.f, 5}, {0.5f, 3}};
  b->Play();
  Step();
  EXPECT_EQ(b->particleCount(), 5);
  Step(30);
  EXPECT_EQ(b->particleCount(), 8);
  Step(30);  // the second cycle begins with its burst at 0
  EXPECT_EQ(b->particleCount(), 13);
  // One step over several cycles still fires each burst once per cycle.
  Step(1, 2.0f);
  // The two-second step spans two cycles of 8 particles, which adds 16 to the 13 already there.
  EXPECT_EQ(b->particleCount(), 13 + 16);
}

TEST_F(ParticleSystemTest, AOneShotSystemEndsAndDiesOut) {
  auto* ps = Make();
  ps->looping = false;
  ps->duration = 0.5f;
  ps->startLifetime = 1.f;
  ps->bursts = {{0.f, 4}};
  ps->Play();
  // Playing is enough to count as alive, even before the first particle is born.
  EXPECT_TRUE(ps->IsAlive());
  Step(40);  // 0.67 s: done emitting, particles still alive
  EXPECT_FALSE(ps->isEmitting());
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_EQ(ps->particleCount(), 4);
  EXPECT_TRUE(ps->IsAlive());
  Step(30);
  // In all 70 steps, about 1.17 s, have passed, which is beyond the one-second life of particles
  // born at the start.
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->IsAlive());
  // Play starts a new cycle.
  ps->Play();
  Step();
  EXPECT_EQ(ps->particleCount(), 4);
}

TEST_F(ParticleSystemTest, StopClearAndChildren) {
  auto* root = Make();
  auto* child = Make(root->gameObject());
  // Both get the same burst, but Play is called on the root alone, so the child's particles show
  // that the call reached it.
  root->bursts = child->bursts = {{0.f, 2}};
  root->Play();  // with children
  Step();
  EXPECT_EQ(root->particleCount(), 2);
  EXPECT_EQ(child->particleCount(), 2);
  root->Stop();
  EXPECT_FALSE(child->isPlaying());
  Step(10);
  EXPECT_EQ(child->particleCount(), 2);  // stopping lets them live on
  root->Clear(false);
  EXPECT_EQ(root->particleCount(), 0);
  EXPECT_TRUE(root->IsAlive());         // the child still has some
  EXPECT_FALSE(root->IsAlive(false));
  // The second argument also removes living particles, so the child's two go at once instead of
  // dying out.
  root->Stop(true, true);
  EXPECT_FALSE(root->IsAlive());
}

TEST_F(ParticleSystemTest, ParticlesCanBeReadAndWritten) {
  auto* ps = Make();
  ps->startSpeed = 2.f;
  ps->shapeAngle = 0.f;  // straight up
  ps->startSize = 0.5f;
  ps->bursts = {{0.f, 3}};
  ps->Play();
  Step();
  std::vector<ParticleSystem::Particle> buf(8);
  ASSERT_EQ(ps->GetParticles(buf.data(), 8), 3);
  // Age 0: not moved in the frame they were born.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(buf[size_t(i)].position, Vector3::zero());
    EXPECT_EQ(buf[size_t(i)].startLifetime - buf[size_t(i)].remainingLifetime, 0.f);
    EXPECT_NEAR(buf[size_t(i)].velocity.y, 2.f, 1e-5f);
  }
  Step();
  ASSERT_EQ(ps->GetParticles(buf.data(), 2), 2);  // a short buffer takes the first ones
  // One step at speed 2 moves a particle 2/60, about 0.033.
  EXPECT_NEAR(buf[0].position.y, 2.f / 60.f, 1e-5f);
  // Pull the first one to a point and kill the second.
  ps->GetParticles(buf.data(), 8);
  // The full read just above refreshed all three entries, where the short one updated two, so the
  // third goes back unchanged.
  buf[0].position = {5, 0, 0};
  buf[0].velocity = {};
  buf[1].remainingLifetime = 0.f;
  ps->SetParticles(buf.data(), 3);
  Step();
  // The particle with no life left is gone after one step, and the first, without velocity, is
  // exactly where it was put.
  ASSERT_EQ(ps->GetParticles(buf.data(), 8), 2);
  EXPECT_EQ(buf[0].position, Vector3(5, 0, 0));
  // maxParticles caps writes and emission alike.
  ps->maxParticles = 1;
  ps->SetParticles(buf.data(), 2);
  EXPECT_EQ(ps->particleCount(), 1);
}

TEST_F(ParticleSystemTest, SizeAndColourOverLife) {
  auto* ps = Make();
  ps->sizeOverLifetime.keys = {{0.f, 1.f}, {1.f, 0.f}};
  ps->colorOverLifetime.keys = {{0.f, Color::white()}, {1.f, Color(1, 1, 1, 0)}};
  ParticleSystem::Particle p;
  p.startLifetime = 2.f;
  // The age is 1.5 of 2 seconds, or 0.75, where both curves have fallen to 0.25. Size is 2 * 0.25
  // = 0.5, and the start colour is multiplied by the curve's, so red stays 1 and alpha becomes
  // 0.25.
  p.remainingLifetime = 0.5f;  // three quarters through
  p.startSize = 2.f;
  p.startColor = Color(1, 0, 0, 1);
  EXPECT_NEAR(ps->CurrentSize(p), 0.5f, 1e-5f);
  Color c = ps->CurrentColor(p);
  EXPECT_NEAR(c.r, 1.f, 1e-5f);
  EXPECT_NEAR(c.g, 0.f, 1e-5f);
  EXPECT_NEAR(c.a, 0.25f, 1e-5f);
}

TEST_F(ParticleSystemTest, LocalParticlesFollowTheirObjectAndWorldOnesStay) {
  auto* local = Make();
  auto* world = Make();
  world->simulationSpace = ParticleSystem::SimulationSpace::World;
  local->transform()->SetPosition({1, 0, 0});
  world->transform()->SetPosition({1, 0, 0});
  local->bursts = world->bursts = {{0.f, 1}};
  local->Play();
  world->Play();
  Step();
  ParticleSystem::Particle p;
  world->GetParticles(&p, 1);
  EXPECT_EQ(p.position, Vector3(1, 0, 0));  // stored in world space
  local->GetParticles(&p, 1);
  EXPECT_EQ(p.position, Vector3(0, 0, 0));  // stored relative to the object
  // The emitter moves after the particle is born, and the stored position must stay at x 1.
  world->transform()->SetPosition({9, 0, 0});
  Step();
  world->GetParticles(&p, 1);
  EXPECT_EQ(p.position, Vector3(1, 0, 0));
}

TEST_F(ParticleSystemTest, TemplatesCarryTheSettings) {
  Json node = Json::parse(R"({"name": "fx", "components": [{"type": "ParticleSystem",
      "duration": 2, "looping": false, "playOnAwake": true, "startLifetime": [0.5, 1.5], "startSpeed": 3,
      "startSize": 0.25, "startColor": "#FF8000", "maxParticles": 50, "simulationSpace": "world",
      "rateOverTime": 0, "bursts": [{"time": 0, "count": 7}], "shapeRadius": 0.5, "shapeAngle": 180,
      "sizeOverLifetime": [[0, 1], [1, 0.5]], "colorOverLifetime": [[0, [1, 1, 1, 1]], [1, [1, 1, 1, 0]]],
      "blend": "additive", "sprite": {"atlas": "Effects", "name": "spark"}}]})");
  GameObject* go = InstantiateNode(std::make_shared<const Json>(node), node, nullptr, "test");
  auto* ps = go->GetComponent<ParticleSystem>();
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(ps->maxParticles, 50);
  EXPECT_EQ(ps->startLifetime.min, 0.5f);
  EXPECT_EQ(ps->startLifetime.max, 1.5f);
  EXPECT_EQ(ps->simulationSpace, ParticleSystem::SimulationSpace::World);
  EXPECT_EQ(ps->blend, BlendMode::Additive);
  EXPECT_EQ(ps->sprite.name, "spark");
  ASSERT_EQ(ps->sizeOverLifetime.keys.size(), 2u);
  // Nothing here calls Play; the template's playOnAwake starts the system.
  EXPECT_TRUE(ps->isPlaying());
  Step();
  EXPECT_EQ(ps->particleCount(), 7);
  std::vector<ParticleSystem::Particle> buf(7);
  ps->GetParticles(buf.data(), 7);
  for (auto& p : buf) {
    EXPECT_GE(p.startLifetime, 0.5f);
    EXPECT_LE(p.startLifetime, 1.5f);
    // After a single step the particles have age 0 and have not moved yet, so despite a start
    // speed of 3 they still lie within the shape's radius of 0.5.
    EXPECT_LE(p.position.magnitude(), 0.5f + 1e-4f);
  }
}

}  // namespace
}  // namespace engine
