#include "battle/CharacterFollower.h"

#include <cmath>

#include "battle/Character.h"
#include "battle/FlyNumber.h"
#include "data/GameManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/world/Camera.h"
#include "frame/CustomExtension.h"
#include "frame/InstantiateWith.h"
#include "frame/SampleSound2D.h"
#include "frame/VoskUtils.h"

using namespace engine;

namespace {

// Instantiates a follower template under the root canvas and returns its T,
// adding one when the template carries none.
template <class T>
T* MakeFollower(const char* path) {
  Canvas* canvas = VoskUtils::RootCanvas();
  if (!canvas) {
    Log::Warning(T::StaticTypeName(), ": no root canvas; nothing is shown");
    return nullptr;
  }
  return InstantiateWith<T>(path, canvas->transform());
}

RectTransform* AsRect(Transform* t) { return dynamic_cast<RectTransform*>(t); }

}  // namespace

// The transform and its parents with their change counts (each counts its
// own changes): while all are as they were, the world pose is too.
bool CharacterFollower::PoseStamp::Matches(const Transform* t) const {
  if (depth < 0) return false;
  int i = 0;
  for (; t; t = t->parent(), ++i)
    if (i >= depth || nodes[i] != t || counts[i] != t->changeCount()) return false;
  return i == depth;
}

void CharacterFollower::PoseStamp::Take(const Transform* t) {
  depth = 0;
  for (; t; t = t->parent()) {
    if (depth == kDepth) {
      depth = -1;  // too deep to stamp: the pose is read each time
      return;
    }
    nodes[depth] = t;
    counts[depth] = t->changeCount();
    ++depth;
  }
}

namespace {

// The trailing fill eases to p; the flash starts again at opaque white.
void TrailAndFlash(Image* trail, Image* cover, float p) {
  if (trail) {
    Tween::Kill(trail);
    Tween::DOFillAmount(trail, p, 0.6f).SetEase(Ease::InOutSine);
  }
  if (cover) {
    Tween::Kill(cover);
    cover->SetColor(Color::white());
    Tween::DOFade(cover, 0.f, 0.15f);
  }
}

}  // namespace

// ---- CharacterFollower ----

void CharacterFollower::Awake() {
  mSelfTransform = transform();
  mSelf = transform();
  transform()->SetAsFirstSibling();
  Canvas* canvas = GetComponentInParent<Canvas>();
  mCanvasCamera = canvas && canvas->renderMode == Canvas::RenderMode::WorldSpace
                      ? dynamic_cast<Camera*>(canvas->worldCamera.get())
                      : nullptr;
  mWorldCamera = Camera::main();
}

void CharacterFollower::SetTarget(Skarnoth::Character* character) {
  Unsubscribe();
  mCharacter = character;
  mFollowTarget = character ? character->transform() : nullptr;
  if (!character) return;
  mHpHandle = character->onHPChanged.Add(this, [this](Skarnoth::Character* c) { OnCharacterHpChanged(c); });
}

void CharacterFollower::Unsubscribe() {
  if (Skarnoth::Character* c = mCharacter.get()) c->onHPChanged.Remove(mHpHandle);
  mHpHandle = 0;
}

void CharacterFollower::Hide() {
  Unsubscribe();
  mCharacter.Reset();
  if (GameObject* go = gameObject()) engine::Destroy(go);
}

void CharacterFollower::OnCharacterHpChanged(Skarnoth::Character*) {}

void CharacterFollower::LateUpdate() {
  Transform* target = mFollowTarget.get();
  Transform* self = mSelf;
  if (!target || !self) return;
  if (!mCameras.kept || mCameras.stamp != Camera::stopCount()) ResolveCameras();
  Camera* world = mCameras.world;
  if (!world) return;
  const Vector3 screen = world->WorldToScreenPoint(target->position());
  const Vector3 flat{screen.x, screen.y, 0.f};
  // An overlay canvas's world space is the screen itself.
  Camera* canvasCamera = mCameras.canvas;
  const Vector3 placed = canvasCamera ? canvasCamera->ScreenToWorldPoint(flat) : flat;
  // Standing still costs no new pose for the widget and its children. Where
  // it stands is known without working out its pose while nothing but this
  // step has moved it or its parents.
  const Vector3 now = mPlacedStamp.Matches(self) ? mPlacedAt : self->position();
  if (std::fabs(now.x - placed.x) + std::fabs(now.y - placed.y) + std::fabs(now.z - placed.z) < 1e-4f) return;
  self->SetPosition(placed);
  mPlacedAt = placed;
  mPlacedStamp.Take(self);
}

void CharacterFollower::ResolveCameras() {
  Camera* world = mWorldCamera.get();
  if (!world) {
    // The scene's camera may come after the widget.
    mWorldCamera = Camera::main();
    world = mWorldCamera.get();
  }
  Camera* canvas = mCanvasCamera.get();
  mCameras.world = world;
  mCameras.canvas = canvas;
  // Only a drawing camera tells when it stops; any other is read again each
  // frame through its Ref.
  mCameras.kept = world && world->drawing() && (!canvas || canvas->drawing());
  mCameras.stamp = Camera::stopCount();
}

void CharacterFollower::OnDestroy() {
  // Gone with its scene before the character: the character must not call
  // into a destroyed widget.
  Unsubscribe();
}

// ---- CharacterLifebar ----

CharacterLifebar* CharacterLifebar::Create(Skarnoth::Character* character, float offsetY) {
  CharacterLifebar* bar = MakeFollower<CharacterLifebar>(kTemplatePath);
  if (bar) bar->Init(character, offsetY);
  return bar;
}

void CharacterLifebar::Init(Skarnoth::Character* character, float offsetY) {
  SetTarget(character);
  if (RectTransform* bg = AsRect(ccbackgroundTransform())) bg->SetAnchoredPosition({0.f, offsetY});
  if (Text* v = ccvalue_Text()) v->SetText(CustomExtension::KM(character ? character->hp() : 0));
  if (Image* b = ccbottom_Image()) b->SetFillAmount(1.f);
  if (Image* t = cctop_Image()) t->SetFillAmount(1.f);
}

void CharacterLifebar::OnCharacterHpChanged(Skarnoth::Character* character) {
  if (!character) return;
  const float p = character->hpPercentage();
  if (Image* t = cctop_Image()) t->SetFillAmount(p);
  TrailAndFlash(ccbottom_Image(), cccover_Image(), p);
  if (Text* v = ccvalue_Text()) v->SetText(CustomExtension::KM(character->hp()));
}

// ---- PlayerIndicator ----

Color PlayerIndicator::HpColor(float p) {
  const float h = 0.3333f * Mathf::Clamp01((p - 0.333f) / 0.667f);
  return VoskUtils::HSV2RGB(h * 360.f, 1.f, 1.f);
}

PlayerIndicator* PlayerIndicator::Create(Skarnoth::Character* player) {
  PlayerIndicator* indicator = MakeFollower<PlayerIndicator>(kTemplatePath);
  if (indicator) indicator->Init(player);
  return indicator;
}

void PlayerIndicator::Awake() {
  CharacterFollower::Awake();
  // Above the life bars and numbers already on the canvas, as it is above
  // every one made after it: a hero made again (a revive) among elites keeps
  // its bar in sight.
  Transform* self = transform();
  if (Transform* parent = self->parent()) {
    int last = 0;
    for (int i = 1; i < parent->childCount(); ++i) {
      GameObject* go = parent->GetChild(i)->gameObject();
      if (!go->GetComponent<CharacterFollower>() && !go->GetComponent<FlyNumber>()) break;
      last = i;
    }
    self->SetSiblingIndex(last);
  }
  GameManager::FitText(gameObject());
  if (CanvasGroup* g = ccreloading_CanvasGroup()) g->SetAlpha(0.f);
}

void PlayerIndicator::Init(Skarnoth::Character* player) {
  SetTarget(player);
  if (Image* b = cchpbottom_Image()) b->SetFillAmount(1.f);
  if (Image* f = cchpfill_Image()) {
    f->SetFillAmount(1.f);
    f->SetColor(Color::green());
  }
  if (Text* v = cchpvalue_Text()) v->SetText(CustomExtension::KM(player ? player->hp() : 0));
}

void PlayerIndicator::OnCharacterHpChanged(Skarnoth::Character* character) {
  if (!character) return;
  const float p = character->hpPercentage();
  if (Image* f = cchpfill_Image()) {
    f->SetFillAmount(p);
    f->SetColor(HpColor(p));
  }
  TrailAndFlash(cchpbottom_Image(), cchpcover_Image(), p);
  if (RectTransform* v = AsRect(cchpvalueTransform())) {
    Tween::Kill(v);
    v->SetAnchoredPosition({0.f, 28.f});
    Tween::DOAnchorPosY(v, 12.f, 0.3f).SetEase(Ease::OutBack);
  }
  if (Text* v = cchpvalue_Text()) v->SetText(CustomExtension::KM(character->hp()));
}

void PlayerIndicator::Reloading(float duration) {
  if (RectTransform* fill = AsRect(ccreloadingFillTransform())) {
    Tween::Kill(fill);
    fill->SetAnchoredPosition({-45.f, 0.f});
    Tween::DOAnchorPosX(fill, 45.f, duration);
  }
  if (CanvasGroup* g = ccreloading_CanvasGroup()) {
    Tween::Kill(g);
    Tween::DOFade(g, 1.f, 0.15f);
    Tween::DOFade(g, 0.f, 0.15f).SetDelay(duration);
  }
  SampleSound2D::PlayEffect(kReloadSound);
}
