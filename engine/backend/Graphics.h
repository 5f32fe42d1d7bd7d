#pragma once
#include <functional>

#include "engine/backend/Backend.h"
#include "engine/core/Event.h"

namespace engine {

// The frame's drawing: clears the output, runs the drawing layers in order
// (the world first, the interface canvases on top), tells listeners that the
// frame is drawn (screenshots read it then) and presents it. Runs in the
// engine's Render phase once installed on the current engine; layers
// install it themselves.
class Graphics {
 public:
  using LayerId = int;
  static constexpr int kWorldOrder = 0;
  static constexpr int kInterfaceOrder = 1000;

  static void Install();
  static LayerId AddLayer(int order, std::function<void(RenderDevice&)> draw);
  static void RemoveLayer(LayerId id);
  static void SetClearColor(Color c);
  // Draws one frame now (tests and the screenshot path may call it directly).
  static void RenderFrame();
  // Raised after the layers drew and before the frame is presented.
  static Event<RenderDevice&>& onFrameDrawn();
};

}  // namespace engine
