#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "engine/backend/Graphics.h"
#include "engine/backend/ImageCodec.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/gfx/Material.h"
#include "engine/res/Template.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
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

// Graphics keep their meshes between frames: a frame where nothing changed
// makes none and re-sends the last frame's draw calls; a change makes again
// only the graphics it shapes, and the picture is the one a fresh renderer
// draws from scratch.
TEST_F(ScreenshotTest, OnlyWhatChangedIsMadeAgainAndThePictureFollows) {
  GameObject* c = GameObject::Create("Canvas", nullptr, true);
  c->AddComponent<Canvas>();
  auto rect = [&](const char* name, Vector2 at, Vector2 size, Transform* parent) {
    GameObject* go = GameObject::Create(name, parent ? parent : c->transform(), true);
    go->rectTransform()->SetSizeDelta(size);
    go->rectTransform()->SetPosition({at.x, at.y, 0});
    return go;
  };
  auto box = [&](const char* name, Vector2 at, Vector2 size, Color col, Transform* parent = nullptr) {
    auto* img = rect(name, at, size, parent)->AddComponent<Image>();
    img->SetColor(col);
    return img;
  };
  // Screen points are from the bottom-left; pixel rows from the top.
  auto pixel = [](const PixelBuffer& px, Vector2 at) { return px.At(static_cast<int>(at.x), 1279 - static_cast<int>(at.y)); };
  Image* red = box("red", {100, 1100}, {80, 80}, {1, 0, 0, 1});
  Image* green = box("green", {300, 1100}, {80, 80}, {0, 1, 0, 1});
  // A frame whose inside stretches with it, under a fading group.
  GameObject* holder = rect("holder", {500, 1100}, {120, 120}, nullptr);
  CanvasGroup* group = holder->AddComponent<CanvasGroup>();
  Image* inside = box("inside", {500, 1100}, {0, 0}, {0, 0, 1, 1}, holder->transform());
  inside->rectTransform()->SetAnchors({0, 0}, {1, 1});
  inside->rectTransform()->SetSizeDelta({-20, -20});
  auto hue = Material::Create("UI/Hue");
  hue->SetFloat("_Hue", 0.f);
  Image* tinted = box("tinted", {100, 900}, {60, 60}, Color::white());
  tinted->SetSpriteByName("UI/fixture:red");
  tinted->SetMaterial(hue);
  // A label inside a mask.
  GameObject* mask = rect("mask", {400, 700}, {400, 100}, nullptr);
  mask->AddComponent<RectMask>();
  Text* label = rect("label", {400, 700}, {400, 100}, mask->transform())->AddComponent<Text>();
  label->SetFontSize(40);
  label->SetAlignment(TextAnchor::MiddleCenter);
  label->SetText("HELLO");
  const std::vector<Graphic*> all{red, green, inside, tinted, label};

  Shoot();
  UiSystem* ui = UiSystem::Find();
  ASSERT_NE(ui, nullptr);
  auto builds = [&] {
    std::vector<uint32_t> n;
    for (Graphic* g : all) n.push_back(g->meshBuilds());
    return n;
  };
  auto frame = [&] {
    Graphics::RenderFrame();
    PixelBuffer px;
    EXPECT_TRUE(Backend::renderer().ReadPixels(px));
    return px;
  };
  PixelBuffer last = frame();
  for (Graphic* g : all) EXPECT_EQ(g->meshBuilds(), 1u) << g->name();

  // Steady frames: no mesh made, the draw calls re-sent as they were.
  const UiSystem::DrawStats steady = ui->drawStats();
  for (int i = 0; i < 3; ++i) {
    Step();
    EXPECT_TRUE(frame().rgba == last.rgba);
  }
  EXPECT_EQ(ui->drawStats().meshBuilds, steady.meshBuilds);
  EXPECT_EQ(ui->drawStats().batchRebuilds, steady.batchRebuilds);

  struct Change {
    const char* what;
    std::function<void()> apply;
    std::vector<Graphic*> rebuilt;
    Vector2 at;          // a point the change shows at
    const char* region;  // or "label": the text's ink differs
  };
  int inkBefore = 0;
  auto ink = [](const PixelBuffer& px) {
    int n = 0;
    for (int y = 540; y < 640; ++y)
      for (int x = 200; x < 600; ++x) n += px.At(x, y)[0] > 200;
    return n;
  };
  const std::vector<Change> changes{
      {"a colour", [&] { red->SetColor({1, 1, 0, 1}); }, {red}, {100, 1100}, nullptr},
      {"the same colour again", [&] { red->SetColor({1, 1, 0, 1}); }, {}, {0, 0}, nullptr},
      {"a position", [&] { green->rectTransform()->SetPosition({300, 1000, 0}); }, {green}, {300, 1130}, nullptr},
      {"a parent's size", [&] { holder->rectTransform()->SetSizeDelta({200, 200}); }, {inside}, {420, 1100}, nullptr},
      {"a group's alpha", [&] { group->SetAlpha(0.5f); }, {inside}, {500, 1100}, nullptr},
      {"a material property", [&] { hue->SetFloat("_Hue", 120.f); }, {tinted}, {100, 900}, nullptr},
      {"a text", [&] { label->SetText("HELLO WORLD"); }, {label}, {0, 0}, "label"},
  };
  for (const Change& ch : changes) {
    SCOPED_TRACE(ch.what);
    const std::vector<uint32_t> before = builds();
    inkBefore = ink(last);
    ch.apply();
    Step();
    PixelBuffer now = frame();
    std::vector<uint32_t> after = builds();
    for (size_t i = 0; i < all.size(); ++i) {
      bool expected = std::find(ch.rebuilt.begin(), ch.rebuilt.end(), all[i]) != ch.rebuilt.end();
      EXPECT_EQ(after[i], before[i] + (expected ? 1u : 0u)) << all[i]->name();
    }
    if (ch.region) {
      EXPECT_NE(ink(now), inkBefore);
    } else if (!ch.rebuilt.empty()) {
      const uint8_t* a = pixel(last, ch.at);
      const uint8_t* b = pixel(now, ch.at);
      EXPECT_TRUE(a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) << "the picture did not change";
    } else {
      EXPECT_TRUE(now.rgba == last.rgba);
    }
    last = now;
  }
  // Hidden and shown again: drawn again from the kept mesh.
  const std::vector<uint32_t> kept = builds();
  green->gameObject()->SetActive(false);
  Step();
  PixelBuffer hidden = frame();
  EXPECT_NE(pixel(hidden, {300, 1000})[1], pixel(last, {300, 1000})[1]);
  green->gameObject()->SetActive(true);
  Step();
  EXPECT_TRUE(frame().rgba == last.rgba);
  EXPECT_EQ(builds(), kept);

  // What the kept meshes and draw calls give is what a fresh renderer draws.
  PixelBuffer fresh = Shoot();
  EXPECT_TRUE(fresh.rgba == last.rgba);
}

}  // namespace
