#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "data/Attribute.h"
#include "data/Enums.h"
#include "data/GameManagerTexts.h"
#include "data/GameServicesPlatform.h"
#include "data/Tables.h"
#include "data/TrackParams.h"
#include "engine/core/Event.h"

// The game-wide services: the channel and root configuration rows, the
// game-wide attribute set "game", the coin wallet, stored flags and counters,
// advert control and analytics. Init runs once per process, from the
// application object's start-up; nothing but the day clock may be used before.
// Main thread only.
class GameManager {
 public:
  // Advert placements.
  enum class eAdsTag : int {
    none = 0,
    banner_game = 100,
    inter_end_failed = 200,
    inter_end_success = 201,
    reward_end_success_multiple = 300,
    reward_end_continue = 301,
    reward_home_player_getfree = 400,
    reward_home_player_recover_stamina = 401,
    reward_home_player_card_upgrade = 402,
    reward_home_level_chest_getfree = 403,
    reward_coin_msgbox_getfree = 500,
    reward_stamina_msgbox_getfree = 501,
    reward_31_getall = 600,
    reward_31_random = 601,
    reward_ingame_magnet = 700,
    reward_ingame_treasure = 701,
    reward_talent_reset = 800,
  };

  // Advert events; the value's name is the event name.
  enum class eTrackAdBehavior : int {
    zq_ad_button_show = 0,
    zq_ad_button_click = 1,
    zq_ad_click = 2,
    zq_ad_show = 3,
    zq_ad_show_end = 4,
  };

  // The "result" of "zq_end_play".
  enum class EndPlayType : int { incomplete = 0, success = 1, fail = 2 };

  // The limits of one placement and today's remaining count.
  struct AdsControlInformation {
    bool open = true;
    int maxTimes = 99999;
    int cdSeconds = 30;   // interstitials only
    int openLevel = 1;    // interstitials only
    // The A/B value, "_" and the placement's name.
    std::string name;

    // The stored key of today's count: `name` followed by the day number.
    std::string days() const;
    // Today's remaining count (`maxTimes` when nothing is stored for today).
    int dayRemainTimes() const;
    // Stores and saves it.
    void SetDayRemainTimes(int value) const;
  };

  // What the services read of the progression models at the moment of a call:
  // the selected and furthest unlocked levels, the selected hero and the
  // selected level's run. Supplied by the level and hero managers (see
  // SetProgressSource); until then the first level and zero figures.
  struct GameProgress {
    int selectedLevelNumber = 1;             // LevelManager.selected index + 1
    int maxLevelNumber = 1;                  // LevelManager.max index + 1
    const LevelTemplate* maxLevel = nullptr; // the furthest unlocked level's row
    std::string selectedHeroKey;             // PlayerManager.selected
    int selectedHeroLevel = 1;
    // The selected level's run and its stored failure count.
    float gameTime = 0.f;
    int killNumber = 0;
    int coinCount = 0;
    int rebornTimes = 0;
    int getallCardTimes = 0;
    int randomCardTimes = 0;
    int failTimes = 0;
  };

  // --- start-up and configuration rows --------------------------------------------

  // Runs the start-up sequence against the given platform, once per process;
  // later calls are logged and ignored. The application object calls it from
  // its own start-up with its services adapter. Null: no application object;
  // every platform call does nothing and reads its default.
  static void Init(std::shared_ptr<GameServicesPlatform> platform);
  static bool initialized();

  // The channel row, the root configuration row and the game-wide set; empty
  // before Init.
  static const DifferenceTemplate* difference();
  static const MainTemplate* config();
  static AttributeSet* attributeSet();

  // The services' view of the application object (a do-nothing one before Init).
  static GameServicesPlatform& platform();

  // Where progress() reads the models; the level manager installs it when it
  // is created. An empty source brings back the defaults.
  static void SetProgressSource(std::function<GameProgress()> source);
  static GameProgress progress();

  // --- day clock (usable at any time) ------------------------------------------------

  // Whole days and whole seconds of the local date and time since 1 January
  // of year 1, 00:00 (that day is day 0).
  static int nowDays();
  static int64_t nowSeconds();
  // nowSeconds at the next local midnight.
  static int64_t nextDay00Seconds();

  // --- coin wallet ---------------------------------------------------------------------

  // The balance ("coin", the initial coins until first written).
  static int coin();
  // Stores and saves, then raises onCoinChanged(value).
  static void SetCoin(int value);
  // Balance + count, saturated to the int range; then "zq_get_coins".
  static void AddCoin(int count, const std::string& method);
  // Balance - count, then "zq_cost_coins"; true when paid. A cost the
  // balance does not cover (or a negative one) is refused: false, nothing
  // stored or sent, a log line.
  static bool ReduceCoin(int count, const std::string& method);
  static inline engine::Event<int> onCoinChanged;

  // Coins of the free-coin offer: the constant × the furthest level's factor,
  // multiplied as 32-bit floats and truncated toward zero.
  static int coinGetfree();
  // The victory reward's advert multiple (remote "gameResultRewardMultiple", 3).
  static int gameResultRewardMultiple();

  // --- stored flags and counters (every set saves at once) -------------------------

  static bool adRemoved();
  // Switching it on hides the banner first.
  static void SetAdRemoved(bool value);
  static int magnetTimes();
  static void SetMagnetTimes(int value);
  static bool guideCollect();
  static void SetGuideCollect(bool value);
  static int guideChargeSkillTimes();
  static void SetGuideChargeSkillTimes(int value);
  static int remainingRandomTimes();
  static void SetRemainingRandomTimes(int value);
  static bool GetHomeCapacityNeedShowTips(HomeCapacity tab);
  static void SetHomeCapacityNoNeedShowTips(HomeCapacity tab);
  static int rateInGameTimes();
  static void SetRateInGameTimes(int value);
  // Today's count; its key carries the day number.
  static int rateInGameTimesToday();
  static void SetRateInGameTimesToday(int value);
  static bool hasRateLike();
  static void SetHasRateLike(bool value);

  // --- advert control ------------------------------------------------------------------

  // One entry per placement, rebuilt whole by InitAdsControlInformation.
  static inline std::map<eAdsTag, AdsControlInformation> AdsCIs;
  // The placement of the last interstitial or rewarded advert shown.
  static inline eAdsTag sLastPlayAdsTag = eAdsTag::none;
  // Unscaled seconds at which the last interstitial closed or the last
  // rewarded advert succeeded.
  static inline float sLastInterstitialAdTime = 0.f;

  // Rebuilds every entry from the remote values present now; today's count of
  // each placement is set back to its maximum.
  static void InitAdsControlInformation();
  // Requests a rewarded advert; `callback(true)` when the reward is due. A
  // request made while another rewarded advert is under way is refused with
  // callback(false).
  static void PlayRewardsVideoAds(eAdsTag tag, std::function<void(bool)> callback);
  // Shows an interstitial if the placement allows it; `callback` always runs,
  // at once when nothing is shown, after the advert closes otherwise.
  static void PlayInterstitialAd(eAdsTag tag, std::function<void()> callback);
  static void ShowBanner();
  static void HideBanner();
  static void ResetInterstitialAdTime();
  static void OnADWasClicked();
  // A rewarded advert was shown and has not ended yet.
  static bool rewardedAdUnderWay();

  // The toast of advert control (text, height, seconds); the dialogs install
  // theirs. Without one the text is logged.
  static inline std::function<void(const std::string& text, float height, float seconds)> showTips;
  // Libraries above the game services (the dialogs) register, from a static
  // initialiser, a function that fills the interface hooks (showTips, the
  // rating prompt) that are still empty; Init runs every one of them first.
  static void AddServiceInstaller(void (*install)());

  // --- analytics -----------------------------------------------------------------------

  // Without a token: the common parameters ("ABT", "AppTag", "play_lev",
  // "play_max_lev") are set after the event's own, then the event leaves.
  // With a token: only the event name and the token leave.
  static void Track(const std::string& eventName, TrackParams parameters, const std::string& eventToken = "");
  static void Track(const std::string& eventName, const std::string& key, TrackValue value);
  static void Track(const std::string& eventName);

  static void TrackGetCoins(const std::string& method, int count, int left);
  static void TrackCostCoins(const std::string& method, int count, int left);
  static void TrackCostStamina(const std::string& heroId, const std::string& method, int count, int left);
  static void TrackGetStamina(const std::string& heroId, const std::string& method, int count, int left);
  static void TrackGetHero(const std::string& heroId, const std::string& method);
  // The take-all and reroll counts come from the selected level's run.
  static void TrackGetCard(const std::string& cardKey, const std::string& method);
  // The selected hero's level and key.
  static void TrackStartPlay();
  static void TrackUpgradeTalent(const std::string& talentId, int level);
  static void TrackUpgradePlayercard(const std::string& heroId, const std::string& cardKey, int level);
  // "zq_end_play" from the selected level's run.
  static void TrackEndPlay(EndPlayType type, int rewardsCoin);
  static void TrackEndPlay_Incomplete();
  static void TrackEndPlay_Fail(int coins);
  static void TrackEndPlay_Success(int coins);
  static void TrackClickButton(const std::string& type);
  static void TrackEnterStage(const std::string& type);
  static void TrackGetChapterChestBox(const std::string& chestKey, bool ad);
  // Event named after the behavior; "ad_position" = the tag's name, then
  // "result" unless it is empty.
  static void TrackAd(eTrackAdBehavior behavior, eAdsTag tag, const std::string& result = "");

  // --- texts, effects, haptics and the rating offer (see GameManagerTexts) -----------

  static std::string GetText(const std::string& key) { return GameManagerTexts::GetText(key); }
  static std::string GetText(const std::string& key, std::initializer_list<TextArg> args) {
    return GameManagerTexts::GetText(key, args);
  }
  static std::string GetText(const std::string& key, const std::vector<TextArg>& args) {
    return GameManagerTexts::GetText(key, args);
  }
  static std::string GetTextWithAppendText(const std::string& key, const std::string& appendText,
                                           const std::vector<TextArg>& args) {
    return GameManagerTexts::GetTextWithAppendText(key, appendText, args);
  }
  static void FitText(engine::GameObject* root) { GameManagerTexts::FitText(root); }
  static engine::Transform* PlayEffect(const std::string& name, engine::Transform* parent = nullptr,
                                       float delayDestroy = 0.f) {
    return GameManagerTexts::PlayEffect(name, parent, delayDestroy);
  }
  static engine::Transform* PlayHeldEffect(const std::string& name, engine::Transform* parent = nullptr) {
    return GameManagerTexts::PlayHeldEffect(name, parent);
  }
  static void ReleaseEffect(engine::Transform* effect, float after) { GameManagerTexts::ReleaseEffect(effect, after); }
  static engine::Transform* PlayEffectLoop(const std::string& name, engine::Transform* parent = nullptr) {
    return GameManagerTexts::PlayEffectLoop(name, parent);
  }
  static engine::GameObject* PlayFlyEffect(const std::string& path, engine::Vector3 beginPos, engine::Transform* end) {
    return GameManagerTexts::PlayFlyEffect(path, beginPos, end);
  }
  static engine::GameObject* PlayFlyEffect(const std::string& path, engine::Transform* begin, engine::Transform* end) {
    return GameManagerTexts::PlayFlyEffect(path, begin, end);
  }
  static void FlyCoinFrom(engine::Transform* begin) { GameManagerTexts::FlyCoinFrom(begin); }
  static void FlyCoinFrom(engine::Transform* begin, engine::Transform* end) { GameManagerTexts::FlyCoinFrom(begin, end); }
  static void FlyStaminaFrom(engine::Transform* begin, engine::Transform* end) {
    GameManagerTexts::FlyStaminaFrom(begin, end);
  }
  static void FlyStamina2From(engine::Transform* begin, engine::Transform* end) {
    GameManagerTexts::FlyStamina2From(begin, end);
  }
  static void Taptic(TapticImpactType type, float minInterval) {
    GameManagerTexts::Taptic(type, minInterval);
  }
  static void SetTimeScale(float timeScale, float duration, float delay) {
    GameManagerTexts::SetTimeScale(timeScale, duration, delay);
  }
  static void KillTimeScale() { GameManagerTexts::KillTimeScale(); }
  static void RateInGame(engine::Transform* parent) { GameManagerTexts::RateInGame(parent); }

  // Forgets everything Init made (a new process, for tests). The attribute
  // registry is reset separately.
  static void ResetForTests();

 private:
  // Creates the hero, level and talent managers, in that order.
  static void CreateManagers();
  // Destroys them, in the reverse order (ResetForTests).
  static void DestroyManagers();
};

template <>
struct EnumNames<GameManager::eAdsTag> {
  using E = GameManager::eAdsTag;
  static constexpr std::array kValues = {
      std::pair<std::string_view, E>{"none", E::none},
      std::pair<std::string_view, E>{"banner_game", E::banner_game},
      std::pair<std::string_view, E>{"inter_end_failed", E::inter_end_failed},
      std::pair<std::string_view, E>{"inter_end_success", E::inter_end_success},
      std::pair<std::string_view, E>{"reward_end_success_multiple", E::reward_end_success_multiple},
      std::pair<std::string_view, E>{"reward_end_continue", E::reward_end_continue},
      std::pair<std::string_view, E>{"reward_home_player_getfree", E::reward_home_player_getfree},
      std::pair<std::string_view, E>{"reward_home_player_recover_stamina", E::reward_home_player_recover_stamina},
      std::pair<std::string_view, E>{"reward_home_player_card_upgrade", E::reward_home_player_card_upgrade},
      std::pair<std::string_view, E>{"reward_home_level_chest_getfree", E::reward_home_level_chest_getfree},
      std::pair<std::string_view, E>{"reward_coin_msgbox_getfree", E::reward_coin_msgbox_getfree},
      std::pair<std::string_view, E>{"reward_stamina_msgbox_getfree", E::reward_stamina_msgbox_getfree},
      std::pair<std::string_view, E>{"reward_31_getall", E::reward_31_getall},
      std::pair<std::string_view, E>{"reward_31_random", E::reward_31_random},
      std::pair<std::string_view, E>{"reward_ingame_magnet", E::reward_ingame_magnet},
      std::pair<std::string_view, E>{"reward_ingame_treasure", E::reward_ingame_treasure},
      std::pair<std::string_view, E>{"reward_talent_reset", E::reward_talent_reset},
  };
};

template <>
struct EnumNames<GameManager::eTrackAdBehavior> {
  using E = GameManager::eTrackAdBehavior;
  static constexpr std::array kValues = {
      std::pair<std::string_view, E>{"zq_ad_button_show", E::zq_ad_button_show},
      std::pair<std::string_view, E>{"zq_ad_button_click", E::zq_ad_button_click},
      std::pair<std::string_view, E>{"zq_ad_click", E::zq_ad_click},
      std::pair<std::string_view, E>{"zq_ad_show", E::zq_ad_show},
      std::pair<std::string_view, E>{"zq_ad_show_end", E::zq_ad_show_end},
  };
};

template <>
struct EnumNames<GameManager::EndPlayType> {
  using E = GameManager::EndPlayType;
  static constexpr std::array kValues = {
      std::pair<std::string_view, E>{"incomplete", E::incomplete},
      std::pair<std::string_view, E>{"success", E::success},
      std::pair<std::string_view, E>{"fail", E::fail},
  };
};
