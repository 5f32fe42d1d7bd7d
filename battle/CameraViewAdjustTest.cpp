/*
 * Puts a panel under the root canvas whose sliders write straight into the active follow camera's
 * current setting. Show creates the object and attaches this component, and Start connects the
 * controls and holds time. From then on mIsShow and the hold on time change together in
 * OnClickSwitch, until OnDestroy lets go.
 */
#include "battle/CameraViewAdjustTest.h"

#include "battle/FollowCamera.h"
#include "data/GameManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/time/Time.h"
#include "engine/ui/CanvasGroup.h"
#include "frame/VoskUtils.h"

void CameraViewAdjustTest::Show() {
  engine::Canvas* root = VoskUtils::RootCanvas();
  // Checked before the template is instantiated, so no panel is created without a parent.
  if (!root) {
    engine::Log::Warning("no root canvas \"Canvas\"; the camera adjustment panel is not opened");
    return;
  }
  engine::GameObject* go = VoskUtils::Instantiate(kTemplatePath, root->transform());
  if (!go) {
    engine::Log::Error("panel template '", kTemplatePath, "' is missing; the camera adjustment panel is not opened");
    return;
  }
  go->AddComponent<CameraViewAdjustTest>();
}

void CameraViewAdjustTest::Awake() {
  // The title, the slider labels and the switch caption by string-table key.
  GameManager::FitText(gameObject());
}

void CameraViewAdjustTest::Start() {
  if (CustomButton* b = ccswitch_CustomButton()) b->onClick.Add(this, [this] { OnClickSwitch(); });
  Slider* distance = ccdistance_Slider();
  Slider* rise = ccrise_Slider();
  Slider* angle = ccangle_Slider();
  if (distance) distance->onValueChanged.Add(this, [this](float v) { OnDistanceValueChanged(v); });
  if (rise) rise->onValueChanged.Add(this, [this](float v) { OnRiseValueChanged(v); });
  if (angle) angle->onValueChanged.Add(this, [this](float v) { OnAngleValueChanged(v); });

  if (angle) {
    angle->SetMinValue(-180.f);
    angle->SetMaxValue(180.f);
  }
  if (rise) {
    rise->SetMinValue(1.f);
    rise->SetMaxValue(35.f);
  }
  if (distance) {
    distance->SetMinValue(1.f);
    distance->SetMaxValue(35.f);
  }

  if (FollowCamera* cam = FollowCamera::active) {
    if (angle) angle->SetValue(cam->currentCameraSetting.angle);
    if (rise) rise->SetValue(cam->currentCameraSetting.rise);
    if (distance) distance->SetValue(cam->currentCameraSetting.distance);
  } else {
    engine::Log::Warning("camera adjustment panel opened without a follow camera; its sliders move nothing");
  }
  // Time is held even without a follow camera, matching mIsShow, which starts out true.
  mTimeStop.Hold();
}

// Also runs when the panel was hidden and the hold already released, so Release has to stand being
// called again.
void CameraViewAdjustTest::OnDestroy() { mTimeStop.Release(); }

void CameraViewAdjustTest::OnClickSwitch() {
  mIsShow = !mIsShow;
  if (engine::GameObject* n = ccnode()) n->SetActive(mIsShow);
  // Only the alpha changes and the switch object stays active, as it is needed to bring the
  // sliders back.
  if (CanvasGroup* g = ccswitch_CanvasGroup()) g->SetAlpha(mIsShow ? 1.f : 0.f);
  if (mIsShow) mTimeStop.Hold();
  else mTimeStop.Release();
}

void CameraViewAdjustTest::OnDistanceValueChanged(float value) {
  // The active camera is looked up at each change and not stored, so the slider does nothing while
  // there is none.
  if (FollowCamera::active) FollowCamera::active->currentCameraSetting.distance = value;
}

void CameraViewAdjustTest::OnRiseValueChanged(float value) {
  if (FollowCamera::active) FollowCamera::active->currentCameraSetting.rise = value;
}

void CameraViewAdjustTest::OnAngleValueChanged(float value) {
  if (FollowCamera::active) FollowCamera::active->currentCameraSetting.angle = value;
}
