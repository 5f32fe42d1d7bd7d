#pragma once
// The small types of the cross-promotion client: the advert formats, the
// kinds of target and the fit modes (numbered and named as the service writes
// them) and the host callbacks the client is set up with. Files that only
// name the client include this, not the protocol and its JSON.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

enum class MoreGameFormat { Native = 0, Splash = 1, RewardVideo = 2, Interstitial = 3 };
enum class MoreGameTargetType { Url = 0, App_Store_App = 1, Downloadable_App = 2 };
// How a video or the images fit their frame (the video player's modes).
enum class MoreGameAspectRatio { NoScaling = 0, FitVertically = 1, FitHorizontally = 2, FitInside = 3, FitOutside = 4, Stretch = 5 };

const char* MoreGameFormatName(MoreGameFormat f);
const char* MoreGameTargetTypeName(MoreGameTargetType t);
const char* MoreGameAspectRatioName(MoreGameAspectRatio a);
// Member names, letter case ignored.
std::optional<MoreGameFormat> ParseMoreGameFormat(std::string_view name);
std::optional<MoreGameTargetType> ParseMoreGameTargetType(std::string_view name);
std::optional<MoreGameAspectRatio> ParseMoreGameAspectRatio(std::string_view name);

// What the host game does for the client: open the store page of an app,
// install a downloaded package, hear when a full-screen advert comes and goes.
using MoreGameStoreCallback = std::function<void(const std::string& appid)>;
using MoreGameInstallCallback = std::function<void(const std::string& filePath)>;
using MoreGameFullScreenCallback = std::function<void(bool shown)>;
