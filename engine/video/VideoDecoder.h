#pragma once
// The decoder behind a VideoPlayer. The player owns one decoder per opened
// file and talks to it from the main thread only; a decoder may do its work
// on a thread of its own. Two kinds exist: the one on the system's FFmpeg
// libraries (FfmpegVideoDecoder.h) and a null one for headless tests
// (NullVideoDecoder.h). The null one is in use until another is installed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/backend/Backend.h"

namespace engine {

// How a video's frame is fitted into the player's target texture.
enum class VideoAspectRatio {
  NoScaling = 0,        // native size, centred, cropped by the target
  FitVertically = 1,    // the height fills the target, the width follows
  FitHorizontally = 2,  // the width fills the target, the height follows
  FitInside = 3,        // the whole frame shows, with bars where the shapes differ
  FitOutside = 4,       // the target is covered, the frame cropped where the shapes differ
  Stretch = 5,          // the frame is stretched to the target's size
};

// Where, in target pixels, a src-sized frame lands (it may reach beyond the
// target, which then crops it). An empty rectangle for empty sizes.
IntRect VideoFitRect(int srcWidth, int srcHeight, int dstWidth, int dstHeight, VideoAspectRatio mode);

// What the decoder learnt when it opened the file.
struct VideoInfo {
  int width = 0;
  int height = 0;
  double length = 0.0;     // seconds; 0 when the file does not say
  double frameRate = 0.0;  // frames per second; 0 when unknown
  int audioTracks = 0;     // audio streams in the file
};

// Refusals made before any large allocation: files whose frames or header
// break them fail to open.
struct VideoLimits {
  int maxSide = 4096;                       // pixels, each side of a frame
  int64_t maxPixels = 4096LL * 2304LL;      // pixels of one frame
  int64_t maxFileBytes = 256LL << 20;       // size of the file on disk
};

struct VideoOutput {
  int width = 0;  // 0 x 0: the video's own size
  int height = 0;
  VideoAspectRatio aspectRatio = VideoAspectRatio::FitInside;
};

class VideoDecoder {
 public:
  enum class Status { Opening, Ready, Failed };

  virtual ~VideoDecoder() = default;
  // Starts opening a local file. `audioRate` is the rate, in frames per
  // second, of the interleaved 16-bit stereo samples TakeAudio gives (0: no
  // audio wanted).
  virtual void Open(const std::string& path, const VideoLimits& limits, int audioRate) = 0;
  virtual Status status() = 0;
  // Why opening or decoding failed, once status() is Failed.
  virtual std::string error() = 0;
  // Valid once status() is Ready.
  virtual VideoInfo info() = 0;
  // Size and fitting of the frames from now on.
  virtual void SetOutput(const VideoOutput& output) = 0;
  // Wraps to the start at the end of the file instead of ending.
  virtual void SetLooping(bool loop) = 0;
  // The latest frame due at `playTime` (seconds since the start, growing on
  // across loops), RGBA at the output size. True, with the frame in `out`,
  // when it is newer than the one given last time.
  virtual bool FrameAt(double playTime, PixelBuffer& out) = 0;
  // Up to maxFrames stereo frames of decoded sound; how many were written.
  virtual int TakeAudio(int16_t* out, int maxFrames) = 0;
  // True once not looping and every frame up to the end was handed out.
  virtual bool finished() = 0;
};

// Makes the decoders of every player opened from now on.
class VideoBackend {
 public:
  using Factory = std::function<std::unique_ptr<VideoDecoder>()>;
  static void Install(Factory factory);
  // Back to the null decoder.
  static void Reset();
  static std::unique_ptr<VideoDecoder> Create();
};

}  // namespace engine
