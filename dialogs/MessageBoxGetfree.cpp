/*
 * Carries an offer from the press to the grant. OnClickGetfree copies what the advert's result
 * needs into a shared Pending, so the callback works with or without the box. Two flags keep
 * things single: done belongs to one request and guards the reward, while mChosen is shared
 * between the box and its requests and guards the reported choice.
 */
#include "dialogs/MessageBoxGetfree.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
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
  if (*mChosen) return;  // declined or granted already; the box is closing
  struct Pending {
    engine::Ref<MessageBoxGetfree> box;
    std::function<void(bool)> choose;
    std::function<void()> reward;
    std::shared_ptr<bool> chosen;
    bool done = false;
  };
  auto pending = std::make_shared<Pending>();
  pending->box = this;
  pending->choose = onChoose;
  pending->reward = MakeReward();
  pending->chosen = mChosen;
  GameManager::PlayRewardsVideoAds(getfreeTag(), [pending](bool ok) {
    // A failed result leaves done unset, so a later success of the same request can still grant.
    if (!ok || pending->done) return;
    pending->done = true;
    // The player's choice is reported once: after a decline, an advert that
    // still ends well does not turn it into a yes.
    const bool choose = !*pending->chosen;
    if (!choose) engine::Log::Info("offer box: the advert ended after the offer was declined; no second choice");
    *pending->chosen = true;
    // A living box is asked for its current onChoose; the copy from the press serves only when the
    // box is gone.
    MessageBoxGetfree* box = pending->box.get();
    if (choose && box && box->onChoose) box->onChoose(true);
    else if (choose && !box && pending->choose) pending->choose(true);
    if (pending->reward) pending->reward();
    // Looked up again, because the choice callback or the reward may have destroyed the box.
    if ((box = pending->box.get())) box->Close();
  });
}

void MessageBoxGetfree::OnClickClose() {
  // Keeps a second tap, or a tap after a grant, from reporting a refusal.
  if (*mChosen) return;
  *mChosen = true;
  OnNotifyChooseCancel();
  Close();
}

void MessageBoxGetfree::OnNotifyChooseCancel() {
  if (onChoose) onChoose(false);
}
