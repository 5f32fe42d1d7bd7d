#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "engine/backend/Backend.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "tests/support/EngineTest.h"

namespace {
using namespace engine;

// A smooth 64 x 64 picture with varying alpha: a texel more or less in a
// stretch moves a pixel by a few levels only, a wrong texel, tint or
// rectangle by far more.
PixelBuffer Gradient(uint8_t blue) {
  PixelBuffer px;
  px.Resize(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = px.At(x, y);
      p[0] = static_cast<uint8_t>(x * 4);
      p[1] = static_cast<uint8_t>(y * 4);
      p[2] = blue;
      p[3] = static_cast<uint8_t>(std::min(255, 64 + x * 2 + y));
    }
  return px;
}

struct Quad {
  float x, y, w, h;
  uint8_t r = 255, g = 255, b = 255, a = 255;
  float u0 = 0.f, v0 = 0.f, u1 = 1.f, v1 = 1.f;
  BlendMode blend = BlendMode::Alpha;
};

void Draw(RenderDevice& r, TextureId t, const Quad& q) {
  RenderVertex v[4] = {{q.x, q.y, q.r, q.g, q.b, q.a, q.u0, q.v0},
                       {q.x + q.w, q.y, q.r, q.g, q.b, q.a, q.u1, q.v0},
                       {q.x + q.w, q.y + q.h, q.r, q.g, q.b, q.a, q.u1, q.v1},
                       {q.x, q.y + q.h, q.r, q.g, q.b, q.a, q.u0, q.v1}};
  const int idx[6] = {0, 1, 2, 0, 2, 3};
  r.DrawTriangles(t, v, 4, idx, 6, q.blend);
}

class SoftwareCopyTest : public testing_support::EngineTest {
 protected:
  void TearDown() override {
    EngineTest::TearDown();
    Backend::Reset();
  }
  // Draws one frame of `quads` over a gray clear and returns its pixels.
  static PixelBuffer Frame(RenderDevice& r, TextureId t, const std::vector<Quad>& quads,
                           const std::function<void(RenderDevice&)>& extra = nullptr) {
    r.SetClip(nullptr);
    r.Clear({0.3f, 0.35f, 0.4f, 1.f});
    for (const Quad& q : quads) Draw(r, t, q);
    if (extra) extra(r);
    PixelBuffer px;
    EXPECT_TRUE(r.ReadPixels(px));
    r.Present();
    return px;
  }
  static int MaxDifference(const PixelBuffer& a, const PixelBuffer& b, double* mean) {
    int worst = 0;
    long sum = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i) {
      const int d = std::abs(static_cast<int>(a.rgba[i]) - b.rgba[i]);
      worst = std::max(worst, d);
      sum += d;
    }
    *mean = static_cast<double>(sum) / static_cast<double>(a.rgba.size());
    return worst;
  }
};

TEST_F(SoftwareCopyTest, CachedCopiesDrawWhatTheRectanglesDraw) {
  // Stretched across the left and top edges, tinted inside, a sub-rectangle
  // of the texture tinted at its own size, an additive tint, a sliver of a
  // texel and one under a clip: drawn from copies from the second frame on,
  // against a renderer that keeps none.
  const std::vector<Quad> quads = {
      {-30.f, -20.f, 150.f, 130.f},
      {60.f, 40.f, 90.f, 70.f, 200, 120, 60, 180},
      {110.f, 90.f, 48.f, 48.f, 255, 255, 255, 128, 0.25f, 0.25f, 1.f, 1.f},
      {20.f, 100.f, 120.f, 50.f, 90, 200, 255, 200, 0.f, 0.f, 1.f, 1.f, BlendMode::Additive},
      // Less than a texel of the texture: drawn as SDL draws it.
      {150.f, 100.f, 40.f, 50.f, 255, 0, 0, 255, 0.5f, 0.5f, 0.505f, 0.505f},
  };
  const IntRect clip{150, 10, 40, 60};
  auto clipped = [&](RenderDevice& r) {
    r.SetClip(&clip);
    Draw(r, 1, Quad{130.f, 0.f, 70.f, 90.f, 255, 200, 200, 255});  // each renderer's first texture
    r.SetClip(nullptr);
  };
  auto cached = sdl::CreateSurfaceRenderer(200, 160);
  auto plain = sdl::CreateSurfaceRenderer(200, 160);
  ASSERT_TRUE(cached && plain);
  sdl::SetSoftwareCopyBudget(*plain, 0);
  const TextureId tc = cached->CreateTexture(Gradient(40)), tp = plain->CreateTexture(Gradient(40));
  ASSERT_EQ(tc, 1u);
  ASSERT_EQ(tp, 1u);
  const PixelBuffer expected = Frame(*plain, tp, quads, clipped);
  PixelBuffer first = Frame(*cached, tc, quads, clipped);
  EXPECT_EQ(sdl::SoftwareCopyStats(*cached).made, 0) << "a copy made for a rectangle seen once";
  Frame(*cached, tc, quads, clipped);
  const PixelBuffer steady = Frame(*cached, tc, quads, clipped);
  const sdl::CopyCacheStats st = sdl::SoftwareCopyStats(*cached);
  EXPECT_EQ(st.made, 5);
  EXPECT_EQ(st.entries, 5);
  EXPECT_EQ(st.bytes, size_t{4} * (150 * 130 + 90 * 70 + 48 * 48 + 120 * 50 + 70 * 90));
  EXPECT_EQ(sdl::SoftwareCopyStats(*plain).made, 0);
  double mean = 0.0;
  EXPECT_EQ(MaxDifference(expected, first, &mean), 0) << "the first frame is drawn the usual way";
  EXPECT_LE(MaxDifference(expected, steady, &mean), 12);
  EXPECT_LT(mean, 0.5);
  // Outside the clip the clipped rectangle left the background alone.
  const uint8_t* outside = steady.At(195, 80);
  const uint8_t* bg = expected.At(195, 80);
  EXPECT_EQ(outside[0], bg[0]);
  EXPECT_EQ(outside[1], bg[1]);
}

TEST_F(SoftwareCopyTest, OnlyRectanglesThatStayAreCopied) {
  auto r = sdl::CreateSurfaceRenderer(200, 160);
  ASSERT_TRUE(r);
  const TextureId t = r->CreateTexture(Gradient(0));
  // Growing every frame: drawn the usual way each time, nothing kept.
  for (int i = 0; i < 6; ++i) Frame(*r, t, {Quad{10.f, 10.f, 100.f + i, 80.f + i}});
  EXPECT_EQ(sdl::SoftwareCopyStats(*r).made, 0);
  // Off the output, too small to be worth it, at its own size untinted, or
  // invisible: never copied.
  const std::vector<Quad> left = {Quad{250.f, 10.f, 120.f, 120.f}, Quad{10.f, 10.f, 20.f, 20.f},
                                  Quad{10.f, 10.f, 64.f, 64.f}, Quad{10.f, 10.f, 150.f, 150.f, 255, 255, 255, 0},
                                  Quad{10.f, 10.f, 150.f, 150.f, 0, 0, 0, 255, 0.f, 0.f, 1.f, 1.f,
                                       BlendMode::Additive}};
  for (int i = 0; i < 4; ++i) Frame(*r, t, left);
  EXPECT_EQ(sdl::SoftwareCopyStats(*r).made, 0);
  // Still for two frames: copied once and reused.
  for (int i = 0; i < 5; ++i) Frame(*r, t, {Quad{10.f, 10.f, 130.f, 100.f}});
  EXPECT_EQ(sdl::SoftwareCopyStats(*r).made, 1);
  EXPECT_EQ(sdl::SoftwareCopyStats(*r).entries, 1);
  // Left undrawn for a while, it is dropped.
  for (int i = 0; i < 400; ++i) Frame(*r, t, {});
  EXPECT_EQ(sdl::SoftwareCopyStats(*r).entries, 0);
  EXPECT_EQ(sdl::SoftwareCopyStats(*r).bytes, 0u);
}

TEST_F(SoftwareCopyTest, CopiesFollowTheirTextureAndStayWithinTheBudget) {
  auto r = sdl::CreateSurfaceRenderer(200, 160);
  ASSERT_TRUE(r);
  const TextureId a = r->CreateTexture(Gradient(0));
  const Quad big{0.f, 0.f, 200.f, 160.f};
  for (int i = 0; i < 3; ++i) Frame(*r, a, {big});
  ASSERT_EQ(sdl::SoftwareCopyStats(*r).entries, 1);
  // A destroyed texture takes its copies with it; its successor is drawn
  // from its own pixels.
  r->DestroyTexture(a);
  EXPECT_EQ(sdl::SoftwareCopyStats(*r).entries, 0);
  EXPECT_EQ(sdl::SoftwareCopyStats(*r).bytes, 0u);
  const TextureId b = r->CreateTexture(Gradient(250));
  PixelBuffer px;
  for (int i = 0; i < 3; ++i) px = Frame(*r, b, {big});
  EXPECT_EQ(sdl::SoftwareCopyStats(*r).entries, 1);
  EXPECT_GT(px.At(100, 80)[2], 150) << "stale pixels of the destroyed texture";
  // Room for two copies: the third rectangle of a frame is drawn the usual
  // way, and rectangles left for a frame make room for new ones.
  r->DestroyTexture(b);
  const TextureId c = r->CreateTexture(Gradient(0));
  const size_t copy = size_t{4} * 120 * 100;
  sdl::SetSoftwareCopyBudget(*r, 2 * copy + copy / 2);
  const std::vector<Quad> three = {Quad{0.f, 0.f, 120.f, 100.f}, Quad{10.f, 10.f, 120.f, 100.f, 255, 0, 0, 255},
                                   Quad{20.f, 20.f, 120.f, 100.f, 0, 255, 0, 255}};
  for (int i = 0; i < 4; ++i) Frame(*r, c, three);
  EXPECT_EQ(sdl::SoftwareCopyStats(*r).entries, 2);
  EXPECT_LE(sdl::SoftwareCopyStats(*r).bytes, 2 * copy + copy / 2);
  const int dropped = sdl::SoftwareCopyStats(*r).dropped;
  const std::vector<Quad> other = {Quad{0.f, 0.f, 120.f, 100.f, 0, 0, 255, 255}};
  for (int i = 0; i < 4; ++i) Frame(*r, c, other);
  EXPECT_EQ(sdl::SoftwareCopyStats(*r).entries, 2);
  EXPECT_LE(sdl::SoftwareCopyStats(*r).bytes, 2 * copy + copy / 2);
  EXPECT_EQ(sdl::SoftwareCopyStats(*r).dropped, dropped + 1);
  // No budget at all: nothing kept.
  sdl::SetSoftwareCopyBudget(*r, 0);
  EXPECT_EQ(sdl::SoftwareCopyStats(*r).entries, 0);
  for (int i = 0; i < 3; ++i) Frame(*r, c, other);
  EXPECT_EQ(sdl::SoftwareCopyStats(*r).entries, 0);
}

}  // namespace
