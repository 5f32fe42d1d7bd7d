#pragma once
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Info, Warning, Error };

// Plain log lines. A sink can be installed (tests count lines with it); the
// default writes to stderr.
class Log {
 public:
  using Sink = std::function<void(LogLevel, const std::string&)>;

  template <class... A> static void Info(const A&... a) { Write(LogLevel::Info, Join(a...)); }
  template <class... A> static void Warning(const A&... a) { Write(LogLevel::Warning, Join(a...)); }
  template <class... A> static void Error(const A&... a) { Write(LogLevel::Error, Join(a...)); }

  static void Write(LogLevel level, const std::string& line);
  // Installs a sink and returns the previous one.
  static Sink SetSink(Sink sink);
  static void SetQuiet(bool quiet);

  template <class... A> static std::string Join(const A&... a) {
    std::ostringstream s;
    (s << ... << a);
    return s.str();
  }
};

}  // namespace engine
