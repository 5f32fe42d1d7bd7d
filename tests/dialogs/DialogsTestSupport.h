/*
 * Base fixture that gives dialog tests a canvas with a popup layer to open panels under. SetUp
 * builds them once the engine is up; TearDown resets the static popup callback and the time scale
 * before the engine goes down.
 */
#pragma once
#include "dialogs/PopupPanel.h"
#include "engine/core/GameObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "tests/support/EngineTest.h"

// A root canvas "Canvas" with its "popupLayer", as every scene has.
class DialogsTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    canvas = engine::GameObject::Create("Canvas", nullptr, true);
    canvas->AddComponent<engine::Canvas>();
    layer = engine::GameObject::Create("popupLayer", canvas->transform(), true)->transform();
    PopupPanel::onPopupChanged = nullptr;
  }
  void TearDown() override {
    PopupPanel::onPopupChanged = nullptr;
    engine::Time::SetTimeScale(1.f);
    EngineTest::TearDown();
  }
  engine::GameObject* canvas = nullptr;
  engine::Transform* layer = nullptr;
};
