/*
 * Turns the argument list into one Options value or a single reason for refusing it. ParseOptions
 * walks the list once from left to right, takes a flag's value from the next element and stops at
 * the first error; ParseFingerStep reads the text of a --finger. Nothing here prints or exits: the
 * caller shows the error with HelpText and picks the exit status. A repeated flag keeps its last
 * value, except --finger, which adds a step each time.
 */
#include "app/Options.h"

#include <charconv>
#include <cstdlib>

namespace app {

std::string HelpText() {
  return "usage: skarnoth [options]\n"
         "  --headless          run without a window, sound or input\n"
         "  --frames N          stop after N frames (headless default: until the game quits)\n"
         "  --dt S              seconds per frame of a headless run (default 0.016667)\n"
         "  --data-dir DIR      folder for stored settings and downloads\n"
         "                      (default: $SKARNOTH_DATA_DIR, else $XDG_DATA_HOME/skarnoth)\n"
         "  --assets DIR        resources root (default: the game's assets folder)\n"
         "  --screenshot PATH   write the last frame as a PNG (headless: drawn offscreen)\n"
         "  --finger F:A:X,Y    at frame F the finger does A (down, move, up or tap) at\n"
         "                      pixel X,Y from the top-left corner; may be repeated\n"
         "  --help              show this text\n";
}

// For 200:tap:360,1100 the separators are found at 3, 7 and 11, which gives frame 200, a tap, x
// 360 and y 1100.
std::optional<FingerStep> ParseFingerStep(const std::string& text) {
  const size_t c1 = text.find(':');
  const size_t c2 = c1 == std::string::npos ? c1 : text.find(':', c1 + 1);
  const size_t comma = c2 == std::string::npos ? c2 : text.find(',', c2 + 1);
  // A failed search is passed on as npos, so this one test covers all three separators.
  if (comma == std::string::npos) return std::nullopt;
  FingerStep step;
  auto r = std::from_chars(text.data(), text.data() + c1, step.frame);
  // from_chars stops at the first character that does not fit, so the pointer must have reached
  // the colon; otherwise 12x would pass as 12.
  if (r.ec != std::errc() || r.ptr != text.data() + c1 || step.frame < 0) return std::nullopt;
  const std::string kind = text.substr(c1 + 1, c2 - c1 - 1);
  if (kind == "down") step.kind = FingerStep::Kind::down;
  else if (kind == "move") step.kind = FingerStep::Kind::move;
  else if (kind == "up") step.kind = FingerStep::Kind::up;
  else if (kind == "tap") step.kind = FingerStep::Kind::tap;
  else return std::nullopt;
  auto number = [](const std::string& s, float& out) {
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    // The range test is negated so that NaN, which strtod accepts and which fails both
    // comparisons, is refused too.
    if (s.empty() || end != s.c_str() + s.size() || !(d >= 0.0 && d <= 100000.0)) return false;
    out = static_cast<float>(d);
    return true;
  };
  if (!number(text.substr(c2 + 1, comma - c2 - 1), step.x) || !number(text.substr(comma + 1), step.y))
    return std::nullopt;
  return step;
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error) {
  Options o;
  // Moves the loop index onto the value, so the loop does not read it again as a flag. The value
  // is not inspected: --data-dir --headless names a folder.
  auto need = [&](size_t& i, const std::string& flag) -> const std::string* {
    if (i + 1 >= args.size()) {
      if (error) *error = flag + " needs a value";
      return nullptr;
    }
    return &args[++i];
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--frames") {
      const std::string* v = need(i, a);
      if (!v) return std::nullopt;
      int n = 0;
      auto r = std::from_chars(v->data(), v->data() + v->size(), n);
      if (r.ec != std::errc() || r.ptr != v->data() + v->size() || n < 0) {
        if (error) *error = "--frames needs a whole number of 0 or more";
        return std::nullopt;
      }
      o.frames = n;
    } else if (a == "--dt") {
      const std::string* v = need(i, a);
      if (!v) return std::nullopt;
      char* end = nullptr;
      double d = std::strtod(v->c_str(), &end);
      // Empty text leaves end at the start, where it also points at the terminator, so it needs
      // its own test.
      if (end == v->c_str() || *end != '\0' || !(d > 0.0 && d <= 1.0)) {
        if (error) *error = "--dt needs seconds between 0 and 1";
        return std::nullopt;
      }
      o.dt = static_cast<float>(d);
    } else if (a == "--data-dir") {
      const std::string* v = need(i, a);
      if (!v) return std::nullopt;
      o.dataDir = *v;
    } else if (a == "--assets") {
      const std::string* v = need(i, a);
      if (!v) return std::nullopt;
      o.assetsDir = *v;
    } else if (a == "--screenshot") {
      const std::string* v = need(i, a);
      if (!v) return std::nullopt;
      o.screenshot = *v;
    } else if (a == "--finger") {
      const std::string* v = need(i, a);
      if (!v) return std::nullopt;
      auto step = ParseFingerStep(*v);
      if (!step) {
        if (error) *error = "--finger needs FRAME:down|move|up|tap:X,Y, for example 200:tap:360,1100";
        return std::nullopt;
      }
      o.finger.push_back(*step);
    } else {
      if (error) *error = "unknown option '" + a + "'";
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace app
