/*
 * Opens the revive offer and completes its text. Create hands the choice callback to the base
 * dialog. Awake lets the base set itself up, then reads the allowed revives from the game
 * attributes and the used ones from the selected level's data, with 0 for either when its source
 * is absent.
 */
#include "battle_ui/GameSceneContinue.h"

#include "data/Attribute.h"
#include "data/GameManagerTexts.h"
#include "data/LevelData.h"
#include "data/LevelManager.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"
#include "frame/VoskUtils.h"

void GameSceneContinue::Create(engine::Transform* parent, std::function<void(bool)> chooseCallback) {
  MessageBoxGetfree::Create<GameSceneContinue>(kTemplatePath, parent, std::move(chooseCallback));
}

void GameSceneContinue::Awake() {
  MessageBoxGetfree::Awake();
  auto* text = VoskUtils::FindComponent<engine::Text>(gameObject(), "rebornText");
  if (!text) return;
  std::string s = GameManager::GetText("@4002");
  AttributeSet* game = GameManager::attributeSet();
  AttributeSlot* slot = game ? (*game)[AttributeType::reborn_times] : nullptr;
  const int allowed = slot ? slot->valueInt() : 0;
  // With 3 allowed and 1 used the text ends in "(1/3)".
  if (allowed >= 2) {
    LevelManager* levels = LevelManager::instance();
    Level* level = levels ? levels->selected() : nullptr;
    const int used = level && level->levelData ? level->levelData->rebornTimes : 0;
    s += GameManagerTexts::FormatText("({0}/{1})", {used, allowed}, "the revive count");
  }
  text->SetText(s);
}
