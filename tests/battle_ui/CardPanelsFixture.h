#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/LevelData.h"
#include "data/Tables.h"
#include "dialogs/PopupPanel.h"
#include "engine/backend/ImageCodec.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/CustomButton.h"
#include "frame/LoadingScene.h"
#include "frame/VoskUtils.h"
#include "tests/battle_ui/BattlePanelsFixture.h"
#include "tests/frame/PressButton.h"
#include "tests/support/Screenshot.h"

using frame_test::Press;

// A run on the first level with the root canvas and its popup layer, as the
// battle scene has them.
class CardPanelsTest : public BattlePanelsTest<> {
 protected:
  void SetUp() override {
    BattlePanelsTest::SetUp();
    run = levels().selected()->levelData.get();
    run->Start();
  }
  void TearDown() override {
    while (!PopupPanel::popups().empty()) engine::DestroyImmediate(PopupPanel::popups().back()->gameObject());
    run->Clear();
    LoadingScene::Loading = false;
    engine::Time::SetTimeScale(1.f);
    BattlePanelsTest::TearDown();
  }
  // The run at in-run level `level` (1-based), its new cards in the pool.
  void ReachLevel(int level) {
    while (run->playerExpLevel < level) run->UpgradeGameLevel();
  }
  static const CardTemplate* Card(const char* key) {
    const CardTemplate* c = CardTemplate::Tem(key);
    EXPECT_NE(c, nullptr) << key;
    return c;
  }
  template <class T>
  static T* Find(engine::GameObject* root, const char* name) {
    return VoskUtils::FindComponent<T>(root, name);
  }
  static engine::GameObject* NodeOf(engine::GameObject* root, const char* name) {
    return VoskUtils::FindGameObjectByNameInAllChildren(root, name);
  }
  static bool Shown(engine::GameObject* root, const char* name) {
    engine::GameObject* go = NodeOf(root, name);
    return go && go->activeSelf();
  }
  static std::string Label(engine::GameObject* root, const char* name) {
    auto* t = Find<engine::Text>(root, name);
    return t ? t->text() : "<none>";
  }
  std::vector<std::string> CardEvents() const {
    std::vector<std::string> out;
    for (const auto* s : platform->Named("zq_get_card"))
      out.push_back(s->Param("id") + " " + s->Param("method") + " " + s->Param("card_getall_times"));
    return out;
  }
  // Draws the screen headless into "<name>.png" and returns the pixels.
  static engine::PixelBuffer Screenshot(const std::string& name) {
    return testing_support::SaveScreenshot(name);
  }
  // Pixels of a region whose colour differs clearly from the dim backdrop.
  static int Lit(const engine::PixelBuffer& px, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint8_t* p = px.At(x, y);
        n += p[0] + p[1] + p[2] > 300 ? 1 : 0;
      }
    return n;
  }

  // The node's rectangle in world space.
  static engine::Rect WorldRect(engine::GameObject* go) {
    engine::Vector3 c[4];
    go->rectTransform()->GetWorldCorners(c);
    return engine::Rect(c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y);
  }
  static bool Overlap(const engine::Rect& a, const engine::Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  }

  LevelData* run = nullptr;
};
