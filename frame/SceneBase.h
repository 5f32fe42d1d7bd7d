#pragma once
#include "engine/core/Component.h"

namespace engine {
class GameObject;
}

// The root of a game scene (home or battle): the scene's music, the banner
// advert while a battle runs, the stage-entry report and the back key
// (Escape on a desktop). Derived roots run these base steps first.
class SceneBase : public engine::Component {
  SK_COMPONENT(SceneBase, engine::Component)

 public:
  enum class Page { homeScene = 0, gameScene = 1 };
  // The member name, which is the stage name reported on entry.
  static const char* PageName(Page page);

  virtual Page page() const = 0;

  // The back key, read once per frame on release; nothing while a scene
  // change is under way. Home: a battle with the selected level and hero.
  // Battle: the application closes.
  void Update() override;

 protected:
  // A node named `name`: first below this root, then in the scene's other
  // top-level objects in scene order; null when the scene has none.
  engine::GameObject* FindSceneNode(const char* name);

  // Music (home "1001", battle "1002" with the banner), then the report.
  void Awake() override;
  void Start() override {}
  // Battle: the banner goes.
  void OnDestroy() override;
};
