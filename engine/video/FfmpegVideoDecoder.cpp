#include "engine/video/FfmpegVideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>

namespace engine {
namespace {

// FFmpeg's libraries are opened at the first video, on its decoding thread,
// not when the game starts: they are many and large, and this keeps them
// replaceable by the system's own builds of the same major versions.

// Every FFmpeg function the decoder calls, each through FfmpegApi.
#define SK_FFMPEG_FUNCTIONS(X) \
  X(av_channel_layout_copy) \
  X(av_channel_layout_default) \
  X(av_channel_layout_uninit) \
  X(av_dict_free) \
  X(av_dict_set) \
  X(av_find_best_stream) \
  X(av_frame_alloc) \
  X(av_frame_free) \
  X(av_frame_unref) \
  X(av_guess_frame_rate) \
  X(av_log_set_level) \
  X(av_packet_alloc) \
  X(av_packet_free) \
  X(av_packet_unref) \
  X(av_read_frame) \
  X(av_seek_frame) \
  X(av_strerror) \
  X(avcodec_alloc_context3) \
  X(avcodec_find_decoder) \
  X(avcodec_flush_buffers) \
  X(avcodec_free_context) \
  X(avcodec_get_name) \
  X(avcodec_open2) \
  X(avcodec_parameters_to_context) \
  X(avcodec_receive_frame) \
  X(avcodec_send_packet) \
  X(avformat_alloc_context) \
  X(avformat_close_input) \
  X(avformat_find_stream_info) \
  X(avformat_open_input) \
  X(avio_feof) \
  X(swr_alloc_set_opts2) \
  X(swr_convert) \
  X(swr_free) \
  X(swr_get_out_samples) \
  X(swr_init) \
  X(sws_freeContext) \
  X(sws_getCachedContext) \
  X(sws_scale)

struct FfmpegApi {
#define SK_MEMBER(name) decltype(&::name) name = nullptr;
  SK_FFMPEG_FUNCTIONS(SK_MEMBER)
#undef SK_MEMBER
};

struct FfmpegLibraries {
  FfmpegApi api;
  bool loaded = false;
  std::string error;
};

FfmpegLibraries& Libraries() {
  static FfmpegLibraries libs;
  return libs;
}

const FfmpegApi& Ff() { return Libraries().api; }

// Opens the libraries once, for the process; false with the reason when one
// or a function of one is missing.
bool LoadFfmpeg(std::string& why) {
  static std::once_flag once;
  std::call_once(once, [] {
    FfmpegLibraries& libs = Libraries();
    struct Library {
      const char* name;
      int major;
      void* handle;
    };
    Library all[] = {{"avutil", LIBAVUTIL_VERSION_MAJOR, nullptr}, {"swresample", LIBSWRESAMPLE_VERSION_MAJOR, nullptr},
                      {"swscale", LIBSWSCALE_VERSION_MAJOR, nullptr}, {"avcodec", LIBAVCODEC_VERSION_MAJOR, nullptr},
                      {"avformat", LIBAVFORMAT_VERSION_MAJOR, nullptr}};
    for (Library& l : all) {
      const std::string file = "lib" + std::string(l.name) + ".so." + std::to_string(l.major);
      l.handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!l.handle) {
        const char* e = ::dlerror();
        libs.error = "FFmpeg cannot be opened: " + std::string(e ? e : file);
        return;
      }
    }
    FfmpegApi api;
    auto Bind = [&](auto& fn, const char* symbol) {
      for (const Library& l : all)
        if (!fn) fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(l.handle, symbol));
      if (!fn && libs.error.empty()) libs.error = std::string("FFmpeg has no ") + symbol;
      return fn != nullptr;
    };
    bool ok = true;
#define SK_BIND(name) ok = Bind(api.name, #name) && ok;
    SK_FFMPEG_FUNCTIONS(SK_BIND)
#undef SK_BIND
    if (!ok) return;
    libs.api = api;
    libs.loaded = true;
    // The decoders' own messages would go to stderr from the decoding thread;
    // failures reach the player (and its log) as error texts instead.
    libs.api.av_log_set_level(AV_LOG_QUIET);
  });
  if (!Libraries().loaded) why = Libraries().error;
  return Libraries().loaded;
}

// The decoders (by FFmpeg's decoder names) that may run, for the codecs
// above: FFmpeg's own, and dav1d for AV1.
constexpr const char* kDecoders = "h264,vp8,vp9,libdav1d,av1,theora,aac,vorbis,opus,mp3float,mp3";

constexpr size_t kFramesAhead = 3;          // decoded frames waiting for their time
constexpr double kAudioBufferSeconds = 4.0;  // decoded sound waiting for the device
// Sound the player has not asked for in this long is nobody's: it is dropped
// rather than waited for.
constexpr auto kAudioIdle = std::chrono::seconds(1);

std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  Ff().av_strerror(code, buf, sizeof buf);
  return buf;
}

// True when one of the comma-separated names in `names` is in `list`.
bool Listed(std::string_view list, std::string_view names) {
  auto has = [&](std::string_view name) {
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(',', start);
      if (end == std::string_view::npos) end = list.size();
      if (list.substr(start, end - start) == name) return true;
      start = end + 1;
    }
    return false;
  };
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find(',', start);
    if (end == std::string_view::npos) end = names.size();
    if (end > start && has(names.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

bool WithinLimits(int w, int h, const VideoLimits& limits) {
  return w > 0 && h > 0 && w <= limits.maxSide && h <= limits.maxSide &&
         static_cast<int64_t>(w) * h <= limits.maxPixels;
}

struct Frame {
  double pts = 0.0;
  PixelBuffer pixels;
};

class FfmpegVideoDecoder : public VideoDecoder {
 public:
  ~FfmpegVideoDecoder() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    Free();
  }

  void Open(const std::string& path, const VideoLimits& limits, int audioRate) override {
    if (thread_.joinable()) return;
    path_ = path;
    limits_ = limits;
    audioRate_ = std::max(0, audioRate);
    thread_ = std::thread([this] { Run(); });
  }

  Status status() override { return status_.load(); }

  std::string error() override {
    std::lock_guard lock(mutex_);
    return error_;
  }

  VideoInfo info() override {
    std::lock_guard lock(mutex_);
    return info_;
  }

  void SetOutput(const VideoOutput& output) override {
    std::lock_guard lock(mutex_);
    output_ = output;
  }

  void SetLooping(bool loop) override {
    {
      std::lock_guard lock(mutex_);
      loop_ = loop;
    }
    wake_.notify_all();
  }

  bool FrameAt(double playTime, PixelBuffer& out) override {
    bool got = false;
    {
      std::lock_guard lock(mutex_);
      // The first frame shows at once, whatever its time stamp.
      while (!frames_.empty() && (!shownAny_ || frames_.front().pts <= playTime)) {
        out = std::move(frames_.front().pixels);
        frames_.pop_front();
        shownAny_ = true;
        got = true;
      }
    }
    if (got) wake_.notify_all();
    return got;
  }

  int TakeAudio(int16_t* out, int maxFrames) override {
    size_t n = 0;
    {
      std::lock_guard lock(mutex_);
      lastAudioTake_ = std::chrono::steady_clock::now();
      n = std::min(audio_.size() / 2, static_cast<size_t>(std::max(0, maxFrames)));
      if (n > 0) {
        std::copy_n(audio_.begin(), n * 2, out);
        audio_.erase(audio_.begin(), audio_.begin() + static_cast<std::ptrdiff_t>(n * 2));
      }
    }
    if (n > 0) wake_.notify_all();
    return static_cast<int>(n);
  }

  bool finished() override {
    std::lock_guard lock(mutex_);
    return ended_ && !loop_ && frames_.empty();
  }

 private:
  static int Interrupt(void* self) { return static_cast<FfmpegVideoDecoder*>(self)->stop_.load() ? 1 : 0; }

  void FailWith(std::string why) {
    {
      std::lock_guard lock(mutex_);
      error_ = std::move(why);
    }
    status_ = Status::Failed;
  }

  void Run() {
    std::string why;
    if (!OpenFile(why)) {
      FailWith(why);
      return;
    }
    DecodeLoop();
  }

  // Everything up to the first decoded frame; false with the reason.
  bool OpenFile(std::string& why) {
    if (!LoadFfmpeg(why)) return false;
    std::error_code ec;
    const std::filesystem::path p(path_);
    if (!std::filesystem::is_regular_file(p, ec)) {
      why = "not a file on disk: " + path_;
      return false;
    }
    const auto bytes = std::filesystem::file_size(p, ec);
    if (ec || static_cast<int64_t>(bytes) > limits_.maxFileBytes) {
      why = "the file is larger than " + std::to_string(limits_.maxFileBytes) + " bytes";
      return false;
    }

    format_ = Ff().avformat_alloc_context();
    if (!format_) {
      why = "out of memory";
      return false;
    }
    format_->interrupt_callback = {&FfmpegVideoDecoder::Interrupt, this};
    AVDictionary* opts = nullptr;
    // The demuxer may open nothing but this file: no other protocol, no
    // container that names further files or addresses.
    Ff().av_dict_set(&opts, "protocol_whitelist", "file", 0);
    Ff().av_dict_set(&opts, "format_whitelist", std::string(kVideoContainers).c_str(), 0);
    Ff().av_dict_set(&opts, "codec_whitelist", kDecoders, 0);
    // "file:" keeps a name with a colon in it from being read as a protocol.
    const std::string address = "file:" + path_;
    int rc = Ff().avformat_open_input(&format_, address.c_str(), nullptr, &opts);
    Ff().av_dict_free(&opts);
    if (rc < 0) {
      format_ = nullptr;  // freed by avformat_open_input
      why = "not a playable video (" + AvError(rc) + ")";
      return false;
    }
    if (!format_->iformat || !Listed(kVideoContainers, format_->iformat->name)) {
      why = std::string("the container '") + (format_->iformat ? format_->iformat->name : "?") + "' is not played";
      return false;
    }
    // Sizes from the header are checked before any decoder runs.
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
      const AVCodecParameters* par = format_->streams[i]->codecpar;
      if (par->codec_type == AVMEDIA_TYPE_VIDEO && (par->width != 0 || par->height != 0) &&
          !WithinLimits(par->width, par->height, limits_)) {
        why = "frames of " + std::to_string(par->width) + "x" + std::to_string(par->height) + " are over the limit";
        return false;
      }
    }
    format_->max_analyze_duration = AV_TIME_BASE;  // one second of the file
    std::vector<AVDictionary*> probe(format_->nb_streams, nullptr);
    const std::string maxPixels = std::to_string(limits_.maxPixels);
    for (auto& d : probe) Ff().av_dict_set(&d, "max_pixels", maxPixels.c_str(), 0);
    rc = Ff().avformat_find_stream_info(format_, probe.empty() ? nullptr : probe.data());
    for (auto& d : probe) Ff().av_dict_free(&d);
    if (rc < 0) {
      why = "the file cannot be read (" + AvError(rc) + ")";
      return false;
    }

    videoIndex_ = Ff().av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex_ < 0) {
      why = "the file has no video";
      return false;
    }
    AVStream* vs = format_->streams[videoIndex_];
    const char* vname = Ff().avcodec_get_name(vs->codecpar->codec_id);
    if (!Listed(kVideoCodecs, vname)) {
      why = std::string("the video codec '") + vname + "' is not played";
      return false;
    }
    if (!WithinLimits(vs->codecpar->width, vs->codecpar->height, limits_)) {
      why = "frames of " + std::to_string(vs->codecpar->width) + "x" + std::to_string(vs->codecpar->height) +
            " are over the limit";
      return false;
    }
    video_ = OpenCodec(vs, why);
    if (!video_) return false;

    int audioTracks = 0;
    for (unsigned i = 0; i < format_->nb_streams; ++i)
      audioTracks += format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO ? 1 : 0;
    // The first audio stream is track 0; a sound that cannot be played
    // leaves the video silent rather than unplayable.
    if (audioRate_ > 0 && audioTracks > 0) {
      for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
          audioIndex_ = static_cast<int>(i);
          break;
        }
      AVStream* as = format_->streams[audioIndex_];
      std::string audioWhy;
      if (Listed(kVideoAudioCodecs, Ff().avcodec_get_name(as->codecpar->codec_id))) audio_ctx_ = OpenCodec(as, audioWhy);
      if (audio_ctx_ && !OpenResampler()) Ff().avcodec_free_context(&audio_ctx_);
      if (!audio_ctx_) audioIndex_ = -1;
    }

    packet_ = Ff().av_packet_alloc();
    decoded_ = Ff().av_frame_alloc();
    if (!packet_ || !decoded_) {
      why = "out of memory";
      return false;
    }
    startTime_ = vs->start_time != AV_NOPTS_VALUE ? static_cast<double>(vs->start_time) * av_q2d(vs->time_base) : 0.0;
    VideoInfo info;
    info.width = vs->codecpar->width;
    info.height = vs->codecpar->height;
    if (format_->duration > 0) info.length = static_cast<double>(format_->duration) / AV_TIME_BASE;
    else if (vs->duration > 0) info.length = static_cast<double>(vs->duration) * av_q2d(vs->time_base);
    const AVRational fr = Ff().av_guess_frame_rate(format_, vs, nullptr);
    info.frameRate = fr.num > 0 && fr.den > 0 ? av_q2d(fr) : 0.0;
    frameStep_ = info.frameRate > 0.0 ? 1.0 / info.frameRate : 0.04;
    info.audioTracks = audioTracks;
    {
      std::lock_guard lock(mutex_);
      info_ = info;
    }
    return true;
  }

  AVCodecContext* OpenCodec(AVStream* stream, std::string& why) {
    const AVCodec* codec = Ff().avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
      why = std::string("no decoder for '") + Ff().avcodec_get_name(stream->codecpar->codec_id) + "'";
      return nullptr;
    }
    AVCodecContext* ctx = Ff().avcodec_alloc_context3(codec);
    if (!ctx || Ff().avcodec_parameters_to_context(ctx, stream->codecpar) < 0) {
      Ff().avcodec_free_context(&ctx);
      why = "out of memory";
      return nullptr;
    }
    ctx->max_pixels = limits_.maxPixels;  // the decoder refuses larger frames before allocating them
    ctx->thread_count = 2;
    ctx->pkt_timebase = stream->time_base;
    AVDictionary* opts = nullptr;
    Ff().av_dict_set(&opts, "codec_whitelist", kDecoders, 0);
    const int rc = Ff().avcodec_open2(ctx, codec, &opts);
    Ff().av_dict_free(&opts);
    if (rc < 0) {
      Ff().avcodec_free_context(&ctx);
      why = "the decoder cannot open (" + AvError(rc) + ")";
      return nullptr;
    }
    return ctx;
  }

  bool OpenResampler() {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout in{};
    if (audio_ctx_->ch_layout.nb_channels > 0 && audio_ctx_->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
      Ff().av_channel_layout_copy(&in, &audio_ctx_->ch_layout);
    else
      Ff().av_channel_layout_default(&in, std::max(1, audio_ctx_->ch_layout.nb_channels));
    const int rc = Ff().swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_S16, audioRate_, &in,
                                       audio_ctx_->sample_fmt, audio_ctx_->sample_rate, 0, nullptr);
    Ff().av_channel_layout_uninit(&in);
    if (rc < 0 || !resampler_ || Ff().swr_init(resampler_) < 0) {
      Ff().swr_free(&resampler_);
      return false;
    }
    return true;
  }

  void Free() {
    if (!Libraries().loaded) return;  // nothing was made without them
    Ff().sws_freeContext(scaler_);
    scaler_ = nullptr;
    Ff().swr_free(&resampler_);
    Ff().av_frame_free(&decoded_);
    Ff().av_packet_free(&packet_);
    Ff().avcodec_free_context(&video_);
    Ff().avcodec_free_context(&audio_ctx_);
    if (format_) Ff().avformat_close_input(&format_);
  }

  // Waits until a frame may be queued; false once stopping.
  bool WaitForRoom() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stop_ || frames_.size() < kFramesAhead; });
    return !stop_;
  }

  void DecodeLoop() {
    bool readyToldOnce = false;
    while (!stop_) {
      if (!WaitForRoom()) return;
      const int rc = passComplete_ ? AVERROR_EOF : Ff().av_read_frame(format_, packet_);
      if (rc == AVERROR_EOF || (rc < 0 && format_->pb && Ff().avio_feof(format_->pb))) {
        Drain(video_);
        if (audio_ctx_) Drain(audio_ctx_);
        if (failed_) return;
        // A pass without a picture (a file cut short under a looping
        // player, say) would only wrap again at once, for ever.
        if (passFrames_ == 0) {
          FailWith(readyToldOnce ? "the file holds no picture any more" : "the file holds no picture");
          return;
        }
        if (firstPassEnd_ < 0) firstPassEnd_ = passEnd_ > 0 ? passEnd_ : INT64_MAX;
        if (!AtEnd()) return;
        continue;
      }
      // A later pass of a Matroska file ends with the packet that ended the
      // first one: whatever follows it (junk up to the end of the file,
      // which the demuxer would scan again) is read once per file.
      if (packet_->pos >= 0 && Listed("matroska,webm", format_->iformat->name)) {
        const int64_t end = packet_->pos + packet_->size;
        if (firstPassEnd_ < 0) passEnd_ = std::max(passEnd_, end);
        else if (end >= firstPassEnd_) passComplete_ = true;
      }
      if (rc < 0) {
        FailWith("the file cannot be read (" + AvError(rc) + ")");
        return;
      }
      if (packet_->stream_index == videoIndex_) {
        if (Ff().avcodec_send_packet(video_, packet_) >= 0) ReceiveVideo();
      } else if (packet_->stream_index == audioIndex_ && audio_ctx_) {
        if (Ff().avcodec_send_packet(audio_ctx_, packet_) >= 0) ReceiveAudio();
      }
      Ff().av_packet_unref(packet_);
      if (failed_) return;
      if (!readyToldOnce && framesMade_ > 0) {
        readyToldOnce = true;
        status_ = Status::Ready;
      }
    }
  }

  // The file ran out: wrap to the start when looping, otherwise wait for
  // looping to be switched on or for the end. False once stopping.
  bool AtEnd() {
    if (status_ != Status::Failed) status_ = Status::Ready;
    std::unique_lock lock(mutex_);
    ended_ = true;
    wake_.wait(lock, [this] { return stop_ || loop_; });
    if (stop_) return false;
    ended_ = false;
    // The next pass starts where this pass's pictures really ended (a
    // header may claim any length), and its sound starts with its
    // pictures: sound of this pass that outlasts them is dropped.
    const double picturesEnd = lastPts_ + frameStep_ - loopOffset_;
    if (audioRate_ > 0 && bufferedAudioEnd_ > picturesEnd) {
      const auto extra = static_cast<size_t>((bufferedAudioEnd_ - picturesEnd) * audioRate_);
      audio_.resize(audio_.size() - std::min(extra, audio_.size() / 2) * 2);
    }
    bufferedAudioEnd_ = 0.0;
    lock.unlock();
    loopOffset_ = lastPts_ + frameStep_;
    passFrames_ = 0;
    passComplete_ = false;
    const int rc = Ff().av_seek_frame(format_, -1, format_->start_time != AV_NOPTS_VALUE ? format_->start_time : 0,
                                 AVSEEK_FLAG_BACKWARD);
    if (rc < 0) {
      FailWith("the video cannot wrap to its start (" + AvError(rc) + ")");
      return false;
    }
    Ff().avcodec_flush_buffers(video_);
    if (audio_ctx_) Ff().avcodec_flush_buffers(audio_ctx_);
    return true;
  }

  void Drain(AVCodecContext* ctx) {
    Ff().avcodec_send_packet(ctx, nullptr);
    if (ctx == video_) ReceiveVideo();
    else ReceiveAudio();
    Ff().avcodec_flush_buffers(ctx);
  }

  void ReceiveVideo() {
    while (!stop_ && Ff().avcodec_receive_frame(video_, decoded_) >= 0) {
      MakeFrame();
      Ff().av_frame_unref(decoded_);
      if (failed_) return;
    }
  }

  void ReceiveAudio() {
    while (!stop_ && Ff().avcodec_receive_frame(audio_ctx_, decoded_) >= 0) {
      ResampleAudio();
      Ff().av_frame_unref(decoded_);
    }
  }

  void MakeFrame() {
    const int w = decoded_->width, h = decoded_->height;
    if (!WithinLimits(w, h, limits_)) {
      failed_ = true;
      FailWith("frames of " + std::to_string(w) + "x" + std::to_string(h) + " are over the limit");
      return;
    }
    VideoOutput out;
    {
      std::lock_guard lock(mutex_);
      out = output_;
    }
    const int dw = out.width > 0 && out.height > 0 ? out.width : w;
    const int dh = out.width > 0 && out.height > 0 ? out.height : h;
    IntRect place = out.width > 0 && out.height > 0 ? VideoFitRect(w, h, dw, dh, out.aspectRatio) : IntRect{0, 0, w, h};
    // A scaled picture over the limits (a tiny target in NoScaling, a huge
    // one in FitOutside) is fitted inside instead.
    if (!WithinLimits(place.w, place.h, limits_)) {
      place = VideoFitRect(w, h, dw, dh, VideoAspectRatio::FitInside);
    }
    scaler_ = Ff().sws_getCachedContext(scaler_, w, h, static_cast<AVPixelFormat>(decoded_->format), place.w, place.h,
                                   AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler_) {
      failed_ = true;
      FailWith("the picture format cannot be converted");
      return;
    }
    scaled_.Resize(place.w, place.h);
    uint8_t* dst[4] = {scaled_.rgba.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {place.w * 4, 0, 0, 0};
    Ff().sws_scale(scaler_, decoded_->data, decoded_->linesize, 0, h, dst, dstStride);

    Frame f;
    f.pixels.Resize(dw, dh);
    for (size_t i = 3; i < f.pixels.rgba.size(); i += 4) f.pixels.rgba[i] = 255;  // black bars
    const int x0 = std::max(0, place.x), x1 = std::min(dw, place.x + place.w);
    const int y0 = std::max(0, place.y), y1 = std::min(dh, place.y + place.h);
    if (x1 > x0)
      for (int y = y0; y < y1; ++y)
        std::memcpy(f.pixels.At(x0, y), scaled_.At(x0 - place.x, y - place.y), static_cast<size_t>(x1 - x0) * 4);

    const AVRational tb = format_->streams[videoIndex_]->time_base;
    const int64_t ts = decoded_->best_effort_timestamp;
    double pts = ts != AV_NOPTS_VALUE ? static_cast<double>(ts) * av_q2d(tb) - startTime_ : lastPts_ + frameStep_;
    pts += loopOffset_;
    if (framesMade_ > 0 && pts < lastPts_) pts = lastPts_;  // time stamps never run backwards
    lastPts_ = pts;
    f.pts = pts;
    ++framesMade_;
    ++passFrames_;
    {
      std::lock_guard lock(mutex_);
      frames_.push_back(std::move(f));
    }
  }

  void ResampleAudio() {
    if (!resampler_) return;
    const int outMax = Ff().swr_get_out_samples(resampler_, decoded_->nb_samples);
    if (outMax <= 0) return;
    pcm_.resize(static_cast<size_t>(outMax) * 2);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(pcm_.data())};
    const int n = Ff().swr_convert(resampler_, out, outMax, const_cast<const uint8_t**>(decoded_->extended_data),
                              decoded_->nb_samples);
    if (n <= 0) return;
    // Where this sound ends, in seconds of the pass.
    const int64_t ts = decoded_->best_effort_timestamp;
    const double from = ts != AV_NOPTS_VALUE
                            ? static_cast<double>(ts) * av_q2d(format_->streams[audioIndex_]->time_base) - startTime_
                            : bufferedAudioEnd_;
    const double end = from + static_cast<double>(n) / audioRate_;
    std::unique_lock lock(mutex_);
    const size_t cap = static_cast<size_t>(kAudioBufferSeconds * audioRate_) * 2;
    const size_t add = static_cast<size_t>(n) * 2;
    while (add <= cap && audio_.size() + add > cap) {
      // A file played once waits for the player to take its sound, so that
      // sound outlasting the pictures is heard whole. A looping one drops
      // it (the next pass's sound starts with its pictures), and so does a
      // player that takes no sound.
      if (stop_ || loop_ || std::chrono::steady_clock::now() - lastAudioTake_ > kAudioIdle) return;
      wake_.wait_for(lock, std::chrono::milliseconds(20));
    }
    if (audio_.size() + add > cap) return;
    audio_.insert(audio_.end(), pcm_.begin(), pcm_.begin() + static_cast<std::ptrdiff_t>(add));
    bufferedAudioEnd_ = end;
  }

  // Set before the thread starts.
  std::string path_;
  VideoLimits limits_;
  int audioRate_ = 0;

  // Shared with the player, under mutex_.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> stop_{false};
  std::atomic<Status> status_{Status::Opening};
  std::string error_;
  VideoInfo info_;
  VideoOutput output_;
  bool loop_ = false;
  bool ended_ = false;
  bool shownAny_ = false;
  std::deque<Frame> frames_;
  std::deque<int16_t> audio_;
  double bufferedAudioEnd_ = 0.0;  // seconds of the pass where the last sound in audio_ ends
  std::chrono::steady_clock::time_point lastAudioTake_{};

  // The decoding thread's own.
  std::thread thread_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ctx_ = nullptr;
  SwsContext* scaler_ = nullptr;
  SwrContext* resampler_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* decoded_ = nullptr;
  int videoIndex_ = -1;
  int audioIndex_ = -1;
  double startTime_ = 0.0;
  double frameStep_ = 0.04;
  double lastPts_ = 0.0;
  double loopOffset_ = 0.0;
  int64_t framesMade_ = 0;
  int64_t passFrames_ = 0;         // pictures made in this pass
  int64_t passEnd_ = 0;            // where the furthest packet of the first pass ends in the file
  int64_t firstPassEnd_ = -1;      // that end, once the first pass is over
  bool passComplete_ = false;      // this pass has read up to it
  bool failed_ = false;
  PixelBuffer scaled_;
  std::vector<int16_t> pcm_;
};

}  // namespace

std::unique_ptr<VideoDecoder> CreateFfmpegVideoDecoder() {
  return std::make_unique<FfmpegVideoDecoder>();
}

void InstallFfmpegVideoBackend() { VideoBackend::Install([] { return CreateFfmpegVideoDecoder(); }); }

}  // namespace engine
