#include "battle/FlyNumber.h"

#include "battle/DamageHandle.h"
#include "data/GameManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/res/Template.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "engine/world/Camera.h"
#include "frame/VoskUtils.h"

using namespace engine;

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
  for (Text* t : gameObject()->GetComponentsInChildren<Text>(true)) mLabels.emplace_back(t);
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
  Transform* tr = transform();
  Tween::Kill(tr);
  tr->SetLocalScale(Vector3::one());
  Tween::DOScale(tr, 0.5f, 0.6f).SetEase(Ease::OutBounce).SetUpdate(false);
  Ref<FlyNumber> self(this);
  Tween::DOScale(tr, 0.f, 0.15f)
      .SetDelay(Platform::Random().Range(0.7f, 1.0f))
      .SetUpdate(false)
      .OnComplete([self] {
        FlyNumber* n = self.get();
        if (!n) return;
        n->isRunning = false;
        n->gameObject()->SetActive(false);
        if (FlyNumberManager* m = n->manager.get()) m->freeFlyNumbers.push_back(self);
      });
  isRunning = true;
  Step(Time::deltaTime());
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

void FlyNumber::Update() {
  if (isRunning) Step(Time::deltaTime());
}

void FlyNumber::Step(float dt) {
  mTarget += mForward * (dt * mSpeed);
  if (Camera* world = mainCamera.get()) {
    const Vector3 screen = world->WorldToScreenPoint(mTarget);
    const Vector3 flat{screen.x, screen.y, 0.f};
    // An overlay canvas's world space is the screen itself.
    transform()->SetPosition(canvasCamera ? canvasCamera->ScreenToWorldPoint(flat) : flat);
  }
  mSpeed -= 16.f * dt;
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
  go->transform()->SetAsFirstSibling();
  sInstance = m;
  return m;
}

FlyNumber* FlyNumberManager::Take() {
  while (!freeFlyNumbers.empty()) {
    FlyNumber* n = freeFlyNumbers.front().get();
    freeFlyNumbers.pop_front();
    if (n) return n;
  }
  FlyNumber* n = FlyNumber::Create(transform());
  if (!n) return nullptr;
  ++mCreated;
  n->manager = this;
  n->mainCamera = sMainCamera;
  n->canvasCamera = sCanvasCamera;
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

SK_REGISTER_COMPONENT(FlyNumber, (void)0);
