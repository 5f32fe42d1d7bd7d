// The level cell: its picture and lock look at binding, and its size by the
// distance from the carousel's centre.
#include <any>
#include <string>
#include <vector>

#include "engine/ui/Image.h"
#include "tests/home/LevelPageFixture.h"

namespace {

using home_test::LevelPageTest;

// Cells made here stand alone, without a list, and Bind sends the data message itself. The
// std::any must hold exactly a Level*, since it gives back only the type that was stored.
class LevelCellTest : public LevelPageTest {
 protected:
  HomeSceneLevelPageItem* Cell() {
    HomeSceneLevelPageItem* cell = HomeSceneLevelPageItem::Create();
    // An ASSERT needs a function that returns nothing, so the failure is recorded here and the
    // callers check the pointer again before using it.
    EXPECT_NE(cell, nullptr);
    return cell;
  }
  static float Scale(HomeSceneLevelPageItem* cell) { return cell->cciconTransform()->localScale().x; }
  static void Bind(HomeSceneLevelPageItem* cell, Level* level) {
    cell->gameObject()->SendMessage("OnCellDataChanged", std::any(level));
  }
};

TEST_F(LevelCellTest, BindingShowsThePictureOrTheLockedSilhouette) {
  HomeSceneLevelPageItem* cell = Cell();
  ASSERT_NE(cell, nullptr);
  ASSERT_FALSE(L(0)->isLocked());
  ASSERT_TRUE(L(1)->isLocked());
  Bind(cell, L(0));
  EXPECT_EQ(cell->level(), L(0));
  engine::Image* icon = cell->ccicon_Image();
  ASSERT_NE(icon->sprite(), nullptr);
  EXPECT_EQ(icon->sprite()->name, L(0)->template_->icon);
  EXPECT_EQ(icon->color(), engine::Color(1.f, 1.f, 1.f, 1.f));
  EXPECT_FALSE(cell->cclockIcon()->activeSelf());
  // Native size of the picture.
  EXPECT_NEAR(icon->rectTransform()->sizeDelta().x, icon->sprite()->rect.width, 1e-3f);

  // The same cell goes from an open level to a locked one, so the white colour and the hidden lock
  // left by the first binding have to be overwritten.
  Bind(cell, L(1));  // the list hands the cell on to another level
  EXPECT_EQ(icon->sprite()->name, L(1)->template_->icon);
  EXPECT_EQ(icon->color(), engine::Color(0.f, 0.f, 0.f, 1.f));
  EXPECT_TRUE(cell->cclockIcon()->activeSelf());

  // Something that is not a level unbinds the cell; it then does nothing.
  cell->gameObject()->SendMessage("OnCellDataChanged", std::any(42));
  EXPECT_EQ(cell->level(), nullptr);
  Step(2);
}

TEST_F(LevelCellTest, TheIconShrinksWithTheDistanceFromTheCentre) {
  std::vector<HomeSceneLevelPageItem*> cells;
  for (size_t i = 0; i < 3; ++i) {
    cells.push_back(Cell());
    ASSERT_NE(cells.back(), nullptr);
    Bind(cells.back(), L(i));
  }
  struct Case {
    float factor;
    float scales[3];
  };
  // The scale is 1 minus half the distance in levels, but at least 0.5. At 0.25 cell 0 is 0.25
  // away and gets 0.875, cell 1 is 0.75 away and gets 0.625, and cell 2, 1.75 away, would get
  // 0.125 and is held at 0.5.
  const std::vector<Case> cases = {
      {1.f, {0.5f, 1.f, 0.5f}},
      {1.5f, {0.5f, 0.75f, 0.75f}},
      {0.f, {1.f, 0.5f, 0.5f}},
      {0.25f, {0.875f, 0.625f, 0.5f}},
      {2.f, {0.5f, 0.5f, 1.f}},
  };
  for (const Case& c : cases) {
    // One static factor serves all cells, which take it up in their next frame, hence the Step.
    HomeSceneLevelPageItem::levelIndexFactor = c.factor;
    Step();
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(Scale(cells[i]), c.scales[i], 1e-5f) << "cell " << i << " at " << c.factor;
  }
  // A fresh binding is sized at once, before its first frame.
  HomeSceneLevelPageItem::levelIndexFactor = 2.f;
  // Cell 0 stood at 0.5 for level 0; on level 2 its distance is 0, so it must reach 1 with no Step
  // in between.
  Bind(cells[0], L(2));
  EXPECT_NEAR(Scale(cells[0]), 1.f, 1e-5f);
}

TEST_F(LevelCellTest, ACellNeverBoundKeepsItsTemplateSize) {
  HomeSceneLevelPageItem* cell = Cell();
  ASSERT_NE(cell, nullptr);
  const float before = Scale(cell);
  HomeSceneLevelPageItem::levelIndexFactor = 0.3f;
  Step(3);
  EXPECT_NEAR(Scale(cell), before, 1e-6f);
  EXPECT_EQ(cell->level(), nullptr);
}

TEST_F(LevelCellTest, TheCarouselScalesItsCellsAsItMoves) {
  Open();
  const float C = page->cellWidth();
  // This puts levels 0 and 1 each half a level from the centre: 1 - 0.5 * 0.5 = 0.75.
  SetX(-C * 0.5f);
  Step(2);
  ScrollRectSwapper* list = page->ccmapList_ScrollRectSwapper();
  int checked = 0;
  for (const auto& buffer : list->cells()) {
    if (buffer.free || !buffer.gameObject) continue;
    auto* cell = buffer.gameObject->GetComponent<HomeSceneLevelPageItem>();
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->level(), nullptr);
    if (cell->level()->index > 1) continue;
    EXPECT_NEAR(Scale(cell), 0.75f, 1e-4f) << "level " << cell->level()->index;
    // The list centres the cell of entry i at H + C (i + 1/2).
    const float H = list->HeadExpand;
    const float centre = buffer.gameObject->rectTransform()->anchoredPosition().x +
                         page->scrollContent()->rect().width / 2.f;
    EXPECT_NEAR(centre, H + C * (static_cast<float>(cell->level()->index) + 0.5f), 1e-2f);
    ++checked;
  }
  // Without this count the loop would also pass if no cell were bound.
  EXPECT_EQ(checked, 2);
}

}  // namespace
