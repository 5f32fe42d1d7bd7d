#pragma once
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

namespace engine {

// Plays one clip at a time: looping or once, muted or not, at a volume
// (times the listener's master volume), now or after a delay. Its clock is
// unscaled time, so sound goes on while the game is paused.
class AudioSource : public Component {
  SK_COMPONENT(AudioSource, Component)

 public:
  ~AudioSource() override;

  const std::shared_ptr<AudioClip>& clip() const { return clip_; }
  void SetClip(std::shared_ptr<AudioClip> c);
  bool loop = false;
  bool playOnAwake = true;
  bool mute() const { return mute_; }
  void SetMute(bool m);
  float volume() const { return volume_; }
  void SetVolume(float v);

  // Restarts the clip; without a clip nothing plays.
  void Play();
  void PlayDelayed(float seconds);
  void Stop();
  // True from Play (or while a delayed play waits) until stopped or, when
  // not looping, until the clip's end.
  bool isPlaying() const { return playing_ || waiting_; }
  // Seconds into the clip.
  float time() const;

  // Advances by unscaled seconds (the audio system calls it every frame).
  void Tick(float dt);
  // Sends the effective volume to the device again (master volume changes).
  void RefreshVolume();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Begin();
  float EffectiveVolume() const;

  std::shared_ptr<AudioClip> clip_;
  bool mute_ = false;
  float volume_ = 1.f;
  bool playing_ = false;
  bool waiting_ = false;
  float delay_ = 0.f;
  float elapsed_ = 0.f;
  VoiceId voice_ = 0;
  uint32_t voiceDevice_ = 0;
};

// The listener: the master volume of every source.
class AudioListener : public Component {
  SK_COMPONENT(AudioListener, Component)

 public:
  static float volume();
  static void SetVolume(float v);
};

}  // namespace engine
