#pragma once
#include <span>
#include <vector>

#include "engine/world/Renderer.h"

namespace engine {

// A ribbon through its points, turned to face the camera: its width and
// colour run from the start values to the end values along its length.
// Points are in world space, or in the object's space when `useWorldSpace`
// is off. The texture (optional) stretches once along the whole line.
class LineRenderer : public Renderer {
  SK_COMPONENT(LineRenderer, Renderer)

 public:
  bool useWorldSpace = true;
  float startWidth = 1.f;
  float endWidth = 1.f;
  Color startColor = Color::white();
  Color endColor = Color::white();
  SpriteRef sprite;
  BlendMode blend = BlendMode::Alpha;

  int positionCount() const { return static_cast<int>(positions_.size()); }
  void SetPositionCount(int count);
  Vector3 GetPosition(int index) const;
  void SetPosition(int index, Vector3 p);
  void SetPositions(std::span<const Vector3> points);
  const std::vector<Vector3>& positions() const { return positions_; }

  Pass pass() const override { return Pass::Lines; }
  void Draw(WorldDrawContext& ctx) override;

 protected:
  void AddOwnDrawInputs(DrawInputs& in) const override;

 private:
  std::vector<Vector3> positions_;
  SpriteCache cache_;
};

}  // namespace engine
