/*
 * Tests the widgets that follow a character on screen: the life bar and the hero's indicator with
 * its reload bar. The fixture sets up a camera, a root canvas and a character whose maximum can be
 * changed, and the tests then alter hit points, move or destroy objects and step frames. A change
 * of hit points reaches a widget through the character's onHPChanged event, while placement and
 * animation happen as frames run, so immediate effects are checked before a Step and gradual ones
 * after it. A default step is a sixtieth of a second. The last test renders real pixels and counts
 * colours.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "battle/Character.h"
#include "battle/CharacterFollower.h"
#include "engine/backend/Backend.h"
#include "engine/backend/ImageCodec.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/core/GameObject.h"
#include "engine/time/Time.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/world/Camera.h"
#include "frame/VoskUtils.h"
#include "tests/battle/BattleTest.h"
#include "tests/support/Screenshot.h"

using namespace engine;

namespace {

class Dummy : public Skarnoth::Character {
  SK_COMPONENT(Dummy, Skarnoth::Character)

 public:
  // A plain field, so a test can change the maximum while a bar is already attached.
  int maxHp = 200;
  int hpMax() override { return maxHp; }
};

class LifeBarTest : public battle_test::BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    camera = MakeTopDownCamera(10.f);
    canvas = MakeRootCanvas();
    // Stands for the rest of the interface, so tests can check that followers are inserted beneath
    // it.
    GameObject::Create("hud", canvas->transform(), true);
  }
  Dummy* Make(int maxHp, Vector3 at = {}) {
    auto* d = GameObject::Create("dummy")->AddComponent<Dummy>();
    // The maximum has to be set before SetHp, which limits hit points to it; otherwise a character
    // of 800 would start with the default 200.
    d->maxHp = maxHp;
    d->transform()->SetPosition(at);
    d->SetHp(maxHp);
    return d;
  }
  template <class T>
  static T* Node(Component* widget, const char* name) {
    return VoskUtils::FindComponent<T>(widget->gameObject(), name);
  }
  static float Fill(Component* w, const char* name) { return Node<Image>(w, name)->fillAmount(); }
  static Color Colour(Component* w, const char* name) { return Node<Image>(w, name)->color(); }
  static std::string Label(Component* w, const char* name) { return Node<Text>(w, name)->text(); }
  static RectTransform* Rect(Component* w, const char* name) {
    GameObject* go = VoskUtils::FindGameObjectByNameInAllChildren(w->gameObject(), name);
    return go ? dynamic_cast<RectTransform*>(go->transform()) : nullptr;
  }
  // Depth is dropped, since only the place on the screen is compared.
  Vector3 Screen(Vector3 world) {
    const Vector3 s = camera->WorldToScreenPoint(world);
    return {s.x, s.y, 0};
  }

  Camera* camera = nullptr;
  GameObject* canvas = nullptr;
};

TEST_F(LifeBarTest, TheBarTrailsAndFlashesOnEveryChange) {
  Dummy* d = Make(200);
  CharacterLifebar* bar = CharacterLifebar::Create(d, 80.f);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->transform()->parent(), canvas->transform());
  EXPECT_EQ(bar->transform()->GetSiblingIndex(), 0);
  EXPECT_EQ(Rect(bar, "background")->anchoredPosition(), Vector2(0, 80));
  EXPECT_EQ(Label(bar, "value"), "200");
  EXPECT_EQ(Fill(bar, "top"), 1.f);
  EXPECT_EQ(Fill(bar, "bottom"), 1.f);
  EXPECT_EQ(Colour(bar, "cover").a, 0.f) << "no flash before the first change";

  d->SetHp(100);
  // The top fill jumps to the new share at once; the bottom fill stays behind and shrinks towards
  // it over the following frames.
  EXPECT_EQ(Fill(bar, "top"), 0.5f);
  EXPECT_EQ(Fill(bar, "bottom"), 1.f);
  EXPECT_EQ(Colour(bar, "cover"), Color::white());
  EXPECT_EQ(Label(bar, "value"), "100");
  Step(10);
  EXPECT_EQ(Colour(bar, "cover").a, 0.f) << "the flash is over after 0.15 s";
  const float trail = Fill(bar, "bottom");
  EXPECT_GT(trail, 0.5f);
  EXPECT_LT(trail, 1.f);
  // With the ten frames above this makes 37, about 0.62 s, by which time the trail has caught up.
  Step(27);
  EXPECT_FLOAT_EQ(Fill(bar, "bottom"), 0.5f);

  // Two hits 0.2 s apart: the trail goes on from where the first left it.
  d->SetHp(50);
  Step(12);
  const float between = Fill(bar, "bottom");
  EXPECT_GT(between, 0.25f);
  EXPECT_LT(between, 0.5f);
  d->SetHp(0);
  EXPECT_EQ(Fill(bar, "top"), 0.f);
  EXPECT_EQ(Colour(bar, "cover").a, 1.f);
  // One frame after the second hit the trail must still be close to where it stood. A trail
  // restarted from the old share would jump back to 0.5.
  Step(1);
  EXPECT_NEAR(Fill(bar, "bottom"), between, 0.01f);
  EXPECT_LE(Fill(bar, "bottom"), between);
  Step(40);
  EXPECT_EQ(Fill(bar, "bottom"), 0.f);
  EXPECT_EQ(Label(bar, "value"), "0");

  // The new maximum shows with the next change of hit points: 1,250,000 of 2,000,000 is 0.625.
  d->maxHp = 2000000;
  d->SetHp(1250000);
  EXPECT_EQ(Label(bar, "value"), "1.25M");
  EXPECT_EQ(Fill(bar, "top"), 0.625f);

  // The bars run on the game clock: nothing moves under a panel.
  d->SetHp(2000000);
  Time::SetTimeScale(0.f);
  Step(60);
  // The bottom fill is still at 0 from the earlier hit, because no game time has passed since the
  // heal, and the flash stays fully lit for the same reason.
  EXPECT_EQ(Fill(bar, "bottom"), 0.f);
  EXPECT_EQ(Colour(bar, "cover").a, 1.f);
  Time::SetTimeScale(1.f);
}

TEST_F(LifeBarTest, AFollowerStaysOverItsCharacterAndWhereItWasOnceItIsGone) {
  Dummy* d = Make(100, {3, 0, -2});
  PlayerIndicator* indicator = PlayerIndicator::Create(d);
  ASSERT_NE(indicator, nullptr);
  Step();
  const Vector3 s = Screen({3, 0, -2});
  EXPECT_NEAR(indicator->transform()->position().x, s.x, 1e-3f);
  EXPECT_NEAR(indicator->transform()->position().y, s.y, 1e-3f);
  d->transform()->SetPosition({-1, 0, 4});
  Step();
  const Vector3 moved = Screen({-1, 0, 4});
  EXPECT_NEAR(indicator->transform()->position().x, moved.x, 1e-3f);
  EXPECT_NEAR(indicator->transform()->position().y, moved.y, 1e-3f);

  // Destroyed without being hidden: the widget stays put and nothing breaks.
  engine::Destroy(d->gameObject());
  Step(3);
  ASSERT_NE(indicator->gameObject(), nullptr);
  EXPECT_NEAR(indicator->transform()->position().x, moved.x, 1e-3f);
  // The reload animation must also run to its end without a character; 40 frames are about 0.67 s,
  // more than the 0.5 s asked for.
  indicator->Reloading(0.5f);
  Step(40);

  // Hide lets go of the character and removes the widget.
  Dummy* hero = Make(100);
  PlayerIndicator* second = PlayerIndicator::Create(hero);
  EXPECT_EQ(hero->onHPChanged.Count(), 1u);
  // The reference lets the test see the widget go: it reads null once the object has really been
  // destroyed, which takes a step after Hide.
  Ref<GameObject> go(second->gameObject());
  second->Hide();
  EXPECT_EQ(hero->onHPChanged.Count(), 0u);
  Step();
  EXPECT_EQ(go.get(), nullptr);
  // Nothing listens any more, so this change must not reach the removed widget.
  hero->SetHp(5);
}

// The hero's bar is drawn over every enemy's: bars made after it go below
// it, and so do those made before it (a hero made again after a revive).
TEST_F(LifeBarTest, TheHerosIndicatorDrawsAboveEveryLifeBar) {
  CharacterLifebar* before = CharacterLifebar::Create(Make(100), 80.f);
  PlayerIndicator* hero = PlayerIndicator::Create(Make(100));
  CharacterLifebar* after = CharacterLifebar::Create(Make(100), 80.f);
  ASSERT_TRUE(before && hero && after);
  // Sibling indices shift as widgets are inserted, so they are read only after all three exist.
  const int h = hero->transform()->GetSiblingIndex();
  EXPECT_GT(h, before->transform()->GetSiblingIndex());
  EXPECT_GT(h, after->transform()->GetSiblingIndex());
  EXPECT_LT(h, VoskUtils::FindGameObjectByNameInAllChildren(canvas, "hud")->transform()->GetSiblingIndex())
      << "still behind the rest of the interface";
}

TEST_F(LifeBarTest, AFollowerIsPlacedAgainWhenItsCanvasMovesUnderIt) {
  // The canvas hangs under a rig that turns it.
  GameObject* rig = GameObject::Create("rig");
  canvas->transform()->SetParent(rig->transform(), true);
  Dummy* d = Make(100, {3, 0, -2});
  CharacterLifebar* bar = CharacterLifebar::Create(d, 80.f);
  ASSERT_NE(bar, nullptr);
  Step(3);  // placed, then standing still
  // Turned while nothing has read the bar's pose since it was placed.
  rig->transform()->SetLocalRotation(Quaternion::Euler(0, 0, 30));
  Step(2);  // the canvas takes its place again after the bars of the first
  const Vector3 s = Screen({3, 0, -2});
  EXPECT_NEAR(bar->transform()->position().x, s.x, 1e-3f);
  EXPECT_NEAR(bar->transform()->position().y, s.y, 1e-3f);
}

// The bar keeps its cameras between frames: a camera destroyed under it
// (straight away, or disabled first) must hand over to the next main camera.
TEST_F(LifeBarTest, ABarPlacedThroughACameraSinceDestroyedMovesToTheNextOne) {
  for (const bool disabledFirst : {false, true}) {
    SCOPED_TRACE(disabledFirst ? "disabled, then destroyed" : "destroyed");
    Dummy* d = Make(100, {3, 0, -2});
    CharacterLifebar* bar = CharacterLifebar::Create(d, 80.f);
    ASSERT_NE(bar, nullptr);
    Step(2);
    EXPECT_NEAR(bar->transform()->position().x, Screen({3, 0, -2}).x, 1e-3f);
    if (disabledFirst) {
      // For two frames there is no active camera at all, and the bar has to get through them.
      camera->gameObject()->SetActive(false);
      Step(2);
    }
    engine::Destroy(camera->gameObject());
    Step();  // freed at the frame's end
    // The new camera is made with another value than the one before it (10, then 5, then 4), so a
    // bar still using the old view would miss the expected point.
    camera = MakeTopDownCamera(disabledFirst ? 4.f : 5.f);
    Step(2);
    const Vector3 s = Screen({3, 0, -2});
    EXPECT_NEAR(bar->transform()->position().x, s.x, 1e-3f);
    EXPECT_NEAR(bar->transform()->position().y, s.y, 1e-3f);
    // Hidden so that the second pass starts without a bar left over from the first.
    bar->Hide();
  }
}

TEST_F(LifeBarTest, AWidgetGoneBeforeItsCharacterIsNoLongerCalled) {
  Dummy* d = Make(100);
  CharacterLifebar* bar = CharacterLifebar::Create(d, 80.f);
  // The character also holds a pointer to its bar, so both directions of the link are tested when
  // the bar goes first.
  d->mLifebar = bar;
  EXPECT_EQ(d->onHPChanged.Count(), 1u);
  engine::Destroy(canvas);  // the scene's interface goes first
  Step();
  // The bar went with its canvas and must have taken its handler off the event, or the SetHp below
  // would call into a destroyed object.
  EXPECT_EQ(d->onHPChanged.Count(), 0u);
  d->SetHp(10);
  engine::Destroy(d->gameObject());  // its destruction step finds no bar
  Step();

  // No canvas, no widget.
  logs->lines.clear();
  Dummy* lone = Make(100);
  EXPECT_EQ(CharacterLifebar::Create(lone, 80.f), nullptr);
  EXPECT_EQ(PlayerIndicator::Create(lone), nullptr);
  EXPECT_EQ(logs->Count("no root canvas"), 2u);
  EXPECT_EQ(lone->onHPChanged.Count(), 0u);
}

TEST_F(LifeBarTest, TheHerosBarGoesFromGreenToRedAsItWeakens) {
  // The expected colours run from red at a third through yellow at two thirds to green at full.
  // For 0.4 that is (0.4 - 0.333) / 0.333 = 0.2 of the way from red to yellow, hence green 0.2; a
  // third and below stay pure red.
  const struct {
    float p;
    Color rgb;
    float tolerance;
  } cases[] = {{1.f, {0, 1, 0}, 1e-3f},       {0.75f, {0.75f, 1, 0}, 0.01f}, {0.5f, {1, 0.5f, 0}, 0.01f},
               {0.4f, {1, 0.2f, 0}, 0.01f}, {0.333f, {1, 0, 0}, 1e-4f},     {0.1f, {1, 0, 0}, 1e-4f},
               {0.f, {1, 0, 0}, 1e-4f}};
  for (const auto& c : cases) {
    const Color got = PlayerIndicator::HpColor(c.p);
    EXPECT_NEAR(got.r, c.rgb.r, c.tolerance) << c.p;
    EXPECT_NEAR(got.g, c.rgb.g, c.tolerance) << c.p;
    EXPECT_NEAR(got.b, c.rgb.b, c.tolerance) << c.p;
    EXPECT_EQ(got.a, 1.f);
  }

  Dummy* hero = Make(100);
  PlayerIndicator* ind = PlayerIndicator::Create(hero);
  ASSERT_NE(ind, nullptr);
  EXPECT_EQ(Colour(ind, "hpfill"), Color::green());
  EXPECT_EQ(Fill(ind, "hpfill"), 1.f);
  EXPECT_EQ(Fill(ind, "hpbottom"), 1.f);
  EXPECT_EQ(Label(ind, "hpvalue"), "100");
  EXPECT_EQ(Node<CanvasGroup>(ind, "reloading")->alpha(), 0.f);

  hero->SetHp(50);
  EXPECT_EQ(Fill(ind, "hpfill"), 0.5f);
  EXPECT_NEAR(Colour(ind, "hpfill").g, 0.5f, 0.01f);
  EXPECT_EQ(Colour(ind, "hpcover"), Color::white());
  EXPECT_EQ(Label(ind, "hpvalue"), "50");
  // The number jumps up and settles back with a bounce.
  EXPECT_EQ(Rect(ind, "hpvalue")->anchoredPosition(), Vector2(0, 28));
  // The label rests at y = 12 and jumps to 28. After 9 frames (0.15 s) it is on its way down, and
  // after 21 (0.35 s) it has settled.
  Step(9);
  EXPECT_LT(Rect(ind, "hpvalue")->anchoredPosition().y, 28.f);
  Step(12);
  EXPECT_EQ(Rect(ind, "hpvalue")->anchoredPosition(), Vector2(0, 12));
  Step(30);
  EXPECT_FLOAT_EQ(Fill(ind, "hpbottom"), 0.5f);

  // Hit points are limited to the maximum, so this value yields a share of exactly 1 and not an
  // overfull bar.
  hero->SetHp(INT_MAX);  // a full heal
  EXPECT_NEAR(Colour(ind, "hpfill").r, 0.f, 1e-3f);
  EXPECT_EQ(Colour(ind, "hpfill").g, 1.f);
  EXPECT_EQ(Fill(ind, "hpfill"), 1.f);
}

TEST_F(LifeBarTest, AReloadSweepsTheBarAcrossAndFadesOutAfterIt) {
  Dummy* hero = Make(100);
  PlayerIndicator* ind = PlayerIndicator::Create(hero);
  auto* group = Node<CanvasGroup>(ind, "reloading");
  RectTransform* fill = Rect(ind, "reloadingFill");
  ASSERT_NE(group, nullptr);
  ASSERT_NE(fill, nullptr);

  ind->Reloading(2.f);
  EXPECT_EQ(Played("3002"), 1u);
  // The sweep runs from x = -45 to 45 over the reload time, so it starts at the left end in the
  // same call.
  EXPECT_EQ(fill->anchoredPosition(), Vector2(-45, 0));
  Step(10);
  EXPECT_EQ(group->alpha(), 1.f) << "shown at once";
  Step(50);  // 1 s
  EXPECT_GT(fill->anchoredPosition().x, -45.f);
  EXPECT_LT(fill->anchoredPosition().x, 45.f);

  // A second reload starts the sweep over.
  ind->Reloading(2.f);
  EXPECT_EQ(fill->anchoredPosition(), Vector2(-45, 0));
  EXPECT_EQ(Played("3002"), 2u);
  Step(118);  // 1.97 s
  EXPECT_EQ(group->alpha(), 1.f) << "still shown just before the end";
  EXPECT_LT(fill->anchoredPosition().x, 45.f);
  // 121 frames are about 2.02 s, just past the reload, so the sweep has arrived. Ten more make
  // 2.18 s, beyond the short fade that follows.
  Step(3);
  EXPECT_EQ(fill->anchoredPosition(), Vector2(45, 0));
  Step(10);
  EXPECT_EQ(group->alpha(), 0.f) << "faded out by 2.15 s";
}

TEST_F(LifeBarTest, TheBarsDraw) {
  // The other tests read widget values; this one needs a backend that really draws, and the
  // assertion below confirms it does.
  engine::Backend::Install(engine::sdl::CreateOffscreen(720, 1280));
  ASSERT_TRUE(engine::Backend::renderer().drawsPixels());
  // Three enemies at full, 60 % and a quarter of their hit points, and the
  // hero at half, reloading.
  Dummy* full = Make(800, {-3, 0, 4});
  Dummy* hurt = Make(800, {0, 0, 4});
  Dummy* weak = Make(800, {3, 0, 4});
  for (Dummy* d : {full, hurt, weak}) d->mLifebar = CharacterLifebar::Create(d, 80.f);
  Dummy* hero = Make(1000, {0, 0, -2});
  PlayerIndicator* ind = PlayerIndicator::Create(hero);
  // Hit points change only after the bars exist, so the bars have to pick up the change through
  // the event.
  hurt->SetHp(480);
  weak->SetHp(200);
  hero->SetHp(500);
  // Lets the flashes and trails finish, so that they do not disturb the colours counted later.
  Step(50);
  ind->Reloading(2.f);
  // One second into a reload of 2 s, the sweep is caught about halfway across.
  Step(60);
  const PixelBuffer px = testing_support::SaveScreenshot("LifeBars");
  ASSERT_EQ(px.width, 720);

  // Pixels in the box around a screen point (y up, as the canvas has it).
  auto count = [&](Vector3 at, float dx0, float dy0, float dx1, float dy1, auto test) {
    int n = 0;
    // Screen points have y going up while image rows go down, so the row is height - 1 - y. Pixels
    // beyond the image are skipped.
    for (int y = static_cast<int>(at.y + dy0); y < static_cast<int>(at.y + dy1); ++y)
      for (int x = static_cast<int>(at.x + dx0); x < static_cast<int>(at.x + dx1); ++x)
        if (x >= 0 && x < px.width && y >= 0 && y < px.height) n += test(px.At(x, px.height - 1 - y)) ? 1 : 0;
    return n;
  };
  // The limits are wide so that shading and blended edges still count as the bar's colour.
  auto red = [](const uint8_t* p) { return p[0] > 170 && p[1] < 150 && p[2] < 130; };
  auto orange = [](const uint8_t* p) { return p[0] > 200 && p[1] > 90 && p[1] < 170 && p[2] < 90; };
  const Vector3 sf = Screen(full->transform()->position()), sw = Screen(weak->transform()->position());
  // The box is 104 by 20 pixels, centred 80 above the character, which is the height the bar was
  // created with.
  const int fullRed = count(sf, -52, 70, 52, 90, red);
  const int weakRed = count(sw, -52, 70, 52, 90, red);
  EXPECT_GT(fullRed, 750) << "a full red bar";
  EXPECT_GT(weakRed, 200) << "a quarter of it";
  // Comparing the two bars with each other also checks the proportion: 200 of 800 hit points
  // should colour far less than half of what a full bar does.
  EXPECT_LT(weakRed, fullRed / 2);
  // Half hit points give the colour (1, 0.5, 0), about (255, 128, 0) in bytes, which the orange
  // test accepts.
  EXPECT_GT(count(Screen(hero->transform()->position()), -66, -54, 66, -34, orange), 400) << "the hero's orange half";
}

}  // namespace
