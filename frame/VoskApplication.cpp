/*
 * Holds the shared behaviour of the application object: stored switches, login, remote settings,
 * the product catalogue, local notifications and the native answers. Awake adds the helper
 * components and starts the remote request, which is repeated after a growing delay while the
 * transfer fails. Native answers enter through the names bound in RegisterMethods, update the
 * state they concern and then raise an event, so listeners see the new state. The catalogue is
 * read on first use, and the product list is rebuilt from it when marked dirty.
 */
#include "frame/VoskApplication.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <exception>
#include <fstream>
#include <system_error>

#include "data/Archive.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/net/HttpRequest.h"
#include "engine/platform/Platform.h"
#include "engine/platform/ServiceSettings.h"
#include "engine/res/Resources.h"
#include "engine/time/Time.h"
#include "engine/audio/AudioSource.h"
#include "engine/backend/Input.h"
#include "frame/OnlineTime.h"
#include "frame/Sound2D.h"
#include "promotion/MoreGameManager.h"

using engine::Json;
using engine::Log;
namespace fs = std::filesystem;

namespace {

constexpr const char* kTapticKey = "IsTapticImpactOpened";
constexpr const char* kAdsDisableKey = "AdsDisable";

// Path-segment encoding: unreserved characters stay, every other byte is %XX.
std::string PercentEncode(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  // Bytes are taken as unsigned so that c >> 4 stays within 0 to 15; a negative char would index
  // before the table. A space becomes %20, and the two UTF-8 bytes of é become %C3%A9.
  for (unsigned char c : s) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// to_chars without a precision gives the shortest text that reads back as the same value, whatever
// the locale. The template keeps a float a float: 0.1f gives 0.1, while widened to double it would
// give 0.10000000149011612.
template <class F>
std::string ShortestText(F v) {
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc()) return {};
  return std::string(buf, p);
}

// Numbers and booleans are given as their JSON text, so a price of 6 reads "6". A missing member,
// null, an array or an object gives kNotConfigured, and so does a value that is itself no object.
std::string TextField(const Json& value, const char* name) {
  if (!value.is_object()) return VoskApplication::kNotConfigured;
  auto it = value.find(name);
  if (it == value.end()) return VoskApplication::kNotConfigured;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number() || it->is_boolean()) return it->dump();
  return VoskApplication::kNotConfigured;
}

// Local date and time as seconds on a day count from 1 January of year 1.
int64_t LocalSeconds(const engine::LocalDateTime& t) {
  return engine::DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace

// ---- AnalyticsValue ----------------------------------------------------------

std::string AnalyticsValue::Text() const {
  // No value gives an empty text and a boolean True or False with a capital, unlike the JSON
  // spelling in TextField; a type not named here goes through ShortestText.
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) return {};
        else if constexpr (std::is_same_v<T, std::string>) return x;
        else if constexpr (std::is_same_v<T, int64_t>) return std::to_string(x);
        else if constexpr (std::is_same_v<T, bool>) return x ? "True" : "False";
        else return ShortestText(x);
      },
      v_);
}

// ---- names -------------------------------------------------------------------

const char* VoskApplication::TapticImpactTypeName(TapticImpactType t) {
  switch (t) {
    case TapticImpactType::Light: return "Light";
    case TapticImpactType::Medium: return "Medium";
    case TapticImpactType::Heavy: return "Heavy";
    case TapticImpactType::None: return "None";
  }
  return "";
}

const char* VoskApplication::AdsTypeName(AdsType t) {
  switch (t) {
    case AdsType::VOSK_HEYZAP_ADS: return "VOSK_HEYZAP_ADS";
    case AdsType::VOSK_UPLTV_ADS: return "VOSK_UPLTV_ADS";
    case AdsType::VOSK_IRONSOURCE_ADS: return "VOSK_IRONSOURCE_ADS";
    case AdsType::VOSK_BYTEDANCEUNION_ADS: return "VOSK_BYTEDANCEUNION_ADS";
    case AdsType::VOSK_KXGAMING_ADS: return "VOSK_KXGAMING_ADS";
    case AdsType::VOSK_GDTMOB_ADS: return "VOSK_GDTMOB_ADS";
    case AdsType::VOSK_LIGHTGAME_ADS: return "VOSK_LIGHTGAME_ADS";
    case AdsType::VOSK_APPLOVING_ADS: return "VOSK_APPLOVING_ADS";
  }
  return "";
}

VoskApplication::VoskApplication() = default;
VoskApplication::~VoskApplication() = default;

VoskApplication::IapProduct::IapProduct(std::string id, const Json& value)
    : productId(std::move(id)),
      originalJson(value.dump()),
      price(TextField(value, "price")),
      title(TextField(value, "title")),
      description(TextField(value, "description")) {}

// ---- creation ----------------------------------------------------------------

void VoskApplication::Awake() {
  gameObject()->SetName(kObjectName);
  mIsTapticImpactOpened = Archive::GetBool(kTapticKey, true);
  gameObject()->AddComponent<MoreGameManager>();
  gameObject()->AddComponent<Sound2D>();
  gameObject()->AddComponent<OnlineTime>();
  // Purchases and ads count as allowed until a reply says otherwise, so both flags are set before
  // the request starts.
  mCanIapByRemote = true;
  mCanAdsByRemote = true;
  // Runs up to its first wait: the request is sent when this returns.
  StartCoroutine(RemoteParamsRoutine());
  SyncNetIapProducts();
  engine::DontDestroyOnLoad(gameObject());
}

// ---- stored switches -----------------------------------------------------------

void VoskApplication::SetIsTapticImpactOpened(bool opened) {
  mIsTapticImpactOpened = opened;
  Archive::SetBool(kTapticKey, opened);
  Archive::Save();
}

bool VoskApplication::AdsDisable() const { return Archive::GetBool(kAdsDisableKey, false); }

void VoskApplication::SetAdsDisable(bool disable) {
  Archive::SetBool(kAdsDisableKey, disable);
  Archive::Save();
}

void VoskApplication::DisableAds() {
  SetAdsDisable(true);
  HideBanner();
}

// ---- base operations -------------------------------------------------------------

// No social service outside the phone: nothing is signed in, so nothing is
// reported or shown.
void VoskApplication::ReportScoreToLeaderboard(int64_t, const std::string&) {}

bool VoskApplication::ShowLeaderboard() { return false; }

void VoskApplication::Login() { onLoginSucceed.Raise("test=> login succeed!"); }

void VoskApplication::RequestAppTrackingTransparencyAuthorization(Callback callback) {
  if (callback) callback();
}

void VoskApplication::CallAndroid(const std::string&, const engine::BridgeArgs&) {
  Log::Info("CallAndroid only works on Android !");
}

engine::BridgeValue VoskApplication::CallAndroidValue(const std::string&, const engine::BridgeArgs&,
                                                      engine::BridgeResult) {
  Log::Info("CallAndroid<T> only works on Android !");
  return {};
}

void VoskApplication::Withdraw(WithdrawWay, int, ResultCallback callback) {
  if (callback) callback(false, "Platform not supported !");
}

void VoskApplication::InstallApk(const std::string&) { Log::Info("InstallApk only works on Android !"); }

void VoskApplication::OnApplicationFocus(bool focus) {
  if (auto* reporter = GetComponent<OnlineTime>()) reporter->OnApplicationFocus(focus);
}

void VoskApplication::OnApplicationQuit() {
  if (auto* reporter = GetComponent<OnlineTime>()) reporter->OnApplicationQuit();
}

// ---- fixed operations ------------------------------------------------------------

void VoskApplication::Login(ResultCallback callback) {
  // Keeps one callback at a time: a second login before the first is answered replaces it, and the
  // first is then not called. Both handlers are in place before Login() starts, since the answer
  // may come during that call.
  _loginCallback = std::move(callback);
  Resubscribe(onLoginSucceed, mLoginSucceedHandle, [this](const std::string& message) {
    Unsubscribe(onLoginSucceed, mLoginSucceedHandle);
    // The callback is taken out of the member before it runs, so it can start another login
    // without having the new callback wiped here. A later answer finds the member empty and calls
    // nothing.
    ResultCallback cb = std::move(_loginCallback);
    _loginCallback = nullptr;
    if (cb) cb(true, message);
  });
  Resubscribe(onLoginFailed, mLoginFailedHandle, [this](const std::string& message) {
    Unsubscribe(onLoginFailed, mLoginFailedHandle);
    ResultCallback cb = std::move(_loginCallback);
    _loginCallback = nullptr;
    if (cb) cb(false, message);
  });
  Login();
}

void VoskApplication::Share(const std::optional<std::string>& text, const IconImage& image) {
  fs::path file = engine::Platform::PersistentDataPath() / "temp_share_image.png";
  std::error_code ec;
  fs::remove(file, ec);
  {
    // The inner block closes the stream, which writes out what is still buffered, before Share is
    // given the path.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.png.data()), static_cast<std::streamsize>(image.png.size()));
    if (!out) {
      Log::Warning("the picture to share could not be written to '", file.string(), "'");
      return;
    }
  }
  Share(text, file.string());
}

std::shared_ptr<const IconImage> VoskApplication::appIcon() {
  // Only a loaded icon is kept, so after a failure the next call tries again. A file already there
  // is used as it is; the second check covers a save that left no file.
  if (mAppIcon) return mAppIcon;
  fs::path file = engine::Platform::PersistentDataPath() / "appicon.png";
  std::error_code ec;
  if (!fs::exists(file, ec)) SaveAppIcon2Png(file.string());
  if (!fs::exists(file, ec)) return nullptr;
  auto bytes = engine::Resources::ReadFile(file);
  if (!bytes || bytes->empty()) return nullptr;
  auto icon = std::make_shared<IconImage>();
  icon->png.assign(bytes->begin(), bytes->end());
  mAppIcon = std::move(icon);
  return mAppIcon;
}

fs::path VoskApplication::ChannelProfilePath() const {
  fs::path p = engine::Platform::PersistentDataPath() / "ChannelProfile";
  std::error_code ec;
  fs::create_directories(p, ec);
  return p;
}

// Joins keys and values in turn, with kSeparator between them: a pair of level and 3 gives level,
// the separator, 3. No parameters at all give nullopt, an empty set gives an empty text.
std::optional<std::string> VoskApplication::AnalyticsParameterText(const AnalyticsParams* parameters) {
  if (!parameters) return std::nullopt;
  std::string text;
  for (const auto& [key, value] : *parameters) {
    text += key;
    text += kSeparator;
    text += value.Text();
    text += kSeparator;
  }
  // Drops the separator after the last value. The 3 is its length in characters, as is the one in
  // callback_restoreTransaction, so a kSeparator of another length needs both changed.
  if (!text.empty()) text.resize(text.size() - 3);
  return text;
}

// ---- remote configuration ----------------------------------------------------------

engine::HttpOptions& VoskApplication::RemoteParamsHttpOptions() {
  static engine::HttpOptions options = [] {
    engine::HttpOptions o;
    o.connectTimeoutMs = 10000;
    o.lowSpeedBytesPerSecond = 1;
    o.lowSpeedSeconds = 15;
    o.maxBodyBytes = int64_t(1) << 20;
    o.deadlineMs = 20000;
    return o;
  }();
  return options;
}

// An array or a bare value is valid JSON but still refused, because RemoteValue looks settings up
// by key. error may be null and is written only on failure.
std::optional<Json> VoskApplication::ParseRemoteParams(std::string_view text, std::string* error) {
  std::string why;
  std::optional<Json> parsed = engine::ParseJson(text, &why);
  if (!parsed) {
    if (error) *error = why.empty() ? "not JSON" : why;
    return std::nullopt;
  }
  if (!parsed->is_object()) {
    if (error) *error = "the reply is not a JSON object";
    return std::nullopt;
  }
  return parsed;
}

int VoskApplication::NextRetryDelay(int current) {
  // From 1 the delays run 2, 4, 8 and so on. The limit is tested before doubling because signed
  // overflow is undefined: 1073741824 is above INT_MAX / 2, which is 1073741823, so it stays as it
  // is.
  if (current < 1) return 2;
  return current <= INT_MAX / 2 ? current * 2 : current;
}

// Allows purchases and ads again while the new request is under way. Settings from an earlier
// reply stay readable until a new one replaces them or fails to parse.
void VoskApplication::RequestRemoteParams() {
  mCanIapByRemote = true;
  mCanAdsByRemote = true;
  StartCoroutine(RemoteParamsRoutine());
}

engine::Routine VoskApplication::RemoteParamsRetry(int delaySeconds) {
  co_await engine::Seconds{static_cast<float>(delaySeconds)};
  RequestRemoteParams();
}

engine::Routine VoskApplication::RemoteParamsRoutine() {
  std::string package = engine::Platform::ApplicationIdentifier();
  if (package.empty()) package = projectCode();
  std::string url = engine::ServiceSettings::Url(engine::ServiceHost::RemoteConfig,
                                                 std::string(kRemoteParamsPath) + PercentEncode(package));
  // Held in the routine's frame, which keeps the request alive while the routine waits and while
  // done is in use.
  std::shared_ptr<engine::HttpRequest> uwr = engine::HttpRequest::Get(url);
  uwr->options() = RemoteParamsHttpOptions();
  engine::HttpRequest& done = co_await uwr->Send();

  if (done.failed()) {
    // The delay is copied before it grows, so this retry waits the current time and the next
    // failure normally twice that. Only a failed transfer is retried; a reply that does not parse
    // is not.
    const int delay = mNextRequestRemoteParamsTime;
    Log::Warning("failed to get cloud data ", package, ", retry after ", delay, " seconds");
    StartCoroutine(RemoteParamsRetry(delay));
    mNextRequestRemoteParamsTime = NextRetryDelay(delay);
    onGetRemoteParamsFailed.Raise();
    co_return;
  }

  try {
    Log::Info("succeeded to get cloud data.");
    std::string error;
    std::optional<Json> parsed = ParseRemoteParams(done.text(), &error);
    if (!parsed) throw std::runtime_error(error);
    // Stored before the flags are read, because GetRemoteBool looks in it; both are ready before
    // listeners are told.
    mRemoteJsonData = std::make_unique<Json>(std::move(*parsed));
    mCanAdsByRemote = GetRemoteBool("ads", true);
    mCanIapByRemote = GetRemoteBool("iap", true);
    onGetRemoteParamsCompleted.Raise();
  } catch (const std::exception& e) {
    Log::Error("cloud data parse error:", e.what());
    // Drops the settings of an earlier reply too, so the getters give their defaults until a later
    // reply parses.
    mRemoteJsonData.reset();
    onGetRemoteParamsError.Raise();
  }

  // Reached after a parse error too, but then there is no data and the default true lets the game
  // go on. Only the boolean false for game_run ends it; the text "false" or the number 0 does not.
  if (!GetRemoteBool("game_run", true)) {
    engine::Engine::Current().RequestQuit();
    Log::Error(std::string(52, '#'));
    co_return;
  }
}

// Points into mRemoteJsonData, so the result is valid only until that object is replaced or
// dropped. Null stands for no data and for an unknown key alike, which is how the typed getters
// reach their defaults.
const Json* VoskApplication::RemoteValue(const std::string& key) const {
  if (!mRemoteJsonData || !mRemoteJsonData->is_object() || mRemoteJsonData->empty()) return nullptr;
  auto it = mRemoteJsonData->find(key);
  if (it == mRemoteJsonData->end()) return nullptr;
  return &*it;
}

bool VoskApplication::GetRemoteBool(const std::string& key, bool defaultValue) const {
  const Json* v = RemoteValue(key);
  return v && v->is_boolean() ? v->get<bool>() : defaultValue;
}

int VoskApplication::GetRemoteInt(const std::string& key, int defaultValue) const {
  const Json* v = RemoteValue(key);
  if (!v || !v->is_number_integer()) return defaultValue;
  // The parser stores whole numbers without a minus sign as unsigned, and the largest of them do
  // not fit int64_t, so they are compared on their own. 3000000000 is above 2147483647 and gives
  // the default instead of a wrapped value.
  if (v->is_number_unsigned()) {
    uint64_t u = v->get<uint64_t>();
    return u <= uint64_t(INT32_MAX) ? static_cast<int>(u) : defaultValue;
  }
  int64_t i = v->get<int64_t>();
  return i >= INT32_MIN && i <= INT32_MAX ? static_cast<int>(i) : defaultValue;
}

float VoskApplication::GetRemoteFloat(const std::string& key, float defaultValue) const {
  const Json* v = RemoteValue(key);
  return v && v->is_number_float() ? static_cast<float>(v->get<double>()) : defaultValue;
}

std::string VoskApplication::GetRemoteString(const std::string& key, const std::string& defaultValue) const {
  const Json* v = RemoteValue(key);
  return v && v->is_string() ? v->get<std::string>() : defaultValue;
}

// ---- product catalogue -----------------------------------------------------------------

std::string VoskApplication::CatalogueResourceName(const std::string& tag) {
  // The tag becomes part of a resource path, so it may hold only letters, digits, _ and -, at most
  // 64 of them. A slash or a dot, as in a/b, gives Iap/default with a warning; an empty tag gives
  // it silently.
  bool safe = !tag.empty() && tag.size() <= 64;
  for (unsigned char c : tag)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      safe = false;
  if (!safe) {
    if (!tag.empty()) Log::Warning("channel tag is not a plain name; using the default product catalogue");
    return "Iap/default";
  }
  return "Iap/" + tag;
}

const Json& VoskApplication::iapProductData() {
  // Read once and then kept, whatever the outcome. A missing file, or one that holds no JSON
  // object, is kept as an empty object, so callers can iterate the result and mIapProductData is
  // set after this call. A tag without a catalogue of its own uses Iap/default.
  if (mIapProductData) return *mIapProductData;
  std::string path = CatalogueResourceName(appTag());
  if (!engine::Resources::Exists(path, {".json", ".txt"})) path = "Iap/default";
  std::optional<std::string> text;
  if (engine::Resources::Exists(path, {".json", ".txt"})) text = engine::Resources::LoadText(path);
  if (!text) {
    Log::Info("Iap配置不存在!!! 若需使用可点击 (VoskTools/生成Iap配置模板) 生成iap配置模板");
    mIapProductData = std::make_unique<Json>(Json::object());
    return *mIapProductData;
  }
  std::string error;
  std::optional<Json> parsed = engine::ParseJson(*text, &error);
  if (!parsed || !parsed->is_object()) {
    Log::Error("product catalogue '", path, "' is not a JSON object (", error, "); no products");
    mIapProductData = std::make_unique<Json>(Json::object());
  } else {
    mIapProductData = std::make_unique<Json>(std::move(*parsed));
  }
  return *mIapProductData;
}

void VoskApplication::RefreshIapProducts() {
  // The list and the map share the same product objects. Clearing them does not destroy a product
  // that a caller still holds by shared_ptr; that one just keeps its old price and texts.
  if (!mIapProdcutDataDirty) return;
  const Json& data = iapProductData();
  mIapProdcuts.clear();
  mIapProdcutsMap.clear();
  for (auto it = data.begin(); it != data.end(); ++it) {
    auto product = std::make_shared<const IapProduct>(it.key(), it.value());
    mIapProdcuts.push_back(product);
    mIapProdcutsMap[it.key()] = product;
  }
  mIapProdcutDataDirty = false;
}

const std::vector<std::shared_ptr<const VoskApplication::IapProduct>>& VoskApplication::iapProdcuts() {
  RefreshIapProducts();
  return mIapProdcuts;
}

const std::map<std::string, std::shared_ptr<const VoskApplication::IapProduct>>& VoskApplication::iapProdcutsMap() {
  RefreshIapProducts();
  return mIapProdcutsMap;
}

bool VoskApplication::IapHasPurchased(const std::string& productIdentifier) const {
  return Archive::GetBool(productIdentifier, false);
}

void VoskApplication::StorePurchasedFlag(const std::string& productId) {
  // The product id itself is the archive key that IapHasPurchased reads, so an id that is not in
  // the catalogue must not become one.
  if (!iapProdcutsMap().count(productId)) {
    Log::Warning("product '", productId, "' is not in the catalogue; no purchase flag stored");
    return;
  }
  Archive::SetBool(productId, true);
  Archive::Save();
}

// ---- local notifications -------------------------------------------------------------------

std::string VoskApplication::getRandomString(const std::string& str) {
  // Splits at each ||| and picks one part: a|||b gives a or b. What follows the last separator is
  // always added, so even an empty text has one part to return; the clamp keeps the index in range
  // should Range return its upper bound.
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t at = str.find("|||", start);
    if (at == std::string::npos) {
      parts.push_back(str.substr(start));
      break;
    }
    parts.push_back(str.substr(start, at - start));
    start = at + 3;
  }
  int i = engine::Platform::Random().Range(0, static_cast<int>(parts.size()));
  i = std::clamp(i, 0, static_cast<int>(parts.size()) - 1);
  return parts[static_cast<size_t>(i)];
}

void VoskApplication::AddCommonLocalNotifications(const std::string& morrowMsg, const std::string& day357Msg,
                                                  const std::string& day468Msg) {
  const engine::LocalDateTime now = engine::Platform::Clock().Now();
  const int64_t nowSeconds = LocalSeconds(now);
  const int64_t today = engine::DaysFromCivil(now.year, now.month, now.day);
  // Seconds from now to the given hour, dayOffset days from today: at 03:30, delayTo(0, 22) is
  // 79200 - 12600 = 66600.
  auto delayTo = [&](int64_t dayOffset, int hour) {
    return static_cast<float>((today + dayOffset) * 86400 + hour * 3600 - nowSeconds);
  };
  const int h = now.hour;

  // From 6:00 to 22:59 the first message comes exactly a day later. Before 6:00 it comes at 22:00
  // the same day, and from 23:00 on at 22:00 the next day, which keeps it out of the night.
  if (h >= 6 && h <= 22) AddLocalNotification(getRandomString(morrowMsg), 86400.f);
  else if (h < 6) AddLocalNotification(getRandomString(morrowMsg), delayTo(0, 22));
  else AddLocalNotification(getRandomString(morrowMsg), delayTo(1, 22));

  // Before 6:00 the night still counts to the day before, so the offsets are one smaller. At 10:00
  // the loops give 12:00 in 2, 4 and 6 days and 18:00 in 3, 5 and 7; at 03:00 they give 1, 3, 5
  // and 2, 4, 6.
  const int first = h >= 6 ? 2 : 1;
  for (int d = first; d <= first + 4; d += 2) AddLocalNotification(getRandomString(day357Msg), delayTo(d, 12));
  for (int d = first + 1; d <= first + 5; d += 2) AddLocalNotification(getRandomString(day468Msg), delayTo(d, 18));
}

// ---- native answers ----------------------------------------------------------------------

void VoskApplication::RegisterMethods(engine::MethodBuilder<VoskApplication>& b) {
  // The strings are the names by which these methods are called from outside, so a method can be
  // renamed in the code alone, but its string only together with the caller.
  b.Add("callback_loginSucceed", &VoskApplication::callback_loginSucceed);
  b.Add("callback_loginFailed", &VoskApplication::callback_loginFailed);
  b.Add("callback_bannerWasShowed", &VoskApplication::callback_bannerWasShowed);
  b.Add("callback_bannerWasClicked", &VoskApplication::callback_bannerWasClicked);
  b.Add("callback_didShowAdWithTag", &VoskApplication::callback_didShowAdWithTag);
  b.Add("callback_didHideAdWithTag", &VoskApplication::callback_didHideAdWithTag);
  b.Add("callback_didClickAdWithTag", &VoskApplication::callback_didClickAdWithTag);
  b.Add("callback_didCompleteAdWithTag", &VoskApplication::callback_didCompleteAdWithTag);
  b.Add("callback_didFailToCompleteAdWithTag", &VoskApplication::callback_didFailToCompleteAdWithTag);
  b.Add("callback_completeTransaction", &VoskApplication::callback_completeTransaction);
  b.Add("callback_failedTransaction", &VoskApplication::callback_failedTransaction);
  b.Add("callback_restoreTransaction", &VoskApplication::callback_restoreTransaction);
  b.Add("callback_restoreFinished", &VoskApplication::callback_restoreFinished);
  b.Add("callback_restoreFailed", &VoskApplication::callback_restoreFailed);
  b.Add("callback_updateProductIdentifiers", &VoskApplication::callback_updateProductIdentifiers);
  b.Add("callback_request_att", &VoskApplication::callback_request_att);
  b.Add("callback_withdrawSucceed", &VoskApplication::callback_withdrawSucceed);
  b.Add("callback_withdrawFailed", &VoskApplication::callback_withdrawFailed);
}

void VoskApplication::callback_loginSucceed(const std::string& message) {
  Log::Info("NAV-callback_loginSucceed");
  onLoginSucceed.Raise(message);
}

void VoskApplication::callback_loginFailed(const std::string& message) {
  Log::Info("NAV-callback_loginFailed");
  onLoginFailed.Raise(message);
}

void VoskApplication::callback_bannerWasShowed() {
  Log::Info("NAV-callback_bannerWasShowed");
  onBannerWasShowed.Raise();
}

void VoskApplication::callback_bannerWasClicked() {
  Log::Info("NAV-callback_bannerWasClicked");
  onBannerWasClicked.Raise();
}

void VoskApplication::callback_didShowAdWithTag() {
  Log::Info("NAV-callback_didShowAdWithTag");
  // Tells of the latest ad only: showing one clears it, and of these callbacks just
  // callback_didCompleteAdWithTag sets it.
  mHasGettedADRewards = false;
  engine::AudioListener::SetVolume(0.f);
  onDidShowAd.Raise();
}

void VoskApplication::callback_didHideAdWithTag() {
  Log::Info("NAV-callback_didHideAdWithTag");
  engine::AudioListener::SetVolume(1.f);
  onDidHideAd.Raise();
}

void VoskApplication::callback_didClickAdWithTag() {
  Log::Info("NAV-callback_didClickAdWithTag");
  onADWasClicked.Raise();
}

void VoskApplication::callback_didCompleteAdWithTag() {
  Log::Info("NAV-callback_didCompleteAdWithTag");
  mHasGettedADRewards = true;
  onDidCompleteAdRewards.Raise();
}

void VoskApplication::callback_didFailToCompleteAdWithTag() {
  Log::Info("NAV-callback_didFailToCompleteAdWithTag");
  mHasGettedADRewards = false;
  onDidCompleteAdRewardsFailed.Raise();
}

void VoskApplication::callback_completeTransaction(const std::string& receipt) {
  const std::string id = mLastIapProductIdentifier.value_or("");
  Log::Info("NAV-callback_completeTransaction: [", id, "]");
  if (!mIapPurchasePending || !mLastIapProductIdentifier) {
    Log::Warning("a completed purchase arrived with no purchase pending; ignored");
    return;
  }
  // Cleared before the event, so a second answer to the same purchase is ignored; the flag is
  // stored first too, so a listener can already ask IapHasPurchased.
  mIapPurchasePending = false;
  StorePurchasedFlag(id);
  onIapPurchased.Raise(true, id, receipt);
}

void VoskApplication::callback_failedTransaction() {
  Log::Info("NAV-callback_failedTransaction");
  if (!mIapPurchasePending || !mLastIapProductIdentifier) {
    Log::Warning("a failed purchase arrived with no purchase pending; ignored");
    return;
  }
  mIapPurchasePending = false;
  onIapPurchased.Raise(false, *mLastIapProductIdentifier, "");
}

void VoskApplication::callback_restoreTransaction(const std::string& text) {
  // Expects the id, the separator and the receipt. Anything after a second separator is cut off;
  // without one, find gives npos and substr takes the whole rest. Unlike
  // callback_completeTransaction this needs no pending purchase.
  size_t at = text.find(kSeparator);
  std::string id = at == std::string::npos ? text : text.substr(0, at);
  Log::Info("NAV-callback_restoreTransaction:", id);
  if (at == std::string::npos) {
    Log::Warning("a restored purchase without its receipt separator; ignored");
    return;
  }
  std::string rest = text.substr(at + 3);
  std::string receipt = rest.substr(0, rest.find(kSeparator));
  StorePurchasedFlag(id);
  onIapRestored.Raise(id, receipt);
}

void VoskApplication::callback_restoreFinished() {
  Log::Info("NAV-callback_restoreFinished");
  onIapRestoreFinished.Raise();
}

void VoskApplication::callback_restoreFailed() {
  Log::Info("NAV-callback_restoreFailed");
  onIapRestoreFailed.Raise();
}

void VoskApplication::callback_updateProductIdentifiers(const std::string& json) {
  Log::Info("NAV-callback_updateProductIdentifiers =>", json);
  std::string error;
  std::optional<Json> update = engine::ParseJson(json, &error);
  if (!update || !update->is_object()) {
    Log::Warning("store product data is not a JSON object; ignored");
    return;
  }
  // Called only for its side effect: it fills mIapProductData, which the next line dereferences.
  iapProductData();
  Json& catalogue = *mIapProductData;
  for (auto it = catalogue.begin(); it != catalogue.end(); ++it) {
    // Replaces the whole value of a product the catalogue already has. Ids known only to the
    // update are not added, and products it leaves out keep their data.
    auto found = update->find(it.key());
    if (found != update->end()) it.value() = *found;
  }
  // Set before the event, so a listener that asks iapProdcuts() gets the rebuilt list.
  mIapProdcutDataDirty = true;
  onIapProductUpdated.Raise();
}

void VoskApplication::callback_request_att() { onRequestAppTrackingTransparencyAuthorization.Raise(); }

void VoskApplication::callback_withdrawSucceed() {
  Log::Info("NAV-callback_withdrawSucceed");
  onWithdrawSucceed.Raise();
}

void VoskApplication::callback_withdrawFailed(const std::string& message) {
  Log::Info("NAV-callback_withdrawFailed");
  onWithdrawFailed.Raise(message);
}
