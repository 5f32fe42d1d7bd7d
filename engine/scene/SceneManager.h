#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/GameObject.h"

namespace engine {

enum class LoadSceneMode { Single, Additive };

struct Scene {
  int handle = 0;
  std::string name;
  bool IsValid() const { return handle > 0; }
  std::vector<GameObject*> GetRootGameObjects() const;
};

// Scenes by name from "Scenes/<Name>.scene.json" under the resources root:
// {"name": "...", "objects": [ template nodes ]}. A load asked for during a
// frame takes effect at the end of that frame. A Single load destroys every
// root object but those kept with DontDestroyOnLoad; an Additive load adds.
class SceneManager {
 public:
  // Installs the end-of-frame hook on the current engine context.
  static void Install();
  // False (and a log line) for a name with no scene file.
  static bool LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  // Loads at once, outside the frame loop (start-up and tests).
  static bool LoadSceneNow(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  static bool UnloadScene(std::string_view name);
  static bool SceneExists(std::string_view name);
  static Scene GetActiveScene();
  static Scene GetSceneByName(std::string_view name);
  static int sceneCount();
  static bool LoadPending();

  // Raised after a scene's objects are made: the scene and its mode.
  static Event<const Scene&, LoadSceneMode>& sceneLoaded();
  static Event<const Scene&>& sceneUnloaded();
};

}  // namespace engine
