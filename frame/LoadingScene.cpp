/*
 * Runs a scene change behind a covering screen. GotoScene checks both scenes, adds the loading
 * scene and sets the static Loading and NextScene, which the screen's instance reads later. From
 * Awake on, the screen moves itself forward: Enter's callback raises mStartLoadNextScene, Update
 * turns that flag into the LoadNextScene coroutine, and Exit's callback destroys the object.
 * OnDestroy then clears Loading, which opens the way for the next request.
 */
#include "frame/LoadingScene.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneManager.h"
#include "engine/tween/Tween.h"
#include "frame/ResourcesManager.h"

using namespace engine;

bool LoadingScene::CanGotoScene(const std::string& nextSceneName, const std::string& loadingSceneName) {
  // A request during a change is refused silently; just the missing scenes below are logged.
  if (Loading) return false;
  if (!SceneManager::SceneExists(nextSceneName)) {
    Log::Error("GotoScene: no scene named '", nextSceneName, "'; the change is refused");
    return false;
  }
  if (!SceneManager::SceneExists(loadingSceneName)) {
    Log::Error("GotoScene: the loading scene '", loadingSceneName, "' cannot be loaded; the change is refused");
    return false;
  }
  return true;
}

bool LoadingScene::GotoScene(const std::string& nextSceneName, const std::string& loadingSceneName) {
  if (!CanGotoScene(nextSceneName, loadingSceneName)) return false;
  // Loading is set after this call, so a failed load leaves the way open for another request.
  if (!SceneManager::LoadScene(loadingSceneName, LoadSceneMode::Additive)) return false;
  Loading = true;
  NextScene = nextSceneName;
  return true;
}

void LoadingScene::ResetForTests() {
  Loading = false;
  NextScene.clear();
}

// An override must run the callback in the end: without it Update never starts the load and
// Loading stays true. The same holds for Exit, whose callback removes the screen.
void LoadingScene::Enter(std::function<void()> callback) {
  if (callback) callback();
}

void LoadingScene::Exit(std::function<void()> callback) {
  if (callback) callback();
}

void LoadingScene::Awake() {
  DontDestroyOnLoad(gameObject());
  // The callback may run after a fade, so it goes through a Ref and does nothing when the screen
  // is gone by then.
  Ref<LoadingScene> self(this);
  Enter([self] {
    LoadingScene* s = self.get();
    if (!s) return;
    s->StartWaiting();
    s->mStartLoadNextScene = true;
  });
}

void LoadingScene::Update() {
  if (!mStartLoadNextScene) return;
  // Only a change to "GameScene" waits for preloading to end. The flag drops before the coroutine
  // starts, so later frames do not start a second load.
  if (NextScene != "GameScene" || !ResourcesManager::instance()->isPreloading) {
    mStartLoadNextScene = false;
    StartCoroutine(LoadNextScene());
  }
}

Routine LoadingScene::LoadNextScene() {
  SceneManager::LoadScene(NextScene, LoadSceneMode::Single);
  co_await RealSeconds{0.f};
  Ref<LoadingScene> self(this);
  Exit([self] {
    LoadingScene* s = self.get();
    if (!s) return;
    // s must not be used after this line; the log message reads only the static NextScene.
    DestroyImmediate(s->gameObject());
    Log::Info("scene change to '", NextScene, "' done");
  });
}

void LoadingScene::OnDestroy() {
  // The screen owns the change while it exists: however it goes, the next
  // request must not be dropped.
  Loading = false;
}

void LoadingSceneFade::Enter(std::function<void()> callback) {
  Image* cover = image.get();
  // Without a cover the callback still runs, at once, so the change goes on unfaded instead of
  // stalling.
  if (!cover) {
    Log::Warning("LoadingSceneFade: no cover image");
    if (callback) callback();
    return;
  }
  Tween::DOFade(cover, 1.f, 0.3f).SetEase(Ease::InOutSine).SetUpdate(true).OnComplete(std::move(callback));
}

void LoadingSceneFade::Exit(std::function<void()> callback) {
  Image* cover = image.get();
  if (!cover) {
    if (callback) callback();
    return;
  }
  Tween::DOFade(cover, 0.f, 0.3f).SetEase(Ease::InOutSine).SetUpdate(true).OnComplete(std::move(callback));
}

void LoadingSceneFade::StartWaiting() {
  Image* spinner = waitting.get();
  if (!spinner) return;
  Tween::DOFade(spinner, 1.f, 0.3f).SetDelay(1.f).SetUpdate(true);
  Transform* t = spinner->transform();
  t->SetLocalScale({0.6f, 0.6f, 0.6f});
  // One turn of 360 degrees takes 0.6 s; linear easing keeps the speed even where one turn joins
  // the next.
  Tween::DOLocalRotate(t, {0.f, 0.f, -360.f}, 0.6f, RotateMode::FastBeyond360)
      .SetEase(Ease::Linear)
      .SetLoops(-1, LoopType::Incremental)
      .SetUpdate(true);
}
