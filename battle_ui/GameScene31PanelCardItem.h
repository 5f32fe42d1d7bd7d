#pragma once
#include "engine/core/Component.h"
#include "engine/core/Event.h"

struct CardTemplate;

namespace engine {
class Transform;
}  // namespace engine

// One run card drawn on a face: background, icon, name, description, five
// star slots (the last lit one blinks) and a "new" tag on a first-star card.
// A new card slides its icon in over the old one; taking the card makes the
// blinking star solid with a burst. All of its motion runs on unscaled time
// because it plays while the run is stopped.
class GameScene31PanelCardItem : public engine::Component {
  SK_COMPONENT(GameScene31PanelCardItem, engine::Component)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/GameScene31PanelCardItem";
  static constexpr int kStarSlots = 5;

  // A face under `parent`; null (and a log line) when the template is missing.
  static GameScene31PanelCardItem* Create(engine::Transform* parent);

  // Raised with the face when its button is clicked.
  engine::Event<GameScene31PanelCardItem*> onClick;

  // The card shown; null until SetCard (or after SetCard(nullptr)).
  const CardTemplate* template_() const { return mTemplate; }
  void set_template(const CardTemplate* card) { mTemplate = card; }

  // Shows the card with its animation. Null empties the face and hides it:
  // an empty face has nothing to show or to grant.
  void SetCard(const CardTemplate* cardTemplate);
  // Marks the shown card as taken: the blinking star turns solid and the
  // "getstar" burst plays on it. Nothing on an empty face.
  void GetCard();
  // Pops the node in from scale 0.
  static void ShowNode(engine::Transform* node);

  void OnClick();

 protected:
  void Awake() override;

 private:
  const CardTemplate* mTemplate = nullptr;
};
