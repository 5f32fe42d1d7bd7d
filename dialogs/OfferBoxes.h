#pragma once
#include <functional>

#include "dialogs/MessageBoxGetfree.h"
#include "engine/time/Time.h"

class PlayerData;

// Free coins for an advert; shows the amount on "rewardValue".
class TokenMessageBox : public MessageBoxGetfree {
  SK_COMPONENT(TokenMessageBox, MessageBoxGetfree)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/TokenMessageBox";
  static void Create();
  GameManager::eAdsTag adTrack() const override { return GameManager::eAdsTag::reward_coin_msgbox_getfree; }

 protected:
  void Awake() override;
  std::function<void()> MakeReward() override;
};

// Stamina for the selected hero for an advert, or a switch to a hero who
// still has enough stamina.
class StaminaMessageBox : public MessageBoxGetfree {
  SK_COMPONENT(StaminaMessageBox, MessageBoxGetfree)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/StaminaMessageBox";
  static void Create(engine::Transform* target, std::function<void(PlayerData*)> changePlayerCallback);
  GameManager::eAdsTag adTrack() const override { return GameManager::eAdsTag::reward_stamina_msgbox_getfree; }

  std::function<void(PlayerData*)> onChangePlayer;
  engine::Transform* target() const { return mTarget.get(); }
  void SetTarget(engine::Transform* t) { mTarget = t; }
  // The hero offered by the change-hero button, or null.
  PlayerData* canUsePlayer() const { return mCanUsePlayer; }
  void OnClickChangeHero();

 protected:
  void Awake() override;
  std::function<void()> MakeReward() override;

 private:
  engine::Ref<engine::Transform> mTarget;
  PlayerData* mCanUsePlayer = nullptr;
};

// The in-run magnet: time stands still while the box is open; the first
// magnet ever is free ("tryonce"), later ones cost an advert ("getfree").
class MagnetMessageBox : public MessageBoxGetfree {
  SK_COMPONENT(MagnetMessageBox, MessageBoxGetfree)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/MagnetMessageBox";
  static void Create(std::function<void()> usedCallback);
  GameManager::eAdsTag adTrack() const override { return GameManager::eAdsTag::reward_ingame_magnet; }

  std::function<void()> onUsed;
  void OnClickTry();

 protected:
  void Awake() override;
  void OnDestroy() override;
  std::function<void()> MakeReward() override;

 private:
  static void Use(const std::function<void()>& used);
  engine::TimeStop mTimeStop;
};

// Takes back every talent upgrade for an advert and refunds its coins.
class TalentResetMessageBox : public MessageBoxGetfree {
  SK_COMPONENT(TalentResetMessageBox, MessageBoxGetfree)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/TalentResetMessageBox";
  static void Create();
  GameManager::eAdsTag adTrack() const override { return GameManager::eAdsTag::reward_talent_reset; }

 protected:
  std::function<void()> MakeReward() override;
};
