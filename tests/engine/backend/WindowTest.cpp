#include <SDL.h>

#include <cstdlib>

#include "engine/backend/Backend.h"
#include "engine/backend/Graphics.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "tests/support/EngineTest.h"

namespace {
using namespace engine;

class WindowTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    EngineTest::SetUp();
  }
  void TearDown() override {
    EngineTest::TearDown();
    Backend::Reset();
  }
};

// The real window backend on SDL's offscreen video driver: SDL events come
// out as engine input, y flipped to the bottom-left origin.
TEST_F(WindowTest, SdlWindowTurnsEventsIntoInput) {
  // The software renderer: no GPU driver is loaded (and none leaks).
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  std::string error;
  auto parts = sdl::OpenWindow({"test", 90, 160, false}, &error);
  if (!parts) GTEST_SKIP() << "no video: " << error;
  Backend::Install(std::move(*parts));
  EXPECT_TRUE(Backend::hasWindow());
  int h = Backend::window().drawableHeight();
  ASSERT_GT(h, 0);
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 10;
  e.button.y = 0;
  SDL_PushEvent(&e);
  SDL_Event k{};
  k.type = SDL_KEYUP;
  k.key.keysym.sym = SDLK_ESCAPE;
  SDL_PushEvent(&k);
  SDL_Event q{};
  q.type = SDL_QUIT;
  SDL_PushEvent(&q);
  std::vector<InputEvent> events;
  Backend::window().PollEvents(events);
  bool down = false, key = false, quit = false;
  for (const InputEvent& ev : events) {
    if (ev.type == InputEvent::Type::PointerDown) {
      down = true;
      EXPECT_NEAR(ev.position.y, h - 0.5f, 1.f);
    }
    key = key || (ev.type == InputEvent::Type::KeyUp && ev.key == KeyCode::Escape);
    quit = quit || ev.type == InputEvent::Type::Quit;
  }
  EXPECT_TRUE(down);
  EXPECT_TRUE(key);
  EXPECT_TRUE(quit);
  // A frame through the window's renderer.
  Graphics::RenderFrame();
}

}  // namespace
