#include "promotion/MoreGameUrlResObject.h"

#include <filesystem>
#include <system_error>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/net/HttpAddress.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequest.h"

void MoreGameUrlResObject::RegisterMethods(engine::MethodBuilder<MoreGameUrlResObject>& b) {
  b.Add("DelayDownload", &MoreGameUrlResObject::DelayDownload);
}

MoreGameUrlResObject* MoreGameUrlResObject::Create(const std::string& url, const std::string& saveDiskPath,
                                                   engine::Transform* parent) {
  engine::GameObject* go = engine::GameObject::Create(kObjectName, parent);
  auto* res = go->AddComponent<MoreGameUrlResObject>();
  res->url = url;
  res->diskPath = saveDiskPath;
  return res;
}

void MoreGameUrlResObject::Launch() {
  if (state != State::waitting) return;
  // Only https (plain http to this machine only where the client allows it,
  // which only tests do).
  if (!engine::CheckHttpAddress(url, engine::HttpClient::Instance().allowLoopbackHttp()).allowed) return;
  std::error_code ec;
  if (!diskPath.empty() && std::filesystem::is_regular_file(diskPath, ec)) {
    state = State::completed;
    progress = 1.f;
    onCompleted.Raise(this);
    return;
  }
  StartCoroutine(StartDownload());
  state = State::downloading;
  onStart.Raise(this);
}

void MoreGameUrlResObject::DelayDownload() { StartCoroutine(StartDownload()); }

engine::Routine MoreGameUrlResObject::StartDownload() {
  // The request writes "<diskPath>.part" (making the folder when it is
  // missing) and renames it only when whole; a cancelled one removes it.
  mRequest = engine::HttpRequest::Download(url, diskPath);
  std::shared_ptr<engine::HttpRequest> request = mRequest;
  engine::HttpRequest& done = co_await request->Send();
  const bool ok = done.succeeded();
  const bool hopeless = done.result() == engine::HttpResult::DataError;
  const std::string error = done.error();
  mRequest.reset();
  if (hopeless) {
    // Over the size cap for downloads, or the file cannot be written: the
    // same would happen again, so it is not retried.
    engine::Log::Warning("cross-promotion: the package cannot be downloaded: ", error);
    progress = 0.f;
    co_return;
  }
  if (!ok) {
    Invoke("DelayDownload", mNextFetchDelay);
    progress = 0.f;
    mNextFetchDelay *= 2.f;
    co_return;
  }
  state = State::completed;
  progress = 1.f;
  onCompleted.Raise(this);
}

void MoreGameUrlResObject::Update() {
  if (state == State::downloading && mRequest) progress = mRequest->downloadProgress();
}

void MoreGameUrlResObject::OnDestroy() {
  CancelInvoke();
  StopAllCoroutines();
  if (mRequest) {
    mRequest->Abort();
    mRequest.reset();
  }
}
