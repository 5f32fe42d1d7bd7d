// At time scale 0 the world's draw list is kept while nothing it was drawn
// from changes: every change of anything a renderer, the camera or the
// atlases feed into the list must show in the next build, exactly as a
// list built from nothing shows it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/time/Time.h"
#include "engine/gfx/Material.h"
#include "engine/world/Camera.h"
#include "engine/world/GroundRenderer.h"
#include "engine/world/LineRenderer.h"
#include "engine/world/ParticleSystem.h"
#include "engine/world/ShadowRenderer.h"
#include "engine/world/SpriteRenderer.h"
#include "engine/world/WorldDrawing.h"
#include "tests/engine/world/DrawingFixture.h"
#include "tests/support/SameDrawList.h"

namespace engine {
namespace {

// Holds a small scene with a ground, three shadowed units, a beam and a burst of particles, and
// one draw list that lives through the whole test. The scene objects are raw pointers, so they are
// good only while their game objects exist.
class KeptDrawListTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    SpriteAtlases::AddAtlas("world", 64, 64);
    SpriteAtlases::AddSprite("world", "grass", {0, 0, 32, 32});
    SpriteAtlases::AddSprite("world", "slime", {32, 0, 16, 16});
    SpriteAtlases::AddSprite("world", "spark", {48, 0, 16, 16});

    ground = GameObject::Create("ground")->AddComponent<GroundRenderer>();
    ground->size = {40.f, 40.f};
    ground->sprite = {"world", "grass"};
    // Units in a row, the middle one under a parent, each with a shadow;
    // the first two share a material.
    shared = Material::Create("World/Default");
    // The holder exists so that a change can reach a renderer through its parent alone, with
    // nothing set on the unit itself.
    holder = GameObject::Create("holder");
    holder->transform()->SetPosition({0, 0, 2});
    for (int i = 0; i < 3; ++i) {
      GameObject* u = GameObject::Create("unit", i == 1 ? holder->transform() : nullptr);
      // The row is given x -3, 0 and 3 with z 2, 3 and 4, so no two units share a place.
      u->transform()->SetPosition({float(i) * 3.f - 3.f, 0.f, 2.f + float(i)});
      auto* s = u->AddComponent<SpriteRenderer>();
      s->SetSprite({"world", "slime"});
      s->size = {1.f, 1.5f};
      // The third unit is left out, so that a change to its own material and a change to the
      // shared one can be tried apart.
      if (i < 2) s->SetSharedMaterial(shared);
      units.push_back(s);
      shadows.push_back(u->AddComponent<ShadowRenderer>());
    }
    GameObject* beamObject = GameObject::Create("beam");
    beamObject->transform()->SetPosition({0, 0, 1});
    beam = beamObject->AddComponent<LineRenderer>();
    const Vector3 points[] = {{-6, 0.5f, -2}, {6, 0.5f, -2}};
    beam->SetPositions(points);
    beam->sprite = {"world", "spark"};
    beam->startWidth = beam->endWidth = 0.3f;

    auto* fx = GameObject::Create("sparks");
    fx->transform()->SetPosition({2, 1, 0});
    sparks = fx->AddComponent<ParticleSystem>();
    // The system is stopped and emptied before it is set up, so the particles drawn later come
    // from the settings below. With no rate, no speed and a life of 100 seconds, the twelve from
    // the burst neither grow in number nor drift nor die during a test.
    sparks->Stop(false, true);
    sparks->rateOverTime = 0.f;
    sparks->startSpeed = 0.f;
    sparks->startLifetime = 100.f;
    sparks->shapeRadius = 1.f;
    sparks->bursts = {{0.f, 12}};
    sparks->sprite = {"world", "spark"};
    sparks->simulationSpace = ParticleSystem::SimulationSpace::World;
    sparks->Play();
    // The burst at time 0 needs running time to fire, so these steps come before a test sets the
    // time scale to 0.
    Step(3);
  }
  void TearDown() override {
    // The time scale is set through a static call and outlives the fixture's objects, so it goes
    // back to 1 here rather than being left at 0.
    Time::SetTimeScale(1.f);
    DrawingTest::TearDown();
  }
  // Builds the kept list and one from nothing; they must be the same.
  void BuildBoth() {
    BuildWorldDrawList(*camera, kept);
    // A new local list has no earlier build to reuse, which makes it the reference for what the
    // world looks like now.
    WorldDrawList fresh;
    BuildWorldDrawList(*camera, fresh);
    // An empty difference means the lists match. The check does not stop the test, so one bad
    // change still lets the later ones run.
    EXPECT_EQ(testing_support::DrawListDifference(kept, fresh), "");
  }

  GroundRenderer* ground = nullptr;
  std::shared_ptr<Material> shared;
  GameObject* holder = nullptr;
  // Entry i here and entry i of the shadows belong to the same object. Once a change destroys
  // units[0], neither its sprite nor its shadow may be touched again.
  std::vector<SpriteRenderer*> units;
  std::vector<ShadowRenderer*> shadows;
  LineRenderer* beam = nullptr;
  ParticleSystem* sparks = nullptr;
  // It is reused from build to build, and carries the count of builds that were answered without
  // drawing again.
  WorldDrawList kept;
};

TEST_F(KeptDrawListTest, EveryChangeUnderAPauseShowsInTheNextBuild) {
  struct Change {
    const char* name;
    std::function<void()> apply;
  };
  // Changes pile up and are not undone, so their order matters. The sprite of the missing atlas is
  // set before that atlas is added, a line moves with its object only after it leaves world space,
  // and units[0] is destroyed after its last use. A new entry must alter the list as the entries
  // before it have left the world.
  const std::vector<Change> changes = {
      {"a unit steps", [&] { units[0]->transform()->SetPosition(units[0]->transform()->position() + Vector3{0.1f, 0, 0}); }},
      {"a unit's parent moves", [&] { holder->transform()->SetPosition({0, 0, 2.5f}); }},
      {"a unit grows", [&] { units[2]->transform()->SetLocalScale({1.5f, 1.5f, 1.5f}); }},
      {"a sprite's colour", [&] { units[0]->color = Color(1, 0.5f, 0.5f, 1); }},
      {"a sprite's size", [&] { units[0]->size = {1.2f, 1.5f}; }},
      {"a sprite's pivot", [&] { units[0]->pivot = {0.5f, 0.2f}; }},
      {"a sprite flipped across", [&] { units[0]->flipX = true; }},
      {"a sprite flipped upside down", [&] { units[0]->flipY = true; }},
      {"a sprite stands upright", [&] { units[0]->facing = SpriteRenderer::Facing::Upright; }},
      {"another sprite", [&] { units[0]->SetSprite({"world", "spark"}); }},
      {"a sprite of an atlas loaded later", [&] { units[2]->SetSprite({"later", "slime"}); }},
      {"that atlas is loaded",
       [&] {
         // Here units[2] already names this sprite, and nothing on the renderer changes. The build
         // has to notice the atlas itself.
         SpriteAtlases::AddAtlas("later", 32, 32);
         SpriteAtlases::AddSprite("later", "slime", {0, 0, 8, 8});
       }},
      {"a sprite's rectangle in its atlas", [&] { SpriteAtlases::AddSprite("later", "slime", {8, 0, 8, 8}); }},
      {"a sorting order", [&] { units[0]->sortingOrder = -1; }},
      {"a renderer's own material", [&] { units[2]->material()->SetColor(Color(0.5f, 1, 1, 1)); }},
      {"a shared material's highlight", [&] { shared->SetFloat("_Highlight", 0.5f); }},
      {"a shared material's colour", [&] { shared->SetColor(Color(1, 1, 0.5f, 0.8f)); }},
      {"another shared material",
       [&] {
         auto other = Material::Create("World/Default");
         other->SetColor(Color(0.2f, 0.2f, 0.2f, 1));
         units[1]->SetSharedMaterial(other);
       }},
      {"a unit disabled", [&] { units[1]->SetEnabled(false); }},
      {"and enabled again", [&] { units[1]->SetEnabled(true); }},
      {"a unit drawn by the interface", [&] { units[1]->drawnByInterface = true; }},
      {"a parent deactivated", [&] { holder->SetActive(false); }},
      {"a shadow's size", [&] { shadows[0]->size = {1.4f, 0.8f}; }},
      {"a shadow's colour", [&] { shadows[0]->color = Color(0, 0, 0.2f, 0.6f); }},
      {"a shadow's offset", [&] { shadows[0]->offset = {0.2f, 0.02f, 0}; }},
      {"the ground's colour", [&] { ground->color = Color(0.8f, 1, 0.8f, 1); }},
      {"the ground's size", [&] { ground->size = {36.f, 40.f}; }},
      {"the ground turned", [&] { ground->transform()->SetLocalEulerAngles({0, 10, 0}); }},
      {"the ground's sprite", [&] { ground->sprite = {"world", "slime"}; }},
      {"a line's point", [&] { beam->SetPosition(1, {6, 0.5f, 0}); }},
      {"a line's width", [&] { beam->endWidth = 0.6f; }},
      {"a line's colours", [&] { beam->startColor = Color(1, 0, 0, 1); }},
      {"a line's end colour", [&] { beam->endColor = Color(0, 0, 1, 1); }},
      {"a line in its object's space", [&] { beam->useWorldSpace = false; }},
      {"that object moves", [&] { beam->transform()->SetPosition({0, 0, 2}); }},
      {"a line's blend", [&] { beam->blend = BlendMode::Additive; }},
      {"a line's sprite", [&] { beam->sprite = {"world", "grass"}; }},
      {"particles moved by hand",
       [&] {
         // The whole set is read and written back with one position altered, so the only
         // difference is half a unit in x for the first particle.
         std::vector<ParticleSystem::Particle> p(size_t(sparks->particleCount()));
         sparks->GetParticles(p.data(), int(p.size()));
         p[0].position.x += 0.5f;
         sparks->SetParticles(p.data(), int(p.size()));
       }},
      {"particles' size over their life", [&] { sparks->sizeOverLifetime.keys = {{0.f, 0.5f}, {1.f, 0.5f}}; }},
      {"particles' colour over their life",
       [&] { sparks->colorOverLifetime.keys = {{0.f, Color(1, 0.5f, 0, 1)}, {1.f, Color(1, 0.5f, 0, 1)}}; }},
      {"particles' blend", [&] { sparks->blend = BlendMode::Additive; }},
      {"particles' sprite", [&] { sparks->sprite = {"world", "slime"}; }},
      {"particles in their object's space", [&] { sparks->simulationSpace = ParticleSystem::SimulationSpace::Local; }},
      {"their object moves", [&] { sparks->transform()->SetPosition({2, 1, 1}); }},
      {"particles cleared", [&] { sparks->Clear(); }},
      {"a new unit", [&] { GameObject::Create("newcomer")->AddComponent<SpriteRenderer>(); }},
      {"a unit destroyed", [&] { DestroyImmediate(units[0]->gameObject()); }},
      {"the camera moves", [&] { camera->transform()->SetPosition({0, 21, -16}); }},
      {"the camera's field of view", [&] { camera->fieldOfView = 45.f; }},
      {"the camera's far plane", [&] { camera->farClipPlane = 30.f; }},
      {"the camera's near plane", [&] { camera->nearClipPlane = 26.f; }},
      {"the background", [&] { camera->backgroundColor = Color(0, 0, 0, 1); }},
      {"the screen's size", [&] { Camera::SetScreenSize(400, 640); }},
      {"an orthographic view", [&] { camera->orthographic = true; }},
  };
  // The pause comes before the first build, because a build made while time runs could not be
  // reused by the first round below.
  Time::SetTimeScale(0.f);
  BuildBoth();
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    // Unchanged: the list is kept, through a paused engine frame.
    Step();
    // Each round raises the count by exactly one: the build before the change is kept, the build
    // after it is not. The first round goes from 0 to 1 and stays there, the second goes from 1 to
    // 2.
    const uint64_t keptBefore = kept.keptBuilds;
    BuildBoth();
    EXPECT_EQ(kept.keptBuilds, keptBefore + 1) << "an unchanged world was built again";
    // A copy is needed because the next build overwrites the kept list.
    const WorldDrawList before = kept;
    c.apply();
    BuildBoth();
    EXPECT_EQ(kept.keptBuilds, keptBefore + 1) << "a changed world kept its list";
    // This guards the table itself: a change with no visible effect would pass the comparison with
    // a fresh list while proving nothing.
    EXPECT_NE(testing_support::DrawListDifference(kept, before), "") << "the change draws nothing different";
  }
}

// Only a paused world keeps its list; a running one is built every frame,
// and its lists leave no record for a later pause to trust.
TEST_F(KeptDrawListTest, OnlyAPausedBuildIsKept) {
  // Two builds of an unchanged world would be enough to reuse the list if it were paused; at time
  // scale 1 the count stays at 0.
  BuildBoth();
  BuildBoth();
  EXPECT_EQ(kept.keptBuilds, 0u);
  EXPECT_FALSE(kept.inputs.recorded());
  Time::SetTimeScale(0.f);
  // The first paused build has nothing to reuse and leaves the record, and the second reuses it,
  // so the count becomes 1.
  BuildBoth();
  BuildBoth();
  EXPECT_EQ(kept.keptBuilds, 1u);
  // A list cleared by hand is built again.
  kept.Clear();
  // The world has not changed, so only the clearing forces this build. The count stays at 1, which
  // also shows that clearing does not reset it.
  BuildBoth();
  EXPECT_EQ(kept.keptBuilds, 1u);
  // Running, then paused again with a unit moved in between.
  Time::SetTimeScale(1.f);
  // This running build has to drop the record of the earlier pause. Otherwise the paused build
  // below could fall back on a list with the unit in its old place.
  BuildBoth();
  units[0]->transform()->SetPosition({5, 0, 5});
  Time::SetTimeScale(0.f);
  BuildBoth();
  EXPECT_EQ(kept.keptBuilds, 1u);
}

}  // namespace
}  // namespace engine
