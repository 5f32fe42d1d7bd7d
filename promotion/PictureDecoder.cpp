#include "promotion/PictureDecoder.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/EngineLocal.h"
#include "promotion/MoreGameAdvert.h"

namespace {

// The worker holds only weak references to requests: a request's callback
// (and what it captures) is made, run and destroyed on the main thread.
struct Job {
  std::weak_ptr<PictureDecoder::Request> request;
  std::string path;
  FileRes::PictureRead read;
};

struct DecoderSystem {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> queued;
  std::vector<Job> finished;
  size_t decoding = 0;
  bool stopping = false;
  std::thread worker;
  std::vector<Job> delivering;  // the frame's copy, kept so a frame allocates nothing

  void Install(engine::Engine& e) {
    e.AddSystem(engine::Engine::Phase::Update, [this] { Deliver(); });
  }

  ~DecoderSystem() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
      queued.clear();
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
  }

  void Queue(Job job) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      queued.push_back(std::move(job));
      if (!worker.joinable()) worker = std::thread([this] { Work(); });
    }
    wake.notify_one();
  }

  void Work() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return stopping || !queued.empty(); });
      if (stopping) return;
      Job job = std::move(queued.front());
      queued.pop_front();
      if (job.request.expired()) continue;  // its view is gone: the file is not read
      ++decoding;
      lock.unlock();
      job.read = FileRes::ReadPicture(job.path);
      lock.lock();
      --decoding;
      finished.push_back(std::move(job));
    }
  }

  void Deliver() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (finished.empty()) return;
      delivering.swap(finished);
    }
    for (Job& job : delivering) {
      // A refused file is removed even when no view waits for it any more.
      auto pixels = FileRes::Settle(job.path, std::move(job.read));
      if (auto request = job.request.lock()) {
        if (request->done) request->done(std::move(pixels));
      }
    }
    delivering.clear();
  }

  size_t Pending() {
    std::lock_guard<std::mutex> lock(mutex);
    size_t n = decoding + finished.size();
    for (const Job& job : queued) n += job.request.expired() ? 0 : 1;
    return n;
  }
};

}  // namespace

std::shared_ptr<PictureDecoder::Request> PictureDecoder::Load(const std::string& path, Done done) {
  DecoderSystem* sys = engine::EngineLocal<DecoderSystem>::Get();
  if (!sys) return nullptr;
  auto request = std::make_shared<Request>(std::move(done));
  sys->Queue(Job{request, path, {}});
  return request;
}

size_t PictureDecoder::pending() {
  DecoderSystem* sys = engine::EngineLocal<DecoderSystem>::Find();
  return sys ? sys->Pending() : 0;
}
