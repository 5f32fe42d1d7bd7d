/*
 * Tests calls from the game to native code and the answers that come back as messages. Calls go
 * through NativeBridge::Current, which is either a ScriptedNativeBridge with preset results or the
 * desktop simulator. Answers are queued in NativeAnswers and delivered by name to a scene object
 * on a later frame, so tests call, check that nothing has arrived yet, and then Step. AnswerSink
 * records what arrives, and the fixture creates it under the default target name.
 */
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Json.h"
#include "engine/platform/Clipboard.h"
#include "engine/platform/DesktopNativeBridge.h"
#include "engine/platform/NativeBridge.h"
#include "engine/platform/Platform.h"
#include "engine/platform/ScriptedNativeBridge.h"
#include "engine/time/Time.h"
#include "tests/support/EngineTest.h"

namespace {

using engine::BridgeValue;
using engine::NativeAnswers;
using engine::NativeBridge;
using engine::ScriptedAnswer;
using engine::ScriptedNativeBridge;

// Class name passed with the calls. The simulator answers to it only after the same name went to
// SetBridgeClass.
constexpr const char* kBridge = "com.drevka.UBridge";

// Stands for the application object: records each answer it receives.
class AnswerSink : public engine::Component {
  SK_COMPONENT(AnswerSink, engine::Component)
 public:
  struct Got {
    std::string method, arg;
    // Frame on which the answer arrived, to compare with the frame of the call that caused it.
    int64_t frame;
  };
  std::vector<Got> got;
  // Method names in order of arrival, without arguments or frames, for comparing whole sequences.
  std::vector<std::string> Received() const {
    std::vector<std::string> m;
    for (auto& g : got) m.push_back(g.method);
    return m;
  }

  // Answers find their method by these strings, so each must match the name the bridge sends,
  // letter for letter.
  static void RegisterMethods(engine::MethodBuilder<AnswerSink>& b) {
    b.Add("callback_loginSucceed", &AnswerSink::LoginSucceed);
    b.Add("callback_bannerWasShowed", &AnswerSink::BannerWasShowed);
    b.Add("callback_didShowAdWithTag", &AnswerSink::DidShow);
    b.Add("callback_didCompleteAdWithTag", &AnswerSink::DidComplete);
    b.Add("callback_didHideAdWithTag", &AnswerSink::DidHide);
    b.Add("callback_completeTransaction", &AnswerSink::CompleteTransaction);
    b.Add("callback_restoreFinished", &AnswerSink::RestoreFinished);
    b.Add("callback_withdrawFailed", &AnswerSink::WithdrawFailed);
  }

 private:
  // Handlers without a parameter leave arg empty, so an empty arg does not tell whether one was
  // sent.
  void Record(const char* m, std::string arg = {}) { got.push_back({m, std::move(arg), engine::Time::frameCount()}); }
  void LoginSucceed(const std::string& a) { Record("callback_loginSucceed", a); }
  void BannerWasShowed() { Record("callback_bannerWasShowed"); }
  void DidShow() { Record("callback_didShowAdWithTag"); }
  void DidComplete() { Record("callback_didCompleteAdWithTag"); }
  void DidHide() { Record("callback_didHideAdWithTag"); }
  void CompleteTransaction(const std::string& a) { Record("callback_completeTransaction", a); }
  void RestoreFinished() { Record("callback_restoreFinished"); }
  void WithdrawFailed(const std::string& a) { Record("callback_withdrawFailed", a); }
};

// Answers each "Ping" by sending itself another, twice.
class Chain : public engine::Component {
  SK_COMPONENT(Chain, engine::Component)
 public:
  int pings = 0;
  static void RegisterMethods(engine::MethodBuilder<Chain>& b) { b.Add("Ping", &Chain::Ping); }
  // The counter rises before the test, so pings 1 and 2 post another and ping 3 ends the chain.
  void Ping() {
    if (++pings < 3) NativeAnswers::Post({"chain", "Ping", std::nullopt});
  }
};

class NativeBridgeTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The queue is static: answers left by an earlier test would otherwise reach this test's sink.
    NativeAnswers::Clear();
    sink = engine::GameObject::Create(engine::kNativeAnswerTarget)->AddComponent<AnswerSink>();
  }
  void TearDown() override {
    // The bridge and the clipboard backend are static too, and are set back to their defaults
    // before the engine goes down.
    NativeBridge::Set(nullptr);
    engine::Clipboard::SetBackend(nullptr);
    EngineTest::TearDown();
  }
  AnswerSink* sink = nullptr;
};

TEST(BridgeValue, EachArgumentTypeIsItsOwnKind) {
  // The list covers pairs that are easily confused: int against int64_t, which prints an L, a
  // literal against std::string, and both ways of passing null, which must not become text.
  const engine::BridgeArgs args = {false, "Banner", std::string("tag"), 5, int64_t(7), 1.5f, nullptr,
                                   static_cast<const char*>(nullptr)};
  std::vector<std::string> described;
  for (auto& a : args) described.push_back(a.Describe());
  EXPECT_EQ(described, (std::vector<std::string>{"false", "\"Banner\"", "\"tag\"", "5", "7L", "1.5f", "null", "null"}));

  // A read as another kind gives that kind's default, never a crash.
  EXPECT_EQ(BridgeValue("x").AsInt(), 0);
  EXPECT_EQ(BridgeValue(5).AsString(), "");
  // An int may be read as a long, since widening loses nothing; the reads above cross between
  // unrelated kinds.
  EXPECT_EQ(BridgeValue(5).AsLong(), 5);
  EXPECT_FALSE(BridgeValue().AsObject());
  EXPECT_NE(BridgeValue(""), BridgeValue(nullptr)) << "an empty string and a null one differ";
}

TEST_F(NativeBridgeTest, ScriptedBridgeRecordsCallsAndReturnsWhatItWasGiven) {
  // The test keeps its own shared pointer, to set results and read the recorded calls while the
  // bridge is installed.
  auto fake = std::make_shared<ScriptedNativeBridge>();
  NativeBridge::Set(fake);
  NativeBridge& b = NativeBridge::Current();
  ASSERT_EQ(&b, fake.get());

  // Results are keyed by method name alone. The methods queried below without a preset give false
  // or an empty string.
  fake->SetResult("IsIncentivizedAdAvailableForTag", true);
  fake->SetResult("GetTag", std::string("huawei"));
  fake->SetResult("GetAppActivity", engine::NativeObject{42, "Activity"});

  engine::NativeObject activity = b.CallStaticObject(kBridge, "GetAppActivity");
  b.CallStatic(kBridge, "ShowBanner", {false, "Banner"});
  EXPECT_TRUE(b.CallStaticBool(kBridge, "IsIncentivizedAdAvailableForTag", {"Incentivized"}));
  EXPECT_FALSE(b.CallStaticBool(kBridge, "IsInterstitialAdAvailableForTag", {"Interstitial"}));
  EXPECT_EQ(b.CallStaticString(kBridge, "GetTag"), "huawei");
  EXPECT_EQ(b.CallStaticString(kBridge, "GetUDID"), "");
  // Too large for 32 bits, so a bridge that narrowed it would fail the comparison below.
  b.CallStatic(kBridge, "ReportScoreToLeaderboard", {int64_t(1234567890123), "board"});
  b.CallStatic(kBridge, "AnalyticsCustom", {"zq_start_play", nullptr});
  b.CallOn(activity, "finish");

  // All nine calls are recorded, including those without a preset result and the one made on an
  // object.
  ASSERT_EQ(fake->calls().size(), 9u);
  EXPECT_EQ(activity, (engine::NativeObject{42, "Activity"}));
  const auto& banner = fake->calls()[1];
  EXPECT_EQ(banner.className, kBridge);
  EXPECT_EQ(banner.method, "ShowBanner");
  EXPECT_EQ(banner.args, (engine::BridgeArgs{false, "Banner"}));
  EXPECT_TRUE(banner.isStatic());
  EXPECT_EQ(fake->CallsTo("ReportScoreToLeaderboard")[0].args[0], BridgeValue(int64_t(1234567890123)));
  EXPECT_TRUE(fake->CallsTo("AnalyticsCustom")[0].args[1].isNull());
  // A call on an object carries the object's handle, which is how it differs from a static one.
  const auto& onActivity = fake->calls().back();
  EXPECT_FALSE(onActivity.isStatic());
  EXPECT_EQ(onActivity.object.handle, 42);
  EXPECT_EQ(fake->CountCalls("GetTag"), 1u);

  // Setting null brings back the desktop bridge instead of leaving none.
  NativeBridge::Set(nullptr);
  EXPECT_NE(dynamic_cast<engine::DesktopNativeBridge*>(&NativeBridge::Current()), nullptr);
}

TEST_F(NativeBridgeTest, AnswersArriveOnALaterFrameInOrder) {
  auto fake = std::make_shared<ScriptedNativeBridge>();
  NativeBridge::Set(fake);
  // Two answers are due at once and the third after 2 seconds; all three are queued by the call
  // itself.
  fake->AnswerOn("ShowIncentivizedAdForTag", {{"callback_didShowAdWithTag"},
                                              {"callback_didCompleteAdWithTag"},
                                              {"callback_didHideAdWithTag", std::nullopt, 2.f}});
  Step();
  const int64_t callFrame = engine::Time::frameCount();
  NativeBridge::Current().CallStatic(kBridge, "ShowIncentivizedAdForTag", {"Incentivized"});
  // Posted after the call, so it must arrive behind the call's two immediate answers.
  fake->Answer({"callback_loginSucceed", "welcome"});
  EXPECT_TRUE(sink->got.empty()) << "an answer arrived inside the call that caused it";

  Step();
  EXPECT_EQ(sink->Received(), (std::vector<std::string>{"callback_didShowAdWithTag", "callback_didCompleteAdWithTag",
                                                       "callback_loginSucceed"}));
  // The next frame exactly: not inside the call, and no later than needed.
  EXPECT_EQ(sink->got[0].frame, callFrame + 1);
  EXPECT_EQ(sink->got[2].arg, "welcome");

  // The delayed close follows unscaled time, so it comes even with the game clock stopped.
  engine::Time::SetTimeScale(0.f);
  // With the step above, 61 frames have passed, about 1.02 s, short of the delay of 2 s. The 61
  // frames that follow bring it to 122, about 2.03 s.
  Step(60);  // 1 s
  EXPECT_EQ(sink->got.size(), 3u);
  Step(61);
  ASSERT_EQ(sink->got.size(), 4u);
  EXPECT_EQ(sink->got[3].method, "callback_didHideAdWithTag");
  engine::Time::SetTimeScale(1.f);

  // No object of that name: logged and dropped; nothing else breaks.
  fake->Answer({"callback_didHideAdWithTag", std::nullopt, 0.f, "__nobody__"});
  Step();
  EXPECT_EQ(logs->Count("__nobody__"), 1u);
  // The answer is thrown away, not kept for another try.
  EXPECT_EQ(NativeAnswers::pending(), 0u);
}

TEST_F(NativeBridgeTest, AnAnswerSentWhileAnswersArriveWaitsForTheNextFrame) {
  auto* chain = engine::GameObject::Create("chain")->AddComponent<Chain>();
  NativeAnswers::Post({"chain", "Ping", std::nullopt});
  Step();
  // The ping posted from inside the delivery is not handled in the same frame; otherwise the count
  // would already be 3.
  EXPECT_EQ(chain->pings, 1);
  Step();
  EXPECT_EQ(chain->pings, 2);
  // Five more frames add just one ping, since the third posts nothing.
  Step(5);
  EXPECT_EQ(chain->pings, 3);
}

TEST_F(NativeBridgeTest, DesktopSimulatorAnswersLikeAPhone) {
  // The simulator knows only the class the game hands in.
  engine::DesktopNativeBridge::SetBridgeClass("");
  NativeBridge::Set(nullptr);
  NativeBridge& b = NativeBridge::Current();
  EXPECT_EQ(b.CallStaticString(kBridge, "GetUDID"), "") << "no class handed in: nothing answers";
  engine::DesktopNativeBridge::SetBridgeClass(kBridge);

  EXPECT_TRUE(b.CallStaticObject(kBridge, "GetAppActivity"));
  EXPECT_TRUE(b.CallStaticBool(kBridge, "IsIncentivizedAdAvailableForTag", {"Incentivized"}));
  EXPECT_FALSE(b.CallStaticBool(kBridge, "IsLeaderboardSupported"));
  EXPECT_EQ(b.CallStaticString(kBridge, "GetUDID"), engine::Platform::DeviceId());
  auto info = engine::ParseJson(b.CallStaticString(kBridge, "GetDeviceInformation"));
  ASSERT_TRUE(info && info->is_object());
  b.CallStatic(kBridge, "SetKeyValue2NativeCode", {"k", "v"});
  // The value comes back from the simulator's own store, where the call above put it.
  EXPECT_EQ(b.CallStaticString(kBridge, "GetKeyValueFromNativeCode", {"k"}), "v");
  b.CallStatic(kBridge, "WritePasteboard", {"copied udid"});
  // Writing the pasteboard must reach the engine's clipboard, where the game reads it.
  EXPECT_EQ(engine::Clipboard::GetText(), "copied udid");

  b.CallStatic(kBridge, "ShowIncentivizedAdForTag", {"Incentivized"});
  b.CallStatic(kBridge, "RequestBuy", {"com.drevka.skarnoth.noads"});
  b.CallStatic(kBridge, "Login");
  // As with the scripted bridge, nothing may arrive inside the calls.
  EXPECT_TRUE(sink->got.empty());
  Step(60);  // 1 s: every simulated answer is in
  // Answers arrive by their delays and not by request: the login was asked for last but comes
  // second, and the ad's own answers are spread around the others.
  EXPECT_EQ(sink->Received(),
            (std::vector<std::string>{"callback_didShowAdWithTag", "callback_loginSucceed", "callback_completeTransaction",
                                      "callback_didCompleteAdWithTag", "callback_didHideAdWithTag"}));
  // The third arrival is the purchase, and its argument must name the product that was asked for.
  EXPECT_NE(sink->got[2].arg.find("com.drevka.skarnoth.noads"), std::string::npos);

  // Unknown names and calls on the activity are logged, answered with defaults.
  EXPECT_FALSE(b.CallStaticBool(kBridge, "NoSuchMethod"));
  EXPECT_EQ(b.CallStaticString("com.other.Thing", "GetTag"), "");
  EXPECT_EQ(b.CallOnString(b.CallStaticObject(kBridge, "GetAppActivity"), "getPackageName"), "");
  b.CallOn(engine::NativeObject{}, "finish");
  // The four calls just above, plus the GetUDID made before a class was handed in.
  EXPECT_EQ(logs->Count(engine::LogLevel::Warning), 5u);
  // Cleared again so that the name does not carry over into other tests.
  engine::DesktopNativeBridge::SetBridgeClass("");
}

}  // namespace
