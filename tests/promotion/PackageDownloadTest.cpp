#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/time/Time.h"
#include "promotion/MoreGameUrlResObject.h"
#include "tests/promotion/PromotionTestSupport.h"

namespace {

namespace fs = std::filesystem;
using State = MoreGameUrlResObject::State;

class PackageDownloadTest : public promotest::PromotionTest {
 protected:
  void SetUp() override {
    PromotionTest::SetUp();
    server.http().Get("/pkg.apk", [this](const httplib::Request&, httplib::Response& res) {
      const int n = ++hits;
      if (n <= failures) {
        res.status = 500;
        res.set_content("busy", "text/plain");
        return;
      }
      if (stall) server.Stall();
      res.set_content(std::string(64 * 1024, 'p'), "application/octet-stream");
    });
    ASSERT_TRUE(server.Start());
    parent = engine::GameObject::Create("video view");
    path = (data->path() / "MoreGame" / "apk" / "pkg.apk").string();
  }
  void TearDown() override {
    server.Release();
    server.Stop();
    PromotionTest::TearDown();
  }
  MoreGameUrlResObject* Make(const std::string& url) {
    auto* res = MoreGameUrlResObject::Create(url, path, parent->transform());
    res->onStart.Add([this](MoreGameUrlResObject*) { events.push_back("start"); });
    res->onCompleted.Add([this](MoreGameUrlResObject*) { events.push_back("completed"); });
    return res;
  }

  testing_support::LoopbackServer server;
  std::atomic<int> hits{0};
  int failures = 0;
  bool stall = false;
  engine::GameObject* parent = nullptr;
  std::string path;
  std::vector<std::string> events;
};

TEST_F(PackageDownloadTest, TheObjectSitsUnderItsParentAndWaits) {
  MoreGameUrlResObject* res = Make(server.Url("/pkg.apk"));
  EXPECT_EQ(res->gameObject()->name(), "__moregame__urlres__object__");
  EXPECT_EQ(res->transform()->parent(), parent->transform());
  EXPECT_EQ(res->state, State::waitting);
  EXPECT_FLOAT_EQ(res->mNextFetchDelay, 2.f);
  EXPECT_EQ(res->diskPath, path);
}

TEST_F(PackageDownloadTest, AFailedDownloadIsRetriedAfterTwoThenFourSecondsAndTheFileEndsWhole) {
  failures = 2;
  MoreGameUrlResObject* res = Make(server.Url("/pkg.apk"));
  res->Launch();
  res->Launch();  // a second call does nothing
  EXPECT_EQ(res->state, State::downloading);
  EXPECT_EQ(events, std::vector<std::string>{"start"});

  // Game time passes only while no request is in flight, so the gaps between
  // requests measure the waits alone.
  std::vector<double> sentAt;
  std::vector<float> progressAfterFailure;
  bool wasPending = res->hasPendingRequest();
  sentAt.push_back(engine::Time::timeAsDouble());
  ASSERT_TRUE(PumpUntil([&] {
    const bool pending = res->hasPendingRequest();
    if (pending && !wasPending) sentAt.push_back(engine::Time::timeAsDouble());
    if (!pending && wasPending && res->state == State::downloading) progressAfterFailure.push_back(res->progress);
    wasPending = pending;
    return res->state == State::completed;
  }));
  EXPECT_EQ(hits.load(), 3);
  ASSERT_EQ(sentAt.size(), 3u);
  EXPECT_NEAR(sentAt[1] - sentAt[0], 2.0, 0.11);
  EXPECT_NEAR(sentAt[2] - sentAt[1], 4.0, 0.11);
  EXPECT_EQ(progressAfterFailure, (std::vector<float>{0.f, 0.f}));
  EXPECT_FLOAT_EQ(res->progress, 1.f);
  EXPECT_FLOAT_EQ(res->mNextFetchDelay, 8.f);
  EXPECT_EQ(events, (std::vector<std::string>{"start", "completed"}));
  EXPECT_EQ(fs::file_size(path), 64u * 1024u) << "the folder was missing and is made";
  res->Launch();
  EXPECT_EQ(events.size(), 2u) << "nothing leaves completed";
}

TEST_F(PackageDownloadTest, AFileAlreadyOnDiskCompletesAtOnceWithoutARequest) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "earlier";
  MoreGameUrlResObject* res = Make(server.Url("/pkg.apk"));
  res->Launch();
  EXPECT_EQ(res->state, State::completed);
  EXPECT_EQ(events, std::vector<std::string>{"completed"});
  Step(10);
  EXPECT_EQ(hits.load(), 0);
}

TEST_F(PackageDownloadTest, AnAddressThatIsNotHttpsIsNeverDownloaded) {
  for (const std::string url : {"http://cdn.example.net/pkg.apk", "ftp://cdn.example.net/pkg.apk", "", "pkg.apk",
                                "file:///etc/passwd"}) {
    SCOPED_TRACE(url);
    events.clear();
    MoreGameUrlResObject* res = Make(url);
    res->Launch();
    EXPECT_EQ(res->state, State::waitting);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(res->hasPendingRequest());
  }
  Step(5);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(PackageDownloadTest, DestroyingTheParentCancelsTheDownloadAndLeavesNoPartialFile) {
  stall = true;
  MoreGameUrlResObject* res = Make(server.Url("/pkg.apk"));
  res->Launch();
  ASSERT_TRUE(PumpUntil([&] { return hits.load() > 0; }, 5.0));
  engine::Destroy(parent);
  Step(3);
  server.Release();
  Step(3);
  EXPECT_EQ(engine::HttpClient::Instance().inFlight(), 0u);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(path + ".part"));
  EXPECT_EQ(events, std::vector<std::string>{"start"});
}

}  // namespace
