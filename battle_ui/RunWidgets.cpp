/*
 * Drives three widgets of the run screen, each created from its own template and tolerant of
 * missing child nodes. The experience bar is pushed: its owner passes the run data to RefreshExp
 * or EnterUpgrade, and both first reset the bar's material. The counters instead subscribe to the
 * selected run's events in Awake and must unsubscribe before they go. The magnet button keeps a
 * shown flag that decides both its slides and whether a tap is passed on.
 */
#include "battle_ui/RunWidgets.h"

#include <string>

#include "data/GameManager.h"
#include "data/LevelData.h"
#include "data/LevelManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/gfx/Material.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/CustomButton.h"
#include "frame/CustomExtension.h"
#include "frame/InstantiateWith.h"
#include "frame/VoskUtils.h"

using engine::Ease;
using engine::Tween;

namespace {
template <class T>
T* CreateWidget(const char* path, engine::Transform* parent) {
  return InstantiateWith<T>(path, parent, "run screen");
}

// Material property ids: stable small numbers per name, for the life of the process.
int PropertyId(const char* name) { return static_cast<int>(std::hash<std::string>{}(name) & 0x7fffffff); }

constexpr const char* kFluxayOffset = "_FluxayOffset";
constexpr const char* kRibbonOffset = "_RibbonOffset";
}  // namespace

// --- experience bar ---------------------------------------------------------------------------

GameSceneExpBar* GameSceneExpBar::Create(engine::Transform* parent) {
  return CreateWidget<GameSceneExpBar>(kTemplatePath, parent);
}

void GameSceneExpBar::Awake() {
  GameManager::FitText(gameObject());
  mValue = VoskUtils::FindComponent<engine::Image>(gameObject(), "value");
  mLevel = VoskUtils::FindComponent<engine::Text>(gameObject(), "level");
  // Placeholder level until the first RefreshExp or EnterUpgrade writes the run's own text.
  if (engine::Text* level = mLevel.get()) level->SetText("1");
  if (engine::Image* value = mValue.get()) {
    value->SetFillAmount(0.f);
    // The bar's own copy: the sweep and the ribbon belong to this bar alone.
    if (value->material()) value->SetMaterial(value->material()->Clone());
    // Reads the material again after the clone, so the texel size lands on the bar's own copy and
    // not on the shared one.
    if (const auto& m = value->material()) m->SetVector("_TexelSize", CustomExtension::TexelSize(value));
  } else {
    engine::Log::Warning("experience bar: the template has no filled image 'value'");
  }
  // PropertyId masks the hash to 31 bits, so an id is never negative and cannot be mistaken for
  // the fields' initial -1.
  mShaderID_FluxayOffset = PropertyId(kFluxayOffset);
  mShaderID_RibbonOffset = PropertyId(kRibbonOffset);
}

// Returns null without an image or material, and callers then skip the animation but still set
// fill and level. The kill comes before the writes, since a running tween would overwrite the rest
// values; it is also what ends the endless ribbon once the card is chosen and RefreshExp follows.
std::shared_ptr<engine::Material> GameSceneExpBar::ResetMaterial() {
  engine::Image* value = mValue.get();
  std::shared_ptr<engine::Material> m = value ? value->material() : nullptr;
  if (!m) return nullptr;
  Tween::Kill(m.get());
  m->SetFloat(kRibbonOffset, 0.f);
  m->SetFloat(kFluxayOffset, 1.f);
  return m;
}

void GameSceneExpBar::SetProgress(float fill, const LevelData& levelData) {
  if (engine::Image* value = mValue.get()) value->SetFillAmount(fill);
  if (engine::Text* level = mLevel.get()) level->SetText(levelData.playerExpLevelDescription());
}

void GameSceneExpBar::RefreshExp(const LevelData& levelData) {
  // The sweep runs from the rest value 1 down to -2 once and stays there until the next reset.
  if (auto m = ResetMaterial()) Tween::DOFloat(m, kFluxayOffset, -2.f, 0.15f).SetUpdate(true);
  SetProgress(levelData.playerExpLevelProgress(), levelData);
}

void GameSceneExpBar::EnterUpgrade(const LevelData& levelData) {
  // The ribbon repeats its run from 0 to -2 every 0.3 seconds, because -1 loops means no end.
  if (auto m = ResetMaterial()) Tween::DOFloat(m, kRibbonOffset, -2.f, 0.3f).SetLoops(-1).SetUpdate(true);
  SetProgress(1.f, levelData);
}

void GameSceneExpBar::Hide() { gameObject()->SetActive(false); }

// --- coin and kill counters -------------------------------------------------------------------

GameSceneCollectBox* GameSceneCollectBox::Create(engine::Transform* parent) {
  return CreateWidget<GameSceneCollectBox>(kTemplatePath, parent);
}

void GameSceneCollectBox::Awake() {
  LevelManager* levels = LevelManager::instance();
  Level* selected = levels ? levels->selected() : nullptr;
  // A borrowed pointer that does not keep the run data alive, which is why OnDestroy looks for its
  // owner before using it.
  mLevelData = selected ? selected->levelData.get() : nullptr;
  if (mLevelData) {
    mLevelData->onKillNumberChanged.Add(this, [this] { OnKillNumberChanged(); });
    mLevelData->onCoinCountChanged.Add(this, [this] { OnCoinCountChanged(); });
  } else {
    engine::Log::Warning("run counters: no selected level; the counters stay at 0");
  }
  // Both texts start at 0 and take the run's figures with the first change event.
  for (const char* name : {"killNumber", "coinCount"})
    if (auto* t = VoskUtils::FindComponent<engine::Text>(gameObject(), name)) t->SetText("0");
}

void GameSceneCollectBox::OnDestroy() {
  // The run data belongs to its level; only unsubscribe while it is still there.
  LevelManager* levels = LevelManager::instance();
  if (!mLevelData || !levels) return;
  // Compares addresses only, without touching mLevelData, so run data that went with its level is
  // simply not found. When it is found, the handlers must be removed, since they capture this
  // widget.
  for (const auto& level : levels->levels) {
    if (level && level->levelData.get() == mLevelData) {
      mLevelData->onKillNumberChanged.RemoveOwner(this);
      mLevelData->onCoinCountChanged.RemoveOwner(this);
      return;
    }
  }
}

void GameSceneCollectBox::OnCoinCountChanged() {
  if (!mLevelData) return;
  if (auto* t = VoskUtils::FindComponent<engine::Text>(gameObject(), "coinCount"))
    t->SetText(CustomExtension::KM(mLevelData->coinCount));
}

void GameSceneCollectBox::OnKillNumberChanged() {
  if (!mLevelData) return;
  if (auto* t = VoskUtils::FindComponent<engine::Text>(gameObject(), "killNumber"))
    t->SetText(std::to_string(mLevelData->killNumber));
}

void GameSceneCollectBox::Hide() { gameObject()->SetActive(false); }

// Null when the template has no node "coin", so callers must check.
engine::Transform* GameSceneCollectBox::cccoinTransform() {
  engine::GameObject* coin = VoskUtils::FindGameObjectByNameInAllChildren(gameObject(), "coin");
  return coin ? coin->transform() : nullptr;
}

// --- magnet button ----------------------------------------------------------------------------

GameSceneMagnet* GameSceneMagnet::Create(engine::Transform* parent) {
  return CreateWidget<GameSceneMagnet>(kTemplatePath, parent);
}

void GameSceneMagnet::Awake() {
  mMagnetBtn = VoskUtils::FindComponent<CustomButton>(gameObject(), "magnetBtn");
  if (CustomButton* b = mMagnetBtn.get()) b->onClick.Add(this, [this] { OnClick(); });
  else engine::Log::Warning("magnet button: the template has no button 'magnetBtn'");
  // The flag starts false, so this call goes through and slides the button in.
  Show();
}

void GameSceneMagnet::Show() {
  // A repeated call does not restart the bounce.
  if (mIsShowing) return;
  mIsShowing = true;
  CustomButton* b = mMagnetBtn.get();
  // Only a RectTransform has an anchored position to slide; with another transform the flag still
  // changes but nothing moves.
  auto* rt = b ? dynamic_cast<engine::RectTransform*>(b->transform()) : nullptr;
  if (!rt) return;
  Tween::Kill(rt);
  Tween::DOAnchorPosX(rt, -50.f, 0.6f).SetEase(Ease::OutBounce);
}

void GameSceneMagnet::Hide() {
  if (!mIsShowing) return;
  mIsShowing = false;
  CustomButton* b = mMagnetBtn.get();
  auto* rt = b ? dynamic_cast<engine::RectTransform*>(b->transform()) : nullptr;
  if (!rt) return;
  // Hide can come within the 0.6 seconds of the slide in; without the kill two tweens would pull x
  // toward -50 and 60 at once.
  Tween::Kill(rt);
  Tween::DOAnchorPosX(rt, 60.f, 0.15f);
}

void GameSceneMagnet::OnClick() {
  // Hide clears the flag before its slide starts, so taps on the button while it is leaving are
  // dropped.
  if (mIsShowing) onClick.Raise();
}
