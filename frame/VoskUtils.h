#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <vector>

#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/res/Instantiate.h"
#include "frame/CachedNodes.h"

namespace engine {
class Camera;
class Canvas;
class SkinnedMeshRenderer;
class Texture;
}  // namespace engine

// Finding children by name, making objects from templates by resource path,
// and the safe-area margins.
class VoskUtils {
 public:
  // The first direct child named `name`, in child order.
  static engine::GameObject* FindGameObjectByName(engine::GameObject* parent, std::string_view name);
  // Direct children first, then the whole subtree of each child in child
  // order (that child's direct children first again). The root never
  // matches; inactive objects are found.
  static engine::GameObject* FindGameObjectByNameInAllChildren(engine::GameObject* parent, std::string_view name);
  template <class T>
  static T* FindComponent(engine::GameObject* parent, std::string_view name) {
    engine::GameObject* go = FindGameObjectByNameInAllChildren(parent, name);
    return go ? go->GetComponent<T>() : nullptr;
  }

  // Template loading goes through an optional hook (nothing in the game sets one).
  using LoadHook = std::function<std::shared_ptr<const engine::Template>(const std::string&)>;
  static std::shared_ptr<const engine::Template> ResourcesLoad(const std::string& path);
  static engine::Event<const std::string&>::Handle AddResourcesLoad(LoadHook hook);
  static void RemoveResourcesLoad(engine::Event<const std::string&>::Handle h);
  static void OverrideResourcesLoad(LoadHook hook);

  static engine::GameObject* Instantiate(const std::string& path);
  // A copy of the template under `parent` (a scene root when null), keeping
  // the template's own local pose.
  static engine::GameObject* Instantiate(const std::string& path, engine::Transform* parent);
  static engine::GameObject* Instantiate(const std::string& path, engine::Transform* parent, engine::Vector3 localPosition,
                                         engine::Quaternion localRotation, engine::Vector3 localScale);
  static engine::GameObject* AddChild(engine::GameObject* child, engine::Transform* parent);
  static engine::GameObject* AddChild(engine::GameObject* child, engine::Transform* parent,
                                      engine::Vector3 localPosition, engine::Quaternion localRotation,
                                      engine::Vector3 localScale);
  static engine::Transform* CreateTransform(const std::string& name, engine::Transform* parent);
  static engine::GameObject* CreateGameObject(const std::string& name, engine::Transform* parent);
  static engine::GameObject* CreateGameObject(const std::string& name, engine::Transform* parent,
                                              engine::Vector3 localPosition, engine::Quaternion localRotation,
                                              engine::Vector3 localScale);
  // The active scene object named "Canvas" (looked up on every call).
  static engine::GameObject* RootCanvasObject();
  // Its canvas component; null when there is no such object or it has none.
  static engine::Canvas* RootCanvas();

  static float safeAreaLeft();
  static float safeAreaTop();
  static float safeAreaRight();
  static float safeAreaBottom();

  // ---- 2D geometry of polygons (points in order; the last edge closes) ----
  struct PolygonPointSet {
    std::vector<engine::Vector2> Points;
    int Side = 0;  // 1 left of the cut line, -1 right
  };

  // Signed angle in degrees from one vector to another, counter-clockwise
  // positive; exactly opposite vectors give -180.
  static float CalcIncludedAngle2D(engine::Vector2 from, engine::Vector2 to);
  static bool IsPointInPoly2D(engine::Vector2 point, const std::vector<engine::Vector2>& poly);
  static float IsPointOnLine2D(engine::Vector2 p, engine::Vector2 start, engine::Vector2 end);
  static double mult(engine::Vector2 a, engine::Vector2 b, engine::Vector2 c);
  static float CalcTriangleArea2D(engine::Vector3 p1, engine::Vector3 p2, engine::Vector3 p3);
  static float CalcPolygonArea2D(const std::vector<engine::Vector2>& points);
  static bool ClosestPointOnLine2D(engine::Vector2 point, engine::Vector2 start, engine::Vector2 end,
                                   engine::Vector2& retPoint, float& d);
  static engine::Vector2 CalcLineIntersection2D(engine::Vector2 p1, engine::Vector2 p2, engine::Vector2 p3,
                                                engine::Vector2 p4);
  static bool IsLineSegmentIntersect(engine::Vector2 aa, engine::Vector2 bb, engine::Vector2 cc, engine::Vector2 dd);
  static std::vector<engine::Vector2> BezierCurve(int precision, const std::vector<engine::Vector2>& points) {
    return BezierCurveWithArray(precision, points);
  }
  static std::vector<engine::Vector2> BezierCurveWithArray(int precision, const std::vector<engine::Vector2>& points);
  static std::vector<engine::Vector3> SmoothingPolygon2D(const std::vector<engine::Vector3>& points, float range,
                                                         int precision, bool cornerEquidistance);
  static std::vector<engine::Vector2> OptimizePolygon2D(const std::vector<engine::Vector2>& inpoints,
                                                        float optimization);
  // Ear-splitting triangulation of a simple polygon, either winding: n - 2
  // triangles in the polygon's winding. False (no triangles) for fewer than
  // 3 points or a polygon whose edges cross.
  static bool Polygon2Triangles2D(const std::vector<engine::Vector2>& points, std::vector<int>& triangles);
  static bool Polygon2Triangles2D(const std::vector<engine::Vector3>& points, std::vector<int>& triangles);
  static bool CutPolygon2D(engine::Vector2 start, engine::Vector2 end, const std::vector<engine::Vector2>& points,
                           std::vector<PolygonPointSet>& polygons);
  static bool CutPolygon2D(engine::Vector2 start, engine::Vector2 end, float cutLineWidth, float minArea,
                           const std::vector<engine::Vector2>& points, std::vector<PolygonPointSet>& polygons);
  static void CalcThreePointsIntersection2D(float width, engine::Vector2& up, engine::Vector2& down,
                                            const std::vector<engine::Vector2>& threePoints);
  static bool CalcPolygonOutlineBorder2D(const std::vector<engine::Vector2>& linePoints, float width,
                                         std::vector<engine::Vector2>& borderPoints, std::vector<engine::Vector2>& uvs,
                                         std::vector<int>& triangles, bool calcUv);
  static void CalcPolygonOutline(const std::vector<engine::Vector3>& polygonPoints, float radius,
                                 std::vector<engine::Vector3>& borderPoints, std::vector<engine::Vector2>& uvs,
                                 std::vector<int>& triangles);
  static void CalcPolygonHighlightArea(const std::vector<engine::Vector3>& points, engine::Vector2 lightDirection,
                                       float width, std::vector<engine::Vector3>& vertices,
                                       std::vector<int>& triangles, std::vector<engine::Vector2>& uv);

  // ---- colour and point-array conversions ----
  // Hue in degrees [0, 360), or -1 for black; s and v in the input's range.
  static void RGB2HSV(engine::Color rgb, float& h, float& s, float& v);
  static engine::Color HSV2RGB(float h, float s, float v, float alpha = 1.f);
  static std::vector<engine::Vector2> V3sToV2s(const std::vector<engine::Vector3>& v);
  static std::vector<engine::Vector3> V2sToV3s(const std::vector<engine::Vector2>& v);

  // ---- camera, layers and skins ----
  // A new w x h texture of the world as `camera` sees it, drawn as on a
  // screen of that size. Null, with a log line, for no camera or a size
  // that is not positive or above kMaxSnapshotSize.
  static constexpr int kMaxSnapshotSize = 16384;
  static std::shared_ptr<engine::Texture> Snapshoot(engine::Camera* camera, int w, int h);
  // The mask of the named layers (bit n for layer n); a name that names no
  // layer adds nothing.
  static int NameToLayer(const std::vector<std::string>& layerNames);
  // Puts the object of every world renderer on `object` and its active
  // descendants (interface graphics are not renderers) into the named layer.
  // An unknown layer name changes nothing and is logged.
  static void SetAllRenderersLayer(engine::GameObject* object, std::string_view layerName);
  // Binds the first skinned mesh under `newSkinObject` to `targetBones` by
  // bone name, moves the mesh's object up beside `newSkinObject` (keeping
  // its world pose) and destroys the rest of `newSkinObject` at the end of
  // the frame. A bone with no namesake among the targets keeps its slot and
  // its old bone, so the mesh's bone indices stay right; likewise the root
  // bone. Null (logged) when there is no skinned mesh.
  static engine::SkinnedMeshRenderer* Skin2Skeleton(engine::GameObject* newSkinObject,
                                                    const std::vector<engine::Transform*>& targetBones);

  // Cached lookups behind the cc<Node> accessors.
  static engine::GameObject* CachedNode(const engine::Component* owner, engine::Ref<engine::GameObject>& cache,
                                        std::string_view name);
};
