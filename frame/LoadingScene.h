#pragma once
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Image.h"

// The one way to change scenes. GotoScene loads the small scene named by
// loadingSceneName on top of the current one; its root covers the display,
// has the next scene loaded in place of everything else while it stays
// (its object is kept across the load), uncovers and removes itself. One
// change runs at a time: a request while one is under way is dropped.
class LoadingScene : public engine::Component {
  SK_COMPONENT(LoadingScene, engine::Component)

 public:
  // A change is under way: from the accepted request until the screen has
  // removed itself.
  static inline bool Loading = false;
  // The scene being changed to (it keeps the last name afterwards).
  static inline std::string NextScene;

  // Asks for a change; true when it was accepted. Dropped while a change is
  // under way; refused with a log line, leaving nothing set, when either
  // scene does not exist. Whoever pays for a change pays only once it is
  // accepted.
  static bool GotoScene(const std::string& nextSceneName, const std::string& loadingSceneName);
  // Whether GotoScene would accept this change now, with the same log line
  // for a missing scene; lets a caller pay before it asks for the change.
  static bool CanGotoScene(const std::string& nextSceneName, const std::string& loadingSceneName);

  // Shows the cover, then calls back.
  virtual void Enter(std::function<void()> callback);
  // Hides the cover, then calls back.
  virtual void Exit(std::function<void()> callback);
  virtual void StartWaiting() = 0;

  // Forgets a change left over by a torn-down engine (tests).
  static void ResetForTests();

  void Update() override;

 protected:
  void Awake() override;
  void OnDestroy() override;

  bool mStartLoadNextScene = false;

 private:
  engine::Routine LoadNextScene();
};

// The screen in use: a full-screen cover image that fades in and out, and a
// spinner that shows when the load takes longer than a second.
class LoadingSceneFade : public LoadingScene {
  SK_COMPONENT(LoadingSceneFade, LoadingScene)

 public:
  engine::Ref<engine::Image> image;     // the cover, fully transparent at first
  engine::Ref<engine::Image> waitting;  // the spinner, fully transparent at first

  void Enter(std::function<void()> callback) override;
  void Exit(std::function<void()> callback) override;
  void StartWaiting() override;
};
