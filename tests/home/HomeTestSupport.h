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

  std::shared_ptr<frame_test::ServicesFake> services;
  engine::GameObject* canvas = nullptr;
  engine::Transform* popupLayer = nullptr;
};

}  // namespace home_test
