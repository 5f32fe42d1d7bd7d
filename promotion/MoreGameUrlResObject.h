#pragma once
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Transform.h"

namespace engine {
class HttpRequest;
}

// Downloads one app package to a file and reports when the download starts
// and when the file is complete. The file is only ever written here: the
// game never runs or opens it; onCompleted is the one way it reaches the
// host's installer (through the client).
//
// A failed download is retried without end after 2, 4, 8 ... seconds of game
// time, each time from the start of the file.
class MoreGameUrlResObject : public engine::Component {
  SK_COMPONENT(MoreGameUrlResObject, engine::Component)

 public:
  enum class State { waitting = 0, downloading = 1, completed = 2 };
  static constexpr const char* kObjectName = "__moregame__urlres__object__";

  static void RegisterMethods(engine::MethodBuilder<MoreGameUrlResObject>& b);

  // A new object under `parent` (destroyed with it) that will download
  // `url` to `saveDiskPath`; in state waitting.
  static MoreGameUrlResObject* Create(const std::string& url, const std::string& saveDiskPath, engine::Transform* parent);

  // Starts the download; only the first call while waitting does anything.
  // An address that is not https is never downloaded (nothing is raised);
  // a file already at diskPath completes at once.
  void Launch();
  // The target of the delayed retry.
  void DelayDownload();

  engine::Event<MoreGameUrlResObject*> onStart;
  engine::Event<MoreGameUrlResObject*> onCompleted;
  std::string url;
  std::string diskPath;
  State state = State::waitting;
  float progress = 0.f;
  float mNextFetchDelay = 2.f;

  // Whether a request is under way (for tests and the download buttons).
  bool hasPendingRequest() const { return mRequest != nullptr; }

  void Update() override;

 protected:
  void OnDestroy() override;

 private:
  engine::Routine StartDownload();

  std::shared_ptr<engine::HttpRequest> mRequest;
};
