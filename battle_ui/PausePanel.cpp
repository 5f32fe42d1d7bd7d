/*
 * Builds the pause screen and answers its buttons. Awake takes the time stop, wires three buttons
 * by node name and hands the selected run's two card maps to DisplayCards, which makes one slot
 * item per card. The cards are read once, at creation. The mute state is kept in SampleSound2D
 * rather than in the panel, so the icon is redrawn from there after a switch. OnDestroy gives the
 * time stop back.
 */
#include "battle_ui/PausePanel.h"

#include <utility>

#include "battle_ui/HeldCards.h"
#include "data/GameManager.h"
#include "data/LevelData.h"
#include "data/LevelManager.h"
#include "data/Tables.h"
#include "dialogs/MessageBox.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"
#include "frame/CustomButton.h"
#include "frame/InstantiateWith.h"
#include "frame/LoadingScene.h"
#include "frame/SampleSound2D.h"
#include "frame/UGUIAtlas.h"
#include "frame/VoskUtils.h"

namespace {
// Null when there is no level manager, no selected level or no run data; the pointer is borrowed
// from the level.
LevelData* SelectedRun() {
  LevelManager* levels = LevelManager::instance();
  Level* level = levels ? levels->selected() : nullptr;
  return level && level->levelData ? level->levelData.get() : nullptr;
}
}  // namespace

void PausePanel::Create(engine::Transform* parent) { CreatePanel<PausePanel>(kTemplatePath, parent); }

void PausePanel::Awake() {
  PopupPanel::Awake();
  mTimeStop.Hold();
  RefreshSoundIcon();
  engine::GameObject* self = gameObject();
  const struct {
    const char* name;
    void (PausePanel::*fn)();
  } buttons[] = {{"sound", &PausePanel::OnClickSound},
                 {"continue", &PausePanel::OnClickContinue},
                 {"back", &PausePanel::OnClickGoback}};
  for (const auto& b : buttons) {
    auto* button = VoskUtils::FindComponent<CustomButton>(self, b.name);
    if (!button) {
      engine::Log::Warning("pause panel: no button '", b.name, "'");
      continue;
    }
    // The handler outlives this function while the button table is a local, so the member pointer
    // is copied into the lambda.
    auto fn = b.fn;
    button->onClick.Add(this, [this, fn] { (this->*fn)(); });
  }
  LevelData* run = SelectedRun();
  // Stands in for the card maps when there is no run, so both grids still get their empty slots.
  static const std::map<cardGroup, const CardTemplate*> kNone;
  for (const auto& [grid, cards] : {std::pair{"skillCardGrid", run ? &run->skillCards : &kNone},
                                    std::pair{"attributeCardGrid", run ? &run->attributeCards : &kNone}}) {
    engine::GameObject* node = VoskUtils::FindGameObjectByNameInAllChildren(self, grid);
    if (node) DisplayCards(*cards, node->transform());
    else engine::Log::Warning("pause panel: no node '", grid, "'");
  }
}

void PausePanel::OnDestroy() {
  PopupPanel::OnDestroy();
  mTimeStop.Release();
}

void PausePanel::DisplayCards(const std::map<cardGroup, const CardTemplate*>& cards, engine::Transform* rootNode) {
  int made = 0;
  for (const CardTemplate* card : HeldCards::InTakingOrder(cards, SelectedRun())) {
    PausePanelCardItem::Create(rootNode, card);
    ++made;
  }
  // Carries on from the held count: 4 cards leave 2 empty slots to add, while 8 cards add none and
  // all stay shown.
  for (; made < kMinSlots; ++made) PausePanelCardItem::Create(rootNode, nullptr);
}

// One muted channel alone counts as sound on: with effects off and music on, the next press mutes
// both.
bool PausePanel::IsSoundMute() { return SampleSound2D::IsSoundEffectMute() && SampleSound2D::IsBackgroundMute(); }

void PausePanel::RefreshSoundIcon() {
  auto* icon = VoskUtils::FindComponent<engine::Image>(gameObject(), "soundMuteIcon");
  if (!icon) return;
  icon->SetSprite(UGUIAtlas::GetSprite(IsSoundMute() ? "pause_soundoff" : "pause_soundon"));
  icon->SetNativeSize();
}

void PausePanel::OnClickSound() {
  // Worked out once before either setter runs, because IsSoundMute reads the two flags they
  // change.
  const bool mute = !IsSoundMute();
  SampleSound2D::SetIsSoundEffectMute(mute);
  SampleSound2D::SetIsBackgroundMute(mute);
  RefreshSoundIcon();
}

void PausePanel::OnClickContinue() { Close(); }

// The box is created beside the panel, not under it, and its callback captures nothing of the
// panel.
void PausePanel::OnClickGoback() {
  // The confirm box stays open until the scene changes: only its first
  // confirm leaves the run.
  MessageBox::Create(transform()->parent(), [left = false]() mutable {
    if (left) return;
    left = true;
    GameManager::TrackEndPlay_Incomplete();
    LoadingScene::GotoScene("HomeScene", "LoadingScene");
  });
}

// --- card slot --------------------------------------------------------------------------------

void PausePanelCardItem::Create(engine::Transform* parent, const CardTemplate* cardTemplate) {
  if (auto* item = InstantiateWith<PausePanelCardItem>(kTemplatePath, parent, "pause card slot"))
    item->Show(cardTemplate);
}

void PausePanelCardItem::Show(const CardTemplate* card) {
  engine::GameObject* self = gameObject();
  auto* bg = VoskUtils::FindComponent<engine::Image>(self, "bg");
  engine::GameObject* icon = VoskUtils::FindGameObjectByNameInAllChildren(self, "icon");
  engine::GameObject* starts = VoskUtils::FindGameObjectByNameInAllChildren(self, "starts");
  // A null card means an empty slot: only the background stays visible.
  if (!card) {
    if (icon) icon->SetActive(false);
    if (starts) starts->SetActive(false);
    if (bg) bg->SetSprite(UGUIAtlas::GetSprite("pause_emptybg"));
    return;
  }
  if (bg) bg->SetSprite(UGUIAtlas::GetSprite(card->frameIcon));
  if (icon) {
    icon->SetActive(true);
    if (auto* image = icon->GetComponent<engine::Image>()) image->SetSprite(UGUIAtlas::GetSprite(card->Icon));
  }
  if (!starts) return;
  starts->SetActive(true);
  engine::Transform* row = starts->transform();
  // With star = 3, children 0 to 2 are switched on and 3 and 4 off; a shorter row ends the loop
  // early.
  for (int k = 0; k < 5 && k < row->childCount(); ++k) row->GetChild(k)->gameObject()->SetActive(k < card->star);
}
