/*
 * Pays out a finished run and leads back to the home scene, with one panel for a loss and one for
 * a win. Awake works out the coins from the selected level's data and stores them with the labels
 * filled in; the buttons then pay the stored amount, and mRewarded lets that happen once. Coins
 * are added before the interstitial is requested, while tracking, the level's completion after a
 * win and the scene change wait in its callback.
 */
#include "battle_ui/GameSceneResult.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "data/GameManager.h"
#include "data/LevelData.h"
#include "data/LevelManager.h"
#include "data/PlayerManager.h"
#include "data/Tables.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/CustomButton.h"
#include "frame/CustomExtension.h"
#include "frame/InstantiateWith.h"
#include "frame/LoadingScene.h"
#include "frame/SampleSound2D.h"
#include "frame/UGUIAtlas.h"
#include "frame/VoskUtils.h"

namespace GameSceneResult {

// Fractions are dropped: 125.9 gives "02:05" and 6000 gives "100:00". Negative, infinite and NaN
// times give "00:00".
std::string FormatTime(float seconds) {
  long long s = 0;
  // Casting a float beyond the range of long long is undefined, so values from 9.2e18 up, just
  // short of that limit, become the maximum instead.
  if (std::isfinite(seconds) && seconds > 0.f)
    s = seconds >= 9.2e18f ? std::numeric_limits<long long>::max() : static_cast<long long>(seconds);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld", s / 60, s % 60);
  return buf;
}

// A factor of 0.3 with 9 kills makes about 2.7 and pays 2. A product that is zero, negative or not
// finite pays 0.
int KillCoins(float kill2CoinFactor, int killNumber) {
  const float v = kill2CoinFactor * static_cast<float>(killNumber);
  if (!std::isfinite(v) || v <= 0.f) return 0;
  return engine::Mathf::TruncateToInt(v);
}

}  // namespace GameSceneResult

namespace {

Level* SelectedLevel() {
  LevelManager* levels = LevelManager::instance();
  return levels ? levels->selected() : nullptr;
}

// Compares with the level manager's max(). The defeat panel uses it to choose between "notpass"
// and "pass", the victory panel to decide whether unlocks are listed.
bool IsFurthest(const Level* level) {
  LevelManager* levels = LevelManager::instance();
  return level && levels && levels->max() == level;
}

void SetLabel(engine::GameObject* root, const char* name, const std::string& text) {
  if (auto* t = VoskUtils::FindComponent<engine::Text>(root, name)) t->SetText(text);
}

std::string Prefixed(const char* prefix, const std::string& s) {
  std::string out = prefix;
  out += s;
  return out;
}
std::string Plus(const std::string& s) { return Prefixed("+", s); }

// Adds without overflowing: a reward is never paid as a negative count.
int Times(int count, int multiple) {
  // The product of two ints fits in 64 bits. 1,500,000,000 times 2 is then held at 2,147,483,647.
  const long long v = static_cast<long long>(count) * multiple;
  return v > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(v);
}

void BindClick(engine::GameObject* root, const char* name, engine::Component* owner, std::function<void()> fn) {
  if (auto* b = VoskUtils::FindComponent<CustomButton>(root, name)) b->onClick.Add(owner, std::move(fn));
  else engine::Log::Warning("result panel: no button '", name, "'");
}

}  // namespace

// --- defeat -----------------------------------------------------------------------------------

void GameSceneResultFailed::Create(engine::Transform* parent) { CreatePanel<GameSceneResultFailed>(kTemplatePath, parent); }

void GameSceneResultFailed::Awake() {
  PopupPanel::Awake();
  engine::GameObject* self = gameObject();
  // Bound before the level check, so the panel can still be left when there is no level; it then
  // pays the initial 0.
  BindClick(self, "get", this, [this] { OnClickGet(); });
  Level* level = SelectedLevel();
  if (!level || !level->levelData) {
    engine::Log::Error("defeat panel: no selected level; nothing to pay");
    return;
  }
  // Comes before maxGameTime is read for its label, so the label shows the refreshed value.
  level->RefreshMaxGameTime();
  const LevelData& run = *level->levelData;
  // The index counts from 0: index 4 is shown as level 5.
  SetLabel(self, "level", GameManager::GetText("@2027", {level->index + 1}));
  SetLabel(self, "gametime", GameSceneResult::FormatTime(run.gameTime()));
  SetLabel(self, "maxGameTime", GameSceneResult::FormatTime(level->maxGameTime));
  SetLabel(self, "killcount", CustomExtension::KM(run.killNumber));
  const bool notPassed = IsFurthest(level);
  if (engine::GameObject* n = VoskUtils::FindGameObjectByNameInAllChildren(self, "notpass")) n->SetActive(notPassed);
  if (engine::GameObject* p = VoskUtils::FindGameObjectByNameInAllChildren(self, "pass")) p->SetActive(!notPassed);
  const float factor = level->template_ ? level->template_->kill2CoinFactor : 0.f;
  // 120 coins picked up and 50 kills at a factor of 0.5 make 145. Without a template row the
  // factor is 0 and kills add nothing.
  mCoinRewardCount = run.coinCount + GameSceneResult::KillCoins(factor, run.killNumber);
  SetLabel(self, "coinReward", Plus(CustomExtension::KM(mCoinRewardCount)));
  SampleSound2D::PlayEffect("2006");
}

void GameSceneResultFailed::OnClickGet() {
  if (mRewarded) return;
  mRewarded = true;
  const int coins = mCoinRewardCount;
  GameManager::AddCoin(coins, "game_failed");
  // The amount is captured by value, so the callback does not need the panel to be alive when it
  // runs.
  GameManager::PlayInterstitialAd(GameManager::eAdsTag::inter_end_failed, [coins] {
    GameManager::TrackEndPlay_Fail(coins);
    LoadingScene::GotoScene("HomeScene", "LoadingScene");
  });
}

// --- victory ----------------------------------------------------------------------------------

void GameSceneResultSucceed::Create(engine::Transform* parent) {
  CreatePanel<GameSceneResultSucceed>(kTemplatePath, parent);
}

std::vector<engine::Transform*> GameSceneResultSucceed::popupTransforms() {
  std::vector<engine::Transform*> parts;
  for (const char* name : {"levelinfo", "killNode", "rewardgrid", "get", "getfree"}) {
    engine::GameObject* go = VoskUtils::FindGameObjectByNameInAllChildren(gameObject(), name);
    // A node that is not found keeps its place in the list as null, so whoever walks the list must
    // accept null entries.
    parts.push_back(go ? go->transform() : nullptr);
  }
  return parts;
}

void GameSceneResultSucceed::Awake() {
  PopupPanel::Awake();
  engine::GameObject* self = gameObject();
  BindClick(self, "get", this, [this] { OnClickGet(); });
  BindClick(self, "getfree", this, [this] { OnClickGetfree(); });
  Level* level = SelectedLevel();
  if (!level || !level->levelData) {
    engine::Log::Error("victory panel: no selected level; nothing to pay");
    return;
  }
  level->RefreshMaxGameTime();
  const LevelData& run = *level->levelData;
  SetLabel(self, "level", GameManager::GetText("@2027", {level->index + 1}));
  SetLabel(self, "killCount", CustomExtension::KM(run.killNumber));
  const LevelTemplate* row = level->template_;
  // The first term is widened, so the whole sum runs in 64 bits before it is clamped to 0 and the
  // int maximum. 120 picked up, 200 from the row and 50 kills at a factor of 0.5 make 345.
  const long long base = static_cast<long long>(run.coinCount) + (row ? row->coinRewardCount : 0) +
                         GameSceneResult::KillCoins(row ? row->kill2CoinFactor : 0.f, run.killNumber);
  mCoinRewardCount = base > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                             : static_cast<int>(std::max(0LL, base));
  // Kept in a member so that the amount on the button and the amount paid after the advert use the
  // same multiple.
  mRewardMultiple = GameManager::gameResultRewardMultiple();
  SetLabel(self, "getfreeMultiple", Prefixed("x", std::to_string(mRewardMultiple)));
  SetLabel(self, "getfreeCoinCount", CustomExtension::KM(Times(mCoinRewardCount, mRewardMultiple)));
  CustomExtension::Fluxay(VoskUtils::FindComponent<engine::Image>(self, "getfree"));
  if (auto* title = VoskUtils::FindComponent<engine::Image>(self, "title")) CustomExtension::Display(title, 0.75f, true, 0.f);

  engine::GameObject* gridObject = VoskUtils::FindGameObjectByNameInAllChildren(self, "rewardgrid");
  // Without a grid node the rows go directly under the panel's root.
  engine::Transform* grid = gridObject ? gridObject->transform() : transform();
  GameSceneResultRewardItem::Create(grid, "coin_pile", Plus(std::to_string(mCoinRewardCount)), false);
  const bool furthest = IsFurthest(level);
  // Replaying an earlier level, or winning one with no successor, lists the coins alone. This
  // panel calls Complete() only after paying, so the check here still sees the state before this
  // win is completed.
  if (furthest && level->next) {
    const Level* next = level->next;
    const LevelTemplate* nextRow = next->template_;
    GameSceneResultRewardItem::Create(grid, nextRow ? nextRow->icon : "",
                                      nextRow && nextRow->name ? nextRow->name->text : "", true);
    if (PlayerManager* heroes = PlayerManager::instance()) {
      for (const auto& hero : heroes->players) {
        const PlayerTemplate* h = hero ? hero->template_ : nullptr;
        // unlockLevel counts from 1 and index from 0: when the next level has index 4, heroes with
        // unlockLevel 5 get a row and are marked new.
        if (!h || h->unlockLevel != next->index + 1) continue;
        GameSceneResultRewardItem::Create(grid, h->icon, h->name ? h->name->text : "", true);
        hero->isNew = true;
      }
    }
  }
  if (furthest) GameManager::RateInGame(transform()->parent());
  SampleSound2D::PlayEffect("2005");
}

void GameSceneResultSucceed::OnClickGet() { GetRewards(1); }

void GameSceneResultSucceed::OnClickGetfree() {
  if (mRewarded) return;
  // The advert answers later, when the panel may be gone; the Ref then gives null and nothing is
  // paid. If "get" was tapped in the meantime, GetRewards finds mRewarded set and returns.
  engine::Ref<GameSceneResultSucceed> self(this);
  GameManager::PlayRewardsVideoAds(GameManager::eAdsTag::reward_end_success_multiple, [self](bool ok) {
    if (!ok) return;
    if (GameSceneResultSucceed* panel = self.get()) panel->GetRewards(panel->mRewardMultiple);
  });
}

void GameSceneResultSucceed::GetRewards(int multiple) {
  if (mRewarded) return;
  // Set before any outside call, so a tap while the interstitial is pending cannot pay again.
  mRewarded = true;
  // A stored 345 at a multiple of 3 pays 1035.
  const int coins = Times(mCoinRewardCount, multiple);
  GameManager::AddCoin(coins, Prefixed("game_succeed_x_", std::to_string(multiple)));
  GameManager::PlayInterstitialAd(GameManager::eAdsTag::inter_end_success, [coins] {
    GameManager::TrackEndPlay_Success(coins);
    // Comes before the scene change, so the level manager has handled the win before the home
    // scene is requested.
    if (LevelManager* levels = LevelManager::instance()) levels->Complete();
    LoadingScene::GotoScene("HomeScene", "LoadingScene");
  });
}

// --- reward row -------------------------------------------------------------------------------

GameSceneResultRewardItem* GameSceneResultRewardItem::Create(engine::Transform* parent, const std::string& icon,
                                                             const std::string& desc, bool newTag) {
  auto* item = InstantiateWith<GameSceneResultRewardItem>(kTemplatePath, parent, "reward row");
  // The row is made first and filled afterwards; if it could not be made, Create returns null and
  // the panel simply goes without it.
  if (item) item->InitData(icon, desc, newTag);
  return item;
}

void GameSceneResultRewardItem::InitData(const std::string& icon, const std::string& desc, bool newTag) {
  engine::GameObject* self = gameObject();
  GameManager::FitText(self);
  if (auto* image = VoskUtils::FindComponent<engine::Image>(self, "icon")) image->SetSprite(UGUIAtlas::GetSprite(icon));
  SetLabel(self, "text", desc);
  if (engine::GameObject* tag = VoskUtils::FindGameObjectByNameInAllChildren(self, "tag")) tag->SetActive(newTag);
}
