/*
 * Stands in for the renderer, text rasterizer and audio device with bookkeeping alone, so that a
 * run without screen or sound still gets ids, text sizes and a record of audio calls. Ids start at
 * 1 and 0 means failure, as for an empty texture or a clip without bytes. Audio calls that take
 * effect pass through Record, except for queueing stream frames, which only adds to a total.
 */
#include "engine/backend/null/NullBackend.h"

#include <algorithm>
#include <cmath>

#include "engine/backend/Utf8.h"

namespace engine {

TextureId NullRenderer::CreateTexture(const PixelBuffer& pixels) {
  if (pixels.empty()) return 0;
  TextureId id = next_++;
  textures_[id] = pixels.width * pixels.height;
  return id;
}

void NullRenderer::DestroyTexture(TextureId id) { textures_.erase(id); }

FontId NullTextRasterizer::OpenFont(const std::string& file, int pixelSize, FontStyle style) {
  if (file.empty() || pixelSize <= 0) return 0;
  auto key = std::make_tuple(file, pixelSize, static_cast<int>(style));
  if (auto it = byKey_.find(key); it != byKey_.end()) return it->second;
  sizes_.push_back(pixelSize);
  // Taken after the push, so the first font gets id 1 and its size sits at index id - 1.
  const auto id = static_cast<FontId>(sizes_.size());
  byKey_.emplace(std::move(key), id);
  return id;
}

int NullTextRasterizer::MeasureLine(FontId font, std::string_view utf8) {
  if (font == 0 || font > sizes_.size()) return 0;
  int size = sizes_[font - 1];
  // Rounded up, so a narrow character keeps some width even at size 1. At size 15, one narrow and
  // one wide character measure 8 + 15 = 23.
  int half = (size + 1) / 2;
  int w = 0;
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = DecodeUtf8(utf8, i);
    w += IsWideCodePoint(cp) ? size : half;
  }
  return w;
}

int NullTextRasterizer::LineHeight(FontId font) {
  if (font == 0 || font > sizes_.size()) return 0;
  // Rounded up to whole pixels: size 16 gives 19.2, so 20.
  return static_cast<int>(std::ceil(sizes_[font - 1] * 1.2f));
}

AudioClipId NullAudioDevice::LoadClip(const std::vector<uint8_t>& bytes, const std::string& name) {
  // Set nodes do not move and names_ is not trimmed, so this view stays valid after the clip is
  // freed. The load is recorded before the check for empty bytes, so failed loads count too.
  const std::string_view kept = *names_.insert(name).first;
  Record({"load", kept});
  if (bytes.empty()) return 0;
  AudioClipId id = nextClip_++;
  clips_[id] = kept;
  return id;
}

void NullAudioDevice::FreeClip(AudioClipId clip) {
  auto it = clips_.find(clip);
  if (it == clips_.end()) return;
  Record({"free", it->second});
  clips_.erase(it);
}

NullAudioDevice::Voice* NullAudioDevice::FindVoice(VoiceId v) {
  // The binary search relies on voices_ being sorted by id: Play appends growing ids and Stop's
  // erase keeps the order.
  auto it = std::lower_bound(voices_.begin(), voices_.end(), v, [](const Voice& a, VoiceId id) { return a.id < id; });
  return it != voices_.end() && it->id == v ? &*it : nullptr;
}

const NullAudioDevice::Voice* NullAudioDevice::FindVoice(VoiceId v) const {
  return const_cast<NullAudioDevice*>(this)->FindVoice(v);
}

VoiceId NullAudioDevice::Play(AudioClipId clip, bool loop, float volume) {
  auto it = clips_.find(clip);
  if (it == clips_.end()) return 0;
  VoiceId v = nextVoice_++;
  // The voice holds the clip's name and not its id, so it goes on playing after FreeClip.
  voices_.push_back(Voice{v, it->second, volume});
  Record({"play", it->second, volume, loop, v});
  return v;
}

void NullAudioDevice::Stop(VoiceId voice) {
  Voice* v = FindVoice(voice);
  if (!v) return;
  // Recorded before the erase, because v points into voices_ and no longer refers to this voice
  // afterwards.
  Record({"stop", v->clip, v->volume, false, voice});
  voices_.erase(voices_.begin() + (v - voices_.data()));
}

void NullAudioDevice::SetVolume(VoiceId voice, float volume) {
  Voice* v = FindVoice(voice);
  if (!v) return;
  v->volume = volume;
  Record({"volume", v->clip, volume, false, voice});
}

bool NullAudioDevice::IsPlaying(VoiceId voice) { return FindVoice(voice) != nullptr; }

AudioStreamId NullAudioDevice::OpenStream() {
  AudioStreamId id = nextStream_++;
  streams_[id] = 0;
  Record({"stream-open", {}, 1.f, false, id});
  return id;
}

void NullAudioDevice::CloseStream(AudioStreamId stream) {
  if (streams_.erase(stream)) Record({"stream-close", {}, 0.f, false, stream});
}

void NullAudioDevice::QueueStream(AudioStreamId stream, const int16_t*, int frames) {
  auto it = streams_.find(stream);
  // Nothing drains the total: queueing 100 and then 50 frames reports 150 until the stream is
  // closed.
  if (it != streams_.end() && frames > 0) it->second += frames;
}

int NullAudioDevice::QueuedStreamFrames(AudioStreamId stream) {
  auto it = streams_.find(stream);
  return it == streams_.end() ? 0 : it->second;
}

void NullAudioDevice::SetStreamVolume(AudioStreamId stream, float volume) {
  if (streams_.count(stream)) Record({"stream-volume", {}, volume, false, stream});
}

void NullAudioDevice::SetStreamPaused(AudioStreamId stream, bool paused) {
  if (streams_.count(stream)) Record({"stream-pause", {}, paused ? 1.f : 0.f, false, stream});
}

float NullAudioDevice::VolumeOf(VoiceId v) const {
  const Voice* voice = FindVoice(v);
  return voice ? voice->volume : -1.f;
}

size_t NullAudioDevice::Count(std::string_view op) const {
  auto it = counts_.find(op);
  return it == counts_.end() ? 0 : it->second;
}

void NullAudioDevice::Record(const Call& call) {
  // The first call of a kind adds its counter; later ones only count.
  ++counts_[call.op];
  calls.push_back(call);
}

}  // namespace engine
