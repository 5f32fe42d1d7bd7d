#pragma once
#include <filesystem>
#include <string>

#include "engine/backend/Backend.h"

namespace testing_support {

// Where headless pictures go: $SKARNOTH_SCREENSHOT_DIR, else the build
// tree's "screenshots" folder (made when missing).
std::filesystem::path ScreenshotDir();

// Reads the frame just drawn and writes it as <name>.png into ScreenshotDir();
// a failed read or write is a test failure. Returns the pixels.
engine::PixelBuffer SaveScreenshot(const std::string& name);

// The pixels of the top-down rectangle [x0, x1) x [y0, y1) that pass `test`.
template <class F>
int CountPixels(const engine::PixelBuffer& px, int x0, int y0, int x1, int y1, F test) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += test(px.At(x, y)) ? 1 : 0;
  return n;
}

}  // namespace testing_support
