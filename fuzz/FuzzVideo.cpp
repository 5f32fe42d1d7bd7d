// libFuzzer target for the video decoder: the input is written to a file and
// played through the FFmpeg decoder with small limits into a small target in
// a mode picked by the first byte, until it ends, fails or a few hundred
// polls have passed. What must hold: no crash, no sanitizer report, no hang,
// and every frame handed out has the output's size.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/video/FfmpegVideoDecoder.h"

namespace {
[[noreturn]] void Fail() { __builtin_trap(); }

// $SKARNOTH_FUZZ_VIDEO_FILE (run_targets.sh puts it in the build folder),
// else a file of this process in /tmp.
const std::string& InputPath() {
  static const std::string path = [] {
    const char* set = std::getenv("SKARNOTH_FUZZ_VIDEO_FILE");
    return set && *set ? std::string(set) : "/tmp/skarnoth_fuzz_video_" + std::to_string(getpid()) + ".bin";
  }();
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  {
    std::ofstream out(InputPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  engine::VideoLimits limits;
  limits.maxSide = 640;
  limits.maxPixels = 640 * 360;
  engine::VideoOutput output;
  output.aspectRatio = static_cast<engine::VideoAspectRatio>(data[0] % 6);
  const bool ownSize = (data[0] & 0x80) != 0;
  output.width = ownSize ? 0 : 37;
  output.height = ownSize ? 0 : 23;

  auto decoder = engine::CreateFfmpegVideoDecoder();
  decoder->SetOutput(output);
  decoder->SetLooping((data[0] & 0x40) != 0);
  decoder->Open(InputPath(), limits, (data[0] & 0x20) != 0 ? 22050 : 0);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (decoder->status() == engine::VideoDecoder::Status::Opening && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  if (decoder->status() != engine::VideoDecoder::Status::Ready) return 0;
  const engine::VideoInfo info = decoder->info();
  if (info.width <= 0 || info.height <= 0 || info.width > limits.maxSide || info.height > limits.maxSide) Fail();

  engine::PixelBuffer frame;
  std::vector<int16_t> sound(4096);
  double t = 0.0;
  for (int poll = 0; poll < 300; ++poll) {
    if (decoder->FrameAt(t, frame)) {
      if (!ownSize && (frame.width != output.width || frame.height != output.height)) Fail();
      if (frame.rgba.size() != static_cast<size_t>(frame.width) * frame.height * 4) Fail();
    }
    decoder->TakeAudio(sound.data(), 2048);
    if (decoder->finished() || decoder->status() == engine::VideoDecoder::Status::Failed) break;
    t += 0.1;
    std::this_thread::yield();
  }
  return 0;
}
