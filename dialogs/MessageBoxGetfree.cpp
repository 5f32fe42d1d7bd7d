#include "dialogs/MessageBoxGetfree.h"

#include "engine/core/GameObject.h"
#include "frame/CustomButton.h"
#include "frame/VoskUtils.h"

void MessageBoxGetfree::Awake() {
  PopupPanel::Awake();
  mCloseBtn = VoskUtils::FindComponent<CustomButton>(gameObject(), "close");
  mGetfreeBtn = VoskUtils::FindComponent<CustomButton>(gameObject(), "getfree");
  if (mCloseBtn) mCloseBtn->onClick.Add(this, [this] { OnClickClose(); });
  if (mGetfreeBtn) mGetfreeBtn->onClick.Add(this, [this] { OnClickGetfree(); });
}

GameManager::eAdsTag MessageBoxGetfree::getfreeTag() const {
  if (mGetfreeBtn && mGetfreeBtn->adTrack != GameManager::eAdsTag::none) return mGetfreeBtn->adTrack;
  return adTrack();
}

void MessageBoxGetfree::OnClickGetfree() {
  struct Pending {
    engine::Ref<MessageBoxGetfree> box;
    std::function<void(bool)> choose;
    std::function<void()> reward;
    bool done = false;
  };
  auto pending = std::make_shared<Pending>();
  pending->box = this;
  pending->choose = onChoose;
  pending->reward = MakeReward();
  GameManager::PlayRewardsVideoAds(getfreeTag(), [pending](bool ok) {
    if (!ok || pending->done) return;
    pending->done = true;
    MessageBoxGetfree* box = pending->box.get();
    if (box && box->onChoose) box->onChoose(true);
    else if (!box && pending->choose) pending->choose(true);
    if (pending->reward) pending->reward();
    if ((box = pending->box.get())) box->Close();
  });
}

void MessageBoxGetfree::OnClickClose() {
  OnNotifyChooseCancel();
  Close();
}

void MessageBoxGetfree::OnNotifyChooseCancel() {
  if (onChoose) onChoose(false);
}
