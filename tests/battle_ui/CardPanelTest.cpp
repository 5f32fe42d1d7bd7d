/*
 * Exercises the card face and the three-card panel through real card rows, from what they show to
 * what a pick, a reroll or an advert grants. Face tests build one face straight under the canvas
 * and feed it cards. Panel tests bring the run to a level first, because that level's row decides
 * which buttons and hint appear, then open a panel, press its buttons and step frames until its
 * close has ended. The run, the stored rerolls, the popup list and the time scale are shared with
 * the panel, so the checks read them as well as the nodes.
 */
#include "battle_ui/GameScene31Panel.h"
#include "battle_ui/GameScene31PanelCardItem.h"
#include "data/GameManager.h"
#include "engine/tween/Tween.h"
#include "engine/ui/GridLayoutGroup.h"
#include "frame/CustomExtension.h"
#include "tests/battle_ui/CardPanelsFixture.h"

namespace {

using engine::Tween;

// Reads a face back through its nodes, so the tests judge what is on show rather than the face's
// own fields.
class CardFaceTest : public CardPanelsTest {
 protected:
  engine::Image* StarSlot(GameScene31PanelCardItem* face, int k) {
    engine::GameObject* starts = NodeOf(face->gameObject(), "starts");
    return starts->transform()->GetChild(k)->gameObject()->GetComponent<engine::Image>();
  }
  // One character a slot, left to right: '-' hidden, '*' shown with a tween running on its image,
  // 'o' shown and still. A three-star card reads "oo*--": two held stars, the new one blinking,
  // two slots unused.
  std::string Stars(GameScene31PanelCardItem* face) {
    std::string s;
    for (int k = 0; k < 5; ++k) {
      engine::Image* slot = StarSlot(face, k);
      s += !slot->gameObject()->activeSelf() ? '-' : Tween::IsTweening(slot) ? '*' : 'o';
    }
    return s;
  }
  // The slide runs upwards: "icon" goes from -160 to 0 while "icon2", which carries the previous
  // picture, goes from 0 to 160.
  float IconY(GameScene31PanelCardItem* face, const char* name) {
    return NodeOf(face->gameObject(), name)->rectTransform()->anchoredPosition().y;
  }
};

TEST_F(CardFaceTest, ShowsTheCardsStarsAndTagAndSlidesTheIconsOnUnscaledTime) {
  // With the time scale at zero, a slide on scaled time would never leave its start, so the later
  // position checks pass only if it runs on unscaled time.
  engine::Time::SetTimeScale(0.f);  // as under the panels
  GameScene31PanelCardItem* face = GameScene31PanelCardItem::Create(canvas->transform());
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->template_(), nullptr);
  EXPECT_EQ(Label(face->gameObject(), "newTag"), GameManager::GetText("@2055"));

  const CardTemplate* three = Card("c_power_3");
  // The first five checks of the icons and stars come before any step: SetCard must set the
  // sprites, the stars and the start positions at once, not on the next frame.
  face->SetCard(three);
  EXPECT_EQ(face->template_(), three);
  EXPECT_EQ(Stars(face), "oo*--") << "slot 2 blinks";
  EXPECT_FALSE(Shown(face->gameObject(), "newTag"));
  EXPECT_EQ(Label(face->gameObject(), "name"), three->name->text);
  EXPECT_EQ(Label(face->gameObject(), "desc"), CustomExtension::Description(three));
  EXPECT_FALSE(Label(face->gameObject(), "desc").empty());
  EXPECT_EQ(Find<engine::Image>(face->gameObject(), "bg")->spriteName(), "card_bg_3");
  EXPECT_EQ(Find<engine::Image>(face->gameObject(), "icon")->spriteName(), "card_power");
  EXPECT_FLOAT_EQ(IconY(face, "icon"), -160.f);
  EXPECT_FLOAT_EQ(IconY(face, "icon2"), 0.f);
  // Ten frames are about 0.17 s, inside the slide; the ten after them bring it to about 0.33 s,
  // where both icons must rest exactly on their end positions.
  Step(10);
  EXPECT_GT(IconY(face, "icon"), -160.f);
  Step(10);  // past 0.3 s
  EXPECT_FLOAT_EQ(IconY(face, "icon"), 0.f);
  EXPECT_FLOAT_EQ(IconY(face, "icon2"), 160.f);

  // A second card: the old blink stops, the new star blinks, the old icon leaves.
  const CardTemplate* one = Card("c_rapid_1");
  // The face is reused without being cleared: the picture on show is handed to "icon2" and the new
  // card's goes into "icon".
  face->SetCard(one);
  EXPECT_EQ(Stars(face), "*----");
  // Slot 2 is hidden now, but it has to get its full alpha back, or the next three-star card would
  // show it part faded.
  EXPECT_FLOAT_EQ(StarSlot(face, 2)->color().a, 1.f) << "the stopped blink is reset to white";
  EXPECT_TRUE(Shown(face->gameObject(), "newTag"));
  EXPECT_EQ(NodeOf(face->gameObject(), "newTag")->transform()->localScale().x, 0.f) << "the tag pops in";
  EXPECT_EQ(Find<engine::Image>(face->gameObject(), "icon2")->spriteName(), "card_power");
  EXPECT_EQ(Find<engine::Image>(face->gameObject(), "icon")->spriteName(), "card_rapid");
  // Five frames are about 0.08 s, so the next SetCard interrupts a slide that is still running.
  Step(5);
  // Within the slide: both icons start again from their start positions.
  face->SetCard(Card("c_swift_2"));
  EXPECT_FLOAT_EQ(IconY(face, "icon"), -160.f);
  EXPECT_FLOAT_EQ(IconY(face, "icon2"), 0.f);
  // The leaving picture is that of the card shown last, card_rapid, although card_power had not
  // finished leaving.
  EXPECT_EQ(Find<engine::Image>(face->gameObject(), "icon2")->spriteName(), "card_rapid");
  EXPECT_EQ(Stars(face), "o*---");
  Step(20);
  EXPECT_EQ(NodeOf(face->gameObject(), "name")->transform()->localScale().x, 1.f);

  // Taking it: the star turns solid and the burst plays under it.
  engine::Image* last = StarSlot(face, 1);
  Step(12);  // the blink is part way down
  // The alpha must be below 1 here; otherwise the check for 1 after GetCard would pass even if
  // nothing had reset it.
  EXPECT_LT(last->color().a, 1.f);
  const int before = last->transform()->childCount();
  face->GetCard();
  EXPECT_FALSE(Tween::IsTweening(last));
  EXPECT_FLOAT_EQ(last->color().a, 1.f);
  EXPECT_EQ(last->transform()->childCount(), before + 1) << "the getstar effect is a child of the star";
  // A second more of frames shows that nothing starts the blink again once the card is taken.
  Step(60);
  EXPECT_FLOAT_EQ(last->color().a, 1.f);
}

TEST_F(CardFaceTest, ReportsClicksAndAnEmptyFaceHidesItself) {
  GameScene31PanelCardItem* face = GameScene31PanelCardItem::Create(canvas->transform());
  int clicks = 0;
  // A wrong argument adds 100 instead of 1, so the single check of the count covers both how often
  // the event came and which face it named.
  face->onClick.Add([&](GameScene31PanelCardItem* f) { clicks += f == face ? 1 : 100; });
  face->SetCard(Card("c_nova_1"));
  face->gameObject()->GetComponent<CustomButton>()->onClick.Raise();
  EXPECT_EQ(clicks, 1);
  face->SetCard(nullptr);
  EXPECT_FALSE(face->gameObject()->activeSelf());
  EXPECT_EQ(face->template_(), nullptr);
  // The face holds no card after SetCard(nullptr), so GetCard must return without looking for a
  // star to turn solid.
  face->GetCard();  // nothing to take
}

TEST_F(CardFaceTest, ABrokenCardRowShowsWhatItCanWithoutFailing) {
  // The fourth field is the star count: nine in the first row and zero in the second, one beyond
  // each end of the five slots.
  FixtureRows<CardTemplate> rows({"c_broken%^%G25%^%attribute%^%9%^%1%^%10%^%%^%no_icon%^%no_bg%^%no_frame%^%%^%%^%%^%",
                                  "c_zero%^%G26%^%attribute%^%0%^%2%^%10%^%@14001%^%card_rapid%^%card_bg_1%^%card_frame_1%^%%^%%^%m_pw_atk_up%^%x"});
  GameScene31PanelCardItem* face = GameScene31PanelCardItem::Create(canvas->transform());
  face->SetCard(rows["c_broken"]);  // no name, unknown sprites, nine stars, nothing to describe
  EXPECT_EQ(Stars(face), "oooo*") << "shown as five";
  EXPECT_EQ(Label(face->gameObject(), "name"), "");
  EXPECT_EQ(Label(face->gameObject(), "desc"), "NOT CONFIGURED!");
  face->GetCard();
  face->SetCard(rows["c_zero"]);  // no stars, a value that does not parse
  EXPECT_EQ(Stars(face), "*----") << "shown as one";
  EXPECT_TRUE(Shown(face->gameObject(), "newTag"));
  // GetCard must settle on the same slot that SetCard set blinking. For zero stars that is slot 0,
  // where a plain count minus one would give -1.
  face->GetCard();
  EXPECT_FALSE(engine::Tween::IsTweening(StarSlot(face, 0)));
}

// Opens panels on the popup layer; run, adverts and the node helpers come from the fixture.
class CardPanelTest : public CardPanelsTest {
 protected:
  // Uses EXPECT_NE because the ASSERT_ macros return without a value, which a function returning a
  // pointer cannot do.
  GameScene31Panel* Open() {
    GameScene31Panel* panel = GameScene31Panel::Create(layer);
    EXPECT_NE(panel, nullptr);
    return panel;
  }
  // One entry a face, in panel order, with null for a hidden face. A comparison with the result
  // therefore checks the cards, their places and which faces are empty.
  static std::vector<const CardTemplate*> Offered(GameScene31Panel* panel) {
    std::vector<const CardTemplate*> out;
    for (auto* face : panel->mCards) out.push_back(face->gameObject()->activeSelf() ? face->template_() : nullptr);
    return out;
  }
};

TEST_F(CardPanelTest, OpensOverTheStoppedRunWithThreeCardsAndTheButtonsOfItsRow) {
  // Levels must not fall from one case to the next: ReachLevel only upgrades the run, and all
  // cases share it.
  const struct {
    int level;          // in-run level reached (rows of level 1)
    int freeRerolls;    // stored
    bool random, randomGetfree, getall, tipsMoved;
  } cases[] = {
      {1, 4, false, false, false, false},  // no rerolls at this row; no description
      {2, 0, false, true, false, false},   // fresh install: the advert reroll
      {2, 4, true, false, false, true},    // free rerolls; the described tips move up
      {5, 0, false, true, true, false},    // lucky row: take all
  };
  for (const auto& c : cases) {
    // Level and rerolls in one number: level 2 with 4 rerolls is traced as 24.
    SCOPED_TRACE(c.level * 10 + c.freeRerolls);
    ReachLevel(c.level);
    // Stored before the panel opens, since the buttons are checked right after opening with no
    // step between.
    GameManager::SetRemainingRandomTimes(c.freeRerolls);
    GameScene31Panel* panel = Open();
    engine::GameObject* root = panel->gameObject();
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.f);
    EXPECT_EQ(PopupPanel::popupCount(), 1);
    EXPECT_EQ(Shown(root, "random"), c.random);
    EXPECT_EQ(Shown(root, "randomGetfree"), c.randomGetfree);
    EXPECT_EQ(Shown(root, "getall"), c.getall);
    EXPECT_EQ(Label(root, "randomGetfreeTimes"), GameManager::GetText("@2025", {3}));
    if (c.random) {
      EXPECT_EQ(Label(root, "randomTimes"), GameManager::GetText("@2060", {c.freeRerolls}));
    }
    const LevelPlayerExpTemplate* row = run->currentPlayerExpTemplate();
    EXPECT_EQ(Label(root, "tips"), row->description ? row->description->text : "");
    const engine::Vector2 tips = NodeOf(root, "tips")->rectTransform()->anchoredPosition();
    // The origin of its anchor is the moved place of the hint; any other position means it stayed
    // where it was laid out.
    EXPECT_EQ(tips.x == 0.f && tips.y == 0.f, c.tipsMoved);
    ASSERT_EQ(panel->mCards.size(), 3u);
    std::vector<const CardTemplate*> offered = Offered(panel);
    for (const CardTemplate* card : offered) EXPECT_NE(card, nullptr);
    // Strictly rising order values mean the faces are sorted and also that no card is offered
    // twice.
    EXPECT_TRUE(offered[0]->order < offered[1]->order && offered[1]->order < offered[2]->order);
    EXPECT_EQ(GameManager::remainingRandomTimes(), c.freeRerolls) << "opening spends nothing";
    // Destroying the panel outright skips its closing animation, yet it must still leave the popup
    // list and restart the clock, or the next case would begin with a stopped run.
    engine::DestroyImmediate(root);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.f);
    EXPECT_EQ(PopupPanel::popupCount(), 0);
  }
}

TEST_F(CardPanelTest, AnAdvertRerollGrantsTheConfiguredCountAndSpendsOne) {
  ReachLevel(2);
  GameScene31Panel* panel = Open();
  engine::GameObject* root = panel->gameObject();
  // The fixture offers no advert by default, so this press must neither add rerolls nor draw.
  Press(root, "randomGetfree");  // no advert to be had: nothing changes
  EXPECT_EQ(GameManager::remainingRandomTimes(), 0);
  EXPECT_EQ(run->randomCardTimes, 0);

  // With adverts removed the button pays at once, without asking for one. Three rerolls are
  // granted and one is spent on the immediate draw, which leaves 2.
  GameManager::SetAdRemoved(true);
  Press(root, "randomGetfree");
  EXPECT_EQ(GameManager::remainingRandomTimes(), 2);
  EXPECT_EQ(run->randomCardTimes, 1);
  EXPECT_TRUE(Shown(root, "random"));
  EXPECT_FALSE(Shown(root, "randomGetfree"));
  EXPECT_EQ(Label(root, "randomTimes"), GameManager::GetText("@2060", {2}));
  // Two presses take the store from 2 to 0 and the count of draws from 1 to 3; the advert's own
  // draw was the first.
  Press(root, "random");
  Press(root, "random");
  EXPECT_EQ(GameManager::remainingRandomTimes(), 0);
  EXPECT_EQ(run->randomCardTimes, 3);
  EXPECT_TRUE(Shown(root, "randomGetfree")) << "the last free reroll brings the advert back";
  EXPECT_FALSE(Shown(root, "random"));
  EXPECT_TRUE(run->allCards.empty()) << "rerolls take no card";
  // The default of -1 tells a stored 0 from a key that was never written.
  EXPECT_EQ(Archive::GetInt("remainingRandomTimes", -1), 0) << "stored at once";
}

TEST_F(CardPanelTest, ATapGrantsThatCardAloneAndThePanelIsGoneAfterItsCloseAndCallsBack) {
  ReachLevel(2);
  GameScene31Panel* panel = Open();
  engine::GameObject* root = panel->gameObject();
  GameScene31PanelCardItem* taken = panel->mCards[1];
  const CardTemplate* card = taken->template_();
  int gone = 0;
  float scaleAtCallback = -1.f;
  // The time scale is taken inside the callback to prove the order: the clock runs again before
  // the listeners are called.
  panel->onManualDestroy.Add([&] {
    ++gone;
    scaleAtCallback = engine::Time::timeScale();
  });

  taken->gameObject()->GetComponent<CustomButton>()->onClick.Raise();
  // The other two faces are clicked in the same frame, before any step, so the first pick must
  // have locked the panel already.
  for (int i : {0, 2}) panel->mCards[static_cast<size_t>(i)]->gameObject()->GetComponent<CustomButton>()->onClick.Raise();
  EXPECT_EQ(run->allCards, std::vector<const CardTemplate*>{card});
  // The last figure is 0 for a single pick; the take-all path reports 1.
  EXPECT_EQ(CardEvents(), std::vector<std::string>{card->key + " 1in3 0"});
  EXPECT_EQ(taken->transform()->parent(), root->transform()) << "above the backdrop";
  EXPECT_EQ(taken->transform()->GetSiblingIndex(), root->transform()->childCount() - 1);
  // The backdrop moves up to just below the taken card, which puts it over the two faces that were
  // not chosen.
  EXPECT_EQ(NodeOf(root, "bg")->transform()->GetSiblingIndex(), root->transform()->childCount() - 2);
  // The taken card has left the grid; a group still enabled could lay out the remaining two again
  // and shift them during the close.
  EXPECT_FALSE(Find<engine::GridLayoutGroup>(root, "cardsNode")->enabled());
  for (auto* face : panel->mCards) EXPECT_FALSE(face->gameObject()->GetComponent<CustomButton>()->enabled());

  Step(30);  // 0.5 s: shrinking
  EXPECT_EQ(gone, 0);
  EXPECT_LT(root->transform()->localScale().x, 1.f);
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.f);
  // 38 frames in all are about 0.63 s. The run has to stay stopped until the close is complete,
  // not just until the pick.
  Step(8);  // past 0.6 s
  EXPECT_EQ(gone, 1);
  EXPECT_FLOAT_EQ(scaleAtCallback, 1.f);
  EXPECT_EQ(PopupPanel::popupCount(), 0);
  EXPECT_EQ(layer->childCount(), 0);
}

TEST_F(CardPanelTest, TheNextPanelOpenedFromTheCallbackKeepsTheRunStopped) {
  ReachLevel(3);
  GameScene31Panel* first = Open();
  GameScene31Panel* second = nullptr;
  // The second panel opens while the first is being torn down and the clock has just been
  // restarted. It must stop the clock again, and nothing later in the first panel's end may undo
  // that.
  first->onManualDestroy.Add([&] { second = GameScene31Panel::Create(layer); });
  first->OnClickGetCard(first->mCards[0]);
  Step(40);
  ASSERT_NE(second, nullptr);
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.f);
  EXPECT_EQ(PopupPanel::popupCount(), 1);
  EXPECT_TRUE(second->gameObject()->activeSelf());
}

TEST_F(CardPanelTest, GetAllTakesTheThreeCardsWithOneCountAfterTheAdvert) {
  ReachLevel(5);
  GameScene31Panel* panel = Open();
  engine::GameObject* root = panel->gameObject();
  Press(root, "getall");  // refused
  EXPECT_TRUE(run->allCards.empty());
  EXPECT_FALSE(panel->closing());

  GameManager::SetAdRemoved(true);
  // Read before the press, so the comparison holds whatever the closing panel does to its faces.
  const std::vector<const CardTemplate*> offered = Offered(panel);
  Press(root, "getall");
  EXPECT_EQ(run->allCards, offered);
  // Three cards but a single take-all: the count rises once a press, while each card sends its own
  // event.
  EXPECT_EQ(run->getallCardTimes, 1);
  std::vector<std::string> expected;
  for (const CardTemplate* c : offered) expected.push_back(c->key + " 1in3 1");
  EXPECT_EQ(CardEvents(), expected);
  Press(root, "getall");
  EXPECT_EQ(run->allCards.size(), 3u) << "closing: nothing more";
  Step(40);
  EXPECT_TRUE(PopupPanel::popups().empty());
}

TEST_F(CardPanelTest, HeldRowsShowTheIconsInTheOrderTheGroupsWereTaken) {
  // Skills and attributes are taken mixed; each kind fills its own row, in the order its groups
  // first came.
  run->AddNewCard(Card("c_missiles_1"), "1in3");
  run->AddNewCard(Card("c_blades_1"), "1in3");
  run->AddNewCard(Card("c_power_1"), "1in3");
  run->AddNewCard(Card("c_missiles_2"), "1in3");  // keeps its group's place
  GameScene31Panel* panel = Open();
  auto row = [&](const char* name) {
    std::vector<std::string> out;
    engine::Transform* t = NodeOf(panel->gameObject(), name)->transform();
    for (int i = 0; i < t->childCount(); ++i) {
      auto* image = t->GetChild(i)->gameObject()->GetComponent<engine::Image>();
      // A place not in use is known by its zero alpha and is returned as "". Each row keeps six
      // places.
      out.push_back(image->color().a == 0.f ? "" : image->spriteName());
    }
    return out;
  };
  EXPECT_EQ(row("gettedSkillNode"), (std::vector<std::string>{"card_missiles", "card_blades", "", "", "", ""}));
  EXPECT_EQ(row("gettedAttributeNode"), (std::vector<std::string>{"card_power", "", "", "", "", ""}));
}

TEST_F(CardPanelTest, APoolShortOfCardsLeavesFacesEmptyAndAnEmptyPoolClosesThePanel) {
  GameScene31Panel* panel = Open();  // three cards on show first
  for (const CardTemplate* card : Offered(panel)) ASSERT_NE(card, nullptr);
  run->cardPool = {Card("c_power_1")};
  panel->Random3Cards();  // a draw from the short pool leaves no earlier card behind
  EXPECT_EQ(Offered(panel), (std::vector<const CardTemplate*>{Card("c_power_1"), nullptr, nullptr}));
  for (size_t i = 1; i < panel->mCards.size(); ++i) EXPECT_EQ(panel->mCards[i]->template_(), nullptr) << i;
  // The click on an empty face must not start the close either, because the take-all below still
  // has to work on this panel.
  panel->OnClickGetCard(panel->mCards[2]);
  EXPECT_TRUE(run->allCards.empty()) << "an empty face grants nothing";
  GameManager::SetAdRemoved(true);
  panel->OnClickGetAll();  // the button is hidden on this row; the call still grants only real cards
  EXPECT_EQ(run->allCards, std::vector<const CardTemplate*>{Card("c_power_1")});
  Step(40);
  EXPECT_TRUE(PopupPanel::popups().empty());

  // Emptied before the panel opens, so its very first draw finds nothing.
  run->cardPool.clear();
  int gone = 0;
  GameScene31Panel* empty = Open();
  // Added after the panel is created and still in time, since the panel closes over several frames
  // rather than inside Create.
  empty->onManualDestroy.Add([&] { ++gone; });
  EXPECT_EQ(Offered(empty), (std::vector<const CardTemplate*>{nullptr, nullptr, nullptr}));
  Step(40);
  EXPECT_EQ(gone, 1) << "nothing to choose: the run goes on";
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.f);
}

TEST_F(CardPanelTest, ThePanelDraws) {
  // Installed before the panel is opened, so that its nodes are drawn by a renderer that yields
  // pixels.
  engine::Backend::Install(engine::sdl::CreateOffscreen(720, 1280));
  ASSERT_TRUE(engine::Backend::renderer().drawsPixels());
  run->AddNewCard(Card("c_missiles_1"), "1in3");
  run->AddNewCard(Card("c_power_2"), "1in3");
  run->AddNewCard(Card("c_vitality_1"), "1in3");
  ReachLevel(5);
  Open();
  Step(40);
  engine::PixelBuffer px = Screenshot("GameScene31Panel");
  // The three faces across the middle of the screen.
  for (int x : {130, 360, 590}) EXPECT_GT(Lit(px, x - 60, 520, x + 60, 700), 4000) << x;
}

// Where no advert button shows, the described row's hint leaves its place
// above the buttons for the middle of its own frame, under the button row:
// clear of the cards and of the free reroll, and on screen.
TEST_F(CardPanelTest, AMovedHintStaysClearOfTheCardsAndButtons) {
  const struct {
    int level;
    int freeRerolls;
    bool moved;
  } cases[] = {{2, 4, true}, {2, 0, false}, {5, 4, false}, {9, 1, true}};  // the run only goes up
  engine::Platform::SetScreenSize(720, 1280);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level * 10 + c.freeRerolls);
    ReachLevel(c.level);
    ASSERT_NE(run->currentPlayerExpTemplate()->description, nullptr);
    GameManager::SetRemainingRandomTimes(c.freeRerolls);
    GameScene31Panel* panel = Open();
    Step(40);  // popped in
    engine::GameObject* root = panel->gameObject();
    engine::GameObject* tips = NodeOf(root, "tips");
    EXPECT_EQ(tips->rectTransform()->anchoredPosition() == engine::Vector2(0.f, 0.f), c.moved);
    const engine::Rect hint = WorldRect(tips);
    // Overlap compares strictly, so edges that only touch do not count.
    for (auto* face : panel->mCards) EXPECT_FALSE(Overlap(hint, WorldRect(face->gameObject())));
    // Hidden buttons are skipped: a node keeps its rectangle while inactive, and the hint may lie
    // over one that is not shown.
    for (const char* button : {"random", "randomGetfree", "getall"})
      if (Shown(root, button)) {
        EXPECT_FALSE(Overlap(hint, WorldRect(NodeOf(root, button)))) << button;
      }
    const engine::Rect screen = WorldRect(canvas);
    EXPECT_GE(hint.yMin(), screen.yMin());
    EXPECT_LE(hint.yMax(), screen.yMax());
    engine::DestroyImmediate(root);
  }
}

TEST_F(CardPanelTest, TheMovedHintIsDrawnUnderTheFreeReroll) {
  engine::Backend::Install(engine::sdl::CreateOffscreen(720, 1280));
  ASSERT_TRUE(engine::Backend::renderer().drawsPixels());
  ReachLevel(2);
  GameManager::SetRemainingRandomTimes(4);
  Open();
  Step(40);
  engine::PixelBuffer px = Screenshot("GameScene31Panel_hint");
  EXPECT_GT(Lit(px, 40, 1015, 680, 1085), 500) << "the hint under the button row";
  // The strip is 300 by 50 and must be wholly dark, which also shows that no copy of the hint
  // stays behind at its first place.
  EXPECT_EQ(Lit(px, 380, 800, 680, 850), 0) << "nothing where the hint sits above the advert buttons";
  EXPECT_GT(Lit(px, 70, 900, 330, 980), 4000) << "the free reroll";
}

// Adverts that answer late, after the player took a card: a reroll advert
// still stores the rerolls it paid for; a get-all advert takes nothing more.
TEST_F(CardPanelTest, LateAdvertAnswersPayOnceOrNotAtAll) {
  const MainTemplate* config = GameManager::config();
  const int refill = config->constant->ads31RandomTimes;
  // With a refill of 1, a refill less one draw would be 0, the same as a failed advert, and the
  // cases could not be told apart.
  ASSERT_GT(refill, 1);
  const struct {
    const char* name;
    int level;
    const char* button;
    bool watched;
    int storedAfter;
  } cases[] = {
      {"reroll advert ends well after a pick", 2, "randomGetfree", true, refill},
      {"reroll advert fails after a pick", 2, "randomGetfree", false, 0},
      {"get-all advert ends well after a pick", 5, "getall", true, 0},
      {"get-all advert fails after a pick", 5, "getall", false, 0},
  };
  adverts->offerRewarded = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReachLevel(c.level);
    GameManager::SetRemainingRandomTimes(0);
    // Cards and draws carry over from case to case in the same run, so the checks compare with the
    // values held at the start of each.
    const size_t held = run->allCards.size();
    const int rerolls = run->randomCardTimes;
    GameScene31Panel* panel = Open();
    int gone = 0;
    panel->onManualDestroy.Add([&] { ++gone; });
    Press(panel->gameObject(), c.button);
    ASSERT_EQ(adverts->heldRewarded(), 1u);
    const CardTemplate* picked = panel->mCards[0]->template_();
    // The pick comes while the advert is still held, so the answer released below reaches a panel
    // that is already closing.
    panel->OnClickGetCard(panel->mCards[0]);
    ASSERT_EQ(run->allCards.size(), held + 1);
    adverts->ReleaseRewarded(c.watched);  // the panel is closing
    EXPECT_EQ(GameManager::remainingRandomTimes(), c.storedAfter);
    EXPECT_EQ(run->allCards.size(), held + 1);
    EXPECT_EQ(run->allCards.back(), picked);
    EXPECT_EQ(run->randomCardTimes, rerolls) << "no draw on a closing panel";
    Step(40);
    // The repeated answer arrives when the panel no longer exists; it must not reach into it, pay
    // again or raise the callback a second time.
    adverts->RepeatRewarded(c.watched);  // once more, after the panel is gone
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(GameManager::remainingRandomTimes(), c.storedAfter);
    EXPECT_EQ(run->allCards.size(), held + 1);
  }
}

// An advert that ends while the panel is open pays at once, and the other
// advert button meanwhile asks for nothing (one advert at a time).
// The take-all advert never answers; the reroll advert asked for next
// replaces it: only the reroll pays, once, and the take-all never does.
TEST_F(CardPanelTest, TheOtherAdvertButtonReplacesAnAdvertThatNeverEnded) {
  ReachLevel(5);
  adverts->offerRewarded = true;
  GameScene31Panel* panel = Open();
  engine::GameObject* root = panel->gameObject();
  Press(root, "getall");
  Press(root, "randomGetfree");
  // Both requests are held by the platform, the older first, so the first release answers the
  // take-all and the second the reroll.
  EXPECT_EQ(adverts->heldRewarded(), 2u);
  adverts->ReleaseRewarded(true);  // the take-all, answered too late
  EXPECT_TRUE(run->allCards.empty());
  EXPECT_EQ(run->getallCardTimes, 0);
  adverts->ReleaseRewarded(true);
  // Repeating the reroll's answer must add nothing. A refill of 3 paid once leaves 2 after its
  // draw; a second payment would leave more.
  adverts->RepeatRewarded(true);
  EXPECT_TRUE(run->allCards.empty());
  EXPECT_EQ(run->getallCardTimes, 0);
  // The reroll's refill, less the draw it made at once.
  EXPECT_EQ(GameManager::remainingRandomTimes(), GameManager::config()->constant->ads31RandomTimes - 1);
}

}  // namespace
