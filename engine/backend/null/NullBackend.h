#pragma once
#include <deque>
#include <map>
#include <string>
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

// Counts every call by kind and keeps the last kKeptCalls of them, so a
// long headless run holds no more than a short one; a voice plays until
// stopped (its clip's length is the engine's business, not the device's)
// and is forgotten then.
class NullAudioDevice : public AudioDevice {
 public:
  struct Call {
    std::string op;  // "load", "free", "play", "stop", "volume"
    std::string clip;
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
  std::deque<Call> calls;
  // -1 for a voice that was never played or is stopped.
  float VolumeOf(VoiceId v) const;
  // Every call of this kind so far, kept or not.
  size_t Count(const std::string& op) const;
  size_t voiceCount() const { return voices_.size(); }

 private:
  void Record(Call call);

  std::map<std::string, size_t, std::less<>> counts_;
  std::map<AudioClipId, std::string> clips_;
  struct Voice { std::string clip; float volume; };
  std::map<VoiceId, Voice> voices_;
  AudioClipId nextClip_ = 1;
  VoiceId nextVoice_ = 1;
  std::map<AudioStreamId, int> streams_;  // frames queued
  AudioStreamId nextStream_ = 1;
};

}  // namespace engine
