#pragma once
// Pressing a panel's buttons without a finger: the button's click runs as a
// finished tap on it would run it. Tests that must go through the pointer
// (press feedback, drags) tap the screen instead.
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "frame/CustomButton.h"
#include "frame/VoskUtils.h"

namespace frame_test {

// The object `name` below `root` (inactive ones too; the root itself never
// matches); a test failure names it when there is none.
inline engine::GameObject* NamedNode(engine::GameObject* root, const char* name) {
  engine::GameObject* go = root ? VoskUtils::FindGameObjectByNameInAllChildren(root, name) : nullptr;
  EXPECT_NE(go, nullptr) << "no object '" << name << "'";
  return go;
}

// Clicks the button on `go`; a disabled button takes no click.
inline void Press(engine::GameObject* go) {
  CustomButton* b = go ? go->GetComponent<CustomButton>() : nullptr;
  ASSERT_NE(b, nullptr) << "no button on '" << (go ? go->name() : std::string("<none>")) << "'";
  if (b->enabled()) b->onClick.Raise();
}

// Clicks the button named `name` below `root`.
inline void Press(engine::GameObject* root, const char* name) {
  if (engine::GameObject* go = NamedNode(root, name)) Press(go);
}

}  // namespace frame_test
