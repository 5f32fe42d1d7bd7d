// libFuzzer target for the engine's JSON parse and what is built from it:
// the text is parsed, copied and written out again, then used as an object
// template (built directly, and loaded by path) and as a scene.
#include "engine/core/Engine.h"
#include "engine/core/Json.h"
#include "engine/res/Template.h"
#include "engine/scene/SceneManager.h"
#include "fuzz/FuzzSupport.h"

namespace {
engine::Engine* gEngine = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::Setup("json");
  gEngine = new engine::Engine();
  engine::SceneManager::Install();
  fuzzing::WriteFile(fuzzing::Folder() / "assets/Scenes/Empty.scene.json", R"({"name": "empty"})");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzzing::Text(data, size);
  std::string error;
  auto parsed = engine::ParseJson(text, &error);
  if (!parsed) {
    if (error.empty()) fuzzing::Fail();  // a refusal always says why
    return 0;
  }
  if (engine::JsonNestingDepth(text) > engine::kMaxJsonDepth) fuzzing::Fail();
  const engine::Json copy = *parsed;
  const std::string written = copy.dump(-1, ' ', false, engine::Json::error_handler_t::replace);
  if (!engine::ParseJson(written)) fuzzing::Fail();  // what we write we can read back

  auto doc = std::make_shared<const engine::Json>(std::move(*parsed));
  engine::InstantiateNode(doc, *doc, nullptr, "fuzz");

  fuzzing::WriteFile(fuzzing::Folder() / "assets/UI/Prefabs/Fuzz.prefab.json", text);
  fuzzing::WriteFile(fuzzing::Folder() / "assets/Scenes/Fuzz.scene.json", text);
  engine::Resources::ClearCache();
  engine::Instantiate("UI/Prefabs/Fuzz");
  engine::SceneManager::LoadSceneNow("Fuzz");
  gEngine->Step(1.f / 60.f);
  engine::SceneManager::LoadSceneNow("Empty");  // everything made above goes
  gEngine->Step(1.f / 60.f);
  return 0;
}
