#pragma once
#include <string>

#include "engine/core/Object.h"

// The platform a build stands on: the desktop implementation unless the
// build is configured with SKARNOTH_PLATFORM=android.
#if defined(SKARNOTH_PLATFORM_ANDROID) && SKARNOTH_PLATFORM_ANDROID
#include "frame/VoskApplicationImp.h"
using GameApplicationBase = VoskApplicationImp;
#else
#include "frame/VoskApplicationStandaloneImp.h"
using GameApplicationBase = VoskApplicationStandaloneImp;
#endif

// The game's one application object. The first Instance makes it and runs
// the whole start-up inside that call; it is never destroyed and survives
// every scene change, so every later Instance returns the same object.
class GameApplication : public GameApplicationBase {
  SK_COMPONENT(GameApplication, GameApplicationBase)

 public:
  // The fixed project number joined with the channel tag names the remote
  // configuration when the application identifier is empty.
  static constexpr const char* kProjectNumber = "063";

  static GameApplication* Instance();
  static GameApplication* Instanced() { return Instance(); }

  std::string projectCode() override;

  // Every focus change clears the pending reminders; a focus loss schedules
  // new ones from the message table. The window layer calls it.
  void OnApplicationFocus(bool focus) override;

 protected:
  void Awake() override;

 private:
  static inline engine::Ref<GameApplication> sInstance;
};
