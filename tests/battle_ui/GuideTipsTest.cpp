/*
 * Checks the hint banner that GuideTips shows on the root canvas. Show adds a tagged text and Hide
 * takes a tag away; the latest remaining text is displayed, and removing the last tag drops the
 * banner. Tests reach it through the static current(), which is cleared at once although the
 * object lives until the end of the frame. Changes of the displayed text also bring a short shake,
 * so position checks first step past it.
 */
#include <string>

#include "battle_ui/GuideTips.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "frame/VoskUtils.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "tests/support/EngineTest.h"
#include "tests/support/Screenshot.h"

namespace {

class GuideTipsTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    canvas = engine::GameObject::Create("Canvas", nullptr, true);
    canvas->AddComponent<engine::Canvas>();
    // Something already on the canvas: the banner goes behind it.
    engine::GameObject::Create("hud", canvas->transform(), true);
  }
  void TearDown() override {
    // The time scale is global, and one test leaves it at 0, so it is put back for the tests that
    // follow.
    engine::Time::SetTimeScale(1.f);
    EngineTest::TearDown();
  }
  // Two different markers keep a missing banner apart from a banner without its label when a
  // comparison fails.
  static std::string Shown() {
    GuideTips* tips = GuideTips::current();
    if (!tips) return "<none>";
    auto* label = VoskUtils::FindComponent<engine::Text>(tips->gameObject(), "Text");
    return label ? label->text() : "<no label>";
  }
  // Null when there is no banner, so callers check or create one first.
  static engine::RectTransform* Rect() {
    return GuideTips::current() ? dynamic_cast<engine::RectTransform*>(GuideTips::current()->transform()) : nullptr;
  }
  engine::GameObject* canvas = nullptr;
};

TEST_F(GuideTipsTest, TheNewestHintShowsAndHidingFallsBackUntilTheBannerGoes) {
  // The shake runs on unscaled time, as during a stopped run.
  engine::Time::SetTimeScale(0.f);
  GuideTips::Show("collect", "A");
  ASSERT_NE(GuideTips::current(), nullptr);
  EXPECT_EQ(GuideTips::current()->transform()->GetSiblingIndex(), 0) << "drawn behind the rest of the canvas";
  // Taken before a frame has run, so the shake has not yet moved the banner.
  const engine::Vector2 rest = Rect()->anchoredPosition();
  GuideTips::Show("charge", "B");
  EXPECT_EQ(Shown(), "B");
  Step(60);  // the shake is over
  EXPECT_NEAR(Rect()->anchoredPosition().x, rest.x, 0.01f);

  GuideTips::Hide("charge");
  EXPECT_EQ(Shown(), "A");
  // Three frames are enough to be inside the new shake and away from the resting place.
  Step(3);
  EXPECT_GT(std::abs(Rect()->anchoredPosition().x - rest.x), 0.5f) << "a new shake";

  engine::GameObject* banner = GuideTips::current()->gameObject();
  // The raw pointer would dangle after the destruction, while the Ref turns null and can be
  // tested.
  engine::Ref<engine::GameObject> ref(banner);
  GuideTips::Hide("collect");
  EXPECT_EQ(GuideTips::current(), nullptr) << "cleared at once";
  Step();
  EXPECT_EQ(ref.get(), nullptr) << "the banner is gone at the end of the frame";
}

// Tags are unique: P:X, Q:Y becomes Q:Y, P:Z, so there are two entries and hiding P brings back Y.
TEST_F(GuideTipsTest, ATagShownAgainMovesToTheTopWithItsNewText) {
  GuideTips::Show("P", "X");
  GuideTips::Show("Q", "Y");
  GuideTips::Show("P", "Z");
  EXPECT_EQ(Shown(), "Z");
  ASSERT_EQ(GuideTips::current()->guides().size(), 2u);
  GuideTips::Hide("P");
  EXPECT_EQ(Shown(), "Y");
}

TEST_F(GuideTipsTest, HidingAnUnknownTagOrWithoutABannerChangesNothing) {
  GuideTips::Hide("collect");
  EXPECT_EQ(GuideTips::current(), nullptr);

  GuideTips::Show("collect", "A");
  // The shake of the first hint must be over, or the check for no new shake would see the old one.
  Step(90);
  const engine::Vector2 rest = Rect()->anchoredPosition();
  GuideTips::Hide("Collect");  // tags are exact
  Step(3);
  EXPECT_EQ(Shown(), "A");
  EXPECT_NEAR(Rect()->anchoredPosition().x, rest.x, 0.01f) << "no shake";
}

TEST_F(GuideTipsTest, TheBannerFitsItsWidthToTheTextAndKeepsItsHeight) {
  GuideTips::Show("collect", "Short");
  const float height = Rect()->sizeDelta().y;
  auto* label = VoskUtils::FindComponent<engine::Text>(GuideTips::current()->gameObject(), "Text");
  ASSERT_NE(label, nullptr);
  const float shortWidth = Rect()->sizeDelta().x;
  // The strip is 32 units wider than the text.
  EXPECT_NEAR(shortWidth, label->preferredWidth() + 32.f, 0.5f);
  GuideTips::Show("charge", "A much longer hint than the first one");
  // The banner is kept for the second hint, so the same label now measures the longer text.
  EXPECT_NEAR(Rect()->sizeDelta().x, label->preferredWidth() + 32.f, 0.5f);
  EXPECT_GT(Rect()->sizeDelta().x, shortWidth);
  EXPECT_EQ(Rect()->sizeDelta().y, height);
}

// The old banner is still waiting for the end of the frame. A hint attached to it would vanish
// with the Step, so Show has to build another.
TEST_F(GuideTipsTest, ShowingRightAfterTheLastHideMakesANewBanner) {
  GuideTips::Show("collect", "A");
  GuideTips* old = GuideTips::current();
  GuideTips::Hide("collect");
  GuideTips::Show("charge", "B");
  ASSERT_NE(GuideTips::current(), nullptr);
  EXPECT_NE(GuideTips::current(), old);
  Step();
  EXPECT_EQ(Shown(), "B");
}

TEST_F(GuideTipsTest, WithoutARootCanvasNothingIsShown) {
  engine::DestroyImmediate(canvas);
  GuideTips::Show("collect", "A");
  EXPECT_EQ(GuideTips::current(), nullptr);
}

// The banner near the top of the run screen: light letters on a dark strip
// whose width follows the text.
TEST_F(GuideTipsTest, TheBannerDrawsItsTextOnAStripAsWideAsTheText) {
  engine::Backend::Install(engine::sdl::CreateOffscreen(720, 1280));
  ASSERT_TRUE(engine::Backend::renderer().drawsPixels());
  using testing_support::CountPixels;
  auto letters = [](const uint8_t* p) { return p[0] > 180 && p[1] > 160; };
  auto strip = [](const uint8_t* p) { return p[2] > 25 && p[2] > p[0] + 8; };
  // The strip's extent along a row through the banner.
  auto columns = [&](const engine::PixelBuffer& px, int y) {
    // -1 means no column found yet. Letters count as well as strip pixels, since they cover the
    // strip and may lie on this row.
    int x0 = -1, x1 = -1;
    for (int x = 0; x < px.width; ++x)
      if (strip(px.At(x, y)) || letters(px.At(x, y))) {
        if (x0 < 0) x0 = x;
        x1 = x;
      }
    return std::pair{x0, x1};
  };
  int width[2] = {0, 0};
  int k = 0;
  for (const char* text : {"Walk over gems", "Drag to move. Walk over gems to level up!"}) {
    GuideTips::Show("collect", text);
    Step(70, 1.f / 60.f);  // past the shake
    const engine::PixelBuffer px = testing_support::SaveScreenshot(k == 0 ? "GuideTips_short" : "GuideTips_long");
    EXPECT_GT(CountPixels(px, 0, 250, 720, 326, letters), 300) << text;
    // Light letters above or below the banner's band would mean that something else is drawn.
    EXPECT_EQ(CountPixels(px, 0, 0, 720, 240, letters) + CountPixels(px, 0, 336, 720, 1280, letters), 0)
        << "nothing but the banner";
    const auto [x0, x1] = columns(px, 260);
    ASSERT_GE(x0, 0) << text;
    EXPECT_NEAR((x0 + x1) / 2.f, 360.f, 3.f) << "centred";
    // Both end columns belong to the strip, hence the 1: columns 100 to 299 make 200. k moves on
    // here, so the next line reads k - 1.
    width[k++] = x1 - x0 + 1;
    EXPECT_NEAR(static_cast<float>(width[k - 1]), Rect()->sizeDelta().x, 12.f) << text;  // the sprite has a soft rim
  }
  EXPECT_GT(width[1], width[0] + 100) << "the longer text widens the strip";
}

}  // namespace
