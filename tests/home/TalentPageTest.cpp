// The talent page: one cell per line with up to three stars, the info area of
// the selected line with the shared price, buying with coins, the reset
// offer, and what the page and its cells leave behind when they go.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/TalentManager.h"
#include "data/Tables.h"
#include "dialogs/OfferBoxes.h"
#include "dialogs/PopupPanel.h"
#include "engine/backend/Backend.h"
#include "engine/backend/ImageCodec.h"
#include "engine/backend/Input.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/CustomButton.h"
#include "frame/SampleSound2D.h"
#include "frame/Sound2D.h"
#include "frame/Sound2DKey2AudioProxy.h"
#include "frame/UGUIAtlas.h"
#include "frame/VoskUtils.h"
#include "home/HomeScenePage.h"
#include "home/HomeSceneTalentPage.h"
#include "home/HomeSceneTalentPageItem.h"
#include "tests/frame/PressButton.h"
#include "tests/home/HomeTestSupport.h"

namespace {

using engine::GameObject;
using engine::Image;
using engine::Text;

// Pages are built on the fixture's canvas and read back through their nodes. Clicks go either
// straight to the page's handlers or through frame_test::Press, and most redraws show only after a
// Step, so the checks depend on where Step stands.
class TalentPageTest : public home_test::HomeTest {
 protected:
  // The base SetUp runs first because everything here builds on the engine state it prepares. The
  // sound object and the two static hooks must be in place before a page is clicked, since the
  // buying test asks whether effect "2009" is playing.
  void SetUp() override {
    HomeTest::SetUp();
    GameObject* player = GameObject::Create("__voskapplication__");
    // The last test loads two scenes, and this object has to outlive them for sounds to keep
    // working.
    engine::DontDestroyOnLoad(player);
    player->AddComponent<Sound2D>();
    SampleSound2D::OnKey2Audio = &Sound2DKey2AudioProxy::OnKey2Audio;
    SampleSound2D::OnKey2AudioNoParam = &Sound2DKey2AudioProxy::OnKey2AudioNoParam;
  }
  // A flash starts at its brightness under the highlight material and fades
  // to the resting gray (0.5) in 0.15 s.
  static bool Flashing(const Image* image, float bright) {
    // The red channel stands for the whole gray. The lower bound of 0.55 lies just above the
    // resting 0.5, so a finished flash does not count, and the upper bound allows the starting
    // brightness itself plus a rounding margin.
    return image->material() == UGUIMaterial::highlight() && image->color().r > 0.55f &&
           image->color().r <= bright + 1e-4f;
  }
  TalentManager& talents() { return *TalentManager::instance(); }

  // The page is built without a tab bar, hence the null argument. A failed Create is passed on as
  // null, so callers assert the result before use. Lines a test adds to talentFields must be there
  // before this call, or they get no cell.
  HomeSceneTalentPage* MakePage() {
    HomeSceneTalentPage* page = HomeSceneTalentPage::Create(canvas->transform());
    if (page) page->Initialize(nullptr);
    return page;
  }
  // Callers index the result like talentFields; the first test checks that the two orders agree.
  static std::vector<HomeSceneTalentPageItem*> Cells(HomeSceneTalentPage* page) {
    return page->gameObject()->GetComponentsInChildren<HomeSceneTalentPageItem>(true);
  }
  static std::string Label(HomeSceneTalentPage* page, const char* node) {
    Text* t = VoskUtils::FindComponent<Text>(page->gameObject(), node);
    return t ? t->text() : "<none>";
  }
  // Sprites are compared by pointer, which relies on the atlas handing out the same sprite for the
  // same name each time.
  static bool Lit(const Image* star) { return star->sprite() == UGUIAtlas::GetSprite("talent_staron"); }
  // Each test yields a bool that is added as 0 or 1. An empty entry in points() counts as 0, and
  // so does a star switched off by its own object, whatever sprite it carries.
  static int LitStars(HomeSceneTalentPageItem* cell) {
    int n = 0;
    for (const auto& star : cell->points()) n += star && star->gameObject()->activeSelf() && Lit(star.get());
    return n;
  }
  // Counts by the star's own switch, lit or not, so the result is the number of stars the line
  // offers: 3 for five levels, 2 for two levels.
  static int ShownStars(HomeSceneTalentPageItem* cell) {
    int n = 0;
    for (const auto& star : cell->points()) n += star && star->gameObject()->activeSelf();
    return n;
  }
};

TEST_F(TalentPageTest, TheTabBarMakesThePageWithOneCellPerLineAndAFilledInfoArea) {
  // 120 coins cover the first price of 100, which is why the price is expected in white further
  // down.
  GameManager::SetCoin(120);
  HomeScenePage::Create(canvas->transform());
  Step();
  HomeScenePage* bar = canvas->GetComponentInChildren<HomeScenePage>(true);
  ASSERT_NE(bar, nullptr);
  // The cast gives null both for a page that is absent and for one of another class, so the single
  // assertion after it covers both.
  auto* page = dynamic_cast<HomeSceneTalentPage*>(bar->GetPage(HomeCapacity::talent));
  ASSERT_NE(page, nullptr) << "registered under its class name, with its template";
  EXPECT_EQ(page->homeScenePage(), bar);
  EXPECT_EQ(page->transform()->parent(), bar->ccpagesTransform());

  const auto cells = Cells(page);
  ASSERT_EQ(cells.size(), talents().talentFields.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i]->talentField(), talents().talentFields[i].get()) << "table order";
    EXPECT_EQ(cells[i]->transform()->parent(), page->ccTalentFiledViewTransform());
    EXPECT_EQ(ShownStars(cells[i]), 3) << "five levels show three stars";
    EXPECT_EQ(LitStars(cells[i]), 0);
    Image* icon = cells[i]->ccicon_Image();
    ASSERT_NE(icon->sprite(), nullptr) << talents().talentFields[i]->template_->Icon << " is in the atlas";
    EXPECT_EQ(icon->sprite(), UGUIAtlas::GetSprite(talents().talentFields[i]->template_->Icon));
  }
  // Complete before the first frame: the first line, level 0, no bonus.
  EXPECT_EQ(page->currentTalentField(), talents().talentFields.front().get());
  EXPECT_FALSE(page->isDirty());
  EXPECT_EQ(Label(page, "infoName"), "Might Lv.0");
  EXPECT_EQ(Label(page, "infoDescription"), talents().talentFields.front()->description());
  EXPECT_EQ(Label(page, "infoIncrement"), "") << "no bonus at level 0";
  EXPECT_EQ(Label(page, "coinUpgradePrice"), "100");
  EXPECT_EQ(page->cccoinUpgradePrice_Text()->color(), engine::Color::white());
  EXPECT_TRUE(page->cccoinUpgradeBtn()->activeSelf());
  EXPECT_FALSE(page->ccmaxLevel()->activeSelf());
  EXPECT_EQ(Label(page, "@6038"), GameManager::GetText("@6038")) << "the template's labels are filled";

  // Twenty frames let the selection's scale and alpha settle. The end values are 1 and 1 for the
  // chosen cell, 0.9 and 0 for the others.
  Step(20);
  EXPECT_NEAR(cells[0]->ccrootNodeTransform()->localScale().x, 1.f, 1e-4f) << "the selected cell";
  EXPECT_NEAR(cells[0]->ccselect_Image()->color().a, 1.f, 1e-4f);
  EXPECT_NEAR(cells[1]->ccrootNodeTransform()->localScale().x, 0.9f, 1e-4f);
  EXPECT_NEAR(cells[1]->ccselect_Image()->color().a, 0.f, 1e-4f);
}

TEST_F(TalentPageTest, BuyingALevelLightsOneStarWithAFlashAndMovesTheSharedPrice) {
  // The five levels cost 100 + 150 + 200 + 260 + 330 = 1040 together, so the balance never limits
  // a purchase here.
  GameManager::SetCoin(100000);
  HomeSceneTalentPage* page = MakePage();
  ASSERT_NE(page, nullptr);
  const auto cells = Cells(page);
  Step(30);
  TalentField* might = talents().talentFields[0].get();
  // The price for reaching a level sits at index level - 1: level 3 costs prices[2], that is 200.
  const std::vector<int> prices = {100, 150, 200, 260, 330};
  int coins = GameManager::coin();
  for (int level = 1; level <= 5; ++level) {
    SCOPED_TRACE(level);
    EXPECT_EQ(Label(page, "coinUpgradePrice"), std::to_string(prices[static_cast<size_t>(level - 1)]));
    page->OnClickUpgrade();
    EXPECT_EQ(might->upgradeTimes, level);
    coins -= prices[static_cast<size_t>(level - 1)];
    EXPECT_EQ(GameManager::coin(), coins) << "charged the price shown";
    EXPECT_TRUE(SampleSound2D::IsEffectPlaying("2009"));
    // The click only marks the cell. Its stars and flash are drawn in the following frame, so this
    // check stands before the Step and the star checks after it.
    EXPECT_TRUE(cells[0]->isDirty());
    // Exactly one frame: enough for the redraw, and early enough that the flash is still above its
    // resting gray.
    Step();
    EXPECT_EQ(LitStars(cells[0]), std::min(level, 3)) << "three stars at most";
    EXPECT_TRUE(Flashing(cells[0]->ccicon_Image(), 0.75f)) << "the icon flashes";
    for (int i = 0; i < 3; ++i) {
      const Image* star = cells[0]->points()[static_cast<size_t>(i)].get();
      // At level 2 only index 1 flashes. At levels 4 and 5 the expected index would be 3 or 4,
      // which no star has, so all three must stay still.
      EXPECT_EQ(Flashing(star, 1.f), i == level - 1) << "only the newly lit star flashes: star " << i;
    }
    // The bonus grows by 5 percent a level, so level 3 must contain "15%". A search is used
    // because the row's own wording surrounds the number.
    EXPECT_NE(Label(page, "infoIncrement").find(std::to_string(5 * level) + "%"), std::string::npos)
        << "the bonus written with its row's text: " << Label(page, "infoIncrement");
    EXPECT_EQ(Label(page, "infoName"), "Might Lv." + std::to_string(level));
    EXPECT_EQ(LitStars(cells[1]), 0) << "another line keeps its stars";
    // Lets the flash run out, otherwise the star lit in this round would still count as flashing
    // in the next.
    Step(30);
  }
  EXPECT_TRUE(might->isMax());
  EXPECT_TRUE(page->ccmaxLevel()->activeSelf()) << "the badge at level 5";
  EXPECT_FALSE(page->cccoinUpgradeBtn()->activeSelf());
  page->OnClickUpgrade();  // a stray call at the top
  EXPECT_EQ(GameManager::coin(), coins) << "nothing charged for a line that cannot rise";

  // The price is shared: the next line shows the sixth row's price.
  frame_test::Press(cells[1]->gameObject());
  // The selection itself is immediate, but the labels are rewritten in the next frame.
  Step();
  EXPECT_EQ(page->currentTalentField(), talents().talentFields[1].get());
  EXPECT_EQ(Label(page, "coinUpgradePrice"), "410");
  EXPECT_EQ(Label(page, "infoIncrement"), "") << "the new line is at level 0";
  EXPECT_TRUE(page->cccoinUpgradeBtn()->activeSelf());
  EXPECT_FALSE(page->ccmaxLevel()->activeSelf());
}

TEST_F(TalentPageTest, ShortOfCoinsThePriceIsRedAndTheCoinOfferOpensInstead) {
  // One coin short of the first price of 100, the tightest case for refusing.
  GameManager::SetCoin(99);
  HomeSceneTalentPage* page = MakePage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->cccoinUpgradePrice_Text()->color(), engine::Color::red());
  frame_test::Press(page->cccoinUpgradeBtn());
  EXPECT_EQ(talents().totalUpgradeTimes(), 0) << "nothing bought";
  EXPECT_EQ(GameManager::coin(), 99);
  ASSERT_EQ(PopupPanel::popups().size(), 1u);
  // The popup list holds base pointers, so the cast is what tells the coin offer from another box.
  EXPECT_NE(dynamic_cast<TokenMessageBox*>(PopupPanel::popups().back()), nullptr);

  // A coin change reaches the price colour, also while the page is hidden.
  page->Leave();
  // Now exactly the price, which is enough. The colour staying red until Enter shows that the
  // redraw is put off, and turning white afterwards shows that the change was not lost.
  GameManager::SetCoin(100);
  Step();
  EXPECT_EQ(page->cccoinUpgradePrice_Text()->color(), engine::Color::red()) << "not drawn while hidden";
  page->Enter();
  Step();
  EXPECT_EQ(page->cccoinUpgradePrice_Text()->color(), engine::Color::white());
}

TEST_F(TalentPageTest, TheResetOffersOnlyWhenALevelWasBought) {
  GameManager::SetCoin(1000);
  HomeSceneTalentPage* page = MakePage();
  ASSERT_NE(page, nullptr);
  // With no level bought the button answers with a toast and opens no box.
  frame_test::Press(page->ccresetTalentBtn());
  EXPECT_TRUE(PopupPanel::popups().empty());
  EXPECT_EQ(ToastText(), GameManager::GetText("@2068"));

  // Costs 100 of the 1000 coins and raises the total above 0, which is what makes the same button
  // open the offer below.
  page->OnClickUpgrade();
  Step(30);
  frame_test::Press(page->ccresetTalentBtn());
  ASSERT_EQ(PopupPanel::popups().size(), 1u);
  EXPECT_NE(dynamic_cast<TalentResetMessageBox*>(PopupPanel::popups().back()), nullptr);

  // What the offer does on success: every line back to 0; the page and the
  // cells follow.
  const auto cells = Cells(page);
  // Called directly, without accepting the open box, so only the reaction of the page and its
  // cells is tested.
  talents().Reset();
  Step();
  EXPECT_EQ(LitStars(cells[0]), 0);
  EXPECT_EQ(Label(page, "infoName"), "Might Lv.0");
  // The price depends on the levels bought over all lines, so a total of 0 brings back the first
  // row.
  EXPECT_EQ(Label(page, "coinUpgradePrice"), "100");
}

TEST_F(TalentPageTest, SelectingMovesTheHighlightAndTheInfoAreaAndAReselectChangesNothing) {
  HomeSceneTalentPage* page = MakePage();
  ASSERT_NE(page, nullptr);
  const auto cells = Cells(page);
  ASSERT_GE(cells.size(), 3u);
  // The starting selection settles first, so that the later values come from the press alone.
  Step(20);
  frame_test::Press(cells[2]->gameObject());
  EXPECT_EQ(talents().selected(), talents().talentFields[2].get());
  EXPECT_EQ(page->currentTalentField(), talents().talentFields[2].get());
  Step(20);
  EXPECT_EQ(Label(page, "infoName"), talents().talentFields[2]->name());
  EXPECT_NEAR(cells[2]->ccrootNodeTransform()->localScale().x, 1.f, 1e-4f);
  EXPECT_NEAR(cells[2]->ccselect_Image()->color().a, 1.f, 1e-4f);
  EXPECT_NEAR(cells[0]->ccrootNodeTransform()->localScale().x, 0.9f, 1e-4f);
  EXPECT_NEAR(cells[0]->ccselect_Image()->color().a, 0.f, 1e-4f);

  int raised = 0;
  // Added after the first press, so the counter sees only the second press on the same cell, which
  // must raise nothing.
  talents().onSelectChanged.Add([&] { ++raised; });
  frame_test::Press(cells[2]->gameObject());
  EXPECT_EQ(raised, 0);
  // A reselect does not even ask for a redraw, neither from the cells nor from the page.
  for (HomeSceneTalentPageItem* cell : cells) EXPECT_FALSE(cell->isDirty());
  EXPECT_FALSE(page->isDirty());
  // Only the page follows the selection: a buy goes to the line on show.
  GameManager::SetCoin(500);
  page->OnClickUpgrade();
  EXPECT_EQ(talents().talentFields[2]->upgradeTimes, 1);
  EXPECT_EQ(talents().talentFields[0]->upgradeTimes, 0);
}

TEST_F(TalentPageTest, ALineWithTwoLevelsShowsTwoStars) {
  TalentFieldTemplate row;
  row.key = "tf_test_short";
  row.name = StringTemplate::Tem("@18001");
  row.description = StringTemplate::Tem("@18002");
  row.Icon = "talent_greed";
  row.talentList = {TalentUnitTemplate::Tem("tf_might_1"), TalentUnitTemplate::Tem("tf_might_2")};
  ASSERT_NE(row.talentList[1], nullptr);
  // The field keeps a pointer to this local row, so it has to leave the list before the test
  // returns. It is added before MakePage, which then builds a cell for it in last place.
  talents().talentFields.push_back(std::make_unique<TalentField>(&row));
  TalentField* shortLine = talents().talentFields.back().get();

  GameManager::SetCoin(10000);
  HomeSceneTalentPage* page = MakePage();
  ASSERT_NE(page, nullptr);
  HomeSceneTalentPageItem* cell = Cells(page).back();
  ASSERT_EQ(cell->talentField(), shortLine);
  EXPECT_EQ(ShownStars(cell), 2);
  frame_test::Press(cell->gameObject());
  // Two purchases, 100 + 150 = 250 of the 10000 coins, take the line to its top, since talentList
  // has two entries.
  page->OnClickUpgrade();
  page->OnClickUpgrade();
  Step();
  EXPECT_EQ(LitStars(cell), 2);
  EXPECT_TRUE(page->ccmaxLevel()->activeSelf()) << "the badge at level 2";
  EXPECT_FALSE(page->cccoinUpgradeBtn()->activeSelf());
  // Takes the bought levels back while the line is still in the list.
  talents().Reset();
  talents().talentFields.pop_back();  // before the row goes
  Step();
}

TEST_F(TalentPageTest, APageAndItsCellsLeaveNoHandlersBehind) {
  TalentField* first = talents().talentFields.front().get();
  // The counts are taken before the page exists, because other handlers may already be attached.
  // The page has to return each one to its starting value, not to zero.
  const size_t select = first->onSelectChanged.Count(), upgrade = first->onUpgrade.Count(),
               reset = first->onReset.Count(), manager = talents().onSelectChanged.Count(),
               coin = GameManager::onCoinChanged.Count();
  HomeSceneTalentPage* page = MakePage();
  ASSERT_NE(page, nullptr);
  // Without this the comparisons below would also pass for a page that never attached anything.
  EXPECT_GT(first->onUpgrade.Count(), upgrade);
  // The immediate form is needed because the counts are read with no frame in between.
  engine::DestroyImmediate(page->gameObject());
  EXPECT_EQ(first->onSelectChanged.Count(), select);
  EXPECT_EQ(first->onUpgrade.Count(), upgrade);
  EXPECT_EQ(first->onReset.Count(), reset);
  EXPECT_EQ(talents().onSelectChanged.Count(), manager);
  EXPECT_EQ(GameManager::onCoinChanged.Count(), coin);
  // Both calls raise events the page had listened to, so a handler left behind would run here on a
  // destroyed object.
  first->Select();
  GameManager::SetCoin(5);
}

TEST_F(TalentPageTest, ATemplateWithoutItsNodesStillWorks) {
  GameObject* bare = GameObject::Create("bare", canvas->transform(), true);
  // Added as a plain component, so none of the template's nodes exist. Building the cells, buying
  // and redrawing must all cope with absent nodes.
  auto* page = bare->AddComponent<HomeSceneTalentPage>();
  page->Initialize(nullptr);
  EXPECT_EQ(Cells(page).size(), talents().talentFields.size()) << "the cells go on the page itself";
  GameManager::SetCoin(1000);
  page->OnClickUpgrade();
  Step(2);
  EXPECT_EQ(talents().totalUpgradeTimes(), 1);
  GameObject* bareCell = GameObject::Create("cell", canvas->transform(), true);
  auto* cell = bareCell->AddComponent<HomeSceneTalentPageItem>();
  cell->Init(talents().talentFields.front().get());
  // Called by hand without a purchase, to force a redraw with no icon and no stars. The cleared
  // dirty flag afterwards shows that the redraw ran to its end.
  cell->OnUpgrade();
  Step(2);
  EXPECT_FALSE(cell->isDirty());
}

// The page on the shipped home scene, tapped with a finger and drawn.
TEST_F(TalentPageTest, OnTheHomeSceneACellTapSelectsAndThePageDraws) {
  // Reading pixels back needs a renderer that really draws, at the size the pixel ranges below are
  // written for. The assertion after it stops the test if this one does not.
  engine::Backend::Install(engine::sdl::CreateOffscreen(720, 1280));
  ASSERT_TRUE(engine::Backend::renderer().drawsPixels());
  // The fixture's canvas goes first, and the Step carries the removal out, so the loaded scene's
  // own canvas is the one to search and draw.
  engine::Destroy(canvas);
  Step();
  GameManager::SetCoin(1260);
  // The levels set here are 2, 1, 0 and 5 for the first four lines, so the picture holds partly
  // filled, empty and full lines together.
  talents().talentFields[0]->Upgrade();
  talents().talentFields[0]->Upgrade();
  talents().talentFields[1]->Upgrade();
  talents().talentFields[3]->Upgrade();
  talents().talentFields[3]->Upgrade();
  talents().talentFields[3]->Upgrade();
  talents().talentFields[3]->Upgrade();
  talents().talentFields[3]->Upgrade();
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("HomeScene"));
  Step(2);
  HomeScenePage* bar = GameObject::Find("Canvas")->GetComponentInChildren<HomeScenePage>(true);
  ASSERT_NE(bar, nullptr);
  bar->SelectItem(HomeCapacity::talent, 0.f);
  Step(30);
  auto* page = dynamic_cast<HomeSceneTalentPage*>(bar->lastPage());
  ASSERT_NE(page, nullptr);
  const auto cells = Cells(page);
  ASSERT_GE(cells.size(), 2u);

  engine::Vector3 c[4];
  cells[1]->ccicon()->rectTransform()->GetWorldCorners(c);
  // Corners 0 and 2 lie opposite each other, so their mean is the icon's centre: (100, 200) and
  // (180, 280) give (140, 240).
  const engine::Vector2 p{(c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f};
  // Press and release fall in different frames, so that the input handling sees a finger going
  // down and then up.
  engine::Input::InjectPointerDown(p);
  Step();
  engine::Input::InjectPointerUp(p);
  Step(30);
  EXPECT_EQ(talents().selected(), talents().talentFields[1].get()) << "the tap reached the cell";
  EXPECT_EQ(Label(page, "infoName"), talents().talentFields[1]->name());

  const char* env = std::getenv("SKARNOTH_SCREENSHOT_DIR");
  // An unset variable and an empty one both fall back to the folder fixed at build time.
  const std::filesystem::path dir = env && *env ? env : SKARNOTH_SCREENSHOTS;
  std::filesystem::create_directories(dir);
  engine::PixelBuffer px;
  ASSERT_TRUE(engine::Backend::renderer().ReadPixels(px));
  EXPECT_TRUE(engine::ImageCodec::WritePng(px, dir / "HomeSceneTalentPage.png"));
  // The info area's gold border is drawn across the lower part of the page.
  int gold = 0;
  // The area is 440 rows of 680 pixels, 299200 in all, so the 2000 asked for below is under one
  // percent: enough for a border, with room for changes in its shape.
  for (int y = 700; y < 1140; ++y)
    for (int x = 20; x < 700; ++x) {
      const uint8_t* q = px.At(x, y);
      // Strong red and green with weak blue counts as gold: (255, 200, 60) does, while white fails
      // on its blue.
      gold += q[0] > 200 && q[1] > 160 && q[2] < 120 ? 1 : 0;
    }
  EXPECT_GT(gold, 2000);
  // Leaves the home scene before the fixture is torn down.
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("Empty"));
  Step(2);
}

}  // namespace
