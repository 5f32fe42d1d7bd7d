/*
 * Plays clips and streams through SDL_mixer. A clip is a decoded chunk, and Play puts it on a free
 * channel under a new voice id; two tables, voice to channel and channel to voice, must agree
 * before a voice is acted on. Streams bypass the channels: callers queue stereo samples, and a
 * post-mix callback on the audio thread adds them to the finished output. Only the streams are
 * shared with that thread, under streamMutex_.
 */
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "engine/backend/sdl/SdlBackend.h"
#include "engine/core/Log.h"

namespace engine::sdl {
namespace {

// SDL_mixer chunks on mixing channels; a voice is one play on one channel.
class SdlAudioDevice : public AudioDevice {
 public:
  // Order matters: the callback goes first because it uses this object, and channels are halted
  // before the chunks they play are freed. When Open failed it has already undone its own steps,
  // so there is nothing to do.
  ~SdlAudioDevice() override {
    if (!opened_) return;
    Mix_SetPostMix(nullptr, nullptr);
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
    int freq = 0, outChannels = 0;
    Uint16 format = 0;
    // Mix works on 16-bit samples in native byte order, so the callback is set only for that
    // format. Otherwise outChannels_ stays 0 and OpenStream returns 0, while clips still play.
    // Both fields are set before the callback that reads them can run.
    if (Mix_QuerySpec(&freq, &format, &outChannels) != 0 && format == AUDIO_S16SYS && outChannels > 0) {
      rate_ = freq;
      outChannels_ = outChannels;
      Mix_SetPostMix(&SdlAudioDevice::MixStreams, this);
    }
    channels_ = Mix_AllocateChannels(32);
    voiceOfChannel_.assign(static_cast<size_t>(channels_), 0);
    return true;
  }

  AudioClipId LoadClip(const std::vector<uint8_t>& bytes, const std::string& name) override {
    if (bytes.empty()) return 0;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The 1 makes SDL_mixer close rw, even on failure. The chunk holds decoded samples of its own,
    // so bytes need not outlive the call.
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
    // Each channel whose chunk this is must stop before the chunk is freed. Zeroing its entry
    // makes Channel give -1 for the old voices, whose channelOf_ entries may stay behind until
    // Prune.
    for (int ch = 0; ch < channels_; ++ch)
      if (Mix_GetChunk(ch) == it->second) {
        Mix_HaltChannel(ch);
        voiceOfChannel_[static_cast<size_t>(ch)] = 0;
      }
    Mix_FreeChunk(it->second);
    clips_.erase(it);
  }

  // Returns 0 for an unknown clip or when no channel can be had. A loop count of -1 repeats
  // without end; 0 plays once.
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
    // Overwriting the entry cuts off the voice that used this channel before. If voice 5 ended on
    // channel 3 and voice 9 now takes it, Stop(5) finds 9 there and leaves it alone.
    voiceOfChannel_[static_cast<size_t>(ch)] = v;
    channelOf_[v] = ch;
    // Must follow both table updates, or the new voice would look stale and be dropped.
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

  // Streams are mixed over the channels' output on SDL_mixer's audio
  // thread; their queues are shared with it under streamMutex_.
  int streamRate() const override { return rate_; }
  AudioStreamId OpenStream() override {
    if (outChannels_ == 0) return 0;  // the device's format is not one the mixer below takes
    std::lock_guard lock(streamMutex_);
    AudioStreamId id = nextStream_++;
    streams_[id];
    return id;
  }
  void CloseStream(AudioStreamId stream) override {
    std::lock_guard lock(streamMutex_);
    streams_.erase(stream);
  }
  void QueueStream(AudioStreamId stream, const int16_t* samples, int frames) override {
    if (!samples || frames <= 0) return;
    std::lock_guard lock(streamMutex_);
    auto it = streams_.find(stream);
    // A frame is a left and a right sample, hence frames * 2. The samples are copied, so the
    // caller may reuse its buffer.
    if (it != streams_.end()) it->second.samples.insert(it->second.samples.end(), samples, samples + frames * 2);
  }
  int QueuedStreamFrames(AudioStreamId stream) override {
    std::lock_guard lock(streamMutex_);
    auto it = streams_.find(stream);
    return it == streams_.end() ? 0 : static_cast<int>(it->second.samples.size() / 2);
  }
  void SetStreamVolume(AudioStreamId stream, float volume) override {
    std::lock_guard lock(streamMutex_);
    auto it = streams_.find(stream);
    if (it != streams_.end()) it->second.volume = std::clamp(volume, 0.f, 1.f);
  }
  void SetStreamPaused(AudioStreamId stream, bool paused) override {
    std::lock_guard lock(streamMutex_);
    auto it = streams_.find(stream);
    if (it != streams_.end()) it->second.paused = paused;
  }

 private:
  // Maps 0..1 to SDL_mixer's 0..128, rounding to nearest: 0.3 gives 38.4, so 38. The negated test
  // also sends NaN to 0.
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
  // Voices that end by themselves are not reported, so their entries pile up in channelOf_. From
  // 256 entries on, those that have finished or lost their channel are dropped; playing ones stay,
  // so the map may grow beyond that.
  void Prune() {
    if (channelOf_.size() < 256) return;
    std::erase_if(channelOf_, [this](const auto& p) { return Channel(p.first) < 0 || !Mix_Playing(p.second); });
  }

  struct Stream {
    std::deque<int16_t> samples;  // interleaved stereo
    float volume = 1.f;
    bool paused = false;
  };
  static void MixStreams(void* self, Uint8* out, int bytes) {
    static_cast<SdlAudioDevice*>(self)->Mix(reinterpret_cast<int16_t*>(out), bytes / 2);
  }
  // Runs on the audio thread with the mixed channels already in out, so it adds and does not
  // overwrite. For stereo, 4096 bytes are 2048 samples, or 1024 frames. A stream with fewer frames
  // queued adds what it has and is silent for the rest.
  void Mix(int16_t* out, int samples) {
    const int frames = samples / outChannels_;
    std::lock_guard lock(streamMutex_);
    for (auto& [id, s] : streams_) {
      // A paused stream keeps its queue and resumes where it stopped.
      if (s.paused) continue;
      const int n = std::min(frames, static_cast<int>(s.samples.size() / 2));
      for (int f = 0; f < n; ++f) {
        const float l = s.samples[static_cast<size_t>(f) * 2] * s.volume;
        const float r = s.samples[static_cast<size_t>(f) * 2 + 1] * s.volume;
        int16_t* o = out + static_cast<ptrdiff_t>(f) * outChannels_;
        if (outChannels_ == 1) {
          // One output channel gets the average of left and right; with more than two, only the
          // first two receive streams.
          o[0] = Saturate(o[0] + (l + r) * 0.5f);
        } else {
          o[0] = Saturate(o[0] + l);
          o[1] = Saturate(o[1] + r);
        }
      }
      // Removes just what was mixed, which is how QueuedStreamFrames falls as a stream plays.
      s.samples.erase(s.samples.begin(), s.samples.begin() + static_cast<ptrdiff_t>(n) * 2);
    }
  }
  // Clamped before the cast, since a sum beyond the 16-bit range does not fit int16_t.
  static int16_t Saturate(float v) { return static_cast<int16_t>(std::clamp(v, -32768.f, 32767.f)); }

  bool opened_ = false;
  int rate_ = 44100;
  int outChannels_ = 0;
  std::mutex streamMutex_;
  std::map<AudioStreamId, Stream> streams_;
  AudioStreamId nextStream_ = 1;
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
