/*
 * Tests three short-lived overlays by showing them on the fixture's canvas and stepping frames by
 * hand: a toast, a description box and an alert. The toast and the alert are reached through a
 * static current(), which a repeated Show reuses and which turns null when their time is up. They
 * differ in their clock, as the toast keeps running at time scale 0 while the alert waits.
 * Description boxes can exist side by side, are placed relative to a target and go away on a
 * pointer press.
 */
#include <string>
#include <vector>

#include "dialogs/AlertTips.h"
#include "dialogs/DescriptionBox.h"
#include "dialogs/Tips.h"
#include "engine/backend/Input.h"
#include "engine/core/Transform.h"

#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/UGUIAtlas.h"
#include "frame/VoskUtils.h"
#include "tests/dialogs/DialogsTestSupport.h"

namespace {

using BannersTest = DialogsTest;

// Needs a live toast, as current() is dereferenced unchecked. A toast without a Text child gives
// an empty string.
std::string ToastText() {
  auto* t = VoskUtils::FindComponent<engine::Text>(Tips::current()->gameObject(), "Text");
  return t ? t->text() : "";
}

TEST_F(BannersTest, AReusedToastDropsTheFirstCallbackAndCountsFromTheSecondCall) {
  std::vector<std::string> ended;
  Tips::Show("first", 500.f, 2.f, [&] { ended.push_back("first"); });
  Tips* toast = Tips::current();
  ASSERT_NE(toast, nullptr);
  Step(60, 1.f / 60.f);
  // Called one second in (60 frames of 1/60 s), while the first toast is still showing.
  Tips::Show("second", 520.f, 2.f, [&] { ended.push_back("second"); });
  EXPECT_EQ(Tips::current(), toast);
  EXPECT_EQ(ToastText(), "second");
  EXPECT_FLOAT_EQ(toast->transform()->localPosition().y, 520.f);
  Step(120, 1.f / 60.f);  // 3 s after the first call, 2 s after the second
  EXPECT_TRUE(ended.empty());
  // Brings the second call to 140 frames, about 2.33 s, which is past its 2 s. The list then shows
  // that the first callback was dropped for good, neither run at the takeover nor at the end.
  Step(20, 1.f / 60.f);
  EXPECT_EQ(ended, std::vector<std::string>{"second"});
  EXPECT_EQ(Tips::current(), nullptr);
}

TEST_F(BannersTest, ToastRunsWhileTimeStandsStillAndFitsAnEmptyText) {
  engine::Time::SetTimeScale(0.f);
  bool ended = false;
  Tips::Show("", 500.f, 2.f, [&] { ended = true; });
  auto* rt = dynamic_cast<engine::RectTransform*>(Tips::current()->transform());
  ASSERT_NE(rt, nullptr);
  EXPECT_FLOAT_EQ(rt->sizeDelta().x, 32.f);
  // A third of a second is enough for the toast to have reached the centre.
  Step(20, 1.f / 60.f);
  EXPECT_NEAR(rt->localPosition().x, 0.f, 1e-3f);
  Step(130, 1.f / 60.f);
  EXPECT_TRUE(ended);
}

TEST_F(BannersTest, DescriptionBoxStopsInsideTheRightEdgeAndMovesItsArrow) {
  auto* crt = dynamic_cast<engine::RectTransform*>(canvas->transform());
  ASSERT_NE(crt, nullptr);
  Step();
  const float W = crt->rect().width;
  ASSERT_GT(W, 0.f);
  auto* target = engine::GameObject::Create("target", canvas->transform(), true)->transform();

  struct Case {
    float targetX;
    bool clamped;
  };
  // Positions are measured from the canvas centre, so W / 2 is the right edge. The third target
  // mirrors the second at the left edge, where no clamping is expected.
  for (Case c : {Case{0.f, false}, Case{W * 0.5f - 10.f, true}, Case{-W * 0.5f + 10.f, false}}) {
    target->SetLocalPosition({c.targetX, 0.f, 0.f});
    DescriptionBox* box = DescriptionBox::Show("Name", "Text", target, {0.f, 40.f, 0.f});
    ASSERT_NE(box, nullptr);
    auto* rt = dynamic_cast<engine::RectTransform*>(box->transform());
    const float w = rt->sizeDelta().x;
    auto* arrow = dynamic_cast<engine::RectTransform*>(VoskUtils::FindGameObjectByNameInAllChildren(box->gameObject(), "arrow")->transform());
    const float x = rt->localPosition().x;
    if (c.clamped) {
      // The box's right edge stops 8 short of the canvas edge, and the arrow shifts by the
      // difference to keep pointing at the target. With W = 720 and a box 300 wide, a target at
      // 350 gives x = 352 - 150 = 202 and an arrow offset of 148.
      EXPECT_NEAR(x + w * 0.5f, W * 0.5f - 8.f, 1e-2f);
      EXPECT_NEAR(arrow->anchoredPosition().x, c.targetX - x, 1e-2f);
    } else {
      EXPECT_NEAR(x, c.targetX, 1e-2f);
      EXPECT_NEAR(arrow->anchoredPosition().x, 0.f, 1e-2f);
    }
    // The centre is raised by half the height, so the lower edge stays 40 above the target
    // whatever the text length.
    EXPECT_NEAR(rt->localPosition().y, 40.f + rt->sizeDelta().y * 0.5f, 1e-2f);
  }
}

TEST_F(BannersTest, ATallerDescriptionMakesATallerBoxLiftedByHalf) {
  auto* target = engine::GameObject::Create("target", canvas->transform(), true)->transform();
  DescriptionBox* one = DescriptionBox::Show("N", "line", target, {});
  DescriptionBox* many = DescriptionBox::Show("N", "line\nline\nline\nline", target, {});
  auto* a = dynamic_cast<engine::RectTransform*>(one->transform());
  auto* b = dynamic_cast<engine::RectTransform*>(many->transform());
  const float dh = b->sizeDelta().y - a->sizeDelta().y;
  EXPECT_GT(dh, 0.f);
  EXPECT_NEAR(b->localPosition().y - a->localPosition().y, dh * 0.5f, 1e-2f);
  // References are used because the press destroys both boxes: a Ref then tests false, while the
  // raw pointers would dangle.
  engine::Ref<DescriptionBox> r1 = one, r2 = many;
  engine::Input::Install();
  engine::Input::InjectPointerDown({10.f, 10.f});
  Step(2);
  EXPECT_FALSE(r1);
  EXPECT_FALSE(r2);
}

}  // namespace

namespace {

using AlertTest = DialogsTest;

TEST_F(AlertTest, AlertWaitsWhilePausedAndLastsFiveSecondsFromItsLatestCall) {
  engine::Time::SetTimeScale(0.f);
  AlertTips::Show("icon_heart", "Boss!", engine::Color{1.f, 0.f, 0.f, 1.f});
  AlertTips* alert = AlertTips::current();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(VoskUtils::FindComponent<engine::Text>(alert->gameObject(), "desc")->text(), "Boss!");
  Step(60, 1.f / 60.f);
  // Still at its small starting scale after 60 frames, so the opening animation has not moved
  // either.
  EXPECT_FLOAT_EQ(alert->transform()->localScale().x, 0.3f);
  engine::Time::SetTimeScale(1.f);
  Step(3, 1.f);
  AlertTips::Show("icon_heart", "Again", engine::Color{1.f, 0.f, 0.f, 1.f});
  EXPECT_EQ(AlertTips::current(), alert);
  Step(4, 1.f);
  EXPECT_NE(AlertTips::current(), nullptr);  // 7 s after the first call
  // Six seconds after the second call, beyond the five it lasts.
  Step(2, 1.f);
  EXPECT_EQ(AlertTips::current(), nullptr);
}

// The icon pulses in brightness without bobbing, and the strip carries the
// flowing light, whose sweep moves on.
TEST_F(AlertTest, TheIconPulsesAndALightFlowsOverTheStrip) {
  AlertTips::Show("icon_heart", "Boss!", engine::Color{1.f, 0.f, 0.f, 1.f});
  engine::GameObject* go = AlertTips::current()->gameObject();
  auto* icon = VoskUtils::FindComponent<engine::Image>(go, "icon");
  auto* strip = VoskUtils::FindComponent<engine::Image>(go, "descbg");
  ASSERT_TRUE(icon && strip);
  EXPECT_EQ(icon->material(), UGUIMaterial::highlight());
  // Without this, the comparison below would also pass if both materials were null.
  ASSERT_NE(UGUIMaterial::fluxay(), nullptr);
  EXPECT_EQ(strip->material(), UGUIMaterial::fluxay());
  const float y = icon->rectTransform()->anchoredPosition().y;
  const float sweep = UGUIMaterial::fluxay()->GetFloat("_FluxayOffset", 0.f);
  Step(18, 1.f / 60.f);
  // Read after 18 frames, 0.3 s into the pulse; the bounds allow for a range and not one exact
  // brightness.
  EXPECT_GT(icon->color().r, 0.52f);
  EXPECT_LE(icon->color().r, 0.75f);
  EXPECT_FLOAT_EQ(icon->rectTransform()->anchoredPosition().y, y);
  EXPECT_NE(UGUIMaterial::fluxay()->GetFloat("_FluxayOffset", 0.f), sweep);
}

}  // namespace
