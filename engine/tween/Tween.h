#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/tween/Ease.h"

namespace engine {

class AudioSource;
class CanvasGroup;
class Graphic;
class Image;
class Material;
class RectTransform;
class Transform;

enum class LoopType {
  Restart,      // each loop starts again from the start value
  Yoyo,         // every other loop runs backwards
  Incremental,  // each loop goes on from where the last one ended
};

enum class RotateMode {
  Fast,           // the shortest way to the end angles
  FastBeyond360,  // the angles as given: -360 turns a full circle
};

// A handle to one running tween. Settings return the handle so they chain:
//   Tween::DOFade(group, 0.f, 0.3f).SetUpdate(true).OnComplete([] { ... });
// A handle whose tween ended or was killed is inert.
class Tweener {
 public:
  Tweener() = default;

  Tweener& SetEase(Ease e);
  // Seconds before the tween starts; the start value is read when it does.
  Tweener& SetDelay(float seconds);
  // loops: how many times it plays (-1: without end).
  Tweener& SetLoops(int loops, LoopType type = LoopType::Restart);
  // true: unscaled time (goes on at time scale 0); false: the game clock.
  Tweener& SetUpdate(bool unscaledTime);
  Tweener& SetId(int64_t id);
  Tweener& SetId(std::string id);
  Tweener& SetId(const char* id) { return SetId(std::string(id ? id : "")); }
  Tweener& SetId(const void* objectId);
  // Ties the tween to an object: it dies with it and kills by it reach it.
  Tweener& SetTarget(const Object* target);
  // The end value is added to the start value.
  Tweener& SetRelative(bool relative = true);
  // Values are rounded to whole numbers.
  Tweener& SetSnapping(bool snapping = true);
  Tweener& OnUpdate(std::function<void()> fn);
  Tweener& OnComplete(std::function<void()> fn);

  // Ends the tween; with complete, the target jumps to the end value first
  // and the completion runs (once).
  void Kill(bool complete = false);
  void Complete() { Kill(true); }

  bool IsActive() const;
  float Duration() const;
  float Elapsed() const;  // seconds into the current loop
  int CompletedLoops() const;

  uint64_t handle() const { return handle_; }
  explicit Tweener(uint64_t h) : handle_(h) {}

 private:
  uint64_t handle_ = 0;
};

// Starting, finding and ending tweens. They advance in the engine's Tweens
// phase; a tween whose target object is destroyed stops without touching it.
class Tween {
 public:
  // The ease of tweens that name none.
  static Ease defaultEase();
  static void SetDefaultEase(Ease e);

  // Plain values through a getter and a setter.
  static Tweener To(std::function<float()> get, std::function<void(float)> set, float to, float duration);
  static Tweener To(std::function<Vector2()> get, std::function<void(Vector2)> set, Vector2 to, float duration);
  static Tweener To(std::function<Vector3()> get, std::function<void(Vector3)> set, Vector3 to, float duration);
  static Tweener To(std::function<Vector4()> get, std::function<void(Vector4)> set, Vector4 to, float duration);
  static Tweener To(std::function<Color()> get, std::function<void(Color)> set, Color to, float duration);

  // Kills by target or by id (an object given to SetId); the number killed.
  static int Kill(const void* targetOrId, bool complete = false);
  static int KillById(std::string_view id, bool complete = false);
  static int KillById(int64_t id, bool complete = false);
  static int Complete(const void* targetOrId) { return Kill(targetOrId, true); }
  static int KillAll(bool complete = false);
  static bool IsTweening(const void* targetOrId);
  static int TotalActive();

  // Transforms.
  static Tweener DOMove(Transform* t, Vector3 to, float duration, bool snapping = false);
  static Tweener DOMoveX(Transform* t, float to, float duration, bool snapping = false);
  static Tweener DOMoveY(Transform* t, float to, float duration, bool snapping = false);
  static Tweener DOMoveZ(Transform* t, float to, float duration, bool snapping = false);
  static Tweener DOLocalMove(Transform* t, Vector3 to, float duration, bool snapping = false);
  static Tweener DOLocalMoveX(Transform* t, float to, float duration, bool snapping = false);
  static Tweener DOLocalMoveY(Transform* t, float to, float duration, bool snapping = false);
  static Tweener DOLocalMoveZ(Transform* t, float to, float duration, bool snapping = false);
  static Tweener DOScale(Transform* t, Vector3 to, float duration);
  static Tweener DOScale(Transform* t, float to, float duration);
  static Tweener DOScaleX(Transform* t, float to, float duration);
  static Tweener DOScaleY(Transform* t, float to, float duration);
  static Tweener DORotate(Transform* t, Vector3 eulerTo, float duration, RotateMode mode = RotateMode::Fast);
  static Tweener DOLocalRotate(Transform* t, Vector3 eulerTo, float duration, RotateMode mode = RotateMode::Fast);
  // Interface rectangles.
  static Tweener DOAnchorPos(RectTransform* t, Vector2 to, float duration, bool snapping = false);
  static Tweener DOAnchorPosX(RectTransform* t, float to, float duration, bool snapping = false);
  static Tweener DOAnchorPosY(RectTransform* t, float to, float duration, bool snapping = false);
  static Tweener DOSizeDelta(RectTransform* t, Vector2 to, float duration, bool snapping = false);
  // Colours and alpha.
  static Tweener DOColor(Graphic* g, Color to, float duration);
  static Tweener DOFade(Graphic* g, float alpha, float duration);
  static Tweener DOFade(CanvasGroup* g, float alpha, float duration);
  static Tweener DOFade(AudioSource* s, float volume, float duration);
  static Tweener DOFillAmount(Image* i, float to, float duration);
  // Material properties; the material is the target.
  static Tweener DOFloat(const std::shared_ptr<Material>& m, std::string property, float to, float duration);
  static Tweener DOColor(const std::shared_ptr<Material>& m, std::string property, Color to, float duration);
  static Tweener DOVector(const std::shared_ptr<Material>& m, std::string property, Vector4 to, float duration);

  // Shakes: random offsets around the start that fade out (fadeOut) and end
  // at the start. vibrato: offsets per second; randomness: degrees (0..180)
  // the direction may turn away from straight back.
  static Tweener DOShakePosition(Transform* t, float duration, Vector3 strength, int vibrato = 10, float randomness = 90.f,
                                 bool snapping = false, bool fadeOut = true);
  static Tweener DOShakePosition(Transform* t, float duration, float strength = 1.f, int vibrato = 10,
                                 float randomness = 90.f, bool snapping = false, bool fadeOut = true);
  static Tweener DOShakeRotation(Transform* t, float duration, Vector3 strength, int vibrato = 10, float randomness = 90.f,
                                 bool fadeOut = true);
  static Tweener DOShakeScale(Transform* t, float duration, Vector3 strength, int vibrato = 10, float randomness = 90.f,
                              bool fadeOut = true);
  static Tweener DOShakeAnchorPos(RectTransform* t, float duration, Vector2 strength, int vibrato = 10,
                                  float randomness = 90.f, bool snapping = false, bool fadeOut = true);
  // Punches: out along `punch` and back, swinging past the start by
  // elasticity (0..1), vibrato times per second, ending at the start.
  static Tweener DOPunchPosition(Transform* t, Vector3 punch, float duration, int vibrato = 10, float elasticity = 1.f,
                                 bool snapping = false);
  static Tweener DOPunchRotation(Transform* t, Vector3 punch, float duration, int vibrato = 10, float elasticity = 1.f);
  static Tweener DOPunchScale(Transform* t, Vector3 punch, float duration, int vibrato = 10, float elasticity = 1.f);
  static Tweener DOPunchAnchorPos(RectTransform* t, Vector2 punch, float duration, int vibrato = 10,
                                  float elasticity = 1.f, bool snapping = false);
};

}  // namespace engine
