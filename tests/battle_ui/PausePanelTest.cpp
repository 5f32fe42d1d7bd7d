/*
 * Checks the pause panel: its two card grids, the sound switch, and the ways out of it. Open
 * creates the panel, which stops the game's time, and keeps its object; Slots then turns a grid
 * into strings that can be compared whole. "continue" starts time again, while "back" puts a
 * confirm box on top, whose two buttons return to the panel or abandon the run. Cards are added to
 * the run before Open.
 */
#include "battle_ui/PausePanel.h"
#include "data/GameManager.h"
#include "frame/SampleSound2D.h"
#include "tests/battle_ui/CardPanelsFixture.h"

namespace {

class PausePanelTest : public CardPanelsTest {
 protected:
  engine::GameObject* Open() {
    PausePanel::Create(layer);
    EXPECT_NE(Top(), nullptr);
    // Kept apart from Top(), which becomes the confirm box once "back" is pressed.
    pause = Top();
    return pause;
  }
  // Each slot of a grid: its frame sprite, then "+icon" and the lit stars when shown.
  std::vector<std::string> Slots(const char* grid) {
    std::vector<std::string> out;
    engine::Transform* t = NodeOf(pause, grid)->transform();
    for (int i = 0; i < t->childCount(); ++i) {
      engine::GameObject* slot = t->GetChild(i)->gameObject();
      std::string s = Find<engine::Image>(slot, "bg")->spriteName();
      if (Shown(slot, "icon")) s += " " + Find<engine::Image>(slot, "icon")->spriteName();
      if (Shown(slot, "starts")) {
        engine::Transform* stars = NodeOf(slot, "starts")->transform();
        s += " ";
        // Five marks, lit stars as '*': a card with three stars reads "***..".
        for (int k = 0; k < 5; ++k) s += stars->GetChild(k)->gameObject()->activeSelf() ? '*' : '.';
      }
      out.push_back(s);
    }
    return out;
  }
  engine::GameObject* pause = nullptr;
};

// Six is the least number of slots in a grid, and empty ones show neither icon nor stars.
TEST_F(PausePanelTest, ARunWithoutCardsShowsSixEmptySlotsInEachGrid) {
  Open();
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.f);
  const std::vector<std::string> empty(6, "pause_emptybg");
  EXPECT_EQ(Slots("skillCardGrid"), empty);
  EXPECT_EQ(Slots("attributeCardGrid"), empty);
}

// Nine cards are taken: eight attribute cards in seven groups and one skill card. c_power_3 takes
// over the second place from c_power_1, and the skill grid is filled up to six with empty slots.
TEST_F(PausePanelTest, HeldCardsFillTheGridsInTakingOrderBeyondSix) {
  for (const char* key : {"c_wisdom_1", "c_power_1", "c_rapid_1", "c_vitality_1", "c_swift_1", "c_magnet_1",
                          "c_precision_1", "c_power_3", "c_missiles_2"})
    run->AddNewCard(Card(key), "1in3");
  Open();
  const std::vector<std::string> attributes = Slots("attributeCardGrid");
  ASSERT_EQ(attributes.size(), 7u) << "seven groups, no empty slot";
  EXPECT_EQ(attributes[0], "card_frame_1 card_wisdom *....");
  EXPECT_EQ(attributes[1], "card_frame_3 card_power ***..") << "the group's latest card in its first place";
  EXPECT_EQ(attributes[6], "card_frame_1 card_precision *....");
  const std::vector<std::string> skills = Slots("skillCardGrid");
  ASSERT_EQ(skills.size(), 6u);
  EXPECT_EQ(skills[0], "card_frame_2 card_missiles **...");
  EXPECT_EQ(skills[5], "pause_emptybg");
}

TEST_F(PausePanelTest, TheSoundSwitchMutesAndUnmutesEffectsAndMusicTogether) {
  // The two settings start out different. The icon still shows sound as on, and the first press
  // mutes both instead of flipping each.
  SampleSound2D::SetIsSoundEffectMute(true);
  SampleSound2D::SetIsBackgroundMute(false);
  Open();
  auto icon = [&] { return Find<engine::Image>(pause, "soundMuteIcon")->spriteName(); };
  EXPECT_EQ(icon(), "pause_soundon");
  Press(pause, "sound");
  EXPECT_TRUE(SampleSound2D::IsSoundEffectMute());
  EXPECT_TRUE(SampleSound2D::IsBackgroundMute());
  EXPECT_EQ(icon(), "pause_soundoff");
  Press(pause, "sound");
  EXPECT_FALSE(SampleSound2D::IsSoundEffectMute());
  EXPECT_FALSE(SampleSound2D::IsBackgroundMute());
  EXPECT_EQ(icon(), "pause_soundon");
}

// Cancelling must leave time stopped, because the pause panel is open again; "continue" is what
// sets the scale back to 1.
TEST_F(PausePanelTest, BackAsksFirstCancelReturnsAndContinueResumes) {
  Open();
  Press(pause, "back");
  engine::GameObject* box = Top();
  ASSERT_NE(box, pause);
  EXPECT_FALSE(pause->activeSelf()) << "hidden under the confirm box";
  Press(box, "cancel");
  Step();
  EXPECT_EQ(Top(), pause);
  EXPECT_TRUE(pause->activeSelf());
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.f);
  Press(pause, "continue");
  Step();
  EXPECT_EQ(Top(), nullptr);
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.f);
}

TEST_F(PausePanelTest, ConfirmingBackAbandonsTheRunWithoutPayingAndGoesHome) {
  run->StartRecord();
  run->AddCoin(40);
  const int before = GameManager::coin();
  Open();
  Press(pause, "back");
  engine::GameObject* box = Top();
  Press(box, "confirm");
  Press(box, "confirm");  // the box stays until the scene changes: one leave, one event
  auto ends = platform->Named("zq_end_play");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]->Param("result"), "incomplete");
  // The 40 coins collected are reported as 0, and the wallet stays as it was.
  EXPECT_EQ(ends[0]->Param("rewards_coin"), "0");
  EXPECT_TRUE(LoadingScene::Loading);
  EXPECT_EQ(LoadingScene::NextScene, "HomeScene");
  EXPECT_EQ(GameManager::coin(), before);
}

TEST_F(PausePanelTest, ThePanelDraws) {
  engine::Backend::Install(engine::sdl::CreateOffscreen(720, 1280));
  ASSERT_TRUE(engine::Backend::renderer().drawsPixels());
  // Both kinds of card and different star counts, so that the two grids have filled slots to draw.
  for (const char* key : {"c_blades_1", "c_missiles_2", "c_power_3", "c_vitality_1", "c_magnet_2"})
    run->AddNewCard(Card(key), "1in3");
  Open();
  // Lets 40 frames pass so the panel has opened before the picture is taken.
  Step(40);
  engine::PixelBuffer px = Screenshot("PausePanel");
  EXPECT_GT(Lit(px, 100, 300, 620, 900), 20000) << "the card slots";
}

}  // namespace
