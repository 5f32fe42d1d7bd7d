#pragma once
#include <map>

#include "data/Enums.h"
#include "dialogs/PopupPanel.h"
#include "engine/time/Time.h"

struct CardTemplate;

// The pause screen of a run: time stands still while it exists. It shows
// the run's skill and attribute cards (at least six slots each), one switch
// for effects and music together, "continue" and "back" (which asks first,
// then abandons the run and goes home without paying its coins).
class PausePanel : public PopupPanel {
  SK_COMPONENT(PausePanel, PopupPanel)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/PausePanel";
  static constexpr int kMinSlots = 6;

  static void Create(engine::Transform* parent);

  // One slot per held card in the order the run first took each group, then
  // empty slots up to six.
  void DisplayCards(const std::map<cardGroup, const CardTemplate*>& cards, engine::Transform* rootNode);
  static bool IsSoundMute();
  void RefreshSoundIcon();
  void OnClickSound();
  void OnClickContinue();
  void OnClickGoback();

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  engine::TimeStop mTimeStop;
};

// One card slot of the pause panel: frame, picture and stars of a held card,
// or the empty-slot picture.
class PausePanelCardItem : public engine::Component {
  SK_COMPONENT(PausePanelCardItem, engine::Component)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/PausePanelCardItem";
  static void Create(engine::Transform* parent, const CardTemplate* cardTemplate);
  void Show(const CardTemplate* cardTemplate);
};
