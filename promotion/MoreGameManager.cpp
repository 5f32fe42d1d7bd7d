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
  if (mSetup) return;
  mSetup = true;
  mAppIcon = std::move(appIcon);
  mStorePage = std::move(storePage);
  mInstallApk = std::move(installApk);
  mFullScreen = std::move(fullScreen);
  std::string error;
  auto parsed = engine::ParseJson(deviceInfoJson, &error);
  if (parsed && parsed->is_object()) {
    mDeviceInfo = std::move(*parsed);
  } else {
    engine::Log::Warning("cross-promotion: the device information is not a JSON object; using none");
    mDeviceInfo = engine::Json::object();
  }
}

void MoreGameManager::ShowSplash(std::function<void()> closeCallback) {
  // No promotion is ever ready yet.
  if (closeCallback) closeCallback();
}
