#pragma once
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {
class Camera;
class Engine;
class Text;
class Transform;
}  // namespace engine

class FlyNumber;
class FlyNumberManager;

// Where a number's parts lay when it finished: the manager asks the memory
// for them ahead of the number's next show. Addresses only, never read
// through (the number may be gone by then).
struct FlyNumberParts {
  static constexpr int kLabels = 2;
  const void* number = nullptr;
  const void* trans = nullptr;
  const void* object = nullptr;
  const void* labelList = nullptr;
  const void* labelTexts[kLabels] = {};
};

// Finished numbers, oldest first: a queue over one array whose taken front is
// dropped now and then, so that reuse allocates nothing.
class FlyNumberQueue {
 public:
  bool empty() const { return head_ == items_.size(); }
  size_t size() const { return items_.size() - head_; }
  const engine::Ref<FlyNumber>& front() const { return items_[head_].number; }
  // The front's parts; null when empty.
  const FlyNumberParts* frontParts() const { return empty() ? nullptr : &items_[head_].parts; }
  void pop_front() {
    ++head_;
    if (head_ == items_.size()) {
      items_.clear();
      head_ = 0;
    }
  }
  void push_back(engine::Ref<FlyNumber> n, const FlyNumberParts& parts = {}) {
    if (head_ > 0 && items_.size() == items_.capacity()) {
      items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
    items_.push_back({n, parts});
  }

 private:
  struct Entry {
    engine::Ref<FlyNumber> number;
    FlyNumberParts parts;
  };
  std::vector<Entry> items_;
  size_t head_ = 0;
};

// One damage number on the interface canvas. It follows a world point that
// moves along the hit direction while slowing down, bounces to half size,
// then shrinks away and returns to its manager's pool, where its object is
// made inactive (it costs nothing) unless it is taken again within a few
// frames.
class FlyNumber : public engine::Component {
  SK_COMPONENT(FlyNumber, engine::Component)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/FlyNumber";

  engine::Ref<FlyNumberManager> manager;
  engine::Ref<engine::Camera> canvasCamera;
  engine::Ref<engine::Camera> mainCamera;
  bool isRunning = false;
  engine::Ref<engine::Transform> mTrans;

  // The number the template carries, made under `parent`; null (logged)
  // when the template cannot be made.
  static FlyNumber* Create(engine::Transform* parent);

  // Starts one flight from the world point along the direction (any length).
  void Show(const std::string& text, engine::Vector3 hitPoint, engine::Vector3 hitForward);
  void SetColor(engine::Color color);
  // The text shown (the coloured label's).
  std::string text() const;
  engine::Color color() const;
  // The world point the number stands over: where its flight has taken it.
  engine::Vector3 target() const;

 protected:
  void OnDestroy() override;

 private:
  friend class FlyNumberManager;
  // One flight step of this number alone (the one at Show); the manager
  // steps every running number together each frame, on its own copy of the
  // flight, which comes back here when the number finishes.
  void Step(float dt);
  engine::Vector3 mTarget{};
  engine::Vector3 mForward{};
  float mSpeed = 12.f;
  // Its place among the manager's running numbers; -1 while free.
  int mSlot = -1;
  // The coloured label: the child "text", else the root's.
  engine::Text* Label() const;
  // The labels are found once: the template's tree does not change.
  void FindLabels() const;
  // Where its parts lie (FlyNumberParts).
  FlyNumberParts Parts() const;
  mutable bool mLabelsFound = false;
  mutable engine::Ref<engine::Text> mLabel;
  mutable std::vector<engine::Ref<engine::Text>> mLabels;
  // The texts of the first labels, as addresses only.
  mutable const void* mLabelTexts[FlyNumberParts::kLabels] = {};
};

// The static entry of damage numbers and their pool. The manager node is
// made under the root canvas on the first number of a scene and goes with
// the scene.
class FlyNumberManager : public engine::Component {
  SK_COMPONENT(FlyNumberManager, engine::Component)

 public:
  static constexpr const char* kNodeName = "_FlyNumberManager_";
  static constexpr const char* kCriticalTextKey = "@5030";

  static inline engine::Ref<FlyNumberManager> sInstance;
  static inline engine::Ref<engine::Camera> sMainCamera;
  static inline engine::Ref<engine::Camera> sCanvasCamera;

  // Finished numbers that can be reused, oldest first.
  FlyNumberQueue freeFlyNumbers;

  // One number. A strike multiple above 1 puts the critical word on a line
  // above the text; an attacker with damage traits gives the colour.
  static void Show(const std::string& text, engine::Vector3 hitPoint, engine::Vector3 hitForward,
                   engine::Component* attacker, float strikeMultiple);
  static void Show(const std::string& text, engine::Vector3 hitPoint, engine::Vector3 hitForward) {
    Show(text, hitPoint, hitForward, nullptr, 1.f);
  }

  // From this many numbers on, a pool that must grow makes kSpares at once,
  // or a 64th of itself when that is more.
  static constexpr size_t kSparesFrom = 1024;
  static constexpr size_t kSpares = 64;

  // Every number made so far in this scene (flying or free): the largest
  // count alive at once, and past kSparesFrom up to one growth step more.
  size_t numberCount() const { return mCreated; }
  // Numbers in flight.
  size_t runningCount() const { return mFlights.size() - mHoles; }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  friend class FlyNumber;
  // A running number and its two scale tweens: the bounce to half size and,
  // after its delay, the shrink to nothing. Each frame one pass over this
  // array, in the engine's tween phase, steps every number's flight and
  // its tweens as the tween engine would (each tween reads its start scale
  // when it first runs) instead of a component update and two tweens per
  // number.
  struct Flight {
    FlyNumber* number = nullptr;  // null: a finished or destroyed number's hole
    engine::Transform* trans = nullptr;
    int64_t shownFrame = 0;
    // The number's world point and its motion, kept here while it runs so
    // that the pass reads nothing of the number itself.
    engine::Vector3 target, forward;
    float speed = 0.f;
    engine::Vector3 bounceFrom, shrinkFrom;
    float bounceElapsed = 0.f;
    float shrinkDelay = 0.f, shrinkWaited = 0.f, shrinkElapsed = 0.f;
    bool bounceStarted = false, bounceDone = false, shrinkStarted = false;
  };
  static constexpr float kBounceScale = 0.5f;
  static constexpr float kBounceTime = 0.6f;
  static constexpr float kShrinkTime = 0.15f;

  static FlyNumberManager* EnsureInstance();
  FlyNumber* Take();
  FlyNumber* Make();
  // A number starts (or starts again) its flight and its tweens.
  void Start(FlyNumber* n, float shrinkDelay);
  // A number leaves the running ones (shown again, or destroyed).
  void Drop(FlyNumber* n);
  // The flight and the scale tweens of every running number, once a frame.
  void Animate();
  // Back to the pool: not running, last in the free list.
  void Finish(Flight& f);
  // Numbers that finished kRestAfterFrames ago or more and were not taken
  // again are made inactive.
  void DeactivateFinished();
  static constexpr int64_t kRestAfterFrames = 4;
  // Drops the holes once they are half the array (never inside a pass).
  void CompactIfSparse();

  size_t mCreated = 0;
  std::vector<Flight> mFlights;  // in the order shown
  size_t mHoles = 0;
  struct Finished {
    engine::Ref<FlyNumber> number;
    int64_t frame = 0;
  };
  std::vector<Finished> mFinished;  // oldest first from mFinishedHead
  size_t mFinishedHead = 0;
  int mPasses = 0;
  engine::Ref<engine::Camera> mMainCamera, mCanvasCamera;
  engine::Engine* mEngine = nullptr;
  int mAnimateSystem = 0;
};
