/*
 * Turns the promotion service's JSON into checked C++ values and builds the JSON bodies that go
 * back to it. The single-value readers throw ReadError through one helper, Fail, when a value
 * breaks its rule; ReadReply and ReadSites catch it and return the reason as text, so a bad reply
 * reaches their callers as data and not as an exception. ReadReply opens the envelope, and
 * ReadSites then reads the placements from its data. Enumeration names and their parsing share one
 * set of tables, so the two directions agree.
 */
#include "promotion/MoreGameProtocol.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // std::tolower is undefined for negative values, and a plain char above 127 can be negative,
  // hence the casts. Comparing the sizes first keeps b[i] in range.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The array is taken by reference so that N is deduced and a new row needs no separate count. The
// first matching row wins; an unknown name gives nullopt and leaves the choice of a default to the
// caller.
template <class E, size_t N>
std::optional<E> ByName(std::string_view name, const std::pair<const char*, E> (&table)[N]) {
  for (const auto& [n, e] : table)
    if (SameNoCase(name, n)) return e;
  return std::nullopt;
}

// A new enumerator needs a row in its table: without one its name comes out as "?" and parsing
// refuses it.
const std::pair<const char*, MoreGameFormat> kFormats[] = {
    {"Native", MoreGameFormat::Native},
    {"Splash", MoreGameFormat::Splash},
    {"RewardVideo", MoreGameFormat::RewardVideo},
    {"Interstitial", MoreGameFormat::Interstitial},
};
const std::pair<const char*, MoreGameTargetType> kTargets[] = {
    {"Url", MoreGameTargetType::Url},
    {"App_Store_App", MoreGameTargetType::App_Store_App},
    {"Downloadable_App", MoreGameTargetType::Downloadable_App},
};
const std::pair<const char*, MoreGameAspectRatio> kAspects[] = {
    {"NoScaling", MoreGameAspectRatio::NoScaling},     {"FitVertically", MoreGameAspectRatio::FitVertically},
    {"FitHorizontally", MoreGameAspectRatio::FitHorizontally}, {"FitInside", MoreGameAspectRatio::FitInside},
    {"FitOutside", MoreGameAspectRatio::FitOutside},   {"Stretch", MoreGameAspectRatio::Stretch},
};

template <class E, size_t N>
const char* NameOf(E e, const std::pair<const char*, E> (&table)[N]) {
  for (const auto& [n, v] : table)
    if (v == e) return n;
  return "?";
}

// Marked noreturn so that a reader can end in Fail without a return value after it.
[[noreturn]] void Fail(std::string_view key, std::string_view rule) {
  throw moregame::ReadError("\"" + std::string(key) + "\" " + std::string(rule));
}

}  // namespace

const char* MoreGameFormatName(MoreGameFormat f) { return NameOf(f, kFormats); }
const char* MoreGameTargetTypeName(MoreGameTargetType t) { return NameOf(t, kTargets); }
const char* MoreGameAspectRatioName(MoreGameAspectRatio a) { return NameOf(a, kAspects); }
std::optional<MoreGameFormat> ParseMoreGameFormat(std::string_view name) { return ByName(name, kFormats); }
std::optional<MoreGameTargetType> ParseMoreGameTargetType(std::string_view name) { return ByName(name, kTargets); }
std::optional<MoreGameAspectRatio> ParseMoreGameAspectRatio(std::string_view name) { return ByName(name, kAspects); }

namespace moregame {

std::string ReadText(const engine::Json& v, std::string_view key) {
  if (v.is_string()) return v.get<std::string>();
  // Unsigned is tested before integer because an unsigned number also counts as an integer:
  // 18446744073709551615 read as int64_t would come out as -1.
  if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
  if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
  if (v.is_number_float()) {
    // JSON has no form for infinity or NaN, and dump() would write them as "null", which would
    // then pass for a real text.
    if (!std::isfinite(v.get<double>())) Fail(key, "is not a finite number");
    return v.dump();
  }
  Fail(key, "is not a text");
}

std::string ReadString(const engine::Json& v, std::string_view key) {
  if (!v.is_string()) Fail(key, "is not a string");
  return v.get<std::string>();
}

int32_t ReadInt32(const engine::Json& v, std::string_view key) {
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    // The limit is widened to 64 bits and compared before the cast, so 2147483648 is refused and
    // does not wrap to a negative number.
    if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) Fail(key, "is out of the 32-bit range");
    return static_cast<int32_t>(u);
  }
  if (v.is_number_integer()) {
    const int64_t i = v.get<int64_t>();
    if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max())
      Fail(key, "is out of the 32-bit range");
    return static_cast<int32_t>(i);
  }
  // Floats end here even when whole: 1.0 is refused, and so is the string "1".
  Fail(key, "is not an integer");
}

int64_t ReadId64(const engine::Json& v, std::string_view key) {
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) Fail(key, "is out of the 64-bit range");
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    if (s.empty()) Fail(key, "is an empty id");
    // from_chars alone would take a leading minus and stop quietly at the first stray character.
    // This check bars both, so "-5" and "12a" fail, while "007" gives 7. A negative id is accepted
    // only as a JSON integer.
    for (unsigned char c : s)
      if (!std::isdigit(c)) Fail(key, "is not a string of decimal digits");
    int64_t out = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // With only digits left, the failure is overflow: "9223372036854775808" is one above the
    // largest int64_t.
    if (ec != std::errc() || end != s.data() + s.size()) Fail(key, "is out of the 64-bit range");
    return out;
  }
  Fail(key, "is not an id");
}

double ReadNumber(const engine::Json& v, std::string_view key) {
  double out = 0;
  if (v.is_number()) {
    out = v.get<double>();
  } else if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The end check refuses trailing text such as "12px". from_chars skips no leading spaces and
    // ignores the locale, so the decimal mark is a point everywhere.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) Fail(key, "is not a number");
  } else {
    Fail(key, "is not a number");
  }
  // Catches the strings "inf" and "nan", which from_chars accepts as numbers.
  if (!std::isfinite(out)) Fail(key, "is not a finite number");
  return out;
}

// The result refers into `obj`, so `obj` must outlive it and stay unchanged meanwhile.
const engine::Json& Required(const engine::Json& obj, std::string_view key) {
  if (!obj.is_object()) Fail(key, "has no object to be read from");
  auto it = obj.find(key);
  if (it == obj.end()) Fail(key, "is missing");
  if (it->is_null()) Fail(key, "is null");
  return *it;
}

const engine::Json* Optional(const engine::Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

engine::Json AppLaunchBody(const engine::Json& deviceInfo) {
  engine::Json b = engine::Json::object();
  b["deviceInfo"] = deviceInfo;
  return b;
}

engine::Json AdListBody(const std::string& site, const engine::Json& deviceInfo) {
  engine::Json b = engine::Json::object();
  b["site"] = site;
  b["deviceInfo"] = deviceInfo;
  return b;
}

engine::Json ReportBody(int64_t siteId, int64_t adId, const engine::Json& deviceInfo) {
  return FeedbackBody(siteId, adId, "", deviceInfo);
}

engine::Json FeedbackBody(int64_t siteId, int64_t adId, const std::string& content, const engine::Json& deviceInfo) {
  engine::Json b = engine::Json::object();
  b["siteId"] = siteId;
  b["adId"] = adId;
  if (!content.empty()) b["content"] = content;
  b["deviceInfo"] = deviceInfo;
  return b;
}

std::string Dump(const engine::Json& j) { return j.dump(-1, ' ', false, engine::Json::error_handler_t::replace); }

Reply ReadReply(std::string_view text) {
  Reply r;
  std::string error;
  auto parsed = engine::ParseJson(text, &error);
  if (!parsed) {
    r.error = "the reply is not JSON (" + error + ")";
    return r;
  }
  if (!parsed->is_object()) {
    r.error = "the reply is not a JSON object";
    return r;
  }
  try {
    r.code = ReadInt32(Required(*parsed, "code"), "code");
  } catch (const ReadError& e) {
    r.error = e.what();
    return r;
  }
  // A present null is not a string, so it becomes the text "null"; only an absent "msg" leaves the
  // field empty.
  if (const engine::Json* msg = Optional(*parsed, "msg")) r.msg = msg->is_string() ? msg->get<std::string>() : Dump(*msg);
  if (const engine::Json* data = Optional(*parsed, "data")) r.data = *data;
  // Set last, so each early return above leaves the reply unreadable and ok() false, whatever
  // `code` holds.
  r.readable = true;
  return r;
}

std::optional<std::vector<std::string>> ReadSites(const engine::Json& data, std::string* error) {
  try {
    if (!data.is_array()) Fail("data", "is not an array");
    std::vector<std::string> sites;
    // One bad element throws and discards the whole list, so a caller does not work with half of
    // it. An empty array is valid and gives an empty list, which differs from nullopt.
    for (const engine::Json& e : data) sites.push_back(ReadText(Required(e, "site"), "site"));
    return sites;
  } catch (const ReadError& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

}  // namespace moregame

namespace ExtensionMethod {

void SetRequestHeader(engine::HttpRequest& request, const MoreGameHeaders& headers) {
  for (const auto& [name, value] : headers) request.SetRequestHeader(name, value);
}

engine::HttpWait SendWebRequest(const std::shared_ptr<engine::HttpRequest>& request, const MoreGameHeaders& headers) {
  SetRequestHeader(*request, headers);
  // A service reply is read whole on the main thread: a few MiB at most.
  if (!request->isDownload()) {
    // The limits have to be in place before Send: 2097152 bytes and 30 seconds. A download keeps
    // its own options, since a package can be far larger than a reply.
    request->options().maxBodyBytes = moregame::kMaxReplyBytes;
    request->options().deadlineMs = moregame::kReplyDeadlineMs;
  }
  return request->Send();
}

}  // namespace ExtensionMethod
