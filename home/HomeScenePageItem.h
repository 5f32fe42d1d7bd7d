#pragma once
#include <functional>
#include <string>

#include "data/Enums.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/VoskUtils.h"

struct HomeCapacityTemplate;

// One tab of the home scene's tab bar: icon, label (on the selected tab
// only), background and an attention dot. Its anchored x is the tab's
// centre on the bar. The lock and the attention marks are decided once,
// when the tab is made.
class HomeScenePageItem : public engine::Component {
  SK_COMPONENT(HomeScenePageItem, engine::Component)

 public:
  using Image = engine::Image;
  using Text = engine::Text;
  using ClickCallback = std::function<void(HomeScenePageItem*)>;

  static constexpr const char* kTemplatePath = "UI/Prefabs/HomeScenePageItem";
  // Height of the tab's background, selected or not.
  static constexpr float kHeight = 130.f;
  // Where the toasts of the tabs appear (canvas units up) and for how long.
  static constexpr float kTipsPosY = 470.f;
  static constexpr float kTipsDuration = 2.f;

  // A new tab from its template under `parent`, for the row `tab`; `onClick`
  // receives the tab when it is clicked while open. Null, with a log line,
  // when the template cannot be made or there is no row.
  static HomeScenePageItem* Create(const HomeCapacityTemplate* tab, ClickCallback onClick, engine::Transform* parent);

  // The tab's row of the home-tab table.
  const HomeCapacityTemplate* tabTemplate() const { return mTemplate; }
  HomeCapacity capacity() const;
  ClickCallback onClick;

  // Labels, click, lock look and attention marks, then the icon.
  void Init();
  // The raised look at centre x with the given width, animated over
  // `duration` (at once below 0.01 s); the icon bobs while selected.
  void Select(float x, float width, float duration);
  void UnSelect(float x, float width, float duration);
  void SetItemState(float posX, engine::Vector2 bgSize, float scale, float posY, float duration);
  // The shared toast, 470 units up, for 2 s.
  void ShowTips(const std::string& text);
  void ShowRedDot();
  void OnClick();

  CC_NODE(bg)
  CC_COMPONENT(bg, Image)
  CC_NODE(node)
  CC_NODE(icon)
  CC_COMPONENT(icon, Image)
  CC_NODE(Text)
  CC_COMPONENT(Text, Text)
  CC_NODE(reddot)
  CC_COMPONENT(reddot, Image)

 private:
  // The row's label text ("" without a label row).
  std::string TabName() const;
  void SetActive(engine::GameObject* go, bool active);

  const HomeCapacityTemplate* mTemplate = nullptr;
};
