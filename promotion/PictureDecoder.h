#pragma once
// Cached pictures read and decoded off the frame: one worker thread of the
// engine context takes one file at a time, in the order asked; the result is
// handed back on the main thread, in the frame's Update phase, where a
// refused file is removed (FileRes::Settle) and the caller gets the pixels.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/backend/Backend.h"

class PictureDecoder {
 public:
  using Done = std::function<void(std::optional<engine::PixelBuffer>)>;
  // What the caller keeps while it waits. Dropping it cancels the request:
  // `done` is never called, and a file not yet read is not read.
  class Request;

  // Queues the file at `path`; `done` runs on the main thread with its
  // pixels (nothing when it cannot be shown). Null without an engine.
  static std::shared_ptr<Request> Load(const std::string& path, Done done);
  // Requests asked and not yet handed back, in this engine context.
  static size_t pending();
};

class PictureDecoder::Request {
 public:
  explicit Request(Done d) : done(std::move(d)) {}
  Done done;
};
