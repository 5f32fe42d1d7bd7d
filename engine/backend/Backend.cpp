#include "engine/backend/Backend.h"

#include "engine/backend/null/NullBackend.h"

namespace engine {
namespace {
uint32_t g_rendererSerial = 0;
uint32_t g_liveSerial = 0;  // trivially destructible: still readable at exit
uint32_t g_audioSerial = 0;
uint32_t g_liveAudio = 0;

struct Installed {
  BackendParts parts;
  bool realWindow = false;
};
// Never destroyed by an exit handler: the program releases the parts with
// Reset on a normal end, and an exit from anywhere else (a library's fatal
// error handler) must not call into a window system that may be gone.
Installed& S() {
  static Installed* s = new Installed;
  return *s;
}
void FillNulls(BackendParts& p) {
  if (!p.window) p.window = std::make_unique<NullWindow>();
  if (!p.renderer) p.renderer = std::make_unique<NullRenderer>(p.window->drawableWidth(), p.window->drawableHeight());
  if (!p.text) p.text = std::make_unique<NullTextRasterizer>();
  if (!p.audio) p.audio = std::make_unique<NullAudioDevice>();
  g_liveSerial = p.renderer->serial();
  g_liveAudio = p.audio->serial();
}
}  // namespace

RenderDevice::RenderDevice() : serial_(++g_rendererSerial) {}
AudioDevice::AudioDevice() : serial_(++g_audioSerial) {}

void Backend::Install(BackendParts parts) {
  bool real = parts.window != nullptr && dynamic_cast<NullWindow*>(parts.window.get()) == nullptr;
  FillNulls(parts);
  BackendParts old = std::move(S().parts);
  S().parts = std::move(parts);
  S().realWindow = real;
  // RenderDevice before window: a window's renderer must go first.
  old.renderer.reset();
  old.text.reset();
  old.audio.reset();
  old.window.reset();
}

void Backend::Reset() { Install(BackendParts{}); }

Window& Backend::window() {
  if (!S().parts.window) FillNulls(S().parts);
  return *S().parts.window;
}
RenderDevice& Backend::renderer() {
  if (!S().parts.renderer) FillNulls(S().parts);
  return *S().parts.renderer;
}
uint32_t Backend::liveRendererSerial() { return g_liveSerial; }
uint32_t Backend::liveAudioSerial() { return g_liveAudio; }
TextRasterizer& Backend::text() {
  if (!S().parts.text) FillNulls(S().parts);
  return *S().parts.text;
}
AudioDevice& Backend::audio() {
  if (!S().parts.audio) FillNulls(S().parts);
  return *S().parts.audio;
}
bool Backend::hasWindow() { return S().realWindow; }

}  // namespace engine
