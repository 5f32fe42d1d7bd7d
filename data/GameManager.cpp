/*
 * Runs the services the whole process shares: start-up, the coin wallet, stored flags, advert
 * limits and analytics events. Init comes first, since it stores the platform and picks the
 * channel row, configuration and attribute set that the other methods read through S(). Values
 * that outlive the process go through Archive, which the setters save at once. Advert requests
 * check their placement's entry in AdsCIs, take one from the day's count and leave the rest to a
 * callback from the platform. Events pass through Track, which adds the common parameters from
 * progress().
 */
#include "data/GameManager.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <vector>

#include "data/Archive.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/platform/Platform.h"
#include "engine/time/Time.h"
#include "base/ABTestManager.h"

using engine::Log;

namespace {

// Used when there is no application object: nothing leaves, every value is
// its default, no advert is available.
class NoServicesPlatform : public GameServicesPlatform {
 public:
  std::string appTag() override { return {}; }
  bool GetRemoteBool(const std::string&, bool defaultValue) override { return defaultValue; }
  int GetRemoteInt(const std::string&, int defaultValue) override { return defaultValue; }
  bool IsIncentivizedAdAvailable() override { return false; }
  // The callback is still run, with false and before this method returns, so a caller waiting for
  // the end of the advert is not left hanging.
  void ShowIncentivizedAd(std::function<void(bool)> completed) override {
    if (completed) completed(false);
  }
  bool IsInterstitialAdAvailable() override { return false; }
  void ShowInterstitialAd(std::function<void()> completed) override {
    if (completed) completed();
  }
  void ShowBanner(bool) override {}
  void HideBanner() override {}
  void AnalyticsCustom(const std::string&, const TrackParams&) override {}
  void AnalyticsCustomWithEventToken(const std::string&, const std::string&) override {}
  // The callback is dropped, so without a platform the advert entries stay as Init filled them.
  void SubscribeRemoteParamsCompleted(std::function<void()>) override {}
  void SubscribeAdWasClicked(std::function<void()>) override {}
};

// What Init sets up and ResetForTests throws away. The two template pointers are not owned here;
// they point at table rows.
struct State {
  bool initialized = false;
  std::shared_ptr<GameServicesPlatform> platform;
  const DifferenceTemplate* difference = nullptr;
  const MainTemplate* config = nullptr;
  std::unique_ptr<AttributeSet> attributeSet;
  std::function<GameManager::GameProgress()> progressSource;
  // The rewarded advert under way (0: none); each request gets a new number.
  uint64_t rewardedUnderWay = 0;
  // Raised before use, so the first request is number 1 and 0 stays free to mean that none is
  // under way.
  uint64_t lastRewardedRequest = 0;
};

// Built on the first call, so it is ready even for code that runs during static initialisation.
State& S() {
  static State s;
  return s;
}

// Never null: the default services answer before Init and also when Init was given a null
// platform.
GameServicesPlatform& Platform() {
  static NoServicesPlatform none;
  State& s = S();
  return s.platform ? *s.platform : none;
}

// Keeps a 64-bit result within int instead of letting it wrap: 2147483657 becomes 2147483647.
int Saturate(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

using engine::Mathf::TruncateToInt;

// The cast to unsigned char is needed because std::tolower is undefined for the negative values a
// plain char can hold.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The text of a string-table key; the key itself when the table lacks it.
std::string TextOf(const std::string& key) {
  if (const StringTemplate* row = StringTemplate::Tem(key)) return row->text;
  Log::Warning("string table has no text '", key, "'");
  return key;
}

void ShowTips(const std::string& key) {
  std::string text = TextOf(key);
  if (GameManager::showTips) GameManager::showTips(text, 500.f, 2.f);
  else Log::Info("tips: ", text);
}

}  // namespace

// --- start-up -------------------------------------------------------------------------------

namespace {
// A function-local list, so registrations from static initialisers of other
// libraries never run before it exists.
std::vector<void (*)()>& ServiceInstallers() {
  static std::vector<void (*)()> installers;
  return installers;
}
}  // namespace

// A null pointer is ignored. Init goes through the list once, so an installer added after it is
// not run until another Init, which only ResetForTests makes possible.
void GameManager::AddServiceInstaller(void (*install)()) {
  if (install) ServiceInstallers().push_back(install);
}

void GameManager::Init(std::shared_ptr<GameServicesPlatform> platform) {
  State& s = S();
  if (s.initialized) {
    Log::Warning("GameManager.Init runs once per process; this call is ignored");
    return;
  }
  // Set before the work starts, so a nested Init call from an installer or a manager is refused.
  s.initialized = true;
  s.platform = std::move(platform);
  // Installers run once the platform is stored but before any table is read: platform() works for
  // them, while difference(), config() and attributeSet() are still null.
  for (void (*install)() : ServiceInstallers()) install();

  // The channel row: the first table access loads every table.
  const std::string tag = Lower(Platform().appTag());
  // An unknown tag is not fatal, because the first row of the table stands in. Only a table
  // without rows leaves the pointer null, and the steps below allow for that.
  s.difference = DifferenceTemplate::Tem(tag);
  if (!s.difference) {
    auto rows = DifferenceTemplate::Lis();
    s.difference = rows.empty() ? nullptr : rows.front();
    if (s.difference) Log::Info("no channel row '", tag, "'; using '", s.difference->key, "'");
  }
  if (!s.difference) Log::Error("the channel table has no rows");

  // Stands ahead of the advert entries and the first event because both read abtValue().
  ABTestManager::SetWithWeights({1, 1, 1, 1, 1});

  s.config = s.difference ? s.difference->main : nullptr;
  if (!s.config) Log::Error("the channel row names no root configuration row");

  // An attribute set is made in either case, so attributeSet() is not null once Init has finished;
  // without a configuration row it is built from an empty list.
  if (s.config)
    s.attributeSet = std::make_unique<AttributeSet>("game", s.config->attributeSetList, s.config->attributeSetValues);
  else
    s.attributeSet = std::make_unique<AttributeSet>("game", std::vector<AttributeUnit>{});

  // Filled at once so that placements can be looked up before the remote parameters arrive; their
  // arrival then rebuilds the entries.
  InitAdsControlInformation();
  Platform().SubscribeRemoteParamsCompleted([] { InitAdsControlInformation(); });
  Platform().SubscribeAdWasClicked([] { OnADWasClicked(); });

  // Comes after the configuration, attribute set and advert entries, so managers can read all of
  // them while they are being created.
  CreateManagers();

  // Sent last, so that its level numbers come from any progress source set during the steps above.
  Track("zq_init_info");
}

bool GameManager::initialized() { return S().initialized; }
const DifferenceTemplate* GameManager::difference() { return S().difference; }
const MainTemplate* GameManager::config() { return S().config; }
AttributeSet* GameManager::attributeSet() { return S().attributeSet.get(); }
GameServicesPlatform& GameManager::platform() { return Platform(); }

// An empty function brings back the fallback in progress().
void GameManager::SetProgressSource(std::function<GameProgress()> source) { S().progressSource = std::move(source); }

// Without a source only maxLevel is filled, with the first non-null level of the configuration;
// the other fields keep their defaults. The result is a copy, so it does not follow later changes.
GameManager::GameProgress GameManager::progress() {
  State& s = S();
  if (s.progressSource) return s.progressSource();
  GameProgress p;
  if (s.config)
    for (const LevelTemplate* level : s.config->levelList)
      if (level) {
        p.maxLevel = level;
        break;
      }
  return p;
}

void GameManager::ResetForTests() {
  // Managers go first, while the platform, configuration and attribute set they may use still
  // exist. Replacing the state then clears the initialized flag, so Init can run again; the
  // installer list is kept for it.
  DestroyManagers();
  State& s = S();
  s.attributeSet.reset();
  s = State{};
  onCoinChanged.Clear();
  AdsCIs.clear();
  sLastPlayAdsTag = eAdsTag::none;
  sLastInterstitialAdTime = 0.f;
  showTips = nullptr;
}

// --- day clock ---------------------------------------------------------------------------------

namespace {
// Counts seconds of local wall-clock time, not UTC: 01:00:05 on day 2 is 172800 + 3600 + 5 =
// 176405. Compare it only with values made the same way.
int64_t LocalSeconds() {
  const engine::LocalDateTime t = engine::Platform::Clock().Now();
  const int64_t days = engine::DaysFromCivil(t.year, t.month, t.day);
  return days * 86400 + int64_t(t.hour) * 3600 + int64_t(t.minute) * 60 + t.second;
}
}  // namespace

// Changes at local midnight, which is what makes the day-numbered archive keys below start afresh.
int GameManager::nowDays() {
  const engine::LocalDateTime t = engine::Platform::Clock().Now();
  return static_cast<int>(engine::DaysFromCivil(t.year, t.month, t.day));
}
int64_t GameManager::nowSeconds() { return LocalSeconds(); }
// On the same scale as nowSeconds(), so the difference is the time left today: on day 2 this is 3
// * 86400 = 259200, and at 176405 there are 82795 seconds to go. The cast keeps the product from
// overflowing int.
int64_t GameManager::nextDay00Seconds() { return (int64_t(nowDays()) + 1) * 86400; }

// --- coin wallet ----------------------------------------------------------------------------------

int GameManager::coin() {
  // The configured starting amount is only the default for a wallet with no stored value; reading
  // it stores nothing.
  const MainTemplate* c = config();
  const int initial = c && c->constant ? c->constant->initialCoin : 0;
  return Archive::GetInt("coin", initial);
}

// The one place here that writes the wallet. It stores before raising the event, so a listener
// that calls coin() reads the new value.
void GameManager::SetCoin(int value) {
  Archive::SetInt("coin", value);
  Archive::Save();
  onCoinChanged.Raise(value);
}

// The sum is made in 64 bits and then limited, so a full wallet stays at the int maximum. The
// event reads the balance back and so reports what was really stored.
void GameManager::AddCoin(int count, const std::string& method) {
  SetCoin(Saturate(int64_t(coin()) + count));
  TrackGetCoins(method, count, coin());
}

bool GameManager::ReduceCoin(int count, const std::string& method) {
  // A negative cost would add coins, so it is refused like one the wallet cannot cover. With 100
  // coins a cost of 100 passes and leaves 0, while 101 would leave -1 and fails. A refusal stores
  // nothing and sends no event, so callers have to check the result before handing anything over.
  const int64_t left = int64_t(coin()) - count;
  if (count < 0 || left < 0) {
    Log::Warning("coins: a cost of ", count, " for '", method, "' is refused with ", coin(), " in the wallet");
    return false;
  }
  SetCoin(Saturate(left));
  TrackCostCoins(method, count, coin());
  return true;
}

// Scales the configured amount by the factor of the highest level and drops the fraction: 33 with
// a factor of 1.5 is 49.5 and gives 49. Without a level the factor is 1, and without constants the
// result is 0.
int GameManager::coinGetfree() {
  const MainTemplate* c = config();
  const int base = c && c->constant ? c->constant->coinGetfree : 0;
  const LevelTemplate* level = progress().maxLevel;
  const float factor = level ? level->coinGetfreeFactor : 1.f;
  const float product = static_cast<float>(base) * factor;
  return TruncateToInt(product);
}

int GameManager::gameResultRewardMultiple() {
  constexpr int kDefault = 3;
  // Asked for on each call, so a changed remote value counts from the next result on.
  const int multiple = Platform().GetRemoteInt("gameResultRewardMultiple", kDefault);
  if (multiple >= 1) return multiple;
  // Below 1 the advert would pay nothing or take coins away.
  Log::Warning("remote gameResultRewardMultiple ", multiple, " is below 1; using ", kDefault);
  return kDefault;
}

// --- stored flags and counters ------------------------------------------------------------------------

namespace {
void StoreInt(std::string_view key, int value) {
  Archive::SetInt(key, value);
  Archive::Save();
}
void StoreBool(std::string_view key, bool value) {
  Archive::SetBool(key, value);
  Archive::Save();
}
// Uses the value's name, or its number when it has none: hero gives
// "HomeCapacity_NeedShowTips_hero" and an unlisted 7 ends in "_7". Renaming an enumerator would
// lose the flag already stored under the old name.
std::string HomeTipsKey(HomeCapacity tab) {
  std::string_view name = EnumName(tab);
  return "HomeCapacity_NeedShowTips_" + (name.empty() ? std::to_string(static_cast<int>(tab)) : std::string(name));
}
// The day number in the key makes the count read 0 on a new day without a reset step; the keys of
// earlier days are not removed here.
std::string RateTodayKey() { return "RateInGameTimesToday_" + std::to_string(GameManager::nowDays()); }
}  // namespace

bool GameManager::adRemoved() { return Archive::GetBool("adRemoved", false); }
// Switching removal on takes down a banner already on screen. Switching it off does not bring one
// back; that takes another ShowBanner call.
void GameManager::SetAdRemoved(bool value) {
  if (value) HideBanner();
  StoreBool("adRemoved", value);
}
int GameManager::magnetTimes() { return Archive::GetInt("magnetTimes", 0); }
void GameManager::SetMagnetTimes(int value) { StoreInt("magnetTimes", value); }
// True until false is stored, so a new player starts with the guide on.
bool GameManager::guideCollect() { return Archive::GetBool("guideCollect", true); }
void GameManager::SetGuideCollect(bool value) { StoreBool("guideCollect", value); }
int GameManager::guideChargeSkillTimes() { return Archive::GetInt("guideChargeSkillTimes", 0); }
void GameManager::SetGuideChargeSkillTimes(int value) { StoreInt("guideChargeSkillTimes", value); }
int GameManager::remainingRandomTimes() { return Archive::GetInt("remainingRandomTimes", 0); }
void GameManager::SetRemainingRandomTimes(int value) { StoreInt("remainingRandomTimes", value); }
// A tip is due until SetHomeCapacityNoNeedShowTips stores false for that tab.
bool GameManager::GetHomeCapacityNeedShowTips(HomeCapacity tab) { return Archive::GetBool(HomeTipsKey(tab), true); }
void GameManager::SetHomeCapacityNoNeedShowTips(HomeCapacity tab) { StoreBool(HomeTipsKey(tab), false); }
int GameManager::rateInGameTimes() { return Archive::GetInt("RateInGameTimes", 0); }
void GameManager::SetRateInGameTimes(int value) { StoreInt("RateInGameTimes", value); }
int GameManager::rateInGameTimesToday() { return Archive::GetInt(RateTodayKey(), 0); }
void GameManager::SetRateInGameTimesToday(int value) { StoreInt(RateTodayKey(), value); }
bool GameManager::hasRateLike() { return Archive::GetBool("HasRateLike", false); }
void GameManager::SetHasRateLike(bool value) { StoreBool("HasRateLike", value); }

// --- advert control --------------------------------------------------------------------------------

std::string GameManager::AdsControlInformation::days() const { return name + std::to_string(nowDays()); }
// A day with no record yet has the full maxTimes left. The record's key is the placement's name
// followed by the day number.
int GameManager::AdsControlInformation::dayRemainTimes() const { return Archive::GetInt(days(), maxTimes); }
// Const because only the archive changes, not the entry.
void GameManager::AdsControlInformation::SetDayRemainTimes(int value) const { StoreInt(days(), value); }

namespace {
// Cooldowns use unscaled time so that pausing or slowing the game does not stretch them.
float UnscaledNow() { return engine::Time::unscaledTime(); }

// The pointer leads into AdsCIs, which InitAdsControlInformation clears. Use it at once and do not
// keep it for a later callback.
const GameManager::AdsControlInformation* Entry(GameManager::eAdsTag tag) {
  auto it = GameManager::AdsCIs.find(tag);
  if (it != GameManager::AdsCIs.end()) return &it->second;
  Log::Error("advert control has no entry for placement ", static_cast<int>(tag));
  return nullptr;
}
}  // namespace

void GameManager::InitAdsControlInformation() {
  AdsCIs.clear();
  const std::string abt = ABTestManager::abtValue();
  GameServicesPlatform& p = Platform();
  // Each listed placement gets an entry. Its remote keys join the test group, the placement and a
  // suffix: group "B" and banner_game give "B_banner_game_open". The second argument of each call
  // is the value used when the remote side has none.
  for (const auto& [placement, tag] : EnumNames<eAdsTag>::kValues) {
    AdsControlInformation info;
    info.name = abt + "_" + std::string(placement);
    info.open = p.GetRemoteBool(info.name + "_open", true);
    info.maxTimes = p.GetRemoteInt(info.name + "_maxTimes", 99999);
    info.cdSeconds = p.GetRemoteInt(info.name + "_cdSeconds", 30);
    info.openLevel = p.GetRemoteInt(info.name + "_openLevel", 1);
    Archive::SetInt(info.days(), info.maxTimes);
    // Moved last, since days() above still needs the name.
    AdsCIs[tag] = std::move(info);
  }
  Archive::Save();
}

bool GameManager::rewardedAdUnderWay() { return S().rewardedUnderWay != 0; }

void GameManager::PlayRewardsVideoAds(eAdsTag tag, std::function<void(bool)> callback) {
  // Refers to the callback parameter, so it may only be used on paths where that has not been
  // moved into the advert's own callback.
  auto call = [&callback](bool r) {
    if (callback) callback(r);
  };
  // With adverts removed the reward is granted straight away; no event is sent and the day's count
  // is untouched.
  if (adRemoved()) {
    call(true);
    return;
  }
  State& s = S();
  const AdsControlInformation* entry = Entry(tag);
  // Sent before the checks, so it counts presses even when no advert can be shown.
  TrackAd(eTrackAdBehavior::zq_ad_button_click, tag);
  // The entry is tested before it is used, and the platform is asked last. The level and cooldown
  // limits apply to interstitials, not here.
  if (entry && entry->open && entry->dayRemainTimes() >= 1 && Platform().IsIncentivizedAdAvailable()) {
    // Taken before the advert starts, so an interrupted one uses up a show as well.
    entry->SetDayRemainTimes(entry->dayRemainTimes() - 1);
    sLastPlayAdsTag = tag;
    TrackAd(eTrackAdBehavior::zq_ad_show, tag);
    // The newest request is the only one that can end: a show replaces the
    // bridge's earlier callback, and an earlier request whose answer never
    // came (or comes now) pays nothing.
    if (s.rewardedUnderWay != 0)
      Log::Warning("rewarded advert for ", EnumName(tag), " replaces one that never ended; that one cannot pay");
    // The number ties the callback to its request. If request 1 never ended and request 2 starts,
    // a late answer to 1 finds 2 under way and is dropped. It has to be stored before the show,
    // because a platform may answer during the call.
    const uint64_t request = ++s.lastRewardedRequest;
    s.rewardedUnderWay = request;
    Platform().ShowIncentivizedAd([request, tag, callback = std::move(callback)](bool rewarded) {
      State& st = S();
      if (st.rewardedUnderWay != request) {
        Log::Warning("a second end of the rewarded advert for ", EnumName(tag), " is ignored");
        return;
      }
      // Cleared before the callback runs, so that the callback can request another advert and a
      // repeated end is recognised.
      st.rewardedUnderWay = 0;
      std::string result;
      if (rewarded) {
        // A rewarded advert watched to the end restarts the interstitial cooldown too; an
        // interrupted one leaves it running.
        ResetInterstitialAdTime();
        result = "success";
      } else {
        ShowTips("@1005");
        result = "interrupt";
      }
      TrackAd(eTrackAdBehavior::zq_ad_show_end, tag, result);
      if (callback) callback(rewarded);
    });
    return;
  }
  // The caller hears of the failure before this function returns, and before the tip and the
  // event.
  call(false);
  ShowTips("@1004");
  TrackAd(eTrackAdBehavior::zq_ad_show_end, tag, "failed");
}

// The callback means "carry on", not "an advert was seen": it also runs when adverts are removed
// or none can be shown, so the game flow must not depend on an advert.
void GameManager::PlayInterstitialAd(eAdsTag tag, std::function<void()> callback) {
  if (adRemoved()) {
    if (callback) callback();
    return;
  }
  const AdsControlInformation* entry = Entry(tag);
  // The wait has to be longer than cdSeconds: with 30 and a last advert at 100 s, 130 s is refused
  // and 130.5 s passes.
  if (entry && entry->open && entry->dayRemainTimes() >= 1 && progress().maxLevelNumber >= entry->openLevel &&
      UnscaledNow() - sLastInterstitialAdTime > static_cast<float>(entry->cdSeconds) &&
      Platform().IsInterstitialAdAvailable()) {
    entry->SetDayRemainTimes(entry->dayRemainTimes() - 1);
    sLastPlayAdsTag = tag;
    TrackAd(eTrackAdBehavior::zq_ad_show, tag);
    Platform().ShowInterstitialAd([tag, callback = std::move(callback)] {
      // The cooldown is counted from the end of the advert, so its length does not eat into the
      // wait.
      ResetInterstitialAdTime();
      TrackAd(eTrackAdBehavior::zq_ad_show_end, tag, "success");
      if (callback) callback();
    });
    return;
  }
  // Also sent when a limit such as the cooldown held the advert back, not just when the platform
  // had none.
  TrackAd(eTrackAdBehavior::zq_ad_show_end, tag, "failed");
  if (callback) callback();
}

void GameManager::ShowBanner() {
  if (adRemoved()) return;
  const AdsControlInformation* entry = Entry(eAdsTag::banner_game);
  if (entry && entry->open && entry->dayRemainTimes() >= 1) {
    // Each call that gets this far uses one show, even if a banner is already visible.
    entry->SetDayRemainTimes(entry->dayRemainTimes() - 1);
    Platform().ShowBanner(false);
  }
}

void GameManager::HideBanner() { Platform().HideBanner(); }

void GameManager::ResetInterstitialAdTime() { sLastInterstitialAdTime = UnscaledNow(); }

// The platform's click report names no placement, so the tag noted just before the last
// full-screen show is used.
void GameManager::OnADWasClicked() { TrackAd(eTrackAdBehavior::zq_ad_click, sLastPlayAdsTag); }

// --- analytics --------------------------------------------------------------------------------------

void GameManager::Track(const std::string& eventName, TrackParams parameters, const std::string& eventToken) {
  GameServicesPlatform& p = Platform();
  // An event with a token goes out with its name and token only; the parameters given are not
  // sent.
  if (!eventToken.empty()) {
    p.AnalyticsCustomWithEventToken(eventName, eventToken);
    return;
  }
  // Taken once so that both level numbers come from the same moment.
  const GameProgress now = progress();
  parameters.Set("ABT", ABTestManager::abtValue());
  parameters.Set("AppTag", p.appTag());
  parameters.Set("play_lev", now.selectedLevelNumber);
  parameters.Set("play_max_lev", now.maxLevelNumber);
  p.AnalyticsCustom(eventName, parameters);
}

void GameManager::Track(const std::string& eventName, const std::string& key, TrackValue value) {
  TrackParams parameters;
  parameters.Set(key, std::move(value));
  Track(eventName, std::move(parameters));
}

// Passing an empty TrackParams selects the overload that adds the common parameters.
void GameManager::Track(const std::string& eventName) { Track(eventName, TrackParams{}); }

// The last argument is the balance after the change, which is why AddCoin calls this after
// SetCoin.
void GameManager::TrackGetCoins(const std::string& method, int count, int left) {
  Track("zq_get_coins", {{"coin_type", "coin"}, {"method", method}, {"coin_num", count}, {"coin_left", left}});
}

void GameManager::TrackCostCoins(const std::string& method, int count, int left) {
  Track("zq_cost_coins", {{"coin_type", "coin"}, {"method", method}, {"coin_num", count}, {"coin_left", left}});
}

void GameManager::TrackCostStamina(const std::string& heroId, const std::string& method, int count, int left) {
  Track("zq_cost_health", {{"hero_id", heroId}, {"method", method}, {"health_num", count}, {"health_left", left}});
}

void GameManager::TrackGetStamina(const std::string& heroId, const std::string& method, int count, int left) {
  Track("zq_get_health", {{"hero_id", heroId}, {"method", method}, {"health_num", count}, {"health_left", left}});
}

void GameManager::TrackGetHero(const std::string& heroId, const std::string& method) {
  Track("zq_get_hero", {{"id", heroId}, {"method", method}});
}

void GameManager::TrackGetCard(const std::string& cardKey, const std::string& method) {
  const GameProgress now = progress();
  Track("zq_get_card", {{"id", cardKey},
                        {"method", method},
                        {"card_getall_times", now.getallCardTimes},
                        {"card_random_times", now.randomCardTimes}});
}

void GameManager::TrackStartPlay() {
  const GameProgress now = progress();
  Track("zq_start_play", {{"hero_lv", now.selectedHeroLevel}, {"hero_id", now.selectedHeroKey}});
}

void GameManager::TrackUpgradeTalent(const std::string& talentId, int level) {
  Track("zq_upgrade_talent", {{"talent_id", talentId}, {"talent_lev", level}});
}

void GameManager::TrackUpgradePlayercard(const std::string& heroId, const std::string& cardKey, int level) {
  Track("zq_upgrade_playercard", {{"hero_id", heroId}, {"playercard_key", cardKey}, {"playercard_lev", level}});
}

void GameManager::TrackEndPlay(EndPlayType type, int rewardsCoin) {
  const GameProgress now = progress();
  // Adding 0.5 before cutting off the fraction rounds to the nearest second: 61.4 gives 61 and
  // 61.5 gives 62.
  Track("zq_end_play", {{"result", EnumName(type)},
                        {"duration", TruncateToInt(now.gameTime + 0.5f)},
                        {"kill_num", now.killNumber},
                        {"collect_coin", now.coinCount},
                        {"rewards_coin", rewardsCoin},
                        {"failTimes", now.failTimes},
                        {"rebornTimes", now.rebornTimes}});
}

void GameManager::TrackEndPlay_Incomplete() { TrackEndPlay(EndPlayType::incomplete, 0); }
void GameManager::TrackEndPlay_Fail(int coins) { TrackEndPlay(EndPlayType::fail, coins); }
void GameManager::TrackEndPlay_Success(int coins) { TrackEndPlay(EndPlayType::success, coins); }

void GameManager::TrackClickButton(const std::string& type) { Track("zq_button_click", "type", type); }
void GameManager::TrackEnterStage(const std::string& type) { Track("zq_stage_enter", "type", type); }

void GameManager::TrackGetChapterChestBox(const std::string& chestKey, bool ad) {
  Track("zq_get_chapterbox", {{"id", chestKey}, {"ad", ad}});
}

// The event's name comes from the behaviour's name table, so renaming an entry there changes what
// analytics receives. An empty result is left out, as for clicks and the start of a show.
void GameManager::TrackAd(eTrackAdBehavior behavior, eAdsTag tag, const std::string& result) {
  TrackParams parameters;
  parameters.Set("ad_position", EnumName(tag));
  if (!result.empty()) parameters.Set("result", result);
  Track(std::string(EnumName(behavior)), std::move(parameters));
}
