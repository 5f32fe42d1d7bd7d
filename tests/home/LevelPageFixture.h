/*
 * Puts the shipped tab bar on the test canvas and gives tests short ways to move and read its
 * level page. SetUp resets the shared state and finds the managers; Open then makes the bar and
 * sets bar and page, which are null until that call. The movement helpers dereference page, so
 * they need Open first.
 */
#pragma once
#include <string>

#include "data/LevelManager.h"
#include "data/PlayerManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/PointerEventData.h"
#include "home/HomeSceneLevelPage.h"
#include "home/HomeSceneLevelPageItem.h"
#include "home/HomeScenePage.h"
#include "tests/home/HomeTestSupport.h"

namespace home_test {

// The shipped tab bar under the test canvas, with the level page that its
// first selection made.
class LevelPageTest : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    // The factor is static and would otherwise carry over from the test before.
    HomeSceneLevelPageItem::levelIndexFactor = 1.f;
    levels = LevelManager::instance();
    players = PlayerManager::instance();
    ASSERT_NE(levels, nullptr);
    ASSERT_NE(players, nullptr);
    ASSERT_GE(levels->levels.size(), 3u);
  }

  // A fresh bar (the page is made and entered at its start).
  void Open() {
    HomeScenePage::Create(canvas->transform());
    Step();
    bar = canvas->GetComponentInChildren<HomeScenePage>(true);
    ASSERT_NE(bar, nullptr);
    page = dynamic_cast<HomeSceneLevelPage*>(bar->GetPage(HomeCapacity::battle));
    // A failed ASSERT returns from Open alone; the calling test still goes on, with page null.
    ASSERT_NE(page, nullptr);
    Step();
  }

  float X() const { return page->scrollContent()->anchoredPosition().x; }
  void SetX(float x) { page->scrollContent()->SetAnchoredPosition({x, 0.f}); }
  static engine::PointerEventData Moved(float dx) {
    engine::PointerEventData e;
    e.delta = {dx, 0.f};
    return e;
  }
  void Drag(float dx) {
    auto e = Moved(dx);
    page->OnDragBG(e);
  }
  void Release(float dx) {
    auto e = Moved(dx);
    page->OnTouchBGEnd(e);
  }
  void Press() {
    auto e = Moved(0.f);
    page->OnTouchBGBegin(e);
  }
  bool Shown(engine::GameObject* go) const { return go && go->activeInHierarchy(); }
  Level* L(size_t i) const { return levels->levels.at(i).get(); }

  LevelManager* levels = nullptr;
  PlayerManager* players = nullptr;
  HomeScenePage* bar = nullptr;
  HomeSceneLevelPage* page = nullptr;
};

}  // namespace home_test
