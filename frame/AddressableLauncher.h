#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/VoskUtils.h"

// A start screen with a progress bar: preloads the game's resource folders
// through the resource manager, then changes to the home scene. Nothing in
// the game starts it; it can stand in as the first screen by calling
// OnResourceManagerInitializeCompleted.
class AddressableLauncher : public engine::Component {
  SK_COMPONENT(AddressableLauncher, engine::Component)

 public:
  using Text = engine::Text;
  CC_NODE(progress)
  CC_NODE(description)
  CC_COMPONENT(description, Text)

  void OnResourceManagerInitializeCompleted();
  void OnResourcePreload(const std::string& key, int loadedCount, int totalCount);
  // The bar is max(45, v x 592) wide; the label reads "text (N%)".
  void SetProgress(const std::string& text, float v);
  void OnResourcePreloadCompleted();

  static void RegisterMethods(engine::MethodBuilder<AddressableLauncher>& b) {
    b.Add("OnResourcePreloadCompleted", &AddressableLauncher::OnResourcePreloadCompleted);
  }
};


