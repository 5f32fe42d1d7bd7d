/*
 * Holds what the game's scenes share: starting the music and tracking on Awake, handling the
 * Escape key, and looking up nodes by name. The page() value picks the behaviour, and the banner
 * shown in Awake for the game scene is hidden again in OnDestroy.
 */
#include "frame/SceneBase.h"

#include "data/GameManager.h"
#include "engine/backend/Input.h"
#include "engine/scene/SceneManager.h"
#include "frame/GameApplication.h"
#include "frame/LoadingScene.h"
#include "frame/SampleSound2D.h"
#include "frame/VoskUtils.h"

using namespace engine;

const char* SceneBase::PageName(Page p) {
  switch (p) {
    case Page::homeScene: return "homeScene";
    case Page::gameScene: return "gameScene";
  }
  return "";
}

void SceneBase::Awake() {
  switch (page()) {
    case Page::homeScene: SampleSound2D::PlayBackground("1001", 1.f, 1.f); break;
    case Page::gameScene:
      SampleSound2D::PlayBackground("1002", 1.f, 1.f);
      GameManager::ShowBanner();
      break;
  }
  GameManager::TrackEnterStage(PageName(page()));
}

void SceneBase::Update() {
  // While a change is under way the key is ignored, so it cannot act on a scene that is being
  // replaced.
  if (LoadingScene::Loading) return;
  if (!Input::GetKeyUp(KeyCode::Escape)) return;
  if (page() == Page::gameScene) GameApplication::Instance()->QuitApp();
  else LoadingScene::GotoScene("GameScene", "LoadingScene");
}

void SceneBase::OnDestroy() {
  if (page() == Page::gameScene) GameManager::HideBanner();
}

engine::GameObject* SceneBase::FindSceneNode(const char* name) {
  // The object's own children come first, so they win over nodes of the same name under other
  // roots. Null means that no root had a match.
  engine::GameObject* go = VoskUtils::FindGameObjectByNameInAllChildren(gameObject(), name);
  const engine::Scene scene{gameObject()->sceneHandle(), ""};
  for (engine::GameObject* top : scene.GetRootGameObjects()) {
    if (go) break;
    // This object's children were already searched above.
    if (top == gameObject()) continue;
    go = top->name() == name ? top : VoskUtils::FindGameObjectByNameInAllChildren(top, name);
  }
  return go;
}
