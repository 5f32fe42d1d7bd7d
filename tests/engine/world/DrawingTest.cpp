// The world drawn through a camera into the draw list, filled into pixels by
// the software rasteriser: things show where the camera puts them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/res/Template.h"
#include "engine/world/Camera.h"
#include "engine/world/GroundRenderer.h"
#include "engine/world/LineRenderer.h"
#include "engine/world/ParticleSystem.h"
#include "engine/world/ShadowRenderer.h"
#include "engine/world/SoftwareRasterizer.h"
#include "engine/world/SpriteRenderer.h"
#include "engine/world/WorldDrawing.h"
#include "tests/engine/world/DrawingFixture.h"
#include "tests/support/EngineTest.h"

namespace engine {
namespace {

TEST_F(DrawingTest, AFixtureWorldShowsWhereTheCameraPutsIt) {
  Ground(50.f);
  // 200 units: 20 columns, 10 rows, two units apart.
  std::vector<Vector3> units;
  for (int row = 0; row < 10; ++row)
    for (int col = 0; col < 20; ++col) units.push_back({float(col * 2 - 19), 0.f, float(row * 2)});
  for (Vector3 p : units) Unit(p);
  StillBurst({0, 0.5f, -6}, 30, 0.8f, 0.3f, Color(1, 0.9f, 0.1f, 1));
  auto* line = GameObject::Create("beam")->AddComponent<LineRenderer>();
  const Vector3 beam[] = {{-8, 0.3f, -3}, {8, 0.3f, -3}};
  line->SetPositions(beam);
  line->startWidth = line->endWidth = 0.4f;
  line->startColor = line->endColor = Color(0.1f, 0.2f, 1.f, 1);
  Step();
  Render();
  ASSERT_EQ(image.width, kW);
  EXPECT_GT(list.triangleCount(), 200);

  // Units: the middle of each visible body is the unit's colour.
  int seen = 0;
  for (Vector3 p : units) {
    Vector3 s = camera->WorldToScreenPoint(p + Vector3{0, 0.6f, 0});
    if (s.x < 2 || s.x > kW - 2 || s.y < 2 || s.y > kH - 2) continue;
    ++seen;
    EXPECT_TRUE(Near(At(p + Vector3{0, 0.6f, 0}), kUnit)) << p.x << "," << p.z;
  }
  EXPECT_GT(seen, 30);
  // Bare ground between units, the shadow in front of a unit's feet, the sky beyond the ground.
  EXPECT_TRUE(Near(At({0, 0, 1}), kGround));
  Px shadow = At({1, 0, -0.2f});
  EXPECT_LT(shadow.g, int(kGround.G8()) - 30);
  EXPECT_GT(shadow.g, 0);
  EXPECT_TRUE(Near(PixelAt(2, 2), kSky));
  // The particles over the ground, the beam over everything.
  Px spark = At({0, 0.5f, -6});
  EXPECT_GT(spark.r, 200);
  EXPECT_GT(spark.g, 180);
  EXPECT_LT(spark.b, 80);
  EXPECT_TRUE(Near(At({3, 0.3f, -3}), Color(0.1f, 0.2f, 1.f, 1)));
  EXPECT_TRUE(Near(At({0, 0, -4.5f}), kGround));  // between the beam and the sparks

  // A hidden renderer is not drawn.
  line->SetEnabled(false);
  Render();
  EXPECT_TRUE(Near(At({3, 0.3f, -3}), kGround));
}

TEST_F(DrawingTest, BillboardsAreDrawnFromBackToFront) {
  Ground(50.f);
  // Created near first: sorting, not creation, must put the near one on top.
  Unit({0, 0, 0}, Color(0, 0, 1, 1), false)->size = {2.f, 2.f};
  Unit({0, 0, 1.f}, Color(1, 1, 0, 1), false)->size = {2.f, 6.f};
  Step();
  Render();
  EXPECT_TRUE(Near(At({0, 1.f, 0}), Color(0, 0, 1, 1)));
  // Above the near one, the far one shows.
  EXPECT_TRUE(Near(At({0, 4.f, 1}), Color(1, 1, 0, 1)));
  // sortingOrder wins over distance.
  auto* top = Unit({0, 0, 2.f}, Color(1, 0, 1, 1), false);
  top->size = {6.f, 8.f};
  top->pivot = {0.5f, 0.5f};  // reaches down over the near one
  top->sortingOrder = 1;
  Render();
  EXPECT_TRUE(Near(At({0, 1.f, 0}), Color(1, 0, 1, 1)));
}

TEST_F(DrawingTest, GroundReachingBehindTheCameraIsClipped) {
  auto* cam = camera->transform();
  cam->SetPosition({0, 1.5f, 0});
  cam->LookAt({0, 0, 10});
  Ground(400.f);  // reaches far behind the camera
  Render();
  for (const DrawVertex& v : list.vertices) {
    ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    ASSERT_LT(std::fabs(v.x), 1e6f);
  }
  EXPECT_TRUE(Near(PixelAt(kW / 2, kH - 2), kGround));
  EXPECT_TRUE(Near(PixelAt(2, kH - 2), kGround));
  EXPECT_TRUE(Near(PixelAt(kW / 2, 2), kSky));
}

TEST_F(DrawingTest, MaterialsAreSharedUntilARendererTakesItsOwn) {
  UseResourcesRoot(testing_support::FixturesDir() / "world");
  auto shared = Material::Load("Materials/Death");
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(Material::Load("Materials/Death"), shared);
  EXPECT_EQ(shared->shader(), "Unit/Body");
  auto* a = Unit({-1, 0, 0}, Color::white(), false);
  auto* b = Unit({1, 0, 0}, Color::white(), false);
  a->SetSharedMaterial(shared);
  b->SetSharedMaterial(shared);
  Material* own = a->material();
  EXPECT_NE(own, shared.get());
  EXPECT_EQ(a->sharedMaterial().get(), own);
  EXPECT_EQ(a->material(), own);  // made once
  own->SetFloat("_Highlight", 1.f);  // a hit flash on a alone
  shared->SetColor(Color(0, 0, 1, 1));
  Step();
  Render();
  EXPECT_TRUE(Near(At({-1, 0.6f, 0}), Color::white()));
  EXPECT_TRUE(Near(At({1, 0.6f, 0}), Color(0, 0, 1, 1)));

  // A malformed file: good entries kept, bad ones logged.
  auto broken = Material::Load("Materials/Broken");
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(broken->GetFloat("_Fade"), 0.5f);
  EXPECT_FALSE(broken->HasProperty("_Highlight"));
  EXPECT_EQ(broken->color(), Color::white());
  EXPECT_GE(logs->Count(LogLevel::Warning), 3u);
  EXPECT_EQ(Material::Load("Materials/Nothing"), nullptr);
}

TEST_F(DrawingTest, SpritesComeFromAtlasesByName) {
  // A 4 x 2 atlas: left half red, right half green.
  RgbaImage atlas(4, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      uint8_t* p = atlas.At(x, y);
      p[0] = x < 2 ? 255 : 0;
      p[1] = x < 2 ? 0 : 255;
      p[2] = 0;
      p[3] = 255;
    }
  TextureId id = SpriteAtlases::AddAtlas("Units", 4, 2);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(SpriteAtlases::AddAtlas("Units", 4, 2), id);
  EXPECT_TRUE(SpriteAtlases::AddSprite("Units", "goblin", Rect{2, 0, 2, 2}));
  EXPECT_FALSE(SpriteAtlases::AddSprite("Units", "huge", Rect{2, 0, 9, 2}));
  EXPECT_FALSE(SpriteAtlases::AddSprite("Nowhere", "x", Rect{0, 0, 1, 1}));
  SpriteFrame f;
  ASSERT_TRUE(SpriteAtlases::Find({"Units", "goblin"}, f));
  EXPECT_EQ(f.texture, id);
  EXPECT_EQ(f.uv, Rect(0.5f, 0, 0.5f, 1));
  EXPECT_EQ(SpriteAtlases::AtlasName(id), "Units");
  rasterizer.SetTexture(id, &atlas);

  auto* goblin = Unit({-1, 0, 0}, Color::white(), false);
  goblin->SetSprite({"Units", "goblin"});
  auto* lost = Unit({1, 0, 0}, Color(1, 0, 1, 1), false);
  lost->SetSprite({"Units", "nobody"});
  Step();
  Render();
  Render();
  EXPECT_TRUE(Near(At({-1, 0.6f, 0}), Color(0, 1, 0, 1)));  // the green half
  EXPECT_TRUE(Near(At({1, 0.6f, 0}), Color(1, 0, 1, 1)));   // missing: untextured, logged once
  EXPECT_EQ(logs->Count("'nobody'"), 1u);
  // Registered later, it is picked up.
  SpriteAtlases::AddSprite("Units", "nobody", Rect{0, 0, 2, 2});
  Render();
  EXPECT_TRUE(Near(At({1, 0.6f, 0}), Color(1, 0, 1, 1) * Color(1, 0, 0, 1)));

  // Drawing keeps what it looked up until the sprite is set again: each
  // setting, drawn over several frames, shows at once and stays.
  const struct {
    const char* what;
    SpriteRef sprite;
    Color shows;
    size_t warnings;  // about "'ghost'" so far
  } changes[] = {
      {"another sprite of the atlas", {"Units", "nobody"}, Color(1, 0, 0, 1), 0},
      {"a missing sprite", {"Units", "ghost"}, Color::white(), 1},
      {"the same missing sprite again: logged once", {"Units", "ghost"}, Color::white(), 1},
      {"no sprite", {}, Color::white(), 1},
      {"the first sprite again", {"Units", "goblin"}, Color(0, 1, 0, 1), 1},
      {"the missing one once more: logged again", {"Units", "ghost"}, Color::white(), 2},
  };
  for (const auto& c : changes) {
    goblin->SetSprite(c.sprite);
    for (int frame = 0; frame < 2; ++frame) {
      Render();
      EXPECT_TRUE(Near(At({-1, 0.6f, 0}), c.shows)) << c.what << ", frame " << frame;
    }
    EXPECT_EQ(goblin->sprite(), c.sprite) << c.what;
    EXPECT_EQ(logs->Count("'ghost'"), c.warnings) << c.what;
  }
  // An atlas registered later is picked up by a sprite that was set before.
  SpriteAtlases::AddSprite("Units", "ghost", Rect{2, 0, 2, 2});
  Render();
  EXPECT_TRUE(Near(At({-1, 0.6f, 0}), Color(0, 1, 0, 1)));
}

TEST_F(DrawingTest, LinesInLocalSpaceMoveWithTheirObject) {
  Ground(50.f);
  auto* go = GameObject::Create("laser");
  auto* line = go->AddComponent<LineRenderer>();
  line->useWorldSpace = false;
  line->SetPositionCount(2);
  line->SetPosition(0, {0, 0.3f, 0});
  line->SetPosition(1, {0, 0.3f, 6});
  line->SetPosition(5, {});  // outside: logged, ignored
  line->startColor = line->endColor = Color(1, 1, 1, 1);
  line->startWidth = line->endWidth = 0.5f;
  go->transform()->SetPosition({-3, 0, 0});
  Render();
  EXPECT_TRUE(Near(At({-3, 0.3f, 3}), Color::white()));
  EXPECT_TRUE(Near(At({0, 0.3f, 3}), kGround));
  go->transform()->SetPosition({0, 0, 0});
  Render();
  EXPECT_TRUE(Near(At({0, 0.3f, 3}), Color::white()));
  EXPECT_EQ(logs->Count("outside"), 1u);
}

TEST_F(DrawingTest, AdditiveParticlesBrighten) {
  Ground(50.f);
  auto* fx = GameObject::Create("glow")->AddComponent<ParticleSystem>();
  fx->Stop(false, true);
  fx->rateOverTime = 0.f;
  fx->startSpeed = 0.f;
  fx->startSize = 2.f;
  fx->startColor = Color(0.5f, 0.2f, 0.5f, 1.f);
  fx->blend = BlendMode::Additive;
  fx->bursts = {{0.f, 1}};
  fx->Play();
  Step();
  Render();
  Px p = At({0, 0, 0});
  EXPECT_NEAR(p.r, int(kGround.R8()) + 128, 3);
  EXPECT_NEAR(p.g, int(kGround.G8()) + 51, 3);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST_F(DrawingTest, TemplatesCarryTheRenderersAndTheCamera) {
  UseResourcesRoot(testing_support::FixturesDir() / "world");
  Json node = Json::parse(R"({"name": "unit", "children": [
      {"name": "eye", "components": [{"type": "Camera", "fieldOfView": 40, "nearClipPlane": 0.5,
                                      "farClipPlane": 300, "backgroundColor": "#102030"}]},
      {"name": "body", "components": [{"type": "SpriteRenderer", "sprite": {"atlas": "Units", "name": "orc"},
          "color": [1, 0.5, 0.5, 1], "size": [1.5, 2], "pivot": [0.5, 0.1], "flipX": true, "facing": "upright",
          "sortingOrder": 3, "material": "Materials/Death"}]},
      {"name": "floor", "components": [{"type": "GroundRenderer", "size": [128, 128], "color": "#336633"}]},
      {"name": "shadow", "components": [{"type": "ShadowRenderer", "size": [2, 1], "offset": [0, 0.05, 0],
                                         "color": [0, 0, 0, 0.3]}]},
      {"name": "beam", "components": [{"type": "LineRenderer", "positions": [[0, 1, 0], [0, 1, 64]],
          "startWidth": 0.5, "endWidth": 0.25, "useWorldSpace": false, "blend": "additive",
          "startColor": [1, 1, 1, 0], "endColor": [1, 1, 1, 0]}]}]})");
  GameObject* go = InstantiateNode(std::make_shared<const Json>(node), node, nullptr, "test");
  ASSERT_NE(go, nullptr);
  auto* cam = go->transform()->Find("eye")->gameObject()->GetComponent<Camera>();
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->fieldOfView, 40.f);
  EXPECT_EQ(cam->farClipPlane, 300.f);
  EXPECT_EQ(cam->backgroundColor.R8(), 0x10);
  auto* body = go->transform()->Find("body")->gameObject()->GetComponent<SpriteRenderer>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->sprite(), (SpriteRef{"Units", "orc"}));
  EXPECT_EQ(body->size, Vector2(1.5f, 2.f));
  EXPECT_TRUE(body->flipX);
  EXPECT_EQ(body->facing, SpriteRenderer::Facing::Upright);
  EXPECT_EQ(body->sortingOrder, 3);
  EXPECT_EQ(body->sharedMaterial(), Material::Load("Materials/Death"));
  auto* floor = go->transform()->Find("floor")->gameObject()->GetComponent<GroundRenderer>();
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(floor->size, Vector2(128, 128));
  auto* shadow = go->transform()->Find("shadow")->gameObject()->GetComponent<ShadowRenderer>();
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->size, Vector2(2, 1));
  auto* beam = go->transform()->Find("beam")->gameObject()->GetComponent<LineRenderer>();
  ASSERT_NE(beam, nullptr);
  EXPECT_EQ(beam->positionCount(), 2);
  EXPECT_EQ(beam->GetPosition(1), Vector3(0, 1, 64));
  EXPECT_FALSE(beam->useWorldSpace);
  EXPECT_EQ(beam->blend, BlendMode::Additive);
  EXPECT_EQ(beam->endWidth, 0.25f);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// The triangles of a draw list as the corners they join, in drawing order,
// with what draws them: two lists that compare equal draw the same pixels.
struct DrawnTriangles {
  std::vector<DrawVertex> corners;
  std::vector<std::tuple<TextureId, BlendMode, float>> looks;  // one per triangle
};
DrawnTriangles Triangles(const WorldDrawList& list) {
  DrawnTriangles out;
  for (const DrawCommand& cmd : list.commands)
    for (int i = cmd.firstIndex; i < cmd.firstIndex + cmd.indexCount; ++i) {
      out.corners.push_back(list.vertices[size_t(list.indices[size_t(i)])]);
      if ((i - cmd.firstIndex) % 3 == 0) out.looks.emplace_back(cmd.texture, cmd.blend, cmd.highlight);
    }
  return out;
}
bool Same(const DrawVertex& a, const DrawVertex& b) {
  return a.x == b.x && a.y == b.y && a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a && a.u == b.u &&
         a.v == b.v;
}

// Renderers skip what their bounds put off screen; drawing everything the
// long way must give exactly the same triangles, for things straddling each
// edge of the view, the near plane and the far plane, turned and scaled.
TEST_F(DrawingTest, BoundsTestsDropOnlyWhatDrawsNothing) {
  struct View {
    const char* name;
    Vector3 at, lookAt;
    bool orthographic;
    float farPlane;
  };
  const View views[] = {
      {"tilted, as in a run", {0, 22, -16}, {0, 0, 2}, false, 1000.f},
      {"low, ground behind the camera", {0, 1.5f, 0}, {0, 0, 10}, false, 1000.f},
      {"short far plane", {0, 12, -12}, {0, 0, 0}, false, 30.f},
      {"orthographic from above", {0, 30, 0}, {0, 0, 0.01f}, true, 1000.f},
  };
  // Units on a grid reaching well past every edge, some scaled, some upright
  // with a low pivot, each with a shadow; ground tiles, one turned.
  for (int row = -12; row <= 40; row += 2)
    for (int col = -30; col <= 30; col += 2) {
      auto* s = Unit({float(col) + 0.37f, 0.f, float(row) - 0.21f});
      if ((row + col) % 3 == 0) s->transform()->SetLocalScale({1.7f, 2.3f, 1.7f});
      if ((row + col) % 4 == 0) {
        s->facing = SpriteRenderer::Facing::Upright;
        s->pivot = {0.2f, -0.3f};
      }
    }
  for (int j = -3; j <= 4; ++j)
    for (int i = -3; i <= 3; ++i) {
      auto* g = Ground(16.f);
      g->transform()->SetPosition({16.f * float(i), -0.01f, 16.f * float(j)});
      if (i == 1 && j == 1) g->transform()->SetLocalEulerAngles({0, 30, 0});
    }
  Step();
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    camera->transform()->SetPosition(v.at);
    camera->transform()->LookAt(v.lookAt);
    camera->orthographic = v.orthographic;
    camera->orthographicSize = 12.f;
    camera->farClipPlane = v.farPlane;
    BuildWorldDrawList(*camera, list);
    const DrawnTriangles culled = Triangles(list);
    const size_t culledVertices = list.vertices.size();
    WorldDrawContext::SetBoundsCulling(false);
    BuildWorldDrawList(*camera, list);
    WorldDrawContext::SetBoundsCulling(true);
    const DrawnTriangles all = Triangles(list);
    ASSERT_GT(all.looks.size(), 100u);
    ASSERT_EQ(culled.corners.size(), all.corners.size());
    for (size_t i = 0; i < all.corners.size(); ++i)
      ASSERT_TRUE(Same(culled.corners[i], all.corners[i])) << "corner " << i;
    EXPECT_EQ(culled.looks, all.looks);
    EXPECT_LT(culledVertices, list.vertices.size()) << "the bounds tests dropped nothing";
  }
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Billboards are sorted starting from last frame's order; whatever moves,
// comes, goes or loses its position, each frame's order must be back to
// front (ties by creation) as a full sort gives it.
// A puff of smoke in front of two units: it covers the plain unit, while
// the one whose sorting order puts it above the particles stays in sight.
TEST_F(DrawingTest, BillboardsAboveTheParticlesDrawOverAPuffInFrontOfThem) {
  Ground(50.f);
  const Color kHero{0.1f, 0.2f, 0.9f, 1.f};
  Unit({-2, 0, 0});
  SpriteRenderer* hero = Unit({2, 0, 0}, kHero);
  hero->sortingOrder = Renderer::kAboveParticlesOrder;
  const Color kPuff{0.9f, 0.9f, 0.9f, 1.f};
  const Vector3 eye = camera->transform()->position();
  for (float x : {-2.f, 2.f}) {
    // On the way from the camera to the unit's middle, nearer the camera.
    const Vector3 middle{x, 0.6f, 0.f};
    StillBurst(middle + (eye - middle) * 0.15f, 1, 1.5f, 0.f, kPuff);
  }
  Step();
  Render();
  EXPECT_TRUE(Near(At({-2, 0.6f, 0}), kPuff)) << "the puff covers the plain unit";
  EXPECT_TRUE(Near(At({2, 0.6f, 0}), kHero)) << "the unit above the particles shows through";
}

TEST_F(DrawingTest, BillboardOrderHoldsAsUnitsMoveComeAndGo) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1.f, 1.f);
  std::vector<SpriteRenderer*> units;
  auto add = [&] {
    const int i = static_cast<int>(units.size());
    // Its number in its colour, so that the list tells which unit it drew.
    SpriteRenderer* s = Unit({u(rng) * 8.f, 0.f, u(rng) * 8.f + 4.f}, Color(float(i % 250) / 255.f,
                              float(i / 250) / 255.f, 0.5f, 1.f), false);
    s->size = {0.3f, 0.3f};
    units.push_back(s);
  };
  for (int i = 0; i < 300; ++i) add();
  for (int frame = 0; frame < 40; ++frame) {
    SCOPED_TRACE(frame);
    for (SpriteRenderer* s : units) {
      const float roll = (u(rng) + 1.f) * 0.5f;
      Transform* t = s->transform();
      if (roll < 0.3f) t->SetPosition(t->position() + Vector3{u(rng), 0.f, u(rng)} * 0.2f);  // a step
      else if (roll < 0.33f) t->SetPosition({u(rng) * 8.f, 0.f, u(rng) * 8.f + 4.f});  // far away
      else if (roll < 0.35f) s->SetEnabled(!s->enabled());
      else if (roll < 0.355f) t->SetPosition({std::nanf(""), 0.f, 0.f});
      else if (!std::isfinite(t->position().x)) t->SetPosition({0.f, 0.f, 4.f});
    }
    if (frame % 5 == 0)
      for (int i = 0; i < 20; ++i) add();
    if (frame == 20)  // everything at one depth: creation order decides
      for (SpriteRenderer* s : units) s->transform()->SetPosition({0.f, 0.f, 4.f});
    BuildWorldDrawList(*camera, list);
    ASSERT_EQ(list.vertices.size() % 4, 0u);
    int last = -1;
    float lastDepth = std::numeric_limits<float>::infinity();
    size_t drawn = 0;
    for (size_t v = 0; v < list.vertices.size(); v += 4, ++drawn) {
      const DrawVertex& d = list.vertices[v];
      const int i = d.r + 250 * d.g;
      ASSERT_LT(i, static_cast<int>(units.size()));
      const float depth = camera->WorldToViewportPoint(units[size_t(i)]->transform()->position()).z;
      ASSERT_TRUE(depth < lastDepth || (depth == lastDepth && i > last))
          << "unit " << i << " at depth " << depth << " drawn after unit " << last << " at " << lastDepth;
      last = i;
      lastDepth = depth;
    }
    EXPECT_GT(drawn, 100u);
  }
}

}  // namespace
}  // namespace engine
