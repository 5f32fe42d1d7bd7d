#pragma once
#include <memory>

#include "dialogs/PopupPanel.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Canvas.h"
#include "tests/data/HeldAdverts.h"
#include "tests/data/ProgressionFixture.h"

// The battle's panels over fresh game services: the root canvas and its
// popup layer, as the battle scene has them, and a platform whose adverts
// wait for the test to answer them. No advert is to be had until a test
// offers one.
template <class Platform = HeldAdverts<RecordingPlatform>>
class BattlePanelsTest : public ProgressionTest {
 protected:
  void SetUp() override {
    ProgressionTest::SetUp();
    adverts = std::make_shared<Platform>();
    adverts->offerRewarded = false;
    platform = adverts;
    BeforeInit();
    Init();
    canvas = engine::GameObject::Create("Canvas", nullptr, true);
    canvas->AddComponent<engine::Canvas>();
    layer = engine::GameObject::Create("popupLayer", canvas->transform(), true)->transform();
  }
  // Stored settings the game services must find when they start.
  virtual void BeforeInit() {}

  // The panel on top, or null.
  static engine::GameObject* Top() {
    return PopupPanel::popups().empty() ? nullptr : PopupPanel::popups().back()->gameObject();
  }

  std::shared_ptr<Platform> adverts;
  engine::GameObject* canvas = nullptr;
  engine::Transform* layer = nullptr;
};
