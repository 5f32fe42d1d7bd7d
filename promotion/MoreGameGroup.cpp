#include "promotion/MoreGameGroup.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/net/HttpRequest.h"
#include "promotion/MoreGameManager.h"
#include "promotion/MoreGameSettings.h"

namespace fs = std::filesystem;

namespace {

// The download of each cache file in flight: groups whose adverts share a
// file wait for its one transfer and share its outcome.
std::unordered_map<std::string, std::weak_ptr<engine::HttpRequest>>& FilesInFlight() {
  static std::unordered_map<std::string, std::weak_ptr<engine::HttpRequest>> inFlight;
  return inFlight;
}

}  // namespace

void MoreGameGroup::RegisterMethods(engine::MethodBuilder<MoreGameGroup>& b) {
  b.Add("OnFetchMoreGame", &MoreGameGroup::OnFetchMoreGame);
  b.Add("OnDownloadVideo", &MoreGameGroup::OnDownloadVideo);
}

void MoreGameGroup::SetState(MoreGameState s) {
  mState = s;
  if (s == MoreGameState::Completed || s == MoreGameState::Displaying) onUpdateBuffer.Raise();
}

void MoreGameGroup::Init(const std::string& siteName) {
  mSiteName = siteName;
  mState = MoreGameState::Waiting;
}

void MoreGameGroup::Init(const std::string& siteName, const engine::Json& buffer) {
  mSiteName = siteName;
  mState = MoreGameState::Processing;
  Load(buffer);
}

void MoreGameGroup::Load(const engine::Json& buffer) {
  // A package fetched for the former advert is not this one's.
  apkDiskPath.clear();
  std::string error;
  auto advert = MoreGameAdvert::Read(buffer, MoreGameSettings::moreGamePath(), &error);
  if (!advert) {
    // The advert stays unread; the group does nothing more in this process.
    engine::Log::Warning("cross-promotion: the advert of site '", mSiteName, "' cannot be read: ", error);
    return;
  }
  mData = buffer;
  mAdvert = std::move(*advert);
  VerifyFile();
}

void MoreGameGroup::VerifyFile() {
  if (mAdvert.material.GetMissingRes()) {
    StartCoroutine(DownloadVideo());
  } else {
    SetState(MoreGameState::Completed);
  }
}

void MoreGameGroup::Display() { SetState(MoreGameState::Displaying); }

void MoreGameGroup::Release() { mState = MoreGameState::Waiting; }

void MoreGameGroup::Update() {
  if (mState != MoreGameState::Waiting) return;
  mState = MoreGameState::Processing;
  mNextFetchDelay = 2.f;
  StartCoroutine(FetchMoreGame());
}

void MoreGameGroup::Retry(const char* method) {
  Invoke(method, mNextFetchDelay);
  mNextFetchDelay *= 2.f;
}

void MoreGameGroup::OnFetchMoreGame() { StartCoroutine(FetchMoreGame()); }
void MoreGameGroup::OnDownloadVideo() { StartCoroutine(DownloadVideo()); }

engine::Routine MoreGameGroup::FetchMoreGame() {
  const MoreGameSettings& settings = MoreGameManager::Instance()->settings();
  auto request = engine::HttpRequest::Post(MoreGameSettings::api__AdList(),
                                           moregame::Dump(moregame::AdListBody(mSiteName, settings.deviceInfo)), "");
  engine::HttpRequest& done = co_await ExtensionMethod::SendWebRequest(request, settings.httpHeader);
  if (done.failed()) {
    Retry("OnFetchMoreGame");
    co_return;
  }
  const moregame::Reply reply = moregame::ReadReply(done.text());
  if (!reply.readable) {
    engine::Log::Warning("cross-promotion: the advert reply of site '", mSiteName, "' cannot be read: ", reply.error);
    co_return;
  }
  if (reply.code != 0 || reply.data.is_null()) {
    Retry("OnFetchMoreGame");
    co_return;
  }
  Load(reply.data);
}

engine::Routine MoreGameGroup::DownloadVideo() {
  const FileRes* missing = mAdvert.material.GetMissingRes();
  if (!missing) {
    VerifyFile();
    co_return;
  }
  // Straight to disk: the file appears under its name only when whole. One
  // transfer per file: a group that needs a file already on its way waits
  // for that transfer.
  const std::string url = missing->url, path = missing->diskPath;
  auto& inFlight = FilesInFlight();
  std::shared_ptr<engine::HttpRequest> request;
  if (auto it = inFlight.find(path); it != inFlight.end()) request = it->second.lock();
  if (!request || request->isDone()) {
    request = engine::HttpRequest::Download(url, path);
    request->options().maxDownloadBytes = std::min(request->options().maxDownloadBytes, missing->maxBytes);
    inFlight[path] = request;
  }
  engine::HttpRequest& done = co_await request->Send();
  if (auto it = inFlight.find(path); it != inFlight.end() && it->second.lock() == request) inFlight.erase(it);
  if (done.result() == engine::HttpResult::DataError) {
    // Over the size cap, or the file cannot be written: trying again would
    // end the same way.
    engine::Log::Warning("cross-promotion: a file of site '", mSiteName, "' cannot be cached: ", done.error());
    co_return;
  }
  if (done.failed()) {
    Retry("OnDownloadVideo");
    co_return;
  }
  VerifyFile();
}
