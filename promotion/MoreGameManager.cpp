#include "promotion/MoreGameManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

MoreGameManager* MoreGameManager::Instance() {
  if (MoreGameManager* m = sInstance.get()) return m;
  engine::GameObject* go = engine::GameObject::Create(kObjectName);
  MoreGameManager* made = go->AddComponent<MoreGameManager>();
  return sInstance.get() ? sInstance.get() : made;
}

void MoreGameManager::Awake() {
  // The newest client is the one: the application object adds its own at
  // start-up, replacing one made earlier on an object of its own.
  MoreGameManager* previous = sInstance.get();
  sInstance = this;
  engine::DontDestroyOnLoad(gameObject());
  if (previous && previous != this && previous->gameObject()->name() == kObjectName) {
    engine::Log::Info("cross-promotion client moved to '", gameObject()->name(), "'");
    engine::Destroy(previous->gameObject());
  }
}

void MoreGameManager::OnDestroy() {
  if (sInstance.get() == this) sInstance.Reset();
}

void MoreGameManager::Setup(const std::string& deviceInfoJson, std::shared_ptr<const IconImage> appIcon,
                            StoreCallback storePage, InstallCallback installApk, FullScreenCallback fullScreen) {
  if (mSettings.mHasSetup) return;
  Setup(MoreGameSettings::ConfiguredApiKey(), deviceInfoJson, std::move(appIcon), std::move(storePage),
        std::move(installApk), std::move(fullScreen));
}

void MoreGameManager::Setup(const std::string& apiKey, const std::string& deviceInfoJson,
                            std::shared_ptr<const IconImage> appIcon, StoreCallback storePage,
                            InstallCallback installApk, FullScreenCallback fullScreen) {
  mSettings.Record(apiKey, deviceInfoJson, std::move(appIcon), std::move(storePage), std::move(installApk),
                   std::move(fullScreen));
}

void MoreGameManager::ShowSplash(std::function<void()> closeCallback) {
  // No promotion is ever ready yet.
  if (closeCallback) closeCallback();
}
