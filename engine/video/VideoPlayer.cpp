/*
 * Turns a url into a running decoder, then moves its pictures into a texture and its sound into a
 * device stream, one Tick per frame. Play and Prepare go through Open, which leaves the player
 * Preparing; a later Tick finds the decoder ready or failed and calls OnReady or Fail. While
 * Playing, Tick advances playTime_, shows the frame due at that time and tops up the sound queue.
 * Close drops the stream and the decoder together, so Idle and Error hold neither. An event is
 * raised last on its path or followed by a check, because a receiver may stop, reopen or destroy
 * the player.
 */
#include "engine/video/VideoPlayer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/res/FromJson.h"
#include "engine/res/Template.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"

namespace engine {
namespace {

constexpr int kMaxTracks = 8;
constexpr double kAudioLeadSeconds = 0.25;  // sound queued ahead on the device

// "file:///a/b.webm" and "/a/b.webm" are files; "http://..." or
// "concat:..." style names are not.
bool LocalPath(const std::string& url, std::string& path, std::string& why) {
  if (url.empty()) {
    why = "no file is set";
    return false;
  }
  static constexpr std::string_view kFile = "file://";
  if (url.size() >= kFile.size() && std::equal(kFile.begin(), kFile.end(), url.begin(), [](char a, char b) {
        return a == static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
      })) {
    path = url.substr(kFile.size());
  } else if (url.find("://") != std::string::npos) {
    why = "only local files are played, not '" + url + "'";
    return false;
  } else {
    path = url;
  }
  if (path.empty()) {
    why = "no file is set";
    return false;
  }
  return true;
}

// What tells one file at a path from another: its time of change and size.
std::string FileStamp(const std::string& url) {
  std::string path, why;
  if (!LocalPath(url, path, why)) return url;
  std::error_code ec;
  const auto when = std::filesystem::last_write_time(path, ec);
  // A file that cannot be looked up is stamped with its url alone. Once it appears, its stamp
  // gains a time and size, so a player that failed on the missing file may try again.
  if (ec) return url;
  const auto size = std::filesystem::file_size(path, ec);
  return url + "|" + std::to_string(when.time_since_epoch().count()) + "|" + std::to_string(ec ? 0 : size);
}

}  // namespace

VideoPlayer::~VideoPlayer() { Close(); }

void VideoPlayer::OnEnable() {
  if (playOnAwake && !url.empty()) Play();
}

void VideoPlayer::OnDisable() { Stop(); }

void VideoPlayer::Update() { Tick(Time::unscaledDeltaTime()); }

RawImage* VideoPlayer::Image() const { return gameObject() ? gameObject()->GetComponent<RawImage>() : nullptr; }

std::shared_ptr<Texture> VideoPlayer::texture() const { return target_ ? target_ : own_; }

void VideoPlayer::SetTargetTexture(std::shared_ptr<Texture> texture) {
  target_ = std::move(texture);
  // A decoder already running is told the new size at once, but frames it made for the old size
  // can still arrive; Present drops those.
  if (decoder_) decoder_->SetOutput(Output());
  // Taking the target away puts the player's own texture back on the image. If none exists yet,
  // Present makes it with the next frame.
  if (!target_ && own_)
    if (RawImage* img = Image()) img->SetTexture(own_);
}

VideoOutput VideoPlayer::Output() const {
  VideoOutput o;
  o.aspectRatio = aspectRatio;
  if (target_ && target_->width() > 0 && target_->height() > 0) {
    o.width = target_->width();
    o.height = target_->height();
  }
  return o;
}

void VideoPlayer::Play() {
  switch (state_) {
    case State::Playing:
      return;
    case State::Preparing:
      playWhenReady_ = true;
      return;
    case State::Paused:
      // Tick leaves a player that reached its end in Paused with a finished decoder. That pair is
      // what separates "ended" from "paused midway", where playback just resumes.
      if (decoder_ && decoder_->finished()) {
        Open(true);  // played to its end: from the start again
        return;
      }
      state_ = State::Playing;
      RefreshAudio();
      return;
    case State::Error:
      if (!IsNewFile()) return;
      Open(true);
      return;
    case State::Idle:
      Open(true);
      return;
  }
}

// Reads the file's time and size from disk on each call, so a file replaced under the same url
// counts as new.
bool VideoPlayer::IsNewFile() const { return FileStamp(url) != failedFile_; }

void VideoPlayer::Pause() {
  if (state_ == State::Preparing) {
    // Nothing is playing yet, so withdrawing the wish is enough: OnReady then ends in Paused
    // instead of Playing.
    playWhenReady_ = false;
  } else if (state_ == State::Playing) {
    state_ = State::Paused;
    RefreshAudio();
  }
}

void VideoPlayer::Stop() {
  // A player in error stays so until it is given another file.
  Close();
}

void VideoPlayer::Prepare() {
  if (state_ == State::Idle || (state_ == State::Error && IsNewFile())) Open(false);
}

void VideoPlayer::Open(bool play) {
  Close();
  // Close keeps an Error state, so it has to be cleared here for the new attempt.
  state_ = State::Idle;
  error_.clear();
  failedFile_.clear();
  std::string path, why;
  // This failure is immediate: errorReceived is raised before Play or Prepare returns, while a
  // decoder's failure shows up in a later Tick.
  if (!LocalPath(url, path, why)) {
    Fail(why);
    return;
  }
  decoder_ = VideoBackend::Create();
  decoder_->SetOutput(Output());
  decoder_->SetLooping(isLooping);
  const int rate = audioOutputMode == AudioOutputMode::Direct ? Backend::audio().streamRate() : 0;
  decoder_->Open(path, limits, rate);
  looping_ = isLooping;
  state_ = State::Preparing;
  playWhenReady_ = play;
  playTime_ = 0.0;
  loopsSeen_ = 0;
  framesShown_ = 0;
  info_ = {};
}

// Leaves Error in place, so that Stop or disabling cannot unlock a file that failed. info_ and the
// textures are kept too: length() and the last picture outlive the decoder.
void VideoPlayer::Close() {
  CloseAudio();
  decoder_.reset();
  if (state_ != State::Error) state_ = State::Idle;
}

void VideoPlayer::Fail(const std::string& why) {
  Close();
  state_ = State::Error;
  error_ = why;
  // Stamped at the moment of failure; IsNewFile compares against this to decide whether another
  // attempt is worth making.
  failedFile_ = FileStamp(url);
  Log::Warning("video '", url, "' cannot be played: ", why);
  errorReceived.Raise(*this, why);
}

void VideoPlayer::OnReady() {
  info_ = decoder_->info();
  // Has to be set before RefreshAudio, which pauses or runs the new stream according to state_.
  state_ = playWhenReady_ ? State::Playing : State::Paused;
  // The one place a stream is opened. If track 0 is disabled or missing now, enabling it later
  // gives no sound until the file is opened again.
  if (audioOutputMode == AudioOutputMode::Direct && info_.audioTracks > 0 && !tracks_.empty() &&
      tracks_[0].enabled) {
    AudioDevice& d = Backend::audio();
    stream_ = d.OpenStream();
    streamDevice_ = stream_ ? d.serial() : 0;
    audioQueued_ = 0;
    queuedBefore_ = 0;
    RefreshAudio();
  }
  // Shown in Paused as well, which is how Prepare ends on the first picture.
  if (decoder_->FrameAt(0.0, frame_)) Present(std::move(frame_));
  // A receiver of prepareCompleted may destroy the player, so `self` is tested before state_ is
  // read. It may also pause or stop it, and then `started` is not raised.
  Ref<VideoPlayer> self(this);
  prepareCompleted.Raise(*this);
  if (self.get() && state_ == State::Playing) started.Raise(*this);
}

void VideoPlayer::Present(PixelBuffer&& frame) {
  if (frame.empty()) return;
  if (target_) {
    // A frame still made for an earlier target size is dropped.
    if (frame.width != target_->width() || frame.height != target_->height()) return;
    target_->SetPixels(std::move(frame));
  } else {
    // Made once and reused for later files, so a texture handed out by texture() stays the one
    // being drawn into.
    if (!own_) own_ = std::make_shared<Texture>(PixelBuffer{}, url);
    own_->SetPixels(std::move(frame));
    if (RawImage* img = Image(); img && img->texture() != own_) img->SetTexture(own_);
  }
  ++framesShown_;
}

void VideoPlayer::Tick(double dt) {
  if (!decoder_) return;
  if (state_ == State::Preparing) {
    switch (decoder_->status()) {
      case VideoDecoder::Status::Opening:
        return;
      case VideoDecoder::Status::Failed:
        Fail(decoder_->error());
        return;
      case VideoDecoder::Status::Ready:
        // The step that finds the decoder ready is not added to the clock, so playback starts from
        // 0 on the next Tick.
        OnReady();
        return;
    }
  }
  if (decoder_->status() == VideoDecoder::Status::Failed) {
    Fail(decoder_->error());
    return;
  }
  // isLooping is a plain public field with no setter to pass a change on, so it is compared with
  // what the decoder was last told.
  if (looping_ != isLooping) {
    looping_ = isLooping;
    decoder_->SetLooping(isLooping);
  }
  if (state_ != State::Playing) {
    // A paused player still holds its sound: the decoder keeps it.
    if (stream_) decoder_->TakeAudio(nullptr, 0);
    return;
  }
  // Zero, negative and non-finite steps are ignored, so the clock cannot run backwards or turn
  // into NaN.
  if (std::isfinite(dt) && dt > 0.0) playTime_ += dt;
  // The decoder gets the running total, not the time within the loop: 25 s into a 10 s looping
  // clip it is asked for 25, while time() reports 5.
  if (decoder_->FrameAt(playTime_, frame_)) Present(std::move(frame_));
  const bool soundGoesOn = PumpAudio();

  // Sound that outlasts the pictures plays out before the end.
  if (decoder_->finished() && !soundGoesOn) {
    state_ = State::Paused;
    RefreshAudio();
    loopPointReached.Raise(*this);
    return;
  }
  if (isLooping && info_.length > 0.0) {
    const auto loops = static_cast<int64_t>(std::floor(playTime_ / info_.length));
    // With a 10 s clip, going from 9.9 to 10.1 moves the count from 0 to 1 and raises the event. A
    // step across several ends raises it once, not once per loop.
    if (loops > loopsSeen_) {
      loopsSeen_ = loops;
      loopPointReached.Raise(*this);
    }
  }
}

double VideoPlayer::time() const {
  if (!decoder_) return 0.0;
  if (info_.length <= 0.0) return playTime_;
  if (isLooping) return std::fmod(playTime_, info_.length);
  // The clock can pass the length while the last sound drains, so the reported time is held at the
  // end.
  return std::min(playTime_, info_.length);
}

// ---- sound -----------------------------------------------------------------------------

float VideoPlayer::TrackLevel() const {
  // Track 0 alone decides the level. Muting leaves its volume untouched, so unmuting brings the
  // old level back.
  if (tracks_.empty() || !tracks_[0].enabled || tracks_[0].mute) return 0.f;
  return tracks_[0].volume;
}

// Keeps about a quarter second queued on the device: at 48000 frames per second the lead is 12000,
// so with 11200 still queued it asks the decoder for 800 more.
bool VideoPlayer::PumpAudio() {
  if (!stream_ || !decoder_) return false;
  if (streamDevice_ != Backend::liveAudioSerial()) {
    stream_ = 0;  // the device was replaced; its streams went with it
    return false;
  }
  AudioDevice& d = Backend::audio();
  const int lead = static_cast<int>(kAudioLeadSeconds * d.streamRate());
  const int queued = d.QueuedStreamFrames(stream_);
  // A queue shorter than after the last pump shows that the device is consuming it. One that
  // stands still does not count, so a stalled device cannot hold back the end of the video.
  const bool playing = queued > 0 && queued < queuedBefore_;
  const int want = lead - queued;
  int got = 0;
  if (want > 0) {
    // Two samples per frame, hence twice the frame count.
    audioScratch_.resize(static_cast<size_t>(want) * 2);
    got = decoder_->TakeAudio(audioScratch_.data(), want);
    if (got > 0) {
      d.QueueStream(stream_, audioScratch_.data(), got);
      audioQueued_ += got;
    }
  }
  queuedBefore_ = queued + got;
  return got > 0 || playing;
}

void VideoPlayer::RefreshAudio() {
  if (!stream_ || streamDevice_ != Backend::liveAudioSerial()) return;
  AudioDevice& d = Backend::audio();
  d.SetStreamVolume(stream_, TrackLevel());
  d.SetStreamPaused(stream_, state_ != State::Playing);
}

void VideoPlayer::CloseAudio() {
  // A stream id means something only on the device that issued it, so after a device change it is
  // forgotten, not closed.
  if (stream_ && streamDevice_ != 0 && streamDevice_ == Backend::liveAudioSerial()) Backend::audio().CloseStream(stream_);
  stream_ = 0;
  streamDevice_ = 0;
}

void VideoPlayer::SetControlledAudioTrackCount(int count) {
  // Counts are held to 0 through 8; added tracks start enabled, unmuted and at full volume. With 0
  // tracks the level is 0.
  tracks_.resize(static_cast<size_t>(std::clamp(count, 0, kMaxTracks)));
  RefreshAudio();
}

void VideoPlayer::EnableAudioTrack(int track, bool enabled) {
  if (track < 0 || track >= controlledAudioTrackCount()) return;
  tracks_[static_cast<size_t>(track)].enabled = enabled;
  RefreshAudio();
}

bool VideoPlayer::IsAudioTrackEnabled(int track) const {
  return track >= 0 && track < controlledAudioTrackCount() && tracks_[static_cast<size_t>(track)].enabled;
}

void VideoPlayer::SetDirectAudioMute(int track, bool mute) {
  if (track < 0 || track >= controlledAudioTrackCount()) return;
  tracks_[static_cast<size_t>(track)].mute = mute;
  RefreshAudio();
}

bool VideoPlayer::GetDirectAudioMute(int track) const {
  return track >= 0 && track < controlledAudioTrackCount() && tracks_[static_cast<size_t>(track)].mute;
}

void VideoPlayer::SetDirectAudioVolume(int track, float volume) {
  // NaN has to be refused up front, because std::clamp would hand it through.
  if (track < 0 || track >= controlledAudioTrackCount() || !std::isfinite(volume)) return;
  tracks_[static_cast<size_t>(track)].volume = std::clamp(volume, 0.f, 1.f);
  RefreshAudio();
}

float VideoPlayer::GetDirectAudioVolume(int track) const {
  if (track < 0 || track >= controlledAudioTrackCount()) return 0.f;
  return tracks_[static_cast<size_t>(track)].volume;
}

std::optional<VideoAspectRatio> ParseVideoAspectRatio(std::string_view name) {
  static constexpr std::pair<const char*, VideoAspectRatio> kNames[] = {
      {"NoScaling", VideoAspectRatio::NoScaling},   {"FitVertically", VideoAspectRatio::FitVertically},
      {"FitHorizontally", VideoAspectRatio::FitHorizontally}, {"FitInside", VideoAspectRatio::FitInside},
      {"FitOutside", VideoAspectRatio::FitOutside}, {"Stretch", VideoAspectRatio::Stretch}};
  for (const auto& [n, m] : kNames) {
    const std::string_view s(n);
    // Sizes are compared first, since std::equal reads as many characters from `name` as `s` has.
    if (s.size() == name.size() && std::equal(s.begin(), s.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return m;
  }
  return std::nullopt;
}

SK_REGISTER_COMPONENT(VideoPlayer, {
  t.Field("url", &VideoPlayer::url).Field("playOnAwake", &VideoPlayer::playOnAwake).Field("isLooping", &VideoPlayer::isLooping);
  t.Custom("aspectRatio", [](VideoPlayer& p, const Json& j, FieldContext&) {
    if (j.is_string()) {
      auto m = ParseVideoAspectRatio(j.get<std::string>());
      if (!m) return false;
      p.aspectRatio = *m;
      return true;
    }
    int n = -1;
    // The range covers the six modes listed in ParseVideoAspectRatio; a new mode has to be added
    // in both places. A refused value leaves the field as it was.
    if (!FromJson(j, n) || n < 0 || n > 5) return false;
    p.aspectRatio = static_cast<VideoAspectRatio>(n);
    return true;
  });
  t.Custom("mute", [](VideoPlayer& p, const Json& j, FieldContext&) {
    bool b = false;
    if (!FromJson(j, b)) return false;
    // Reaches the tracks that exist at this moment; tracks added later start unmuted.
    for (int i = 0; i < p.controlledAudioTrackCount(); ++i) p.SetDirectAudioMute(i, b);
    return true;
  });
});

}  // namespace engine
