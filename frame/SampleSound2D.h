#pragma once
#include <functional>
#include <map>
#include <string>

#include "engine/audio/AudioSource.h"

// The sound facade the game calls with sound keys ("1001", "2001" ...). An
// installed lookup turns a key into a clip path and its playback settings;
// start-up installs the sound table's (Sound2DKey2AudioProxy). The facade
// keeps per key the id of the last effect it started and the game time at
// which the key last passed the interval gate, and plays through Sound2D.
class SampleSound2D {
 public:
  using EventKey2AudioInfo =
      std::function<void(const std::string& key, std::string& clipResName, bool& isLoop, float& delay, float& volume)>;
  using EventKey2AudioInfoNoParam = std::function<void(const std::string& key, std::string& clipResName)>;

  static inline EventKey2AudioInfo OnKey2Audio;
  static inline EventKey2AudioInfoNoParam OnKey2AudioNoParam;

  // The key's effect with its row's loop flag, delay and volume; an empty
  // key plays nothing.
  static void PlayEffect(const std::string& key);
  // The key's clip with the given settings.
  static void PlayEffect(const std::string& key, bool isLoop, float delay, float volume);
  // Plays only when minInterval seconds of game time (which stands still at
  // time scale 0) have passed since the key last passed this gate.
  static bool PlayEffectByInterval(const std::string& key, float minInterval);
  // The key's music, always looping.
  static void PlayBackground(const std::string& key, float fadeInDuration, float lastFadeoutDuration);
  static void StopBackground();

  // On the key's last effect.
  static void StopEffect(const std::string& key);
  static void StopAllEffect();
  static bool IsEffectPlaying(const std::string& key);
  static float GetEffectTime(const std::string& key);
  static engine::AudioSource* QueryEffect(const std::string& key);

  static bool IsSoundEffectMute();
  static void SetIsSoundEffectMute(bool mute);
  static bool IsBackgroundMute();
  static void SetIsBackgroundMute(bool mute);

  // Forgets the keys and times, and uninstalls the lookups (tests).
  static void ResetForTests();

 private:
  static void NoProxy();
  static inline std::map<std::string, float> sLastSoundEffectPlayTime;
  static inline std::map<std::string, int> sSoundKeys;
};
