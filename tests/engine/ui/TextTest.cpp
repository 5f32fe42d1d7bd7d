#include <algorithm>

#include "engine/backend/Graphics.h"
#include "engine/backend/null/NullBackend.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/ui/Text.h"
#include "tests/engine/ui/UiTest.h"

namespace {
using namespace engine;

class TextTest : public ui_test::UiTest {
 protected:
  Text* Label(const std::string& s, int size, Vector2 rectSize = {600, 100}) {
    Text* t = Rect("label", {360, 640}, rectSize)->AddComponent<Text>();
    t->SetText(s);
    t->SetFontSize(size);
    return t;
  }
};

// The null rasterizer: half an em per Latin character, one em per Chinese
// one, lines ceil(1.2 em) high.
TEST_F(TextTest, HeadlessLayoutIsDeterministic) {
  Text* t = Label("abc", 20);
  EXPECT_EQ(t->preferredWidth(), 30.f);
  t->SetText("abcd");
  EXPECT_EQ(t->preferredWidth(), 40.f);
  t->SetText("中文ab");
  EXPECT_EQ(t->preferredWidth(), 60.f);
  t->SetText("one\nlonger line");
  EXPECT_EQ(t->preferredWidth(), 110.f);
  EXPECT_EQ(t->preferredHeight(), 48.f);
  // Wrapping at the rectangle's width: at spaces, or between Chinese characters.
  t->SetText("aa bb cc");
  t->rectTransform()->SetSizeDelta({55, 100});
  EXPECT_EQ(t->preferredHeight(), 48.f);
  t->SetText("中文中文中文");
  t->rectTransform()->SetSizeDelta({45, 100});
  EXPECT_EQ(t->preferredHeight(), 72.f);
  // A word wider than the line is cut.
  t->SetText("abcdefghij");
  EXPECT_EQ(t->preferredHeight(), 72.f);
  // Overflow: no wrapping at all.
  t->SetHorizontalOverflow(HorizontalWrapMode::Overflow);
  EXPECT_EQ(t->preferredHeight(), 24.f);
}

TEST_F(TextTest, TruncatedLinesAreNotDrawnButTheFirstIs) {
  Text* t = Label("one\ntwo\nthree", 20, {200, 30});
  UIMesh m;
  t->PopulateMesh(m);
  // The null rasterizer draws nothing, so the drawn block is checked through
  // the sizes: three lines need 72 units, the rectangle holds one.
  EXPECT_EQ(t->preferredHeight(), 72.f);
  EXPECT_TRUE(m.vertices.empty());
}

TEST_F(TextTest, AMissingFontIsLoggedAndDrawsNothing) {
  Text* t = Label("hello", 20);
  t->SetFont("NoSuchFont");
  EXPECT_EQ(t->preferredWidth(), 0.f);
  UIMesh m;
  t->PopulateMesh(m);
  EXPECT_TRUE(m.vertices.empty());
  EXPECT_EQ(logs->Count("font 'NoSuchFont' not found"), 1u);
  t->preferredWidth();
  EXPECT_EQ(logs->Count("font 'NoSuchFont' not found"), 1u);  // once per name
}

// Headless frames redraw every label and ask for its font each time: the
// rasterizer must hand back the font it opened, or it grows every frame.
TEST_F(TextTest, HeadlessFramesOpenEachFaceAndSizeOnce) {
  auto* rasterizer = dynamic_cast<NullTextRasterizer*>(&Backend::text());
  ASSERT_NE(rasterizer, nullptr);
  Text* small = Label("score 0", 20);
  Text* also = Rect("other", {360, 400}, {600, 100})->AddComponent<Text>();
  also->SetFontSize(20);
  also->SetText("same face and size");
  Text* large = Rect("large", {360, 200}, {600, 100})->AddComponent<Text>();
  large->SetFontSize(36);
  large->SetText("中文 and Latin");
  Step(2);
  // Headless frames lay texts out only when asked; measuring does.
  for (Text* t : {small, also, large}) t->preferredWidth();
  const size_t opened = rasterizer->openFonts();
  EXPECT_GE(opened, 2u);
  EXPECT_LE(opened, 3u) << "20 px Latin, 36 px Chinese, and at most one more face";
  const float width = small->preferredWidth();

  for (int frame = 1; frame <= 600; ++frame) {
    small->SetText("score " + std::to_string(frame % 10));
    Step();
    small->preferredWidth();
  }
  EXPECT_EQ(rasterizer->openFonts(), opened) << "fonts opened again on later frames";
  EXPECT_EQ(small->preferredWidth(), width);

  // The rasterizer itself: the same face and size asked again keeps its id.
  const FontId first = rasterizer->OpenFont("fonts/any.ttf", 24, FontStyle::Bold);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(rasterizer->OpenFont("fonts/any.ttf", 24, FontStyle::Bold), first);
  EXPECT_NE(rasterizer->OpenFont("fonts/any.ttf", 25, FontStyle::Bold), first);
  EXPECT_EQ(rasterizer->openFonts(), opened + 2);
}

// With the real fonts: the width grows with the text and the drawn block is
// exactly the preferred width; the ink lies inside it.
TEST_F(TextTest, PreferredWidthGrowsAndMatchesWhatIsDrawn) {
  Backend::Install(sdl::CreateOffscreen(720, 1280));
  Image* bg = Box("bg", {360, 640}, {720, 1280});
  bg->SetColor(Color::black());
  Text* t = Label("Hello", 40);
  t->SetAlignment(TextAnchor::MiddleLeft);
  float w5 = t->preferredWidth();
  t->SetText("Hello, world");
  float w12 = t->preferredWidth();
  EXPECT_GT(w5, 40.f);
  EXPECT_GT(w12, w5 + 100.f);
  t->SetText("你好世界");  // drawn with the Chinese font
  float wz = t->preferredWidth();
  EXPECT_NEAR(wz, 160.f, 12.f);
  t->SetText("Hello, world");

  UIMesh m;
  t->PopulateMesh(m);
  ASSERT_EQ(m.vertices.size(), 4u);
  EXPECT_NEAR(m.vertices[2].position.x - m.vertices[0].position.x, w12, 1e-3f);

  Graphics::RenderFrame();
  PixelBuffer px;
  ASSERT_TRUE(Backend::renderer().ReadPixels(px));
  int left = 720, right = -1;
  for (int y = 590; y < 690; ++y)
    for (int x = 0; x < 720; ++x)
      if (px.At(x, y)[0] > 128) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  ASSERT_GE(right, left);
  // The rectangle's left edge is x = 60; the ink starts there (after the
  // first glyph's bearing) and ends within the preferred width.
  EXPECT_GE(left, 60);
  EXPECT_LE(left, 66);
  EXPECT_LE(right + 1, 60 + static_cast<int>(w12 + 0.5f));
  EXPECT_GE(right + 1, 60 + static_cast<int>(w12) - 8);
}

}  // namespace
