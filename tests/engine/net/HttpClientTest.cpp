/*
 * Runs the HTTP client against small servers on the local machine and checks how each request
 * ends. A request is sent, then StepUntil runs frames until the client's poll hands the result
 * over, while the bytes move on another thread. LoopbackServer holds replies back at chosen
 * points, which lets a test look at a half-done state without guessing at timing; RawServer sends
 * fixed bytes and keeps what it received. The client is a single shared instance, so the fixture
 * resets it before and after each test. Downloads are checked on disk too, both under the final
 * name and as partial files.
 */
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/net/HttpAddress.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequest.h"
#include "engine/platform/ServiceSettings.h"
#include "engine/time/Time.h"
#include "tests/engine/net/LoopbackServer.h"
#include "tests/engine/net/RawServer.h"
#include "tests/support/EngineTest.h"

namespace {

using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResult;
using testing_support::LoopbackServer;
using testing_support::RawServer;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that cannot be opened reads as empty, so a missing download fails the comparison with its
// body instead of throwing.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// A body of `n` bytes that is easy to check: each byte its offset mod 251.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  // 251 does not divide the block sizes used here, so blocks differ from each other. The second
  // half of a 64 KiB body starts at offset 32768, whose byte is 138 rather than 0, and a half that
  // was repeated or swapped is noticed.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
  return s;
}

// The partial files of downloads to `path` lying beside it.
std::vector<fs::path> PartsOf(const fs::path& path) {
  std::vector<fs::path> parts;
  std::error_code ec;
  const std::string name = path.filename().string();
  // The error code overloads make a folder that does not exist give an empty list instead of an
  // exception.
  for (fs::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    // Matches both "game.apk.part" and "game.apk.17.part"; in the first, one dot serves the prefix
    // and the suffix. The size test keeps the subtraction from wrapping around on short names.
    if (n.rfind(name + ".", 0) == 0 && n.size() > 5 && n.compare(n.size() - 5, 5, ".part") == 0)
      parts.push_back(it->path());
  }
  return parts;
}

// A port nothing listens on: bound once, then closed.
int FreePort() {
  RawServer probe("");
  return probe.port();
}

// Fetches one address in a routine and keeps what came back.
class Fetcher : public engine::Component {
  SK_COMPONENT(Fetcher, engine::Component)
 public:
  std::string url, got;
  // -1 means not reached yet. The tests wait on doneFrame.
  int64_t sentFrame = -1, doneFrame = -1;
  engine::Routine Fetch() {
    auto r = HttpRequest::Get(url);
    sentFrame = engine::Time::frameCount();
    // The routine holds its own shared pointer to the request across the wait. After it resumes
    // there is no further wait, so whoever sees doneFrame set between frames also finds got filled
    // in.
    HttpRequest& done = co_await r->Send();
    doneFrame = engine::Time::frameCount();
    got = done.succeeded() ? done.text() : "failed: " + done.error();
  }
};

class HttpClientTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    HttpClient& c = HttpClient::Instance();
    // Reset comes first so that settings left by another test are gone before this one's are made.
    // Loopback http must be switched on because the test servers speak plain http.
    c.Reset();
    c.SetAllowLoopbackHttp(true);
    // Short limits let the failure tests end in about a second. Tests that hold replies back on
    // purpose raise them for each request.
    c.defaultOptions().connectTimeoutMs = 1000;
    c.defaultOptions().lowSpeedSeconds = 1;
  }
  void TearDown() override {
    // The client is reset while the engine still exists, and the service settings because one test
    // changes them.
    HttpClient::Instance().Reset();
    engine::ServiceSettings::Reset();
    EngineTest::TearDown();
  }

  // Steps frames (real time passes between them) until `done` holds, for at
  // most `limit`. Records the longest frame.
  bool StepUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // Bounded by time and by a frame count. The condition is tested after each Step, and once more
    // when the limit has passed.
    for (int frame = 0; frame < 100000 && std::chrono::steady_clock::now() < end; ++frame) {
      const auto t0 = std::chrono::steady_clock::now();
      Step();
      // Only the Step is timed, not the sleep after it, so this shows whether a frame itself
      // waited on the network.
      longestFrame = std::max(longestFrame, std::chrono::steady_clock::now() - t0);
      if (done()) return true;
      // Leaves real time for the servers and the client's thread between frames.
      std::this_thread::sleep_for(1ms);
    }
    return done();
  }
  bool Finish(const std::shared_ptr<HttpRequest>& r, std::chrono::milliseconds limit = 5000ms) {
    return StepUntil([&] { return r->isDone(); }, limit);
  }

  std::chrono::steady_clock::duration longestFrame{};
};

TEST_F(HttpClientTest, GetSucceedsAndARoutineWaitsForIt) {
  LoopbackServer server;
  server.http().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("hello there", "text/plain");
  });
  ASSERT_TRUE(server.Start());

  auto* f = engine::GameObject::Create("fetcher")->AddComponent<Fetcher>();
  f->url = server.Url("/hello");
  // Runs the routine up to its wait, so the request has been sent when this returns, but no frame
  // has polled it yet.
  f->StartCoroutine(f->Fetch());
  EXPECT_EQ(f->doneFrame, -1) << "the routine must wait for the reply, not block on it";

  ASSERT_TRUE(StepUntil([&] { return f->doneFrame >= 0; }));
  EXPECT_EQ(f->got, "hello there");
  // Strictly later: even a fast local reply may not complete in the frame that sent it.
  EXPECT_GT(f->doneFrame, f->sentFrame);
  EXPECT_EQ(HttpClient::Instance().inFlight(), 0u);

  // The same fetch without a routine: the caller keeps the pointer and asks isDone after each
  // frame.
  auto again = HttpRequest::Get(server.Url("/hello"));
  again->Send();
  ASSERT_TRUE(Finish(again));
  EXPECT_TRUE(again->succeeded());
  EXPECT_EQ(again->responseCode(), 200);
  EXPECT_EQ(again->result(), HttpResult::Success);
  EXPECT_TRUE(again->error().empty());
  EXPECT_FLOAT_EQ(again->downloadProgress(), 1.f);
}

TEST_F(HttpClientTest, ErrorStatusesAreFailuresThatKeepTheirBody) {
  LoopbackServer server;
  server.http().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("no such page", "text/plain");
  });
  server.http().Get("/broken", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content("server fell over", "text/plain");
  });
  ASSERT_TRUE(server.Start());

  struct Case { const char* path; long status; const char* body; };
  for (const Case& c : {Case{"/missing", 404, "no such page"}, Case{"/broken", 500, "server fell over"}}) {
    SCOPED_TRACE(c.path);
    auto r = HttpRequest::Get(server.Url(c.path));
    r->Send();
    ASSERT_TRUE(Finish(r));
    EXPECT_TRUE(r->failed());
    EXPECT_EQ(r->result(), HttpResult::HttpError);
    EXPECT_EQ(r->responseCode(), c.status);
    // The error text is made from the status alone; what the server wrote stays apart in text().
    EXPECT_EQ(r->error(), "HTTP " + std::to_string(c.status));
    EXPECT_EQ(r->text(), c.body);
  }
}

TEST_F(HttpClientTest, RefusedPortAndStalledServerFailWithoutBlockingAFrame) {
  auto refused = HttpRequest::Get("http://127.0.0.1:" + std::to_string(FreePort()) + "/");
  refused->Send();
  ASSERT_TRUE(Finish(refused));
  EXPECT_EQ(refused->result(), HttpResult::ConnectionError);
  // No reply line ever came, so there is no status to report.
  EXPECT_EQ(refused->responseCode(), 0);
  EXPECT_FALSE(refused->error().empty());

  LoopbackServer server;
  server.http().Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
    server.Stall();  // sends nothing until the test ends
    res.set_content("too late", "text/plain");
  });
  ASSERT_TRUE(server.Start());
  auto stalled = HttpRequest::Get(server.Url("/stall"));
  stalled->options().lowSpeedSeconds = 1;
  const auto t0 = std::chrono::steady_clock::now();
  stalled->Send();
  ASSERT_TRUE(Finish(stalled, 8000ms)) << "a stalled server must end in a failure, not a hang";
  EXPECT_EQ(stalled->result(), HttpResult::ConnectionError);
  EXPECT_NE(stalled->error().find("timed out"), std::string::npos) << stalled->error();
  // The stall limit is 1 s. A failure well before that would have another cause, and 900 ms leaves
  // room for timer slack.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 900ms);
  // Half the length of the stall limit, so a frame that sat through the stall would be caught.
  EXPECT_LT(longestFrame, 500ms) << "a frame waited on the network";
}

TEST_F(HttpClientTest, CutGarbledEmptyAndOversizedRepliesAreFailuresWithErrorText) {
  LoopbackServer server;
  server.http().Get("/cut", [](const httplib::Request&, httplib::Response& res) {
    // Announces 1000 bytes and ends the connection after 500, so the client can tell that the body
    // is short.
    res.set_content_provider(1000, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset >= 500) return false;  // drops the connection halfway
      std::string half(500, 'x');
      sink.write(half.data(), half.size());
      return true;
    });
  });
  server.http().Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(5000, 'b'), "text/plain");
  });
  server.http().Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
    // A chunked reply has no length up front, so the cap can be noticed only as bytes come in.
    // Five chunks of 1000 go past the cap of 4096 during the fifth, whereas the plain reply above
    // announces its 5000 bytes.
    res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
      if (offset >= 5000) {
        sink.done();
        return true;
      }
      std::string chunk(1000, 'c');
      sink.write(chunk.data(), chunk.size());
      return true;
    });
  });
  ASSERT_TRUE(server.Start());
  RawServer garbage("this is not HTTP at all\r\n\r\n");
  RawServer silent("");
  RawServer badLength("HTTP/1.1 200 OK\r\nContent-Length: banana\r\n\r\nhello");

  struct Case { std::string name, url; HttpResult result; };
  // Replies that are broken on the wire count as connection errors. A reply that is sound but too
  // large is a data error, so callers can tell the two apart.
  const Case cases[] = {
      {"cut halfway", server.Url("/cut"), HttpResult::ConnectionError},
      {"garbage", garbage.Url("/"), HttpResult::ConnectionError},
      {"no reply at all", silent.Url("/"), HttpResult::ConnectionError},
      {"bad length", badLength.Url("/"), HttpResult::ConnectionError},
      {"over the cap, announced", server.Url("/big"), HttpResult::DataError},
      {"over the cap, chunked", server.Url("/big-chunked"), HttpResult::DataError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = HttpRequest::Get(c.url);
    r->options().maxBodyBytes = 4096;
    r->Send();
    ASSERT_TRUE(Finish(r));
    EXPECT_TRUE(r->failed());
    EXPECT_EQ(r->result(), c.result) << engine::HttpResultName(r->result()) << ": " << r->error();
    EXPECT_FALSE(r->error().empty());
    // Only the cap failures must name their cause; for the others any text will do.
    if (c.result == HttpResult::DataError) {
      EXPECT_NE(r->error().find("cap"), std::string::npos) << r->error();
    }
  }
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyOnGetAndOnlyToAllowedAddresses) {
  LoopbackServer server;
  // Atomic because the handlers run on the server's threads. It tells whether the redirect target
  // was reached, which the client's result alone would not prove.
  std::atomic<int> newHits{0};
  server.http().Get("/old", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(server.Url("/new"), 302);
  });
  server.http().Post("/old", [&](const httplib::Request&, httplib::Response& res) {
    // Status 307 asks for the same method again, so a client that followed it would arrive at the
    // POST handler of the new address and raise the count.
    res.set_redirect(server.Url("/new"), 307);
  });
  server.http().Get("/new", [&](const httplib::Request&, httplib::Response& res) {
    ++newHits;
    res.set_content("moved here", "text/plain");
  });
  server.http().Post("/new", [&](const httplib::Request&, httplib::Response& res) {
    ++newHits;
    res.set_content("posted here", "text/plain");
  });
  server.http().Get("/to-plain-http", [](const httplib::Request&, httplib::Response& res) {
    // The first address is allowed and the target is not, so the address rules have to be applied
    // again at the redirect.
    res.set_redirect("http://example.invalid/new", 301);
  });
  // Points to itself, so only a limit on the number of redirects can end the request.
  server.http().Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop", 302); });
  ASSERT_TRUE(server.Start());

  auto get = HttpRequest::Get(server.Url("/old"));
  get->Send();
  ASSERT_TRUE(Finish(get));
  EXPECT_TRUE(get->succeeded()) << get->error();
  EXPECT_EQ(get->responseCode(), 200);
  EXPECT_EQ(get->text(), "moved here");
  // The second half of the test compares with this 1, so the count must not move when the POST is
  // redirected.
  EXPECT_EQ(newHits, 1);

  auto post = HttpRequest::Post(server.Url("/old"), "{}");
  post->Send();
  ASSERT_TRUE(Finish(post));
  EXPECT_EQ(post->result(), HttpResult::HttpError);
  EXPECT_EQ(post->responseCode(), 307);
  EXPECT_EQ(newHits, 1) << "a POST must not follow a redirect";

  auto plain = HttpRequest::Get(server.Url("/to-plain-http"));
  plain->Send();
  ASSERT_TRUE(Finish(plain));
  EXPECT_EQ(plain->result(), HttpResult::Refused);
  EXPECT_NE(plain->error().find("redirect"), std::string::npos);

  auto loop = HttpRequest::Get(server.Url("/loop"));
  loop->Send();
  ASSERT_TRUE(Finish(loop));
  EXPECT_EQ(loop->result(), HttpResult::ConnectionError);
  EXPECT_EQ(loop->error(), "too many redirects");
}

TEST_F(HttpClientTest, DownloadAppearsUnderItsNameOnlyWhenWhole) {
  const std::string body = Pattern(64 * 1024);
  LoopbackServer server;
  server.http().Get("/file", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
  server.http().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(body.size(), "application/octet-stream",
                             [&](size_t offset, size_t, httplib::DataSink& sink) {
                               // At 32768 of 65536 bytes the server waits for Release, which fixes
                               // the progress at one half for as long as the checks below need.
                               if (offset == body.size() / 2) server.Stall();  // half sent, until released
                               // Sends one half per call, or what is left if that is less.
                               size_t n = std::min(body.size() / 2, body.size() - offset);
                               sink.write(body.data() + offset, n);
                               return true;
                             });
  });
  server.http().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("not here", "text/plain");
  });
  ASSERT_TRUE(server.Start());

  // Into a folder that does not exist yet.
  const fs::path path = data->path() / "MoreGame" / "video.mp4";
  auto slow = HttpRequest::Download(server.Url("/slow"), path);
  slow->Send();
  // Waits until the client has really received the half. An ASSERT, since the checks that follow
  // describe just that state.
  ASSERT_TRUE(StepUntil([&] { return slow->downloadProgress() >= 0.5f; }));
  EXPECT_FALSE(slow->isDone());
  EXPECT_NEAR(slow->downloadProgress(), 0.5f, 0.01f);
  EXPECT_FALSE(fs::exists(path)) << "a half-done download showed up under its final name";
  EXPECT_EQ(PartsOf(path).size(), 1u);
  // From here the second half is sent and the file can take its final name.
  server.Release();
  ASSERT_TRUE(Finish(slow));
  ASSERT_TRUE(slow->succeeded()) << slow->error();
  EXPECT_EQ(ReadAll(path), body);
  EXPECT_TRUE(PartsOf(path).empty());
  EXPECT_TRUE(slow->text().empty()) << "a saved body is not also kept in memory";

  // An error reply writes no file and keeps the old one.
  auto missing = HttpRequest::Download(server.Url("/missing"), path);
  missing->Send();
  ASSERT_TRUE(Finish(missing));
  EXPECT_EQ(missing->result(), HttpResult::HttpError);
  // Even for a download, the body of an error reply is kept as text and does not go to the file,
  // so the earlier file stays whole.
  EXPECT_EQ(missing->text(), "not here");
  EXPECT_EQ(ReadAll(path), body);
  EXPECT_TRUE(PartsOf(path).empty());
}

TEST_F(HttpClientTest, CutDownloadLeavesNoFileAndARetryCleansUp) {
  const std::string body = Pattern(64 * 1024);
  LoopbackServer server;
  server.http().Get("/cut", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(body.size(), "application/octet-stream",
                             [&](size_t offset, size_t, httplib::DataSink& sink) {
                               // Ends the connection after half of the announced length.
                               if (offset >= body.size() / 2) return false;
                               sink.write(body.data(), body.size() / 2);
                               return true;
                             });
  });
  server.http().Get("/file", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
  ASSERT_TRUE(server.Start());

  const fs::path folder = data->path() / "temp_apk";
  fs::create_directories(folder);
  const fs::path path = folder / "game.apk";
  const fs::path part = folder / "game.apk.part";
  // A leftover of a killed run, made a link to a file outside the folder:
  // the download must replace the link, never write through it.
  const fs::path outside = data->path() / "outside.txt";
  WriteAll(outside, "keep me");
  fs::create_symlink(outside, part);
  // And the partial file of a run that was killed mid-download.
  WriteAll(folder / "game.apk.17.part", "half of a killed run's download");

  auto cut = HttpRequest::Download(server.Url("/cut"), path);
  cut->Send();
  ASSERT_TRUE(Finish(cut));
  EXPECT_EQ(cut->result(), HttpResult::ConnectionError) << cut->error();
  EXPECT_FALSE(fs::exists(path));
  // symlink_status looks at the link itself. A plain exists would follow it to the outside file
  // and say yes although the link was what should be gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(part)));
  EXPECT_EQ(ReadAll(outside), "keep me");

  // The link must be gone by now, as checked above; writing through it would overwrite the outside
  // file. This time the leftover is an ordinary file.
  WriteAll(part, "stale half of an earlier try");
  auto retry = HttpRequest::Download(server.Url("/file"), path);
  retry->Send();
  ASSERT_TRUE(Finish(retry));
  ASSERT_TRUE(retry->succeeded()) << retry->error();
  EXPECT_EQ(ReadAll(path), body);
  EXPECT_FALSE(fs::exists(part));
  std::vector<fs::path> left;
  for (auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename());
  // Nothing but the finished file may be left, so the numbered partial file of the killed run has
  // to be cleared away too, not just the one named after the download.
  EXPECT_EQ(left, std::vector<fs::path>{"game.apk"});
}

// The bytes move on the client's own thread, frame or no frame; a request
// is done only when a frame's poll has handed it over.
TEST_F(HttpClientTest, RepliesArriveBetweenFramesAndAreDoneAtTheNextPoll) {
  constexpr size_t kBytes = 64 * 1024;
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBytes) + "\r\nConnection: close\r\n\r\n" +
                   std::string(kBytes, 'x'));
  auto r = HttpRequest::Get(server.Url("/data"));
  r->Send();
  const auto end = std::chrono::steady_clock::now() + 5s;
  // No Step is called in this loop, so any progress comes from the client's own thread.
  while (r->downloadedBytes() < static_cast<int64_t>(kBytes) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(r->downloadedBytes(), static_cast<int64_t>(kBytes)) << "the reply arrived while no frame ran";
  // All bytes are there, yet the result is held until a frame polls: user code sees a request
  // change to done only between known points.
  EXPECT_FALSE(r->isDone());
  Step();
  // Goes on stepping if the end of the transfer had not yet been noticed when the first frame
  // polled.
  ASSERT_TRUE(Finish(r));
  EXPECT_TRUE(r->succeeded()) << r->error();
  EXPECT_EQ(r->text(), std::string(kBytes, 'x'));
  EXPECT_EQ(HttpClient::Instance().inFlight(), 0u);
}

TEST_F(HttpClientTest, ManyRequestsAreInFlightAtOnce) {
  // As many as one host may have at once. With one more, the last would wait for a slot while the
  // server waited for it, and the barrier would never fill.
  constexpr int kCount = static_cast<int>(HttpClient::kMaxPerHost);
  LoopbackServer server;
  std::atomic<bool> allArrived{true};
  server.http().Get(R"(/item/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    // Nobody is answered until every request has reached the server.
    if (!server.ArriveAndWait(kCount)) allArrived = false;
    res.set_content("item " + req.matches[1].str(), "text/plain");
  });
  ASSERT_TRUE(server.Start());

  std::vector<std::shared_ptr<HttpRequest>> requests;
  for (int i = 0; i < kCount; ++i) {
    requests.push_back(HttpRequest::Get(server.Url("/item/" + std::to_string(i))));
    // The server holds every answer until all have arrived, which can take a
    // while on a loaded machine: keep the short test timeouts out of this one.
    requests.back()->options().connectTimeoutMs = 10000;
    requests.back()->options().lowSpeedSeconds = 10;
    // The limits are set before Send, so they are in place when the transfer starts.
    requests.back()->Send();
  }
  EXPECT_EQ(HttpClient::Instance().inFlight(), size_t(kCount));
  ASSERT_TRUE(StepUntil([&] {
    return std::all_of(requests.begin(), requests.end(), [](auto& r) { return r->isDone(); });
  }));
  EXPECT_TRUE(allArrived);
  for (int i = 0; i < kCount; ++i) {
    EXPECT_TRUE(requests[i]->succeeded()) << requests[i]->error();
    EXPECT_EQ(requests[i]->text(), "item " + std::to_string(i));
  }
}

TEST_F(HttpClientTest, ABurstOfRequestsRunsAFewAtATimePerHostAndInAll) {
  // Each server gets three times the overall limit, so most requests have to queue.
  constexpr int kPerServer = 3 * static_cast<int>(HttpClient::kMaxTransfers);
  // Counts the requests a server is handling now and the most it ever handled at once, as seen
  // from the server's side.
  struct Counted {
    LoopbackServer server;
    std::atomic<int> now{0}, most{0};
  };
  Counted a, b;
  for (Counted* c : {&a, &b}) {
    c->server.http().Get(R"(/item/(\d+))", [c](const httplib::Request& req, httplib::Response& res) {
      const int n = ++c->now;
      // Raises the maximum without a lock. When the exchange fails, m is reloaded with the stored
      // value and the test runs again: a handler holding 2 that finds 3 already stored stops and
      // leaves it.
      for (int m = c->most; n > m && !c->most.compare_exchange_weak(m, n);) {
      }
      // Keeps handlers busy long enough to overlap; instant answers could hide too many transfers
      // at once.
      std::this_thread::sleep_for(5ms);
      // Lowered before the answer goes out. The client may start its next request as soon as it
      // has the reply, and would otherwise be counted alongside this one.
      --c->now;
      res.set_content("item " + req.matches[1].str(), "text/plain");
    });
    ASSERT_TRUE(c->server.Start());
  }
  std::vector<std::shared_ptr<HttpRequest>> requests;
  for (int i = 0; i < kPerServer; ++i)
    for (Counted* c : {&a, &b}) {
      requests.push_back(HttpRequest::Get(c->server.Url("/item/" + std::to_string(i))));
      requests.back()->options().connectTimeoutMs = 10000;
      requests.back()->Send();
    }
  HttpClient& client = HttpClient::Instance();
  EXPECT_EQ(client.inFlight(), requests.size());
  // No frame has run yet: sending alone fills the slots right up to the limit and queues the rest.
  EXPECT_EQ(client.running(), HttpClient::kMaxTransfers);
  size_t mostRunning = 0;
  ASSERT_TRUE(StepUntil([&] {
    // Sampled once after each frame, as the client sees it; the servers' own maxima cover the time
    // in between.
    mostRunning = std::max(mostRunning, client.running());
    return std::all_of(requests.begin(), requests.end(), [](auto& r) { return r->isDone(); });
  }, 20000ms));
  EXPECT_LE(mostRunning, HttpClient::kMaxTransfers);
  EXPECT_LE(a.most.load(), int(HttpClient::kMaxPerHost));
  EXPECT_LE(b.most.load(), int(HttpClient::kMaxPerHost));
  for (size_t i = 0; i < requests.size(); ++i) {
    ASSERT_TRUE(requests[i]->succeeded()) << requests[i]->error();
    // Requests were added in turn for the two servers, so number 5 is the second server's item 2.
    // This shows that no reply went to the wrong request.
    EXPECT_EQ(requests[i]->text(), "item " + std::to_string(i / 2));
  }
  EXPECT_EQ(client.inFlight(), 0u);

  // A request waiting its turn can be aborted; one running is not held up by it.
  client.SetTransferLimits(1, 1);
  auto first = HttpRequest::Get(a.server.Url("/item/1"));
  auto second = HttpRequest::Get(a.server.Url("/item/2"));
  // Takes the only slot, which leaves the second request waiting without ever having reached the
  // server.
  first->Send();
  second->Send();
  EXPECT_EQ(client.waiting(), 1u);
  // Takes effect at once: the result is set and the queue is empty without a frame in between.
  second->Abort();
  EXPECT_EQ(second->result(), HttpResult::Aborted);
  EXPECT_EQ(client.waiting(), 0u);
  ASSERT_TRUE(Finish(first));
  EXPECT_TRUE(first->succeeded()) << first->error();
}

TEST_F(HttpClientTest, TwoDownloadsToOnePathEachWriteTheirOwnFile) {
  const std::string body = Pattern(64 * 1024);
  LoopbackServer server;
  server.http().Get("/file", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(body.size(), "application/octet-stream",
                             [&](size_t offset, size_t, httplib::DataSink& sink) {
                               // Both are half done before either goes on.
                               if (offset == body.size() / 2) server.ArriveAndWait(2);
                               size_t n = std::min(body.size() / 2, body.size() - offset);
                               sink.write(body.data() + offset, n);
                               return true;
                             });
  });
  ASSERT_TRUE(server.Start());
  const fs::path path = data->path() / "MoreGame" / "shared.png";
  auto one = HttpRequest::Download(server.Url("/file"), path);
  auto two = HttpRequest::Download(server.Url("/file"), path);
  one->Send();
  two->Send();
  ASSERT_TRUE(StepUntil([&] { return one->isDone() && two->isDone(); }));
  EXPECT_TRUE(one->succeeded()) << one->error();
  EXPECT_TRUE(two->succeeded()) << two->error();
  // Had both written to one file, the pattern would not come out whole. Whichever finishes last,
  // the content is the same.
  EXPECT_EQ(ReadAll(path), body);
  EXPECT_TRUE(PartsOf(path).empty());
}

TEST_F(HttpClientTest, PostSendsHeadersInOrderAndLogsNeitherHeadersNorBody) {
  // A raw server keeps the request as it was sent, so the order and spelling of the headers can be
  // checked.
  RawServer echo("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  // The body and one header value both contain the word "secret", so a single search of the log at
  // the end covers the two.
  const std::string body = R"({"deviceInfo":{"secret":"body-secret-123"}})";
  auto r = HttpRequest::Post(echo.Url("/api/sdk/v5/appLaunch"), body, "text/plain");
  r->SetRequestHeader("Content-Type", "application/json");  // replaces the first, in its place
  r->SetRequestHeader("bundleId", "com.drevka.skarnoth");
  r->SetRequestHeader("version", "v5.0.2");
  r->SetRequestHeader("apiKey", "header-secret-456");
  r->Send();
  ASSERT_TRUE(Finish(r));
  ASSERT_TRUE(r->succeeded()) << r->error();
  EXPECT_EQ(r->text(), "ok");

  const std::string wire = echo.lastRequest();
  EXPECT_EQ(wire.rfind("POST /api/sdk/v5/appLaunch HTTP/1.1\r\n", 0), 0u) << wire;
  // The line breaks on both sides make each search match a whole header line, not a part of
  // another one.
  size_t a = wire.find("\r\nContent-Type: application/json\r\n"), b = wire.find("\r\nbundleId: com.drevka.skarnoth\r\n"),
         c = wire.find("\r\nversion: v5.0.2\r\n"), d = wire.find("\r\napiKey: header-secret-456\r\n");
  ASSERT_NE(a, std::string::npos);
  // npos is the largest value, so if b or c were missing the comparison after it would fail. Only
  // d, the last, needs a check of its own.
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_LT(c, d);
  EXPECT_NE(d, std::string::npos);
  EXPECT_EQ(wire.find("text/plain"), std::string::npos);
  EXPECT_EQ(wire.substr(wire.size() - body.size()), body);

  // Failures log nothing of the request either.
  auto failing = HttpRequest::Post("http://127.0.0.1:" + std::to_string(FreePort()) + "/", body);
  failing->SetRequestHeader("apiKey", "header-secret-456");
  failing->Send();
  auto refused = HttpRequest::Post("http://example.invalid/", body);
  refused->SetRequestHeader("apiKey", "header-secret-456");
  refused->Send();
  ASSERT_TRUE(Finish(failing));
  ASSERT_TRUE(Finish(refused));
  EXPECT_EQ(logs->Count("secret"), 0u);
}

TEST_F(HttpClientTest, RefusedRequestsFailAtTheNextPollWithoutTouchingTheNetwork) {
  engine::ServiceSettings::Reset();
  engine::ServiceSettings::SetEnvironmentNames("", "ENGINE_TEST_PROMOTION_HOST");
  setenv("ENGINE_TEST_PROMOTION_HOST", "", 1);
  const std::string unconfigured = engine::ServiceSettings::Url(engine::ServiceHost::Promotion, "/api/sdk/v5/adList");
  // Unset again at once, so the variable does not reach the tests that run after this one.
  unsetenv("ENGINE_TEST_PROMOTION_HOST");
  ASSERT_EQ(unconfigured, "");

  struct Case { std::string name, url; std::vector<std::pair<std::string, std::string>> headers; };
  // The names with a NUL are built with an explicit length, since a plain literal would end at the
  // NUL and test something else. The value with a line break would otherwise add a header of its
  // own to the request.
  const Case cases[] = {
      {"no service configured", unconfigured, {}},
      {"plain http elsewhere", "http://example.invalid/config", {}},
      {"another scheme", "ftp://example.invalid/file", {}},
      {"malformed", "https://", {}},
      {"header smuggling a line", "https://example.invalid/", {{"apiKey", "x\r\nInjected: 1"}}},
      {"header with a bad name", "https://example.invalid/", {{"bad name", "x"}}},
      {"header name holding NUL", "https://example.invalid/", {{std::string("api\0Key", 7), "x"}}},
      {"header name that is only NUL", "https://example.invalid/", {{std::string(1, '\0'), "x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = HttpRequest::Post(c.url, "{}");
    for (auto& [k, v] : c.headers) r->SetRequestHeader(k, v);
    r->Send();
    EXPECT_FALSE(r->isDone()) << "a result must arrive on a later frame, never inside Send";
    // One frame is enough because nothing has to come back from a network; a request that tried to
    // connect could still be open here.
    Step();
    ASSERT_TRUE(r->isDone());
    EXPECT_EQ(r->result(), HttpResult::Refused);
    EXPECT_FALSE(r->error().empty());
  }

  // Loopback http is for tests only: off unless switched on.
  HttpClient::Instance().SetAllowLoopbackHttp(false);
  auto local = HttpRequest::Get("http://127.0.0.1:1/");
  local->Send();
  Step();
  EXPECT_EQ(local->result(), HttpResult::Refused);
}

TEST_F(HttpClientTest, ATricklingServerEndsAtTheOverallDeadline) {
  // Ten bytes a second passes the low-speed limit, so only the deadline ends it.
  LoopbackServer server;
  auto trickle = [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
      // Sixty bytes at one per 100 ms take about 6 s, so the reply would end well after the 1.5 s
      // deadline.
      if (offset >= 60) {
        sink.done();
        return true;
      }
      std::this_thread::sleep_for(100ms);
      sink.write("x", 1);
      return true;
    });
  };
  server.http().Get("/trickle", trickle);
  ASSERT_TRUE(server.Start());

  struct Case { const char* name; std::shared_ptr<HttpRequest> request; };
  const Case cases[] = {
      {"reply", HttpRequest::Get(server.Url("/trickle"))},
      {"download", HttpRequest::Download(server.Url("/trickle"), data->path() / "trickle.bin")},
  };
  // Both requests exist already, but each is sent in its own turn, so its time is measured alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& r = c.request;
    r->options().lowSpeedSeconds = 30;  // so nothing but the deadline can end it, however loaded the machine
    // Replies and downloads have separate deadlines. Both are set to the same value, so one set of
    // time checks fits the two cases.
    r->options().deadlineMs = 1500;
    r->options().downloadDeadlineMs = 1500;
    const auto t0 = std::chrono::steady_clock::now();
    r->Send();
    ASSERT_TRUE(Finish(r, 10000ms)) << "a trickle kept the request open";
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(r->result(), HttpResult::ConnectionError);
    EXPECT_NE(r->error().find("timed out"), std::string::npos) << r->error();
    // A little under the deadline to allow for timer slack, while still ruling out a failure that
    // came early for another reason.
    EXPECT_GE(took, 1400ms);
    EXPECT_LT(took, 6000ms);
    EXPECT_FALSE(fs::exists(data->path() / "trickle.bin"));
    // The download had bytes on disk when the deadline struck, so its partial file must be removed
    // as well.
    EXPECT_TRUE(PartsOf(data->path() / "trickle.bin").empty());
  }
  EXPECT_LT(longestFrame, 500ms) << "a frame waited on the network";

  // Every request has a deadline, even one whose options were zeroed.
  const engine::HttpOptions defaults;
  EXPECT_GT(defaults.deadlineMs, 0);
  EXPECT_GT(defaults.downloadDeadlineMs, defaults.deadlineMs);
}

TEST_F(HttpClientTest, RepliesInMemoryAndDownloadsToDiskHaveTheirOwnCaps) {
  const std::string body = Pattern(6000);
  LoopbackServer server;
  server.http().Get("/file", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
  ASSERT_TRUE(server.Start());
  const fs::path path = data->path() / "cache" / "file.bin";

  struct Case { const char* name; bool download; int64_t bodyCap, downloadCap; HttpResult result; };
  // The body is 6000 bytes, and in each row the two caps lie on opposite sides of it. Using the
  // wrong cap would therefore turn the result around in every row.
  const Case cases[] = {
      {"reply under its cap", false, 8192, 1024, HttpResult::Success},
      {"reply over its cap", false, 4096, 1 << 20, HttpResult::DataError},
      {"download under its cap, over the reply cap", true, 1024, 8192, HttpResult::Success},
      {"download over its cap", true, 1 << 20, 4096, HttpResult::DataError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the file of an earlier row, so that the check for no file at the end speaks of this
    // download. Removing a file that is not there is no error.
    fs::remove(path);
    // The log is emptied for each row, so the count of one below belongs to this request.
    logs->lines.clear();
    auto r = c.download ? HttpRequest::Download(server.Url("/file"), path) : HttpRequest::Get(server.Url("/file"));
    r->options().maxBodyBytes = c.bodyCap;
    r->options().maxDownloadBytes = c.downloadCap;
    r->Send();
    ASSERT_TRUE(Finish(r));
    EXPECT_EQ(r->result(), c.result) << r->error();
    if (c.result == HttpResult::Success) {
      EXPECT_EQ(c.download ? ReadAll(path) : r->text(), body);
    } else {
      EXPECT_NE(r->error().find("cap"), std::string::npos) << r->error();
      EXPECT_EQ(logs->Count("cap of"), 1u) << "an oversized body is logged once";
      EXPECT_FALSE(fs::exists(path));
      EXPECT_TRUE(PartsOf(path).empty());
    }
  }

  // Service replies are held in memory and parsed on the main thread, so
  // their default cap is a few MiB; files on disk may be far larger.
  const engine::HttpOptions defaults;
  // Shifting by 20 counts in MiB: at most 8 for replies and at least 256 for downloads. The 64-bit
  // type is given first so that the shift is done in it.
  EXPECT_LE(defaults.maxBodyBytes, int64_t(8) << 20);
  EXPECT_GE(defaults.maxDownloadBytes, int64_t(256) << 20);
}

TEST_F(HttpClientTest, AbortAndEngineShutdownStopRequestsAndRemovePartialFiles) {
  const std::string body = Pattern(10000);
  LoopbackServer server;
  server.http().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(body.size(), "application/octet-stream",
                             [&](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset > 0) server.Stall();
                               // The first call sends 100 bytes and the next one stalls, so a
                               // download is surely under way, with some data received, when it is
                               // stopped.
                               sink.write(body.data() + offset, offset == 0 ? 100 : body.size() - offset);
                               return true;
                             });
  });
  ASSERT_TRUE(server.Start());

  const fs::path path = data->path() / "a.bin";
  auto aborted = HttpRequest::Download(server.Url("/slow"), path);
  aborted->Send();
  ASSERT_TRUE(StepUntil([&] { return aborted->downloadedBytes() > 0; }));
  aborted->Abort();
  // No frame runs between Abort and these checks: the request is done and its partial file removed
  // by the time Abort returns.
  EXPECT_TRUE(aborted->isDone());
  EXPECT_EQ(aborted->result(), HttpResult::Aborted);
  EXPECT_TRUE(PartsOf(path).empty());
  EXPECT_FALSE(fs::exists(path));

  const fs::path other = data->path() / "b.bin";
  auto cut = HttpRequest::Download(server.Url("/slow"), other);
  cut->Send();
  ASSERT_TRUE(StepUntil([&] { return cut->downloadedBytes() > 0; }));
  // Must come last, as no frame can be stepped afterwards. The request object is still held here,
  // so its result can be read after the engine has gone.
  engine.reset();  // the engine shuts down with the download in flight
  EXPECT_EQ(cut->result(), HttpResult::Aborted);
  EXPECT_TRUE(PartsOf(other).empty());
  EXPECT_EQ(HttpClient::Instance().inFlight(), 0u);
}

TEST(HttpAddress, OnlyHttpsAndLoopbackHttpAreAllowed) {
  struct Case { const char* url; bool allowedInTests; bool allowedInGame; };
  // Some rows only look like loopback: one is an ordinary host name that begins with the loopback
  // digits, and in another those digits stand before an @, where they are user information and not
  // the host. A check by prefix would let both through.
  const Case cases[] = {
      {"https://cfg.example.net/api/game/v1/config/cloudconfig/app", true, true},
      {"HTTPS://CFG.EXAMPLE.NET/", true, true},
      {"http://127.0.0.1:8080/x", true, false},
      {"http://localhost/x", true, false},
      {"http://[::1]:9/x", true, false},
      {"http://example.net/", false, false},
      {"http://127.0.0.1.example.net/", false, false},
      {"http://127.0.0.1@example.net/", false, false},
      {"ftp://127.0.0.1/", false, false},
      {"file:///etc/passwd", false, false},
      {"https://exa mple.net/", false, false},
      {"", false, false},
      {"not an address", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // The second argument says whether loopback http is allowed. Only the loopback rows change
    // with it; https is allowed either way, and other schemes and malformed text are refused
    // either way.
    EXPECT_EQ(engine::CheckHttpAddress(c.url, true).allowed, c.allowedInTests);
    EXPECT_EQ(engine::CheckHttpAddress(c.url, false).allowed, c.allowedInGame);
  }
}

}  // namespace
