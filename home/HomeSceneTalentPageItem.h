#pragma once
#include <array>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Image.h"
#include "frame/VoskUtils.h"

class TalentField;

// One cell of the talent page: the line's icon and up to three level stars,
// its highlight while the line is selected. A tap selects the line. The cell
// redraws once per frame at most, after something it shows has changed; a
// level bought flashes the icon and the newly lit star.
class HomeSceneTalentPageItem : public engine::Component {
  SK_COMPONENT(HomeSceneTalentPageItem, engine::Component)

 public:
  using Image = engine::Image;

  static constexpr const char* kTemplatePath = "UI/Prefabs/HomeSceneTalentPageItem";
  static constexpr float kUnselectedScale = 0.9f;
  static constexpr float kChangeDuration = 0.15f;

  // A cell for `field` from its template under `parent` (logged when it
  // cannot be made).
  static void Create(engine::Transform* parent, TalentField* field);

  TalentField* talentField() const { return mTalentField; }
  // Shows `field`; a cell shows one line for its whole life.
  void Init(TalentField* field);

  void OnTriggerDirty() { mIsDirty = true; }
  void OnUpgrade() {
    mIsDirty = true;
    mIsUpgrade = true;
  }
  void OnClick();

  bool isDirty() const { return mIsDirty; }
  const std::array<engine::Ref<Image>, 3>& points() const { return mPoints; }

  CC_NODE(rootNode)
  CC_NODE(icon)
  CC_COMPONENT(icon, Image)
  CC_NODE(select)
  CC_COMPONENT(select, Image)

 protected:
  void Update() override;
  void OnDestroy() override;

 private:
  void Refresh();
  void Unsubscribe();

  TalentField* mTalentField = nullptr;
  std::array<engine::Ref<Image>, 3> mPoints;
  bool mIsDirty = true;
  bool mIsUpgrade = false;
  engine::Tweener mSelectFade;
  engine::Tweener mRootScale;
  engine::Event<>::Handle mSelectHandle = 0, mResetHandle = 0, mUpgradeHandle = 0;
};
