#pragma once
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "data/ConfigManager.h"
#include "data/Tables.h"
#include "engine/platform/Platform.h"
#include "engine/res/Resources.h"
#include "tests/support/EngineTest.h"

// Writes table texts into a fresh resources root and reloads every table from
// it. Tables not given are absent (their loads log and leave them empty).
class TableFixture : public testing_support::EngineTest {
 protected:
  void TearDown() override {
    ConfigManager::onLanguageConvert = nullptr;
    // Leave the shipped tables loaded for whatever runs next in this process.
    engine::Resources::SetRoot(testing_support::AssetsDir());
    engine::Platform::SetLanguageOverride("en");
    ConfigManager::Reset();
    EngineTest::TearDown();
  }

  void Load(const std::map<std::string, std::string>& texts, const std::string& language = "en") {
    root_ = std::make_unique<testing_support::TempDir>();
    std::filesystem::create_directories(root_->path() / "Tables");
    for (const auto& [name, text] : texts) {
      std::ofstream out(root_->path() / "Tables" / (name + ".txt"), std::ios::binary);
      out << text;
    }
    UseResourcesRoot(root_->path());
    engine::Platform::SetLanguageOverride(language);
    ConfigManager::Reset();
  }

  std::unique_ptr<testing_support::TempDir> root_;
};
