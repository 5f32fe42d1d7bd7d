#pragma once
#include <memory>
#include <string>

#include "data/GameManager.h"
#include "dialogs/PopupPanel.h"
#include "dialogs/Tips.h"
#include "engine/core/GameObject.h"
#include "engine/platform/Platform.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "frame/LoadingScene.h"
#include "frame/SampleSound2D.h"
#include "frame/Sound2D.h"
#include "frame/UGUIAtlas.h"
#include "tests/frame/ServicesFake.h"
#include "tests/support/EngineTest.h"
#include "tests/support/Screenshot.h"

namespace home_test {

// Fresh game services on the shipped tables, a 720 x 1280 screen and a root
// canvas "Canvas" with its "popupLayer".
class HomeTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::Platform::SetScreenSize(720, 1280);
    LoadingScene::ResetForTests();
    Sound2D::ResetForTests();
    SampleSound2D::ResetForTests();
    PopupPanel::onPopupChanged = nullptr;
    services = frame_test::ServicesFake::Start();
    canvas = engine::GameObject::Create("Canvas", nullptr, true);
    canvas->AddComponent<engine::Canvas>();
    popupLayer = engine::GameObject::Create("popupLayer", canvas->transform(), true)->transform();
  }
  void TearDown() override {
    frame_test::ServicesFake::Stop();
    LoadingScene::ResetForTests();
    Sound2D::ResetForTests();
    SampleSound2D::ResetForTests();
    PopupPanel::onPopupChanged = nullptr;
    EngineTest::TearDown();
  }

  // The text of the toast on screen, or "" without one.
  static std::string ToastText() {
    Tips* tips = Tips::current();
    engine::Text* t = tips ? tips->GetComponentInChildren<engine::Text>(true) : nullptr;
    return t ? t->text() : std::string();
  }

  // Colours of the home scene's parts, for pixel checks of a drawn frame.
  static bool Blue(const uint8_t* p) { return p[2] > 150 && p[2] > p[0] + 60; }
  static bool Green(const uint8_t* p) { return p[1] > 150 && p[1] > p[0] + 50 && p[1] > p[2] + 50; }
  static bool Orange(const uint8_t* p) { return p[0] > 200 && p[1] > 100 && p[1] < 200 && p[2] < 100; }
  static bool Gold(const uint8_t* p) { return p[0] > 200 && p[1] > 160 && p[2] < 120; }
  static bool Red(const uint8_t* p) { return p[0] > 180 && p[1] < 110 && p[2] < 110; }
  static bool Black(const uint8_t* p) { return p[0] + p[1] + p[2] < 60; }
  // Pixels of the top-down rectangle [x0, x1) x [y0, y1) that pass `test`.
  template <class F>
  static int Count(const engine::PixelBuffer& px, int x0, int y0, int x1, int y1, F test) {
    return testing_support::CountPixels(px, x0, y0, x1, y1, test);
  }
  // One part of a drawn frame: how many pixels of its colour its rectangle
  // holds, at least and at most.
  struct ScreenPart {
    const char* part;
    int x0, y0, x1, y1;
    bool (*colour)(const uint8_t*);
    int least;
    int most = 1 << 30;
  };
  template <size_t N>
  static void ExpectParts(const engine::PixelBuffer& px, const ScreenPart (&parts)[N]) {
    for (const ScreenPart& p : parts) {
      const int n = Count(px, p.x0, p.y0, p.x1, p.y1, p.colour);
      EXPECT_GE(n, p.least) << p.part;
      EXPECT_LE(n, p.most) << p.part;
    }
  }

  std::shared_ptr<frame_test::ServicesFake> services;
  engine::GameObject* canvas = nullptr;
  engine::Transform* popupLayer = nullptr;
};

}  // namespace home_test
