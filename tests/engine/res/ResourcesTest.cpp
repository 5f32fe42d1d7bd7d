/*
 * Checks that text resources are found by a path under the root without its extension, and that a
 * path or link leading out of the root gives no value.
 */
#include <filesystem>
#include <fstream>

#include "engine/res/Resources.h"
#include "tests/support/EngineTest.h"

using engine::Resources;
namespace fs = std::filesystem;

TEST(ResourcesTest, PathsStayInsideTheRoot) {
  testing_support::TempDir dir;
  fs::create_directories(dir.path() / "root/Text");
  fs::create_directories(dir.path() / "outside");
  std::ofstream(dir.path() / "root/Text/ok.txt") << "ok";
  std::ofstream(dir.path() / "outside/secret.txt") << "secret";
  fs::create_symlink(dir.path() / "outside/secret.txt", dir.path() / "root/Text/link.txt");
  fs::create_symlink(dir.path() / "root/Text/ok.txt", dir.path() / "root/Text/inner.txt");
  Resources::SetRoot(dir.path() / "root");

  testing_support::LogCapture logs;
  EXPECT_EQ(Resources::LoadText("Text/ok").value_or(""), "ok");
  EXPECT_EQ(Resources::LoadText("Text/inner").value_or(""), "ok") << "a link inside the root is fine";
  // The backslash path is refused although Text/ok exists, and so is an empty path.
  const char* refused[] = {"../outside/secret", "Text/../../outside/secret", "/etc/passwd", "Text/link",
                           "Text\\ok", ""};
  for (const char* p : refused) EXPECT_FALSE(Resources::LoadText(p).has_value()) << p;
  // Drops whatever the refusals above logged, so the count below covers the missing file alone.
  logs.lines.clear();
  EXPECT_FALSE(Resources::LoadText("Text/missing").has_value());
  EXPECT_EQ(logs.Count(), 1u) << "a missing resource gives one log line";
}
