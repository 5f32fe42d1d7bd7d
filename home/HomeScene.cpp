/*
 * Builds the scene's parts when it wakes, each under a layer looked up by name; a layer that
 * cannot be found costs only the part that needs it.
 */
#include "home/HomeScene.h"

#include "dialogs/SettingPopupPanel.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/scene/SceneManager.h"
#include "home/HomeScenePage.h"
#include "home/TokenBox.h"

using namespace engine;

// Searches once, then answers from `cache` while the transform is alive. A failed search stores
// nothing, so the next call searches and warns again.
Transform* HomeScene::Node(Ref<Transform>& cache, const char* name) {
  if (Transform* t = cache.get()) return t;
  GameObject* go = FindSceneNode(name);
  if (!go) go = VoskUtils::FindGameObjectByNameInAllChildren(VoskUtils::RootCanvasObject(), name);
  if (!go) {
    Log::Warning("home scene: no node '", name, "'");
    return nullptr;
  }
  cache = go->transform();
  return cache.get();
}

CustomButton* HomeScene::ccsettingBtn_CustomButton() {
  Transform* t = Node(mSettingBtn, "settingBtn");
  return t ? t->gameObject()->GetComponent<CustomButton>() : nullptr;
}

void HomeScene::Awake() {
  SceneBase::Awake();
  if (Transform* bottom = ccbottomLayerTransform()) HomeScenePage::Create(bottom);
  if (Transform* top = cctopLayerTransform()) TokenBox::Create(top);
  if (CustomButton* setting = ccsettingBtn_CustomButton()) setting->onClick.Add(this, [this] { OnClickSetting(); });
}

void HomeScene::OnClickSetting() {
  if (Transform* layer = ccpopupLayerTransform()) SettingPopupPanel::Create(layer);
}
