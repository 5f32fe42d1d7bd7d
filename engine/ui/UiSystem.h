#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "engine/backend/Backend.h"
#include "engine/core/Engine.h"
#include "engine/core/Math.h"

namespace engine {

class Canvas;
class CanvasCamera;
class Graphic;
class GridLayoutGroup;
class RenderDevice;

// What the walk of a canvas knows about a graphic when it reaches it.
struct GraphicVisit {
  Graphic* graphic = nullptr;
  float alpha = 1.f;          // product of the canvas groups above
  bool blocksRaycasts = true;
  bool clipped = false;       // a RectMask is above
  Rect clip;                  // screen pixels, when clipped
  const CanvasCamera* camera = nullptr;  // the camera of a world-space canvas
  float scale = 1.f;          // screen pixels per canvas unit of the root canvas
};

// The per-engine interface state: canvases, layout groups, the drawing
// layer and the late-frame layout pass. Made when the first canvas wakes.
class UiSystem {
 public:
  void Install(Engine& e);
  static UiSystem* Get();   // makes it
  static UiSystem* Find();  // only looks

  void AddCanvas(Canvas* c);
  void RemoveCanvas(Canvas* c);
  void AddLayout(GridLayoutGroup* g);
  void RemoveLayout(GridLayoutGroup* g);

  // Fits the root canvases to the screen and runs the layout groups.
  void UpdateLayout();
  // Root canvases in drawing order (sortingOrder, then age); the list is
  // reused by the next call.
  const std::vector<Canvas*>& RootCanvases();
  // Visits every drawable graphic in drawing order.
  void Walk(const std::function<void(const GraphicVisit&)>& fn);
  void Draw(RenderDevice& r);

  // Counts of the drawing pass since the interface state was made: meshes
  // made (a graphic drawn again unchanged makes none) and frames whose draw
  // calls were put together again rather than re-sent as they were.
  struct DrawStats {
    uint64_t meshBuilds = 0;
    uint64_t batchRebuilds = 0;
  };
  const DrawStats& drawStats() const { return stats_; }

 private:
  template <class Fn>
  void WalkWith(Fn& fn);
  struct DrawBuffers;

  std::vector<Canvas*> canvases_;
  std::vector<GridLayoutGroup*> layouts_;
  std::vector<Canvas*> roots_;
  // Vertex, index and mesh buffers of the drawing pass, kept between frames
  // so that a steady frame allocates nothing.
  std::shared_ptr<DrawBuffers> buffers_;
  DrawStats stats_;
};

}  // namespace engine
