#pragma once
#include "frame/CustomButton.h"
#include "frame/SceneBase.h"
#include "frame/VoskUtils.h"

// The root of the home scene: on top of the scene base's music, stage
// report and back key it builds the tab bar under "bottomLayer", the coin
// box under "topLayer", and binds "settingBtn" to the settings panel, which
// opens under "popupLayer". Its nodes are found in its own object first,
// then in the other top-level objects of its scene (the canvas), then in
// the root canvas.
class HomeScene : public SceneBase {
  SK_COMPONENT(HomeScene, SceneBase)

 public:
  Page page() const override { return Page::homeScene; }

  void OnClickSetting();

  engine::Transform* ccbottomLayerTransform() { return Node(mBottomLayer, "bottomLayer"); }
  engine::Transform* cctopLayerTransform() { return Node(mTopLayer, "topLayer"); }
  engine::Transform* ccpopupLayerTransform() { return Node(mPopupLayer, "popupLayer"); }
  CustomButton* ccsettingBtn_CustomButton();

 protected:
  void Awake() override;

 private:
  engine::Transform* Node(engine::Ref<engine::Transform>& cache, const char* name);

  engine::Ref<engine::Transform> mBottomLayer, mTopLayer, mPopupLayer, mSettingBtn;
};
