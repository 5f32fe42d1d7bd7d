#pragma once
#include <string>

#include "engine/backend/Backend.h"
#include "engine/backend/Input.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "tests/support/EngineTest.h"

namespace ui_test {

// An engine with a 720x1280 screen-space canvas (scale 1: canvas units are
// screen pixels) and helpers to build rectangles and drive the finger.
class UiTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::Backend::Reset();
    engine::Platform::SetScreenSize(720, 1280);
    canvasObject = engine::GameObject::Create("Canvas", nullptr, true);
    canvas = canvasObject->AddComponent<engine::Canvas>();
  }
  void TearDown() override {
    EngineTest::TearDown();
    engine::Backend::Reset();
  }

  // A rectangle centred at `center` (screen pixels) of `size`, under `parent`
  // (the canvas when null), with its pivot in the middle.
  engine::GameObject* Rect(const std::string& name, engine::Vector2 center, engine::Vector2 size,
                           engine::GameObject* parent = nullptr) {
    engine::GameObject* p = parent ? parent : canvasObject;
    engine::GameObject* go = engine::GameObject::Create(name, p->transform(), true);
    engine::RectTransform* rt = go->rectTransform();
    rt->SetSizeDelta(size);
    rt->SetPosition({center.x, center.y, 0.f});
    return go;
  }
  engine::Image* Box(const std::string& name, engine::Vector2 center, engine::Vector2 size,
                     engine::GameObject* parent = nullptr) {
    return Rect(name, center, size, parent)->AddComponent<engine::Image>();
  }

  void Down(engine::Vector2 p) { engine::Input::InjectPointerDown(p); Step(); }
  void Move(engine::Vector2 p) { engine::Input::InjectPointerMove(p); Step(); }
  void Up(engine::Vector2 p) { engine::Input::InjectPointerUp(p); Step(); }
  void Tap(engine::Vector2 p) { Down(p); Up(p); }
  // Press at `from`, move to `to` in `steps` frames, release there.
  void Drag(engine::Vector2 from, engine::Vector2 to, int steps = 5) {
    Down(from);
    for (int i = 1; i <= steps; ++i) Move(from + (to - from) * (static_cast<float>(i) / steps));
    Up(to);
  }

  engine::GameObject* canvasObject = nullptr;
  engine::Canvas* canvas = nullptr;
};

}  // namespace ui_test
