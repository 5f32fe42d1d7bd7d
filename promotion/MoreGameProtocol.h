#pragma once
// What the cross-promotion client and the service exchange: the request
// bodies, the reply envelope, the reading rules for advert values, and the
// two helpers that put the client's headers on a request. The enumerations
// as written on the wire are in MoreGameTypes.h.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Json.h"
#include "engine/net/HttpRequest.h"
#include "promotion/MoreGameTypes.h"

// Request headers, applied in insertion order.
using MoreGameHeaders = std::vector<std::pair<std::string, std::string>>;

namespace moregame {

// Paths of the service's endpoints, after its host.
inline constexpr const char* kPathAppLaunch = "/api/sdk/v5/appLaunch";
inline constexpr const char* kPathAdList = "/api/sdk/v5/adList";
// Limits of one service exchange: its reply is parsed on the main thread.
inline constexpr int64_t kMaxReplyBytes = int64_t(2) << 20;
inline constexpr int kReplyDeadlineMs = 30000;
inline constexpr const char* kPathDisplay = "/api/sdk/v5/display";
inline constexpr const char* kPathClick = "/api/sdk/v5/click";
inline constexpr const char* kPathFeedback = "/api/sdk/v5/feedback";

// A value of the service that breaks its reading rule; `what()` names the key.
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The reading rules of advert values. Each throws ReadError naming `key`.
// "text": a string, or a number as its decimal text.
std::string ReadText(const engine::Json& v, std::string_view key);
// "string": a JSON string only.
std::string ReadString(const engine::Json& v, std::string_view key);
// "integer": a JSON integer within 32 bits.
int32_t ReadInt32(const engine::Json& v, std::string_view key);
// A 64-bit id: a JSON integer, or a string of decimal digits, as a signed 64-bit number.
int64_t ReadId64(const engine::Json& v, std::string_view key);
// A number, or a string holding one, as a double.
double ReadNumber(const engine::Json& v, std::string_view key);
// The member `key` of the object `obj`; throws when it is missing or null.
const engine::Json& Required(const engine::Json& obj, std::string_view key);
// The member `key`, or null when `obj` has no such key (a present null is returned as it is).
const engine::Json* Optional(const engine::Json& obj, std::string_view key);

// Request bodies, keys in the order the service expects.
engine::Json AppLaunchBody(const engine::Json& deviceInfo);
engine::Json AdListBody(const std::string& site, const engine::Json& deviceInfo);
// display and click
engine::Json ReportBody(int64_t siteId, int64_t adId, const engine::Json& deviceInfo);
// feedback: "content" only when the text is not empty
engine::Json FeedbackBody(int64_t siteId, int64_t adId, const std::string& content, const engine::Json& deviceInfo);

// JSON text for the wire and the stored buffer: compact, never throwing on
// text that is not valid UTF-8 (such bytes are replaced).
std::string Dump(const engine::Json& j);

// The envelope of an appLaunch or adList reply.
struct Reply {
  bool readable = false;  // JSON object with an integer "code" within 32 bits
  std::string error;      // why it is not readable
  int32_t code = 0;
  std::string msg;        // "msg" as text (a non-string is written as its JSON)
  engine::Json data;      // null when absent
  bool ok() const { return readable && code == 0; }
};
Reply ReadReply(std::string_view text);

// The placements of an appLaunch reply's "data": each element's "site" as text.
// Nothing (and the reason) when "data" is not an array of such objects.
std::optional<std::vector<std::string>> ReadSites(const engine::Json& data, std::string* error);

}  // namespace moregame

namespace ExtensionMethod {

// Sets every header of `headers` on the request, in order.
void SetRequestHeader(engine::HttpRequest& request, const MoreGameHeaders& headers);
// Sets the headers, then sends the request; a routine waits on the result.
engine::HttpWait SendWebRequest(const std::shared_ptr<engine::HttpRequest>& request, const MoreGameHeaders& headers);

}  // namespace ExtensionMethod
