#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

// RGBA pixels, 8 bits per channel, rows top to bottom, straight (not
// premultiplied) alpha.
struct PixelBuffer {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  bool empty() const { return width <= 0 || height <= 0; }
  const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  uint8_t* At(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  void Resize(int w, int h) {
    width = w;
    height = h;
    rgba.assign(static_cast<size_t>(w) * h * 4, 0);
  }
};

struct IntRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const IntRect&) const = default;
};

// ---- Drawing ----

using TextureId = uint32_t;  // 0 is no texture

// A vertex in output pixels (origin top-left, y down).
struct RenderVertex {
  float x = 0.f, y = 0.f;
  uint8_t r = 255, g = 255, b = 255, a = 255;
  float u = 0.f, v = 0.f;
};

enum class BlendMode { Alpha, Additive };

// Draws textured triangles into the window or an offscreen surface.
class RenderDevice {
 public:
  RenderDevice();
  virtual ~RenderDevice() = default;
  // Unique per renderer made in this process: textures uploaded to an older
  // renderer are known to be gone.
  uint32_t serial() const { return serial_; }
  // False for a renderer that keeps no pixels (the null one).
  virtual bool drawsPixels() const = 0;
  // False when drawing to it is wasted: the layers then skip their meshes.
  // A renderer that keeps no pixels may still want the draw calls counted.
  virtual bool takesDraws() const { return drawsPixels(); }
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual TextureId CreateTexture(const PixelBuffer& pixels) = 0;  // 0 on failure
  virtual void DestroyTexture(TextureId id) = 0;
  virtual void Clear(Color c) = 0;
  // Null clears the clip.
  virtual void SetClip(const IntRect* clip) = 0;
  // Triangles: indices into `vertices`, three per triangle. texture 0 draws
  // plain vertex colours. A renderer that draws no pixels may be given only
  // the counts (null vertices and indices).
  virtual void DrawTriangles(TextureId texture, const RenderVertex* vertices, int vertexCount, const int* indices,
                             int indexCount, BlendMode blend) = 0;
  virtual void Present() = 0;
  // The pixels drawn so far this frame; false when there are none to read.
  virtual bool ReadPixels(PixelBuffer& out) = 0;

 private:
  uint32_t serial_;
};

// ---- Text ----

using FontId = uint32_t;  // 0 is no font

enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

// Measures and draws lines of UTF-8 text with font files.
class TextRasterizer {
 public:
  virtual ~TextRasterizer() = default;
  // Opens (or reuses) a font file at a pixel size; 0 when it cannot be used.
  virtual FontId OpenFont(const std::string& file, int pixelSize, FontStyle style) = 0;
  // Width in pixels of one line.
  virtual int MeasureLine(FontId font, std::string_view utf8) = 0;
  // Height of one line and the distance between two baselines, in pixels.
  virtual int LineHeight(FontId font) = 0;
  virtual int LineSkip(FontId font) = 0;
  // White glyphs whose alpha is the coverage; false when nothing could be drawn.
  virtual bool RenderLine(FontId font, std::string_view utf8, PixelBuffer& out) = 0;
};

// ---- Audio ----

using AudioClipId = uint32_t;  // 0 is none
using VoiceId = uint32_t;      // 0 is none
using AudioStreamId = uint32_t;  // 0 is none

class AudioDevice {
 public:
  AudioDevice();
  virtual ~AudioDevice() = default;
  uint32_t serial() const { return serial_; }
  // Decodes a WAV or OGG file's bytes; 0 when it cannot.
  virtual AudioClipId LoadClip(const std::vector<uint8_t>& bytes, const std::string& name) = 0;
  virtual void FreeClip(AudioClipId clip) = 0;
  virtual VoiceId Play(AudioClipId clip, bool loop, float volume) = 0;
  virtual void Stop(VoiceId voice) = 0;
  virtual void SetVolume(VoiceId voice, float volume) = 0;
  virtual bool IsPlaying(VoiceId voice) = 0;

  // Streams: sound made as it plays (a video's track), interleaved 16-bit
  // stereo at streamRate(), queued from the main thread and mixed over the
  // voices. A device without streams takes none (OpenStream gives 0).
  virtual int streamRate() const { return 44100; }
  virtual AudioStreamId OpenStream() { return 0; }
  virtual void CloseStream(AudioStreamId) {}
  virtual void QueueStream(AudioStreamId, const int16_t* samples, int frames) {
    (void)samples;
    (void)frames;
  }
  // Frames queued and not yet played.
  virtual int QueuedStreamFrames(AudioStreamId) { return 0; }
  virtual void SetStreamVolume(AudioStreamId, float) {}
  // A paused stream keeps its queue and plays silence.
  virtual void SetStreamPaused(AudioStreamId, bool) {}

 private:
  uint32_t serial_;
};

// ---- Window and input ----

enum class KeyCode { None, Escape, Return, Space, Backspace, Tab, Left, Right, Up, Down };

struct InputEvent {
  enum class Type { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp, FocusGained, FocusLost, Resized, Quit };
  Type type = Type::PointerMove;
  Vector2 position;  // screen pixels, origin bottom-left, y up
  KeyCode key = KeyCode::None;
  int width = 0, height = 0;  // Resized: the new drawable size
};

class Window {
 public:
  virtual ~Window() = default;
  // Appends the events that arrived since the last call.
  virtual void PollEvents(std::vector<InputEvent>& out) = 0;
  virtual int drawableWidth() const = 0;
  virtual int drawableHeight() const = 0;
};

// The backend in use: window, renderer, text and audio. Every part is always
// there: the null parts stand in for the ones not installed.
struct BackendParts {
  std::unique_ptr<Window> window;
  std::unique_ptr<RenderDevice> renderer;
  std::unique_ptr<TextRasterizer> text;
  std::unique_ptr<AudioDevice> audio;
};

class Backend {
 public:
  // Replaces the parts; missing ones become null parts. The old parts are
  // destroyed after the new ones are in place.
  static void Install(BackendParts parts);
  // Back to null parts everywhere. The program calls it on its normal end:
  // nothing releases the parts at exit, so that an exit from a fatal
  // library error never calls into a window system that is gone.
  static void Reset();
  static Window& window();
  static RenderDevice& renderer();
  static TextRasterizer& text();
  static AudioDevice& audio();
  // True when the window is a real one (events come from a person).
  static bool hasWindow();
  // The serial of the renderer in use: owners of uploaded textures compare
  // it before they free them.
  static uint32_t liveRendererSerial();
  static uint32_t liveAudioSerial();
};

}  // namespace engine
