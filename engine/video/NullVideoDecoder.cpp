/*
 * Plays out a scripted video on the engine's unscaled clock and logs the requests it gets. One
 * function-local record holds the script and the call log, shared by the static backend functions
 * and the decoders. Open copies the script and sets a ready time; status compares the clock with
 * it, while FrameAt only stores the play time that finished later tests.
 */
#include "engine/video/NullVideoDecoder.h"

#include <memory>

#include "engine/time/Time.h"

namespace engine {
namespace {

struct NullRecord {
  NullVideoScript script;
  std::vector<std::string> calls;
};

NullRecord& Record() {
  static NullRecord r;
  return r;
}

double Now() { return Time::unscaledTimeAsDouble(); }

const char* ModeName(VideoAspectRatio m) {
  switch (m) {
    case VideoAspectRatio::NoScaling: return "NoScaling";
    case VideoAspectRatio::FitVertically: return "FitVertically";
    case VideoAspectRatio::FitHorizontally: return "FitHorizontally";
    case VideoAspectRatio::FitInside: return "FitInside";
    case VideoAspectRatio::FitOutside: return "FitOutside";
    case VideoAspectRatio::Stretch: return "Stretch";
  }
  return "?";
}

class NullVideoDecoder : public VideoDecoder {
 public:
  ~NullVideoDecoder() override {
    // A decoder that was never opened leaves no "close" in the log.
    if (opened_) Record().calls.push_back("close");
  }
  void Open(const std::string& path, const VideoLimits&, int) override {
    opened_ = true;
    // The copy fixes this decoder's behaviour: later edits through script() reach only decoders
    // opened afterwards.
    script_ = Record().script;
    readyAt_ = Now() + script_.prepareSeconds;
    Record().calls.push_back("open " + path);
  }
  Status status() override {
    if (!opened_) return Status::Failed;
    // The delay comes before the outcome, so a scripted failure also shows as Opening until
    // readyAt_.
    if (Now() < readyAt_) return Status::Opening;
    return script_.fail ? Status::Failed : Status::Ready;
  }
  std::string error() override { return opened_ ? script_.error : "not opened"; }
  VideoInfo info() override { return script_.info; }
  void SetOutput(const VideoOutput& o) override {
    Record().calls.push_back("output " + std::to_string(o.width) + "x" + std::to_string(o.height) + " " +
                             ModeName(o.aspectRatio));
  }
  void SetLooping(bool loop) override {
    loop_ = loop;
    Record().calls.push_back(loop ? "loop 1" : "loop 0");
  }
  bool FrameAt(double playTime, PixelBuffer&) override {
    last_ = playTime;
    return false;
  }
  int TakeAudio(int16_t*, int) override { return 0; }
  // Depends on FrameAt being called: with length 30, a last play time of 29.9 is not finished,
  // 30.0 is. A length of 0 never finishes.
  bool finished() override { return !loop_ && script_.info.length > 0.0 && last_ >= script_.info.length; }

 private:
  NullVideoScript script_;
  bool opened_ = false;
  bool loop_ = false;
  double readyAt_ = 0.0;
  double last_ = 0.0;
};

}  // namespace

std::unique_ptr<VideoDecoder> CreateNullVideoDecoder() { return std::make_unique<NullVideoDecoder>(); }

void NullVideoBackend::Install(NullVideoScript script) {
  Record().script = std::move(script);
  Record().calls.clear();
  VideoBackend::Install([] { return CreateNullVideoDecoder(); });
}

NullVideoScript& NullVideoBackend::script() { return Record().script; }

const std::vector<std::string>& NullVideoBackend::calls() { return Record().calls; }

void NullVideoBackend::Clear() {
  // The installed factory stays, so new players still get null decoders, now with the default
  // script.
  Record().calls.clear();
  Record().script = {};
}

}  // namespace engine
