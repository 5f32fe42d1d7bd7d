#pragma once
#include <array>
#include <cstddef>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/backend/Backend.h"

namespace engine {

// A window that never shows: no events of its own.
class NullWindow : public Window {
 public:
  NullWindow(int w = 720, int h = 1280) : w_(w), h_(h) {}
  void PollEvents(std::vector<InputEvent>&) override {}
  int drawableWidth() const override { return w_; }
  int drawableHeight() const override { return h_; }

 private:
  int w_, h_;
};

// Keeps no pixels. With countDraws set, the layers draw to it as to a real
// renderer and it counts what it is asked to draw; without (the default, so
// that a headless run spends nothing on meshes nobody sees) they skip it.
class NullRenderer : public RenderDevice {
 public:
  NullRenderer(int w = 720, int h = 1280) : w_(w), h_(h) {}
  bool drawsPixels() const override { return false; }
  bool takesDraws() const override { return countDraws; }
  bool countDraws = false;
  int width() const override { return w_; }
  int height() const override { return h_; }
  TextureId CreateTexture(const PixelBuffer& pixels) override;
  void DestroyTexture(TextureId id) override;
  void Clear(Color) override { ++clears; }
  void SetClip(const IntRect*) override {}
  void DrawTriangles(TextureId, const RenderVertex*, int, const int*, int indexCount, BlendMode) override {
    ++drawCalls;
    triangles += indexCount / 3;
  }
  void Present() override { ++frames; }
  bool ReadPixels(PixelBuffer&) override { return false; }

  int liveTextures() const { return static_cast<int>(textures_.size()); }
  int drawCalls = 0;
  int triangles = 0;
  int clears = 0;
  int frames = 0;

 private:
  int w_, h_;
  TextureId next_ = 1;
  std::map<TextureId, int> textures_;
};

// Deterministic metrics without any font file being read: a wide (CJK)
// character is one em, anything else half an em; lines are 1.2 em high.
// Nothing is drawn.
class NullTextRasterizer : public TextRasterizer {
 public:
  FontId OpenFont(const std::string& file, int pixelSize, FontStyle style) override;
  int MeasureLine(FontId font, std::string_view utf8) override;
  int LineHeight(FontId font) override;
  int LineSkip(FontId font) override { return LineHeight(font); }
  bool RenderLine(FontId, std::string_view, PixelBuffer&) override { return false; }

  // Fonts opened so far: one per file, size and style, however often asked.
  size_t openFonts() const { return sizes_.size(); }

 private:
  std::vector<int> sizes_;  // pixel size by font id - 1
  std::map<std::tuple<std::string, int, int>, FontId> byKey_;
};

// The newest N values, oldest first, in storage of its own: adding one
// never allocates, and when full it replaces the oldest.
template <class T, size_t N>
class LatestValues {
 public:
  class const_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;
    const_iterator() = default;
    const_iterator(const LatestValues* of, size_t i) : of_(of), i_(i) {}
    reference operator*() const { return (*of_)[i_]; }
    pointer operator->() const { return &(*of_)[i_]; }
    const_iterator& operator++() { ++i_; return *this; }
    const_iterator operator++(int) { const_iterator was = *this; ++i_; return was; }
    const_iterator& operator--() { --i_; return *this; }
    const_iterator operator--(int) { const_iterator was = *this; --i_; return was; }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }

   private:
    const LatestValues* of_ = nullptr;
    size_t i_ = 0;
  };
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  void push_back(const T& v) {
    if (size_ < N) {
      values_[(first_ + size_++) % N] = v;
    } else {
      values_[first_] = v;
      first_ = (first_ + 1) % N;
    }
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  static constexpr size_t capacity() { return N; }
  // i counts from the oldest kept.
  const T& operator[](size_t i) const { return values_[(first_ + i) % N]; }
  const T& front() const { return (*this)[0]; }
  const T& back() const { return (*this)[size_ - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

 private:
  std::array<T, N> values_{};
  size_t first_ = 0;
  size_t size_ = 0;
};

// Counts every call by kind and keeps the last kKeptCalls of them, so a
// long headless run holds no more than a short one; a voice plays until
// stopped (its clip's length is the engine's business, not the device's)
// and is forgotten then. Once its clips are loaded, playing, changing and
// stopping voices allocates nothing.
class NullAudioDevice : public AudioDevice {
 public:
  struct Call {
    std::string_view op;  // "load", "free", "play", "stop", "volume"
    std::string_view clip;  // the name the clip was loaded under; lives as long as the device
    float volume = 0.f;
    bool loop = false;
    VoiceId voice = 0;
  };
  AudioClipId LoadClip(const std::vector<uint8_t>& bytes, const std::string& name) override;
  void FreeClip(AudioClipId clip) override;
  VoiceId Play(AudioClipId clip, bool loop, float volume) override;
  void Stop(VoiceId voice) override;
  void SetVolume(VoiceId voice, float volume) override;
  bool IsPlaying(VoiceId voice) override;
  // Streams keep what is queued (nothing plays it) and record
  // "stream-open", "stream-close", "stream-volume" and "stream-pause"
  // (volume 1 paused, 0 resumed), with the stream id in `voice`.
  AudioStreamId OpenStream() override;
  void CloseStream(AudioStreamId stream) override;
  void QueueStream(AudioStreamId stream, const int16_t* samples, int frames) override;
  int QueuedStreamFrames(AudioStreamId stream) override;
  void SetStreamVolume(AudioStreamId stream, float volume) override;
  void SetStreamPaused(AudioStreamId stream, bool paused) override;

  static constexpr size_t kKeptCalls = 64;
  // The latest calls, oldest first.
  LatestValues<Call, kKeptCalls> calls;
  // -1 for a voice that was never played or is stopped.
  float VolumeOf(VoiceId v) const;
  // Every call of this kind so far, kept or not.
  size_t Count(std::string_view op) const;
  size_t voiceCount() const { return voices_.size(); }

 private:
  void Record(const Call& call);
  // The playing voice `v`, or null.
  struct Voice {
    VoiceId id;
    std::string_view clip;
    float volume;
  };
  Voice* FindVoice(VoiceId v);
  const Voice* FindVoice(VoiceId v) const;

  std::map<std::string_view, size_t> counts_;  // keys are the literals the calls name
  std::set<std::string, std::less<>> names_;   // every clip name loaded, for the record's views
  std::map<AudioClipId, std::string_view> clips_;
  std::vector<Voice> voices_;  // playing, by id (ids only grow, so a new one goes last)
  AudioClipId nextClip_ = 1;
  VoiceId nextVoice_ = 1;
  std::map<AudioStreamId, int> streams_;  // frames queued
  AudioStreamId nextStream_ = 1;
};

}  // namespace engine
