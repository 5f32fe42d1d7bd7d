/*
 * Keeps an ordered list of drawing callbacks per engine and runs them each frame in the Render
 * phase. A frame clears the output, draws the layers from low to high order, raises the drawn
 * event and then presents, so listeners can still read the finished pixels.
 */
#include "engine/backend/Graphics.h"

#include <algorithm>
#include <vector>

#include "engine/core/EngineLocal.h"

namespace engine {
namespace {
struct Layer {
  Graphics::LayerId id;
  int order;
  std::function<void(RenderDevice&)> draw;
};
struct GraphicsState {
  std::vector<Layer> layers;
  Graphics::LayerId next = 1;
  Color clear{0.f, 0.f, 0.f, 1.f};
  Event<RenderDevice&> drawn;
  void Install(Engine& e) {
    e.AddSystem(Engine::Phase::Render, [] { Graphics::RenderFrame(); });
  }
};
}  // namespace

void Graphics::Install() { EngineLocal<GraphicsState>::Get(); }

Graphics::LayerId Graphics::AddLayer(int order, std::function<void(RenderDevice&)> draw) {
  GraphicsState* s = EngineLocal<GraphicsState>::Get();
  if (!s) return 0;
  LayerId id = s->next++;
  s->layers.push_back(Layer{id, order, std::move(draw)});
  // The stable sort keeps layers of equal order in the sequence they were added, so later ones
  // draw on top.
  std::stable_sort(s->layers.begin(), s->layers.end(), [](const Layer& a, const Layer& b) { return a.order < b.order; });
  return id;
}

void Graphics::RemoveLayer(LayerId id) {
  if (GraphicsState* s = EngineLocal<GraphicsState>::Find())
    std::erase_if(s->layers, [id](const Layer& l) { return l.id == id; });
}

void Graphics::SetClearColor(Color c) {
  if (GraphicsState* s = EngineLocal<GraphicsState>::Get()) s->clear = c;
}

void Graphics::RenderFrame() {
  GraphicsState* s = EngineLocal<GraphicsState>::Get();
  if (!s) return;
  RenderDevice& r = Backend::renderer();
  r.SetClip(nullptr);
  r.Clear(s->clear);
  // By index, each layer's function copied before it runs: a layer may add
  // or remove layers. No per-frame copy of the whole list.
  for (size_t i = 0; i < s->layers.size(); ++i) {
    auto draw = s->layers[i].draw;
    draw(r);
    // A clip left set by one layer would otherwise cut the next layer or the listeners' drawing.
    r.SetClip(nullptr);
  }
  s->drawn.Raise(r);
  r.Present();
}

Event<RenderDevice&>& Graphics::onFrameDrawn() {
  // Stands in when there is no engine, so callers still get a valid reference; RenderFrame never
  // raises it.
  static Event<RenderDevice&> none;
  GraphicsState* s = EngineLocal<GraphicsState>::Get();
  return s ? s->drawn : none;
}

}  // namespace engine
