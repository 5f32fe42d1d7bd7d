#pragma once
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/CachedNodes.h"

namespace engine {
class Camera;
class Transform;
}  // namespace engine

namespace Skarnoth {
class Character;
}

// An interface widget on the root canvas that stays over a character on the
// screen and redraws on each change of its hit points. It is placed after
// every frame's movement; once the character is gone it stays where it was.
// A follower is never reused: Hide lets go of the character and destroys it.
class CharacterFollower : public engine::Component {
  SK_COMPONENT(CharacterFollower, engine::Component)

 public:
  using Image = engine::Image;
  using Text = engine::Text;
  using CanvasGroup = engine::CanvasGroup;

  engine::Ref<engine::Camera> mWorldCamera;
  // The camera of the canvas; none for a screen overlay canvas.
  engine::Ref<engine::Camera> mCanvasCamera;
  engine::Ref<engine::Transform> mSelfTransform;
  engine::Ref<engine::Transform> mFollowTarget;
  engine::Ref<Skarnoth::Character> mCharacter;

  // Follows the character and listens to its hit points.
  void SetTarget(Skarnoth::Character* character);
  // Stops listening and destroys the follower's object.
  void Hide();
  // Redraw after a change of the followed character's hit points.
  virtual void OnCharacterHpChanged(Skarnoth::Character* character);

 protected:
  void Awake() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  void Unsubscribe();
  // Reads both cameras through their Refs and keeps them while no camera
  // stops drawing.
  void ResolveCameras();
  struct KeptCameras {
    engine::Camera* world = nullptr;
    engine::Camera* canvas = nullptr;
    uint32_t stamp = 0;
    bool kept = false;
  };
  KeptCameras mCameras;
  engine::Event<Skarnoth::Character*>::Handle mHpHandle = 0;
  // Where the last step placed it, and its transform's chain then.
  struct PoseStamp {
    static constexpr int kDepth = 4;
    const engine::Transform* nodes[kDepth] = {};
    uint32_t counts[kDepth] = {};
    int depth = -1;  // -1: nothing stamped
    bool Matches(const engine::Transform* t) const;
    void Take(const engine::Transform* t);
  };
  engine::Vector3 mPlacedAt;
  PoseStamp mPlacedStamp;
  // Its own transform, which lives as long as it does.
  engine::Transform* mSelf = nullptr;
};

// The life bar of a character with its life-bar switch on: the current hit
// points at once, a trailing fill eased behind them, a white flash on each
// change and the hit points as a short number.
class CharacterLifebar : public CharacterFollower {
  SK_COMPONENT(CharacterLifebar, CharacterFollower)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/CharacterLifebar";

  CC_NODE(background)
  CC_COMPONENT(top, Image)
  CC_COMPONENT(bottom, Image)
  CC_COMPONENT(cover, Image)
  CC_COMPONENT(value, Text)
  CC_NODE(top)
  CC_NODE(bottom)
  CC_NODE(cover)
  CC_NODE(value)

  // The bar under the root canvas, following the character `offsetY`
  // canvas units above it. Null (logged) without a root canvas or template.
  static CharacterLifebar* Create(Skarnoth::Character* character, float offsetY);
  void Init(Skarnoth::Character* character, float offsetY);
  void OnCharacterHpChanged(Skarnoth::Character* character) override;
};

// The hero's own widget: a hit-point bar coloured from green to red as the
// hero weakens, a number that bounces on every change and a reload bar that
// sweeps across while a weapon reloads.
class PlayerIndicator : public CharacterFollower {
  SK_COMPONENT(PlayerIndicator, CharacterFollower)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/PlayerIndicator";
  static constexpr const char* kReloadSound = "3002";

  CC_COMPONENT(hpfill, Image)
  CC_COMPONENT(hpbottom, Image)
  CC_COMPONENT(hpcover, Image)
  CC_COMPONENT(hpvalue, Text)
  CC_COMPONENT(reloading, CanvasGroup)
  CC_NODE(hpfill)
  CC_NODE(hpbottom)
  CC_NODE(hpcover)
  CC_NODE(hpvalue)
  CC_NODE(reloading)
  CC_NODE(reloadingFill)

  // The colour of the hit-point fill at fraction p of the maximum: red at a
  // third or less, through orange and yellow, to green when full.
  static engine::Color HpColor(float p);

  // The indicator under the root canvas over the hero (called at the end of
  // the hero's set-up). Null (logged) without a root canvas or template.
  static PlayerIndicator* Create(Skarnoth::Character* player);
  void Init(Skarnoth::Character* player);
  void OnCharacterHpChanged(Skarnoth::Character* character) override;
  // One reload sweep of `duration` seconds.
  void Reloading(float duration);

 protected:
  void Awake() override;
};
