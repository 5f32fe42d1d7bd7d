/*
 * Mirrors the wallet's balance in a label and offers its coin icon as the landing point for coins.
 * Awake claims the shared instance and the coin target, and OnDestroy gives them back.
 */
#include "home/TokenBox.h"

#include "data/GameManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/CanvasGroup.h"
#include "frame/CustomExtension.h"
#include "frame/InstantiateWith.h"

using namespace engine;

TokenBox* TokenBox::Create(Transform* parent) {
  if (TokenBox* live = instance()) return live;
  return InstantiateWith<TokenBox>(kTemplatePath, parent, "coin box");
}

void TokenBox::Awake() {
  sInstance = this;
  // The box is looked up at each call, so the function holds no pointer to it and yields null when
  // none is live.
  GameManagerTexts::coinTarget = [] {
    TokenBox* box = instance();
    return box ? box->cccoinIconTransform() : nullptr;
  };
  mCoinHandle = GameManager::onCoinChanged.Add(this, [this](int count) { OnCoinChanged(count); });
  // The event reports only later changes, so the label is filled once by hand.
  OnCoinChanged(GameManager::coin());
}

void TokenBox::OnDestroy() {
  GameManager::onCoinChanged.Remove(mCoinHandle);
  mCoinHandle = 0;
  // Only the registered box clears the shared state.
  if (sInstance.get() == this) {
    sInstance.Reset();
    GameManagerTexts::coinTarget = nullptr;
  }
}

void TokenBox::OnCoinChanged(int count) {
  if (Image* icon = cccoinIcon_Image()) CustomExtension::Flash(icon, 0.75f);
  if (Text* label = cccoinCount_Text()) label->SetText(CustomExtension::KM(count));
}

void TokenBox::Show() { SetAlpha(1.f); }
void TokenBox::Hide() { SetAlpha(0.f); }

void TokenBox::SetAlpha(float alpha) {
  CanvasGroup* group = GetComponent<CanvasGroup>();
  if (!group) group = gameObject()->AddComponent<CanvasGroup>();
  group->SetAlpha(alpha);
}
