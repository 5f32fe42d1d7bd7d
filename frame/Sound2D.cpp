/*
 * Plays music and effects from static state tied to the player component that woke last. An effect
 * request takes an idle pooled source or adds one, records it under a new id, then sets the clip
 * and starts it. The per-frame update drops records whose source has stopped, while the source
 * stays in the pool. Music has a single current source, and replacing it hands the old one to a
 * fade that destroys it. The mute flags are read from the archive once, then applied to each
 * source as it starts and again when a flag is set.
 */
#include "frame/Sound2D.h"

#include <algorithm>

#include "data/Archive.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/res/Resources.h"
#include "engine/tween/Tween.h"

using namespace engine;

namespace {
constexpr const char* kEffectMuteKey = "IsSoundEffectMute";
constexpr const char* kBackgroundMuteKey = "IsBackgroundMute";
}  // namespace

void Sound2D::Awake() {
  _instance = this;
  if (!gameObject()->GetComponent<AudioListener>()) gameObject()->AddComponent<AudioListener>();
}

void Sound2D::OnDestroy() {
  // Only the registered player clears the reference, so an older one destroyed late does not
  // unregister its successor.
  if (_instance.get() == this) _instance.Reset();
}

AudioSource* Sound2D::AddSource() {
  Sound2D* player = _instance.get();
  if (!player) return nullptr;
  AudioSource* s = player->gameObject()->AddComponent<AudioSource>();
  s->playOnAwake = false;
  return s;
}

std::shared_ptr<AudioClip> Sound2D::LoadAudioClip(const std::string& clipResName) {
  // An installed loader is asked every time and bypasses both the empty-name check and the cache.
  if (loadAudioClip) return loadAudioClip(clipResName);
  if (clipResName.empty()) return nullptr;
  // The sound table names a bounded set of clips; the cap only guards
  // against names made up at run time.
  constexpr size_t kMaxClips = 512;
  // The whole cache goes when the resources root changes, so no clip of an earlier root is
  // returned, and also when it is full.
  if (sClipsRoot != Resources::Generation() || sClips.size() >= kMaxClips) {
    sClips.clear();
    sClipsRoot = Resources::Generation();
  }
  if (auto it = sClips.find(clipResName); it != sClips.end()) return it->second;
  std::shared_ptr<AudioClip> clip = AudioClip::Load(clipResName);
  sClips.emplace(clipResName, clip);  // a missing clip too: it is not looked for again
  return clip;
}

Sound2D::LiveEffect* Sound2D::FindEffect(int id) {
  // The binary search needs ids in increasing order, which appending and order-keeping erasure
  // preserve. The pointer returned is good only until the list changes.
  auto it = std::lower_bound(sAudioEffectSources.begin(), sAudioEffectSources.end(), id,
                             [](const LiveEffect& e, int v) { return e.id < v; });
  return it != sAudioEffectSources.end() && it->id == id ? &*it : nullptr;
}

int Sound2D::PlayEffect(const std::string& clipResName, bool isLoop, float delay, float volume) {
  if (!_instance) {
    Log::Warning("Sound2D: no sound player; '", clipResName, "' is not played");
    return 0;
  }
  // Incremented before use, so the first id is 1 and 0 stays free to mean that nothing was played.
  int id = ++sAutomaticId;
  AudioSource* source = nullptr;
  // With dead references removed, the loop below can use each one without a null check.
  std::erase_if(sAudioEffectSourceBuffer, [](const Ref<AudioSource>& r) { return !r; });
  for (const Ref<AudioSource>& r : sAudioEffectSourceBuffer)
    if (!r->isPlaying()) {
      source = r.get();
      break;
    }
  if (!source) {
    source = AddSource();
    sAudioEffectSourceBuffer.emplace_back(source);
  }
  sAudioEffectSources.push_back(LiveEffect{id, Ref<AudioSource>(source)});
  // A reused source still has the settings of its previous play, so each one is set again. An id
  // is returned even when no clip was found.
  source->SetClip(LoadAudioClip(clipResName));
  source->loop = isLoop;
  source->SetMute(IsSoundEffectMute());
  source->SetVolume(volume);
  source->playOnAwake = false;
  if (delay > 0.f) source->PlayDelayed(delay);
  else source->Play();
  return id;
}

void Sound2D::Update() {
  if (sAudioEffectSources.empty()) return;
  std::erase_if(sAudioEffectSources, [](const LiveEffect& e) { return !e.source || !e.source->isPlaying(); });
}

AudioSource* Sound2D::QueryEffect(int id) {
  LiveEffect* e = FindEffect(id);
  return e ? e->source.get() : nullptr;
}

bool Sound2D::IsEffectPlaying(int id) {
  AudioSource* s = QueryEffect(id);
  // The record of a finished effect stays until the next Update, so the source itself is asked.
  return s && s->isPlaying();
}

float Sound2D::GetEffectTime(int id) {
  AudioSource* s = QueryEffect(id);
  return s ? s->time() : 0.f;
}

void Sound2D::StopEffect(int id) {
  LiveEffect* e = FindEffect(id);
  if (!e) return;
  if (AudioSource* s = e->source.get()) s->Stop();
  // Turns the element pointer back into an iterator. Only the record is erased; the source remains
  // in the pool.
  sAudioEffectSources.erase(sAudioEffectSources.begin() + (e - sAudioEffectSources.data()));
}

void Sound2D::StopAllEffect() {
  for (LiveEffect& e : sAudioEffectSources)
    if (AudioSource* s = e.source.get()) s->Stop();
  sAudioEffectSources.clear();
}

void Sound2D::PlayBackground(const std::string& clipResName, float volume, float fadeInDuration,
                             float lastFadeoutDuration) {
  // The name alone is not enough, since the source may have been destroyed in the meantime.
  if (clipResName == sLastClipResName && sAudioBackgroundSource) return;
  if (!_instance) {
    Log::Warning("Sound2D: no sound player; music '", clipResName, "' is not played");
    return;
  }
  StopBackground(lastFadeoutDuration);
  // Stored after StopBackground, which clears the name.
  sLastClipResName = clipResName;
  AudioSource* s = AddSource();
  sAudioBackgroundSource = s;
  s->SetClip(LoadAudioClip(clipResName));
  s->loop = true;
  s->SetMute(IsBackgroundMute());
  // Silent before Play, so the fade starts from zero.
  s->SetVolume(0.f);
  Tween::DOFade(s, volume, fadeInDuration).SetUpdate(true);
  s->Play();
}

void Sound2D::StopBackground(float fadeoutDuration) {
  AudioSource* s = sAudioBackgroundSource.get();
  if (!s) return;
  if (fadeoutDuration > 0.01f) {
    // A fade-in may still be running, and two tweens would then drive the same volume.
    Tween::Kill(s);
    // The source goes when its fade ends, on the same unscaled clock, so a
    // paused game does not keep silent sources alive.
    Ref<AudioSource> fading(s);
    // The callback holds a reference that can become null, so a source destroyed before its fade
    // ends is not destroyed twice.
    Tween::DOFade(s, 0.f, fadeoutDuration).SetUpdate(true).OnComplete([fading] {
      if (AudioSource* f = fading.get()) Destroy(f);
    });
  } else {
    Destroy(s);
  }
  // Forgotten at once even while the old source is still fading, so the next music gets its own
  // source and the same clip can be started again.
  sAudioBackgroundSource.Reset();
  sLastClipResName.clear();
}

bool Sound2D::IsSoundEffectMute() {
  if (sFirstReadSoundEffectMute) {
    sFirstReadSoundEffectMute = false;
    sIsSoundEffectMute = Archive::GetBool(kEffectMuteKey, false);
  }
  return sIsSoundEffectMute;
}

void Sound2D::SetIsSoundEffectMute(bool mute) {
  Archive::SetBool(kEffectMuteKey, mute);
  Archive::Save();
  // Marked as read, so the getter does not go back to the archive.
  sFirstReadSoundEffectMute = false;
  sIsSoundEffectMute = mute;
  for (const Ref<AudioSource>& r : sAudioEffectSourceBuffer)
    if (AudioSource* s = r.get()) s->SetMute(mute);
}

bool Sound2D::IsBackgroundMute() {
  if (sFirstReadBackgroundMute) {
    sFirstReadBackgroundMute = false;
    sIsBackgroundMute = Archive::GetBool(kBackgroundMuteKey, false);
  }
  return sIsBackgroundMute;
}

void Sound2D::SetIsBackgroundMute(bool mute) {
  Archive::SetBool(kBackgroundMuteKey, mute);
  Archive::Save();
  sFirstReadBackgroundMute = false;
  sIsBackgroundMute = mute;
  if (AudioSource* s = sAudioBackgroundSource.get()) s->SetMute(mute);
}

std::vector<AudioSource*> Sound2D::effectPool() {
  std::vector<AudioSource*> out;
  // Sources destroyed since the last play are left out, as the pool is pruned only in PlayEffect.
  for (const Ref<AudioSource>& r : sAudioEffectSourceBuffer)
    if (AudioSource* s = r.get()) out.push_back(s);
  return out;
}

void Sound2D::ResetForTests() {
  _instance.Reset();
  sFirstReadSoundEffectMute = true;
  sIsSoundEffectMute = false;
  sFirstReadBackgroundMute = true;
  sIsBackgroundMute = false;
  sAudioBackgroundSource.Reset();
  sLastClipResName.clear();
  sAudioEffectSources.clear();
  sAudioEffectSourceBuffer.clear();
  sClips.clear();
  sAutomaticId = 0;
  // The installed loader goes too, so a test that needs one sets it after this call.
  loadAudioClip = nullptr;
}
