#include "battle/FlyNumber.h"

#include <algorithm>
#include <cmath>

#include "battle/DamageHandle.h"
#include "data/GameManager.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Prefetch.h"
#include "engine/platform/Platform.h"
#include "engine/time/Time.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "engine/world/Camera.h"
#include "frame/VoskUtils.h"

using namespace engine;

namespace {

// Where a damage number stands on the canvas: at the screen point where the
// world camera sees its world point. An overlay canvas (no canvas camera)
// has the screen itself as its world space. The cameras are read once and
// serve any number of points.
struct CanvasProjection {
  Camera::Frame world, canvas;
  float pw = 1.f, ph = 1.f, cw = 1.f, ch = 1.f;
  bool hasCanvas = false;

  CanvasProjection() = default;
  CanvasProjection(const Camera& worldCamera, const Camera* canvasCamera)
      : world(worldCamera.frame()),
        pw(static_cast<float>(worldCamera.pixelWidth())),
        ph(static_cast<float>(worldCamera.pixelHeight())),
        hasCanvas(canvasCamera != nullptr) {
    if (!canvasCamera) return;
    canvas = canvasCamera->frame();
    cw = static_cast<float>(canvasCamera->pixelWidth());
    ch = static_cast<float>(canvasCamera->pixelHeight());
  }

  Vector3 Place(Vector3 target) const {
    const Vector3 vp = world.ToViewport(target);
    const Vector3 flat{vp.x * pw, vp.y * ph, 0.f};
    return hasCanvas ? canvas.FromViewport({flat.x / cw, flat.y / ch, 0.f}) : flat;
  }
};

// One flight step: the world point moves along the hit direction while the
// number slows down. Callers place the number at the new point; the pass
// over every number keeps its projection in a local, so that the stores of
// the step cannot be taken to change it.
void Fly(Vector3& target, Vector3 forward, float& speed, float dt) {
  target += forward * (dt * speed);
  speed -= 16.f * dt;
}

// The lines of an object that a pass is about to touch, asked for ahead so
// that thousands of numbers scattered over the heap do not each wait on memory.
void Prefetch(const void* p, size_t bytes) { engine::PrefetchLines<true>(p, bytes); }

}  // namespace

FlyNumber* FlyNumber::Create(Transform* parent) {
  GameObject* go = VoskUtils::Instantiate(kTemplatePath, parent);
  if (!go) {
    Log::Error("FlyNumber: no template at '", kTemplatePath, "'");
    return nullptr;
  }
  if (FlyNumber* n = go->GetComponent<FlyNumber>()) return n;
  Log::Warning("FlyNumber: the template '", kTemplatePath, "' carries no FlyNumber; one is added");
  return go->AddComponent<FlyNumber>();
}

void FlyNumber::FindLabels() const {
  if (mLabelsFound) return;
  mLabelsFound = true;
  Text* label = nullptr;
  if (GameObject* child = VoskUtils::FindGameObjectByName(gameObject(), "text")) label = child->GetComponent<Text>();
  mLabel = label ? label : GetComponent<Text>();
  for (Text* t : gameObject()->GetComponentsInChildren<Text>(true)) {
    if (mLabels.size() < FlyNumberParts::kLabels) mLabelTexts[mLabels.size()] = &t->text();
    mLabels.emplace_back(t);
  }
}

FlyNumberParts FlyNumber::Parts() const {
  FindLabels();
  FlyNumberParts p;
  p.number = this;
  p.trans = transform();
  p.object = gameObject();
  p.labelList = mLabels.data();
  for (int i = 0; i < FlyNumberParts::kLabels; ++i) p.labelTexts[i] = mLabelTexts[i];
  return p;
}

Text* FlyNumber::Label() const {
  FindLabels();
  return mLabel.get();
}

void FlyNumber::Show(const std::string& text, Vector3 hitPoint, Vector3 hitForward) {
  mForward = hitForward.normalized();
  mTarget = hitPoint;
  mTrans = transform();
  mSpeed = Platform::Random().Range(6.f, 12.f);

  // Every label gets the text: the coloured one and any outline below it.
  FindLabels();
  for (const Ref<Text>& label : mLabels)
    if (Text* t = label.get()) t->SetText(text);
  if (!gameObject()->activeSelf()) gameObject()->SetActive(true);
  transform()->SetLocalScale(Vector3::one());
  const float shrinkDelay = Platform::Random().Range(0.7f, 1.0f);
  isRunning = true;
  // Its first step is taken before the manager copies the flight.
  Step(Time::deltaTime());
  if (FlyNumberManager* m = manager.get()) m->Start(this, shrinkDelay);
  else Log::Warning("FlyNumber: shown without a manager; it stays where it is placed");
}

void FlyNumber::SetColor(Color color) {
  if (Text* t = Label()) t->SetColor(color);
}

std::string FlyNumber::text() const {
  Text* t = Label();
  return t ? t->text() : std::string();
}

Color FlyNumber::color() const {
  Text* t = Label();
  return t ? t->color() : Color::white();
}

Vector3 FlyNumber::target() const {
  if (mSlot >= 0)
    if (FlyNumberManager* m = manager.get())
      if (static_cast<size_t>(mSlot) < m->mFlights.size() && m->mFlights[static_cast<size_t>(mSlot)].number == this)
        return m->mFlights[static_cast<size_t>(mSlot)].target;
  return mTarget;
}

void FlyNumber::Step(float dt) {
  Fly(mTarget, mForward, mSpeed, dt);
  if (Camera* world = mainCamera.get())
    transform()->SetPosition(CanvasProjection(*world, canvasCamera.get()).Place(mTarget));
}

void FlyNumber::OnDestroy() {
  if (mSlot < 0) return;
  if (FlyNumberManager* m = manager.get()) m->Drop(this);
  mSlot = -1;
}

// ---- FlyNumberManager ----

void FlyNumberManager::Awake() {
  mEngine = &Engine::Current();
  mAnimateSystem = mEngine->AddSystem(Engine::Phase::Tweens, [this] { Animate(); });
}

void FlyNumberManager::OnDestroy() {
  if (mEngine) mEngine->RemoveSystem(mAnimateSystem);
  mEngine = nullptr;
  // The numbers go with this node; they are not touched again.
  mFlights.clear();
  mHoles = 0;
  mFinished.clear();
  mFinishedHead = 0;
}

void FlyNumberManager::Start(FlyNumber* n, float shrinkDelay) {
  // Shown again while still running: its old flight ends where it stands.
  if (n->mSlot >= 0) Drop(n);
  Flight f;
  f.number = n;
  f.trans = n->transform();
  f.shownFrame = Time::frameCount();
  f.target = n->mTarget;
  f.forward = n->mForward;
  f.speed = n->mSpeed;
  f.shrinkDelay = std::isfinite(shrinkDelay) && shrinkDelay > 0.f ? shrinkDelay : 0.f;
  n->mSlot = static_cast<int>(mFlights.size());
  // Grown in steps of a quarter: a larger crowd of numbers costs few moves.
  if (mFlights.size() == mFlights.capacity()) mFlights.reserve(std::max<size_t>(64, mFlights.size() + mFlights.size() / 4));
  mFlights.push_back(f);
}

void FlyNumberManager::Drop(FlyNumber* n) {
  const int slot = n->mSlot;
  n->mSlot = -1;
  if (slot < 0 || static_cast<size_t>(slot) >= mFlights.size()) return;
  Flight& f = mFlights[static_cast<size_t>(slot)];
  if (f.number != n) return;
  f.number = nullptr;
  ++mHoles;
  CompactIfSparse();
}

void FlyNumberManager::Animate() {
  const float frameDt = Time::deltaTime();
  const int64_t frame = Time::frameCount();
  const Ease shrinkEase = Tween::defaultEase();
  // The cameras and the pool's own pose are read once for every number.
  Camera* world = isActiveAndEnabled() ? mMainCamera.get() : nullptr;
  const CanvasProjection projection = world ? CanvasProjection(*world, mCanvasCamera.get()) : CanvasProjection();
  Transform* self = transform();
  const Matrix4x4 toLocal = self->worldToLocalMatrix();
  const bool selfRect = self->isRect();
  const Rect selfRectangle = selfRect ? static_cast<RectTransform*>(self)->rect() : Rect{};
  DeactivateFinished();
  // Numbers shown by this pass's own completions wait for the next frame.
  const size_t count = mFlights.size();
  constexpr size_t kAhead = 12;
  ++mPasses;
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) {
      const Flight& next = mFlights[i + kAhead];
      if (next.number) Prefetch(next.trans, sizeof(RectTransform));
    }
    Flight& f = mFlights[i];
    FlyNumber* n = f.number;
    if (!n) continue;
    Transform* tr = f.trans;

    // The flight step; a number shown this frame has had its own at Show.
    if (f.shownFrame != frame) {
      Fly(f.target, f.forward, f.speed, frameDt);
      if (world) {
        const Vector3 placed = projection.Place(f.target);
        if (tr->parent() != self) tr->SetPosition(placed);
        else if (selfRect && tr->isRect())
          static_cast<RectTransform*>(tr)->SetLocalPositionWithin(selfRectangle, toLocal.MultiplyPoint3x4(placed));
        else tr->SetLocalPosition(toLocal.MultiplyPoint3x4(placed));
      }
    }

    // The bounce and the shrink, stepped as the tween engine steps a tween.
    if (!f.bounceDone) {
      if (!f.bounceStarted) {
        f.bounceStarted = true;
        f.bounceFrom = tr->localScale();
      }
      f.bounceElapsed += frameDt;
      const bool done = f.bounceElapsed >= kBounceTime;
      const float p = EvaluateEase(Ease::OutBounce, done ? 1.f : f.bounceElapsed / kBounceTime);
      const Vector3 a = f.bounceFrom;
      tr->SetLocalScale({a.x + (kBounceScale - a.x) * p, a.y + (kBounceScale - a.y) * p, a.z + (kBounceScale - a.z) * p});
      if (done) f.bounceDone = true;
    }
    float dt = frameDt;
    if (f.shrinkWaited < f.shrinkDelay) {
      f.shrinkWaited += dt;
      if (f.shrinkWaited < f.shrinkDelay) continue;
      dt = f.shrinkWaited - f.shrinkDelay;  // the part of the frame past the delay
      f.shrinkWaited = f.shrinkDelay;
    }
    if (!f.shrinkStarted) {
      f.shrinkStarted = true;
      f.shrinkFrom = tr->localScale();
    }
    f.shrinkElapsed += dt;
    const bool done = f.shrinkElapsed >= kShrinkTime;
    const float p = EvaluateEase(shrinkEase, done ? 1.f : f.shrinkElapsed / kShrinkTime);
    const Vector3 a = f.shrinkFrom;
    tr->SetLocalScale({a.x - a.x * p, a.y - a.y * p, a.z - a.z * p});
    if (done) Finish(f);
  }
  --mPasses;
  CompactIfSparse();
}

void FlyNumberManager::Finish(Flight& f) {
  FlyNumber* n = f.number;
  f.number = nullptr;
  ++mHoles;
  n->mTarget = f.target;
  n->mSpeed = f.speed;
  n->mSlot = -1;
  n->isRunning = false;
  const Ref<FlyNumber> ref(n);
  freeFlyNumbers.push_back(ref, n->Parts());
  // At scale 0 it shows nothing; it is put to rest a few frames on unless
  // a hit takes it again before (under a crowd most are taken at once).
  if (mFinishedHead > 0 && mFinished.size() == mFinished.capacity()) {
    mFinished.erase(mFinished.begin(), mFinished.begin() + static_cast<std::ptrdiff_t>(mFinishedHead));
    mFinishedHead = 0;
  }
  mFinished.push_back({ref, Time::frameCount()});
}

void FlyNumberManager::DeactivateFinished() {
  const int64_t frame = Time::frameCount();
  while (mFinishedHead < mFinished.size() && frame - mFinished[mFinishedHead].frame >= kRestAfterFrames) {
    FlyNumber* n = mFinished[mFinishedHead].number.get();
    ++mFinishedHead;
    if (n && !n->isRunning && n->gameObject()->activeSelf()) n->gameObject()->SetActive(false);
  }
  if (mFinishedHead == mFinished.size()) {
    mFinished.clear();
    mFinishedHead = 0;
  }
}

void FlyNumberManager::CompactIfSparse() {
  if (mPasses > 0 || mHoles == 0 || mHoles * 2 < mFlights.size()) return;
  size_t w = 0;
  for (size_t r = 0; r < mFlights.size(); ++r) {
    if (!mFlights[r].number) continue;
    if (w != r) {
      mFlights[w] = mFlights[r];
      mFlights[w].number->mSlot = static_cast<int>(w);
    }
    ++w;
  }
  mFlights.resize(w);
  mHoles = 0;
}

FlyNumberManager* FlyNumberManager::EnsureInstance() {
  if (FlyNumberManager* m = sInstance.get()) return m;
  Canvas* canvas = VoskUtils::RootCanvas();
  if (!canvas) {
    Log::Warning("FlyNumberManager: no root canvas; the number is not shown");
    return nullptr;
  }
  sMainCamera = Camera::main();
  sCanvasCamera = canvas->renderMode == Canvas::RenderMode::WorldSpace ? dynamic_cast<Camera*>(canvas->worldCamera.get())
                                                                       : nullptr;
  GameObject* go = VoskUtils::AddChild(GameObject::Create(kNodeName, nullptr, true), canvas->transform());
  auto* m = go->AddComponent<FlyNumberManager>();
  m->mMainCamera = sMainCamera;
  m->mCanvasCamera = sCanvasCamera;
  go->transform()->SetAsFirstSibling();
  sInstance = m;
  return m;
}

FlyNumber* FlyNumberManager::Make() {
  FlyNumber* n = FlyNumber::Create(transform());
  if (!n) return nullptr;
  ++mCreated;
  n->manager = this;
  n->mainCamera = sMainCamera;
  n->canvasCamera = sCanvasCamera;
  return n;
}

FlyNumber* FlyNumberManager::Take() {
  while (!freeFlyNumbers.empty()) {
    FlyNumber* n = freeFlyNumbers.front().get();
    freeFlyNumbers.pop_front();
    if (!n) continue;
    // Under a crowd the next hit takes the next free number: what its show
    // touches is asked for while this one is shown.
    if (const FlyNumberParts* next = freeFlyNumbers.frontParts()) {
      Prefetch(next->number, sizeof(FlyNumber));
      Prefetch(next->trans, sizeof(RectTransform));
      Prefetch(next->object, sizeof(GameObject));
      Prefetch(next->labelList, sizeof(Ref<Text>) * FlyNumberParts::kLabels);
      for (const void* text : next->labelTexts) Prefetch(text, sizeof(std::string));
    }
    return n;
  }
  FlyNumber* n = Make();
  if (!n || mCreated < kSparesFrom) return n;
  // A large crowd grows its pool by a handful at a time, so that its
  // largest count alive, creeping up now and then, finds numbers waiting
  // instead of making one in the middle of a fight each time.
  const size_t spares = std::max(kSpares, mCreated / 64);
  for (size_t i = 1; i < spares; ++i) {
    FlyNumber* spare = Make();
    if (!spare) break;
    spare->transform()->SetLocalScale(Vector3::zero());
    spare->gameObject()->SetActive(false);
    freeFlyNumbers.push_back(Ref<FlyNumber>(spare));
  }
  return n;
}

void FlyNumberManager::Show(const std::string& text, Vector3 hitPoint, Vector3 hitForward, Component* attacker,
                            float strikeMultiple) {
  FlyNumberManager* m = EnsureInstance();
  if (!m) return;
  FlyNumber* n = m->Take();
  if (!n) return;
  const std::string shown = strikeMultiple > 1.f ? GameManager::GetText(kCriticalTextKey) + "\n" + text : text;
  n->Show(shown, hitPoint, hitForward);
  if (auto* handle = dynamic_cast<IDamageHandle*>(attacker)) n->SetColor(handle->color());
}
