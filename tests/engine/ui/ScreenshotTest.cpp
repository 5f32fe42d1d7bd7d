#include <cstdlib>

#include "engine/backend/Graphics.h"
#include "engine/backend/ImageCodec.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/res/Template.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Material.h"
#include "tests/support/EngineTest.h"

namespace {
using namespace engine;

// The fixture panel drawn offscreen by the software renderer, 720x1280 at
// scale 1 (see tests/fixtures/UI/Prefabs/Panel.prefab.json).
class ScreenshotTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    UseResourcesRoot(testing_support::FixturesDir());
    Platform::SetScreenSize(720, 1280);
  }
  void TearDown() override {
    EngineTest::TearDown();
    Backend::Reset();
  }
  PixelBuffer Shoot() {
    Backend::Install(sdl::CreateOffscreen(720, 1280));
    PixelBuffer px;
    EXPECT_TRUE(Backend::renderer().drawsPixels());
    Step();
    EXPECT_TRUE(Backend::renderer().ReadPixels(px));
    return px;
  }
  static ::testing::AssertionResult Near(const PixelBuffer& px, int x, int y, int r, int g, int b, int tol = 2) {
    const uint8_t* p = px.At(x, y);
    if (std::abs(p[0] - r) <= tol && std::abs(p[1] - g) <= tol && std::abs(p[2] - b) <= tol)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << int(p[0]) << "," << int(p[1]) << ","
                                         << int(p[2]) << ", not " << r << "," << g << "," << b;
  }
};

TEST_F(ScreenshotTest, FixturePanelDrawsTheSamePixelsEveryTime) {
  ASSERT_NE(Instantiate("UI/Prefabs/Panel"), nullptr);
  PixelBuffer px = Shoot();
  ASSERT_EQ(px.width, 720);
  ASSERT_EQ(px.height, 1280);
  const int bg = 0x20;
  EXPECT_TRUE(Near(px, 5, 5, bg, bg, bg));
  // Simple image.
  EXPECT_TRUE(Near(px, 160, 240, 255, 0, 0));
  EXPECT_TRUE(Near(px, 105, 240, bg, bg, bg));
  // Sliced: 8-unit blue borders around a green centre, whatever the size.
  EXPECT_TRUE(Near(px, 363, 240, 0, 0, 255));
  EXPECT_TRUE(Near(px, 460, 193, 0, 0, 255));
  EXPECT_TRUE(Near(px, 556, 286, 0, 0, 255));
  EXPECT_TRUE(Near(px, 460, 240, 0, 255, 0));
  EXPECT_TRUE(Near(px, 371, 201, 0, 255, 0));
  // Filled at 0.5 from the left.
  EXPECT_TRUE(Near(px, 100, 440, 255, 255, 0));
  EXPECT_TRUE(Near(px, 155, 440, 255, 255, 0));
  EXPECT_TRUE(Near(px, 165, 440, bg, bg, bg));
  EXPECT_TRUE(Near(px, 220, 440, bg, bg, bg));
  // A child clipped by its mask: drawn inside, not outside.
  EXPECT_TRUE(Near(px, 460, 440, 255, 255, 255));
  EXPECT_TRUE(Near(px, 440, 400, 0, 0, 128));
  EXPECT_TRUE(Near(px, 380, 440, bg, bg, bg));
  EXPECT_TRUE(Near(px, 530, 440, bg, bg, bg));
  // Sprites keep their orientation: top red, bottom blue; left yellow, right cyan.
  EXPECT_TRUE(Near(px, 560, 420, 255, 0, 0));
  EXPECT_TRUE(Near(px, 560, 460, 0, 0, 255));
  EXPECT_TRUE(Near(px, 540, 640, 255, 255, 0));
  EXPECT_TRUE(Near(px, 580, 640, 0, 255, 255));
  // Materials: gray turns red into its luminance, solid fills with the colour.
  EXPECT_TRUE(Near(px, 160, 640, 77, 77, 77));
  EXPECT_TRUE(Near(px, 360, 640, 0, 255, 0));
  // Text: white ink inside the label's rectangle, nothing below it.
  int ink = 0;
  for (int y = 710; y < 770; ++y)
    for (int x = 210; x < 510; ++x) ink += px.At(x, y)[0] > 200 && px.At(x, y)[2] > 200;
  EXPECT_GT(ink, 300);
  for (int x = 210; x < 510; ++x) ASSERT_TRUE(Near(px, x, 775, bg, bg, bg));

  // The same frame again, and with a fresh renderer: identical pixels.
  Graphics::RenderFrame();
  PixelBuffer again;
  ASSERT_TRUE(Backend::renderer().ReadPixels(again));
  EXPECT_TRUE(again.rgba == px.rgba);
  PixelBuffer fresh = Shoot();
  EXPECT_TRUE(fresh.rgba == px.rgba);

  // The frame survives a PNG round trip.
  testing_support::TempDir dir;
  auto file = dir.path() / "shot.png";
  ASSERT_TRUE(ImageCodec::WritePng(px, file));
  auto decoded = ImageCodec::DecodeFile(file);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(decoded->rgba == px.rgba);
}

TEST_F(ScreenshotTest, MaterialEffectsChangeTheDrawnColours) {
  GameObject* c = GameObject::Create("Canvas", nullptr, true);
  c->AddComponent<Canvas>();
  auto add = [&](Vector2 at, std::shared_ptr<Material> m, Color col) {
    GameObject* go = GameObject::Create("img", c->transform(), true);
    go->rectTransform()->SetSizeDelta({50, 50});
    go->rectTransform()->SetPosition({at.x, at.y, 0});
    auto* img = go->AddComponent<Image>();
    img->SetSpriteByName("UI/fixture:half");  // yellow | cyan
    img->SetMaterial(std::move(m));
    img->SetColor(col);
    return img;
  };
  add({100, 1180}, Material::Load("UI/Materials/highlight"), Color::gray());   // 0.5 gray: the plain look
  add({200, 1180}, Material::Load("UI/Materials/highlight"), Color::white());  // twice as bright: saturates
  add({300, 1180}, Material::Load("UI/Materials/highlight"), {0.25f, 0.25f, 0.25f, 1.f});
  auto hue = Material::Create("UI/Hue");
  hue->SetFloat("_Hue", 120.f);
  add({400, 1180}, hue, Color::white());
  auto flux = Material::Create("UI/Fluxay");
  flux->SetFloat("_FluxayOffset", -0.5f);  // the band in the middle
  flux->SetColor("_FluxayColor", {0.f, 0.f, 1.f, 1.f});
  add({500, 1180}, flux, {0.5f, 0.5f, 0.5f, 1.f});
  PixelBuffer px = Shoot();
  EXPECT_TRUE(Near(px, 90, 100, 255, 255, 0));
  EXPECT_TRUE(Near(px, 110, 100, 0, 255, 255));
  EXPECT_TRUE(Near(px, 190, 100, 255, 255, 0));
  EXPECT_TRUE(Near(px, 290, 100, 128, 128, 0));
  const uint8_t* h = px.At(390, 100);  // yellow turned by 120 degrees: toward cyan-magenta
  EXPECT_LT(h[0], 128);
  // The light band adds blue where it passes, the edges keep the plain colour.
  const uint8_t* mid = px.At(500, 100);
  const uint8_t* edge = px.At(478, 100);
  EXPECT_GT(mid[2], edge[2] + 60);
}

}  // namespace
