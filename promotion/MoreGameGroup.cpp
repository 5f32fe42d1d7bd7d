#include "promotion/MoreGameGroup.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/net/HttpRequest.h"
#include "promotion/MoreGameManager.h"

namespace fs = std::filesystem;

namespace {

// Writes `body` to `path` in one piece: into a fresh file beside it, then
// renamed over it, so a file under its final name is always whole.
bool WriteWhole(const std::string& path, const std::string& body, std::string* error) {
  const std::string temp = path + ".incoming";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    out.flush();
    if (!out) {
      *error = "cannot write " + temp;
      out.close();
      std::error_code ec;
      fs::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    *error = "cannot move " + temp + " to " + path + ": " + ec.message();
    fs::remove(temp, ec);
    return false;
  }
  return true;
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
  const std::string url = missing->url, path = missing->diskPath;
  auto request = engine::HttpRequest::Get(url);
  engine::HttpRequest& done = co_await request->Send();
  if (done.failed()) {
    Retry("OnDownloadVideo");
    co_return;
  }
  std::string error;
  if (!WriteWhole(path, done.text(), &error)) {
    engine::Log::Warning("cross-promotion: a file of site '", mSiteName, "' cannot be cached: ", error);
    co_return;
  }
  VerifyFile();
}
