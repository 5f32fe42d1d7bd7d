/*
 * Loads scenes by building each entry of a scene file's object list through InstantiateNode, and
 * tracks which scenes are loaded. LoadScene only queues a request; ProcessRequests, hooked to the
 * end of the frame by Install, hands it to DoLoad, while LoadSceneNow calls DoLoad directly.
 * Install must come first on an engine, since it resets the shared State and adds that hook.
 */
#include "engine/scene/SceneManager.h"

#include <algorithm>
#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/res/Resources.h"
#include "engine/res/Template.h"

namespace engine {
namespace {
struct Request {
  std::string name;
  LoadSceneMode mode;
};
struct State {
  std::vector<Scene> loaded;
  std::vector<Request> requests;
  // Starts at 1 because handle 0 stands for no scene.
  int nextHandle = 1;
  Engine* installedOn = nullptr;
};
State& S() {
  static State s;
  return s;
}

std::string ScenePath(std::string_view name) { return "Scenes/" + std::string(name); }

bool DoLoad(const std::string& name, LoadSceneMode mode) {
  auto t = Resources::LoadTemplate(ScenePath(name));
  // Checked before anything is destroyed, so a failed load leaves the current scenes in place.
  if (!t || !t->root || !t->root->is_object()) {
    Log::Error("scene '", name, "' cannot be loaded");
    return false;
  }
  State& s = S();
  Engine& e = Engine::Current();
  if (mode == LoadSceneMode::Single) {
    // A copy, because the list is cleared before sceneUnloaded is raised for its former entries.
    auto old = s.loaded;
    for (const Scene& sc : old) e.DestroySceneObjects(sc.handle);
    e.DestroySceneObjects(0);
    s.loaded.clear();
    for (const Scene& sc : old) SceneManager::sceneUnloaded().Raise(sc);
  }
  Scene scene{s.nextHandle++, name};
  s.loaded.push_back(scene);
  int previousActive = e.activeSceneHandle();
  // The new scene is active during the build, since InstantiateNode is given no scene. An additive
  // load then switches back: with scene 1 active, scene 2 is active only while its objects are
  // made.
  e.SetActiveSceneHandle(scene.handle);
  const Json& root = *t->root;
  if (auto it = root.find("objects"); it != root.end()) {
    if (!it->is_array()) {
      Log::Warning("scene '", name, "': 'objects' is not a list");
    } else {
      for (const Json& node : *it) InstantiateNode(t->root, node, nullptr, t->path);
    }
  }
  if (mode == LoadSceneMode::Additive && previousActive != 0) e.SetActiveSceneHandle(previousActive);
  SceneManager::sceneLoaded().Raise(scene, mode);
  return true;
}

void ProcessRequests() {
  State& s = S();
  for (int guard = 0; !s.requests.empty() && guard < 8; ++guard) {
    // Taken out as a batch, because DoLoad raises events whose handlers may call LoadScene and
    // grow the queue. Up to eight rounds run per frame; what is left waits for the next.
    auto reqs = std::move(s.requests);
    s.requests.clear();
    for (auto& r : reqs) DoLoad(r.name, r.mode);
  }
}
}  // namespace

std::vector<GameObject*> Scene::GetRootGameObjects() const {
  std::vector<GameObject*> out;
  if (!Engine::HasCurrent()) return out;
  for (GameObject* g : Engine::Current().roots())
    if (g->sceneHandle() == handle && !g->isDestroying()) out.push_back(g);
  return out;
}

void SceneManager::Install() {
  State& s = S();
  Engine& e = Engine::Current();
  if (s.installedOn == &e) return;
  s = State{};
  s.installedOn = &e;
  e.AddSystem(Engine::Phase::EndOfFrame, [] { ProcessRequests(); });
  e.OnShutdown([] {
    // Also clears installedOn, so a later engine at the same address is not taken for installed.
    S() = State{};
  });
}

bool SceneManager::SceneExists(std::string_view name) {
  return Resources::IsSafePath(name) && name.find('/') == std::string_view::npos &&
         Resources::Exists(ScenePath(name), {".scene.json"});
}

// True means only that the load was queued; DoLoad can still fail.
bool SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
  if (!SceneExists(name)) {
    Log::Error("LoadScene: no scene named '", name, "'; refused");
    return false;
  }
  S().requests.push_back(Request{std::string(name), mode});
  return true;
}

bool SceneManager::LoadSceneNow(std::string_view name, LoadSceneMode mode) {
  if (!SceneExists(name)) {
    Log::Error("LoadScene: no scene named '", name, "'; refused");
    return false;
  }
  return DoLoad(std::string(name), mode);
}

bool SceneManager::UnloadScene(std::string_view name) {
  State& s = S();
  // If a name is loaded twice, the first match is the one loaded earliest.
  auto it = std::find_if(s.loaded.begin(), s.loaded.end(), [&](const Scene& sc) { return sc.name == name; });
  if (it == s.loaded.end()) return false;
  Scene sc = *it;
  s.loaded.erase(it);
  Engine& e = Engine::Current();
  e.DestroySceneObjects(sc.handle);
  if (e.activeSceneHandle() == sc.handle) e.SetActiveSceneHandle(s.loaded.empty() ? 0 : s.loaded.front().handle);
  sceneUnloaded().Raise(sc);
  return true;
}

Scene SceneManager::GetActiveScene() {
  State& s = S();
  if (!Engine::HasCurrent()) return {};
  int h = Engine::Current().activeSceneHandle();
  for (const Scene& sc : s.loaded)
    if (sc.handle == h) return sc;
  return {};
}

Scene SceneManager::GetSceneByName(std::string_view name) {
  for (const Scene& sc : S().loaded)
    if (sc.name == name) return sc;
  return {};
}

int SceneManager::sceneCount() { return static_cast<int>(S().loaded.size()); }
bool SceneManager::LoadPending() { return !S().requests.empty(); }

Event<const Scene&, LoadSceneMode>& SceneManager::sceneLoaded() {
  static Event<const Scene&, LoadSceneMode> e;
  return e;
}
Event<const Scene&>& SceneManager::sceneUnloaded() {
  static Event<const Scene&> e;
  return e;
}

}  // namespace engine
