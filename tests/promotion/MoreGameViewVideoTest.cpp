/*
 * Plays adverts through MoreGameViewVideo on simulated frames and checks what the player sees and
 * what the game is told when a view closes. The fixture fills the cache first, so that an advert
 * from VideoAdvert is complete as soon as Show loads it into a group and displays a view. Run then
 * steps the time and records state and caption, from which Numbers and FirstTime read the
 * timeline. Reports from the view land in fixture members such as rewards and feedbacks. While the
 * video plays, OnClickClose leads to the ending page; from that page it destroys the view, so the
 * pointer from Show must not be used afterwards. The last tests deal with the folder and path of
 * downloaded packages.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/backend/ImageCodec.h"
#include "engine/backend/Input.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/video/NullVideoDecoder.h"
#include "engine/video/VideoPlayer.h"
#include "promotion/MoreGameViewVideo.h"
#include "tests/promotion/PromotionTestSupport.h"
#include "tests/support/Screenshot.h"

namespace {

using engine::Json;
namespace fs = std::filesystem;
using St = MoreGameViewVideo::state;

using promotest::Solid;

// One frame of the view as the player would see it.
struct Frame {
  // Seconds on the fixture's own clock, which runs on from one Run to the next; it is not the age
  // of the view.
  double t;
  St state;
  std::string caption;
};

// Holds what the callbacks of a view report. The handlers capture this fixture, so they must not
// outlive it.
class MoreGameViewVideoTest : public promotest::PromotionTest {
 protected:
  void SetUp() override {
    PromotionTest::SetUp();
    engine::NullVideoBackend::Install();
    // These events belong to the class and not to a view, so handlers left from elsewhere are
    // dropped before the test adds its own.
    MoreGameView::onFeedback.Clear();
    MoreGameView::onFeedback.Add([this](MoreGameGroup*, const std::string& text) { feedbacks.push_back(text); });
    MoreGameView::onClick.Clear();
    MoreGameView::onClick.Add([this](MoreGameGroup*) { ++clicks; });
    // The folder has to exist before the pictures are written. The file names match the hashes
    // used in VideoAdvert, which is how the group finds them.
    fs::create_directories(CacheDir());
    engine::ImageCodec::WritePng(Solid(64, 64, 240, 180, 40), CacheDir() / "icon.png");
    engine::ImageCodec::WritePng(Solid(90, 160, 30, 60, 120), CacheDir() / "end.png");
    engine::ImageCodec::WritePng(Solid(90, 160, 200, 60, 40), CacheDir() / "pic.png");
    PutInCache("vid.mp4", "not really a video; the null decoder opens anything");
  }
  // Removes the handlers that point to this fixture before it is destroyed, then undoes the video
  // backend and the base set-up in reverse order.
  void TearDown() override {
    MoreGameView::onFeedback.Clear();
    MoreGameView::onClick.Clear();
    engine::VideoBackend::Reset();
    PromotionTest::TearDown();
  }

  // Builds an advert from the base one of the given format; the delays and the duration are in
  // seconds. Without a video the hash and address are left out, and the view has just the picture
  // to show.
  static Json VideoAdvert(const std::string& format, int duration, int rewardDelay, int closableDelay,
                          bool withVideo = true) {
    Json a = promotest::Advert(format);
    Json& m = a["material"];
    m["images"] = Json::array({Json{{"url", "https://cdn.example.net/pic.png"}, {"hash", "pic"}}});
    m["icon"] = Json{{"url", "https://cdn.example.net/icon.png"}, {"hash", "icon"}};
    m["ending"] = Json{{"background", Json{{"url", "https://cdn.example.net/end.png"}, {"hash", "end"}}},
                       {"star", 3.5},
                       {"comments", "Best sky city game!"}};
    m["buttonText"] = Json{{"initial", "Get"}, {"downloading", "Loading"}, {"completed", "Install"}};
    if (withVideo) {
      // The cache name comes from the hash and not from the address: the file is vid.mp4 although
      // the address ends in clip.mp4.
      m["videoHash"] = "vid";
      m["videoUrl"] = "https://cdn.example.net/v/clip.mp4";
    }
    // The card delay is fixed at 1 s here; a test that needs another value changes the returned
    // advert. The prefixes of closeTips and skipTips are what the tests pass to Numbers, so both
    // must change together.
    a["adFormatInfo"] = Json{{"duration", duration},       {"rewardDelay", rewardDelay},
                             {"closableDelay", closableDelay}, {"cardDelay", 1},
                             {"closeTips", "Reward in {0}s"}, {"skipTips", "Skip ({0})"},
                             {"completeTips", "Reward earned"}};
    return a;
  }

  // Creates a new group and view on each call and hooks the fixture's counters to the view. The
  // view belongs to the scene, not to the caller.
  MoreGameViewVideo* Show(const Json& advert) {
    MoreGameGroup* g = AddGroup();
    g->Init("video", advert);
    // Completed right after Init shows that the cached files were accepted and nothing is left to
    // download.
    EXPECT_EQ(g->state(), MoreGameState::Completed);
    group = g;
    MoreGameViewVideo* view = MoreGameViewVideo::Create();
    EXPECT_NE(view, nullptr);
    if (!view) return nullptr;
    // Has to be set before Display, so that no close can go unrecorded. A test may replace this
    // callback and still keep the instanceClosed count below.
    view->onCloseWithRewards = [this](bool r) { rewards.push_back(r); };
    view->onInstanceClosed.Add([this] { ++instanceClosed; });
    view->Display(g);
    return view;
  }

  static engine::GameObject* Node(MoreGameView* v, const char* name) { return MoreGameView::FindAll(v->gameObject(), name); }
  static std::string Caption(MoreGameView* v) {
    auto* t = MoreGameView::FindComponent<engine::Text>(v->gameObject(), "IndicateText");
    // The question mark matches none of the caption prefixes, so a missing text gives no numbers
    // instead of a crash.
    return t ? t->text() : "?";
  }
  // Looks at the node's own flag and not at its parents: a node switched on inside a hidden page
  // counts as shown. A missing node counts as not shown.
  static bool Shown(MoreGameView* v, const char* name) {
    engine::GameObject* go = Node(v, name);
    return go && go->activeSelf();
  }

  // Steps `seconds` of game time in frames of `dt`, noting each frame.
  std::vector<Frame> Run(MoreGameViewVideo* view, double seconds, float dt = 0.25f) {
    std::vector<Frame> frames;
    // The reference turns null when the view is destroyed, which ends the loop early and keeps it
    // from reading a dead view.
    engine::Ref<MoreGameViewVideo> ref(view);
    // Rounds to whole frames: 15 s at 0.25 s gives 60. A quarter second is exact in binary, so
    // sums of it carry no rounding error and a limit such as 5.0 s is hit exactly.
    const int n = static_cast<int>(std::lround(seconds / dt));
    for (int i = 0; i < n && ref.get(); ++i) {
      Step(1, dt);
      elapsed += dt;
      // Recorded after the step, so the first frame of a fresh test has the time 0.25 and not 0.
      if (MoreGameViewVideo* v = ref.get()) frames.push_back({elapsed, v->currentState(), Caption(v)});
    }
    return frames;
  }
  // The whole-second numbers a caption format showed, in order, without repeats.
  static std::vector<int> Numbers(const std::vector<Frame>& frames, const std::string& prefix) {
    std::vector<int> out;
    for (const Frame& f : frames) {
      if (f.caption.rfind(prefix, 0) != 0) continue;
      // atoi stops at the first character that is no digit, so "Reward in 15s" gives 15 and "Skip
      // (10)" gives 10.
      const int n = std::atoi(f.caption.c_str() + prefix.size());
      // Drops only neighbouring repeats: 15, 15, 14 becomes 15, 14, while a number that came back
      // later would show up again and fail the comparison.
      if (out.empty() || out.back() != n) out.push_back(n);
    }
    return out;
  }
  // Gives -1 when no frame had the state, which the tests use to prove that a state did not occur.
  static double FirstTime(const std::vector<Frame>& frames, St s) {
    for (const Frame& f : frames)
      if (f.state == s) return f.t;
    return -1;
  }

  // The group of the latest Show; an earlier one is no longer reachable from here.
  MoreGameGroup* group = nullptr;
  double elapsed = 0;
  // One entry for each closed view whose callback is the one set in Show, true if the reward was
  // earned.
  std::vector<bool> rewards;
  std::vector<std::string> feedbacks;
  int instanceClosed = 0;
  int clicks = 0;
};

// Counts down with both ends included: Range(15, 11) is 15, 14, 13, 12, 11. It is empty if from is
// below to.
std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i >= to; --i) v.push_back(i);
  return v;
}

// Follows one view through 30 s: skipping is possible from 5 s, the reward comes at 15 s and the
// end at 30 s. A step happens in the first frame in which its timer is below 0, which is one frame
// of 0.25 s after the round number.
TEST_F(MoreGameViewVideoTest, ARewardVideoCountsDownSkipsRewardsAndEndsOnItsTimeline) {
  MoreGameViewVideo* view = Show(VideoAdvert("RewardVideo", 30, 15, 5));
  ASSERT_NE(view, nullptr);
  engine::VideoPlayer* player = view->videoPlayer.get();
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(Shown(view, "Sound"));
  EXPECT_FALSE(Shown(view, "Close"));
  EXPECT_FALSE(Shown(view, "EndingPage"));
  EXPECT_EQ(player->controlledAudioTrackCount(), 2);
  EXPECT_TRUE(player->IsAudioTrackEnabled(0) && player->IsAudioTrackEnabled(1));
  EXPECT_TRUE(player->isLooping);
  // The null backend logs its calls as text, such as "open " and a path, or "loop 1".
  const auto& calls = engine::NullVideoBackend::calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "open " + (CacheDir() / "vid.mp4").string()), calls.end())
      << "the cached video file plays";
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("open ", 0) == 0; }), 2)
      << "opened again with the sound settings";
  EXPECT_NE(std::find(calls.begin(), calls.end(), "loop 1"), calls.end());

  std::vector<Frame> frames = Run(view, 15.0);
  std::vector<Frame> early(frames.begin(), frames.begin() + 19);  // up to 4.75 s
  // The caption rounds up: at 0.25 s there are 14.75 s left and it says 15, at 4.75 s there are
  // 10.25 s left and it says 11.
  EXPECT_EQ(Numbers(early, "Reward in "), Range(15, 11));
  // 0 only in the frame where exactly no time is left.
  EXPECT_EQ(Numbers(frames, "Skip ("), Range(10, 0));
  // The skip timer of 5 s is exactly 0 at 5.0 s, which is not yet below 0, so the state changes at
  // 5.25 s.
  EXPECT_NEAR(FirstTime(frames, St::playing_skip), 5.25, 1e-6);
  EXPECT_FALSE(view->rewardsHasGetted());
  EXPECT_TRUE(player->isPlaying());

  frames = Run(view, 0.25);  // 15.25 s: the reward timer is below 0
  EXPECT_EQ(view->currentState(), St::playing_rewardsGetted);
  EXPECT_TRUE(view->rewardsHasGetted());
  EXPECT_EQ(Caption(view), "Reward earned");
  ASSERT_TRUE(Shown(view, "Close"));
  // The button is active at once but starts at scale 0 and grows, so being shown does not yet mean
  // being visible.
  EXPECT_FLOAT_EQ(Node(view, "Close")->transform()->localScale().x, 0.f);
  Run(view, 1.25);
  EXPECT_FLOAT_EQ(Node(view, "Close")->transform()->localScale().x, 1.f) << "grown 1 s after the reward";

  // 15.25 + 1.25 + 13.5 makes exactly 30 s, the last frame of playback; the next quarter second
  // brings the ending page.
  frames = Run(view, 13.5);
  EXPECT_EQ(FirstTime(frames, St::ending), -1) << "still playing at 30 s";
  frames = Run(view, 0.25);
  EXPECT_EQ(view->currentState(), St::ending);
  EXPECT_TRUE(Shown(view, "EndingPage"));
  EXPECT_FALSE(Shown(view, "Sound"));
  EXPECT_TRUE(Shown(view, "Indicate")) << "the reward was earned";
  EXPECT_TRUE(view->pause());
  EXPECT_TRUE(player->isPaused()) << "the video holds its frame";
  // The ending page keeps the view paused, so the play timer has to stand still however long the
  // page stays open.
  const float playLeft = view->playTime();
  Run(view, 2.0);
  EXPECT_FLOAT_EQ(view->playTime(), playLeft);

  view->OnClickClose();
  EXPECT_EQ(rewards, std::vector<bool>{true});
  EXPECT_EQ(instanceClosed, 1);
  EXPECT_EQ(MoreGameViewVideo::active.get(), nullptr);
  EXPECT_EQ(group->state(), MoreGameState::Waiting);
  // More frames after the close show that the callback is not run a second time.
  Step(5);
  EXPECT_EQ(rewards.size(), 1u);
}

// The reward delay is 0 here, so a reward would be due at once if the duration were not checked
// first.
TEST_F(MoreGameViewVideoTest, AVideoWithoutAPositiveDurationIsMalformedAndEarnsNothing) {
  for (const int duration : {0, -3}) {
    SCOPED_TRACE(duration);
    // The logs and rewards of the first round are cleared, as the counts below are meant for one
    // view.
    logs->lines.clear();
    rewards.clear();
    MoreGameViewVideo* view = Show(VideoAdvert("RewardVideo", duration, 0, 5));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(logs->Count("earns no reward"), 1u);
    Step(3, 0.1f);
    EXPECT_FALSE(view->rewardsHasGetted());
    EXPECT_EQ(view->currentState(), St::ending);
    view->OnClickClose();
    EXPECT_EQ(rewards, std::vector<bool>{false});
  }
}

// An interstitial ignores the reward delay of 10: its caption starts at the duration, 15. After
// 5.25 s the play timer is at 9.75, shown as 10, and it reaches 0 at 15 s.
TEST_F(MoreGameViewVideoTest, AnInterstitialCountsFromItsPlayTimerAndNeverRewards) {
  MoreGameViewVideo* view = Show(VideoAdvert("Interstitial", 15, 10, 5));
  ASSERT_NE(view, nullptr);
  const std::vector<Frame> frames = Run(view, 15.25);
  std::vector<Frame> early(frames.begin(), frames.begin() + 19);
  EXPECT_EQ(Numbers(early, "Reward in "), Range(15, 11));
  EXPECT_EQ(Numbers(frames, "Skip ("), Range(10, 0));
  EXPECT_EQ(FirstTime(frames, St::playing_rewardsGetted), -1);
  EXPECT_EQ(view->currentState(), St::ending);
  EXPECT_FALSE(view->rewardsHasGetted());
  EXPECT_FALSE(Shown(view, "Indicate"));
  view->OnClickClose();
  EXPECT_EQ(instanceClosed, 1);
  EXPECT_EQ(rewards, std::vector<bool>{false});
}

// Three views one after the other in one test, so rewards grows and the blocks look at its last
// entry.
TEST_F(MoreGameViewVideoTest, EdgesOfTheDelays) {
  {
    SCOPED_TRACE("closableDelay -1 never allows skipping");
    MoreGameViewVideo* view = Show(VideoAdvert("RewardVideo", 30, 25, -1));
    // 20 s stays below the reward delay of 25, so the state can still be plain playing.
    Run(view, 20.0);
    EXPECT_EQ(view->currentState(), St::playing);
    view->OnClickIndicate();
    EXPECT_EQ(view->currentState(), St::playing);
    view->OnClickClose();  // to the ending page, no reward
    view->OnClickClose();
    EXPECT_EQ(rewards.back(), false);
  }
  {
    SCOPED_TRACE("a reward delay over the duration comes with the end");
    MoreGameViewVideo* view = Show(VideoAdvert("RewardVideo", 10, 20, 2));
    // The reward delay of 20 is cut to the duration of 10, so both timers pass 0 in the same
    // frame. The view must still grant the reward on its way to the ending page.
    EXPECT_FLOAT_EQ(view->rewardTime(), 10.f);
    const std::vector<Frame> frames = Run(view, 10.25);
    EXPECT_EQ(FirstTime(frames, St::playing_rewardsGetted), -1) << "no frame between reward and end";
    EXPECT_EQ(view->currentState(), St::ending);
    EXPECT_TRUE(view->rewardsHasGetted());
    EXPECT_TRUE(Shown(view, "Indicate"));
    view->OnClickClose();
    EXPECT_EQ(rewards.back(), true);
  }
  {
    SCOPED_TRACE("skipped before the reward: closes with false");
    MoreGameViewVideo* view = Show(VideoAdvert("RewardVideo", 30, 15, 3));
    // 6 s lies between the skip limit of 3 s and the reward at 15 s, so the click on the caption
    // skips without a reward.
    Run(view, 6.0);
    ASSERT_EQ(view->currentState(), St::playing_skip);
    view->OnClickIndicate();
    EXPECT_EQ(view->currentState(), St::ending);
    EXPECT_FALSE(Shown(view, "Indicate"));
    view->OnClickClose();
    EXPECT_EQ(rewards.back(), false);
  }
  EXPECT_EQ(rewards.size(), 3u);
  EXPECT_EQ(instanceClosed, 3);
}

// Pauses are counted and not switched: the feedback page and the lost focus add one each, and the
// view goes on when the count is back at 0.
TEST_F(MoreGameViewVideoTest, TheFeedbackPageAndLostFocusHoldTheTimersAndTheVideo) {
  MoreGameViewVideo* view = Show(VideoAdvert("RewardVideo", 30, 15, 5));
  engine::VideoPlayer* player = view->videoPlayer.get();
  ASSERT_NE(player, nullptr);
  // A focus regained that was never lost removes no pause.
  engine::Input::onApplicationFocus().Raise(true);
  engine::Input::onApplicationFocus().Raise(true);
  EXPECT_EQ(view->pauseTimes(), 0);

  Run(view, 3.0);
  view->OnClickFeedback();
  EXPECT_TRUE(Shown(view, "FeedbackPage"));
  EXPECT_TRUE(view->pause());
  EXPECT_TRUE(player->isPaused());
  // After 3 s the timers stand at 27, 12 and 2 s, and 10 s with the page open must not change
  // them.
  const float play = view->playTime(), reward = view->rewardTime(), skip = view->skipTime();
  Run(view, 10.0);
  EXPECT_FLOAT_EQ(view->playTime(), play);
  EXPECT_FLOAT_EQ(view->rewardTime(), reward);
  EXPECT_FLOAT_EQ(view->skipTime(), skip);
  EXPECT_EQ(view->currentState(), St::playing);

  // Focus lost and regained while the page is open: the page still holds.
  engine::Input::onApplicationFocus().Raise(false);
  EXPECT_EQ(view->pauseTimes(), 2);
  engine::Input::onApplicationFocus().Raise(true);
  engine::Input::onApplicationFocus().Raise(true);
  // One loss was followed by two returns; only the first may take a pause away, so the page's own
  // pause remains.
  EXPECT_EQ(view->pauseTimes(), 1);

  view->OnClickFeedbackPageCover();
  EXPECT_FALSE(Shown(view, "FeedbackPage"));
  EXPECT_FALSE(view->pause());
  EXPECT_TRUE(player->isPlaying());
  Run(view, 1.0);
  // The timer goes from 27 to 26: the 10 s spent on the page are not made up for.
  EXPECT_NEAR(view->playTime(), play - 1.f, 1e-4) << "goes on where it stopped";
  EXPECT_TRUE(feedbacks.empty()) << "the cover sends nothing";
}

TEST_F(MoreGameViewVideoTest, EachFeedbackItemSendsItsOwnTextAndOnlyOneFeedbackIsSent) {
  MoreGameViewVideo* view = Show(VideoAdvert("RewardVideo", 30, 15, 5));
  engine::GameObject* items = Node(view, "FeedbackPageItems");
  ASSERT_NE(items, nullptr);
  // The page is still hidden, so inactive children have to be included or the list would be empty.
  std::vector<engine::Button*> buttons = items->GetComponentsInChildren<engine::Button>(true);
  ASSERT_GE(buttons.size(), 3u);
  std::vector<std::string> captions;
  for (engine::Button* b : buttons)
    captions.push_back(MoreGameView::FindComponent<engine::Text>(b->gameObject(), "text")->text());
  EXPECT_EQ(captions.front(), "Not interested") << "captions come from the string table";
  // All captions must differ, otherwise the text sent below would not tell which button was
  // clicked.
  EXPECT_EQ(std::set<std::string>(captions.begin(), captions.end()).size(), captions.size());

  view->OnClickFeedback();
  // Whatever else the interface has selected, the clicked item's own text goes.
  buttons[2]->onClick.Raise();
  EXPECT_EQ(feedbacks, std::vector<std::string>{captions[2]});
  EXPECT_FALSE(Shown(view, "FeedbackPage"));
  EXPECT_FALSE(Shown(view, "Feedback"));
  EXPECT_FALSE(view->pause());
  auto* tips = MoreGameView::FindComponent<engine::CanvasGroup>(view->gameObject(), "TipsFrame");
  ASSERT_NE(tips, nullptr);
  EXPECT_FLOAT_EQ(tips->alpha(), 1.f);
  Run(view, 2.5);
  EXPECT_FLOAT_EQ(tips->alpha(), 0.f) << "fades out after a second";
  EXPECT_FLOAT_EQ(static_cast<engine::RectTransform*>(Node(view, "Sound")->transform())->anchoredPosition().x, 100.f);

  // Raised straight on the button although the page is closed, so the view itself must refuse a
  // second feedback.
  buttons[0]->onClick.Raise();
  EXPECT_EQ(feedbacks.size(), 1u) << "one feedback per view";
}

TEST_F(MoreGameViewVideoTest, TheSoundSwitchMutesBothTracksAndShowsItsState) {
  MoreGameViewVideo* view = Show(VideoAdvert("RewardVideo", 30, 15, 5));
  engine::VideoPlayer* player = view->videoPlayer.get();
  auto* sound = MoreGameView::FindComponent<engine::Image>(view->gameObject(), "Sound");
  ASSERT_TRUE(player && sound);
  view->OnClickSound();
  EXPECT_TRUE(view->muted());
  EXPECT_TRUE(player->GetDirectAudioMute(0) && player->GetDirectAudioMute(1));
  EXPECT_EQ(sound->spriteName(), MoreGameViewVideo::kSoundOff);
  EXPECT_NE(sound->sprite(), nullptr) << "the sprite is in the atlas";
  view->OnClickSound();
  EXPECT_FALSE(player->GetDirectAudioMute(0) || player->GetDirectAudioMute(1));
  EXPECT_EQ(sound->spriteName(), MoreGameViewVideo::kSoundOn);
  EXPECT_NE(sound->sprite(), nullptr);
}

// Looks at the two places that present the app, the card during playback and the ending page, and
// at the clicks on them.
TEST_F(MoreGameViewVideoTest, TheCardAndTheEndingPageCarryTheAdvert) {
  MoreGameViewVideo* view = Show(VideoAdvert("RewardVideo", 30, 15, 5));
  auto* card = static_cast<engine::RectTransform*>(Node(view, "FloatFrame")->transform());
  // The card waits below its place at -150 and moves to 100 once the delay of 1 s is over.
  EXPECT_FLOAT_EQ(card->anchoredPosition().y, -150.f);
  Run(view, 1.5);
  EXPECT_FLOAT_EQ(card->anchoredPosition().y, 100.f) << "slides in after the card delay";
  engine::GameObject* frame = Node(view, "EndingFrame");
  EXPECT_EQ(MoreGameView::FindComponent<engine::Text>(frame, "score")->text(), "3.5");
  EXPECT_EQ(MoreGameView::FindComponent<engine::Text>(frame, "comment")->text(), "Best sky city game!");
  EXPECT_EQ(MoreGameView::FindComponent<engine::Text>(frame, "appname")->text(), "Sky Forge");
  EXPECT_EQ(MoreGameView::FindComponent<engine::Text>(Node(view, "FloatFrame"), "desc")->text(), "Get");
  std::vector<float> fills;
  for (engine::Transform* star : MoreGameView::Find(frame, "stars")->transform()->children())
    fills.push_back(star->children().front()->gameObject()->GetComponent<engine::Image>()->fillAmount());
  // A rating of 3.5 fills three stars, half of the fourth and none of the fifth.
  EXPECT_EQ(fills, (std::vector<float>{1.f, 1.f, 1.f, 0.5f, 0.f}));
  // Pictures are loaded over several frames, so the background's texture may be checked only after
  // this wait.
  ASSERT_TRUE(AwaitPictures());
  EXPECT_NE(MoreGameView::FindComponent<engine::RawImage>(view->gameObject(), "EndingBG")->texture(), nullptr);
  EXPECT_EQ(view->downloadButton(), nullptr) << "not a downloadable app";

  view->OnClickBackground();
  EXPECT_EQ(clicks, 1);
  // Closing at 1.5 s, during playback, leads to the ending page and does not close the view.
  view->OnClickClose();
  EXPECT_EQ(view->currentState(), St::ending);
}

TEST_F(MoreGameViewVideoTest, TheViewDraws) {
  // The backend that draws pixels must be in place before the view is created and shown.
  engine::Backend::Install(engine::sdl::CreateOffscreen(720, 1280));
  ASSERT_TRUE(engine::Backend::renderer().drawsPixels());
  // Without a video the advert's picture fills the view. Its colour 200, 60, 40 passes the limits
  // used for counting below.
  MoreGameViewVideo* view = Show(VideoAdvert("RewardVideo", 30, 15, 5, false));
  Run(view, 2.0);
  const engine::PixelBuffer playing = testing_support::SaveScreenshot("MoreGameVideoPlaying");
  // The red picture fills the middle of the screen.
  EXPECT_GT(testing_support::CountPixels(playing, 100, 300, 620, 900,
                                         [](const uint8_t* p) { return p[0] > 180 && p[1] < 90 && p[2] < 70; }),
            100000);
  // Together with the first 2 s this makes 16 s, past the reward but before the end, so the close
  // click opens the ending page. Its background 30, 60, 120 is too dark to be counted as white.
  Run(view, 14.0);
  view->OnClickClose();
  Run(view, 1.5);
  const engine::PixelBuffer ending = testing_support::SaveScreenshot("MoreGameVideoEnding");
  // The white card of the ending page in the middle.
  EXPECT_GT(testing_support::CountPixels(ending, 160, 400, 560, 700,
                                         [](const uint8_t* p) { return p[0] > 220 && p[1] > 220 && p[2] > 220; }),
            20000);
}

// The delay of 3 s is still running when the page opens at 1 s. Five more seconds would be enough
// for the card to come up if its delay went on.
TEST_F(MoreGameViewVideoTest, TheCardThatHasNotSlidInYetStaysDownOnTheEndingPage) {
  Json advert = VideoAdvert("RewardVideo", 30, 15, 5);
  advert["adFormatInfo"]["cardDelay"] = 3;
  MoreGameViewVideo* view = Show(advert);
  auto* card = static_cast<engine::RectTransform*>(Node(view, "FloatFrame")->transform());
  Run(view, 1.0);
  view->OnClickClose();  // straight to the ending page, before the card's delay is over
  Run(view, 5.0);
  EXPECT_FLOAT_EQ(card->anchoredPosition().y, -150.f);
}

TEST_F(MoreGameViewVideoTest, AVideoThatCannotPlayShowsThePicturesAndTheViewStillWorks) {
  // Has to be set before Show, as the view opens its video while it is displayed.
  engine::NullVideoBackend::script().fail = true;
  MoreGameViewVideo* view = Show(VideoAdvert("RewardVideo", 6, 3, 1));
  Step(2);
  ASSERT_TRUE(AwaitPictures());
  auto* frame = MoreGameView::FindComponent<engine::RawImage>(view->gameObject(), "VideoPlayer");
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(frame->texture(), nullptr);
  // 90 is the width of pic.png; the icon is 64 wide.
  EXPECT_EQ(frame->texture()->width(), 90) << "the advert's picture";
  // The timers run without a video too: 7 s covers both the reward at 3 s and the end at 6 s.
  Run(view, 7.0);
  EXPECT_EQ(view->currentState(), St::ending);
  view->OnClickClose();
  EXPECT_EQ(rewards, std::vector<bool>{true});
}

// A callback may show a new view at once, so the closing view has to be out of the way first, or
// the new one could not become the active view.
TEST_F(MoreGameViewVideoTest, TheCloseCallbacksRunAfterTheViewIsGoneAndMayOpenTheNextOne) {
  MoreGameViewVideo* first = Show(VideoAdvert("RewardVideo", 4, 2, 1));
  MoreGameViewVideo* second = nullptr;
  int closedEvents = 0;
  MoreGameView::onClosed.Clear();
  MoreGameView::onClosed.Add([&](MoreGameGroup*) { ++closedEvents; });
  // Replaces the callback from Show, but the instanceClosed handler stays, which is why both views
  // are counted at the end.
  first->onCloseWithRewards = [&](bool r) {
    rewards.push_back(r);
    EXPECT_EQ(MoreGameViewVideo::active.get(), nullptr) << "the closing view is gone";
    // The next advert opens from inside the callback.
    second = Show(VideoAdvert("Interstitial", 4, 0, 1));
  };
  Run(first, 5.0);
  engine::Ref<MoreGameViewVideo> firstRef(first);
  first->OnClickClose();
  EXPECT_EQ(firstRef.get(), nullptr);
  EXPECT_EQ(rewards, std::vector<bool>{true});
  EXPECT_EQ(closedEvents, 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(MoreGameViewVideo::active.get(), second);
  // The second view is still playing: the first call opens its ending page, the second one closes
  // it.
  second->OnClickClose();
  second->OnClickClose();
  EXPECT_EQ(closedEvents, 2);
  EXPECT_EQ(instanceClosed, 2);
  // The handler refers to the local closedEvents, so it must be gone before the test returns.
  MoreGameView::onClosed.Clear();
}

// EmptyPackageFolder takes the data folder and removes temp_apk inside it. An empty path and the
// root are refused, since a recursive delete there would hit files that are not the game's.
TEST_F(MoreGameViewVideoTest, TheFolderOfPackagesIsEmptiedOnlyInsideADataFolder) {
  const fs::path stale = data->path() / "temp_apk" / "old_1";
  fs::create_directories(stale.parent_path());
  std::ofstream(stale) << "old";
  EXPECT_FALSE(MoreGameViewVideo::EmptyPackageFolder(""));
  EXPECT_FALSE(MoreGameViewVideo::EmptyPackageFolder("/"));
  EXPECT_TRUE(fs::exists(stale));
  EXPECT_TRUE(MoreGameViewVideo::EmptyPackageFolder(data->path()));
  EXPECT_FALSE(fs::exists(stale.parent_path()));

  const std::string path = MoreGameViewVideo::PackagePath((data->path() / "temp_apk").string());
  // 1 January 2026, 12:00 on the test clock: ticks of 100 ns since the year 1.
  const std::string ticks = "639028656000000000";
  // Checks the start of the name only; what follows the underscore is left open.
  EXPECT_EQ(path.rfind((data->path() / "temp_apk").string() + "/" + ticks + "_", 0), 0u) << path;
}

// The package path belongs to the former advert. If it survived a reload, the group would offer
// that file for the new one.
TEST_F(MoreGameViewVideoTest, AGroupThatReloadsForgetsItsFormerPackage) {
  MoreGameGroup* g = AddGroup();
  g->Init("video", VideoAdvert("RewardVideo", 30, 15, 5));
  g->apkDiskPath = (data->path() / "temp_apk" / "1_2").string();
  g->Load(VideoAdvert("Interstitial", 30, 15, 5));
  EXPECT_EQ(g->apkDiskPath, "");
}

}  // namespace
