/*
 * Sends each line to the installed sink, or to stderr without one. Both settings are
 * function-local statics, so they are ready even for logging during static initialisation.
 */
#include "engine/core/Log.h"

#include <cstdio>

namespace engine {
namespace {
Log::Sink& CurrentSink() {
  static Log::Sink sink;
  return sink;
}
bool& Quiet() {
  static bool quiet = false;
  return quiet;
}
}  // namespace

void Log::Write(LogLevel level, const std::string& line) {
  if (auto& sink = CurrentSink()) {
    sink(level, line);
    return;
  }
  // Quiet drops only Info lines bound for stderr; a sink has already received its line above.
  if (Quiet() && level == LogLevel::Info) return;
  const char* tag = level == LogLevel::Info ? "info" : (level == LogLevel::Warning ? "warning" : "error");
  std::fprintf(stderr, "[%s] %s\n", tag, line.c_str());
}

Log::Sink Log::SetSink(Sink sink) {
  Sink old = std::move(CurrentSink());
  CurrentSink() = std::move(sink);
  return old;
}

void Log::SetQuiet(bool quiet) { Quiet() = quiet; }

}  // namespace engine
