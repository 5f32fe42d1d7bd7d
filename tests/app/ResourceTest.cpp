// Every resource the game names ships and loads: paths written in the code,
// paths and sprite names in the data tables, and what the templates name
// (sprites, controllers, templates, effects). A path the code builds from a
// prefix is checked for every value it is built from.
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/ConfigManager.h"
#include "data/Tables.h"
#include "engine/core/Json.h"
#include "engine/res/Resources.h"
#include "frame/UGUIAtlas.h"
#include "home/HomeScenePage.h"
#include "tests/support/EngineTest.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

// Path or sprite name, and the first place that names it.
using Named = std::map<std::string, std::string>;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path SourceDir() { return testing_support::AssetsDir().parent_path(); }

// The source without its line comments, which may show made-up paths.
std::string CodeOf(const fs::path& file) {
  std::string out, line;
  std::istringstream in(ReadAll(file));
  while (std::getline(in, line)) {
    const size_t c = line.find("//");
    out += (c == std::string::npos ? line : line.substr(0, c)) + "\n";
  }
  return out;
}

// Every path-like text in a template, with the field it sits in.
void WalkTemplate(const Json& j, const std::string& where, Named& templates, Named& sprites) {
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      const Json& v = it.value();
      if (v.is_string()) {
        const std::string s = v.get<std::string>();
        if (s.empty()) continue;
        if (key == "sprite") sprites.emplace(s, where);
        else if (key == "template" || key == "controller") templates.emplace(s, where);
        else if (key.size() > 6 && key.ends_with("Effect")) templates.emplace("Effect/" + s, where);
      } else if (key == "sprite" && v.is_object() && v.contains("name") && v["name"].is_string()) {
        sprites.emplace(v["name"].get<std::string>(), where);
      } else {
        WalkTemplate(v, where, templates, sprites);
      }
    }
  } else if (j.is_array()) {
    for (const Json& e : j) WalkTemplate(e, where, templates, sprites);
  }
}

bool Loads(const std::string& path) {
  if (Resources::Exists(path, {".prefab.json"})) return Resources::LoadTemplate(path) != nullptr;
  if (Resources::Exists(path, {".scene.json", ".controller.json", ".material.json", ".json"}))
    return Resources::LoadBytes(path, {".scene.json", ".controller.json", ".material.json", ".json"}).has_value();
  return Resources::LoadBytes(path, {".wav", ".ogg", ".png", ".txt"}).has_value();
}

// Names that look like paths but are none: preload groups (the desktop loads
// on demand, so its preloading fetches nothing) and the built-in shader.
const std::set<std::string> kNotResources = {"Effect/flash", "Effect/gold", "Entities/Character/PlayerPreview",
                                             "UI/Default"};

class ResourceTest : public testing_support::EngineTest {};

TEST_F(ResourceTest, EveryResourceNamedInCodeTablesAndTemplatesLoads) {
  Named paths, sprites;
  // The code: whole paths in string literals, effects by name, scenes by name.
  const std::regex literal(R"re("((?:UI|Effect|Entities|Prefabs|Scenes|Sounds|Settings|Iap)/[A-Za-z0-9_./-]*[A-Za-z0-9_])"\s*([+]?))re");
  const std::regex effect(R"re(GameManager(?:Texts)?::PlayEffect(?:Loop)?\(\s*"([^"]+)")re");
  const std::regex effectConstant(R"re(\bk\w*Effect\s*=\s*"([^"]+)")re");
  const std::regex scene(R"re("([A-Z][A-Za-z]*Scene)")re");
  for (const char* dir : {"engine", "base", "data", "promotion", "frame", "dialogs", "battle_ui", "battle", "home", "app"}) {
    for (const auto& e : fs::recursive_directory_iterator(SourceDir() / dir)) {
      const auto ext = e.path().extension();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      const std::string code = CodeOf(e.path());
      const std::string where = e.path().lexically_relative(SourceDir()).string();
      for (std::sregex_iterator m(code.begin(), code.end(), literal), end; m != end; ++m)
        if ((*m)[2].length() == 0) paths.emplace((*m)[1].str(), where);  // a prefix of a built path is not one
      for (const std::regex* r : {&effect, &effectConstant})
        for (std::sregex_iterator m(code.begin(), code.end(), *r), end; m != end; ++m)
          paths.emplace("Effect/" + (*m)[1].str(), where);
      for (std::sregex_iterator m(code.begin(), code.end(), scene), end; m != end; ++m)
        paths.emplace("Scenes/" + (*m)[1].str(), where);
    }
  }
  // Home pages are built as "UI/Prefabs/" + their class name.
  for (const auto& [capacity, className] : HomeScenePage::sPageClassNames)
    paths.emplace("UI/Prefabs/" + className, "home page");

  // The tables: every cell (or list item) that is a path, and the sprite names.
  const std::regex tablePath(R"re(^(?:UI|Effect|Entities|Sounds)/[A-Za-z0-9_./-]+$)re");
  for (const auto& e : fs::directory_iterator(testing_support::AssetsDir() / "Tables")) {
    const std::string text = ReadAll(e.path());
    const std::string where = "Tables/" + e.path().filename().string();
    std::string cell;
    for (size_t i = 0; i <= text.size(); ++i) {
      const bool sep = i == text.size() || text[i] == '%' || text[i] == ',' || text[i] == '\n' || text[i] == '^' ||
                       text[i] == '-';
      if (!sep) {
        cell += text[i];
        continue;
      }
      if (std::regex_match(cell, tablePath)) paths.emplace(cell, where);
      cell.clear();
    }
  }
  auto sprite = [&](const std::string& name, const std::string& where) {
    if (!name.empty()) sprites.emplace(name, where);
  };
  for (auto* r : HomeCapacityTemplate::Dic()) sprite(r->icon, "HomeCapacityTemplate " + r->key);
  for (auto* r : PlayerTemplate::Dic()) sprite(r->icon, "PlayerTemplate " + r->key);
  for (auto* r : PlayerCardTemplate::Dic()) sprite(r->Icon, "PlayerCardTemplate " + r->key);
  for (auto* r : CardTemplate::Dic()) {
    sprite(r->Icon, "CardTemplate " + r->key);
    sprite(r->backgroundIcon, "CardTemplate " + r->key);
    sprite(r->frameIcon, "CardTemplate " + r->key);
  }
  for (auto* r : LevelTemplate::Dic()) sprite(r->icon, "LevelTemplate " + r->key);
  for (auto* r : LevelChestRewardsTemplate::Dic()) sprite(r->rewardsIcon, "LevelChestRewardsTemplate " + r->key);
  for (auto* r : TalentFieldTemplate::Dic()) sprite(r->Icon, "TalentFieldTemplate " + r->key);

  // The templates, and what the templates they name name in turn.
  for (const auto& e : fs::recursive_directory_iterator(testing_support::AssetsDir())) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || !name.ends_with(".prefab.json")) continue;
    const std::string where = e.path().lexically_relative(testing_support::AssetsDir()).string();
    WalkTemplate(Json::parse(ReadAll(e.path())), where, paths, sprites);
  }

  EXPECT_GT(paths.size(), 80u);
  EXPECT_GT(sprites.size(), 100u);
  for (const auto& [path, where] : paths) {
    if (!kNotResources.count(path)) { EXPECT_TRUE(Loads(path)) << "'" << path << "' named in " << where; }
  }
  for (const auto& [name, where] : sprites)
    EXPECT_NE(UGUIAtlas::GetSprite(name), nullptr) << "sprite '" << name << "' named in " << where;
}

}  // namespace
