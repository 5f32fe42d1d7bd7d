#pragma once
#include <functional>
#include <memory>
#include <string>

#include "data/GameManager.h"
#include "dialogs/PopupPanel.h"

class CustomButton;

// The base of the offer boxes: "getfree" asks for the rewarded advert of the
// box's placement, "close" declines. On a watched advert the box grants its
// offer and closes; a failed advert leaves it open.
//
// The grant is taken from the box when the button is pressed, as a callable
// that holds no pointer to the box, so a result that arrives after the box
// was destroyed still grants once without touching it, and any later result
// of the same request grants nothing.
//
// The box takes one choice: the first of a watched advert and a tap on
// "close" is the one reported through onChoose. A decline while the advert is
// still under way ends the wait; the advert's late result reports nothing
// (a grant of its own, such as coins, is still paid for the watched advert).
class MessageBoxGetfree : public PopupPanel {
  SK_COMPONENT(MessageBoxGetfree, PopupPanel)

 public:
  // True after the advert was watched and the offer granted, false on close.
  std::function<void(bool)> onChoose;

  template <class T>
  static T* Create(const std::string& path, engine::Transform* parent, std::function<void(bool)> chooseCallback) {
    T* box = CreatePanel<T>(path, parent);
    if (box) box->onChoose = std::move(chooseCallback);
    return box;
  }

  // The placement the get-free button asks for: the tag its template sets,
  // else the box's own placement.
  GameManager::eAdsTag getfreeTag() const;
  virtual GameManager::eAdsTag adTrack() const { return GameManager::eAdsTag::none; }

  void OnClickGetfree();
  void OnClickClose();

 protected:
  void Awake() override;
  // What a watched advert grants; run once, with or without the box.
  virtual std::function<void()> MakeReward() { return {}; }
  virtual void OnNotifyChooseCancel();

  CustomButton* mCloseBtn = nullptr;
  CustomButton* mGetfreeBtn = nullptr;
  // Shared with the advert request, which may outlive the box.
  std::shared_ptr<bool> mChosen = std::make_shared<bool>(false);
};
