#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "frame/InstantiateWith.h"

namespace engine {
class Transform;
}  // namespace engine

// The base of every modal panel. Adding the component plays the opening
// animation (backdrop "bg", body "frame", optional pop-in parts, all on
// unscaled time), fills the "@key" labels and pushes the panel on the popup
// stack, which hides the panel below. Destroying the object pops it and shows
// the new top again. Panels are made by their class's static Create, which
// instantiates "UI/Prefabs/<ClassName>" and adds the component.
class PopupPanel : public engine::Component {
  SK_COMPONENT(PopupPanel, engine::Component)

 public:
  // Raised at the end of the destroy hook.
  engine::Event<> onClose;

  // The open stacking panels, bottom first.
  static const std::vector<PopupPanel*>& popups() { return sPopups; }
  static int popupCount() { return sPopupCount; }
  // Called with the new count after every push and removal.
  static inline std::function<void(int)> onPopupChanged;

  // Destroys the panel's object at the end of the frame.
  void Close();

  // The direct child "popupLayer" of the root canvas "Canvas"; the root
  // canvas itself when it has none; null without a root canvas.
  static engine::Transform* PopupLayer();

  // A copy of the template at `path` under `parent` and its T (the one it
  // carries, or one added); null (and a log line) when the template is missing.
  template <class T>
  static T* CreatePanel(const std::string& path, engine::Transform* parent) {
    return InstantiateWith<T>(path, parent, "panel", "; the panel is not opened");
  }

 protected:
  void Awake() override;
  void OnDestroy() override;
  virtual bool ablePopup() const { return true; }
  virtual std::vector<engine::Transform*> popupTransforms() { return {}; }

 private:
  static inline std::vector<PopupPanel*> sPopups;
  static inline int sPopupCount = 0;
  bool mStacked = false;
};
