/*
 * Sets up the scene that the drawing tests share and reads back what was drawn. SetUp places a
 * tilted camera, the helpers add objects to the world, Render turns the world into a draw list and
 * then an image, and At or PixelAt samples that image for Near to compare. Samples show the last
 * Render, so a change to the world needs another one first.
 */
#pragma once
// A camera over a small world, its draw list filled into pixels by the
// software rasteriser.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/GameObject.h"
#include "engine/gfx/Material.h"
#include "engine/world/Camera.h"
#include "engine/world/GroundRenderer.h"
#include "engine/world/ParticleSystem.h"
#include "engine/world/ShadowRenderer.h"
#include "engine/world/SoftwareRasterizer.h"
#include "engine/world/SpriteRenderer.h"
#include "engine/world/WorldDrawing.h"
#include "tests/support/EngineTest.h"

namespace engine {

constexpr int kW = 360, kH = 640;
const Color kGround{0.2f, 0.6f, 0.2f, 1.f};
const Color kUnit{0.9f, 0.1f, 0.1f, 1.f};
const Color kSky{0.1f, 0.1f, 0.3f, 1.f};

struct Px {
  int r, g, b;
};

class DrawingTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Camera::SetScreenSize(kW, kH);
    auto* go = GameObject::Create("camera");
    go->SetTag("MainCamera");
    go->transform()->SetPosition({0, 22, -16});
    go->transform()->LookAt({0, 0, 2});
    camera = go->AddComponent<Camera>();
    camera->fieldOfView = 50.f;
    camera->backgroundColor = kSky;
  }
  // Screen size, atlases and cached materials are static and would leak into the next test.
  void TearDown() override {
    Camera::SetScreenSize(720, 1280);
    SpriteAtlases::Clear();
    Material::ClearCache();
    EngineTest::TearDown();
  }
  GroundRenderer* Ground(float size) {
    auto* g = GameObject::Create("ground")->AddComponent<GroundRenderer>();
    g->size = {size, size};
    g->color = kGround;
    return g;
  }
  // The tests sample a body's middle at p + {0, 0.6, 0}, half its height of 1.2 above p.
  SpriteRenderer* Unit(Vector3 p, Color c = kUnit, bool shadow = true) {
    auto* go = GameObject::Create("unit");
    go->transform()->SetPosition(p);
    auto* s = go->AddComponent<SpriteRenderer>();
    s->size = {0.6f, 1.2f};
    s->color = c;
    if (shadow) go->AddComponent<ShadowRenderer>();
    return s;
  }
  // Particles that stay where they were made, for as long as the test runs.
  static ParticleSystem* StillBurst(Vector3 at, int count, float size, float radius, Color c) {
    auto* fx = GameObject::Create("sparks");
    fx->transform()->SetPosition(at);
    auto* ps = fx->AddComponent<ParticleSystem>();
    // Stopped while it is set up, so that Play starts it with the burst at time 0 as its only
    // source.
    ps->Stop(false, true);
    ps->rateOverTime = 0.f;
    ps->startSpeed = 0.f;
    ps->startLifetime = 100.f;
    ps->startSize = size;
    ps->shapeRadius = radius;
    ps->startColor = c;
    ps->bursts = {{0.f, count}};
    ps->Play();
    return ps;
  }
  void Render() {
    // The main camera is the fixture's own through its tag; At projects with that one, so both
    // must agree.
    BuildWorldDrawList(*Camera::main(), list);
    rasterizer.Draw(list, image);
  }
  // The pixel where the camera shows a world point.
  Px At(Vector3 world) const {
    Vector3 s = camera->WorldToScreenPoint(world);
    // Screen y grows upwards but image rows grow downwards: y 638 of 640 is row 2.
    return PixelAt(int(s.x), int(float(kH) - s.y));
  }
  Px PixelAt(int x, int y) const {
    EXPECT_TRUE(x >= 0 && y >= 0 && x < image.width && y < image.height) << x << "," << y;
    // The expectation above only records a failure, so this return keeps the read inside the
    // image.
    if (!(x >= 0 && y >= 0 && x < image.width && y < image.height)) return {-1, -1, -1};
    const uint8_t* p = image.At(x, y);
    return {p[0], p[1], p[2]};
  }
  // The tolerance is per channel on the 0 to 255 scale: a green of 153 accepts 141 to 165.
  static bool Near(Px p, Color c, int tol = 12) {
    return std::abs(p.r - c.R8()) <= tol && std::abs(p.g - c.G8()) <= tol && std::abs(p.b - c.B8()) <= tol;
  }

  Camera* camera = nullptr;
  WorldDrawList list;
  SoftwareRasterizer rasterizer;
  RgbaImage image;
};

}  // namespace engine
