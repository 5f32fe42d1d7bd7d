#pragma once
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/NameMap.h"

// The sound player, a component on the application object: background
// music on one fading source at a time, and effects on a pool of reusable
// sources, each play known by a running id (1, 2, 3 ... for the process).
// Every source is added to the player's own object, which survives scene
// changes, so a scene change cuts no sound. All state is static.
class Sound2D : public engine::Component {
  SK_COMPONENT(Sound2D, engine::Component)

 public:
  using LoadAudioClipFn = std::function<std::shared_ptr<engine::AudioClip>(const std::string&)>;

  static Sound2D* instance() { return _instance.get(); }

  // Starts looping music, fading it in from silence over fadeInDuration
  // (unscaled) while the current music fades out over lastFadeoutDuration.
  // The clip that is already playing is neither restarted nor re-faded.
  static void PlayBackground(const std::string& clipResName, float volume, float fadeInDuration,
                             float lastFadeoutDuration);
  static void StopBackground() { StopBackground(0.f); }
  // Above 0.01 s the music fades out and its source goes afterwards; at or
  // below, it goes at once.
  static void StopBackground(float fadeoutDuration);

  static int PlayEffect(const std::string& clipResName) { return PlayEffect(clipResName, false, 0.f, 1.f); }
  static int PlayEffect(const std::string& clipResName, float delay) { return PlayEffect(clipResName, false, delay, 1.f); }
  // Plays on the first pooled source that is idle, adding one when all are
  // busy; returns the play's id (0 when there is no player).
  static int PlayEffect(const std::string& clipResName, bool isLoop, float delay, float volume);

  static engine::AudioSource* QueryEffect(int id);
  static bool IsEffectPlaying(int id);
  static float GetEffectTime(int id);
  static void StopEffect(int id);
  static void StopAllEffect();

  // The stored mute switches ("IsSoundEffectMute", "IsBackgroundMute"), read
  // on first use; setting one stores and saves it and applies it at once:
  // the effect flag to every pooled source, idle ones too.
  static bool IsSoundEffectMute();
  static void SetIsSoundEffectMute(bool mute);
  static bool IsBackgroundMute();
  static void SetIsBackgroundMute(bool mute);

  // The installed loader, else the engine's audio clip by path.
  static std::shared_ptr<engine::AudioClip> LoadAudioClip(const std::string& clipResName);
  static void OverrideLoadAudioClip(LoadAudioClipFn loader) { loadAudioClip = std::move(loader); }
  static inline LoadAudioClipFn loadAudioClip;

  // Every source of the pool, in creation order (tests and diagnostics).
  static std::vector<engine::AudioSource*> effectPool();
  static engine::AudioSource* backgroundSource() { return sAudioBackgroundSource.get(); }
  static size_t liveEffectCount() { return sAudioEffectSources.size(); }

  // A fresh process: no ids handed out, flags unread, no sources.
  static void ResetForTests();

  void Update() override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  static engine::AudioSource* AddSource();

  static inline engine::Ref<Sound2D> _instance;
  static inline bool sFirstReadSoundEffectMute = true;
  static inline bool sIsSoundEffectMute = false;
  static inline bool sFirstReadBackgroundMute = true;
  static inline bool sIsBackgroundMute = false;
  static inline engine::Ref<engine::AudioSource> sAudioBackgroundSource;
  static inline std::string sLastClipResName;
  // Live effect ids in increasing order with their sources: ids only grow,
  // so a new one is appended, and a list that keeps its capacity lets a
  // play allocate nothing.
  struct LiveEffect {
    int id;
    engine::Ref<engine::AudioSource> source;
  };
  static LiveEffect* FindEffect(int id);
  static inline std::vector<LiveEffect> sAudioEffectSources;
  // Clips already loaded by path, kept for the resources root they came
  // from: an effect played again costs no path resolution.
  static inline engine::NameMap<std::shared_ptr<engine::AudioClip>> sClips;
  static inline uint64_t sClipsRoot = 0;
  static inline std::vector<engine::Ref<engine::AudioSource>> sAudioEffectSourceBuffer;
  static inline int sAutomaticId = 0;
};
