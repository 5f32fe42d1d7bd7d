#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Json.h"
#include "engine/core/Object.h"
#include "base/IconImage.h"
#include "promotion/MoreGameSettings.h"

// The cross-promotion client: one instance kept across scene changes. The
// application object adds it to its own object at start-up; before that a
// read of Instance makes it on an object of its own.
//
// This is the client's start: it keeps its set-up, but fetches and shows no
// promotion yet, so a splash request closes at once.
class MoreGameManager : public engine::Component {
  SK_COMPONENT(MoreGameManager, engine::Component)

 public:
  using StoreCallback = MoreGameSettings::StoreCallback;
  using InstallCallback = MoreGameSettings::InstallCallback;
  using FullScreenCallback = MoreGameSettings::FullScreenCallback;

  static constexpr const char* kObjectName = "__moregamemanager__";

  // The one live client; made on an object named "__moregamemanager__" when
  // none exists. Never null while an engine runs.
  static MoreGameManager* Instance();

  // Takes effect once; later calls are ignored. The short form passes the
  // configured API key.
  void Setup(const std::string& deviceInfoJson, std::shared_ptr<const IconImage> appIcon, StoreCallback storePage,
             InstallCallback installApk, FullScreenCallback fullScreen);
  void Setup(const std::string& apiKey, const std::string& deviceInfoJson, std::shared_ptr<const IconImage> appIcon,
             StoreCallback storePage, InstallCallback installApk, FullScreenCallback fullScreen);
  bool isSetup() const { return mSettings.mHasSetup; }

  // Shows a ready splash promotion, else runs closeCallback at once (nothing
  // runs when it is empty). The close action runs exactly once either way.
  void ShowSplash(std::function<void()> closeCallback);

  const engine::Json& deviceInfo() const { return mSettings.deviceInfo; }
  // What Setup recorded: headers, device information, icon, host callbacks.
  const MoreGameSettings& settings() const { return mSettings; }
  static std::string moreGamePath() { return MoreGameSettings::moreGamePath(); }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  static inline engine::Ref<MoreGameManager> sInstance;

  MoreGameSettings mSettings;
};
