/*
 * Drives a loading screen: it starts the preload of a fixed list of folders, shows each progress
 * report on a bar and label, and once everything is loaded moves on to the home scene after a
 * short delay.
 */
#include "frame/AddressableLauncher.h"

#include <algorithm>
#include <cmath>

#include "base/TextFormat.h"
#include "engine/core/GameObject.h"
#include "frame/LoadingScene.h"
#include "frame/ResourcesManager.h"

using namespace engine;

void AddressableLauncher::OnResourceManagerInitializeCompleted() {
  // The callback can outlive this component, so it holds a Ref and drops reports that arrive after
  // destruction.
  Ref<AddressableLauncher> self(this);
  ResourcesManager::instance()->PreloadPath(
      std::vector<std::string>{"Audio", "UI", "Entities/Character/PlayerPreview", "Effect/flash", "Effect/gold"},
      [self](const std::string& key, int loaded, int total) {
        if (AddressableLauncher* l = self.get()) l->OnResourcePreload(key, loaded, total);
      });
}

void AddressableLauncher::OnResourcePreload(const std::string&, int loadedCount, int totalCount) {
  // Nothing to load (0 of 0) is all of it loaded.
  float v = totalCount > 0 ? static_cast<float>(loadedCount) / static_cast<float>(totalCount) : 1.f;
  SetProgress("资源加载", v);
  // Invoked by name, so the string must match the one added in RegisterMethods.
  if (loadedCount == totalCount) Invoke("OnResourcePreloadCompleted", 0.1f);
}

void AddressableLauncher::SetProgress(const std::string& text, float v) {
  // NaN would pass through the clamp and make the cast to int below undefined.
  if (!std::isfinite(v)) v = 0.f;
  v = std::clamp(v, 0.f, 1.f);
  // At v = 0.5 the bar is 296 wide and the label reads 50%; below about 0.076 the width stays at
  // 45.
  if (GameObject* bar = ccprogress())
    if (RectTransform* rt = bar->rectTransform()) rt->SetSizeDelta({std::max(45.f, v * 592.f), 40.f});
  if (Text* label = ccdescription_Text()) {
    const TextArg args[] = {text, static_cast<int>(v * 100.f)};
    label->SetText(TextFormat::Composite("{0} ({1}%)", args));
  }
}

void AddressableLauncher::OnResourcePreloadCompleted() {
  ResourcesManager::instance()->PreloadAll(nullptr);
  LoadingScene::GotoScene("HomeScene", "LoadingScene");
}
