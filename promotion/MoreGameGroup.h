#pragma once
#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Json.h"
#include "promotion/MoreGameAdvert.h"
#include "promotion/MoreGameProtocol.h"

enum class MoreGameState { None = 0, Waiting = 1, Processing = 2, Completed = 3, Displaying = 4 };

// One placement ("site") of the cross-promotion client: it asks the service
// for the placement's advert, downloads the advert's media files into the
// cache folder one at a time, and is then ready (Completed). A view displays
// it; when the view goes, the group fetches the next advert.
//
// Failed fetches and downloads are retried after 2, 4, 8 ... seconds of game
// time (one delay for both, reset when the group next leaves Waiting). An
// advert that cannot be read, or a file that cannot be written, ends the
// group's work for this process: it stays Processing.
class MoreGameGroup : public engine::Component {
  SK_COMPONENT(MoreGameGroup, engine::Component)

 public:
  // Raised when any group becomes Completed or Displaying.
  static inline engine::Event<> onUpdateBuffer;

  static void RegisterMethods(engine::MethodBuilder<MoreGameGroup>& b);

  // A site of the launch reply: Waiting; the fetch starts in the next frame.
  void Init(const std::string& siteName);
  // A stored advert: Processing, then read at once (Completed at once when
  // its files are all cached).
  void Init(const std::string& siteName, const engine::Json& buffer);
  // Reads an advert object into the group, then checks its files.
  void Load(const engine::Json& buffer);
  // Downloads the next missing file, or makes the group Completed.
  void VerifyFile();
  // A view shows the group's advert.
  void Display();
  // The view that showed the advert is gone: fetch the next one.
  void Release();

  MoreGameState state() const { return mState; }
  // Raises onUpdateBuffer when the new state is Completed or Displaying.
  void SetState(MoreGameState s);

  const std::string& siteName() const { return mSiteName; }
  float nextFetchDelay() const { return mNextFetchDelay; }
  const engine::Json& data() const { return mData; }
  const MoreGameMaterial& material() const { return mAdvert.material; }
  const MoreGameAdFormatInfo& adFormatInfo() const { return mAdvert.adFormatInfo; }
  int64_t siteId() const { return mAdvert.siteId; }
  MoreGameFormat adFormat() const { return mAdvert.adFormat; }
  MoreGameTargetType targetType() const { return mAdvert.targetType; }
  const std::string& appid() const { return mAdvert.appid; }
  const std::string& url() const { return mAdvert.url; }

  // Where the video view downloads the advert's app package; empty until then.
  std::string apkDiskPath;

  void Update() override;

 private:
  engine::Routine FetchMoreGame();
  engine::Routine DownloadVideo();
  void OnFetchMoreGame();
  void OnDownloadVideo();
  void Retry(const char* method);

  MoreGameState mState = MoreGameState::None;
  std::string mSiteName;
  float mNextFetchDelay = 2.f;
  engine::Json mData;
  MoreGameAdvert mAdvert;
};
