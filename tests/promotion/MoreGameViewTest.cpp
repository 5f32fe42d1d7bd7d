/*
 * Drives the native and splash advert views as a player would see them: nodes filled with text and
 * pictures, clicks, countdowns, slideshows and closing. A test first puts picture files in the
 * cache, then makes a group that is complete at once, attaches or creates a view, calls Display
 * and steps frames by hand with a chosen time per frame. Pictures are decoded on a worker thread
 * and arrive in a later frame, so tests that look at them call AwaitPictures or wait on
 * PictureDecoder::pending first. The view events are static and shared by all views, so the
 * fixture clears them around each test and records their order in events. The drawing tests
 * install an offscreen renderer and look at real pixels.
 */
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/backend/ImageCodec.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/res/Template.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "promotion/MoreGameView.h"
#include "promotion/PictureDecoder.h"
#include "tests/promotion/PromotionTestSupport.h"
#include "tests/support/Screenshot.h"

namespace {

using engine::Json;

using promotest::Solid;

class MoreGameViewTest : public promotest::PromotionTest {
 protected:
  void SetUp() override {
    PromotionTest::SetUp();
    MoreGameView::onDisplay.Clear();
    MoreGameView::onClick.Clear();
    MoreGameView::onClosed.Clear();
    MoreGameView::onFeedback.Clear();
    // Besides the order of events, this keeps the group's state at the moment of closing, so a
    // test can tell that the group was already released when listeners ran. The group may be null.
    MoreGameView::onClosed.Add([this](MoreGameGroup* g) {
      events.push_back("closed");
      closedState = g ? g->state() : MoreGameState::None;
    });
    MoreGameView::onDisplay.Add([this](MoreGameGroup*) { events.push_back("display"); });
    MoreGameView::onClick.Add([this](MoreGameGroup*) { events.push_back("click"); });
  }
  // The handlers capture this fixture and the events outlive it, so they are removed before it
  // goes. The time scale is global as well, and a test that stops it must not freeze the next one.
  void TearDown() override {
    MoreGameView::onDisplay.Clear();
    MoreGameView::onClick.Clear();
    MoreGameView::onClosed.Clear();
    engine::Time::SetTimeScale(1.f);
    PromotionTest::TearDown();
  }
  // An image file in the cache under `hash`.png.
  void CacheImage(const std::string& hash, const engine::PixelBuffer& px) {
    std::filesystem::create_directories(CacheDir());
    // A failed ASSERT leaves only this helper, not the test that called it; the failure is still
    // reported.
    ASSERT_TRUE(engine::ImageCodec::WritePng(px, CacheDir() / (hash + ".png")));
  }
  // A group holding `advert`, ready at once (its files are cached).
  MoreGameGroup* Ready(const Json& advert) {
    MoreGameGroup* g = AddGroup();
    g->Init("site", advert);
    // Holds only if every file the advert names is already in the cache, so CacheImage or
    // PutInCache has to come before Ready. On failure the last log line is shown as a hint.
    EXPECT_EQ(g->state(), MoreGameState::Completed) << (logs->lines.empty() ? "" : logs->lines.back().second);
    return g;
  }
  static Json WithImages(Json advert, const std::vector<std::string>& hashes) {
    Json list = Json::array();
    // The address ends in .png, so the cached name works out as the hash plus .png, the same name
    // that CacheImage writes.
    for (const auto& h : hashes) list.push_back(Json{{"url", "https://cdn.example.net/" + h + ".png"}, {"hash", h}});
    advert["material"]["images"] = list;
    return advert;
  }
  // A host node: a button root with "Title", "Description" and a 100 x 100 "VideoPlayer".
  engine::GameObject* HostNode(engine::Vector2 frameSize = {100, 100}) {
    engine::GameObject* canvas = engine::GameObject::Create("Canvas", nullptr, true);
    canvas->AddComponent<engine::Canvas>();
    engine::GameObject* host = engine::GameObject::Create("MoreGameNativeTemplate", canvas->transform(), true);
    host->AddComponent<engine::Image>();
    host->AddComponent<engine::Button>();
    // Title sits one level deeper than the other nodes, so a view finds it only by searching below
    // the direct children.
    engine::GameObject* box = engine::GameObject::Create("box", host->transform(), true);
    engine::GameObject::Create("Title", box->transform(), true)->AddComponent<engine::Text>();
    engine::GameObject::Create("Description", host->transform(), true)->AddComponent<engine::Text>();
    // The third child of the host, index 2, after box and Description. The mask test relies on
    // this position.
    engine::GameObject* frame = engine::GameObject::Create("VideoPlayer", host->transform(), true);
    static_cast<engine::RectTransform*>(frame->transform())->SetSizeDelta(frameSize);
    frame->AddComponent<engine::RawImage>();
    return host;
  }
  static engine::Vector2 SizeOf(engine::Component* c) {
    auto r = static_cast<engine::RectTransform*>(c->transform())->rect();
    return {r.width, r.height};
  }
  std::vector<std::string> events;
  MoreGameState closedState = MoreGameState::None;
};

TEST_F(MoreGameViewTest, NodeSearchPrefersDirectChildrenThenGoesDepthFirst) {
  // The tree: root holds a, b and y in that order; a holds an x, which itself holds a y; b holds
  // another x. At each level FindAll looks at the direct children before it goes down into them
  // one by one.
  engine::GameObject* root = engine::GameObject::Create("root");
  engine::GameObject* a = engine::GameObject::Create("a", root->transform());
  engine::GameObject* deepX = engine::GameObject::Create("x", a->transform());
  engine::GameObject* b = engine::GameObject::Create("b", root->transform());
  engine::GameObject* bx = engine::GameObject::Create("x", b->transform());
  engine::GameObject* y = engine::GameObject::Create("y", root->transform());
  engine::GameObject* deeperY = engine::GameObject::Create("y", deepX->transform());
  EXPECT_EQ(MoreGameView::FindAll(root, "x"), deepX) << "first child's subtree wins over the second's";
  EXPECT_EQ(MoreGameView::FindAll(root, "y"), y) << "a direct child wins over a deeper node found earlier";
  // Find looks at direct children only, and both x nodes lie one level further down.
  EXPECT_EQ(MoreGameView::Find(root, "x"), nullptr);
  EXPECT_EQ(MoreGameView::FindAll(nullptr, "x"), nullptr);
  EXPECT_EQ(MoreGameView::FindAll(root, "none"), nullptr);
  (void)bx;
  (void)deeperY;
}

TEST_F(MoreGameViewTest, TheNativeViewShowsTheAdvertAndADestroyedHostReleasesItsGroupSilently) {
  CacheImage("h-one", Solid(200, 100, 200, 40, 40));
  MoreGameGroup* group = Ready(WithImages(promotest::Advert("Native"), {"h-one"}));
  engine::GameObject* host = HostNode();
  auto* view = host->AddComponent<MoreGameViewNative>();
  // Adding the component is enough to make the view the active one; Display has not run yet.
  EXPECT_EQ(MoreGameViewNative::active.get(), view);
  view->Display(group);
  EXPECT_EQ(group->state(), MoreGameState::Displaying);
  EXPECT_EQ(view->FindComponent<engine::Text>("Title")->text(), "Sky Forge");
  EXPECT_EQ(view->FindComponent<engine::Text>("Description")->text(), "Build a city in the clouds");
  host->GetComponent<engine::Button>()->onClick.Raise();
  EXPECT_EQ(events, (std::vector<std::string>{"display", "click"}));
  // A node name that does not exist is ignored, so a host may leave nodes out.
  view->SetText("NoSuchNode", "x");  // nothing happens

  // Destroy takes effect as the frame runs, hence the Step before the checks. The group goes back
  // to Waiting so that it can be shown again, though no close event is raised.
  engine::Destroy(host);
  Step();
  EXPECT_EQ(group->state(), MoreGameState::Waiting);
  EXPECT_EQ(MoreGameViewNative::active.get(), nullptr);
  EXPECT_EQ(events.size(), 2u) << "only Close raises the close events";
}

TEST_F(MoreGameViewTest, AnImageFitsInsideTheFrameOrFillsItClippedByAMask) {
  CacheImage("wide", Solid(200, 100, 40, 200, 40));
  for (const char* ratio : {"FitInside", "FitOutside"}) {
    SCOPED_TRACE(ratio);
    Json advert = WithImages(promotest::Advert("Native"), {"wide"});
    advert["adFormatInfo"]["aspectRatio"] = ratio;
    engine::GameObject* host = HostNode();
    auto* view = host->AddComponent<MoreGameViewNative>();
    view->Display(Ready(advert));
    // The frame is sized from the picture's own dimensions, so there is nothing to measure until
    // it has arrived.
    ASSERT_TRUE(AwaitPictures());
    auto* frame = view->FindComponent<engine::RawImage>("VideoPlayer");
    ASSERT_NE(frame, nullptr);
    const engine::Vector2 size = SizeOf(frame);
    // The picture is 200 x 100 and the frame 100 x 100. Fitting inside takes the smaller scale,
    // 100 / 200 = 0.5, and gives 100 x 50. Filling takes the larger, 100 / 100 = 1, and gives 200
    // x 100, with the overhang cut by the mask.
    if (std::string(ratio) == "FitInside") {
      EXPECT_FLOAT_EQ(size.x, 100.f);
      EXPECT_FLOAT_EQ(size.y, 50.f);
    } else {
      EXPECT_FLOAT_EQ(size.x, 200.f);
      EXPECT_FLOAT_EQ(size.y, 100.f);
    }
    // Display has put a new node between the host and the frame. It keeps the frame's old size of
    // 100 while the frame inside it changes.
    engine::GameObject* mask = frame->transform()->parent()->gameObject();
    EXPECT_EQ(mask->name(), "__RectMask__");
    EXPECT_NE(mask->GetComponent<engine::RectMask>(), nullptr);
    EXPECT_FLOAT_EQ(SizeOf(mask->transform()).x, 100.f);
    EXPECT_EQ(mask->transform()->GetSiblingIndex(), 2) << "the mask takes the frame's place";
    EXPECT_EQ(frame->texture(), view->mTextureSheet.front());
    EXPECT_EQ(frame->material(), nullptr) << "one image needs no slideshow";
    // Removes the whole canvas, host included, so that the second ratio starts from an empty
    // scene.
    engine::DestroyImmediate(host->transform()->parent()->gameObject());
  }
}

TEST_F(MoreGameViewTest, BrokenImagesAndMissingNodesAreLoggedAndTheViewStillShows) {
  // "bad" is not an image; "b" is; the advert also has a video, which this
  // build cannot play, so the pictures show instead.
  PutInCache("bad.png", "not a picture");
  PutInCache("clip.mp4", "video bytes");
  CacheImage("b", Solid(40, 20, 0, 255, 0));
  // Not used by the advert below; it belongs to the unedited sample advert that the bare node
  // shows at the end.
  CacheImage("h-one", Solid(40, 20, 0, 0, 255));
  Json advert = WithImages(promotest::Advert("Native"), {"bad", "b"});
  advert["material"]["videoHash"] = "clip";
  advert["material"]["videoUrl"] = "https://cdn.example.net/clip.mp4";
  engine::GameObject* host = HostNode();
  auto* view = host->AddComponent<MoreGameViewNative>();
  MoreGameGroup* group = Ready(advert);
  view->Display(group);
  ASSERT_TRUE(AwaitPictures());
  // Two images were listed, but only the decodable one enters the sheet, so the view shows it as a
  // single still picture.
  ASSERT_EQ(view->mTextureSheet.size(), 1u);
  EXPECT_EQ(view->FindComponent<engine::RawImage>("VideoPlayer")->texture(), view->mTextureSheet.front());
  EXPECT_EQ(logs->Count("cannot be decoded"), 1u);

  // A bare node: no button, no texts, no frame.
  engine::GameObject* bare = engine::GameObject::Create("bare", nullptr, true);
  auto* other = bare->AddComponent<MoreGameViewNative>();
  EXPECT_EQ(MoreGameViewNative::active.get(), other) << "the newest view of a kind is the live one";
  // Display with no nodes to fill still counts as a display and raises the event, as the two
  // entries below show.
  other->Display(Ready(promotest::Advert("Native")));
  EXPECT_GE(logs->Count("has no node 'VideoPlayer'"), 1u);
  EXPECT_EQ(events, (std::vector<std::string>{"display", "display"}));
  other->Close();
  EXPECT_EQ(events.back(), "closed");
}

// Bytes this thread has read from files so far.
int64_t BytesReadByThisThread() {
  // Linux keeps these counters for each thread. "rchar" counts bytes returned by read calls, even
  // when the page cache serves them, so a file that was just written still counts. Each line is a
  // name with its colon and a number, which the two extractions take in pairs. The result is -1
  // where the file is absent.
  std::ifstream io("/proc/thread-self/io");
  std::string key;
  int64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

TEST_F(MoreGameViewTest, PicturesAreReadOffTheFrameAndShowWhenTheyAreReady) {
  // Noise does not compress: a picture file of about 2.3 MB.
  engine::PixelBuffer noise = Solid(768, 768, 0, 0, 0);
  // A fixed seed gives the same noise on every run. The 32-bit product wraps around, which is well
  // defined for unsigned values, and the top byte is used because the low bits of such a generator
  // repeat after a short cycle.
  uint32_t seed = 12345;
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 768; ++x) {
      uint8_t* p = noise.At(x, y);
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    }
  CacheImage("big", noise);
  CacheImage("h-one", Solid(40, 20, 0, 0, 255));
  const auto fileBytes = static_cast<int64_t>(std::filesystem::file_size(CacheDir() / "big.png"));
  // The limit at the end is a quarter of this size, so at least 500,000 bytes, which leaves room
  // for small unrelated reads on this thread.
  ASSERT_GT(fileBytes, 2'000'000);

  // One view waits for its picture; another is gone before its pictures come back.
  MoreGameGroup* group = Ready(WithImages(promotest::Advert("Native"), {"big"}));
  engine::GameObject* host = HostNode();
  auto* view = host->AddComponent<MoreGameViewNative>();
  engine::GameObject* gone = HostNode();
  auto* goneView = gone->AddComponent<MoreGameViewNative>();
  // Taken after the files were written and the hosts built, so that only the work of Display and
  // the frames after it is counted.
  const int64_t before = BytesReadByThisThread();
  ASSERT_GE(before, 0);
  view->Display(group);
  goneView->Display(Ready(WithImages(promotest::Advert("Native"), {"big", "h-one"})));
  // Destroyed while its pictures are still being read. Their results then arrive for a view that
  // no longer exists and have to be dropped without harm.
  engine::DestroyImmediate(gone->transform()->parent()->gameObject());
  auto* frame = view->FindComponent<engine::RawImage>("VideoPlayer");
  EXPECT_EQ(frame->texture(), nullptr) << "the picture comes back in a later frame";
  ASSERT_TRUE(AwaitPictures());
  Step(2);
  ASSERT_NE(frame->texture(), nullptr);
  EXPECT_EQ(frame->texture()->width(), 768);
  // The count covers only the calling thread, so reading the file on the worker does not add to
  // it. Loading it even once here would pass the limit fourfold.
  EXPECT_LT(BytesReadByThisThread() - before, fileBytes / 4) << "the main thread never reads the picture whole";
  EXPECT_EQ(logs->Count("cannot be shown"), 0u);
}

TEST_F(MoreGameViewTest, ThreeImagesCrossFadeInALoopOnUnscaledTime) {
  CacheImage("a", Solid(20, 20, 255, 0, 0));
  CacheImage("b", Solid(20, 20, 0, 255, 0));
  CacheImage("c", Solid(20, 20, 0, 0, 255));
  engine::GameObject* host = HostNode();
  auto* view = host->AddComponent<MoreGameViewNative>();
  view->Display(Ready(WithImages(promotest::Advert("Native"), {"a", "b", "c"})));
  ASSERT_TRUE(AwaitPictures());
  auto* frame = view->FindComponent<engine::RawImage>("VideoPlayer");
  ASSERT_EQ(view->mTextureSheet.size(), 3u);
  const auto& sheet = view->mTextureSheet;
  // A reference to the view's own member, so the checks below see the material that the slideshow
  // is changing.
  const auto& m = view->mMultiTexMaterial;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->shader(), "Vosk/UI/MultiTex");
  EXPECT_EQ(m->effect(), engine::MaterialEffect::MultiTex);
  EXPECT_EQ(frame->material(), m);

  // With the scale at 0 scaled time stands still, so a fade that still moves must run on unscaled
  // time.
  engine::Time::SetTimeScale(0.f);
  // Each step: the image alone for 1 s, then 1 s of fade to the next; looked
  // at half way through each part.
  const int expectMain[] = {0, 1, 2, 0};
  // 15 frames of 1/30 s are 0.5 s, the middle of the first second, in which image 0 stands alone.
  // From here each second lands in the middle of the next part.
  Step(15, 1.f / 30.f);
  for (int step = 0; step < 4; ++step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(frame->texture(), sheet[expectMain[step]]);
    // The next image wraps around: after index 2 comes (2 + 1) % 3 = 0. Four rounds of 2 s go past
    // the full loop of 6 s and so see image 0 return.
    EXPECT_EQ(m->GetTexture("_SecondTex"), sheet[(expectMain[step] + 1) % 3]);
    EXPECT_NEAR(m->GetFloat("_SecondTexFade"), 0.f, 1e-4);
    Step(30, 1.f / 30.f);
    EXPECT_EQ(frame->texture(), sheet[expectMain[step]]);
    // The curve is steepest here, at about 1.57 per second, so one frame of 1/30 s changes the
    // value by about 0.052. The tolerance of 0.03 is therefore tighter than one whole frame.
    EXPECT_NEAR(m->GetFloat("_SecondTexFade"), 0.5f, 0.03f) << "in-out sine is 0.5 half way";
    Step(30, 1.f / 30.f);
  }
  engine::DestroyImmediate(host);
}

TEST_F(MoreGameViewTest, AFullScreenSplashCountsDownAndClosesItselfJustAfterTheDelay) {
  Json advert = promotest::Advert("Splash");
  advert["adFormatInfo"]["autoCloseDelay"] = 3;
  advert["adFormatInfo"]["closeTips"] = "{0}";
  CacheImage("h-one", Solid(64, 64, 10, 10, 10));
  MoreGameGroup* group = Ready(advert);
  MoreGameViewSplash* view = MoreGameViewSplash::Create(group);
  ASSERT_NE(dynamic_cast<MoreGameViewSplashFullScreen*>(view), nullptr);
  EXPECT_EQ(MoreGameViewSplash::active.get(), view);
  // The raw view pointer would dangle once the view closes itself. The Ref turns null instead,
  // which is how the loop below knows when to stop touching tips.
  engine::Ref<MoreGameViewSplash> ref(view);
  bool instanceClosed = false;
  MoreGameState stateAtInstanceClose = MoreGameState::None;
  // This event belongs to the one view and is raised before the static onClosed. The group's state
  // is saved inside it to show that the group is released before either listener hears of the
  // close.
  view->onInstanceClosed.Add([&] {
    instanceClosed = true;
    stateAtInstanceClose = group->state();
    events.push_back("instance closed");
  });
  view->Display(group);
  auto* tips = view->FindComponent<engine::Text>("Tips");
  std::vector<std::string> shown{tips->text()};
  // 12 frames of 0.25 s add up to exactly the 3 s delay, since 0.25 has no rounding error in
  // binary. The view is therefore still open at 0 and closes on the thirteenth frame. Only changes
  // of the text are recorded.
  for (int i = 0; i < 12 && ref.get(); ++i) {
    Step(1, 0.25f);
    if (ref.get() && shown.back() != tips->text()) shown.push_back(tips->text());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"3", "2", "1", "0"}));
  ASSERT_NE(ref.get(), nullptr) << "no time left is not yet below 0";
  Step(1, 0.25f);
  EXPECT_EQ(ref.get(), nullptr);
  EXPECT_TRUE(instanceClosed);
  EXPECT_EQ(stateAtInstanceClose, MoreGameState::Waiting);
  EXPECT_EQ(closedState, MoreGameState::Waiting);
  EXPECT_EQ(events, (std::vector<std::string>{"display", "instance closed", "closed"}));
  EXPECT_EQ(MoreGameViewSplash::active.get(), nullptr);
}

TEST(MoreGameViewCount, EveryMarkIsReplacedInOnePass) {
  struct Case {
    const char* text;
    int n;
    const char* shown;
  };
  // "{{0}}" becomes "{1}" because only the inner three characters are a mark, and an unfinished
  // "{0" stays as it is. A negative count is written with its sign.
  const Case cases[] = {
      {"Close in {0}", 5, "Close in 5"}, {"{0}{0}", 12, "1212"}, {"{0", 3, "{0"}, {"{{0}}", 1, "{1}"},
      {"no mark", 9, "no mark"},         {"", 1, ""},            {"{0} of {0}", -1, "-1 of -1"},
  };
  for (const Case& c : cases) EXPECT_EQ(MoreGameView::FillCount(c.text, c.n), c.shown) << c.text;
}

TEST_F(MoreGameViewTest, TextsLongerThanAViewShowsAreCutWhenTheAdvertIsRead) {
  // 100,000 marks in the countdown and a title of 1.5 MB.
  std::string marks;
  for (int i = 0; i < 100000; ++i) marks += "{0}";
  Json advert = promotest::Advert("Splash");
  advert["adFormatInfo"]["autoCloseDelay"] = 3;
  advert["adFormatInfo"]["closeTips"] = marks;
  advert["material"]["title"] = std::string(1500000, 'T') + "\u00e9";
  CacheImage("h-one", Solid(64, 64, 10, 10, 10));
  // Clears earlier messages so that the two cuts counted below can only be those of the title and
  // the countdown text.
  logs->lines.clear();
  MoreGameGroup* group = Ready(advert);
  EXPECT_EQ(logs->Count("cut to"), 2u);
  EXPECT_LE(group->material().title.size(), kMaxAdvertTextBytes);
  EXPECT_LE(group->adFormatInfo().closeTips.size(), kMaxAdvertTextBytes);
  // 1,500,000 letters and one two-byte character. The cut applies to the parsed copy alone.
  EXPECT_EQ(group->data()["material"]["title"].get<std::string>().size(), 1500002u) << "the stored advert is as sent";
  MoreGameViewSplash* view = MoreGameViewSplash::Create(group);
  view->Display(group);
  const std::string shown = view->FindComponent<engine::Text>("Tips")->text();
  // 341 marks and the cut one's first character.
  EXPECT_EQ(shown, std::string(kMaxAdvertTextBytes / 3, '3') + "{");
  // Two frames of 0.6 s leave 1.8 of the 3 s, and the text shows 2, so the remaining time is not
  // rounded down. The stray "{" at the end is no complete mark and stays.
  Step(2, 0.6f);
  EXPECT_EQ(view->FindComponent<engine::Text>("Tips")->text(), std::string(kMaxAdvertTextBytes / 3, '2') + "{");

  // A cut never splits a character.
  Json wide = promotest::Advert("Native");
  std::string title;
  while (title.size() < kMaxAdvertTextBytes + 10) title += "\u00e9";  // two bytes each
  // The single "x" moves each two-byte character to an odd offset, so the limit falls in the
  // middle of one. With a limit of 1024, 1 + 511 * 2 = 1023 bytes fit, and the half character
  // after them is dropped, hence the size of one less.
  wide["material"]["title"] = "x" + title;
  auto read = MoreGameAdvert::Read(wide, CacheDir());
  ASSERT_TRUE(read);
  const std::string& cut = read->material.title;
  EXPECT_EQ(cut.size(), kMaxAdvertTextBytes - 1);
  // Writing the cut text as JSON and parsing it again would fail if half a character were left at
  // its end.
  EXPECT_TRUE(engine::ParseJson(Json(cut).dump())) << "still valid UTF-8";
}

TEST_F(MoreGameViewTest, AFullScreenSplashWithoutDelayWaitsForItsCloseButton) {
  Json advert = promotest::Advert("Splash");
  advert["adFormatInfo"]["autoCloseDelay"] = 0;
  advert["adFormatInfo"]["closeTips"] = "Skip {0}";
  CacheImage("h-one", Solid(64, 64, 10, 10, 10));
  MoreGameGroup* group = Ready(advert);
  MoreGameViewSplash* view = MoreGameViewSplash::Create(group);
  engine::Ref<MoreGameViewSplash> ref(view);
  view->Display(group);
  // Without a delay there is no count to fill in, so the mark is shown as it was written.
  EXPECT_EQ(view->FindComponent<engine::Text>("Tips")->text(), "Skip {0}");
  // 60 frames of 0.25 s are 15 s, ample time for a countdown that should not exist to close the
  // view.
  Step(60, 0.25f);
  ASSERT_NE(ref.get(), nullptr);
  // Pressing the picture reports a click and leaves the view open; only the Close button ends it.
  // Closing destroys the view at once, so ref is null without another frame.
  view->FindComponent<engine::Button>("VideoPlayer")->onClick.Raise();
  view->FindComponent<engine::Button>("Close")->onClick.Raise();
  EXPECT_EQ(ref.get(), nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"display", "click", "closed"}));
}

TEST_F(MoreGameViewTest, EveryOtherCreativeTypeOpensTheHalfScreenSplash) {
  CacheImage("h-one", Solid(64, 64, 10, 10, 10));
  for (const Json& type : {Json(2), Json(0), Json()}) {
    SCOPED_TRACE(type.dump());
    Json advert = promotest::Advert("Splash");
    // A null entry stands for an advert that leaves the key out altogether, which has to behave
    // like 0 and 2.
    if (type.is_null()) advert["adFormatInfo"].erase("creativeType");
    else advert["adFormatInfo"]["creativeType"] = type;
    advert["adFormatInfo"]["jumpTips"] = "A city above the storm";
    advert["adFormatInfo"]["adTitle"] = "Sky Forge";
    MoreGameGroup* group = Ready(advert);
    MoreGameViewSplash* view = MoreGameViewSplash::Create(group);
    ASSERT_NE(dynamic_cast<MoreGameViewSplashHalfScreen*>(view), nullptr);
    engine::Ref<MoreGameViewSplash> ref(view);
    view->Display(group);
    // jumpTips fills the description and adTitle the title, while appname shows a name that
    // neither of these two fields supplied.
    EXPECT_EQ(view->FindComponent<engine::Text>("appname")->text(), "Skarnoth");
    EXPECT_EQ(view->FindComponent<engine::Text>("description")->text(), "A city above the storm");
    EXPECT_EQ(view->FindComponent<engine::Text>("title")->text(), "Sky Forge");
    EXPECT_FLOAT_EQ(view->FindComponent<engine::RawImage>("appicon")->color().a, 0.f) << "no icon was set up";
    Step(60, 0.25f);
    ASSERT_NE(ref.get(), nullptr) << "no countdown";
    // The half-screen form closes through Continue, where the full-screen one has a button named
    // Close.
    view->FindComponent<engine::Button>("Continue")->onClick.Raise();
    EXPECT_EQ(ref.get(), nullptr);
  }
}

TEST_F(MoreGameViewTest, TheViewsDraw) {
  engine::Backend::Install(engine::sdl::CreateOffscreen(720, 1280));
  // Without a renderer that draws, the pixel counts below would mean nothing, so the test stops
  // here.
  ASSERT_TRUE(engine::Backend::renderer().drawsPixels());
  // A poster: a sky gradient over a green hill.
  engine::PixelBuffer poster = Solid(320, 180, 0, 0, 0);
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 320; ++x) {
      uint8_t* p = poster.At(x, y);
      // The edge of the hill is a wave around row 120, 20 rows up and down. Above it the blue is
      // 240 and the red stays well below 200, which is what the sky count looks for later.
      const bool hill = y > 120 + static_cast<int>(20 * std::sin(x / 40.0));
      p[0] = hill ? 60 : static_cast<uint8_t>(90 + y / 2);
      p[1] = hill ? 170 : static_cast<uint8_t>(150 + y / 3);
      p[2] = hill ? 70 : 240;
    }
  CacheImage("h-one", poster);
  // The host's icon: an amber tile with a dark disc.
  engine::PixelBuffer emblem = Solid(128, 128, 0, 0, 0);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      uint8_t* p = emblem.At(x, y);
      const int dx = x - 64, dy = y - 64;
      // A disc of radius 36 around the middle, compared in squares to avoid a root: 36 * 36 =
      // 1296.
      const bool disc = dx * dx + dy * dy < 36 * 36;
      p[0] = disc ? 40 : static_cast<uint8_t>(250 - y / 3);
      p[1] = disc ? 30 : static_cast<uint8_t>(170 - y / 4);
      p[2] = disc ? 60 : 40;
    }
  auto icon = std::make_shared<IconImage>();
  icon->png = *engine::ImageCodec::EncodePng(emblem);
  // Set-up has to come before the view is created, since the half-screen form takes its icon from
  // the settings. The other half-screen test skips this and gets a transparent icon.
  MoreGameManager::Instance()->Setup(promotest::kApiKey, "{}", icon, {}, {}, {});
  Json advert = promotest::Advert("Splash");
  advert["adFormatInfo"]["creativeType"] = 2;
  advert["adFormatInfo"]["jumpTips"] = "Build a city in the clouds";
  advert["adFormatInfo"]["adTitle"] = "Sky Forge";
  MoreGameGroup* group = Ready(advert);
  MoreGameViewSplash* view = MoreGameViewSplash::Create(group);
  view->Display(group);
  EXPECT_FLOAT_EQ(view->FindComponent<engine::RawImage>("appicon")->color().a, 1.f);
  ASSERT_NE(view->FindComponent<engine::RawImage>("appicon")->texture(), nullptr);
  ASSERT_TRUE(AwaitPictures());
  Step(3);
  const engine::PixelBuffer px = testing_support::SaveScreenshot("MoreGameSplashHalf");
  ASSERT_EQ(px.width, 720);
  // The poster's sky in the card's upper half, the green button at the bottom.
  int sky = 0, green = 0;
  for (int y = 0; y < 1280; ++y)
    for (int x = 0; x < 720; ++x) {
      const uint8_t* p = px.At(x, y);
      // The colour ranges are loose because scaling blends neighbouring pixels, and the counts are
      // far below the area searched: 20,000 of the 460,800 pixels in the upper half, and 5,000 of
      // about 200,000 below row 1000.
      if (y < 640 && p[2] > 200 && p[1] > 150 && p[0] < 200) ++sky;
      if (y > 1000 && p[1] > 150 && p[0] < 120 && p[2] < 120) ++green;
    }
  EXPECT_GT(sky, 20000);
  EXPECT_GT(green, 5000);
  // Closes this view so that it does not cover the screenshots that follow.
  view->FindComponent<engine::Button>("Continue")->onClick.Raise();

  Json full = promotest::Advert("Splash");
  // The sample splash advert, left unedited, opens the full-screen form, as the countdown test
  // shows.
  MoreGameGroup* g2 = Ready(full);
  MoreGameViewSplash* fs = MoreGameViewSplash::Create(g2);
  fs->Display(g2);
  engine::GameObject* canvas = engine::GameObject::Create("Canvas", nullptr, true);
  canvas->AddComponent<engine::Canvas>();
  Step(3);
  testing_support::SaveScreenshot("MoreGameSplashFull");
  fs->Close();

  // Here the host is built from the real template, not by HostNode, so its node names are tried
  // against the view as well. The picture is saved for a person to look at and is not checked.
  engine::GameObject* native = engine::Instantiate(MoreGameViewNative::kTemplate, canvas->transform());
  ASSERT_NE(native, nullptr);
  auto* nv = native->AddComponent<MoreGameViewNative>();
  nv->Display(Ready(promotest::Advert("Native")));
  Step(3);
  testing_support::SaveScreenshot("MoreGameNative");
}

}  // namespace

namespace {

TEST_F(MoreGameViewTest, HalfWayThroughAFadeBothPicturesShow) {
  engine::Backend::Install(engine::sdl::CreateOffscreen(720, 1280));
  ASSERT_TRUE(engine::Backend::renderer().drawsPixels());
  CacheImage("red", Solid(20, 20, 255, 0, 0));
  CacheImage("blue", Solid(20, 20, 0, 0, 255));
  engine::GameObject* host = HostNode();
  // Makes the host's own background fully transparent, so the colours read below come from the two
  // pictures.
  host->GetComponent<engine::Image>()->SetColor({0.f, 0.f, 0.f, 0.f});
  auto* view = host->AddComponent<MoreGameViewNative>();
  view->Display(Ready(WithImages(promotest::Advert("Native"), {"red", "blue"})));
  // The pictures are decoded on a worker thread and the slideshow starts once
  // both are back: wait for them without moving the clock, so the fade's
  // timing below does not depend on how busy the machine is.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (PictureDecoder::pending() > 0 && std::chrono::steady_clock::now() < limit) {
    // A frame of zero length lets finished pictures be handed over while the slideshow stays at
    // its start.
    Step(1, 0.f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(PictureDecoder::pending(), 0u) << "the pictures were never decoded";
  // Reads the middle of the screen, which the host's frame is expected to cover.
  auto centre = [] {
    engine::PixelBuffer px;
    EXPECT_TRUE(engine::Backend::renderer().ReadPixels(px));
    const uint8_t* p = px.At(px.width / 2, px.height / 2);
    return std::vector<int>{p[0], p[1], p[2]};
  };
  Step(15, 1.f / 30.f);  // red alone
  std::vector<int> c = centre();
  EXPECT_GT(c[0], 240);
  EXPECT_LT(c[2], 15);
  // Now at 1.5 s, the middle of the fade. Half of 255 is about 128 for both red and blue, so the
  // two pictures are mixed evenly.
  Step(30, 1.f / 30.f);  // half way to blue
  c = centre();
  EXPECT_NEAR(c[0], 128, 20);
  EXPECT_NEAR(c[2], 128, 20);
  // Now at 2.5 s, the middle of the second in which blue stands alone.
  Step(30, 1.f / 30.f);  // blue alone
  c = centre();
  EXPECT_LT(c[0], 15);
  EXPECT_GT(c[2], 240);
}

}  // namespace
