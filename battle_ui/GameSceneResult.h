#pragma once
#include <string>
#include <vector>

#include "dialogs/PopupPanel.h"

class Level;

// The panel that ends a lost run: the run's figures, the coins earned, and
// one button that pays them, may show an interstitial and goes home.
class GameSceneResultFailed : public PopupPanel {
  SK_COMPONENT(GameSceneResultFailed, PopupPanel)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/GameSceneResultFailed";
  static void Create(engine::Transform* parent);

  int mCoinRewardCount = 0;
  void OnClickGet();

 protected:
  void Awake() override;

 private:
  bool mRewarded = false;
};

// The panel that ends a won run: the kills, the reward rows (coins, and on a
// first clear the next level and the heroes it unlocks), and two ways to
// take the coins: once, or times the remote multiple after a rewarded advert.
class GameSceneResultSucceed : public PopupPanel {
  SK_COMPONENT(GameSceneResultSucceed, PopupPanel)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/GameSceneResultSucceed";
  static void Create(engine::Transform* parent);

  int mCoinRewardCount = 0;
  int mRewardMultiple = 1;

  void OnClickGet();
  void OnClickGetfree();
  // Pays the reward times `multiple` and leaves after the interstitial; the
  // first call only.
  void GetRewards(int multiple);

 protected:
  void Awake() override;
  std::vector<engine::Transform*> popupTransforms() override;

 private:
  bool mRewarded = false;
};

// One row of the victory panel's reward grid.
class GameSceneResultRewardItem : public engine::Component {
  SK_COMPONENT(GameSceneResultRewardItem, engine::Component)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/GameSceneResultRewardItem";
  static GameSceneResultRewardItem* Create(engine::Transform* parent, const std::string& icon, const std::string& desc,
                                           bool newTag);
  void InitData(const std::string& icon, const std::string& desc, bool newTag);
};

namespace GameSceneResult {
// Whole seconds as "mm:ss"; the minutes take more digits when needed.
std::string FormatTime(float seconds);
// Coins picked up plus the kills' worth (single precision, truncated).
int KillCoins(float kill2CoinFactor, int killNumber);
}  // namespace GameSceneResult
