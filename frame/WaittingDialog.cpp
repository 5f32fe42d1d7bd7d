#include "frame/WaittingDialog.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/time/Time.h"
#include "engine/ui/CanvasGroup.h"
#include "frame/VoskUtils.h"

void WaittingDialog::Show() {
  WaittingDialog* dialog = sInstance.get();
  if (!dialog) {
    engine::GameObject* go = VoskUtils::Instantiate(kTemplatePath);
    if (!go) {
      // The overlay only shows that something is under way; the flow goes on without its picture.
      engine::Log::Warning("wait overlay template '", kTemplatePath, "' is missing; showing a bare overlay");
      go = engine::GameObject::Create("WaittingDialog", nullptr, true);
    }
    dialog = go->AddComponent<WaittingDialog>();
  }
  dialog->StartFade(1.f, false);
}

void WaittingDialog::Hide() {
  if (WaittingDialog* dialog = sInstance.get()) dialog->StartFade(0.f, true);
}

void WaittingDialog::Awake() {
  sInstance = this;
  engine::DontDestroyOnLoad(gameObject());
  mAlpha = 0.f;
}

void WaittingDialog::OnDestroy() {
  if (sInstance.get() == this) sInstance.Reset();
  StopCoroutine(mFade);
  mFade = {};
}

void WaittingDialog::ApplyAlpha() {
  if (auto* group = GetComponent<engine::CanvasGroup>()) group->SetAlpha(mAlpha);
}

void WaittingDialog::Update() {
  // The spinner turns on unscaled time, so it also turns while the game clock stands still.
  if (!mSpinner) {
    engine::GameObject* s = VoskUtils::FindGameObjectByNameInAllChildren(gameObject(), "spinner");
    if (!s) return;
    mSpinner = s->transform();
  }
  mSpinner->Rotate({0.f, 0.f, -360.f * engine::Time::unscaledDeltaTime()});
}

void WaittingDialog::StartFade(float to, bool destroyAtEnd) {
  // The running fade stops where it is, without finishing.
  StopCoroutine(mFade);
  mFadingOut = destroyAtEnd;
  mFade = StartCoroutine(Fade(to, destroyAtEnd));
}

engine::Routine WaittingDialog::Fade(float to, bool destroyAtEnd) {
  const float from = mAlpha;
  float elapsed = 0.f;
  while (elapsed < kFadeSeconds) {
    co_await engine::NextFrame{};
    elapsed += engine::Time::unscaledDeltaTime();
    float t = std::min(1.f, elapsed / kFadeSeconds);
    mAlpha = from + (to - from) * t;
    ApplyAlpha();
  }
  mAlpha = to;
  ApplyAlpha();
  mFade = {};
  if (destroyAtEnd) engine::Destroy(gameObject());
}
