#pragma once
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/VoskUtils.h"

class PlayerCardData;
class PlayerData;

// One of the four hero-card slots of the hero page: the current card of one
// card chain of the hero on show, or a question mark with the unlock
// condition while the chain is locked. A tap opens the card upgrade popup,
// or shakes the slot and explains the lock. A chain that unlocks while shown
// is celebrated once. Without a chain the slot is invisible and ignores taps.
class HomeScenePlayerPageCardItem : public engine::Component {
  SK_COMPONENT(HomeScenePlayerPageCardItem, engine::Component)

 public:
  using Image = engine::Image;
  using Text = engine::Text;

  static constexpr const char* kTemplatePath = "UI/Prefabs/HomeScenePlayerPageCardItem";

  // A slot from its template under `parent`; null (logged) when the template
  // cannot be made.
  static HomeScenePlayerPageCardItem* Create(engine::Transform* parent);

  PlayerCardData* playerCardData() const { return mPlayerCardData; }
  // Another chain (or none) is shown from the next frame; the same chain
  // again changes nothing.
  void SetPlayerCardData(PlayerCardData* data);
  void OnPlayerUpgrade(PlayerCardData&) { mIsDirty = true; }
  void OnPlayerCardUpgrade(PlayerData&) { mIsDirty = true; }
  void OnClick();

  bool isDirty() const { return mIsDirty; }
  bool lastStateIsLocked() const { return mLastStateIsLocked; }

  CC_NODE(icon)
  CC_COMPONENT(icon, Image)
  CC_NODE(up)
  CC_COMPONENT(up, Image)
  CC_NODE(tag)
  CC_NODE(tagTxt)
  CC_COMPONENT(tagTxt, Text)
  CC_NODE(level)
  CC_COMPONENT(level, Text)
  CC_NODE(lockNode)
  CC_NODE(unlockDescription)
  CC_COMPONENT(unlockDescription, Text)

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void Refresh();
  void Release();
  void SetAlpha(float alpha);
  void Punch(engine::Vector2 punch);

  PlayerCardData* mPlayerCardData = nullptr;
  PlayerData* mPlayer = nullptr;
  bool mIsDirty = true;
  bool mLastStateIsLocked = false;
  engine::Event<PlayerCardData&>::Handle mCardHandle = 0;
  engine::Event<PlayerData&>::Handle mPlayerHandle = 0;
};
