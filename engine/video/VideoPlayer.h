#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/backend/Backend.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/gfx/Texture.h"
#include "engine/video/VideoDecoder.h"

namespace engine {

class RawImage;

// Mode names, letter case ignored ("fitinside" is FitInside).
std::optional<VideoAspectRatio> ParseVideoAspectRatio(std::string_view name);

// Plays a local video file into a texture. Frames are decoded off the main
// thread by the installed VideoBackend and fitted into the target texture
// by `aspectRatio`; without a target texture the player makes one of the
// video's own size. Either way the texture is shown by the RawImage on the
// player's object, when there is one. The player's clock is unscaled time:
// a video goes on while the game is paused.
//
// Only files on disk are played: anything that names another protocol
// (an address with "://" other than "file://") fails. A file that cannot be
// opened or decoded puts the player in Error and raises errorReceived once,
// so that the caller can show something else; it stays in Error (Play,
// Prepare and switching it on do nothing) until its url names another file,
// or the file at that path is replaced.
//
// Sound goes straight to the audio device at the player's own per-track
// volume (the listener's master volume does not apply). Track 0 is the
// file's first audio stream; further streams are not decoded.
class VideoPlayer : public Component {
  SK_COMPONENT(VideoPlayer, Component)

 public:
  enum class State { Idle, Preparing, Playing, Paused, Error };
  enum class AudioOutputMode { None = 0, Direct = 1 };

  ~VideoPlayer() override;

  // A local file path, or "file://" followed by one.
  std::string url;
  bool playOnAwake = true;
  bool isLooping = false;
  VideoAspectRatio aspectRatio = VideoAspectRatio::FitInside;
  AudioOutputMode audioOutputMode = AudioOutputMode::Direct;
  // The settings below are read when a file is opened.
  VideoLimits limits;

  const std::shared_ptr<Texture>& targetTexture() const { return target_; }
  // The texture frames are drawn into, at its current size. The player does
  // not resize it.
  void SetTargetTexture(std::shared_ptr<Texture> texture);
  // The texture that shows the video: the target, or the player's own.
  std::shared_ptr<Texture> texture() const;

  // Opens the file and plays as soon as it is ready; resumes when paused.
  void Play();
  // Holds the frame on screen and stops the clock and the sound.
  void Pause();
  // Closes the file; the texture keeps its last frame.
  void Stop();
  // Opens the file without playing; it ends Paused on its first frame.
  void Prepare();

  State state() const { return state_; }
  bool isPlaying() const { return state_ == State::Playing; }
  bool isPaused() const { return state_ == State::Paused; }
  bool isPrepared() const { return state_ == State::Playing || state_ == State::Paused; }
  const std::string& errorText() const { return error_; }

  // Seconds into the clip (within the current loop).
  double time() const;
  // Known once prepared.
  double length() const { return info_.length; }
  int width() const { return info_.width; }
  int height() const { return info_.height; }
  int audioTrackCount() const { return info_.audioTracks; }
  // Frames shown since the file was opened.
  int64_t frameCount() const { return framesShown_; }

  // Sound tracks. Counts and settings may be set before a file is open.
  int controlledAudioTrackCount() const { return static_cast<int>(tracks_.size()); }
  void SetControlledAudioTrackCount(int count);
  void EnableAudioTrack(int track, bool enabled);
  bool IsAudioTrackEnabled(int track) const;
  void SetDirectAudioMute(int track, bool mute);
  bool GetDirectAudioMute(int track) const;
  void SetDirectAudioVolume(int track, float volume);
  float GetDirectAudioVolume(int track) const;

  Event<VideoPlayer&> prepareCompleted;
  Event<VideoPlayer&> started;
  // Each time playback reaches the end (looping or not).
  Event<VideoPlayer&> loopPointReached;
  Event<VideoPlayer&, const std::string&> errorReceived;

  // Advances by unscaled seconds (called every frame).
  void Tick(double dt);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  struct Track {
    bool enabled = true;
    bool mute = false;
    float volume = 1.f;
  };
  void Open(bool play);
  void Close();
  void Fail(const std::string& why);
  void OnReady();
  void Present(PixelBuffer&& frame);
  // Hands decoded sound to the device; whether sound is still coming out.
  bool PumpAudio();
  // Whether `url` names another file than the one that failed.
  bool IsNewFile() const;
  void RefreshAudio();
  void CloseAudio();
  float TrackLevel() const;
  VideoOutput Output() const;
  RawImage* Image() const;

  State state_ = State::Idle;
  bool playWhenReady_ = false;
  bool looping_ = false;  // what the decoder was last told
  std::unique_ptr<VideoDecoder> decoder_;
  VideoInfo info_;
  std::string error_;
  std::shared_ptr<Texture> target_;
  std::shared_ptr<Texture> own_;
  PixelBuffer frame_;
  double playTime_ = 0.0;
  int64_t loopsSeen_ = 0;
  int64_t framesShown_ = 0;
  std::vector<Track> tracks_{Track{}};
  AudioStreamId stream_ = 0;
  uint32_t streamDevice_ = 0;
  int64_t audioQueued_ = 0;
  int queuedBefore_ = 0;  // device frames queued after the last pump
  std::string failedFile_;  // the file (path, time of change, size) that put the player in error
  std::vector<int16_t> audioScratch_;
};

}  // namespace engine
