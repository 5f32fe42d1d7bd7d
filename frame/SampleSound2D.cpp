/*
 * Turns sound keys into clips and passes them to Sound2D. The installed lookups supply the clip
 * path, and sSoundKeys remembers the id that Sound2D returned, so the stop and query calls can
 * find the sound by its key. Both lookups must be installed before their play calls are used;
 * without one, the call logs an error and plays nothing.
 */
#include "frame/SampleSound2D.h"

#include "engine/core/Log.h"
#include "engine/time/Time.h"
#include "frame/Sound2D.h"

void SampleSound2D::NoProxy() { engine::Log::Error("必须做一个Key转audio信息的代理！"); }

namespace {
// The clip path of the effect being started, kept between plays so that a
// long path costs no allocation each time.
std::string& ClipScratch() {
  // Both PlayEffect overloads share this string, so its content holds only until the next play.
  static std::string clip;
  return clip;
}
}  // namespace

void SampleSound2D::PlayEffect(const std::string& key) {
  if (key.empty()) return;
  // The key is entered with id 0 even if nothing is played afterwards; try_emplace leaves the id
  // of an earlier play alone.
  sSoundKeys.try_emplace(key, 0);
  if (!OnKey2Audio) {
    NoProxy();
    return;
  }
  std::string& clip = ClipScratch();
  bool isLoop = false;
  float delay = 0.f, volume = 1.f;
  OnKey2Audio(key, clip, isLoop, delay, volume);
  if (clip.empty()) return;  // a key without a clip plays nothing
  // One id is kept per key: a second play overwrites the first, and StopEffect or IsEffectPlaying
  // then reach only the latest id.
  sSoundKeys[key] = Sound2D::PlayEffect(clip, isLoop, delay, volume);
}

// The caller gives the playback settings here, so only the clip path is looked up, through
// OnKey2AudioNoParam.
void SampleSound2D::PlayEffect(const std::string& key, bool isLoop, float delay, float volume) {
  if (key.empty()) return;
  sSoundKeys.try_emplace(key, 0);
  if (!OnKey2AudioNoParam) {
    NoProxy();
    return;
  }
  std::string& clip = ClipScratch();
  OnKey2AudioNoParam(key, clip);
  if (clip.empty()) return;
  sSoundKeys[key] = Sound2D::PlayEffect(clip, isLoop, delay, volume);
}

bool SampleSound2D::PlayEffectByInterval(const std::string& key, float minInterval) {
  if (key.empty()) return false;
  float now = engine::Time::time();
  auto it = sLastSoundEffectPlayTime.find(key);
  // With minInterval 0.5 and a last play at 10.0, a call at 10.3 is refused and one at 10.6 goes
  // through. A refused call does not move the stored time.
  if (it != sLastSoundEffectPlayTime.end() && now - it->second < minInterval) return false;
  sLastSoundEffectPlayTime[key] = now;
  PlayEffect(key);
  // True means the interval had passed, not that a sound started: PlayEffect may still find no
  // lookup or no clip.
  return true;
}

void SampleSound2D::PlayBackground(const std::string& key, float fadeInDuration, float lastFadeoutDuration) {
  if (!OnKey2Audio) {
    NoProxy();
    return;
  }
  std::string clip;
  bool isLoop = true;
  float delay = 0.f, volume = 1.f;
  // Only the clip and the volume are passed on; the loop and delay answers do not affect the
  // music.
  OnKey2Audio(key, clip, isLoop, delay, volume);
  if (clip.empty()) return;  // no row: no music and no change of music
  Sound2D::PlayBackground(clip, volume, fadeInDuration, lastFadeoutDuration);
}

void SampleSound2D::StopBackground() { Sound2D::StopBackground(); }

void SampleSound2D::StopEffect(const std::string& key) {
  auto it = sSoundKeys.find(key);
  if (it == sSoundKeys.end()) return;
  Sound2D::StopEffect(it->second);
  // With the entry gone, later queries for this key answer as for one never played: false, 0 or
  // null.
  sSoundKeys.erase(it);
}

void SampleSound2D::StopAllEffect() {
  Sound2D::StopAllEffect();
  sSoundKeys.clear();
}

bool SampleSound2D::IsEffectPlaying(const std::string& key) {
  auto it = sSoundKeys.find(key);
  return it != sSoundKeys.end() && Sound2D::IsEffectPlaying(it->second);
}

float SampleSound2D::GetEffectTime(const std::string& key) {
  auto it = sSoundKeys.find(key);
  return it == sSoundKeys.end() ? 0.f : Sound2D::GetEffectTime(it->second);
}

engine::AudioSource* SampleSound2D::QueryEffect(const std::string& key) {
  auto it = sSoundKeys.find(key);
  return it == sSoundKeys.end() ? nullptr : Sound2D::QueryEffect(it->second);
}

bool SampleSound2D::IsSoundEffectMute() { return Sound2D::IsSoundEffectMute(); }
void SampleSound2D::SetIsSoundEffectMute(bool mute) { Sound2D::SetIsSoundEffectMute(mute); }
bool SampleSound2D::IsBackgroundMute() { return Sound2D::IsBackgroundMute(); }
void SampleSound2D::SetIsBackgroundMute(bool mute) { Sound2D::SetIsBackgroundMute(mute); }

// Clears only this class's lookups and tables; sounds already started in Sound2D are not stopped.
void SampleSound2D::ResetForTests() {
  OnKey2Audio = nullptr;
  OnKey2AudioNoParam = nullptr;
  sLastSoundEffectPlayTime.clear();
  sSoundKeys.clear();
}
