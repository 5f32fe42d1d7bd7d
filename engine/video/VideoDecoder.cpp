/*
 * Works out where a frame lands in a target and chooses which decoder a player gets. The factory
 * sits in one function-local static that Install sets, Reset empties and Create reads.
 */
#include "engine/video/VideoDecoder.h"

#include <algorithm>
#include <cmath>

namespace engine {

std::unique_ptr<VideoDecoder> CreateNullVideoDecoder();  // NullVideoDecoder.cpp

namespace {
VideoBackend::Factory& InstalledFactory() {
  static VideoBackend::Factory factory;
  return factory;
}
}  // namespace

IntRect VideoFitRect(int srcWidth, int srcHeight, int dstWidth, int dstHeight, VideoAspectRatio mode) {
  if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return {};
  const double sw = srcWidth, sh = srcHeight, dw = dstWidth, dh = dstHeight;
  double w = sw, h = sh;
  switch (mode) {
    case VideoAspectRatio::NoScaling:
      break;
    case VideoAspectRatio::FitVertically:
      h = dh;
      w = sw * dh / sh;
      break;
    case VideoAspectRatio::FitHorizontally:
      w = dw;
      h = sh * dw / sw;
      break;
    case VideoAspectRatio::FitInside:
    case VideoAspectRatio::FitOutside: {
      const double kx = dw / sw, ky = dh / sh;
      // For 1920x1080 into 1024x1024, kx is about 0.533 and ky 0.948: inside gives 1024x576 at y
      // 224, outside 1820x1024 at x -398.
      const double k = mode == VideoAspectRatio::FitInside ? std::min(kx, ky) : std::max(kx, ky);
      w = sw * k;
      h = sh * k;
      break;
    }
    case VideoAspectRatio::Stretch:
      w = dw;
      h = dh;
      break;
  }
  IntRect r;
  // Keeps a very thin frame visible: 4000x1 fitted inside 100x100 has height 0.025, which rounds
  // to 0 and is raised to 1.
  r.w = std::max(1, static_cast<int>(std::lround(w)));
  r.h = std::max(1, static_cast<int>(std::lround(h)));
  r.x = (dstWidth - r.w) / 2;
  r.y = (dstHeight - r.h) / 2;
  return r;
}

void VideoBackend::Install(Factory factory) { InstalledFactory() = std::move(factory); }

void VideoBackend::Reset() { InstalledFactory() = nullptr; }

std::unique_ptr<VideoDecoder> VideoBackend::Create() {
  if (Factory& f = InstalledFactory()) {
    // A factory that returns null falls through to the null decoder, just as an empty one does.
    if (auto d = f()) return d;
  }
  return CreateNullVideoDecoder();
}

}  // namespace engine
