/*
 * Saves the renderer's current pixels as a PNG for tests and hands them back for checking.
 */
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/backend/ImageCodec.h"

namespace testing_support {

std::filesystem::path ScreenshotDir() {
  const char* env = std::getenv("SKARNOTH_SCREENSHOT_DIR");
  // A variable that is set but empty counts as unset.
  std::filesystem::path dir = env && *env ? std::filesystem::path(env) : std::filesystem::path(SKARNOTH_SCREENSHOTS);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

engine::PixelBuffer SaveScreenshot(const std::string& name) {
  engine::PixelBuffer px;
  // EXPECT does not stop the function, so the write is attempted even after a failed read.
  EXPECT_TRUE(engine::Backend::renderer().ReadPixels(px)) << name;
  EXPECT_TRUE(engine::ImageCodec::WritePng(px, ScreenshotDir() / (name + ".png"))) << name;
  return px;
}

}  // namespace testing_support
