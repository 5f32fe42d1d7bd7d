/*
 * Enabled sources register in a per-engine list, and an Update system advances them by unscaled
 * frame time. Each source keeps its own clock in elapsed_ instead of asking the device, so a clip
 * that cannot be decoded still runs its length and ends. A voice id is stored with the serial of
 * the device that made it and is used only while that serial is current.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/EngineLocal.h"
#include "engine/res/Template.h"
#include "engine/time/Time.h"

namespace engine {
namespace {

// Every live source of the engine, ticked once per frame.
struct AudioSystem {
  std::vector<AudioSource*> sources;
  std::vector<AudioSource*> ticking;  // the frame's copy, kept so a frame allocates nothing
  float masterVolume = 1.f;
  void Install(Engine& e) {
    e.AddSystem(Engine::Phase::Update, [this] {
      float dt = Time::unscaledDeltaTime();
      ticking.assign(sources.begin(), sources.end());  // a tick may remove sources
      // An earlier tick may have removed this source and even destroyed it, so the pointer is
      // looked up in the live list before it is followed.
      for (AudioSource* s : ticking)
        if (std::find(sources.begin(), sources.end(), s) != sources.end()) s->Tick(dt);
    });
  }
};

AudioSystem* Sys() { return EngineLocal<AudioSystem>::Get(); }

}  // namespace

float AudioListener::volume() {
  AudioSystem* s = EngineLocal<AudioSystem>::Find();
  return s ? s->masterVolume : 1.f;
}

void AudioListener::SetVolume(float v) {
  AudioSystem* s = Sys();
  if (!s || !std::isfinite(v)) return;
  s->masterVolume = Mathf::Clamp01(v);
  for (AudioSource* src : s->sources) src->RefreshVolume();
}

AudioSource::~AudioSource() {
  if (AudioSystem* s = EngineLocal<AudioSystem>::Find()) std::erase(s->sources, this);
  // Reads the serial from a plain global, since Backend::audio() would build null parts when none
  // are installed. An id from a replaced device is skipped because it could name another voice on
  // the new one.
  if (voice_ && voiceDevice_ == Backend::liveAudioSerial() && voiceDevice_ != 0) Backend::audio().Stop(voice_);
}

void AudioSource::OnEnable() {
  if (AudioSystem* s = Sys(); s && std::find(s->sources.begin(), s->sources.end(), this) == s->sources.end())
    s->sources.push_back(this);
  if (playOnAwake && clip_) Play();
}

void AudioSource::OnDisable() {
  Stop();
  if (AudioSystem* s = EngineLocal<AudioSystem>::Find()) std::erase(s->sources, this);
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> c) {
  // Setting the same clip again leaves it playing; a different one ends the current play and any
  // waiting delay, and does not start by itself.
  if (c != clip_ && isPlaying()) Stop();
  clip_ = std::move(c);
}

void AudioSource::SetMute(bool m) {
  mute_ = m;
  RefreshVolume();
}

void AudioSource::SetVolume(float v) {
  if (!std::isfinite(v)) return;
  volume_ = Mathf::Clamp01(v);
  RefreshVolume();
}

// The two volumes multiply: 0.5 under a master of 0.5 reaches the device as 0.25.
float AudioSource::EffectiveVolume() const { return mute_ ? 0.f : volume_ * AudioListener::volume(); }

void AudioSource::RefreshVolume() {
  if (voice_ && voiceDevice_ == Backend::audio().serial()) Backend::audio().SetVolume(voice_, EffectiveVolume());
}

void AudioSource::Play() {
  Stop();
  if (!clip_ || !isActiveAndEnabled()) return;
  Begin();
}

void AudioSource::PlayDelayed(float seconds) {
  Stop();
  if (!clip_ || !isActiveAndEnabled()) return;
  // Written as a negation so that NaN, like zero and negative delays, starts at once.
  if (!(seconds > 0.f)) {
    Begin();
    return;
  }
  waiting_ = true;
  delay_ = seconds;
}

void AudioSource::Begin() {
  waiting_ = false;
  playing_ = true;
  elapsed_ = 0.f;
  AudioDevice& d = Backend::audio();
  AudioClipId id = clip_->DeviceClip(d);
  voice_ = id ? d.Play(id, loop, EffectiveVolume()) : 0;  // a clip the device cannot decode plays as silence
  voiceDevice_ = d.serial();
}

void AudioSource::Stop() {
  if (voice_ && voiceDevice_ == Backend::audio().serial()) Backend::audio().Stop(voice_);
  voice_ = 0;
  playing_ = waiting_ = false;
  elapsed_ = 0.f;
}

float AudioSource::time() const {
  if (!playing_ || !clip_) return 0.f;
  float len = clip_->length();
  if (len <= 0.f) return 0.f;
  // With a 2 second clip and 5 seconds elapsed, a looping source reports 1 and a non-looping one
  // 2.
  return loop ? std::fmod(elapsed_, len) : std::min(elapsed_, len);
}

void AudioSource::Tick(float dt) {
  if (waiting_) {
    delay_ -= dt;
    if (delay_ <= 0.f) {
      // Overshoot counts as played time: 0.01 left and a 0.03 tick start the clock at 0.02. It is
      // stored after Begin, which zeroes elapsed_.
      float late = -delay_;
      Begin();
      elapsed_ = late;
    }
    return;
  }
  if (!playing_) return;
  elapsed_ += dt;
  if (!loop && clip_ && elapsed_ >= clip_->length()) Stop();
}

SK_REGISTER_COMPONENT(AudioSource, {
  t.Custom("clip", [](AudioSource& s, const Json& j, FieldContext&) {
    if (!j.is_string()) return false;
    s.SetClip(AudioClip::Load(j.get<std::string>()));
    return true;
  });
  t.Field("loop", &AudioSource::loop).Field("playOnAwake", &AudioSource::playOnAwake);
  t.Custom("mute", [](AudioSource& s, const Json& j, FieldContext&) {
    bool b = false;
    if (!FromJson(j, b)) return false;
    s.SetMute(b);
    return true;
  });
  t.Custom("volume", [](AudioSource& s, const Json& j, FieldContext&) {
    float v = 1.f;
    if (!FromJson(j, v)) return false;
    s.SetVolume(v);
    return true;
  });
});
SK_REGISTER_COMPONENT(AudioListener, (void)0);

}  // namespace engine
