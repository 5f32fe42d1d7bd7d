/*
 * Tests which addresses Browser::OpenUrl accepts and how it starts the system's opener. The first
 * test replaces the opener with a recorder, while the other two run the real path and control what
 * it finds by changing PATH. Those two put PATH back before their first assertion, because the
 * variable is shared by the whole process.
 */
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/platform/Browser.h"
#include "tests/support/EngineTest.h"

namespace {

using engine::Browser;
namespace fs = std::filesystem;

// The opener is static, so TearDown restores the default; otherwise the recorder would outlive the
// local vector it writes to.
class BrowserTest : public ::testing::Test {
 protected:
  void TearDown() override { Browser::SetOpener(nullptr); }
  testing_support::LogCapture logs;
};

TEST_F(BrowserTest, OnlyHttpAndHttpsAddressesReachTheOpener) {
  std::vector<std::string> opened;
  Browser::SetOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  struct Case { const char* url; bool opens; };
  // The scheme matches in any letter case, a host must follow it, and spaces or line breaks refuse
  // the whole address.
  const Case cases[] = {
      {"https://store.example.net/app?id=1&ref=promo#top", true},
      {"HTTP://example.net", true},
      {"http://example.net:8080/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"market://details?id=x", false},
      {"--help", false},
      {"https://", false},
      {"https:///path", false},
      {"https://example.net/a b", false},
      {"https://example.net/\nline", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    opened.clear();
    // The capture keeps growing over the loop, so each case compares with the count before it.
    const size_t before = logs.Count("OpenUrl refused");
    EXPECT_EQ(Browser::OpenUrl(c.url), c.opens);
    EXPECT_EQ(opened, c.opens ? std::vector<std::string>{c.url} : std::vector<std::string>{});
    EXPECT_EQ(logs.Count("OpenUrl refused"), before + (c.opens ? 0 : 1));
  }
}

TEST_F(BrowserTest, XdgOpenGetsTheAddressAsOneArgumentWithoutAShell) {
  testing_support::TempDir dir;
  const fs::path out = dir.path() / "args.txt";
  const fs::path script = dir.path() / "xdg-open";
  {
    // The script writes the argument count and the first argument to a temporary name and then
    // renames it, so the polling below never reads a half-written file.
    std::ofstream s(script);
    s << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << out.string() << ".tmp'\nmv '" << out.string() << ".tmp' '"
      << out.string() << "'\n";
  }
  fs::permissions(script, fs::perms::owner_all);
  const char* oldPath = std::getenv("PATH");
  // Copied into a string because setenv may invalidate the pointer from getenv.
  const std::string saved = oldPath ? oldPath : "";
  // The temporary folder comes first, so this script is found before an installed xdg-open.
  setenv("PATH", (dir.path().string() + ":" + saved).c_str(), 1);

  // Everything a shell would act on stays literal.
  const std::string url = "https://example.net/?a=1&b=$(touch${IFS}pwned);`id`|x>y'\"";
  const bool ok = Browser::OpenUrl(url);
  setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(ok);

  // The script runs in its own time, so wait up to 500 * 10 ms = 5 s for its output.
  for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(out);
  std::string count, arg;
  std::getline(in, count);
  std::getline(in, arg);
  EXPECT_EQ(count, "1");
  EXPECT_EQ(arg, url);
  // A shell would have run the touch in the working directory, so both that and the script's
  // folder are checked.
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
}

TEST_F(BrowserTest, AMissingXdgOpenIsALoggedFailure) {
  const char* oldPath = std::getenv("PATH");
  const std::string saved = oldPath ? oldPath : "";
  testing_support::TempDir empty;
  // PATH holds nothing but an empty folder, so no opener can be found.
  setenv("PATH", empty.path().c_str(), 1);
  const bool ok = Browser::OpenUrl("https://example.net/");
  setenv("PATH", saved.c_str(), 1);
  EXPECT_FALSE(ok);
  EXPECT_EQ(logs.Count("browser cannot be started"), 1u);
}

}  // namespace
