#include <SDL.h>
#include <SDL_mixer.h>

#include <map>
#include <vector>

#include "engine/backend/sdl/SdlBackend.h"
#include "engine/core/Log.h"

namespace engine::sdl {
namespace {

// SDL_mixer chunks on mixing channels; a voice is one play on one channel.
class SdlAudioDevice : public AudioDevice {
 public:
  ~SdlAudioDevice() override {
    if (!opened_) return;
    Mix_HaltChannel(-1);
    for (auto& [id, c] : clips_) Mix_FreeChunk(c);
    clips_.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  bool Open(std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      if (error) *error = SDL_GetError();
      return false;
    }
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
      if (error) *error = Mix_GetError();
      Mix_Quit();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    opened_ = true;
    channels_ = Mix_AllocateChannels(32);
    voiceOfChannel_.assign(static_cast<size_t>(channels_), 0);
    return true;
  }

  AudioClipId LoadClip(const std::vector<uint8_t>& bytes, const std::string& name) override {
    if (bytes.empty()) return 0;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    Mix_Chunk* c = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (!c) {
      Log::Warning("audio clip '", name, "' cannot be decoded: ", Mix_GetError());
      return 0;
    }
    AudioClipId id = nextClip_++;
    clips_[id] = c;
    return id;
  }

  void FreeClip(AudioClipId clip) override {
    auto it = clips_.find(clip);
    if (it == clips_.end()) return;
    for (int ch = 0; ch < channels_; ++ch)
      if (Mix_GetChunk(ch) == it->second) {
        Mix_HaltChannel(ch);
        voiceOfChannel_[static_cast<size_t>(ch)] = 0;
      }
    Mix_FreeChunk(it->second);
    clips_.erase(it);
  }

  VoiceId Play(AudioClipId clip, bool loop, float volume) override {
    auto it = clips_.find(clip);
    if (it == clips_.end()) return 0;
    int ch = Mix_PlayChannel(-1, it->second, loop ? -1 : 0);
    if (ch < 0) {
      // Every channel is busy: make more and try again.
      channels_ = Mix_AllocateChannels(channels_ * 2);
      voiceOfChannel_.resize(static_cast<size_t>(channels_), 0);
      ch = Mix_PlayChannel(-1, it->second, loop ? -1 : 0);
      if (ch < 0) return 0;
    }
    Mix_Volume(ch, Level(volume));
    VoiceId v = nextVoice_++;
    voiceOfChannel_[static_cast<size_t>(ch)] = v;
    channelOf_[v] = ch;
    Prune();
    return v;
  }

  void Stop(VoiceId voice) override {
    int ch = Channel(voice);
    if (ch >= 0) {
      Mix_HaltChannel(ch);
      voiceOfChannel_[static_cast<size_t>(ch)] = 0;
    }
    channelOf_.erase(voice);
  }
  void SetVolume(VoiceId voice, float volume) override {
    int ch = Channel(voice);
    if (ch >= 0) Mix_Volume(ch, Level(volume));
  }
  bool IsPlaying(VoiceId voice) override {
    int ch = Channel(voice);
    return ch >= 0 && Mix_Playing(ch) != 0;
  }

 private:
  static int Level(float v) {
    if (!(v > 0.f)) return 0;
    return v >= 1.f ? MIX_MAX_VOLUME : static_cast<int>(v * MIX_MAX_VOLUME + 0.5f);
  }
  // The channel still playing this voice, or -1.
  int Channel(VoiceId v) const {
    auto it = channelOf_.find(v);
    if (it == channelOf_.end()) return -1;
    int ch = it->second;
    return ch < channels_ && voiceOfChannel_[static_cast<size_t>(ch)] == v ? ch : -1;
  }
  void Prune() {
    if (channelOf_.size() < 256) return;
    std::erase_if(channelOf_, [this](const auto& p) { return Channel(p.first) < 0 || !Mix_Playing(p.second); });
  }

  bool opened_ = false;
  int channels_ = 0;
  std::vector<VoiceId> voiceOfChannel_;
  std::map<VoiceId, int> channelOf_;
  std::map<AudioClipId, Mix_Chunk*> clips_;
  AudioClipId nextClip_ = 1;
  VoiceId nextVoice_ = 1;
};

}  // namespace

std::unique_ptr<AudioDevice> OpenAudio(std::string* error) {
  auto d = std::make_unique<SdlAudioDevice>();
  if (!d->Open(error)) return nullptr;
  return d;
}

}  // namespace engine::sdl
