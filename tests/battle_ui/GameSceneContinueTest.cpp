#include <string>
#include <vector>

#include "battle_ui/GameSceneContinue.h"
#include "data/Attribute.h"
#include "data/LevelData.h"
#include "data/Tables.h"
#include "dialogs/PopupPanel.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "frame/CustomButton.h"
#include "frame/VoskUtils.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "tests/support/Screenshot.h"
#include "tests/battle_ui/BattlePanelsFixture.h"
#include "tests/frame/PressButton.h"

namespace {

class GameSceneContinueTest : public BattlePanelsTest<> {
 protected:
  static void Press(const char* name) { frame_test::Press(Top(), name); }
};

TEST_F(GameSceneContinueTest, TheTextCountsTheRevivesUsedWhenMoreThanOneIsAllowed) {
  const std::string ask = StringTemplate::Tem("@4002")->text;
  const struct {
    float extra;  // on top of the one revive the game allows
    int used;
    std::string shown;
  } cases[] = {{0.f, 0, ask}, {2.f, 2, ask + "(2/3)"}, {1.9f, 0, ask + "(0/2)"}};
  for (const auto& c : cases) {
    auto unit = MakeAttributeUnit(AttributeUnitTemplate::Tem("m_reborn_plus"), c.extra);
    AttributeNotifier::AddAttributeUnit(unit);
    levels().selected()->levelData->rebornTimes = c.used;
    GameSceneContinue::Create(layer, nullptr);
    ASSERT_NE(Top(), nullptr);
    auto* text = VoskUtils::FindComponent<engine::Text>(Top(), "rebornText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), c.shown) << "extra " << c.extra;
    engine::DestroyImmediate(Top());
    AttributeNotifier::RemoveAttributeUnit(unit);
  }
  levels().selected()->levelData->rebornTimes = 0;
}

TEST_F(GameSceneContinueTest, AnInterruptedAdvertLeavesTheOfferOpenAndCloseStillDeclines) {
  std::vector<bool> chosen;
  GameSceneContinue::Create(layer, [&](bool revive) { chosen.push_back(revive); });
  ASSERT_NE(Top(), nullptr);
  auto* getfree = VoskUtils::FindComponent<CustomButton>(Top(), "getfree");
  auto* close = VoskUtils::FindComponent<CustomButton>(Top(), "close");
  ASSERT_TRUE(getfree && close);
  EXPECT_EQ(getfree->adTrack, GameManager::eAdsTag::reward_end_continue);
  getfree->onClick.Raise();  // no advert can be shown
  Step();
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(PopupPanel::popupCount(), 1);
  close->onClick.Raise();
  Step();
  EXPECT_EQ(chosen, std::vector<bool>{false});
  EXPECT_EQ(PopupPanel::popupCount(), 0);
}

// The advert answers late: the first of the advert's success and a tap on
// "close" is the player's choice, reported once.
TEST_F(GameSceneContinueTest, ALateAdvertAndCloseGiveOneChoice) {
  const struct {
    const char* name;
    bool closeFirst;  // "close" tapped while the advert is under way
    bool watched;     // how the advert then ends
    bool closeAfter;  // "close" tapped in the same frame after the answer
    std::vector<bool> chosen;
  } cases[] = {
      {"declined, then the advert pays", true, true, false, {false}},
      {"declined, then the advert fails", true, false, false, {false}},
      {"the advert pays, then close", false, true, true, {true}},
      {"the advert fails, then close", false, false, true, {false}},
  };
  adverts->offerRewarded = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<bool> chosen;
    GameSceneContinue::Create(layer, [&](bool revive) { chosen.push_back(revive); });
    Press("getfree");
    ASSERT_EQ(adverts->heldRewarded(), 1u);
    if (c.closeFirst) Press("close");
    adverts->ReleaseRewarded(c.watched);
    if (c.closeAfter && Top()) Press("close");
    adverts->RepeatRewarded(c.watched);  // the platform answers twice
    Step();
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(PopupPanel::popupCount(), 0);
  }
}

TEST_F(GameSceneContinueTest, TheOfferDraws) {
  engine::Backend::Install(engine::sdl::CreateOffscreen(720, 1280));
  ASSERT_TRUE(engine::Backend::renderer().drawsPixels());
  GameSceneContinue::Create(layer, nullptr);
  Step(40);  // past the opening
  const engine::PixelBuffer px = testing_support::SaveScreenshot("GameSceneContinue");
  ASSERT_EQ(px.width, 720);
  using testing_support::CountPixels;
  auto green = [](const uint8_t* p) { return p[1] > 120 && p[1] > p[0] + 40 && p[1] > p[2] + 40; };
  auto red = [](const uint8_t* p) { return p[0] > 150 && p[0] > p[1] + 60 && p[0] > p[2] + 60; };
  auto light = [](const uint8_t* p) { return p[0] + p[1] + p[2] > 600; };
  auto dark = [](const uint8_t* p) { return p[0] + p[1] + p[2] < 90; };
  // The watch button under the text, the close button at the top right, the
  // heart above the text, and the text itself in light letters.
  EXPECT_GT(CountPixels(px, 220, 790, 500, 870, green), 12000) << "the advert button";
  EXPECT_GT(CountPixels(px, 600, 360, 660, 420, red), 1200) << "the close button";
  EXPECT_GT(CountPixels(px, 300, 470, 420, 590, red), 3000) << "the heart";
  EXPECT_GT(CountPixels(px, 120, 675, 600, 745, light), 800) << "the question";
  // Outside the frame the run shows through the dimmed backdrop.
  EXPECT_GT(CountPixels(px, 0, 1000, 720, 1280, dark), 720 * 280 * 9 / 10);
}

}  // namespace
