// The hero page: the hero on show with its buttons and card slots, the hero
// grid's cells, the card slots' lock and celebration, and the card upgrade
// popup's one action.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/LevelManager.h"
#include "data/PlayerManager.h"
#include "data/Tables.h"
#include "dialogs/OfferBoxes.h"
#include "dialogs/PopupPanel.h"
#include "engine/backend/Backend.h"
#include "engine/backend/ImageCodec.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/CustomButton.h"
#include "frame/CustomExtension.h"
#include "frame/UGUIAtlas.h"
#include "frame/UGUIEvent.h"
#include "frame/VoskUtils.h"
#include "home/HomeScenePage.h"
#include "home/HomeScenePlayerPage.h"
#include "home/HomeScenePlayerPageCardItem.h"
#include "home/HomeScenePlayerPageItem.h"
#include "home/PlayerCardUpgradePanel.h"
#include "engine/tween/Tween.h"
#include "tests/data/HeldAdverts.h"
#include "tests/home/HomeTestSupport.h"

namespace {

using engine::GameObject;
using engine::Text;

// MakePage brings up the tab bar with the hero page entered. The tests then change coins, levels
// or heroes and step frames, because much of the page redraws on the next frame and not inside the
// call.
class HeroPageTest : public home_test::HomeTest {
 protected:
  // Fetched on each call and not stored, so it stays right after a test has started GameManager
  // again with other services.
  PlayerManager& heroes() { return *PlayerManager::instance(); }
  PlayerData& hero(int i) { return *heroes().players[static_cast<size_t>(i)]; }

  // Builds the bar, lets a frame pass, then enters the hero page directly instead of through the
  // bar's selection. Null means that the bar or the page is missing, so callers assert on it
  // before use.
  HomeScenePlayerPage* MakePage() {
    HomeScenePage::Create(canvas->transform());
    Step();
    bar = canvas->GetComponentInChildren<HomeScenePage>(true);
    if (!bar) return nullptr;
    auto* page = dynamic_cast<HomeScenePlayerPage*>(bar->GetPage(HomeCapacity::hero));
    if (page) page->Enter();
    Step();
    return page;
  }
  static bool Shown(GameObject* go) { return go && go->activeSelf(); }
  // A missing node gives a marker instead of a null access, so a broken template shows up as a
  // readable text mismatch.
  static std::string TextIn(GameObject* root, const char* node) {
    Text* t = VoskUtils::FindComponent<Text>(root, node);
    return t ? t->text() : "<none>";
  }
  // Cells are matched by the hero they hold, by address. A cell's place in the list says nothing
  // certain about its hero, and a cell can be handed another one.
  HomeScenePlayerPageItem* CellOf(HomeScenePlayerPage* page, const PlayerData& h) {
    for (const auto& c : page->playerItems())
      if (c && c->playerData() == &h) return c.get();
    return nullptr;
  }
  // Expects a CanvasGroup on the component's own object; there is no null check.
  static float Alpha(engine::Component* c) { return c->GetComponent<engine::CanvasGroup>()->alpha(); }
  // Calls Complete n times on whatever level is current. Heroes unlock by level progress, so tests
  // call it before they tap a locked hero.
  void UnlockLevels(int n) {
    LevelManager* levels = LevelManager::instance();
    for (int i = 0; i < n; ++i) levels->Complete();
  }

  HomeScenePage* bar = nullptr;
};

TEST_F(HeroPageTest, TheOwnedSelectedHeroWithItsSlotsButtonsAndCells) {
  // More than the first upgrade's 100, so the price is drawn in white further down.
  GameManager::SetCoin(1000);
  HomeScenePlayerPage* page = MakePage();
  ASSERT_NE(page, nullptr) << "registered under its class name, with its template";
  ASSERT_EQ(page->lastCheckedPlayer(), &hero(0));
  EXPECT_EQ(TextIn(page->gameObject(), "name"), "Ranger");
  EXPECT_NE(page->lastPlayer(), nullptr) << "something stands on the stage";
  EXPECT_TRUE(Shown(page->ccattributeNode()));
  EXPECT_EQ(page->ccatkAtt_Text()->text(), "+0") << "no bonus at level 1";
  EXPECT_EQ(page->cchpAtt_Text()->text(), "100");
  EXPECT_TRUE(Shown(page->ccupgradeBtn()));
  EXPECT_TRUE(Shown(page->ccrecoverStaminaBtn()));
  EXPECT_FALSE(Shown(page->ccmaxLevelBtn()));
  EXPECT_FALSE(Shown(page->cccoinGetBtn()));
  EXPECT_FALSE(Shown(page->ccadGetBtn()));
  EXPECT_EQ(page->ccupgradeLevel_Text()->text(), "Lv.1");
  EXPECT_EQ(page->ccupgradeLevelNext_Text()->text(), "Lv.2");
  EXPECT_EQ(page->ccupgradePrice_Text()->text(), "100");
  EXPECT_EQ(page->ccupgradePrice_Text()->color(), engine::Color::white());
  EXPECT_EQ(page->ccrecoverStaminaValue_Text()->text(), "+15");

  // Slots: four, each with a chain of the hero; the first open, the others locked.
  ASSERT_EQ(page->cardItems().size(), 4u);
  // Twenty frames pass before the slots' alpha is read, and it is compared within a tolerance, so
  // a fade has time to end.
  Step(20);
  for (size_t i = 0; i < 4; ++i) {
    HomeScenePlayerPageCardItem* slot = page->cardItems()[i].get();
    EXPECT_EQ(slot->playerCardData(), hero(0).playerCards[i].get());
    EXPECT_NEAR(Alpha(slot), 1.f, 1e-4f);
    // Slot 0 is open at level 1; the other three wait for a higher hero level.
    EXPECT_EQ(Shown(slot->cclockNode()), i > 0) << i;
  }
  EXPECT_EQ(page->cardItems()[0]->cclevel_Text()->text(), "Lv.1");
  EXPECT_EQ(page->cardItems()[1]->ccunlockDescription_Text()->text(), GameManager::GetText("@4016", {2}));

  // The grid: 720 / 240 = three columns, a cell per hero.
  ScrollRectSwapper* grid = page->ccScrollView_ScrollRectSwapper();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->LineCount, 3);
  ASSERT_EQ(page->playerItems().size(), 3u);
  HomeScenePlayerPageItem* ranger = CellOf(page, hero(0));
  ASSERT_NE(ranger, nullptr);
  EXPECT_TRUE(Shown(ranger->ccselect()));
  EXPECT_TRUE(Shown(ranger->cccheck()));
  EXPECT_TRUE(Shown(ranger->ccstamina()));
  EXPECT_EQ(ranger->ccstaminaValue_Text()->text(), "30/30");
  EXPECT_EQ(ranger->cclevelValue_Text()->text(), "1");
  // Sprites are compared directly with what the atlas returns, so asking twice for one name has to
  // give the same sprite.
  EXPECT_EQ(ranger->ccbg_Image()->sprite(), UGUIAtlas::GetSprite("board_heroicon02"));
  EXPECT_EQ(ranger->GetComponent<ScrollRectDrag>()->SoundKey, "2010");
  HomeScenePlayerPageItem* guardian = CellOf(page, hero(1));
  ASSERT_NE(guardian, nullptr);
  EXPECT_EQ(guardian->ccicon_Image()->sprite(), UGUIAtlas::GetSprite("hero_unlocked")) << "locked until level 2";
  EXPECT_FALSE(Shown(guardian->ccnotget()));
  EXPECT_FALSE(Shown(guardian->cccheck()));
}

TEST_F(HeroPageTest, AStaminaAboveTheMaximumShowsInFullAndLevelUpsFollow) {
  GameManager::SetCoin(150);
  HomeScenePlayerPage* page = MakePage();
  ASSERT_NE(page, nullptr);
  // The maximum does not cap a recovery: 30 + 12 gives 42. The text shows it whole, while the bar,
  // at 42 / 30 = 1.4, stops at 1.
  hero(0).RecoverStamina(12, "test");
  Step();
  HomeScenePlayerPageItem* ranger = CellOf(page, hero(0));
  EXPECT_EQ(ranger->ccstaminaValue_Text()->text(), "42/30");
  EXPECT_FLOAT_EQ(ranger->ccstaminaProgress_Image()->fillAmount(), 1.f);

  page->OnClickUpgrade();
  EXPECT_EQ(hero(0).level, 2);
  EXPECT_EQ(GameManager::coin(), 50);
  // The upgrade is done and paid inside the call, but its arrows and punches wait for the next
  // redraw, which clears this flag.
  EXPECT_TRUE(page->upgradePending());
  // The level-up burst plays on the hero's stage.
  EXPECT_EQ(logs->Count("effect 'Effect/levelup' cannot be made"), 0u);
  EXPECT_NE(VoskUtils::FindGameObjectByNameInAllChildren(page->ccplayerNodeTransform()->gameObject(), "levelup"), nullptr);
  Step();
  EXPECT_FALSE(page->upgradePending()) << "the arrows and punches played once";
  EXPECT_EQ(page->ccatkAtt_Text()->text(), "+2");
  EXPECT_EQ(page->cchpAtt_Text()->text(), "112") << "100 base + 12 of level 2";
  EXPECT_EQ(page->ccupgradeLevel_Text()->text(), "Lv.2");
  EXPECT_EQ(page->ccupgradePrice_Text()->text(), "200");
  // 150 - 100 leaves 50 coins, less than the 200 of the next level, so the price turns red.
  EXPECT_EQ(page->ccupgradePrice_Text()->color(), engine::Color::red());
  EXPECT_EQ(ranger->cclevelValue_Text()->text(), "2");
  Step(60);
  // Level 2 opens the second chain: that slot alone celebrates.
  EXPECT_FALSE(Shown(page->cardItems()[1]->cclockNode()));
  // The toast names the chain's current card, so the expected text is built from the slot that has
  // just opened.
  EXPECT_EQ(ToastText(), GameManager::GetText("@2069", {page->cardItems()[1]->playerCardData()->currentCard()->name->text}));
  EXPECT_FALSE(page->cardItems()[1]->lastStateIsLocked());
  EXPECT_TRUE(Shown(page->cardItems()[2]->cclockNode()));

  // Short of coins: the coin offer, nothing bought.
  page->OnClickUpgrade();
  EXPECT_EQ(hero(0).level, 2);
  ASSERT_EQ(PopupPanel::popups().size(), 1u);
  EXPECT_NE(dynamic_cast<TokenMessageBox*>(PopupPanel::popups().back()), nullptr);
}

TEST_F(HeroPageTest, AnUnownedHeroIsCheckedNotSelectedAndBoughtWithItsExactPrice) {
  // Opens the second hero for purchase without giving it to the player: unlocked and owned are
  // separate states.
  UnlockLevels(2);
  GameManager::SetCoin(2000);
  HomeScenePlayerPage* page = MakePage();
  ASSERT_NE(page, nullptr);
  HomeScenePlayerPageItem* guardian = CellOf(page, hero(1));
  ASSERT_NE(guardian, nullptr);
  EXPECT_TRUE(Shown(guardian->ccnotget()));
  guardian->OnClick();
  // Two pointers are at work here. The checked hero is the one on show, the selected one is the
  // hero that plays; a tap moves the second only for an owned hero.
  EXPECT_EQ(heroes().checkedPlayer(), &hero(1));
  EXPECT_EQ(heroes().selected(), &hero(0)) << "an unowned hero is only looked at";
  Step(20);
  EXPECT_EQ(page->lastCheckedPlayer(), &hero(1));
  EXPECT_FALSE(Shown(page->ccattributeNode()));
  EXPECT_NEAR(page->cclockNode()->GetComponent<engine::CanvasGroup>()->alpha(), 1.f, 1e-4f) << "the veil";
  for (const auto& slot : page->cardItems()) {
    // The slots are not removed for an unowned hero. They stay in the list without a chain and
    // turn transparent.
    EXPECT_EQ(slot->playerCardData(), nullptr);
    EXPECT_NEAR(Alpha(slot.get()), 0.f, 1e-4f) << "empty slots are invisible";
  }
  EXPECT_TRUE(Shown(page->cccoinGetBtn()));
  EXPECT_FALSE(Shown(page->ccadGetBtn())) << "the row offers no advert";
  EXPECT_FALSE(Shown(page->ccupgradeBtn()));
  EXPECT_EQ(page->cccoinGetPrice_Text()->text(), "2K");
  EXPECT_TRUE(Shown(guardian->cccheck()));
  EXPECT_FALSE(Shown(CellOf(page, hero(0))->cccheck())) << "the old checked cell loses its mark";
  // The check mark has moved to the guardian, while the selection mark stays with the ranger, who
  // still plays.
  EXPECT_TRUE(Shown(CellOf(page, hero(0))->ccselect()));

  int raised = 0;
  PlayerManager::onCheckChanged.Add([&] { ++raised; });
  guardian->OnClick();
  // Read straight after the tap, before the purchase below has a chance to raise the event.
  EXPECT_EQ(raised, 0) << "tapping it again changes nothing";

  page->OnClickCoinGet();
  EXPECT_TRUE(hero(1).getted);
  // The price shown as 2K is the full 2000, so the purchase takes the last coin: having exactly
  // the price is enough.
  EXPECT_EQ(GameManager::coin(), 0);
  EXPECT_EQ(heroes().selected(), &hero(1)) << "the bought hero plays";
  Step(20);
  EXPECT_TRUE(Shown(page->ccattributeNode()));
  EXPECT_TRUE(Shown(page->ccupgradeBtn()));
  EXPECT_FALSE(Shown(page->cccoinGetBtn()));
  EXPECT_EQ(page->cardItems()[0]->playerCardData(), hero(1).playerCards[0].get());
  EXPECT_TRUE(Shown(guardian->ccstamina()));
}

TEST_F(HeroPageTest, ALockedHeroCellShowsOnlyItsSilhouetteAndATapExplains) {
  HomeScenePlayerPage* page = MakePage();
  ASSERT_NE(page, nullptr);
  HomeScenePlayerPageItem* mystic = CellOf(page, hero(2));
  ASSERT_NE(mystic, nullptr);
  // No level has been completed here, so the third hero is locked. That differs from unowned,
  // which would show the notget mark.
  for (GameObject* go : {mystic->ccselect(), mystic->cccheck(), mystic->ccnotget(), mystic->ccstamina(), mystic->cclevel(),
                         mystic->ccreddot()})
    EXPECT_FALSE(Shown(go));
  mystic->OnClick();
  // The tap on a locked hero leaves the hero on show as it was; the toast gives the level that
  // opens it.
  EXPECT_EQ(heroes().checkedPlayer(), &hero(0));
  EXPECT_EQ(ToastText(), GameManager::GetText("@11004", {hero(2).template_->unlockLevel}));

  // A cell given another hero redraws for it at once.
  mystic->SetPlayerData(&hero(0));
  EXPECT_TRUE(Shown(mystic->ccstamina()));
  EXPECT_FALSE(Shown(mystic->ccnotget()));
  // The message can carry a value of any type. The cell has to test for a hero before use and keep
  // its present one otherwise.
  mystic->OnCellDataChanged(engine::MessageArg(42));  // not a hero: ignored
  EXPECT_EQ(mystic->playerData(), &hero(0));
}

TEST_F(HeroPageTest, TheCardPopupOffersCoinsOrAnAdvertAndEndsOnItsBadge) {
  HomeScenePlayerPage* page = MakePage();
  ASSERT_NE(page, nullptr);
  PlayerCardData& armor = *hero(0).playerCards[0];
  // The coins equal the price, the boundary at which the coin button must still be offered.
  GameManager::SetCoin(armor.nextCard()->upgradeCost);
  page->cardItems()[0]->OnClick();
  PlayerCardUpgradePanel* popup = PlayerCardUpgradePanel::current();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(Shown(popup->ccupgrade())) << "exactly the price in coins";
  EXPECT_FALSE(Shown(popup->ccgetfree()));
  EXPECT_EQ(popup->cccoinGetPrice_Text()->text(), "300");
  EXPECT_NE(popup->ccname_Text()->text().find("Lv.1"), std::string::npos);
  EXPECT_FALSE(popup->ccattDesc_Text()->text().empty());

  // Pressed through the button found by name, which also covers the wiring between the node and
  // its handler.
  VoskUtils::FindComponent<CustomButton>(popup->gameObject(), "upgrade")->onClick();
  EXPECT_EQ(armor.level, 2);
  EXPECT_EQ(GameManager::coin(), 0);
  // The popup and the slot take up the new level on the next frame, so their nodes are read after
  // it.
  Step();
  EXPECT_FALSE(Shown(popup->ccupgrade()));
  EXPECT_TRUE(Shown(popup->ccgetfree())) << "short of coins: the advert";
  EXPECT_EQ(page->cardItems()[0]->cclevel_Text()->text(), "Lv.2") << "the slot follows";

  // Just the coins change here, not the card. The popup has to listen for that, or it would keep
  // offering the advert.
  GameManager::SetCoin(100000);
  Step();
  EXPECT_TRUE(Shown(popup->ccupgrade())) << "a coin change switches back";
  while (!armor.isMaxLevel()) popup->OnGetfreeRewarded(true);
  // The loop above goes through the advert's answer, so it ends only because a watched advert
  // raises the card's level.
  Step();
  EXPECT_TRUE(Shown(popup->ccmaxLevel()));
  EXPECT_FALSE(Shown(popup->ccupgrade()));
  EXPECT_FALSE(Shown(popup->ccgetfree()));
  EXPECT_EQ(page->cardItems()[0]->cclevel_Text()->text(), GameManager::GetText("@5031"));
  EXPECT_FALSE(Shown(page->cardItems()[0]->ccup()));
  const int coins = GameManager::coin();
  // Both buttons are hidden now, so the handler itself has to refuse at the top level; there is no
  // next card to price.
  popup->OnClickUpgrade();  // a stray call at the top
  EXPECT_EQ(GameManager::coin(), coins);
  popup->OnClickClose();
  Step();
  EXPECT_EQ(PlayerCardUpgradePanel::current(), nullptr);

  // A locked slot shakes and explains.
  page->cardItems()[3]->OnClick();
  // The fourth slot's chain is still locked at hero level 1, so the tap must not open the popup.
  EXPECT_EQ(PlayerCardUpgradePanel::current(), nullptr);
  EXPECT_EQ(ToastText(), GameManager::GetText("@4012", {hero(0).playerCards[3]->mainCard()->unlockPlayerLevel}));
}

// The buttons' handlers charge and grant only what the hero on show allows,
// whatever is tapped when.
TEST_F(HeroPageTest, PurchaseAndUpgradeTapsChargeOnlyWhatTheyGrant) {
  UnlockLevels(2);
  HomeScenePlayerPage* page = MakePage();
  ASSERT_NE(page, nullptr);
  PlayerData& guardian = hero(1);
  // Taken from the hero's row, so the boundaries below, one coin short and 500 over, hold for
  // other prices too.
  const int price = guardian.template_->getCoin;
  ASSERT_GT(price, 0);

  // One coin short: the coin offer, nothing charged or bought.
  GameManager::SetCoin(price - 1);
  CellOf(page, guardian)->OnClick();
  Step();
  page->OnClickCoinGet();
  EXPECT_FALSE(guardian.getted);
  EXPECT_EQ(GameManager::coin(), price - 1);
  ASSERT_EQ(PopupPanel::popups().size(), 1u);
  EXPECT_NE(dynamic_cast<TokenMessageBox*>(PopupPanel::popups().back()), nullptr);
  // Removed at once, because the later checks expect an empty popup list and would otherwise see
  // this offer.
  engine::DestroyImmediate(PopupPanel::popups().back()->gameObject());

  // Bought once; a second tap on the owned hero charges nothing.
  GameManager::SetCoin(price + 500);
  page->OnClickCoinGet();
  // No frame runs between the two taps, so the button has had no chance to hide. The handler must
  // look at ownership itself.
  page->OnClickCoinGet();
  EXPECT_TRUE(guardian.getted);
  EXPECT_EQ(GameManager::coin(), 500);
  EXPECT_EQ(services->Count("zq_get_hero id=" + guardian.key()), 1u);
  // The 500 coins left would not cover the 2000 again, so a handler that checked coins before
  // ownership would have opened the offer here.
  EXPECT_TRUE(PopupPanel::popups().empty());

  // At the top level the upgrade tap does nothing, with coins to spare.
  PlayerData& ranger = hero(0);
  while (!ranger.isMaxLevel()) ASSERT_TRUE(ranger.Upgrade());
  // The purchase put the guardian on show, and the upgrade tap acts on the hero on show, so the
  // ranger is brought back first.
  CellOf(page, ranger)->OnClick();
  Step();
  // Set after the level-ups, so whatever they did to the coins plays no part in the comparison
  // below.
  GameManager::SetCoin(1000000);
  const int level = ranger.level;
  page->OnClickUpgrade();
  EXPECT_EQ(ranger.level, level);
  EXPECT_EQ(GameManager::coin(), 1000000);
  EXPECT_TRUE(PopupPanel::popups().empty());
  Step();
  EXPECT_TRUE(Shown(page->ccmaxLevelBtn()));
  EXPECT_FALSE(Shown(page->ccupgradeBtn()));
  // Stamina can still be refilled at the top level; the level badge replaces the upgrade button
  // alone.
  EXPECT_TRUE(Shown(page->ccrecoverStaminaBtn()));
}

// The advert for a hero answers late: the hero it was asked for is granted
// once, whatever is on show by then; a second answer grants nothing.
TEST_F(HeroPageTest, ALateHeroAdvertGrantsItsHeroOnce) {
  // The services are exchanged before the page exists, so the page is built against the restarted
  // managers.
  frame_test::ServicesFake::Stop();
  auto held = std::make_shared<HeldAdverts<frame_test::ServicesFake>>();
  GameManager::Init(held);
  UnlockLevels(3);
  HomeScenePlayerPage* page = MakePage();
  ASSERT_NE(page, nullptr);
  PlayerData& mystic = hero(2);
  // The test needs a hero whose row offers an advert; the guardian's does not.
  ASSERT_TRUE(mystic.template_->getfree);
  CellOf(page, mystic)->OnClick();
  Step();
  ASSERT_TRUE(Shown(page->ccadGetBtn()));
  page->OnClickAdGet();  // its answer never comes
  page->OnClickAdGet();  // so the player asks again: a second advert replaces it
  // The fake keeps both requests and answers the oldest first, which lets the replaced one report
  // back late.
  ASSERT_EQ(held->heldRewarded(), 2u);
  CellOf(page, hero(0))->OnClick();  // another hero on show meanwhile
  Step();
  // A watched advert is not enough: the answer must belong to the latest request, and this one
  // does not.
  held->ReleaseRewarded(true);  // the replaced advert answers at last: nothing
  EXPECT_FALSE(mystic.getted);
  held->ReleaseRewarded(true);
  held->RepeatRewarded(true);
  EXPECT_TRUE(mystic.getted);
  // The hero is granted and made to play although the ranger was on show when the answer came, so
  // the request has to remember its own hero.
  EXPECT_EQ(heroes().selected(), &mystic);
  EXPECT_EQ(held->Count("zq_get_hero id=" + mystic.key()), 1u);
  page->OnClickAdGet();  // on show and owned now: nothing to ask for
  // An owned hero must not start another advert, so nothing new is held.
  EXPECT_EQ(held->heldRewarded(), 0u);
}

// A chain that unlocks celebrates once, at the redraw that finds it unlocked;
// leaving the page, or a chain received already unlocked, celebrates nothing.
TEST_F(HeroPageTest, AnUnlockedCardSlotCelebratesOnceAcrossLeavingAndComingBack) {
  HomeScenePlayerPage* page = MakePage();
  ASSERT_NE(page, nullptr);
  PlayerData& ranger = hero(0);
  ASSERT_EQ(ranger.level, 1);
  HomeScenePlayerPageCardItem* weapon = page->cardItems()[1].get();
  HomeScenePlayerPageCardItem* boots = page->cardItems()[2].get();
  ASSERT_TRUE(weapon->playerCardData()->locked());
  // The celebration moves the slot's icon, so a running tween on the icon is the sign that it
  // plays.
  auto celebrated = [](HomeScenePlayerPageCardItem* slot) {
    return engine::Tween::IsTweening(slot->ccicon()->rectTransform());
  };

  // Leaving and coming back while locked: still locked, no celebration.
  bar->SelectItem(HomeCapacity::battle, 0.f);
  Step(5);
  bar->SelectItem(HomeCapacity::hero, 0.f);
  Step(5);
  EXPECT_TRUE(Shown(weapon->cclockNode()));
  EXPECT_TRUE(weapon->lastStateIsLocked());
  // Redrawing a slot that was locked and still is must not count as a change of state.
  EXPECT_FALSE(celebrated(weapon));
  EXPECT_EQ(ToastText(), "");

  // A level-up while another page is shown: the celebration waits for the
  // slot's next redraw, then plays once.
  bar->SelectItem(HomeCapacity::battle, 0.f);
  Step(5);
  ASSERT_TRUE(ranger.Upgrade());
  bar->SelectItem(HomeCapacity::hero, 0.f);
  // Two frames are enough for the redraw and few enough that the tween is still running when it is
  // looked for.
  Step(2);
  EXPECT_FALSE(Shown(weapon->cclockNode()));
  EXPECT_FALSE(weapon->lastStateIsLocked());
  EXPECT_TRUE(celebrated(weapon));
  EXPECT_EQ(ToastText(), GameManager::GetText("@2069", {weapon->playerCardData()->currentCard()->name->text}));
  // Long enough for the celebration to end. Without it the check below could see the old tween and
  // take it for a second one.
  Step(90);
  bar->SelectItem(HomeCapacity::battle, 0.f);
  Step(5);
  bar->SelectItem(HomeCapacity::hero, 0.f);
  Step(2);
  EXPECT_FALSE(celebrated(weapon)) << "once per chain received";

  // Another hero on show and back: the slots take the chains afresh, from
  // their state at that moment; the ranger reached boots' level meanwhile.
  UnlockLevels(2);
  // Showing another hero takes the ranger's chains out of the slots, so coming back hands them
  // over as new.
  CellOf(page, hero(1))->OnClick();
  Step(2);
  ranger.level = 3;  // one step below the boots' unlock level
  // The last step goes through Upgrade, from 3 to the boots' level 4, while the slots hold the
  // guardian's chains.
  ASSERT_TRUE(ranger.Upgrade());
  CellOf(page, ranger)->OnClick();
  Step(2);
  EXPECT_FALSE(Shown(boots->cclockNode()));
  EXPECT_FALSE(celebrated(boots)) << "received unlocked: nothing to celebrate";
}

// One level-up that unlocks two chains: both slots flash and bounce, and the
// single toast ends on the second slot's card.
TEST_F(HeroPageTest, OneLevelUpUnlockingTwoChainsCelebratesBothSlots) {
  HomeScenePlayerPage* page = MakePage();
  ASSERT_NE(page, nullptr);
  PlayerData& ranger = hero(0);
  HomeScenePlayerPageCardItem* weapon = page->cardItems()[1].get();
  HomeScenePlayerPageCardItem* boots = page->cardItems()[2].get();
  HomeScenePlayerPageCardItem* drone = page->cardItems()[3].get();
  // The slots must have been drawn as locked once; a celebration needs that remembered state to
  // differ from the new one.
  ASSERT_TRUE(weapon->lastStateIsLocked() && boots->lastStateIsLocked());
  // The weapon (level 2) and boots (level 4) chains open on the same step,
  // as two chains of one unlock level would.
  ranger.level = 3;
  // Writing the level gives no redraw in between. Upgrade then lifts it from 3 to 4, so a single
  // redraw finds both chains open.
  ASSERT_TRUE(ranger.Upgrade());
  Step(2);
  for (HomeScenePlayerPageCardItem* slot : {weapon, boots}) {
    EXPECT_FALSE(Shown(slot->cclockNode()));
    EXPECT_FALSE(slot->lastStateIsLocked());
    EXPECT_TRUE(engine::Tween::IsTweening(slot->ccicon()->rectTransform()));
  }
  // The fourth slot needs more than level 4, and the first was open all along, so neither has a
  // change to celebrate.
  EXPECT_TRUE(Shown(drone->cclockNode()));
  EXPECT_FALSE(engine::Tween::IsTweening(drone->ccicon()->rectTransform()));
  EXPECT_FALSE(engine::Tween::IsTweening(page->cardItems()[0]->ccicon()->rectTransform())) << "already open";
  EXPECT_EQ(ToastText(), GameManager::GetText("@2069", {boots->playerCardData()->currentCard()->name->text}));
}

// The popup lists as many attribute lines as the card row shows, and its
// frame's height follows the text.
TEST_F(HeroPageTest, TheCardPopupListsTheShownAttributesAndFitsItsFrame) {
  PlayerData& ranger = hero(0);
  // Set before the page is made, so the slots receive their chains unlocked and a tap opens the
  // popup at once.
  ranger.level = 6;  // every chain open
  HomeScenePlayerPage* page = MakePage();
  ASSERT_NE(page, nullptr);
  const struct {
    int slot;
    size_t lines;
  } cases[] = {{0, 1}, {2, 2}, {3, 0}};
  float heights[3] = {0.f, 0.f, 0.f};
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    PlayerCardData& chain = *ranger.playerCards[static_cast<size_t>(c.slot)];
    const PlayerCardTemplate* card = chain.currentCard();
    // The count is raised to 0 before the cast, as a negative one would become a huge size_t. A
    // list of 3 with a display count of 2 gives 2 lines.
    ASSERT_EQ(std::min(card->relatedAttributeList.size(), static_cast<size_t>(std::max(0, card->attributeDisplayCount))),
              c.lines);
    page->cardItems()[static_cast<size_t>(c.slot)]->OnClick();
    PlayerCardUpgradePanel* popup = PlayerCardUpgradePanel::current();
    ASSERT_NE(popup, nullptr);
    Text* att = popup->ccattDesc_Text();
    const std::string text = att->text();
    // An empty text has no line; otherwise there is one more line than there are line breaks.
    size_t shown = text.empty() ? 0 : 1;
    for (char ch : text) shown += ch == '\n' ? 1 : 0;
    EXPECT_EQ(shown, c.lines) << text;
    if (c.lines > 0) {
      // With a single line, find returns npos and substr takes the whole text. stof reads the
      // number at the start of values, the one that goes with the first attribute.
      EXPECT_EQ(text.substr(0, text.find('\n')),
                CustomExtension::IncrementDescription(card->relatedAttributeList[0], std::stof(card->values)));
    }
    Step(15);  // past the 0.15 s fit
    heights[k++] = popup->ccframe()->rectTransform()->sizeDelta().y;
    // k has already moved on, hence k - 1. The frame is the text's preferred height plus a fixed
    // 710, so it has to be fitted again for each card.
    EXPECT_NEAR(heights[k - 1], att->preferredHeight() + 710.f, 0.5f);
    popup->OnClickClose();
    Step();
  }
  EXPECT_GT(heights[1], heights[0]) << "two lines stand taller than one";
}

TEST_F(HeroPageTest, TheHeroPageDraws) {
  engine::Backend::Install(engine::sdl::CreateOffscreen(720, 1280));
  ASSERT_TRUE(engine::Backend::renderer().drawsPixels());
  engine::Destroy(canvas);
  Step();
  UnlockLevels(2);
  GameManager::SetCoin(860);
  // Two level-ups from level 1 make level 3: the second slot's chain (level 2) is open and the
  // third's (level 4) still locked, as the picture below expects.
  hero(0).Upgrade();
  hero(0).Upgrade();
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("HomeScene"));
  Step(2);
  HomeScenePage* home = GameObject::Find("Canvas")->GetComponentInChildren<HomeScenePage>(true);
  ASSERT_NE(home, nullptr);
  home->SelectItem(HomeCapacity::hero, 0.f);
  // The page is given sixty frames to settle, so no entrance or fade is caught half-way in the
  // picture.
  Step(60);
  // The bar's current page; the cast gives null if the selection did not end on the hero page.
  auto* page = dynamic_cast<HomeScenePlayerPage*>(home->lastPage());
  ASSERT_NE(page, nullptr);
  engine::PixelBuffer px = testing_support::SaveScreenshot("HomeScenePlayerPage");
  ASSERT_EQ(px.width, 720);
  ASSERT_EQ(px.height, 1280);
  const ScreenPart page_parts[] = {
      {"the coin on the coin box", 225, 35, 290, 95, Gold, 1200},
      {"the name banner", 180, 170, 540, 225, Orange, 3000},
      {"the hero on its stage", 240, 240, 480, 500, Green, 7000},
      {"the attack card in the second slot", 235, 610, 325, 690, Red, 1300},
      {"the lock of the third slot", 420, 615, 460, 670, Gold, 400},
      {"the lock of the fourth slot", 585, 615, 625, 670, Gold, 400},
      {"the stamina advert button", 60, 790, 340, 865, Blue, 10000},
      {"the level-up button", 380, 785, 665, 865, Green, 10000},
      {"the selected hero's cell", 20, 910, 225, 1100, Orange, 12000},
      {"the selected tab", 15, 1150, 255, 1270, Orange, 11000},
  };
  ExpectParts(px, page_parts);

  page->cardItems()[0]->OnClick();
  // The popup is photographed after its frame has been fitted to the text, which would otherwise
  // shift its parts.
  Step(40);
  px = testing_support::SaveScreenshot("PlayerCardUpgradePanel");
  const ScreenPart popup_parts[] = {
      {"the popup's title bar", 160, 245, 560, 310, Blue, 11000},
      {"the upgrade button", 210, 860, 510, 945, Green, 11000},
      {"the close button", 590, 258, 655, 318, Red, 1200},
      {"the dimmed tab bar", 15, 1150, 255, 1270, Orange, 0, 100},
  };
  ExpectParts(px, popup_parts);
  // The home scene is left before the fixture is torn down, with two frames for its objects to go.
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("Empty"));
  Step(2);
}

}  // namespace
