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
#include "tests/data/ProgressionFixture.h"

namespace {

class GameSceneContinueTest : public ProgressionTest {
 protected:
  void SetUp() override {
    ProgressionTest::SetUp();
    Init();
    canvas = engine::GameObject::Create("Canvas", nullptr, true);
    canvas->AddComponent<engine::Canvas>();
    layer = engine::GameObject::Create("popupLayer", canvas->transform(), true)->transform();
  }
  static engine::GameObject* Top() {
    return PopupPanel::popups().empty() ? nullptr : PopupPanel::popups().back()->gameObject();
  }
  engine::GameObject* canvas = nullptr;
  engine::Transform* layer = nullptr;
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

}  // namespace
